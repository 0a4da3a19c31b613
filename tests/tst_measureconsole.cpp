// A channel's measurement and the fit, end to end: the real main window on the virtual amplifier, the
// measurement chosen through the options menu, the fit window's Apply reaching the amplifier as one step
// of the history (Ctrl+Z takes it back), the predicted curve following a band dragged on the graph, and a
// filter file with shelves coming in through the fit only when the user agrees.

#include "ampform.h"
#include "dialogs.h"
#include "dspmath/filtermath.h"
#include "eq/eqwin.h"
#include "eqfitdialog.h"
#include "languagetables.h"
#include "menuindex.h"
#include "storage/linktables.h"
#include "tuning/channelmeasurements.h"

#include "testfixture.h"
#include "testimages.h"
#include "tuningbench.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace tuningbench;

namespace {

// Our own in-car response: a bass hump, a midrange peak and a dip a band can fill, 1/48-octave points.
QByteArray carMeasurement()
{
    QByteArray text = "* test car response, driver's seat\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (double f = 20; f <= 20000.0001; f *= std::pow(2.0, 1.0 / 48)) {
        const double octFrom = [](double f, double c) { return std::log2(f / c); }(f, 160);
        const double db = 80 + 6 / (1 + std::pow(f / 70, 2)) + 5 * std::exp(-std::pow(octFrom / 0.2, 2)) -
                          4 * std::exp(-std::pow(std::log2(f / 2500) / 0.4, 2));
        text += QByteArray::number(f, 'f', 2) + '\t' + QByteArray::number(db, 'f', 2) + "\t0\n";
    }
    return text;
}

bool sameBand(const paramfilter &a, const paramfilter &b)
{
    return a.enable == b.enable && a.freq == b.freq && a.gain == b.gain && a.q == b.q;
}

} // namespace

class tst_measureconsole : public sorvantiTestCase, protected tuningBench {
    Q_OBJECT
    void initTest() override { benchBeforeTest(); }
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase();
    void cleanupTestCase() { stopBench(); }

    void loadFitApplyAndUndo();
    void predictedCurveFollowsADrag();
    void refusedMeasurementAttachesNothing();
    void applyWaitsForAReading();
    void badRangeCannotApply();
    void shelvesImportThroughTheFit_data();
    void shelvesImportThroughTheFit();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    void load(const QString &path);

    QTemporaryDir m_dir;
};

void tst_measureconsole::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startBench();
}

void tst_measureconsole::cleanupTest()
{
    if (m_win->fitWindow())
        m_win->fitWindow()->close();
    for (int ci = 0; ci < kChannelCount; ++ci)
        m_win->measurements()->clear(ci);
    benchAfterTest();
}

QString tst_measureconsole::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    return writeRaw(path, bytes) ? path : QString();
}

void tst_measureconsole::load(const QString &path)
{
    dialogs::queueFileName(path);
    entry(menuindex::CmdLoadMeasurement)->trigger();
    endAction();
}

void tst_measureconsole::loadFitApplyAndUndo()
{
    const int channel = 2, partner = 6;
    linkEQ[channel] = linkEQ[partner] = 1;
    m_win->slot_channelchanged_outchn(channel);
    QVERIFY(!entry(menuindex::CmdClearMeasurement)->isEnabled());
    QVERIFY(!entry(menuindex::CmdFitEq)->isEnabled());
    load(writeFile(QStringLiteral("car.txt"), carMeasurement()));
    QVERIFY(m_win->measurements()->has(channel));
    QVERIFY(m_win->graph()->measuredLayer().active());
    QVERIFY(entry(menuindex::CmdClearMeasurement)->isEnabled());
    QVERIFY(entry(menuindex::CmdFitEq)->isEnabled());

    const tuningState before = liveTuning();
    const int done = m_win->history().doneCount();
    entry(menuindex::CmdFitEq)->trigger();
    eqfitdialog *fit = m_win->fitWindow();
    QVERIFY(fit && fit->isVisible());
    QVERIFY(fit->result().ok());
    QVERIFY(fit->result().after.rmsDb < fit->result().before.rmsDb);
    QVERIFY(fit->result().bandsUsed > 0);
    QVERIFY(fit->applyButton()->isEnabled());
    // The window shows the default range: the channel's crossover corners.
    const std::array<double, 2> range = eqfit::defaultRange(chn(channel));
    QCOMPARE(fit->lowBox()->value(), int(std::lround(range[0])));
    QCOMPARE(fit->highBox()->value(), int(std::lround(range[1])));

    m_amp->clearWireLog();
    later(kQuietMs);
    QTest::mouseClick(fit->applyButton(), Qt::LeftButton);
    endAction();
    const std::array<paramfilter, kPeqBands> &bands = fit->result().bands;
    for (int b = 0; b < kPeqBands; ++b) {
        QVERIFY2(sameBand(chn(channel).peq[b], bands[size_t(b)]), qPrintable(QString::number(b + 1)));
        QVERIFY(sameBand(chn(partner).peq[b], bands[size_t(b)]));
        QVERIFY(sameBand(held(*m_amp).param.scene.outchn[channel].peq[b], bands[size_t(b)]));
    }
    const tuningState after = liveTuning();
    QCOMPARE(sentCommands(*m_amp), expectedCommands(before, after));
    QCOMPARE(m_win->history().doneCount(), done + 1);

    // One undo, in the fit window where the user stands, gives back the old bands, on the amplifier and on
    // the screen; redo sends the fit again.
    later(kQuietMs);
    fit->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fit));
    QTest::keyClick(fit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    QTest::keyClick(fit, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(after));
    QTest::keyClick(fit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));

    // Clearing takes the measurement off the graph and out of the store.
    entry(menuindex::CmdClearMeasurement)->trigger();
    QVERIFY(!m_win->measurements()->has(channel));
    QVERIFY(!m_win->graph()->measuredLayer().active());
    QVERIFY(!entry(menuindex::CmdFitEq)->isEnabled());
}

void tst_measureconsole::predictedCurveFollowsADrag()
{
    const int channel = 1;
    m_win->slot_channelchanged_outchn(channel);
    load(writeFile(QStringLiteral("car.txt"), carMeasurement()));
    eqwin *graph = m_win->graph();
    const eqMeasuredLayer &layer = graph->measuredLayer();
    QVERIFY(layer.active());
    const eqAxis &axis = graph->axis();
    // The predicted curve is the measured one plus the channel's level and its curve, column by column.
    auto holds = [&] {
        const QVector<float> &sum = graph->curve(channel).sumPx();
        const float level = chn(channel).volOut;
        for (int i = 0; i < axis.columns(); i += 7) {
            const float m = layer.measuredDb()[size_t(i)];
            if (std::isnan(m))
                continue;
            const float expected = m + level + sum[i] * 5.0f / axis.pxPer5dB;
            if (std::abs(layer.predictedDb()[size_t(i)] - expected) > 1e-3f)
                return false;
        }
        return true;
    };
    QVERIFY(holds());

    // Band 16 dragged up by about 6 dB: the predicted curve rises by what the band adds at its centre.
    const int fi = 15;
    const QRect handle = graph->curve(channel).handle(fi);
    const QPoint from(int(axis.xLeft) + handle.center().x(), int(axis.yZero) - handle.center().y());
    const int column = handle.center().x();
    const float was = layer.predictedDb()[size_t(column)];
    const float gainWas = chn(channel).peq[fi].gain;
    QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(graph->dragIndex(), fi);
    const int up = int(std::lround(axis.dbToY(6.0f)));
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), from.y() - up), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(graph, &move);
    QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, QPoint(from.x(), from.y() - up));
    endAction();
    const float rise = chn(channel).peq[fi].gain - gainWas;
    QVERIFY(rise > 4.0f);
    QVERIFY2(std::abs(layer.predictedDb()[size_t(column)] - was - rise) < 0.5f,
             qPrintable(QStringLiteral("%1 -> %2, band %3 dB")
                            .arg(was)
                            .arg(layer.predictedDb()[size_t(column)])
                            .arg(rise)));
    QVERIFY(holds());
    // And a level edit moves it too, on the graph's next tick.
    editLevel(channel, chn(channel).volOut - 3.0f);
    graph->Event10Ms();
    QVERIFY(holds());
}

void tst_measureconsole::refusedMeasurementAttachesNothing()
{
    m_win->slot_channelchanged_outchn(0);
    load(writeFile(QStringLiteral("falling.txt"), "100 80\n90 80\n1000 80\n"));
    QVERIFY(!m_win->measurements()->has(0));
    // The chooser, then the refusal naming the line.
    QCOMPARE(dialogs::shown().size(), 2);
    QCOMPARE(dialogs::shown().last().kind, dialogs::Kind::Warning);
    QVERIFY2(dialogs::shown().last().text.contains(QStringLiteral("Line 2")),
             qPrintable(dialogs::shown().last().text));
}

void tst_measureconsole::badRangeCannotApply()
{
    m_win->slot_channelchanged_outchn(0);
    load(writeFile(QStringLiteral("car.txt"), carMeasurement()));
    entry(menuindex::CmdFitEq)->trigger();
    eqfitdialog *fit = m_win->fitWindow();
    fit->highBox()->setValue(fit->lowBox()->value());
    QCOMPARE(int(fit->result().error), int(eqfit::problem::BadRange));
    QVERIFY(!fit->applyButton()->isEnabled());
    QCOMPARE(fit->figuresLabel()->text(), getLangText(QStringLiteral("fit.badRange")));
    m_amp->clearWireLog();
    QTest::mouseClick(fit->applyButton(), Qt::LeftButton);
    QVERIFY(sentCommands(*m_amp).isEmpty());
}

// While the console cannot be sure what the amplifier holds (a recall whose read-back failed), the fitted
// bands are not sent against what the screen shows: Apply is refused with the top bar's status.
void tst_measureconsole::applyWaitsForAReading()
{
    m_win->slot_channelchanged_outchn(0);
    load(writeFile(QStringLiteral("car.txt"), carMeasurement()));
    entry(menuindex::CmdFitEq)->trigger();
    eqfitdialog *fit = m_win->fitWindow();
    QVERIFY(fit->result().ok());
    expectRefusedWhileUnsure([fit] { emit fit->applyRequested(); }, "fitEq");
}

void tst_measureconsole::shelvesImportThroughTheFit_data()
{
    QTest::addColumn<int>("answer");
    QTest::addRow("yes") << int(QMessageBox::Yes);
    QTest::addRow("no") << int(QMessageBox::No);
}

void tst_measureconsole::shelvesImportThroughTheFit()
{
    QFETCH(int, answer);
    m_win->slot_channelchanged_outchn(0);
    const tuningState before = liveTuning();
    const QString path =
        writeFile(QStringLiteral("shelves.txt"), "Filter 1: ON LSC Fc 105 Hz Gain 5.0 dB Q 0.70\n"
                                                 "Filter 2: ON PK Fc 250 Hz Gain -3.5 dB Q 1.4\n"
                                                 "Filter 3: ON HS 12dB Fc 8000 Hz Gain -2.0 dB\n");
    m_amp->clearWireLog();
    later(kQuietMs);
    dialogs::queueFileName(path);
    dialogs::queueButton(QMessageBox::StandardButton(answer));
    entry(menuindex::CmdImportEq)->trigger();
    endAction();
    QCOMPARE(dialogs::shown().last().kind, dialogs::Kind::Question);
    QVERIFY(dialogs::shown().last().text.contains(QStringLiteral("Line 1")));
    if (answer == QMessageBox::No) {
        QVERIFY(sentCommands(*m_amp).isEmpty());
        QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
        return;
    }
    QVERIFY(!sentCommands(*m_amp).isEmpty());
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
    // The shelves' rise and fall are in the bands now.
    QVERIFY(chn(0).peq[0].gain > 0.0f);
    later(kQuietMs);
    key(Qt::Key_Z);
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
}

SORVANTI_TEST_MAIN(tst_measureconsole)
#include "tst_measureconsole.moc"
