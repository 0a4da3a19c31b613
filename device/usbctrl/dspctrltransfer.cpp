// Block transfers and synchronisation: whole blocks move in 32-byte chunks with a short breathing pause
// between chunks. A transfer either completes with every chunk checked, or leaves its destination as
// it was.

#include "usbctrl/dspctrlservice.h"

#include <QDebug>

#include <cstring>

namespace {

// The pair becomes an index into the scene's channels, 2 * pair and 2 * pair + 1, so the bound
// here is what keeps the pair methods inside the array.
bool slotAndPairValid(int slot, int pair)
{
    return slot >= 0 && slot < kPresetSlots && pair >= 0 && pair < kChannelPairs;
}

// Marks a block transfer as running for as long as it lives, whichever way the transfer ends. Its
// thread's timers meanwhile wake close to their deadlines: two sleeps per chunk, hundreds of chunks.
class runningBlock {
public:
    // The guard does not nest: its end clears the flag whatever the flag was before. It may
    // therefore be made only after blockRefused() has returned false, and a method that calls
    // other transfers, as dspSync() does, must not hold one itself or they would all be refused.
    explicit runningBlock(bool &running) : m_running(running) { m_running = true; }
    ~runningBlock() { m_running = false; }
    // A copy would clear the flag at its own end while the original's transfer was still running.
    runningBlock(const runningBlock &) = delete;
    runningBlock &operator=(const runningBlock &) = delete;

private:
    bool &m_running;
    const precisewait::transferSlack m_slack;
};

} // namespace

bool dspctrlservice::blockRefused(const char *operation) const
{
    // No events run between this test and the making of the guard, so no other transfer on this
    // thread can slip in between.
    if (!m_blockRunning)
        return false;
    qDebug("%s refused: another block transfer is running", operation);
    return true;
}

bool dspctrlservice::chunkReplyOk(uint32_t code, const char *codeSuffix)
{
    // The checksum comes first, because the command code of a garbled packet tells nothing.
    if (!replyChecksumValid(m_commRecv)) {
        qDebug("crc error!!!");
        return false;
    }
    if (m_commRecv.CmdCode != code) {
        qDebug("CmdCode error!!! %2X,not %2X%s", m_commRecv.CmdCode, code, codeSuffix);
        return false;
    }
    return true;
}

void dspctrlservice::noteChunk(Progress kind, int moved, int total, int bytes)
{
    // Fraction is set from the running total of this one block. Rate adds just this chunk's bytes,
    // so the several blocks of a synchronisation build up one sum: 96 for the system block and
    // 11976 for the pairs make 12072.
    if (kind == Progress::Fraction)
        progress = float(moved) / float(total);
    else if (kind == Progress::Rate)
        m_rate->add(uint32_t(bytes));
}

bool dspctrlservice::readBlock(const BlockRead &op, void *dst)
{
    // The system block's 96 bytes, for example, take three chunks of 32. The destination fills as
    // chunks arrive, so after a failure it may be partly written; callers pass a buffer and copy
    // from it only on success.
    const int chunks = chunkCount(op.bytes);
    int moved = 0;
    // The pause before a chunk counts from the reply to the one before it.
    precisewait::clock::time_point nextChunkAt;
    for (int k = 0; k < chunks; ++k) {
        if (k > 0)
            WaitUntil(nextChunkAt);
        // Built after the pause, not before it: an event handled meanwhile may have sent a command
        // of its own through the same two packets. For the same reason the reply is checked and
        // copied before the next pause.
        m_commSend = buildReadChunk(op.code, k);
        const bool answered = exchange();
        // Taken as soon as the exchange returns, so the time spent checking and copying this chunk
        // counts towards the pause.
        nextChunkAt = precisewait::clock::now() + scaledPause(kChunkPauseMs);
        if (!answered) {
            if (op.transportFailure)
                qDebug("%s", op.transportFailure);
            return false;
        }
        if (!chunkReplyOk(op.code, op.codeSuffix))
            return false;
        copyChunkData(m_commRecv, dst, op.bytes, k);
        moved += chunkBytes(op.bytes, k);
        noteChunk(op.progress, moved, op.bytes, chunkBytes(op.bytes, k));
    }
    return true;
}

bool dspctrlservice::RequestAllParam(tvam_param *dst)
{
    if (blockRefused("RequestAllParam"))
        return false;
    const runningBlock running(m_blockRunning);
    qDebug("scenesize=%d", kParamBytes);
    const BlockRead op{CmdCode_AllParam_Read, kParamBytes, Progress::Fraction, "RequestAllParam ... 0", ""};
    // Read into the service's own buffer and copied over only when whole. The block guard keeps
    // any second transfer from using that buffer during the pauses.
    if (!readBlock(op, m_transferBuf.data()))
        return false;
    std::memcpy(dst, m_transferBuf.constData(), kParamBytes);
    qDebug("version=%X", dst->sys.Version);
    return true;
}

bool dspctrlservice::ReadSysParam(tvam_sys *dst)
{
    if (blockRefused("ReadSysParam"))
        return false;
    const runningBlock running(m_blockRunning);
    // Uses the system block's own place in the shared transfer buffer. The bytes go to the rate
    // counter, which dspSync() starts beforehand.
    char *block = m_transferBuf.data() + kSysOffset;
    const BlockRead op{CmdCode_SysParam_Read, kSysBytes, Progress::Rate, nullptr, ""};
    if (!readBlock(op, block))
        return false;
    std::memcpy(dst, block, kSysBytes);
    qDebug("version=%X", dst->Version);
    return true;
}

bool dspctrlservice::TransferReadScene(tvam_scene *dst)
{
    if (blockRefused("TransferReadScene"))
        return false;
    const runningBlock running(m_blockRunning);
    qDebug("scenesize=%d", kSceneBytes);
    QByteArray block(kSceneBytes, '\0');
    const BlockRead op{CmdCode_FxParam_TransferRead, kSceneBytes, Progress::Fraction, "RequestAllParam ... 0",
                       ":CmdCode_FxParam_TransferRead"};
    if (!readBlock(op, block.data()))
        return false;
    progress = 1.0f;
    std::memcpy(dst, block.constData(), kSceneBytes);
    return true;
}

// Without an echo buffer a chunk passes on checksum and command code alone. With one, the first
// reply word must also be the chunk's offset, counted in words rather than bytes: chunk 0 answers
// 0, and chunk 3 answers three times kChunkWords.
bool dspctrlservice::writeBlock(const BlockWrite &op, const void *src, void *echo)
{
    const int chunks = chunkCount(op.bytes);
    int moved = 0;
    precisewait::clock::time_point nextChunkAt;
    for (int k = 0; k < chunks; ++k) {
        if (k > 0)
            WaitUntil(nextChunkAt);
        // The source is read again for every chunk, after the pause, so it has to stay alive and
        // unchanged until the last chunk has gone.
        m_commSend = buildWriteChunk(op.code, src, op.bytes, k);
        const bool answered = exchange();
        nextChunkAt = precisewait::clock::now() + scaledPause(kChunkPauseMs);
        if (!answered) {
            if (op.transportFailure)
                qDebug("%s", op.transportFailure);
            return false;
        }
        if (!chunkReplyOk(op.code, ""))
            return false;
        // A device that echoes offsets is judged by them on every chunk but the last, which is judged
        // by what the whole echo says instead.
        if (echo && k < chunks - 1 && m_commRecv.Data[0] != uint32_t(k * kChunkWords))
            return false;
        if (echo)
            copyChunkData(m_commRecv, echo, op.bytes, k);
        moved += chunkBytes(op.bytes, k);
        noteChunk(op.progress, moved, op.bytes, chunkBytes(op.bytes, k));
    }
    return true;
}

bool dspctrlservice::WriteSceneCurr(const tvam_scene *src)
{
    if (blockRefused("WriteSceneCurr"))
        return false;
    const runningBlock running(m_blockRunning);
    qDebug("scenesize=%d", kSceneBytes);
    const BlockWrite op{CmdCode_FxParam_TransferWrite, kSceneBytes, Progress::Fraction,
                        "RequestAllParam ... 0"};
    // The caller's scene is sent directly, without a copy, so a change made to it by an event
    // during a pause would go out with the chunks still to come.
    if (!writeBlock(op, src, nullptr))
        return false;
    qDebug("WriteSceneCurr-> OK!");
    return true;
}

bool dspctrlservice::ReadChnPair(int slot, int pair, tvam_scene *dst)
{
    if (!slotAndPairValid(slot, pair))
        return false;
    // Refused before the selection goes out: it would redirect the running transfer's chunks.
    if (blockRefused("ReadChnPair"))
        return false;
    const runningBlock running(m_blockRunning);
    const int32_t sel[2] = {slot, pair};
    // The selection has to go first: the read chunks carry only a command code and a chunk number,
    // nothing that names the slot or the pair.
    if (!SendCtrlCmd(CmdCode_ChnPair_ReadSel, sel, sizeof(sel)))
        return false;
    chnpair_block block;
    std::memset(&block, 0, sizeof(block));
    const BlockRead op{CmdCode_ChnPair_Read, kChnPairBytes, Progress::Rate, nullptr, ""};
    if (!readBlock(op, &block))
        return false;
    // The block names the slot and pair it belongs to. If they differ from those asked for, it is
    // dropped even though every chunk passed its checks.
    if (block.slot != slot || block.pair != pair)
        return false;
    // Pair 2 fills channels 4 and 5; the scene's other channels stay as they are.
    dst->outchn[2 * pair] = block.chn[0];
    dst->outchn[2 * pair + 1] = block.chn[1];
    return true;
}

bool dspctrlservice::WriteChnPair(int slot, int pair, tvam_scene *src)
{
    if (!slotAndPairValid(slot, pair))
        return false;
    if (blockRefused("WriteChnPair"))
        return false;
    const runningBlock running(m_blockRunning);
    const int32_t sel[2] = {slot, pair};
    if (!SendCtrlCmd(CmdCode_ChnPair_WriteSel, sel, sizeof(sel)))
        return false;
    chnpair_block block, echo;
    // Cleared before filling, so any byte not set below goes out as zero and an echo that was
    // never filled cannot carry stray values.
    std::memset(&block, 0, sizeof(block));
    std::memset(&echo, 0, sizeof(echo));
    block.slot = slot;
    block.pair = pair;
    // Both channels are copied before the first chunk goes, so all the chunks describe the same
    // moment whatever happens to the scene during the pauses.
    block.chn[0] = src->outchn[2 * pair];
    block.chn[1] = src->outchn[2 * pair + 1];

    const BlockWrite op{CmdCode_ChnPair_Write, kChnPairBytes, Progress::Rate, nullptr};
    if (!writeBlock(op, &block, &echo))
        return false;
    // The caller's scene is still untouched here, so an echo for another slot or pair leaves it as
    // it was.
    if (echo.slot != slot || echo.pair != pair)
        return false;
    // What the device echoed is what it holds now.
    src->outchn[2 * pair] = echo.chn[0];
    src->outchn[2 * pair + 1] = echo.chn[1];
    return true;
}

bool dspctrlservice::RequestW5Param(tvam_w5param *dst)
{
    if (blockRefused("RequestW5Param"))
        return false;
    const runningBlock running(m_blockRunning);
    // A local block, because the destination can be the live record, as in dspSync(): events
    // handled during the pauses then never see it half read.
    tvam_w5param block;
    const BlockRead op{CmdCode_W5Param_Read, kW5Bytes, Progress::None, "Request W5 Param ... 0", ""};
    if (!readBlock(op, &block))
        return false;
    *dst = block;
    return true;
}

bool dspctrlservice::dspSync()
{
    // Goes by the stored flag and does not ask the transport, so the flag has to be brought up to
    // date first.
    if (!m_connected)
        return false;
    // Refused before it touches the receive image or the byte count the running transfer uses; each
    // of its own transfers holds the guard in turn.
    if (blockRefused("dspSync"))
        return false;
    // Any product id other than the whole-image one takes the path by system block and channel
    // pairs.
    const bool wholeImage = UsbPid() == kPidWholeImage;
    if (wholeImage) {
        if (!RequestAllParam(&m_recvImage))
            return false;
    } else {
        // The total is set before the first read because each chunk adds to it from then on.
        m_rate->start(kSyncSysAndPairsBytes);
        m_recvImage.sys.modelId = 0;
        if (!ReadSysParam(&m_recvImage.sys)) {
            m_rate->clear();
            return false;
        }
        // A system block can arrive intact and still name no model; the synchronisation then ends
        // before any channel is read.
        if (m_recvImage.sys.modelId == 0)
            return false;
        for (int pair = 0; pair < kChannelPairs; ++pair) {
            // The system block just read says which preset slot is current, which is why it has to
            // come before the pairs. An index out of range is refused by ReadChnPair() and fails
            // the synchronisation.
            if (!ReadChnPair(m_recvImage.sys.sceneIndex, pair, &m_recvImage.scene)) {
                m_rate->clear();
                qDebug("read sceneData Error!!");
                return false;
            }
        }
        // The pairs carry every channel but not the scene's reserved word: the console's own stands.
        m_recvImage.scene.sceneReserved = liveParam()->scene.sceneReserved;
    }
    // Reached only with a complete image, so listeners never get a partial one. The pointer leads
    // to the service's own receive buffer, which the next synchronisation overwrites.
    emit updateSceneParams(&m_recvImage);
    // The sub-output record is read after the image has been announced, and its failure does not
    // fail the synchronisation: the live record keeps its values and updateSubInfo is not sent.
    if (RequestW5Param(liveW5Param()))
        emit updateSubInfo();
    qDebug(wholeImage ? "ReadSceneCurr OK!!!" : "ReadParamWithoutSceneCurr OK!!!");
    return true;
}
