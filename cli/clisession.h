#pragma once

// One command's hold on the amplifier: the console's guard respected (or, with --demo, the virtual
// amplifier brought back from the user's data folder), the device opened, its tuning read, and at the
// end everything let go again (the demo amplifier's state kept).

#include "cliprogress.h"
#include "clireport.h"
#include "clirunner.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/tuningengine.h"

#include <QLockFile>

#include <memory>

namespace sim {
class VirtualAmp;
}

class cliSession {
public:
    static constexpr int kOpenAttempts = 10;
    static constexpr int kOpenPauseMs = 100;
    // How long a --demo call waits for another one to finish with the virtual amplifier.
    static constexpr int kDemoLockWaitMs = 30000;
    // The virtual amplifier needs no time to store or recall; the pauses kept for a real one shrink.
    static constexpr double kDemoPauseScale = 0.001;

    cliSession(const cliEnvironment &env, cliReport &report, QTextStream &err, bool demo);
    ~cliSession();
    cliSession(const cliSession &) = delete;
    cliSession &operator=(const cliSession &) = delete;

    // Opens the amplifier and reads its tuning into held() and the live image. kExitOk, or the exit
    // code after the report has been told why not.
    int open();
    // After open(): the tuning the amplifier holds now, its model and output-channel count.
    const tuningState &held() const { return m_held; }
    uint32_t modelId() const { return m_held.param.sys.modelId; }
    int outputs() const;
    // kExitOk when the console serves the model, otherwise the report is told (its editors stay locked
    // for any other model, and so does everything here that would change the amplifier).
    int requireServiced();

    // Sends the commands; kExitOk when the amplifier took every one.
    int send(const QVector<paramCommand> &commands, const QString &what);
    // For a command with --dry-run: reports how many `kind` commands there are and whether this is a
    // dry run, which says what would be sent and sends nothing; otherwise sends them as send() does.
    int sendUnlessDryRun(const QVector<paramCommand> &commands, bool dryRun, const QString &kind,
                         const QString &what);

    dspctrlservice *service() { return m_service.get(); }
    cliProgress &progress() { return m_progress; }

private:
    int openDemo();

    const cliEnvironment &m_env;
    cliReport &m_report;
    bool m_demo;
    cliProgress m_progress;
    std::unique_ptr<amplifierClaim> m_claim;
    std::unique_ptr<QLockFile> m_demoLock;
    std::unique_ptr<sim::VirtualAmp> m_demoAmp;
    QByteArray m_demoLoaded; // its state as the call found it: kept again only when it changed
    std::unique_ptr<dspctrlservice> m_service;
    tuningState m_held;
};
