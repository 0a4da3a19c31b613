#pragma once

// The amplifier itself, without the cable: the state a real device keeps (its image, its preset slots,
// the sub-output record, its firmware) as its own bytes, what it refuses, and what every command it
// accepts does to that state. It sees the protocol only through deviceprotocol.h; no header of the
// console reaches it, so nothing here can borrow the console's constants or helpers.
//
// VirtualAmp wraps it with the HID side (plugging, latency, faults, wire log) and its lock.

#include "deviceprotocol.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace sim {

struct devicecore {
    enum class Mode { Application, Programming };

    // What carrying out a request leads to.
    struct outcome {
        proto::packet reply;
        bool restart = false; // the device answers, then drops off the bus and enumerates again
        Mode restartInto = Mode::Application;
    };

    devicecore(uint16_t productId, uint32_t modelId, uint32_t version, bool hasSubOutput);

    // devicechecks.cpp: empty when the device accepts the request, else what is wrong with it.
    QString refusal(const proto::packet &req) const;
    // devicecommands.cpp and deviceprogramming.cpp: carries out an accepted request. `requestsSeen`
    // goes into the status poll's reply.
    outcome carryOut(const proto::packet &req, int requestsSeen);

    int slotCount() const;
    uint32_t sysWord(int offset) const { return proto::wordAt(image.data(), offset); }
    void setSysWord(int offset, uint32_t w) { proto::putWord(image.data(), offset, w); }
    void markSlot(int n) { setSysWord(proto::kSceneMask, sysWord(proto::kSceneMask) | 1u << n); }

    uint16_t pid;
    bool hasW5;
    proto::imageBytes image;
    std::array<proto::sceneBytes, proto::kMaxSlots> presets;
    proto::w5Bytes w5Record;
    Mode mode = Mode::Application;
    int iapUnit = proto::kUnitAmplifier;
    QByteArray flash[2]; // firmware received in programming mode, by unit
    int flashLength[2] = {0, 0};
    QByteArray installed[2]; // what the last completed upgrade of each unit installed

private:
    struct selection {
        int slot = 0;
        int pair = 0;
    };

    QString applicationRefusal(const proto::packet &req) const;
    QString programmingRefusal(const proto::packet &req) const;
    QString parameterRefusal(const proto::packet &req) const;
    QString slotRefusal(uint32_t slot) const;

    proto::packet carryOutParameter(const proto::packet &req);
    outcome carryOutProgramming(const proto::packet &req);
    proto::packet serveChunk(const uint8_t *block, int bytes, const proto::packet &req) const;
    void takeChunk(uint8_t *block, int bytes, const proto::packet &req) const;
    const uint8_t *sceneForPairRead(int slot) const;
    void factoryRestore();

    int m_transSlot = 0;
    selection m_readSel, m_writeSel;
    proto::sceneBytes m_sceneStaging{};
    proto::pairBytes m_pairStaging{};
    uint32_t m_polls = 0;
    bool m_tagSeen = false; // a firmware data packet arrived since programming mode began
    uint32_t m_lastTag = 0;
};

} // namespace sim
