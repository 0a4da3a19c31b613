#include "upgrade/presetbackup.h"

#include "presets/mscenesmanager_com.h"
#include "storage/programfolder.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/wholefile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstring>
#include <memory>

namespace {

const char *const kFolderName = "backups";
const char *const kStampFormat = "yyyy-MM-dd_HHmmss";
const char *const kAllScenesSuffix = ".amx";
const char *const kSceneSuffix = ".amp";
constexpr int kModelIdDigits = 8;
constexpr int kHex = 16;

// Model names may hold characters a file name must not ("R5PRCJJ/T3PRC") or that are awkward in one.
QString fileNameSafe(const QString &name)
{
    QString safe;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        safe += plain ? c : QLatin1Char('-');
    }
    return safe;
}

// A channel-pair amplifier carries only a preset's channels, not the reserved word after them: that
// word of a preset read from it is whatever the reading started from, and says nothing.
bool sameScene(const tvam_scene &a, const tvam_scene &b)
{
    dspctrlservice *svc = dspctrl();
    const size_t bytes = svc && svc->UsbPid() == kPidChannelPairs ? sizeof(a.outchn) : sizeof(tvam_scene);
    return std::memcmp(&a, &b, bytes) == 0;
}

bool slotStored(const tvam_sys &sys, int n)
{
    return n >= 0 && n < kPresetSlots && (sys.sceneMask & (1u << n));
}

} // namespace

QString presetbackup::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') +
           QLatin1String(kFolderName);
}

bool presetbackup::wanted(int unit, uint32_t modelId)
{
    return unit == IapAmplifier && isServicedModel(modelId);
}

QString presetbackup::fileName(uint32_t modelId, const QDateTime &when)
{
    QString model = fileNameSafe(ModelName(modelId));
    if (model.isEmpty())
        model = QStringLiteral("%1").arg(modelId, kModelIdDigits, kHex, QLatin1Char('0')).toUpper();
    return model + QLatin1Char('_') + when.toString(QLatin1String(kStampFormat)) +
           QLatin1String(kAllScenesSuffix);
}

bool presetbackup::fail(failure why, const QString &error, int slot)
{
    m_failed = why;
    m_error = error;
    m_unreadSlot = slot;
    return false;
}

bool presetbackup::save(mScenesManager_com &presets, const QDateTime &when)
{
    m_path.clear();
    m_tuningPath.clear();
    m_failed = failure::none;
    m_error.clear();
    m_unreadSlot = -1;

    // The folder first: an upgrade that cannot be backed up does not start, and finding that out must
    // not cost a minute of reading presets.
    const QString dir = folder();
    QString why;
    // A folder that cannot be made (a file in its place, no permission) is found by the probe.
    QDir().mkpath(dir);
    if (!isFolderWritable(dir, &why)) {
        qDebug("backup folder %s unusable: %s", qUtf8Printable(dir), qUtf8Printable(why));
        return fail(failure::folder, why);
    }

    const tvam_param &live = *liveParam();
    auto block = std::make_unique<allscenes_block>();
    int unread = -1;
    scenefiles::buildAllScenes(block.get(), live, presetSlotCount(live.sys.modelId),
                               [&](int n, tvam_scene *dst) {
                                   // A backup without every preset is no backup: the first that cannot be
                                   // read ends the reading.
                                   if (unread >= 0)
                                       return false;
                                   if (!presets.ReadPresetToBuffer(n)) {
                                       unread = n;
                                       return false;
                                   }
                                   *dst = presets.buffer()->scene;
                                   return true;
                               });
    if (unread >= 0) {
        qDebug("backup: preset %d could not be read", unread);
        return fail(failure::read, QString(), unread);
    }

    // A new name every time: the backup before a second attempt must not replace the one made before
    // the first, which may be the only copy of what the amplifier held.
    const QString stem = QDir(dir).filePath(fileName(live.sys.modelId, when));
    const QString base = stem.left(stem.size() - int(qstrlen(kAllScenesSuffix)));
    QString candidate = base;
    for (int n = 2; QFile::exists(candidate + QLatin1String(kAllScenesSuffix)) ||
                    QFile::exists(candidate + QLatin1String(kSceneSuffix));
         ++n)
        candidate = base + QLatin1Char('_') + QString::number(n);
    const QString allPath = candidate + QLatin1String(kAllScenesSuffix);
    const QString scenePath = candidate + QLatin1String(kSceneSuffix);

    const wholefile::outcome tuning =
        wholefile::write(scenePath, reinterpret_cast<const char *>(&live.scene), scenefiles::kSceneFileBytes);
    if (!tuning.ok())
        return fail(failure::write, tuning.error);
    const wholefile::outcome all = wholefile::write(allPath, reinterpret_cast<const char *>(block.get()),
                                                    scenefiles::kAllScenesFileBytes);
    if (!all.ok()) {
        // Half a pair is not a backup.
        QFile::remove(scenePath);
        return fail(failure::write, all.error);
    }
    m_path = allPath;
    m_tuningPath = scenePath;
    qDebug("presets backed up to %s", qUtf8Printable(allPath));
    return true;
}

bool presetbackup::readBack(allscenes_block *block, bool repair)
{
    if (m_path.isEmpty() || !scenefiles::readAllScenes(m_path, block))
        return fail(failure::file);
    if (repair) {
        for (tvam_scene &scene : block->scenes) {
            soundvalues::repairDrawnValues(&scene);
            repairChannelLevels(&scene);
        }
    }
    return true;
}

bool presetbackup::compare(mScenesManager_com &presets, const tvam_sys &amp, QVector<int> *differing)
{
    m_failed = failure::none;
    differing->clear();
    auto block = std::make_unique<allscenes_block>();
    // The file's own bytes: they are what the amplifier gave before the upgrade.
    if (!readBack(block.get(), false))
        return false;
    for (int n : scenefiles::slotsToLoad(*block, presetSlotCount(amp.modelId))) {
        if (!slotStored(amp, n)) {
            differing->append(n);
            continue;
        }
        if (!presets.ReadPresetToBuffer(n))
            return fail(failure::read, QString(), n);
        if (!sameScene(presets.buffer()->scene, block->scenes[n]))
            differing->append(n);
    }
    return true;
}

bool presetbackup::restore(mScenesManager_com &presets, const tvam_sys &amp, QVector<int> *unwritten)
{
    m_failed = failure::none;
    m_unsound.clear();
    unwritten->clear();
    auto block = std::make_unique<allscenes_block>();
    // The file gets the repairs and the check every file gets before it reaches a preset slot: the
    // backup holds what the amplifier gave, which is not always what an editor could have made.
    if (!readBack(block.get(), true))
        return false;
    const QVector<int> targets = scenefiles::slotsToLoad(*block, presetSlotCount(amp.modelId));
    for (int n : targets)
        m_unsound += soundvalues::sceneProblems(block->scenes[n], n);
    if (!m_unsound.isEmpty())
        return fail(failure::unsound);
    for (int n : targets) {
        if (!presets.WritePreset(n, &block->scenes[n]))
            unwritten->append(n);
    }
    // Writing a preset makes it the amplifier's current one; it goes back to the one it played.
    dspctrlservice *svc = dspctrl();
    const bool current =
        svc && amp.sceneIndex >= 0 && amp.sceneIndex < kPresetSlots && svc->SetSceneIndex(amp.sceneIndex);
    if (!unwritten->isEmpty())
        return fail(failure::write);
    return current;
}
