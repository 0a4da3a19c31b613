#pragma once

// The bench the end-to-end tuning suites share: the real main window on one virtual amplifier (a
// ten-channel model with a sub output, tuned as the demo is), the history's clock in the test's hand,
// and the ways to look at what went over the wire and what the screen shows. A suite takes it as a
// second base and calls its four steps from initTestCase, initTest, cleanupTest and cleanupTestCase.

#include "usbctrl/tuningengine.h"
#include "virtualamp.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class ampform;

namespace tuningbench {

constexpr int kSyncWaitMs = 20000;
constexpr uint32_t kBenchModel = 0x6A00A332; // ten outputs and a sub output
constexpr int kBenchChannels = 10;
constexpr qint64 kQuietMs = 1000; // more than the half second that joins a run of edits
constexpr int kReplyMs = 2000;
constexpr int kShortReplyMs = 300; // for a reply that is known not to come

tvam_outchn &chn(int ci);
tuningState held(const sim::VirtualAmp &amp);
// The parameter commands the amplifier received, in order (the status polls left out), each as its
// code and 48 bytes of data.
QVector<QByteArray> sentCommands(const sim::VirtualAmp &amp);
// What the engine sends to bring the bench from one tuning to the other, in the same form.
QVector<QByteArray> expectedCommands(const tuningState &from, const tuningState &to);
// Everything the main window and its router and delay windows show of the tuning, widget by widget in
// the order they were made, and every curve on the graph: a view an undo forgot to refresh shows up
// here. The connection indicator is left out: it shows the cable, not the tuning.
QStringList shownState(ampform *w);
// The first line where two states differ, for a readable failure.
QString firstDifference(const QStringList &a, const QStringList &b);
int otherIndex(const QComboBox *box);

} // namespace tuningbench

class tuningBench {
protected:
    // Pauses are a tenth of the real ones unless `realPauses`: a suite that watches the progress of a
    // transfer needs the transfer to take its real time.
    void startBench(bool realPauses = false);
    void benchBeforeTest();
    // Puts back what a test changed, and re-reads the amplifier when the console may not hold its image.
    void benchAfterTest();
    void stopBench();

    void resync();
    // The user action is over: the event loop turns, as it does between two of the user's actions.
    void endAction();
    void later(qint64 ms) { m_nowMs += ms; }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier);
    QAction *entry(int command) const;
    // An edit on a strip whose result the tests know, as its own step.
    void editLevel(int ci, float level);
    // While the console cannot be sure what the amplifier holds, `apply` sends nothing, changes neither
    // the image nor the history, and the top bar's status says that the command named by the language
    // key `commandKey` waits for a reading.
    void expectRefusedWhileUnsure(const std::function<void()> &apply, const char *commandKey);

    std::unique_ptr<sim::VirtualAmp> m_amp;
    ampform *m_win = nullptr;
    qint64 m_nowMs = 0;
};
