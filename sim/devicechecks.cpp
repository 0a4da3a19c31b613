// What the virtual amplifier refuses. A real device answers only what it understands; anything else is
// dropped without a reply, and here also described, so that the test which sent it can fail.

#include "devicecore.h"

namespace sim {

using namespace proto;

namespace {

enum class Serves { Both, WholeImage, ChannelPairs };

struct commandRule {
    uint32_t code;
    Serves serves;
    bool parameter; // carried out only once the image has a firmware version
    // Data[0] names one of the twelve channel records every image carries. A model with fewer outputs
    // still keeps and accepts all twelve: a repaired level is resent for any of them.
    bool channel;
    int blockBytes = 0; // a chunk of a block of this size
};

// Every application command the device knows. Preset selection, recall, delete and restore, the poll,
// the parameter commands and the sub-output record work the same on both kinds of device; the scene
// transfer slot is chosen on both too, since presets are stored and read by slot number on either.
const commandRule kRules[] = {
    {code::MainVolume, Serves::Both, true, false},
    {code::InEnables, Serves::Both, true, true},
    {code::InLevel, Serves::Both, true, true},
    {code::PeqBand, Serves::Both, true, true},
    {code::Hpf, Serves::Both, true, true},
    {code::Lpf, Serves::Both, true, true},
    {code::OutChnVol, Serves::Both, true, true},
    {code::InSource, Serves::Both, true, false},
    {code::ChannelNameId, Serves::Both, true, true},
    {code::SubInfo, Serves::Both, true, false},
    {code::RestoreFinish, Serves::Both, true, false},
    {code::Poll, Serves::Both, false, false},
    {code::SceneIndexSet, Serves::Both, false, false},
    {code::SceneIndexRecall, Serves::Both, false, false},
    {code::SceneIndexDelete, Serves::Both, false, false},
    {code::SceneIndexTrans, Serves::Both, false, false},
    {code::ChnPairReadSel, Serves::ChannelPairs, false, false},
    {code::ChnPairWriteSel, Serves::ChannelPairs, false, false},
    {code::FactoryRestore, Serves::Both, false, false},
    {code::AllParamRead, Serves::WholeImage, false, false, kImageBytes},
    {code::SysParamRead, Serves::ChannelPairs, false, false, kSysBytes},
    {code::FxParamTransferRead, Serves::WholeImage, false, false, kSceneBytes},
    {code::FxParamTransferWrite, Serves::WholeImage, false, false, kSceneBytes},
    {code::ChnPairRead, Serves::ChannelPairs, false, false, pair::kBytes},
    {code::ChnPairWrite, Serves::ChannelPairs, false, false, pair::kBytes},
    {code::W5ParamRead, Serves::Both, false, false, w5::kBytes},
};

const commandRule *ruleOf(uint32_t c)
{
    for (const commandRule &r : kRules) {
        if (r.code == c)
            return &r;
    }
    return nullptr;
}

QString hex(uint32_t v)
{
    return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}

// Data[0] and Data[1] of a chunk request: a whole chunk's word count at a chunk boundary inside the block.
QString chunkRefusal(const packet &req, int blockBytes)
{
    const uint32_t offset = req.data(kChunkOffsetWord);
    const uint32_t words = req.data(kChunkCountWord);
    if (words != uint32_t(kChunkWords))
        return QStringLiteral("chunk word count %1, not %2").arg(words).arg(kChunkWords);
    if (offset % kChunkWords != 0 || uint64_t(offset) * 4 >= uint64_t(blockBytes))
        return QStringLiteral("chunk offset of %1 words is not a chunk of the %2-byte block")
            .arg(offset)
            .arg(blockBytes);
    return QString();
}

} // namespace

int devicecore::slotCount() const
{
    return presetSlotsOf(sysWord(kModelId));
}

QString devicecore::slotRefusal(uint32_t slot) const
{
    if (slot < uint32_t(slotCount()))
        return QString();
    return QStringLiteral("slot %1 beyond the %2 preset slots of model %3")
        .arg(int32_t(slot))
        .arg(slotCount())
        .arg(hex(sysWord(kModelId)));
}

QString devicecore::refusal(const packet &req) const
{
    // Firmware data packets carry the upgrade's rolling tag in DevAddr; everything else the fixed address.
    const int unit = iapUnitOf(req.code());
    const bool firmwareData = unit >= 0 && req.code() == iapCodesOf(unit).writeApp;
    if (!firmwareData && req.words[kWordDevAddr] != kDevAddr)
        return QStringLiteral("DevAddr %1, not %2").arg(hex(req.words[kWordDevAddr]), hex(kDevAddr));
    return mode == Mode::Programming ? programmingRefusal(req) : applicationRefusal(req);
}

QString devicecore::applicationRefusal(const packet &req) const
{
    const uint32_t c = req.code();
    const int unit = iapUnitOf(c);
    if (unit >= 0) {
        if (c == iapCodesOf(unit).reset)
            return QString();
        return QStringLiteral("a boot loader command while the application runs");
    }
    const commandRule *rule = ruleOf(c);
    if (!rule)
        return QStringLiteral("unknown code");
    if (rule->serves == Serves::WholeImage && pid != kPidWholeImage)
        return QStringLiteral("served only by a 0x0101 whole-image device");
    if (rule->serves == Serves::ChannelPairs && pid != kPidChannelPairs)
        return QStringLiteral("served only by a 0x0102 channel-pair device");
    if (rule->parameter && sysWord(kVersion) == 0)
        return QStringLiteral("parameter command while the image's Version is 0");
    if (rule->channel && req.data(0) >= uint32_t(kChannels))
        return QStringLiteral("channel %1 out of range 0..%2").arg(int32_t(req.data(0))).arg(kChannels - 1);
    if (rule->parameter)
        return parameterRefusal(req);
    if (rule->blockBytes > 0)
        return chunkRefusal(req, rule->blockBytes);

    switch (c) {
    case code::SceneIndexSet:
    case code::SceneIndexRecall:
    case code::SceneIndexDelete:
    case code::SceneIndexTrans:
        return slotRefusal(req.data(0));
    case code::ChnPairReadSel:
    case code::ChnPairWriteSel:
        if (req.data(1) >= uint32_t(pair::kPairs))
            return QStringLiteral("pair %1 out of range 0..%2")
                .arg(int32_t(req.data(1)))
                .arg(pair::kPairs - 1);
        return slotRefusal(req.data(0));
    default:
        return QString();
    }
}

QString devicecore::parameterRefusal(const packet &req) const
{
    switch (req.code()) {
    case code::PeqBand:
        if (req.data(1) >= uint32_t(kBands))
            return QStringLiteral("band %1 out of range 0..%2").arg(int32_t(req.data(1))).arg(kBands - 1);
        break;
    case code::Hpf:
        if (req.data(1) != uint32_t(kHpfIndex))
            return QStringLiteral("filter index %1, not %2").arg(int32_t(req.data(1))).arg(kHpfIndex);
        break;
    case code::Lpf:
        if (req.data(1) != uint32_t(kLpfIndex))
            return QStringLiteral("filter index %1, not %2").arg(int32_t(req.data(1))).arg(kLpfIndex);
        break;
    case code::InEnables:
    case code::InLevel:
        // The mixer a command names is the one of the source it carries; the device applies it only
        // while that source is selected.
        if (req.data(5) != sysWord(kInSrc))
            return QStringLiteral("a mixer of source %1 while source %2 is selected")
                .arg(int32_t(req.data(5)))
                .arg(int32_t(sysWord(kInSrc)));
        break;
    case code::InSource:
        if (req.data(0) >= uint32_t(kSources))
            return QStringLiteral("input source %1 out of range 0..%2")
                .arg(int32_t(req.data(0)))
                .arg(kSources - 1);
        break;
    case code::SubInfo:
        // Firmware without a sub output does not know the command.
        if (!hasW5)
            return QStringLiteral("this device has no sub output");
        break;
    default:
        break;
    }
    return QString();
}

QString devicecore::programmingRefusal(const packet &req) const
{
    const uint32_t c = req.code();
    const int unit = iapUnitOf(c);
    if (unit < 0)
        return QStringLiteral("not a boot loader command, and the device is in programming mode");
    const iapCodeSet &codes = iapCodesOf(unit);
    if (c == codes.reset)
        return QString();
    if (unit != iapUnit)
        return QStringLiteral("programming mode was entered for the other unit");
    if (c != codes.writeApp)
        return QString();

    // Every data packet carries a fresh tag, resends included; the fixed address means no tag at all.
    const uint32_t tag = req.words[kWordDevAddr];
    if (tag == kDevAddr)
        return QStringLiteral("firmware data with the fixed address instead of a tag");
    if (m_tagSeen && tag == m_lastTag)
        return QStringLiteral("firmware data repeating the previous packet's tag %1").arg(hex(tag));

    // A whole chunk at a chunk boundary inside the flash, carrying the words the file has left there.
    const uint32_t offset = req.data(kChunkOffsetWord);
    const uint32_t words = req.data(kChunkCountWord);
    const uint32_t total = req.data(kIapTotalWords);
    if (offset % kChunkWords != 0 || uint64_t(offset) * 4 + kChunkBytes > uint64_t(kFlashBytes))
        return QStringLiteral("firmware offset of %1 words is not a chunk inside the flash").arg(offset);
    if (offset > total)
        return QStringLiteral("firmware offset of %1 words beyond the file's %2 words")
            .arg(offset)
            .arg(total);
    const uint32_t expected = std::min<uint32_t>(kChunkWords, total - offset);
    if (words != expected)
        return QStringLiteral("firmware chunk of %1 words at offset %2, where the file's %3 words leave %4")
            .arg(words)
            .arg(offset)
            .arg(total)
            .arg(expected);
    return QString();
}

} // namespace sim
