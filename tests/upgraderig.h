#pragma once

// A console with its firmware window talking to a virtual amplifier, and the helpers that read what
// went over the wire. The firmware window's suites include this.

#include "dialogs.h"
#include "eq/eqset.h"
#include "firmware/upgrade_firmware.h"
#include "servicerig.h"
#include "upgrade/firmwareupgrade.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// A reset virtual amplifier is back almost at once: the procedure's own fixed waits are real time.
constexpr int kRestartDelayMs = 50;
const char *const kAmpFolderKey = "AmpFirwarePwd";
const char *const kRemoteFolderKey = "SpdifFirwarePwd";

inline uint32_t wordSumOf(const QByteArray &image)
{
    return firmwareWordSum(reinterpret_cast<const uint8_t *>(image.constData()), image.size());
}

inline std::vector<CommPacket> requestsOf(const sim::VirtualAmp &amp, uint32_t code)
{
    std::vector<CommPacket> out;
    for (const sim::WireRecord &r : amp.wireLog()) {
        if (!r.fromConsole || r.bytes.size() != kPacketBytes)
            continue;
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), kPacketBytes);
        if (p.CmdCode == code)
            out.push_back(p);
    }
    return out;
}

inline iap_appinfo recordOf(const CommPacket &p)
{
    iap_appinfo info;
    std::memcpy(&info, p.Data, sizeof(info));
    return info;
}

inline const IapCodes &codesOf(int mode)
{
    return iapCodes(mode == upgrade_firmware::ModeRemote ? IapRemote : IapAmplifier);
}

// A console with its firmware window, talking to a virtual amplifier, with a folder for image files.
struct upgradeRig {
    upgradeRig()
    {
        rig.amp->setRestartDelayMs(kRestartDelayMs);
        window.setDebugModeQuery([this] { return debugMode; });
    }

    QString writeImage(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // Browse, with the file chooser answering `path`.
    void choose(const QString &path)
    {
        dialogs::queueFileName(path);
        window.browseButton()->click();
    }
    // Upgrade; the result the window announced.
    bool upgrade()
    {
        QSignalSpy done(&window, &upgrade_firmware::upgradeFinished);
        window.upgradeButton()->click();
        return done.count() == 1 && done.at(0).at(0).toBool();
    }
    bool buttonsEnabled() const
    {
        return window.browseButton()->isEnabled() && window.upgradeButton()->isEnabled();
    }
    bool deviceOpen() { return rig.svc->usbApi()->IsConnected(); }

    serviceRig rig;
    upgrade_firmware window;
    QTemporaryDir dir;
    bool debugMode = false;
};

// After a failed upgrade: nothing installed, buttons back, device closed, polling still held off.
inline void verifyCleanFailure(upgradeRig &r, int unit)
{
    QVERIFY(r.rig.amp->installedFirmware(unit).isEmpty());
    QVERIFY(r.buttonsEnabled());
    QVERIFY(!r.deviceOpen());
    QVERIFY(!r.rig.svc->pollEnabled);
    QVERIFY(r.window.statusLabel()->text() != getLangText(QStringLiteral("upgrade.updateok")));
    QVERIFY(r.window.progressBar()->value() < 100);
}

} // namespace
