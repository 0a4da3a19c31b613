// What goes over the wire, byte for byte, when the console synchronises and when the user makes one
// edit in each editor, compared with a recorded log (tests/data/wirelog.txt). The other suites check
// what each command means; this one notices any change at all in what the amplifier is sent, so a
// change inside the console that should not touch the wire can be proved not to.
//
// After a deliberate change at the wire, record the log again and read the difference:
//     SORVANTI_RECORD_WIRELOG=1 tests/tst_wirelog   (from the build folder; writes the source file)

#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "eq/mhlpf.h"
#include "menuindex.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"
#include "virtualhidbus.h"
#include "widgets/mvolume.h"

#include "demotuning.h"
#include "testfixture.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>

#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int kSyncWaitMs = 20000;

void keepRunning(int) {}

// One request or reply a line, polls left out: the status poll runs on its own clock, so how many of
// them fall inside a step is not the console's choice.
QString dump(const std::vector<sim::WireRecord> &log)
{
    QString out;
    for (const sim::WireRecord &r : log) {
        if (r.bytes.size() >= kPacketBytes) {
            CommPacket p;
            std::memcpy(&p, r.bytes.constData(), kPacketBytes);
            if (p.CmdCode == CmdCode_Poll)
                continue;
        }
        out += QLatin1String(r.fromConsole ? "> " : "< ") + QString::fromLatin1(r.bytes.toHex()) + '\n';
    }
    return out;
}

QString recordedPath()
{
    return QStringLiteral(SORVANTI_SOURCE_DIR "/tests/data/wirelog.txt");
}

} // namespace

class tst_wirelog : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsRecorded();

private:
    bool keepsSharedState() const override { return true; }
    void syncOn(uint16_t pid);
    void step(const char *name, const std::function<void()> &edit);

    std::unique_ptr<sim::VirtualAmp> m_amp;
    ampform *m_win = nullptr;
    QString m_log;
};

void tst_wirelog::initTestCase()
{
    setHidSeam(sim::VirtualHidBus::seam());
    m_win = ampform::instance();
    m_win->setExitHandler(keepRunning);
    m_win->service()->usbApi()->setReplyLimits(2000, 2000);
    m_win->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_win));
}

void tst_wirelog::syncOn(uint16_t pid)
{
    m_amp.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->topBar()->isSynchronised(), kSyncWaitMs);
    m_amp = std::make_unique<sim::VirtualAmp>(pid, 0x6A00A331, 0x00010203, true);
    sim::seedDemoTuning(*m_amp);
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
    m_log += QStringLiteral("## synchronisation, product 0x%1\n").arg(pid, 4, 16, QLatin1Char('0'));
    m_log += dump(m_amp->wireLog());
    m_amp->clearWireLog();
}

void tst_wirelog::step(const char *name, const std::function<void()> &edit)
{
    m_amp->clearWireLog();
    edit();
    m_log += QStringLiteral("## ") + QLatin1String(name) + '\n' + dump(m_amp->wireLog());
}

void tst_wirelog::sameAsRecorded()
{
    syncOn(kPidWholeImage);
    tvam_param &live = *liveParam();

    outchn_main *s2 = m_win->strip(2);
    step("strip level", [&] { s2->slot_level_db(-12.5f); });
    step("strip mute", [&] { s2->slot_mute(true); });
    step("strip phase", [&] { s2->slot_phase(true); });
    step("strip input enable", [&] { s2->slot_cbs_EnableChanged(4, QString(), true); });
    step("delay window delay", [&] { m_win->delayWindow()->row(3)->slot_delaychanged(275); });
    step("delay window phase", [&] { m_win->delayWindow()->row(4)->phaseBox()->setValue(180); });
    step("router level", [&] { m_win->routerWindow()->column(1)->slot_inLevelChanged(2, -7.0f); });
    step("router speaker position",
         [&] { m_win->routerWindow()->column(5)->speakerBox()->setCurrentIndex(17); });
    step("band gain", [&] { m_win->bandEditors()->slot_gainChanged(6, 4.5f); });
    step("band on", [&] { m_win->bandEditors()->slot_enableChanged(7, false); });
    step("graph drag", [&] {
        live.scene.outchn[0].peq[10].gain = -3.0f;
        emit m_win->graph()->filterchanged(0, 10, &live.scene.outchn[0].peq[10]);
    });
    step("high-pass slope", [&] { m_win->highPassEditor()->slopeList()->setCurrentIndex(3); });
    step("low-pass family", [&] { m_win->lowPassEditor()->familyList()->setCurrentIndex(1); });
    step("EQ bypass", [&] { m_win->eqModeButtons()->onclicked_slot(eqSet::BypassButton, QString()); });
    step("EQ bypass off", [&] { m_win->eqModeButtons()->onclicked_slot(eqSet::BypassButton, QString()); });
    step("EQ mode", [&] { m_win->eqModeButtons()->onclicked_slot(eqSet::ModeButton, QString()); });
    step("EQ reset", [&] { m_win->eqModeButtons()->onclicked_slot(eqSet::ResetButton, QString()); });
    step("master level", [&] { m_win->masterVolume()->slot_valueChanged_db_knob(-20.0f); });
    step("master mute", [&] { m_win->muteButton()->setChecked(true); });
    step("source", [&] { m_win->topBar()->sourceSelector()->setCurrentIndex(1); });
    step("sub-output gain", [&] { m_win->topBar()->subGainSelector()->setCurrentIndex(3); });
    step("sub-output source", [&] { m_win->topBar()->subSourceSelector()->setCurrentIndex(1); });

    syncOn(kPidChannelPairs);
    step("strip level, channel pairs", [&] { m_win->strip(1)->slot_level_db(-3.0f); });
    m_amp.reset();

    if (qEnvironmentVariableIsSet("SORVANTI_RECORD_WIRELOG")) {
        QFile f(recordedPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(m_log.toLatin1());
        QSKIP("recorded the wire log afresh");
    }
    QFile f(recordedPath());
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(recordedPath()));
    const QStringList expected = QString::fromLatin1(f.readAll()).split('\n');
    const QStringList got = m_log.split('\n');
    // The first line that differs, with the step it belongs to, says more than two long logs.
    QString section;
    for (int i = 0; i < std::max(expected.size(), got.size()); ++i) {
        const QString e = expected.value(i), g = got.value(i);
        if (e.startsWith(QLatin1String("## ")))
            section = e;
        QVERIFY2(e == g, qPrintable(QStringLiteral("%1, line %2:\n recorded %3\n now      %4")
                                        .arg(section)
                                        .arg(i + 1)
                                        .arg(e, g)));
    }
}

SORVANTI_TEST_MAIN(tst_wirelog)
#include "tst_wirelog.moc"
