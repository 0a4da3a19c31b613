// backup, restore and preset: the scene window's operations, through the same preset procedures and
// scene files.

#include "clicommands.h"
#include "clisession.h"

#include "presets/mscenesmanager_com.h"
#include "presets/scenefiles.h"
#include "tuning/echotext.h"
#include "tuning/soundvalues.h"
#include "usbctrl/deviceinfo.h"

#include <QJsonArray>

#include <memory>

namespace {

// Moves presets between the amplifier and files: whole sets with backup and restore, single ones
// with preset recall, save and load. A file to be read is checked, and an output path tested,
// before a session is opened; the preset numbers are checked afterwards, since they depend on the
// model. Scenes read from a file are repaired in place, then tested for unsound values, and only
// then written through mScenesManager_com. Slots are indexed from 0 in the code and in the bits of
// sceneMask, and numbered from 1 in whatever the user sees.
QJsonArray presetNumbers(const QVector<int> &numbers)
{
    QJsonArray a;
    for (int n : numbers)
        a.append(n + 1);
    return a;
}

// Indices 0 and 4 read "1, 5"; an empty list reads "none", so the sentences around it still make
// sense.
QString presetList(const QVector<int> &numbers)
{
    QStringList words;
    for (int n : numbers)
        words << QString::number(n + 1);
    return words.isEmpty() ? QStringLiteral("none") : words.join(QStringLiteral(", "));
}

// The count bounds the loops, the bits of sceneMask and the records of the all-scenes file, so it
// is held to the number of records that file has. A negative count becomes 0, which makes slotOf
// refuse any number.
int slotCountOf(const cliSession &session)
{
    return std::clamp(presetSlotCount(session.modelId()), 0, scenefiles::kAllScenesRecords);
}

// A file's levels get the check an image from the amplifier gets before they reach a preset slot, as
// in the scene window: the amplifier plays a recalled slot as it is. The words the graph rewrites
// whenever it draws a filter take the values it writes.
void repairScene(cliReport &report, tvam_scene *scene, const QString &what)
{
    // The scene is changed in place and the return value is the number of words changed; with 0 no
    // note is given. Callers must run the repairs before they ask for the scene's problems, or
    // values that can be mended would refuse the file.
    if (const int drawn = soundvalues::repairDrawnValues(scene))
        report.note(QStringLiteral("%1: %2 filter types or crossover gains set to the values the console "
                                   "writes")
                        .arg(what)
                        .arg(drawn));
    // The loop runs over the channels whose level was replaced, so a scene with sound levels gives
    // no notes.
    for (int ci : repairChannelLevels(scene))
        report.note(QStringLiteral("%1: channel %2's level was out of range and is set to %3 dB")
                        .arg(what)
                        .arg(ci + 1)
                        .arg(double(kLevelRepaired)));
}

// After the repairs, a scene that still holds a value no editor produces goes nowhere.
int refuseUnsound(cliReport &report, const QString &path, const QVector<soundvalues::problem> &problems)
{
    return report.fail(kExitRefused,
                       QStringLiteral("%1 holds values the console's editors do not allow; nothing was sent")
                           .arg(shownPath(path)),
                       soundvalues::textLines(problems));
}

// The preset number N of a command line, checked against the amplifier's slots (and, when `stored`,
// against those holding a preset); -1 after telling the report.
int slotOf(cliReport &report, const cliSession &session, const QString &word, bool stored, int *code)
{
    // Preset "3" becomes slot 2. A word for which positiveNumber gives 0 becomes -1 and is refused
    // below.
    const int n = positiveNumber(word) - 1;
    const int slotTotal = slotCountOf(session);
    if (n < 0 || n >= slotTotal) {
        *code = report.fail(kExitRefused, QStringLiteral("no preset '%1': the amplifier has presets 1 .. %2")
                                              .arg(echoText(word))
                                              .arg(slotTotal));
        return -1;
    }
    // Slot n is bit n of the mask: preset 3 is slot 2 and is tested against the value 4. The mask
    // is the one in the session's held state.
    if (stored && !(session.held().param.sys.sceneMask & (1u << n))) {
        *code = report.fail(kExitRefused, QStringLiteral("preset %1 holds nothing").arg(n + 1));
        return -1;
    }
    return n;
}

// The slot must hold a preset, so `stored` is true; an empty slot is refused before the amplifier
// is asked for anything.
int presetRecall(cliContext &c, cliSession &session, mScenesManager_com &com)
{
    int code = kExitOk;
    const int n = slotOf(c.report, session, c.opt.words.at(2), true, &code);
    if (n < 0)
        return code;
    if (const int served = session.requireServiced())
        return served;
    session.progress().begin(QStringLiteral("recalling preset %1").arg(n + 1));
    const bool ok = com.RecallPreset(n);
    // The progress is closed before the result is looked at, so it ends on failure as well and the
    // message comes after it.
    session.progress().end();
    if (!ok)
        return c.report.fail(kExitFailed, QStringLiteral("preset %1 could not be recalled").arg(n + 1));
    c.report.set(QStringLiteral("recalled"), n + 1);
    c.report.line(QStringLiteral("preset %1 recalled").arg(n + 1));
    return kExitOk;
}

// Reads a stored slot into the manager's buffer and writes that image to the file. It does not
// call requireServiced, unlike recall and load, which change what the amplifier holds or plays.
int presetSave(cliContext &c, cliSession &session, mScenesManager_com &com)
{
    int code = kExitOk;
    const int n = slotOf(c.report, session, c.opt.words.at(2), true, &code);
    if (n < 0)
        return code;
    const QString path = c.opt.words.at(3);
    session.progress().begin(QStringLiteral("reading preset %1").arg(n + 1));
    const bool ok = com.ReadPresetToBuffer(n);
    session.progress().end();
    if (!ok)
        return c.report.fail(kExitFailed, QStringLiteral("preset %1 could not be read").arg(n + 1));
    // A reference into the manager's own buffer, not a copy: the file has to be written before
    // another ReadPresetToBuffer.
    const tvam_scene &scene = com.buffer()->scene;
    // The file is the raw memory image of the scene, kSceneBytes long, so its layout is that of
    // the struct.
    if (const int written = writeOutput(c.report, c.env, path,
                                        QByteArray(reinterpret_cast<const char *>(&scene), kSceneBytes)))
        return written;
    c.report.set(QStringLiteral("saved"), n + 1);
    c.report.set(QStringLiteral("file"), path);
    tellWritten(c.report, path, QStringLiteral("preset %1 saved to %2").arg(n + 1).arg(shownPath(path)));
    return kExitOk;
}

// Expects a scene that cmdPreset has already repaired and checked; nothing here looks at its
// values again.
int presetLoad(cliContext &c, cliSession &session, mScenesManager_com &com, tvam_scene *scene)
{
    int code = kExitOk;
    // The number is the fourth word here, as the file comes before it. `stored` is false because
    // an empty slot is a valid destination.
    const int n = slotOf(c.report, session, c.opt.words.at(3), false, &code);
    if (n < 0)
        return code;
    if (const int served = session.requireServiced())
        return served;
    session.progress().begin(QStringLiteral("writing preset %1").arg(n + 1));
    const bool written = com.WritePreset(n, scene);
    session.progress().end();
    if (!written)
        return c.report.fail(kExitFailed, QStringLiteral("preset %1 could not be written").arg(n + 1));
    // As the scene window does: the written slot is recalled, so it plays.
    session.progress().begin(QStringLiteral("recalling preset %1").arg(n + 1));
    const bool recalled = com.RecallPreset(n);
    session.progress().end();
    // The slot already has its new content at this point and is not put back, so the message says
    // that the write succeeded.
    if (!recalled)
        return c.report.fail(kExitFailed,
                             QStringLiteral("preset %1 was written but could not be recalled").arg(n + 1));
    c.report.set(QStringLiteral("loaded"), n + 1);
    c.report.line(QStringLiteral("%1 written into preset %2 and recalled")
                      .arg(shownPath(c.opt.words.at(2)))
                      .arg(n + 1));
    return kExitOk;
}

} // namespace

int cmdBackup(cliContext &c)
{
    if (c.opt.words.size() != 2)
        return c.report.fail(kExitRefused, QStringLiteral("usage: sorvanti-cli backup FILE.amx"));
    const QString path = c.opt.words.at(1);
    // Tested before connecting, so an unusable output path does not cost a read of every preset
    // first.
    if (const int code = checkBinaryOutput(c.report, c.env, path))
        return code;
    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    mScenesManager_com com;
    auto block = std::make_unique<allscenes_block>();
    const int slotTotal = slotCountOf(session);
    // The callback reads one slot through the manager's buffer and copies the scene out before the
    // next read reuses it. On a failed read it leaves *dst alone and returns false.
    scenefiles::buildAllScenes(block.get(), *liveParam(), slotTotal, [&](int n, tvam_scene *dst) {
        session.progress().begin(QStringLiteral("reading preset %1").arg(n + 1));
        const bool ok = com.ReadPresetToBuffer(n);
        session.progress().end();
        if (ok)
            *dst = com.buffer()->scene;
        return ok;
    });
    QVector<int> kept, leftOut;
    const uint32_t held = session.held().param.sys.sceneMask;
    for (int n = 0; n < slotTotal; ++n) {
        // The block's mask tells what went into the file, the held mask what the amplifier stores.
        // With a held mask of binary 0111 and a block mask of 0101, presets 1 and 3 are kept and
        // preset 2 is left out. A slot in neither mask is empty and goes unmentioned.
        if (block->sys.sceneMask & (1u << n))
            kept << n;
        else if (held & (1u << n))
            leftOut << n;
    }
    // Written even if some presets could not be read: a partial backup is kept, and the exit code
    // below tells that it is partial.
    if (const int code = writeOutput(
            c.report, c.env, path,
            QByteArray(reinterpret_cast<const char *>(block.get()), scenefiles::kAllScenesFileBytes)))
        return code;
    c.report.set(QStringLiteral("file"), path);
    c.report.set(QStringLiteral("presets"), presetNumbers(kept));
    c.report.set(QStringLiteral("leftOut"), presetNumbers(leftOut));
    tellWritten(c.report, path,
                QStringLiteral("presets %1 saved to %2").arg(presetList(kept), shownPath(path)));
    // Comes last, so that the file and both lists are already reported when the command ends with
    // kExitFailed.
    if (!leftOut.isEmpty())
        return c.report.fail(
            kExitFailed,
            QStringLiteral("presets %1 could not be read and are not in the file").arg(presetList(leftOut)));
    return kExitOk;
}

int cmdRestore(cliContext &c)
{
    if (c.opt.words.size() != 2)
        return c.report.fail(kExitRefused, QStringLiteral("usage: sorvanti-cli restore FILE.amx"));
    const QString path = c.opt.words.at(1);
    // On the heap, as the block has room for a full set of scenes and would be large for the
    // stack.
    auto block = std::make_unique<allscenes_block>();
    if (const int code = readExactFile(c.report, path, scenefiles::kAllScenesFileBytes,
                                       QStringLiteral("all-scenes file"), block.get()))
        return code;
    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    if (const int code = session.requireServiced())
        return code;
    // Only the presets this amplifier takes are written; one unsound value among them refuses them all.
    const QVector<int> targets = scenefiles::slotsToLoad(*block, slotCountOf(session));
    QVector<soundvalues::problem> problems;
    // A first pass over the targets repairs and checks without writing. The second loop sends
    // these same records, so what was repaired here is what gets written.
    for (int n : targets) {
        repairScene(c.report, &block->scenes[n], QStringLiteral("preset %1 of the file").arg(n + 1));
        problems += soundvalues::sceneProblems(block->scenes[n], n);
    }
    // Nothing has been written yet, so a refusal leaves the amplifier's presets as they were.
    if (!problems.isEmpty())
        return refuseUnsound(c.report, path, problems);
    mScenesManager_com com;
    QVector<int> written, failed;
    // A failed write does not stop the loop: the slot goes into `failed` and the remaining presets
    // are still tried.
    for (int n : targets) {
        session.progress().begin(QStringLiteral("writing preset %1").arg(n + 1));
        (com.WritePreset(n, &block->scenes[n]) ? written : failed) << n;
        session.progress().end();
    }
    // Writing a preset makes it the amplifier's current one; the one it had comes back.
    const int current = session.held().param.sys.sceneIndex;
    // An index outside the slots is left alone, as there is nothing to select again. The -1 marks
    // a failed selection and cannot clash with a slot, since those start at 0.
    if (current >= 0 && current < kPresetSlots && !session.service()->SetSceneIndex(current))
        failed << -1;
    c.report.set(QStringLiteral("presets"), presetNumbers(written));
    c.report.line(QStringLiteral("presets %1 restored from %2").arg(presetList(written), shownPath(path)));
    // Tested before the general case because presetList would print the marker as preset 0.
    if (failed.contains(-1))
        return c.report.fail(
            kExitFailed,
            QStringLiteral("the current preset %1 could not be selected again").arg(current + 1));
    if (!failed.isEmpty())
        return c.report.fail(kExitFailed,
                             QStringLiteral("presets %1 could not be written").arg(presetList(failed)));
    return kExitOk;
}

int cmdPreset(cliContext &c)
{
    // value(1) yields an empty string for a bare "preset", which matches none of the three and
    // leads to the usage text.
    const QString op = c.opt.words.value(1);
    // The exact word counts are what make the later at(2) and at(3) valid.
    const bool recall = op == QLatin1String("recall") && c.opt.words.size() == 3;
    const bool save = op == QLatin1String("save") && c.opt.words.size() == 4;
    const bool load = op == QLatin1String("load") && c.opt.words.size() == 4;
    if (!recall && !save && !load)
        return c.report.fail(
            kExitRefused,
            QStringLiteral("usage: sorvanti-cli preset recall N | save N FILE.amp | load FILE.amp N"));
    // Filled for load only; recall and save never read it.
    tvam_scene scene;
    if (load) {
        // For load the file is word 2 and the number word 3; for save it is the other way round.
        if (const int code = readExactFile(c.report, c.opt.words.at(2), scenefiles::kSceneFileBytes,
                                           QStringLiteral("single-scene file"), &scene))
            return code;
        repairScene(c.report, &scene, shownPath(c.opt.words.at(2)));
        const QVector<soundvalues::problem> problems = soundvalues::sceneProblems(scene);
        // Repairs come first, so what is refused here is what they could not mend, and the
        // amplifier has not been opened yet.
        if (!problems.isEmpty())
            return refuseUnsound(c.report, c.opt.words.at(2), problems);
    }
    if (save) {
        if (const int code = checkBinaryOutput(c.report, c.env, c.opt.words.at(3)))
            return code;
    }
    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    mScenesManager_com com;
    if (recall)
        return presetRecall(c, session, com);
    if (save)
        return presetSave(c, session, com);
    // One of the three flags is set at this point, so what remains is load, with `scene` filled
    // and checked.
    return presetLoad(c, session, com, &scene);
}
