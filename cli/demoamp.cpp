/*
 * Turns a simulated amplifier into one fixed-size block of bytes and back. load checks the block's
 * size, mark and product before it builds an amplifier from it, and makes a freshly seeded one if
 * there is no file. stateOf fills the same struct from a running amplifier and save writes it out,
 * so load and stateOf have to agree on each field.
 */
#include "demoamp.h"

#include "demotuning.h"
#include "storage/boundedread.h"
#include "tuning/echotext.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/wholefile.h"
#include "virtualamp.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace demoamp {

namespace {

// Eight characters without an ending zero, so it is compared and copied by its size, not as a
// string.
constexpr char kMagic[8] = {'S', 'V', 'D', 'E', 'M', 'O', '0', '1'};
constexpr uint32_t kDemoModel = 0x6A00A331;
constexpr uint32_t kDemoVersion = 0x00010203;

// The file: everything a device keeps, raw.
struct stateFile {
    // The members are written as they lie in memory: a change to their order or size makes
    // existing files unreadable to load.
    char magic[8];
    uint32_t productId;
    tvam_param image;
    tvam_scene presets[kPresetSlots];
    tvam_w5param w5;
};

std::unique_ptr<sim::VirtualAmp> fresh()
{
    // The demo console's amplifier: a serviced ten-channel model with a tuning and a few presets.
    auto amp = std::make_unique<sim::VirtualAmp>(kPidWholeImage, kDemoModel, kDemoVersion, true);
    sim::seedDemoTuning(*amp);
    return amp;
}

QString leftAlone(const QString &path, const QString &what)
{
    return QStringLiteral("%1 %2; it is left as it is: delete it to start the demo amplifier afresh")
        .arg(echoText(QDir::toNativeSeparators(path)), what);
}

} // namespace

QString statePath(const QString &folder)
{
    return QDir(folder).filePath(QLatin1String(kStateFileName));
}

std::unique_ptr<sim::VirtualAmp> load(const QString &folder, QString *why)
{
    const QString path = statePath(folder);
    // exists() follows links, so a link whose target is gone looks like no file. The second test
    // sends it on to the read instead of starting afresh.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return fresh();
    const boundedread::outcome in = boundedread::read(path, sizeof(stateFile));
    if (in.failed == boundedread::failure::open || in.failed == boundedread::failure::read) {
        *why = leftAlone(path, QStringLiteral("cannot be read (%1)").arg(in.error));
        return nullptr;
    }
    // A longer file is cut off by the bound, so its true size is unknown and the message says
    // "more".
    if (in.failed == boundedread::failure::tooLarge || in.bytes.size() != int(sizeof(stateFile))) {
        *why = leftAlone(path, QStringLiteral("is damaged (%1 bytes, not %2)")
                                   .arg(in.failed == boundedread::failure::tooLarge
                                            ? QStringLiteral("more")
                                            : QString::number(in.bytes.size()))
                                   .arg(sizeof(stateFile)));
        return nullptr;
    }
    auto state = std::make_unique<stateFile>();
    std::memcpy(state.get(), in.bytes.constData(), sizeof(stateFile));
    // Checked before productId is narrowed to 16 bits below, so only the two known products get
    // through.
    if (std::memcmp(state->magic, kMagic, sizeof(kMagic)) != 0 ||
        (state->productId != kPidWholeImage && state->productId != kPidChannelPairs)) {
        *why = leftAlone(path, QStringLiteral("is damaged (no demo amplifier's state)"));
        return nullptr;
    }
    auto amp = std::make_unique<sim::VirtualAmp>(uint16_t(state->productId), state->image.sys.modelId,
                                                 state->image.sys.Version, true);
    for (int n = 0; n < kPresetSlots; ++n)
        amp->setSlot(n, state->presets[n]);
    // After the slots, whose storing marks them: the image's mask says which ones hold a preset.
    amp->setImage(state->image);
    amp->setW5Param(state->w5);
    return amp;
}

QByteArray stateOf(const sim::VirtualAmp &amp)
{
    auto state = std::make_unique<stateFile>();
    // The struct goes out raw, padding included, so it starts as all zero bytes.
    std::memset(state.get(), 0, sizeof(stateFile));
    std::memcpy(state->magic, kMagic, sizeof(kMagic));
    state->productId = amp.productId();
    state->image = amp.image();
    for (int n = 0; n < kPresetSlots; ++n)
        state->presets[n] = amp.slot(n);
    state->w5 = amp.w5Param();
    return QByteArray(reinterpret_cast<const char *>(state.get()), int(sizeof(stateFile)));
}

bool save(const sim::VirtualAmp &amp, const QString &folder, QString *why)
{
    const QByteArray bytes = stateOf(amp);
    const wholefile::outcome out = wholefile::write(statePath(folder), bytes.constData(), bytes.size());
    // why is set only on failure; after success it keeps what the caller had in it.
    if (!out.ok())
        *why = out.error;
    return out.ok();
}

} // namespace demoamp
