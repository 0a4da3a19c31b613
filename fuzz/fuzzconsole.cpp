#include "fuzzconsole.h"

#include "fuzzapp.h"
#include "fuzzmodels.h"

#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_router.h"
#include "demotuning.h"
#include "dialogs.h"
#include "eq/eqwin.h"
#include "menuindex.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace fuzz {

namespace {

void keepRunning(int) {}

constexpr unsigned kViews = 3;
constexpr int kCanvasW = 1920; // the largest window at the largest layout scale fits
constexpr int kCanvasH = 1080;

tvam_param makeDemoImage()
{
    // The virtual amplifier is only asked for its tuning; no seam is installed, so nothing can open it.
    sim::VirtualAmp amp(kPidWholeImage, kDemoModel, kDemoVersion, true);
    sim::seedDemoTuning(amp);
    return amp.image();
}

} // namespace

const tvam_param &demoImage()
{
    static const tvam_param image = makeDemoImage();
    return image;
}

ampform *console()
{
    static ampform *window = nullptr;
    if (window)
        return window;
    app();
    window = ampform::instance();
    // A close command must not end the fuzzer.
    window->setExitHandler(keepRunning);
    // No amplifier answers; a command that somehow got as far as waiting would wait briefly.
    window->service()->usbApi()->setReplyLimits(5, 5);
    dspctrlservice::setPauseScale(0.01);
    window->show();
    settle();
    resetConsole();
    // Every channel made current once turns every curve on, so the graph draws the same curves
    // whatever the inputs before; and every view painted once loads fonts, images and style sheets here.
    for (int ci = kChannelCount - 1; ci >= 0; --ci)
        selectChannel(ci);
    for (unsigned view = 0; view < kViews; ++view)
        paintConsole(view);
    settle();
    return window;
}

void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void resetConsole()
{
    ampform *w = console();
    dialogs::clearQueues();
    dialogs::clearShown();
    tvam_param image = demoImage();
    emit w->service()->updateSceneParams(&image);
    selectChannel(0);
    dialogs::clearShown();
}

inputScope::inputScope()
{
    ampform *w = console();
    dialogs::clearQueues();
    dialogs::clearShown();
    w->routerWindow()->close();
    w->delayWindow()->close();
    // A strip whose mute or phase button flips while it shows a new scene makes its channel current.
    if (w->currentChannel() != 0)
        selectChannel(0);
}

inputScope::~inputScope()
{
    dialogs::clearQueues();
    dialogs::clearShown();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Painting goes into one canvas kept for the process: a fresh window-sized pixmap per input would cost
// more than the painting.
QImage &canvas()
{
    static QImage image(kCanvasW, kCanvasH, QImage::Format_ARGB32_Premultiplied);
    return image;
}

void paintGraph()
{
    console()->graph()->render(&canvas());
}

void paintConsole(unsigned view)
{
    ampform *w = console();
    paintGraph();
    switch (view % kViews) {
    case 0:
        w->render(&canvas());
        break;
    case 1:
        w->slot_indexSelected(menuindex::CmdRouter, QString());
        w->routerWindow()->render(&canvas());
        break;
    default:
        w->slot_indexSelected(menuindex::CmdDelay, QString());
        w->delayWindow()->render(&canvas());
        break;
    }
    // Deleted widgets (a rebuilt list, a closed menu) go now rather than pile up between inputs.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void selectChannel(int ci)
{
    console()->slot_channelchanged_outchn(ci);
}

void checkSceneArrived(const tvam_scene &arrived)
{
    const tvam_scene &live = liveParam()->scene;
    tvam_scene expected = arrived;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const float v = live.outchn[ci].volOut;
        expect(v >= kLevelMin && v <= kLevelMax, "every channel level lies within -40..0 dB");
        const float a = arrived.outchn[ci].volOut;
        if (!(a >= kLevelMin && a <= kLevelMax))
            expected.outchn[ci].volOut = kLevelRepaired;
        // A toggle showing the level block may store an equal value again (0 for -0).
        for (float tvam_outchn::*f : {&tvam_outchn::phase, &tvam_outchn::enable}) {
            if (live.outchn[ci].*f == expected.outchn[ci].*f)
                expected.outchn[ci].*f = live.outchn[ci].*f;
        }
        // Drawing a crossover puts its fixed gain and type into the record (the amplifier takes them so).
        const std::pair<paramfilter tvam_outchn::*, float> xovers[] = {{&tvam_outchn::hpf, kHpfType},
                                                                       {&tvam_outchn::lpf, kLpfType}};
        for (const auto &x : xovers) {
            const paramfilter &l = live.outchn[ci].*x.first;
            paramfilter &e = expected.outchn[ci].*x.first;
            expect(std::memcmp(&l.gain, &e.gain, 4) == 0 || l.gain == kXoverGain,
                   "a crossover keeps its gain or takes -3 dB");
            expect(std::memcmp(&l.type, &e.type, 4) == 0 || l.type == x.second,
                   "a crossover keeps its type or takes its own");
            e.gain = l.gain;
            e.type = l.type;
        }
    }
    const auto *l = reinterpret_cast<const uint8_t *>(&live);
    const auto *e = reinterpret_cast<const uint8_t *>(&expected);
    for (size_t i = 0; i < sizeof(tvam_scene); ++i) {
        if (l[i] != e[i]) {
            fprintf(stderr, "scene byte %zu (channel %zu, byte %zu of its record) is %02x, arrived as %02x\n",
                    i, i / sizeof(tvam_outchn), i % sizeof(tvam_outchn), l[i], e[i]);
            expect(false, "the live scene is the arrived one, but for the repaired levels");
        }
    }
}

} // namespace fuzz
