// The scene manager's file operations: one slot to or from a single-scene file, all slots to or from
// an all-scenes file.

#include "scenes/mscenesmanager.h"

#include "dialogs.h"
#include "languagetables.h"
#include "presets/mscenesmanager_com.h"
#include "presets/scenefiles.h"
#include "soundtext.h"
#include "tuning/soundvalues.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/captionfit.h"

#include <QLabel>
#include <QStringList>

#include <memory>

namespace {

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

// A completion note: the note's text, "OK", "!!!".
QString doneNote(const char *key)
{
    return lang(key) + lang("OK") + QStringLiteral("!!!");
}

void warn(QWidget *parent, const char *key)
{
    dialogs::message(parent, dialogs::Kind::Warning, lang("Warning"), lang(key));
}

bool usbConnected()
{
    dspctrlservice *svc = dspctrl();
    return svc && svc->LastUsbStatus();
}

// A file's levels get the check an image from the amplifier gets, before any of them reaches a preset
// slot or the live image: the slot would keep them unchecked, and the amplifier plays a recalled slot.
// The words the graph rewrites whenever it draws a filter take the values it writes.
void repairFileScene(tvam_scene *scene, int record)
{
    if (const int drawn = soundvalues::repairDrawnValues(scene))
        qDebug("scene file record %d: %d filter types or crossover gains set as the graph draws them", record,
               drawn);
    for (int ci : repairChannelLevels(scene))
        qDebug("scene file record %d: channel %d level out of range, set to %.1f", record, ci,
               double(kLevelRepaired));
}

} // namespace

void mScenesManager::saveSelectedToFile()
{
    bool fromBuffer = false;
    if (usbConnected()) {
        qDebug("dspctrl is connected");
        if (!m_com->ReadPresetToBuffer(m_selected))
            return;
        fromBuffer = true;
    }
    const QString path = dialogs::saveFileName(this, lang("scene.saveSceneToFile"), QString(),
                                               QString::fromLatin1(scenefiles::kSceneFileFilter));
    if (path.isEmpty())
        return;
    const tvam_scene &scene = fromBuffer ? m_com->buffer()->scene : liveParam()->scene;
    if (!scenefiles::writeScene(path, scene)) {
        warn(this, "writeError");
        return;
    }
    dialogs::message(this, dialogs::Kind::Information, lang("Tips"), doneNote("scene.saveSceneToFileNote"),
                     QMessageBox::Ok | QMessageBox::Cancel);
}

void mScenesManager::loadFileIntoSelected()
{
    const QString path = dialogs::openFileName(this, lang("scene.loadSceneFromFile"), QString(),
                                               QString::fromLatin1(scenefiles::kSceneFileFilter));
    if (path.isEmpty())
        return;
    tvam_scene scene;
    if (!scenefiles::readScene(path, &scene)) {
        warn(this, "Inactive file");
        return;
    }
    repairFileScene(&scene, 0);
    // A value no editor produces leaves the slot, the live image and the amplifier as they are.
    const QVector<soundvalues::problem> problems = soundvalues::sceneProblems(scene);
    if (!problems.isEmpty()) {
        soundtext::tellRefused(this, "sound.fileRefused", problems);
        return;
    }
    dialogs::message(this, dialogs::Kind::Information, lang("Tips"), doneNote("scene.loadSceneFromFileNote"));
    tvam_param *live = liveParam();
    live->scene = scene;
    // Recalling the slot after a failed write would bring back what the slot held before.
    if (usbConnected() && writeSelected())
        m_com->RecallPreset(m_selected);
    m_announced = live->scene;
    emit sceneChanged(&m_announced);
}

void mScenesManager::saveAll()
{
    auto block = std::make_unique<allscenes_block>();
    scenefiles::buildAllScenes(block.get(), *liveParam(), slotCount(), [this](int n, tvam_scene *dst) {
        showWait("scene.read", n);
        if (!m_com->ReadPresetToBuffer(n))
            return false;
        *dst = m_com->buffer()->scene;
        return true;
    });
    captionfit::setCaption(m_status, QString());
    // The file keeps every slot that was read. The user learns which presets it will not hold before
    // choosing where it goes, so a good older file is not replaced unknowingly (cancel keeps it).
    QStringList leftOut;
    const uint32_t liveMask = liveParam()->sys.sceneMask;
    for (int n = 0; n < slotCount(); ++n) {
        const uint32_t bit = 1u << n;
        if ((liveMask & bit) && !(block->sys.sceneMask & bit))
            leftOut.append(lang("scene.read") + QStringLiteral("[%1] ").arg(n + 1) + lang("Failed"));
    }
    if (!leftOut.isEmpty())
        dialogs::message(this, dialogs::Kind::Warning, lang("Warning"), leftOut.join(QLatin1Char('\n')));
    const QString path = dialogs::saveFileName(this, lang("scene.writeAll"), QString(),
                                               QString::fromLatin1(scenefiles::kAllScenesFileFilter));
    if (path.isEmpty())
        return;
    if (!scenefiles::writeAllScenes(path, *block)) {
        warn(this, "writeError");
        return;
    }
    // A file without every stored preset is not a finished save.
    if (leftOut.isEmpty())
        dialogs::message(this, dialogs::Kind::Information, lang("Tips"),
                         doneNote("scene.saveAllSceneToFileFinishedNote"));
}

void mScenesManager::loadAll()
{
    const QString path = dialogs::openFileName(this, lang("scene.saveScene"), QString(),
                                               QString::fromLatin1(scenefiles::kAllScenesFileFilter));
    if (path.isEmpty())
        return;
    auto block = std::make_unique<allscenes_block>();
    if (!scenefiles::readAllScenes(path, block.get())) {
        warn(this, "Inactive file");
        return;
    }
    // Only the file's slot count and mask are taken; its volumes, source, current preset and model
    // belong to the amplifier it came from. Of its presets, those this amplifier takes are written, and
    // one value among them that no editor produces refuses the file whole.
    const QVector<int> targets = scenefiles::slotsToLoad(*block, slotCount());
    QVector<soundvalues::problem> problems;
    for (int n : targets) {
        repairFileScene(&block->scenes[n], n);
        problems += soundvalues::sceneProblems(block->scenes[n], n);
    }
    if (!problems.isEmpty()) {
        soundtext::tellRefused(this, "sound.fileRefused", problems);
        return;
    }
    dialogs::message(this, dialogs::Kind::Information, lang("Tips"), doneNote("scene.readAll"));
    tvam_param *live = liveParam();
    for (int n : targets) {
        showWait("scene.write", n);
        if (m_com->WritePreset(n, &block->scenes[n])) {
            qDebug("writeScene idx=%d ok", n);
            live->sys.sceneMask |= 1u << n;
        }
    }
    // Writing a preset makes it the amplifier's current one; put back the one the console shows.
    dspctrlservice *svc = dspctrl();
    const int current = live->sys.sceneIndex;
    if (svc && current >= 0 && current < kPresetSlots)
        svc->SetSceneIndex(current);
}
