// The EQ graph with a measurement shown: 1700 x 280 (its design size at 1920 x 1080), every curve
// visible, the current channel carrying a 2000-point measurement with its measured, target and predicted
// curves. Budgets: one drag step (the mouse moves a band: its table, the channel's sum and the predicted
// curve) at most 0.3 ms; a paint of new content during the drag at most 5 ms, as without a measurement.

#include "benchchannels.h"
#include "eq/eqwin.h"
#include "tuning/channelmeasurements.h"
#include "usbctrl/deviceinfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <thread>

namespace {

constexpr int kPoints = 2000;
constexpr int kChannel = 3;
constexpr int kBand = 14;

QByteArray benchMeasurement()
{
    QByteArray text = "* bench response\n";
    for (int i = 0; i < kPoints; ++i) {
        const double f = 20 * std::pow(1000.0, double(i) / (kPoints - 1));
        const double db = 80 + 6 / (1 + std::pow(f / 70, 2)) + 3 * std::sin(i * 0.37) +
                          4 * std::exp(-std::pow(std::log2(f / 160) / 0.2, 2));
        text += QByteArray::number(f, 'f', 3) + ' ' + QByteArray::number(db, 'f', 3) + '\n';
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    setCurrentOutputChannelCount(kChannelCount);
    tvam_param *image = liveParam();
    for (int ci = 0; ci < kChannelCount; ++ci) {
        tvam_outchn &c = image->scene.outchn[ci];
        fillGraphChannel(c, ci);
    }
    channelMeasurements store(dir.path());
    if (!store.attachBytes(kChannel, benchMeasurement()).ok()) {
        std::printf("the bench measurement was refused\nFAIL\n");
        return 2;
    }
    eqwin w;
    w.bindParams(image, kChannelCount);
    w.setMeasurements(&store);
    w.resize(1700, 280);
    w.show();
    app.processEvents();
    w.setChannel(kChannel);
    for (int ci = 0; ci < kChannelCount; ++ci)
        w.channelButton(ci)->setOn(true);
    w.refreshAll();
    w.repaint();
    if (!w.measuredLayer().active()) {
        std::printf("no measurement shown\nFAIL\n");
        return 2;
    }

    // Press on the band's handle, then move: each move is one drag step, as the user makes it.
    const eqAxis &axis = w.axis();
    const QRect handle = w.curve(kChannel).handle(kBand);
    const QPointF press(axis.xLeft + handle.center().x(), axis.yZero - handle.center().y());
    QMouseEvent down(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &down);
    if (w.dragIndex() != kBand) {
        std::printf("the band's handle was not hit\nFAIL\n");
        return 2;
    }
    const int steps = 2000;
    auto moveTo = [&](int s) {
        const QPointF at(axis.xLeft + 200 + s % 1200, axis.yZero - (s % 60 - 30));
        QMouseEvent move(QEvent::MouseMove, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &move);
    };
    QElapsedTimer t;
    t.start();
    for (int s = 0; s < steps; ++s)
        moveTo(s);
    const double dragMs = double(t.nsecsElapsed()) / 1e6 / steps;

    const int paints = 200;
    t.restart();
    for (int s = 0; s < paints; ++s) {
        moveTo(s);
        w.repaint();
    }
    const double paintMs = double(t.nsecsElapsed()) / 1e6 / paints - dragMs;

    const bool pass = dragMs <= 0.3 && paintMs <= 5.0;
    std::printf("cores: %u, plot columns: %d, measurement points: %d\n", std::thread::hardware_concurrency(),
                axis.columns(), kPoints);
    std::printf("drag step with a measurement: %.4f ms (budget 0.3 ms)\n", dragMs);
    std::printf("paint with a measurement, new content: %.3f ms (budget 5 ms)\n", paintMs);
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 2;
}
