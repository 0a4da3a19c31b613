// info and dump: what the amplifier is and what it holds.

#include "clicommands.h"
#include "clisession.h"

#include "tuning/tuningjson.h"
#include "usbctrl/deviceinfo.h"

#include <QJsonArray>

namespace {

// The prefix is joined after toUpper(), so its "x" stays small: 26 with 4 digits gives "0x001A".
// `digits` is a minimum; a longer number is not cut.
QString hexWord(uint32_t w, int digits)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(w, digits, 16, QLatin1Char('0')).toUpper();
}

// One byte for each part, highest first: 0x00010203 reads "1.2.3". The top byte of the word is not
// shown.
QString firmwareText(uint32_t version)
{
    return QStringLiteral("%1.%2.%3")
        .arg((version >> 16) & 0xFF)
        .arg((version >> 8) & 0xFF)
        .arg(version & 0xFF);
}

QString sourceText(int src, uint32_t modelId)
{
    static const char *const kNames[kSourceCount] = {"high", "low", "bluetooth", "optical", "player"};
    // Has to come before the table lookup, which would call this source "low" on models that have
    // an aux input in its place.
    if (src == SrcLowLevel && modelFacts(modelId).has(FeatureAux))
        return QStringLiteral("aux");
    // The range check keeps a number read from the device from indexing outside kNames; such a
    // source is shown with its number instead.
    return src >= 0 && src < kSourceCount ? QLatin1String(kNames[src])
                                          : QStringLiteral("unknown (%1)").arg(src);
}

// Turns [1, 3] into "1, 3", and an empty list into "none" so that the text line never ends blank.
QString numberList(const QJsonArray &numbers)
{
    QStringList words;
    for (const QJsonValue &v : numbers)
        words << QString::number(v.toInt());
    return words.isEmpty() ? QStringLiteral("none") : words.join(QStringLiteral(", "));
}

// `expected` counts the command word itself, so 1 means no arguments. Too few words are refused as
// well as too many.
int refuseExtraWords(cliContext &c, int expected)
{
    if (c.opt.words.size() == expected)
        return kExitOk;
    // Only the first line of the command's help goes along as the detail.
    return c.report.fail(kExitRefused, QStringLiteral("wrong arguments for '%1'").arg(c.opt.command()),
                         commandHelp(c.opt.command()).split(QLatin1Char('\n')).mid(0, 1));
}

} // namespace

// Does without requireServiced() because it only reads: a model the console does not serve is
// still described, and marked as such.
int cmdInfo(cliContext &c)
{
    if (const int code = refuseExtraWords(c, 1))
        return code;
    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    const tvam_sys &sys = session.held().param.sys;
    const uint32_t model = sys.modelId;
    // Bounds both the loop over the mask and the check of the current index, so bits and indexes
    // past the model's slots are ignored.
    const int slotTotal = std::min(presetSlotCount(model), kPresetSlots);
    QJsonArray stored;
    // Bits count from 0 and the presets shown from 1: a mask of 5 (bits 0 and 2) lists presets 1
    // and 3.
    for (int n = 0; n < slotTotal; ++n)
        if (sys.sceneMask & (1u << n))
            stored.append(n + 1);
    // Tests only the range, not whether that slot is marked as stored.
    const bool currentValid = sys.sceneIndex >= 0 && sys.sceneIndex < slotTotal;
    const int pid = session.service()->UsbPid();

    // The result is given twice, as fields here and as lines below, without asking for the mode:
    // line() prints nothing in JSON mode, and finish() writes the fields only then. A new item
    // needs adding in both places.
    c.report.set(QStringLiteral("modelId"), hexWord(model, 8));
    c.report.set(QStringLiteral("model"), ModelName(model));
    c.report.set(QStringLiteral("served"), isServicedModel(model));
    c.report.set(QStringLiteral("firmware"), firmwareText(sys.Version));
    c.report.set(QStringLiteral("productId"), hexWord(uint32_t(pid), 4));
    c.report.set(QStringLiteral("channels"), outputChannelCountOf(model));
    c.report.set(QStringLiteral("inputs"), inputCountOf(model));
    c.report.set(QStringLiteral("source"), sourceText(sys.inSrc, model));
    c.report.set(QStringLiteral("presetSlots"), slotTotal);
    c.report.set(QStringLiteral("storedPresets"), stored);
    // Without a valid index the key stays in the document with a JSON null.
    c.report.set(QStringLiteral("currentPreset"),
                 currentValid ? QJsonValue(sys.sceneIndex + 1) : QJsonValue());

    const QString name = ModelName(model);
    // The three-string arg() replaces all markers in one pass, so a percent sign inside a name
    // could not be taken for a marker.
    c.report.line(QStringLiteral("model:          %1 %2%3")
                      .arg(hexWord(model, 8), name.isEmpty() ? QStringLiteral("(unknown)") : name,
                           isServicedModel(model) ? QString() : QStringLiteral(" (not served: read only)")));
    c.report.line(QStringLiteral("firmware:       %1").arg(firmwareText(sys.Version)));
    // Any product id other than kPidChannelPairs is described as "whole image".
    c.report.line(QStringLiteral("USB product:    %1 (%2)")
                      .arg(hexWord(uint32_t(pid), 4), pid == kPidChannelPairs
                                                          ? QStringLiteral("channel pairs")
                                                          : QStringLiteral("whole image")));
    c.report.line(QStringLiteral("channels:       %1 outputs, %2 inputs")
                      .arg(outputChannelCountOf(model))
                      .arg(inputCountOf(model)));
    c.report.line(QStringLiteral("source:         %1").arg(sourceText(sys.inSrc, model)));
    c.report.line(QStringLiteral("preset slots:   %1; stored: %2").arg(slotTotal).arg(numberList(stored)));
    c.report.line(QStringLiteral("current preset: %1")
                      .arg(currentValid ? QString::number(sys.sceneIndex + 1) : QStringLiteral("none")));
    return kExitOk;
}

int cmdDump(cliContext &c)
{
    if (const int code = refuseExtraWords(c, 1))
        return code;
    // "-o -" and the names of standard output are standard output, as no -o at all.
    const bool toFile =
        !c.opt.output.isEmpty() && outputTargetOf(c.opt.output) != outputTarget::standardOutput;
    // Judged before the session opens, so a refusal costs no connection. With -o FILE none of
    // these limits matter, and --raw may be joined with --json.
    if (c.opt.raw && !toFile && (c.opt.json || !c.env.binaryOut || c.env.binaryOutIsTerminal))
        return c.report.fail(kExitRefused,
                             QStringLiteral("the raw image is binary: give -o FILE, or send standard "
                                            "output to a file or a pipe (and leave out --json)"));
    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    const tuningState &held = session.held();
    // The raw form holds only the `param` part, not `w5`, while the JSON text is made from the
    // whole tuning. The explicit length keeps zero bytes inside the image.
    const QByteArray bytes = c.opt.raw ? QByteArray(reinterpret_cast<const char *>(&held.param), kParamBytes)
                                       : tuningjson::toText(held);
    if (toFile) {
        // The file is written first, so "file" and "bytes" are reported only for one that was
        // written. With --json, standard output then describes the file instead of holding the
        // tuning.
        if (const int code = writeOutput(c.report, c.env, c.opt.output, bytes))
            return code;
        c.report.set(QStringLiteral("file"), c.opt.output);
        c.report.set(QStringLiteral("bytes"), bytes.size());
        c.report.line(QStringLiteral("%1 written (%2 bytes)").arg(shownPath(c.opt.output)).arg(bytes.size()));
        return kExitOk;
    }
    // Returns without a field or line of its own, which would mix text into the binary image. JSON
    // mode cannot get here, having been refused above.
    if (c.opt.raw)
        return writeStandardOutput(c.report, c.env, bytes);
    // As a document the tuning is printed by finish() without "ok" or other fields. As text it is
    // trimmed because line() adds the final newline itself.
    if (c.report.json())
        c.report.setDocument(tuningjson::toJson(held));
    else
        c.report.line(QString::fromUtf8(bytes).trimmed());
    return kExitOk;
}
