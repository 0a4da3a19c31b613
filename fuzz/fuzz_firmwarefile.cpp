// Firmware files of any name and size, chosen and upgraded through the firmware window's own slots:
// the name check against the connected model (and the question debug mode asks), then the file
// handling of the upgrade: empty files, files past the 1 MiB buffer, sizes around the 32-byte chunks.
// Small accepted files go to the virtual amplifier, which must end up holding them; larger ones meet
// an empty bus, so the connection fails at once instead of a long transfer.
//
// Input: byte 0 flags (bit 0 remote unit, bit 1 debug mode, bit 2 the question answered Yes), byte 1
// the model, byte 2 the firmware's minor version, byte 3 how the size is chosen and bytes 4..5 its
// value; the rest, as UTF-8 without '/' and NUL, is the file name.

#include "fuzzapp.h"
#include "fuzzinput.h"
#include "fuzzmodels.h"
#include "fuzzrig.h"

#include "dialogs.h"
#include "firmware/upgrade_firmware.h"
#include "upgrade/firmwareupgrade.h"
#include "virtualamp.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <cstddef>
#include <cstdint>

namespace {

constexpr qint64 kChunk = 32;
constexpr qint64 kTransferMaxBytes = 1024; // larger accepted files skip the transfer
constexpr int kNameMaxChars = 60;          // at most 240 bytes of UTF-8, within a file name's 255
constexpr uint8_t kRemote = 0x01, kDebug = 0x02, kAnswerYes = 0x04;

bool g_debugMode = false;

qint64 sizeFrom(uint8_t kind, uint16_t value)
{
    const auto nudge = qint64(int8_t(value & 0xFF));
    switch (kind % 4) {
    case 0:
        return value % 300;
    case 1: // around a chunk boundary
        return std::max<qint64>(0, qint64(value >> 8) * kChunk + nudge % kChunk);
    case 2: // around the end of the buffer
        return upgrade_firmware::kImageBufferBytes + qint64(int16_t(value)) / 8;
    default: // anything up to 4 MiB
        return qint64(value) * 64;
    }
}

QString nameFrom(const fuzz::input &in)
{
    QString name = QString::fromUtf8(reinterpret_cast<const char *>(in.rest()), int(in.remaining()));
    name.remove(QLatin1Char('/'));
    name.remove(QChar(0));
    name.truncate(kNameMaxChars);
    // "." and ".." name folders, and a file needs some name.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name.prepend(QStringLiteral("fw"));
    return name;
}

bool writeImage(const QString &path, qint64 size, QByteArray *content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (size > kTransferMaxBytes)
        return f.resize(size); // sparse: only its size matters
    content->resize(int(size));
    for (int i = 0; i < content->size(); ++i)
        (*content)[i] = char(i * 13 + int(size));
    return f.write(*content) == content->size();
}

bool warned(const QString &start)
{
    for (const dialogs::shownDialog &d : dialogs::shown()) {
        if (d.kind == dialogs::Kind::Warning && d.text.startsWith(start))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ampRig &rig = fuzz::ampRig::instance();
    upgrade_firmware *window = rig.firmwareWindow();
    static const bool queried = [window] {
        window->setDebugModeQuery([] { return g_debugMode; });
        return true;
    }();
    (void)queried;

    fuzz::input in(data, size);
    const uint8_t flags = in.byte();
    const uint32_t model = fuzz::modelByIndex(in.byte());
    const uint32_t version = 0x00010003u | (uint32_t(in.byte()) << 8);
    const uint8_t kind = in.byte();
    const uint16_t value = uint16_t(in.byte() | (in.byte() << 8));
    const qint64 fileSize = sizeFrom(kind, value);
    const QString name = nameFrom(in);
    const bool remote = flags & kRemote;
    g_debugMode = flags & kDebug;

    rig.removeAmp();
    initDefaultParam(liveParam());
    liveParam()->sys.modelId = model;
    liveParam()->sys.Version = version;
    window->setMode(remote ? upgrade_firmware::ModeRemote : upgrade_firmware::ModeAmplifier);

    const QString folder = fuzz::scratchPath(QStringLiteral("firmware"));
    QDir(folder).removeRecursively();
    fuzz::expect(QDir().mkpath(folder), "the firmware folder is made");
    const QString path = folder + QLatin1Char('/') + name;
    QByteArray content;
    if (!writeImage(path, fileSize, &content))
        return 0; // a name this file system will not take
    fuzz::expect(QFile(path).size() == fileSize, "the image file has its size");

    dialogs::clearShown();
    dialogs::clearQueues(); // an answer the last input did not need is not this one's
    dialogs::queueButton((flags & kAnswerYes) ? QMessageBox::Yes : QMessageBox::No);
    const bool accepted = rig.choose(path);
    const QString part = requiredFirmwareNamePart(model, version);
    const bool named =
        remote ? name.startsWith(QStringLiteral("Remote")) : part.isEmpty() || name.contains(part);
    if (named)
        fuzz::expect(accepted && dialogs::shown().size() == 1,
                     "a file named for the unit is taken without a word");
    else if (!remote && g_debugMode)
        fuzz::expect(accepted == bool(flags & kAnswerYes),
                     "in debug mode the user decides on a misnamed file");
    else
        fuzz::expect(!accepted && warned(QString()), "a misnamed file is refused with a warning");
    if (!accepted) {
        fuzz::expect(window->pathEdit()->text().isEmpty(), "a refused file is not shown as chosen");
        return 0;
    }

    const bool transfer = fileSize > 0 && fileSize <= kTransferMaxBytes;
    if (transfer)
        rig.freshAmp(kPidWholeImage);
    dialogs::clearShown();
    // Upgrade holds the name against the amplifier again; in debug mode the user is asked once more.
    const bool askedAgain = !named && !remote;
    if (askedAgain)
        dialogs::queueButton(QMessageBox::Yes);
    const bool ok = rig.upgrade();
    fuzz::expect(rig.firmwareWindowIdle(), "after the upgrade the window is idle and the device closed");
    if (fileSize == 0) {
        fuzz::expect(!ok && warned(QStringLiteral("The firmware file is empty")), "an empty file is refused");
    } else if (fileSize > upgrade_firmware::kImageBufferBytes) {
        fuzz::expect(!ok && warned(QStringLiteral("The firmware file is too large")),
                     "a file past the buffer is refused");
    } else if (transfer) {
        fuzz::expect(ok, "a small file named for the unit upgrades");
        fuzz::expect(rig.amp()->installedFirmware(remote ? IapRemote : IapAmplifier) == content,
                     "the device holds the file's bytes");
    } else {
        fuzz::expect(!ok && dialogs::shown().size() == (askedAgain ? 1 : 0),
                     "with no device the upgrade fails quietly");
    }
    rig.removeAmp();
    fuzz::settleEvents();
    return 0;
}
