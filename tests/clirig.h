#pragma once

// The command-line tool called in-process, the way the program calls it, against virtual amplifiers
// on the virtual bus; its output, error text and exit code collected.

#include "clirunner.h"
#include "demotuning.h"
#include "testfixture.h"
#include "usbctrl/commpacket.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <cstring>
#include <memory>
#include <vector>

struct cliResult {
    int code = -1;
    QString out;
    QString err;
    QByteArray binary;

    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// Each suite's own guard (never the console's), lock, demo folder and short reply limits.
inline cliEnvironment testCliEnvironment()
{
    cliEnvironment env;
    env.guardKey = QStringLiteral("sorvanti cli test %1").arg(QCoreApplication::applicationPid());
    env.guardLockPath = QDir(testfixture::processFolder()).filePath(QStringLiteral("guard.lock"));
    env.demoFolder = QDir(testfixture::processFolder()).filePath(QStringLiteral("demo"));
    env.replyLimitMs = 2000;
    env.queuedReplyLimitMs = 2000;
    return env;
}

inline cliResult runCliWith(const QStringList &args, cliEnvironment env = testCliEnvironment())
{
    cliResult r;
    QBuffer binary(&r.binary);
    binary.open(QIODevice::WriteOnly);
    env.binaryOut = &binary;
    QTextStream out(&r.out), err(&r.err);
    r.code = runCli(args, out, err, env);
    out.flush();
    err.flush();
    return r;
}

// A demo-tuned amplifier of the demo's model.
inline std::unique_ptr<sim::VirtualAmp> demoTunedAmp(uint16_t pid, uint32_t model = 0x6A00A331)
{
    auto amp = std::make_unique<sim::VirtualAmp>(pid, model, 0x00010203, true);
    sim::seedDemoTuning(*amp);
    return amp;
}

// The requests of a wire log, as packets.
inline std::vector<CommPacket> requestsOf(const sim::VirtualAmp &amp)
{
    std::vector<CommPacket> out;
    for (const sim::WireRecord &r : amp.wireLog()) {
        if (!r.fromConsole || r.bytes.size() < kPacketBytes)
            continue;
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), sizeof(p));
        out.push_back(p);
    }
    return out;
}

// Parameter commands are 0x2000xxxx; the status poll among them changes nothing.
inline bool isParameterCommand(uint32_t code)
{
    return (code & 0xFF000000u) == 0x20000000u && code != CmdCode_Poll;
}

inline std::vector<CommPacket> parameterRequestsOf(const sim::VirtualAmp &amp)
{
    std::vector<CommPacket> out;
    for (const CommPacket &p : requestsOf(amp))
        if (isParameterCommand(p.CmdCode))
            out.push_back(p);
    return out;
}

// Anything at all that would change the amplifier: parameter, preset and restore commands, block writes
// (choosing the slot a transfer reads changes nothing).
inline int changingRequests(const sim::VirtualAmp &amp)
{
    int n = 0;
    for (const CommPacket &p : requestsOf(amp)) {
        const uint32_t c = p.CmdCode;
        if (isParameterCommand(c) || c == CmdCode_SceneIndex_Set || c == CmdCode_SceneIndex_Recall ||
            c == CmdCode_SceneIndex_Delete || c == CmdCode_ChnPair_WriteSel ||
            c == CmdCode_FxParam_TransferWrite || c == CmdCode_ChnPair_Write || c == CmdCode_FactoryRestore ||
            c == CmdCode_Restore_Finish)
            ++n;
    }
    return n;
}
