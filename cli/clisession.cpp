/*
 * Holds the amplifier for one command, from the first lock to the release. open() claims the
 * device before touching it (the console's guard for a real one, a lock file and restored state
 * for the virtual one), then creates the service, connects and reads the tuning into m_held and
 * the live image. Commands plan against held() and send through send(), which needs a successful
 * open() because m_service is null until then. The destructor closes the service first and then
 * saves the virtual amplifier if its state changed.
 */
#include "clisession.h"

#include "demoamp.h"
#include "usbctrl/deviceinfo.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include "tuning/echotext.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

const char kDemoLockName[] = "demo-amplifier.lock";

QString shownFolder(const QString &folder)
{
    return echoText(QDir::toNativeSeparators(folder));
}

// The folder made, or the system's reason why not ("Permission denied").
bool makeFolder(const QString &folder, QString *why)
{
    // The error_code form reports failure without throwing, and a folder that exists already is no
    // error. If no error came back but the path is still no folder, the reason given is the text
    // of ENOTDIR.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdWString()), error);
    if (!error && QFileInfo(folder).isDir())
        return true;
    *why = error ? QString::fromLocal8Bit(error.message().c_str())
                 : QString::fromLocal8Bit(std::strerror(ENOTDIR));
    return false;
}

} // namespace

cliSession::cliSession(const cliEnvironment &env, cliReport &report, QTextStream &err, bool demo)
    : m_env(env), m_report(report), m_demo(demo), m_progress(err, env.progress)
{
    m_held = tuningState{};
}

cliSession::~cliSession()
{
    // Clears a bar that an early return left on the terminal; does nothing when none is running.
    m_progress.end();
    // The service closes the device before the virtual amplifier goes, as a console goes before the cable.
    m_service.reset();
    QString why;
    // The lock file is a member and outlives this body, so the state is written before another
    // --demo call can get the lock. The command has returned its code by now, but runCli() calls
    // finish() afterwards, so a failure told here still turns an exit code of 0 into 1. When
    // loading failed there is no m_demoAmp and nothing is written.
    if (m_demoAmp && demoamp::stateOf(*m_demoAmp) != m_demoLoaded &&
        !demoamp::save(*m_demoAmp, m_env.demoFolder, &why))
        m_report.fail(kExitFailed, QStringLiteral("the demo amplifier's state could not be kept in %1: %2")
                                       .arg(shownFolder(demoamp::statePath(m_env.demoFolder)), why));
    m_demoAmp.reset();
}

int cliSession::openDemo()
{
    QString why;
    if (m_env.demoFolder.isEmpty())
        return m_report.fail(kExitFailed, QStringLiteral("no data folder for the demo amplifier"));
    if (!makeFolder(m_env.demoFolder, &why))
        return m_report.fail(kExitFailed, QStringLiteral("no data folder for the demo amplifier: %1: %2")
                                              .arg(shownFolder(m_env.demoFolder), why));
    const QString lockPath = QDir(m_env.demoFolder).filePath(QLatin1String(kDemoLockName));
    m_demoLock = std::make_unique<QLockFile>(lockPath);
    if (!m_demoLock->tryLock(kDemoLockWaitMs)) {
        // After the full wait this error means another holder. The others concern the lock file
        // itself, so they are told with its path and the system's reason.
        if (m_demoLock->error() == QLockFile::LockFailedError)
            return m_report.fail(kExitFailed,
                                 QStringLiteral("another --demo call keeps the virtual amplifier busy"));
        const std::error_code reason = m_demoLock->error() == QLockFile::PermissionError
                                           ? std::make_error_code(std::errc::permission_denied)
                                           : std::error_code(errno, std::generic_category());
        return m_report.fail(
            kExitFailed, QStringLiteral("cannot lock %1: %2")
                             .arg(shownFolder(lockPath), QString::fromLocal8Bit(reason.message().c_str())));
    }
    m_demoAmp = demoamp::load(m_env.demoFolder, &why);
    if (!m_demoAmp)
        return m_report.fail(kExitFailed, why);
    // Taken before any command can change the amplifier; the destructor compares against it.
    m_demoLoaded = demoamp::stateOf(*m_demoAmp);
    // Must be in place before open() creates the service and connects, or the connection would go
    // to whatever table was installed before.
    setHidSeam(sim::VirtualHidBus::seam());
    dspctrlservice::setPauseScale(kDemoPauseScale);
    return kExitOk;
}

int cliSession::open()
{
    if (m_demo) {
        if (const int code = openDemo())
            return code;
    } else {
        const QString lockPath =
            m_env.guardLockPath.isEmpty() ? instanceLockFilePath(m_env.guardKey) : m_env.guardLockPath;
        // Kept in a member so that the claim outlasts open() and covers later sends. It is checked
        // before the device is opened, so a refusal leaves the console's connection alone.
        m_claim = std::make_unique<amplifierClaim>(m_env.guardKey, lockPath);
        if (m_claim->consoleHolds())
            return m_report.fail(kExitConsole,
                                 QStringLiteral("the console is using the amplifier; close it first"));
        if (m_env.seam)
            setHidSeam(m_env.seam);
    }
    m_service = std::make_unique<dspctrlservice>();
    m_service->usbApi()->setReplyLimits(m_env.replyLimitMs, m_env.queuedReplyLimitMs);
    m_progress.follow(m_service.get());
    bool open = false;
    // The pause comes before each try but the first: ten failed tries ask for nine pauses of 100
    // ms, 900 ms together.
    for (int attempt = 0; attempt < kOpenAttempts && !open; ++attempt) {
        if (attempt > 0)
            dspctrlservice::WaitMs(kOpenPauseMs);
        open = m_service->SetUsbConnection(true);
    }
    // The message holds %1 twice and the first arg() fills both places, so three calls fill four
    // numbers, each padded to four hex digits.
    if (!open)
        return m_report.fail(kExitFailed,
                             QStringLiteral("no amplifier found (USB %1:%2 or %1:%3)")
                                 .arg(kUsbVendorId, 4, 16, QLatin1Char('0'))
                                 .arg(kPidWholeImage, 4, 16, QLatin1Char('0'))
                                 .arg(kPidChannelPairs, 4, 16, QLatin1Char('0')),
                             {QStringLiteral("is it plugged in and switched on, and may this user open its "
                                             "hidraw node (see the udev rule in the README)?")});
    m_progress.begin(QStringLiteral("reading the amplifier"));
    const bool read = m_service->readTuning(&m_held);
    // Ends the bar before the result is judged, so an error message does not land on the same
    // terminal line.
    m_progress.end();
    if (!read)
        return m_report.fail(kExitFailed, QStringLiteral("the amplifier's tuning could not be read"));
    // The live image is the amplifier's from now on, as after a console's synchronisation.
    std::memcpy(liveParam(), &m_held.param, sizeof(tvam_param));
    std::memcpy(liveW5Param(), &m_held.w5, sizeof(tvam_w5param));
    // Takes the model from m_held, so it has to follow a successful read.
    applyModelChannelCounts(modelId());
    return kExitOk;
}

int cliSession::outputs() const
{
    return outputChannelCountOf(modelId());
}

// Call it after open(), which reads the model id judged here, and before the first send.
int cliSession::requireServiced()
{
    if (isServicedModel(modelId()))
        return kExitOk;
    const QString name = ModelName(modelId());
    return m_report.fail(kExitFailed,
                         QStringLiteral("the console does not serve model 0x%1%2: nothing is changed on it")
                             .arg(modelId(), 8, 16, QLatin1Char('0'))
                             .arg(name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name)));
}

// A shortfall is reported but not undone: commands the amplifier already took stay in force.
// m_held is not updated here either, so held() keeps describing the tuning as open() read it.
int cliSession::send(const QVector<paramCommand> &commands, const QString &what)
{
    const int sent = m_service->sendCommands(commands);
    if (sent == commands.size())
        return kExitOk;
    return m_report.fail(kExitFailed, QStringLiteral("the amplifier did not take %1: %2 of %3 commands sent")
                                          .arg(what)
                                          .arg(sent)
                                          .arg(commands.size()));
}

int cliSession::sendUnlessDryRun(const QVector<paramCommand> &commands, bool dryRun, const QString &kind,
                                 const QString &what)
{
    // Set before sending, so that the JSON of a failed send also tells how many commands were
    // planned. `kind` appears only in the dry-run line and `what` only in the failure message.
    m_report.set(QStringLiteral("commands"), commands.size());
    m_report.set(QStringLiteral("dryRun"), dryRun);
    if (!dryRun)
        return send(commands, what);
    m_report.line(QStringLiteral("dry run: %1 %2 commands would be sent").arg(commands.size()).arg(kind));
    return kExitOk;
}
