// A single-scene file of any content, loaded through the scene window into the selected slot with no
// amplifier connected, as an installer would open a file a colleague sent: a file holding a value no
// editor produces is refused whole and changes nothing; any other reaches the live image, its levels
// and the words the graph rewrites repaired, and every view refreshes and paints it.

#include "fuzzapp.h"
#include "fuzzconsole.h"

#include "ampform.h"
#include "dialogs.h"
#include "languagetables.h"
#include "presets/scenefiles.h"
#include "scenes/mscenesmanager.h"
#include "tuning/soundvalues.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool lastDialogIs(const char *key)
{
    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    return !shown.isEmpty() && shown.last().text == getLangText(QString::fromLatin1(key));
}

bool lastDialogStartsWith(const char *key)
{
    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    return !shown.isEmpty() && shown.last().text.startsWith(getLangText(QString::fromLatin1(key)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ampform *w = fuzz::console();
    const fuzz::inputScope scope;
    const QString path = fuzz::scratchPath(QStringLiteral("scene.amp"));
    fuzz::expect(fuzz::writeFile(path, data, size), "the scene file is written");

    const tvam_scene before = liveParam()->scene;
    dialogs::queueFileName(path);
    w->sceneManager()->slot_opsclick(mScenesManager::OpLoadFile, QString());
    dialogs::clearQueues();
    fuzz::expect(!w->sceneManager()->isBusy(), "the scene window is free again");

    if (size < size_t(scenefiles::kSceneFileBytes)) {
        fuzz::expect(std::memcmp(&liveParam()->scene, &before, sizeof(tvam_scene)) == 0,
                     "a short file leaves the live scene alone");
        fuzz::expect(lastDialogIs("Inactive file"), "a short file is refused with a warning");
        return 0;
    }

    tvam_scene arrived;
    std::memcpy(&arrived, data, sizeof(arrived));
    // The file as the window judges it, after the repairs it makes to every file.
    soundvalues::repairDrawnValues(&arrived);
    repairChannelLevels(&arrived);
    // The reserved word means nothing to the console, so it picks the view to paint.
    if (!soundvalues::sceneProblems(arrived).isEmpty()) {
        fuzz::expect(std::memcmp(&liveParam()->scene, &before, sizeof(tvam_scene)) == 0,
                     "an unsound file leaves the live scene alone");
        fuzz::expect(lastDialogStartsWith("sound.fileRefused"), "an unsound file is refused with a warning");
        fuzz::paintConsole(arrived.sceneReserved);
        return 0;
    }
    fuzz::checkSceneArrived(arrived);
    fuzz::paintConsole(arrived.sceneReserved);
    fuzz::checkSceneArrived(arrived);
    return 0;
}
