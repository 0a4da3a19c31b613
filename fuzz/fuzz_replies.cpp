// The amplifier's replies, chosen by the fuzzer, to the console's longest conversations: the
// synchronisation after a connection (whole-image and channel-pair devices), a preset read, a preset
// write to a channel-pair device and a firmware upgrade. The virtual amplifier carries out every request
// honestly; each of its replies is then rewritten from the input (see replystream.h). Once the input is
// used up the cable is pulled, so the operation ends at once.
//
// Input: byte 0 picks the operation (low nibble) and whether rewritten replies get a matching checksum
// (high nibble: never, always, where the directive asks); byte 1 the slot, or the firmware image size;
// the rest is the reply stream.
//
// Whatever the replies, nothing may crash, and a success the console reports must rest on replies it
// could accept: every block chunk passed its checks and the data it kept is the data that arrived, and
// an upgrade reported done left the device holding the image.

#include "fuzzapp.h"
#include "fuzzrig.h"
#include "replystream.h"

#include "firmware/upgrade_firmware.h"
#include "languagetables.h"
#include "presets/mscenesmanager_com.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"

#include <QLabel>
#include <QProgressBar>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using fuzz::exchangeRecord;

namespace {

enum operation {
    OpSyncWhole = 0,
    OpSyncPairs = 1,
    OpReadWhole = 2,
    OpReadPairs = 3,
    OpWritePairs = 4,
    OpUpgradeAmp = 5,
    OpUpgradeRemote = 6,
    kOperations = 7
};
constexpr int kCrcModes = 3;
constexpr int kSlotChoices = kPresetSlots + 2; // two out of range, refused before anything is sent
constexpr int kImageMaxBytes = 200;

// The block a read kept, put together from the replies to `code`: each chunk's data at the offset the
// request asked for. False when a reply could not have passed the console's checks.
bool assemble(const std::vector<exchangeRecord> &log, uint32_t code, void *block, int bytes, size_t from = 0,
              size_t to = SIZE_MAX)
{
    for (size_t i = from; i < log.size() && i < to; ++i) {
        const exchangeRecord &e = log[i];
        if (e.request.CmdCode != code)
            continue;
        if (!fuzz::passesCheckC(e.reply, code))
            return false;
        copyChunkData(fuzz::packetOf(e.reply), block, bytes, int(e.request.Data[0] / kChunkWords));
    }
    return true;
}

// Each channel-pair transfer: the selection request, then its chunks, put together.
struct pairTransfer {
    int32_t slot;
    int32_t pair;
    chnpair_block block;
    bool checksPassed;
};

std::vector<pairTransfer> pairTransfers(const std::vector<exchangeRecord> &log, uint32_t selCode,
                                        uint32_t dataCode)
{
    std::vector<pairTransfer> out;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].request.CmdCode != selCode)
            continue;
        size_t end = i + 1;
        while (end < log.size() && log[end].request.CmdCode != selCode)
            ++end;
        pairTransfer t;
        t.slot = int32_t(log[i].request.Data[0]);
        t.pair = int32_t(log[i].request.Data[1]);
        std::memset(&t.block, 0, sizeof(t.block));
        t.checksPassed = fuzz::passesCheckC(log[i].reply, selCode) &&
                         assemble(log, dataCode, &t.block, kChnPairBytes, i + 1, end);
        out.push_back(t);
    }
    return out;
}

// A channel-pair read that reported success: system block and six pairs as they arrived.
void checkPairRead(const std::vector<exchangeRecord> &log, const tvam_param &kept, int slot)
{
    tvam_sys sys;
    std::memset(&sys, 0, sizeof(sys));
    fuzz::expect(assemble(log, CmdCode_SysParam_Read, &sys, kSysBytes), "every system chunk passed check C");
    fuzz::expect(std::memcmp(&sys, &kept.sys, sizeof(sys)) == 0,
                 "the system block kept is the one that arrived");
    const std::vector<pairTransfer> pairs = pairTransfers(log, CmdCode_ChnPair_ReadSel, CmdCode_ChnPair_Read);
    fuzz::expect(pairs.size() == size_t(kChannelPairs), "all six pairs were read");
    for (const pairTransfer &t : pairs) {
        fuzz::expect(t.checksPassed, "every pair chunk passed check C");
        fuzz::expect(t.slot == slot && t.block.slot == slot && t.block.pair == t.pair,
                     "every pair came back for the slot and pair asked for");
        fuzz::expect(std::memcmp(&kept.scene.outchn[2 * t.pair], t.block.chn, sizeof(t.block.chn)) == 0,
                     "the channels kept are the ones that arrived");
    }
}

void sync(fuzz::ampRig &rig, bool wholeImage, const fuzz::replyStream &stream)
{
    dspctrlservice *svc = rig.service();
    bool emitted = false;
    tvam_param image;
    const QMetaObject::Connection c =
        QObject::connect(svc, &dspctrlservice::updateSceneParams, [&](tvam_param *p) {
            emitted = true;
            image = *p;
        });
    const bool ok = svc->SetUsbConnection(true) && svc->dspSync();
    QObject::disconnect(c);
    fuzz::expect(ok == emitted, "an image is announced exactly when the synchronisation succeeds");
    if (!ok)
        return;
    const std::vector<exchangeRecord> &log = stream.log();
    if (wholeImage) {
        tvam_param arrived;
        std::memset(&arrived, 0, sizeof(arrived));
        fuzz::expect(assemble(log, CmdCode_AllParam_Read, &arrived, kParamBytes),
                     "every image chunk passed check C");
        fuzz::expect(std::memcmp(&arrived, &image, sizeof(image)) == 0,
                     "the image announced is the one that arrived");
    } else {
        fuzz::expect(image.sys.modelId != 0, "a device without a model id is not synchronised");
        checkPairRead(log, image, image.sys.sceneIndex);
    }
}

void readPreset(fuzz::ampRig &rig, bool wholeImage, int slot, const fuzz::replyStream &stream)
{
    mScenesManager_com *com = rig.presets();
    const tvam_param before = *com->buffer();
    const bool ok = com->ReadPresetToBuffer(slot);
    const tvam_param &kept = *com->buffer();
    if (!ok) {
        fuzz::expect(std::memcmp(&kept, &before, sizeof(before)) == 0,
                     "a failed read leaves the buffer as it was");
        return;
    }
    fuzz::expect(slot >= 0 && slot < kPresetSlots, "only a real slot is read");
    const std::vector<exchangeRecord> &log = stream.log();
    if (wholeImage) {
        tvam_scene arrived;
        std::memset(&arrived, 0, sizeof(arrived));
        fuzz::expect(assemble(log, CmdCode_FxParam_TransferRead, &arrived, kSceneBytes),
                     "every scene chunk passed check C");
        fuzz::expect(std::memcmp(&arrived, &kept.scene, sizeof(arrived)) == 0,
                     "the scene kept is the one that arrived");
    } else {
        checkPairRead(log, kept, slot);
    }
}

void writePreset(fuzz::ampRig &rig, int slot, const fuzz::replyStream &stream)
{
    tvam_scene scene = rig.amp()->slot(1); // the demo's louder preset, to be written elsewhere
    if (!rig.presets()->WritePreset(slot, &scene))
        return;
    fuzz::expect(slot >= 0 && slot < kPresetSlots, "only a real slot is written");
    const std::vector<pairTransfer> pairs =
        pairTransfers(stream.log(), CmdCode_ChnPair_WriteSel, CmdCode_ChnPair_Write);
    fuzz::expect(pairs.size() == size_t(kChannelPairs), "all six pairs were written");
    for (const pairTransfer &t : pairs) {
        fuzz::expect(t.checksPassed, "every pair echo passed check C");
        fuzz::expect(t.slot == slot && t.block.slot == slot && t.block.pair == t.pair,
                     "every echo names the slot and pair written");
        fuzz::expect(std::memcmp(&scene.outchn[2 * t.pair], t.block.chn, sizeof(t.block.chn)) == 0,
                     "the scene holds what the device echoed");
    }
}

void upgradeFirmware(fuzz::ampRig &rig, bool remote, int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(i * 31 + size);
    // The default image has no model, so any name passes the check; the remote unit wants its prefix.
    const QString path = fuzz::scratchPath(QStringLiteral("Remote-image.bin"));
    fuzz::expect(fuzz::writeFile(path, image.constData(), size_t(size)), "the image file is written");
    upgrade_firmware *window = rig.firmwareWindow();
    window->setMode(remote ? upgrade_firmware::ModeRemote : upgrade_firmware::ModeAmplifier);
    fuzz::expect(rig.choose(path), "the image file is taken");
    const bool ok = rig.upgrade();
    fuzz::expect(rig.firmwareWindowIdle(), "after the upgrade the window is idle and the device closed");
    const bool done = window->statusLabel()->text() == getLangText(QStringLiteral("upgrade.updateok"));
    fuzz::expect(ok == done, "the window says done exactly when the upgrade succeeded");
    if (ok)
        fuzz::expect(rig.amp()->installedFirmware(remote ? IapRemote : IapAmplifier) == image,
                     "an upgrade reported done left the device holding the image");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ampRig &rig = fuzz::ampRig::instance();
    if (size < 2)
        return 0;
    const int op = (data[0] & 0x0F) % kOperations;
    const auto fix = fuzz::crcFix(((data[0] >> 4) % kCrcModes));
    const uint8_t parameter = data[1];
    const bool pairs = op == OpSyncPairs || op == OpReadPairs || op == OpWritePairs;

    sim::VirtualAmp &amp = rig.freshAmp(pairs ? kPidChannelPairs : kPidWholeImage);
    fuzz::replyStream stream(data + 2, size - 2, fix);
    bool pull = false;
    amp.setReplyTamper([&](const CommPacket &request, QByteArray &reply) {
        if (!stream.rewrite(request, reply))
            pull = true;
    });
    amp.setRequestObserver([&](const CommPacket &) {
        if (pull)
            amp.unplug();
    });

    const int slot = parameter % kSlotChoices;
    switch (op) {
    case OpSyncWhole:
    case OpSyncPairs:
        sync(rig, op == OpSyncWhole, stream);
        break;
    case OpReadWhole:
    case OpReadPairs:
        readPreset(rig, op == OpReadWhole, slot, stream);
        break;
    case OpWritePairs:
        writePreset(rig, slot, stream);
        break;
    default:
        upgradeFirmware(rig, op == OpUpgradeRemote, 1 + parameter % kImageMaxBytes);
        break;
    }
    amp.setReplyTamper(nullptr);
    amp.setRequestObserver(nullptr);
    rig.removeAmp();
    fuzz::settleEvents();
    return 0;
}
