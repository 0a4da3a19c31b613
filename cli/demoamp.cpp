#include "demoamp.h"

#include "demotuning.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/wholefile.h"
#include "virtualamp.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace demoamp {

namespace {

constexpr char kMagic[8] = {'S', 'V', 'D', 'E', 'M', 'O', '0', '1'};
constexpr uint32_t kDemoModel = 0x6A00A331;
constexpr uint32_t kDemoVersion = 0x00010203;

// The file: everything a device keeps, raw.
struct stateFile {
    char magic[8];
    uint32_t productId;
    tvam_param image;
    tvam_scene presets[kPresetSlots];
    tvam_w5param w5;
};

QString statePath(const QString &folder)
{
    return QDir(folder).filePath(QLatin1String(kStateFileName));
}

std::unique_ptr<sim::VirtualAmp> fresh()
{
    // The demo console's amplifier: a serviced ten-channel model with a tuning and a few presets.
    auto amp = std::make_unique<sim::VirtualAmp>(kPidWholeImage, kDemoModel, kDemoVersion, true);
    sim::seedDemoTuning(*amp);
    return amp;
}

} // namespace

std::unique_ptr<sim::VirtualAmp> load(const QString &folder, QString *why)
{
    QFile file(statePath(folder));
    if (!file.exists())
        return fresh();
    auto state = std::make_unique<stateFile>();
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(sizeof(stateFile) + 1) : QByteArray();
    if (bytes.size() != int(sizeof(stateFile))) {
        *why = QStringLiteral("%1 is damaged (%2 bytes); the demo amplifier starts afresh")
                   .arg(QDir::toNativeSeparators(file.fileName()))
                   .arg(bytes.size());
        return fresh();
    }
    std::memcpy(state.get(), bytes.constData(), sizeof(stateFile));
    if (std::memcmp(state->magic, kMagic, sizeof(kMagic)) != 0 ||
        (state->productId != kPidWholeImage && state->productId != kPidChannelPairs)) {
        *why = QStringLiteral("%1 is damaged; the demo amplifier starts afresh")
                   .arg(QDir::toNativeSeparators(file.fileName()));
        return fresh();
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

bool save(const sim::VirtualAmp &amp, const QString &folder)
{
    auto state = std::make_unique<stateFile>();
    std::memset(state.get(), 0, sizeof(stateFile));
    std::memcpy(state->magic, kMagic, sizeof(kMagic));
    state->productId = amp.productId();
    state->image = amp.image();
    for (int n = 0; n < kPresetSlots; ++n)
        state->presets[n] = amp.slot(n);
    state->w5 = amp.w5Param();
    QDir().mkpath(folder);
    return wholefile::write(statePath(folder), reinterpret_cast<const char *>(state.get()), sizeof(stateFile))
        .ok();
}

} // namespace demoamp
