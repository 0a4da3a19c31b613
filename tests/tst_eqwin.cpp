// The EQ graph driven by the mouse on a known geometry: a 1700 x 280 graph at the design size, so the
// plot starts at x = 68 and 0 dB lies at y = 124, with 32 pixels per 5 dB. The last test drives the
// graph inside the console's main window, as an arriving image does.

#include "ampform.h"
#include "eq/eqwin.h"
#include "storage/linktables.h"
#include "testfixture.h"
#include "usbctrl/deviceinfo.h"

#include <QtTest>

#include <cmath>

namespace {

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void press(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}

void dragTo(QWidget *w, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

// In a list of wheel deltas: press the picked handle again instead of turning.
constexpr int kRepick = 0;

void sendWheel(QWidget *w, QPoint pos, int delta)
{
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class tst_eqwin : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;

private slots:
    void overlappingHandlesPickLowerIndex();
    void dragBand_data();
    void dragBand();
    void dragCrossover_data();
    void dragCrossover();
    void moveWithoutLeftButtonEndsDrag();
    void wheel_data();
    void wheel();
    void bypassedChannel();
    void disabledBandStillPickable();
    void channelButtons();
    void sixChannelModel();
    void operations();
    void buttonsFollowTheModel_data();
    void buttonsFollowTheModel();

private:
    // The widget point of a filter's handle on the current curve.
    QPoint handlePoint(int fi);
    // The console's main window, made and shown once, on a bus with no amplifier plugged in.
    ampform *shownMainWindow();
    eqwin *m_win = nullptr;
    tvam_outchn &chn(int ci) { return liveParam()->scene.outchn[ci]; }
};

void tst_eqwin::initTest()
{
    setCurrentOutputChannelCount(12);
    m_win = new eqwin;
    m_win->bindParams(liveParam(), kChannelCount);
    m_win->resize(1700, 280);
    m_win->show(); // a hidden widget gets its resize only when shown
    QVERIFY(QTest::qWaitForWindowExposed(m_win));
    m_win->showChannels();
    m_win->setChannel(0);
}

void tst_eqwin::cleanupTest()
{
    delete m_win;
    m_win = nullptr;
}

QPoint tst_eqwin::handlePoint(int fi)
{
    const QPoint c = m_win->curve(m_win->currentChannel()).handle(fi).center();
    return QPoint(68 + c.x(), 124 - c.y());
}

void tst_eqwin::overlappingHandlesPickLowerIndex()
{
    chn(0).peq[4] = paramfilter{1.0f, 1000.0f, 3.0f, 2.0f, 0.0f};
    chn(0).peq[9] = paramfilter{1.0f, 1000.0f, 3.0f, 2.0f, 0.0f};
    m_win->setChannel(0);
    press(m_win, handlePoint(9));
    QCOMPARE(m_win->dragIndex(), 4);
    QCOMPARE(m_win->curve(0).highlighted, 4);
    press(m_win, QPoint(5, 5)); // nothing there
    QCOMPARE(m_win->dragIndex(), -1);
    QCOMPARE(m_win->curve(0).highlighted, -1);
}

void tst_eqwin::dragBand_data()
{
    QTest::addColumn<bool>("geq");
    QTest::addColumn<int>("targetY");
    QTest::addRow("parametric, inside the plot") << false << 124 - 64;
    QTest::addRow("parametric, above the plot") << false << 2;
    QTest::addRow("graphic") << true << 124 + 40;
}

void tst_eqwin::dragBand()
{
    QFETCH(bool, geq);
    QFETCH(int, targetY);
    const int band = 15;
    if (geq)
        m_win->setGeqMode(0, true);
    QSignalSpy changed(m_win, &eqwin::filterchanged);
    QSignalSpy linked(m_win, &eqwin::linkeq_filter);
    const float freqBefore = chn(0).peq[band].freq;
    press(m_win, handlePoint(band));
    QCOMPARE(m_win->dragIndex(), band);
    const QPoint target(68 + 900, targetY);
    dragTo(m_win, target);

    const eqAxis &a = m_win->axis();
    const float pointerFreq = a.xToFreq(900.0f);
    const float pointerDb = a.yToDb(float(124 - targetY));
    const paramfilter &rec = chn(0).peq[band];
    QCOMPARE(rec.gain, std::clamp(pointerDb, -12.0f, 12.0f));
    QCOMPARE(rec.freq, geq ? freqBefore : pointerFreq);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 0);
    QCOMPARE(changed.at(0).at(1).toInt(), band);
    QCOMPARE(linked.count(), 1);
    // Differences from the unclamped pointer, for the linked channels to follow.
    QCOMPARE(linked.at(0).at(2).toFloat(), pointerDb - 0.0f);
    QCOMPARE(linked.at(0).at(3).toFloat(), geq ? 0.0f : pointerFreq - freqBefore);
    QCOMPARE(m_win->curve(0).handle(band).center(),
             QPoint(int(m_win->curve(0).view(band).x), int(m_win->curve(0).view(band).y)));
}

void tst_eqwin::dragCrossover_data()
{
    QTest::addColumn<bool>("geq");
    QTest::addRow("parametric") << false;
    QTest::addRow("graphic: crossovers stay too") << true;
}

void tst_eqwin::dragCrossover()
{
    QFETCH(bool, geq);
    chn(0).hpf.freq = 200.0f;
    chn(0).hpf.enable = 4.0f;
    m_win->setChannel(0);
    if (geq)
        m_win->setGeqMode(0, true);
    QSignalSpy linked(m_win, &eqwin::linkeq_filter);
    press(m_win, handlePoint(kFilterHpf));
    QCOMPARE(m_win->dragIndex(), kFilterHpf);
    dragTo(m_win, QPoint(68 + 500, 124 - 32));
    QCOMPARE(chn(0).hpf.gain, -3.0f);
    QCOMPARE(chn(0).hpf.freq, geq ? 200.0f : m_win->axis().xToFreq(500.0f));
    QCOMPARE(linked.count(), 1);
    QCOMPARE(linked.at(0).at(2).toFloat(), 5.0f - (-3.0f));
}

void tst_eqwin::moveWithoutLeftButtonEndsDrag()
{
    press(m_win, handlePoint(20));
    QCOMPARE(m_win->dragIndex(), 20);
    dragTo(m_win, handlePoint(20), Qt::LeftButton | Qt::RightButton);
    QCOMPARE(m_win->dragIndex(), -1);
    QSignalSpy changed(m_win, &eqwin::filterchanged);
    dragTo(m_win, QPoint(300, 40));
    sendWheel(m_win, handlePoint(20), 120);
    QCOMPARE(changed.count(), 0);
    // A right press picks nothing either.
    press(m_win, handlePoint(20), Qt::RightButton);
    QCOMPARE(m_win->dragIndex(), -1);
}

void tst_eqwin::wheel_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("geq");
    QTest::addColumn<QVector<int>>("deltas"); // one wheel event each; kRepick presses the handle again
    QTest::addColumn<int>("changed");         // filterchanged signals
    QTest::addColumn<float>("q");             // afterwards (bands)
    QTest::addColumn<float>("slope");         // afterwards (crossovers)
    QTest::addColumn<float>("deltaQ");        // in linkeq_filter; no signal when both deltas are 0
    QTest::addColumn<int>("deltaEn");
    const int lpf = kFilterLpf, hpf = kFilterHpf;
    QTest::addRow("band, one notch up") << 6 << false << QVector<int>{120} << 1 << 3.4f << 0.0f << 0.1f << 0;
    QTest::addRow("band, two notches down")
        << 6 << false << QVector<int>{-240} << 1 << 3.1f << 0.0f << -0.2f << 0;
    QTest::addRow("band, less than a notch")
        << 6 << false << QVector<int>{60} << 0 << 3.3f << 0.0f << 0.0f << 0;
    QTest::addRow("band, fine turns add up to a notch")
        << 6 << false << QVector<int>{40, 40, 40} << 1 << 3.4f << 0.0f << 0.1f << 0;
    QTest::addRow("band, a new pick starts from nothing")
        << 6 << false << QVector<int>{60, kRepick, 60} << 0 << 3.3f << 0.0f << 0.0f << 0;
    QTest::addRow("band, graphic mode") << 6 << true << QVector<int>{120} << 1 << 2.0f << 0.0f << 0.0f << 0;
    QTest::addRow("low-pass off, down: on at 6 dB")
        << lpf << false << QVector<int>{-120} << 1 << 0.0f << 1.0f << 0.0f << -1;
    QTest::addRow("low-pass off, less than a notch: stays off")
        << lpf << false << QVector<int>{60} << 0 << 0.0f << 0.0f << 0.0f << 0;
    QTest::addRow("high-pass, up") << hpf << false << QVector<int>{120} << 1 << 0.0f << 4.0f << 0.0f << 1;
    QTest::addRow("high-pass, less than a notch down: slope stays")
        << hpf << false << QVector<int>{-60} << 0 << 0.0f << 3.0f << 0.0f << 0;
    QTest::addRow("high-pass, fine turns down: one slope down")
        << hpf << false << QVector<int>{-30, -30, -30, -30} << 1 << 0.0f << 2.0f << 0.0f << -1;
}

void tst_eqwin::wheel()
{
    QFETCH(int, filter);
    QFETCH(bool, geq);
    QFETCH(QVector<int>, deltas);
    QFETCH(int, changed);
    QFETCH(float, q);
    QFETCH(float, slope);
    QFETCH(float, deltaQ);
    QFETCH(int, deltaEn);
    chn(0).lpf.enable = 0.0f;
    chn(0).lpf.freq = 5000.0f;
    chn(0).hpf.enable = 3.0f;
    chn(0).hpf.freq = 100.0f;
    m_win->setChannel(0);
    if (geq)
        m_win->setGeqMode(0, true);
    press(m_win, handlePoint(filter));
    QCOMPARE(m_win->dragIndex(), filter);
    QSignalSpy changes(m_win, &eqwin::filterchanged);
    QSignalSpy linked(m_win, &eqwin::linkeq_filter);
    for (int delta : deltas) {
        if (delta == kRepick)
            press(m_win, handlePoint(filter));
        else
            sendWheel(m_win, handlePoint(filter), delta);
    }
    QCOMPARE(changes.count(), changed);
    const paramfilter &rec = filter == kFilterLpf   ? chn(0).lpf
                             : filter == kFilterHpf ? chn(0).hpf
                                                    : chn(0).peq[filter];
    if (filter < kPeqBands)
        QVERIFY(std::abs(rec.q - q) < 1e-5f);
    else
        QCOMPARE(rec.enable, slope);
    QCOMPARE(linked.count(), deltaQ != 0 || deltaEn != 0 ? 1 : 0);
    if (!linked.isEmpty()) {
        QVERIFY(std::abs(linked.at(0).at(4).toFloat() - deltaQ) < 1e-6f);
        QCOMPARE(linked.at(0).at(5).toInt(), deltaEn);
    }
}

void tst_eqwin::bypassedChannel()
{
    chn(0).peq[10].gain = 9.0f;
    chn(0).hpf = paramfilter{4.0f, 300.0f, -3.0f, familyCode(0), 3.0f};
    m_win->setChannel(0);
    QSignalSpy bypassed(m_win, &eqwin::bypass_filterpeak);
    m_win->setBypass(0, true);
    QCOMPARE(bypassed.count(), 1);
    // The curve is the crossovers alone.
    eqCurve &c = m_win->curve(0);
    const QVector<float> &hpf = c.view(kFilterHpf).respTable;
    const QVector<float> &lpf = c.view(kFilterLpf).respTable;
    for (int i : {100, 600, 1200})
        QCOMPARE(c.points()[i], int(hpf[i] + lpf[i]));

    // Band handles are not drawn; the crossover handle is, and can still be dragged.
    const QImage img = m_win->grab().toImage();
    const QColor bandSpot = img.pixelColor(handlePoint(10));
    QVERIFY(bandSpot.red() + bandSpot.green() + bandSpot.blue() < 200);
    const QColor xoverSpot = img.pixelColor(handlePoint(kFilterHpf));
    QVERIFY(xoverSpot.blue() > 100);
    press(m_win, handlePoint(kFilterHpf));
    dragTo(m_win, QPoint(68 + 400, 124));
    QCOMPARE(chn(0).hpf.freq, m_win->axis().xToFreq(400.0f));
}

void tst_eqwin::disabledBandStillPickable()
{
    chn(0).peq[3].enable = 0.0f;
    chn(0).peq[3].gain = 4.0f;
    m_win->setChannel(0);
    press(m_win, handlePoint(3));
    QCOMPARE(m_win->dragIndex(), 3);
    const QPoint target = handlePoint(3) + QPoint(0, -16);
    dragTo(m_win, target);
    QCOMPARE(chn(0).peq[3].gain, m_win->axis().yToDb(float(124 - target.y())));
}

void tst_eqwin::channelButtons()
{
    eqwin_chn *b3 = m_win->channelButton(3);
    QVERIFY(!m_win->curveVisible(3));
    press(b3, QPoint(5, 5));
    QVERIFY(b3->isOn());
    QVERIFY(m_win->curveVisible(3));
    press(b3, QPoint(5, 5), Qt::RightButton); // only the left button switches
    QVERIFY(b3->isOn());
    // The current channel cannot be switched off.
    press(m_win->channelButton(0), QPoint(5, 5));
    QVERIFY(m_win->channelButton(0)->isOn());
    // Curves of the current channel's EQ group and of bridged channels are shown without their buttons.
    linkEQ[0] = linkEQ[7] = 2;
    linkBTL[10] = linkBTL[11] = 6;
    QVERIFY(m_win->curveVisible(7));
    QVERIFY(m_win->curveVisible(10));
    QVERIFY(!m_win->curveVisible(8));
}

void tst_eqwin::sixChannelModel()
{
    setCurrentOutputChannelCount(6);
    // As the main window calls it: without a relayout of its own, the graph keeping its size.
    m_win->showChannels(false);
    for (int ci = 0; ci < kChannelCount; ++ci)
        QCOMPARE(m_win->channelButton(ci)->isHidden(), ci >= 6);
    // Buttons share 90 % of the height among six.
    QCOMPARE(m_win->channelButton(1)->geometry().top(), int(1 * 42.0 + 21.0));
    QCOMPARE(m_win->channelButton(1)->height(), 42);
    // A bridged channel beyond the model is not drawn: painting only visits the model's channels.
    linkBTL[8] = 5;
    chn(8).peq[0].gain = 12.0f;
    m_win->grab(); // must not touch curve 8's stale tables
}

void tst_eqwin::operations()
{
    QSignalSpy changed(m_win, &eqwin::filterchanged);
    chn(2).peq[5] = paramfilter{0.0f, 333.0f, -7.0f, 9.0f, 0.0f};
    m_win->resetEq(2);
    QCOMPARE(changed.count(), 31);
    QCOMPARE(changed.at(30).at(1).toInt(), 30);
    QCOMPARE(chn(2).peq[5].freq, geqFreqs[5]);
    QCOMPARE(chn(2).peq[5].q, 3.3f);
    QCOMPARE(chn(2).peq[5].enable, 1.0f);

    const paramfilter rec{1.0f, 2500.0f, 4.0f, 1.5f, 0.0f};
    m_win->setFilter(1, 7, &rec);
    QCOMPARE(chn(1).peq[7].freq, 2500.0f);

    // Graphic mode off still puts the bands on their fixed frequencies with Q 2.
    chn(4).peq[0].freq = 55.0f;
    m_win->setGeqMode(4, false);
    QCOMPARE(chn(4).peq[0].freq, 20.0f);
    QCOMPARE(chn(4).peq[0].q, 2.0f);

    // Selecting a channel takes its bypass from the image.
    chn(5).eq_bypass = 1.0f;
    m_win->setChannel(5);
    QVERIFY(m_win->curve(5).bypass);
    QVERIFY(!m_win->curve(0).bypass);
    QVERIFY(m_win->channelButton(5)->isOn());
}

ampform *tst_eqwin::shownMainWindow()
{
    static ampform *window = nullptr;
    if (window)
        return window;
    window = ampform::instance();
    window->setExitHandler([](int) {});
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("main window not exposed");
    return window;
}

void tst_eqwin::buttonsFollowTheModel_data()
{
    QTest::addColumn<uint>("before");
    QTest::addColumn<uint>("after");
    QTest::addColumn<int>("count");
    QTest::addRow("ten channels after twelve") << 0x6C00A001u << 0x6A00A331u << 10;
    QTest::addRow("eight after ten") << 0x6A00A331u << 0x4800A331u << 8;
    QTest::addRow("twelve after eight") << 0x4800A331u << 0x6C00A001u << 12;
}

void tst_eqwin::buttonsFollowTheModel()
{
    QFETCH(uint, before);
    QFETCH(uint, after);
    QFETCH(int, count);
    // The program's own road: an image arrives at the main window, which adapts every view to its model.
    ampform *main = shownMainWindow();
    eqwin *graph = main->graph();
    tvam_param image;
    initDefaultParam(&image);
    image.sys.modelId = before;
    main->slot_updateParamScene(&image);
    const QSize size = graph->size();
    image.sys.modelId = after;
    main->slot_updateParamScene(&image);
    QCOMPARE(currentOutputChannelCount(), count);
    // The graph keeps its size, so no resize event spaces the buttons for the new count.
    QCOMPARE(graph->size(), size);

    const double w = graph->width();
    const double v = 0.9 * graph->height() / count;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        QCOMPARE(graph->channelButton(ci)->isHidden(), ci >= count);
        if (ci < count)
            QCOMPARE(graph->channelButton(ci)->geometry(),
                     QRect(int(w - 0.95 * (0.04 * w)), int(ci * v + v / 2), int(0.04 * w), int(v)));
    }
}

SORVANTI_TEST_MAIN(tst_eqwin)
#include "tst_eqwin.moc"
