/*
 * Runs a real console window against a virtual amplifier, so that a test can act on the window and
 * then compare three things: the commands sent, the tuning on both sides and the text the widgets
 * show. The free functions turn each of these into plain lists that can be compared entry by
 * entry. The class holds the amplifier, the window and a hand-driven clock across tests, so
 * startBench must come before the other steps. What one test leaves behind is undone in
 * benchAfterTest, which falls back on a full replug through resync when the two sides may
 * disagree.
 */
#include "tuningbench.h"

#include "ampform.h"
#include "dialogs.h"
#include "eq/eqwin.h"
#include "languagetables.h"
#include "menuindex.h"
#include "scenes/mscenesmanager.h"
#include "storage/linktables.h"
#include "tuningcheck.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualhidbus.h"
#include "widgets/mbtl.h"
#include "widgets/mvolume_knob.h"

#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "demotuning.h"
#include "testimages.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace tuningbench {

namespace {

constexpr double kPauseScale = 0.1;

// Works as a filter for sentCommands: a code missing from this list is dropped without notice, so
// a new tuning command has to be added here before a comparison with expectedCommands can match.
const uint32_t kTuningCodes[] = {
    CmdCode_InSource, CmdCode_MainVolume, CmdCode_OutChnVol, CmdCode_ChannelNameId, CmdCode_Hpf,
    CmdCode_Lpf,      CmdCode_PeqBand,    CmdCode_InEnables, CmdCode_InLevel,       CmdCode_SubInfo};

// Always reads 12 words, so the caller's array must hold at least that many, even for a command
// that uses fewer.
QByteArray wireOf(uint32_t code, const uint32_t *words)
{
    return bytesOf(code) + QByteArray(reinterpret_cast<const char *>(words), 12 * int(sizeof(uint32_t)));
}

} // namespace

// A reference into the console's live image, not the amplifier's: writing through it changes the
// console's side and sends nothing by itself.
tvam_outchn &chn(int ci)
{
    return liveParam()->scene.outchn[ci];
}

tuningState held(const sim::VirtualAmp &amp)
{
    return tuningState{amp.image(), amp.w5Param()};
}

QVector<QByteArray> sentCommands(const sim::VirtualAmp &amp)
{
    QVector<QByteArray> out;
    for (const sim::WireRecord &r : amp.wireLog()) {
        if (!r.fromConsole)
            continue;
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), kPacketBytes);
        if (std::find(std::begin(kTuningCodes), std::end(kTuningCodes), p.CmdCode) != std::end(kTuningCodes))
            out.append(wireOf(p.CmdCode, p.Data));
    }
    return out;
}

QVector<QByteArray> expectedCommands(const tuningState &from, const tuningState &to)
{
    QVector<QByteArray> out;
    for (const paramCommand &c : tuningCommands(from, to, kBenchChannels))
        out.append(wireOf(c.code, c.payload.words));
    return out;
}

// Each line starts with the widget's class name, so a mismatch tells what kind of widget differs;
// a checked button reading "Mute" ends in "Mute+", an unchecked one in "Mute-". The first cast
// that fits decides the form. The search is recursive, so the line edit inside an editable combo
// box or a spin box gets a line of its own.
QStringList shownState(ampform *w)
{
    QStringList out;
    for (QWidget *root : std::initializer_list<QWidget *>{w, w->routerWindow(), w->delayWindow()}) {
        for (QObject *o : root->findChildren<QObject *>()) {
            if (o == w->topBar()->connectionIndicator())
                continue;
            const QString name = QString::fromLatin1(o->metaObject()->className());
            if (auto *e = qobject_cast<QLineEdit *>(o))
                out << name + QLatin1Char(' ') + e->text();
            else if (auto *c = qobject_cast<QComboBox *>(o))
                out << name + QLatin1Char(' ') + c->currentText();
            else if (auto *b = qobject_cast<QAbstractButton *>(o))
                out << name + QLatin1Char(' ') + b->text() + QLatin1Char(b->isChecked() ? '+' : '-');
            else if (auto *s = qobject_cast<QSlider *>(o))
                out << name + QLatin1Char(' ') + QString::number(s->value());
            else if (auto *n = qobject_cast<QSpinBox *>(o))
                out << name + QLatin1Char(' ') + QString::number(n->value());
            else if (auto *k = qobject_cast<mVolume_knob *>(o))
                out << name + QLatin1Char(' ') + QString::number(double(k->value()));
            else if (auto *l = qobject_cast<QLabel *>(o))
                out << name + QLatin1Char(' ') + l->text();
        }
    }
    // A hidden curve adds no line, so showing or hiding one changes the length of the list as well
    // as its content.
    for (int ci = 0; ci < kBenchChannels; ++ci) {
        if (!w->graph()->curveVisible(ci))
            continue;
        QStringList points;
        for (int y : w->graph()->curve(ci).points())
            points << QString::number(y);
        out << QStringLiteral("curve %1: %2").arg(ci).arg(points.join(QLatin1Char(',')));
    }
    return out;
}

// An empty result means the lists are equal. Lengths are compared only once the shared part
// matches: {a, b} against {a, c} gives "b / c", while {a} against {a, b} gives "1 lines / 2
// lines".
QString firstDifference(const QStringList &a, const QStringList &b)
{
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return QStringLiteral("%1 / %2").arg(a[i], b[i]);
    return a.size() == b.size() ? QString()
                                : QStringLiteral("%1 lines / %2 lines").arg(a.size()).arg(b.size());
}

// Gives an index that differs from the current one, so selecting it is a real change: 0 gives 1, 3
// gives 0, and no selection (-1) gives 0. At index 0 the box needs a second entry.
int otherIndex(const QComboBox *box)
{
    return box->currentIndex() == 0 ? 1 : 0;
}

} // namespace tuningbench

using namespace tuningbench;

// The seam and the tuned amplifier are in place before the window is first asked for. A failed
// check returns from this function only, so the caller carries on unless it looks at the test's
// state.
void tuningBench::startBench(bool realPauses)
{
    // The virtual amplifier needs no time to store, recall or restart: a tenth of each real pause, as in
    // the console and scene suites, still meets it in the state a real one would.
    dspctrlservice::setPauseScale(realPauses ? 1.0 : kPauseScale);
    LanguageTables::instance().setLangMap(0);
    setHidSeam(sim::VirtualHidBus::seam());
    m_amp = std::make_unique<sim::VirtualAmp>(kPidWholeImage, kBenchModel, 0x00010203, true);
    sim::seedDemoTuning(*m_amp);
    m_win = ampform::instance();
    m_win->setExitHandler([](int) {});
    m_win->service()->usbApi()->setReplyLimits(kReplyMs, kReplyMs);
    // The history's time stands still until m_nowMs is moved, so whether two edits join does not
    // depend on how fast the test runs.
    m_win->setHistoryClock([this] { return m_nowMs; });
    m_win->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_win));
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
}

void tuningBench::benchBeforeTest()
{
    m_amp->clearFaults();
    m_win->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_win));
    // Whatever the test before left open is closed by now: quiet, as between two user actions.
    later(kQuietMs);
    endAction();
}

void tuningBench::benchAfterTest()
{
    m_amp->clearFaults();
    // Toggle k is looked up at entry 2k of the link table, so toggle 1 is judged by linkBTL[2].
    for (int k = 0; k < ampform::kBridgeToggles; ++k) {
        if (linkBTL[2 * k] != 0) {
            m_win->bridgeToggle(k)->setChecked(false);
            m_win->slot_btlChange(k, false);
        }
    }
    std::fill(std::begin(linkX), std::end(linkX), 0);
    std::fill(std::begin(linkEQ), std::end(linkEQ), 0);
    for (QWidget *w : std::initializer_list<QWidget *>{m_win->checkWindow(), m_win->sceneManager()})
        if (w->isVisible())
            w->close();

    // Both flags are taken before the repairs below: once the product id is restored and the cable
    // is back, nothing would show that the test had moved them.
    const bool failed = QTest::currentTestFailed();
    const bool moved = m_amp->productId() != kPidWholeImage || !m_amp->isPlugged();
    if (failed)
        sim::seedDemoTuning(*m_amp);
    m_amp->setProductId(kPidWholeImage);
    if (!m_amp->isPlugged())
        m_amp->plug();
    // A console unsure of the amplifier reads it again, as its indicator offers.
    if (failed || moved || !m_win->topBar()->isSynchronised() || m_win->historyOff() ||
        bytesOf(m_amp->image()) != bytesOf(*liveParam()) ||
        bytesOf(m_amp->w5Param()) != bytesOf(*liveW5Param()))
        resync();
    m_win->slot_channelchanged_outchn(0);
    dialogs::clearShown();
}

void tuningBench::stopBench()
{
    // The one window serves the whole run and lives to the end of the process; only the cable goes.
    m_amp->unplug();
}

// The wait for the console to lose synchronisation must come before the replug; otherwise the last
// wait could pass at once on the old state. Clearing the log in between leaves it with the new
// connection's traffic alone.
void tuningBench::resync()
{
    m_amp->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->topBar()->isSynchronised(), kSyncWaitMs);
    m_amp->clearWireLog();
    m_amp->plug();
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
}

void tuningBench::endAction()
{
    QCoreApplication::processEvents();
}

void tuningBench::key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_win, Qt::Key(key), modifiers);
}

QAction *tuningBench::entry(int command) const
{
    return m_win->topBar()->commandAction(command);
}

// The clock moves before the edit, not after, so the edit stands apart from whatever came before
// it; a following edit needs its own pause.
void tuningBench::editLevel(int ci, float level)
{
    later(kQuietMs);
    m_win->strip(ci)->slot_level_db(level);
    endAction();
}

void tuningBench::expectRefusedWhileUnsure(const std::function<void()> &apply, const char *commandKey)
{
    // Set up before the flag is raised, because a failing check below returns early and the
    // window, shared by later tests, would otherwise stay unsure.
    const auto settle = qScopeGuard([this] { m_win->topBar()->setAmplifierUnsure(false); });
    m_win->topBar()->setAmplifierUnsure(true);
    const QByteArray before = bytesOf(*liveParam());
    const int steps = m_win->history().stepCount();
    m_amp->clearWireLog();
    apply();
    QVERIFY(sentCommands(*m_amp).isEmpty());
    QCOMPARE(bytesOf(*liveParam()), before);
    QCOMPARE(m_win->history().stepCount(), steps);
    QCOMPARE(m_win->topBar()->statusLabel()->toolTip(),
             getLangText(QStringLiteral("status.unsynced")).arg(getLangText(QLatin1String(commandKey))));
}
