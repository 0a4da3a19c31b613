// Renders each of the console's controls and windows to a PNG at the 1366 x 768 layout scale (the
// smallest laptop screen we design for), filled from the demo amplifier's tuning, so the look can be
// reviewed without running the console: the controls on their own, then the whole console and every
// window it opens in each of its languages. Usage: sorvanti-gallery <output folder>

#include "consoleresources.h"
#include "demotuning.h"
#include "layoutscale.h"
#include "usbctrl/deviceinfo.h"
#include "virtualamp.h"

#include "aboutform.h"
#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "eq/mhlpf.h"
#include "eqfitdialog.h"
#include "firmware/upgrade_firmware.h"
#include "languagetables.h"
#include "menuindex.h"
#include "scenes/mscenesmanager.h"
#include "storage/programfolder.h"
#include "tuning/channelmeasurements.h"
#include "sum/summedview.h"
#include "virtualhidbus.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mbtl.h"
#include "widgets/mcheckbox.h"
#include "widgets/mlabel.h"
#include "widgets/mvolume.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kScreenW = 1366;
constexpr int kScreenH = 768;
const QColor kBackdrop(16, 16, 16);

// Lays a widget out at its design size scaled to the layout, renders it and writes the file.
bool render(const QString &folder, const QString &name, QWidget *w, const QRect &design)
{
    w->setGeometry(layoutRect(design.x(), design.y(), design.width(), design.height()));
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    QApplication::processEvents();
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(kBackdrop);
    QPainter p(&img);
    w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = img.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// A row of small controls side by side on one canvas.
QWidget *controlsRow()
{
    auto *row = new QWidget;
    row->setAutoFillBackground(true);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, kBackdrop);
    row->setPalette(pal);
    int x = 10;
    auto place = [&](QWidget *w, int dw, int dh) {
        w->setParent(row);
        w->setGeometry(layoutRect(x, 10, dw, dh));
        x += dw + 20;
    };
    auto *title = new mLabel;
    title->setText(QStringLiteral("Delay"));
    title->setStyleSheet(QStringLiteral("color:white;font:bold 16px Arial;"));
    place(title, 120, 30);
    for (bool on : {false, true}) {
        auto *box = new mCheckBox;
        box->setText(on ? QStringLiteral("High 1") : QStringLiteral("BT Left"));
        box->setChecked(on);
        box->setTextColor(Qt::white); // what the channel strips give their enabled boxes
        place(box, 130, 26);
    }
    for (bool on : {false, true}) {
        auto *btl = new mBTL;
        btl->setAlignment(Qt::AlignCenter);
        btl->setChecked(on);
        place(btl, 69, 23);
    }
    for (double step : {1.0, 0.1, 0.01}) {
        auto *box = new filterinput_lineedit(nullptr, true);
        box->setStep(step);
        box->setRange(-10000, 30000);
        box->setStyleSheets(QString::fromLatin1(filterinput_lineedit::kDefaultNormalStyle),
                            QString::fromLatin1(filterinput_lineedit::kDefaultFocusStyle));
        box->setAlignment(Qt::AlignCenter);
        box->setValue(step >= 1 ? 12220 : step >= 0.1 ? 3.3 : 1.25);
        place(box, 90, 26);
    }
    return row;
}

// Renders a top-level window as it shows itself (it sizes and lays itself out when shown).
bool renderWindow(const QString &folder, const QString &name, QWidget *w)
{
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    QApplication::processEvents();
    const bool ok = w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(name));
    w->hide();
    return ok;
}

// The strips of the current model side by side, as the main window lays them out.
bool renderStripRow(const QString &folder)
{
    const int n = currentOutputChannelCount();
    const int a = n == 6 ? 90 : n == 8 ? 16 : n == 10 ? 8 : 2;
    QWidget row;
    row.setAutoFillBackground(true);
    QPalette pal = row.palette();
    pal.setColor(QPalette::Window, kBackdrop);
    row.setPalette(pal);
    for (int ci = 0; ci < n; ++ci) {
        auto *s = new outchn_main(&row);
        s->setIndex(ci);
        s->setChannelParam(&liveParam()->scene.outchn[ci]);
        s->adaptToDevice(false);
        s->setCurrent(ci == 2);
        s->setGeometry(layoutRect(ci * 1920 / n, 0, 1920 / n - a, 411));
        s->refresh();
        s->showLinkStyles();
    }
    return render(folder, QStringLiteral("channel_strips"), &row, QRect(0, 0, 1920, 411));
}

// The main window's commands that switch the language, and the names the pictures carry.
struct galleryLanguage {
    int command;
    const char *suffix;
};
constexpr galleryLanguage kLanguages[] = {{20, "en"}, {22, "zh"}, {21, "ru"}};

// A window of the console as the main window opens it with `command`; each secondary window closes
// again once drawn.
struct galleryWindow {
    const char *name;
    int command;
};
constexpr galleryWindow kWindows[] = {
    {"router_window", 2},           {"delay_window", 3}, {"scene_window", 1}, {"firmware_window", 11},
    {"remote_firmware_window", 14}, {"about_dialog", 13}};

QWidget *openedBy(ampform *win, int command)
{
    switch (command) {
    case 1:
        return win->sceneManager();
    case 2:
        return win->routerWindow();
    case 3:
        return win->delayWindow();
    case 11:
    case 14:
        return win->firmwareWindow();
    default:
        return win->aboutDialog();
    }
}

bool savePicture(const QString &folder, const QString &name, const QPixmap &picture)
{
    const bool saved = picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(name));
    return saved;
}

// Every secondary window, opened the way the user opens it, in the current language.
bool renderSecondaryWindows(const QString &folder, ampform *win, const QString &suffix)
{
    bool ok = true;
    for (const galleryWindow &shown : kWindows) {
        QWidget *w = openedBy(win, shown.command);
        w->setAttribute(Qt::WA_DontShowOnScreen);
        win->slot_indexSelected(shown.command, QString());
        QApplication::processEvents();
        ok &= savePicture(folder, QString::fromLatin1(shown.name) + QLatin1Char('_') + suffix, w->grab());
        w->close();
        QApplication::processEvents();
    }
    // What the device check puts up for a model this console does not serve; its words are fixed.
    QMessageBox notice(QMessageBox::Information, QStringLiteral("Tips"),
                       QStringLiteral("The Device is not matched"), QMessageBox::Ok, win);
    notice.setAttribute(Qt::WA_DontShowOnScreen);
    notice.show();
    QApplication::processEvents();
    ok &= savePicture(folder, QStringLiteral("mismatch_notice_") + suffix, notice.grab());
    notice.close();
    return ok;
}

// The summed view as an installer uses it: the three front-left speakers checked, delays proposed from
// their distances; then the midrange and woofer aligned around their crossover. It closes again once
// drawn, with every channel checked and no distance typed, as it opens.
bool renderSummedView(const QString &folder, ampform *win, const QString &suffix)
{
    win->slot_indexSelected(menuindex::CmdSummed, QString());
    summedview *v = win->summedView();
    QApplication::processEvents();
    constexpr int kFrontLeft[] = {0, 2, 4}; // tweeter, midrange, woofer
    constexpr const char *kDistances[] = {"120", "95", "88"};
    for (int ci = 0; ci < kChannelCount; ++ci)
        v->channelBox(ci)->setChecked(false);
    for (int k = 0; k < 3; ++k) {
        v->channelBox(kFrontLeft[k])->setChecked(true);
        v->distanceEdit(kFrontLeft[k])->setText(QLatin1String(kDistances[k]));
    }
    v->proposeFromDistances();
    QApplication::processEvents();
    bool ok = savePicture(folder, QStringLiteral("summed_view_") + suffix, v->grab());
    for (int k = 0; k < 2; ++k) {
        const int ci = kFrontLeft[2 - k];
        v->pairBox(k)->setCurrentIndex(ci);
        emit v->pairBox(k)->activated(ci);
    }
    v->proposeForPair();
    QApplication::processEvents();
    ok &= savePicture(folder, QStringLiteral("summed_view_pair_") + suffix, v->grab());
    for (int ci = 0; ci < kChannelCount; ++ci) {
        v->channelBox(ci)->setChecked(true);
        v->distanceEdit(ci)->clear();
    }
    v->close();
    QApplication::processEvents();
    return ok;
}

// The whole console on the demo amplifier, synchronised, at both screen sizes and in every language,
// and each of its windows at the smaller size.
bool renderConsole(const QString &folder)
{
    QTemporaryDir files; // config.dat and q7.dat of this run
    setProgramFolderOverride(files.path());
    sim::VirtualAmp amp(kPidWholeImage, 0x6A00A331, 0x00010203, true);
    sim::seedDemoTuning(amp);
    setHidSeam(sim::VirtualHidBus::seam());
    ampform *win = ampform::instance();
    win->setAttribute(Qt::WA_DontShowOnScreen);
    win->show();
    QElapsedTimer clock;
    clock.start();
    while (!win->topBar()->isSynchronised() && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!win->topBar()->isSynchronised()) {
        std::printf("FAILED the console did not synchronise\n");
        return false;
    }
    bool ok = true;
    for (const galleryLanguage &lang : kLanguages) {
        const QString suffix = QString::fromLatin1(lang.suffix);
        win->slot_indexSelected(lang.command, QString());
        for (QSize sz : {QSize(1920, 1080), QSize(kScreenW, kScreenH)}) {
            win->resize(sz);
            QApplication::processEvents();
            const QString name =
                QStringLiteral("console_%1x%2_%3").arg(sz.width()).arg(sz.height()).arg(suffix);
            ok &= savePicture(folder, name, win->grab());
        }
        ok &= renderSecondaryWindows(folder, win, suffix);
        ok &= renderSummedView(folder, win, suffix);
    }
    win->slot_indexSelected(kLanguages[0].command, QString());
    amp.unplug();
    QApplication::processEvents();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // A review tool: its language choice and files never reach the user's own, nor a console's beside it.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
    setProgramFolderOverride(scratch.path());
    initConsoleResources();
    LanguageTables::instance().setLangMap(0);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    // The demo amplifier's tuning, as the console would hold it after synchronising.
    {
        sim::VirtualAmp amp;
        sim::seedDemoTuning(amp);
        *liveParam() = amp.image();
    }
    applyModelChannelCounts(liveParam()->sys.modelId);
    setLayoutSize(kScreenW, kScreenH);

    bool ok = true;
    mVolume master(-40.0f, 6.0f);
    master.setValue(-12.0f);
    ok &= render(folder, QStringLiteral("volume_master"), &master, QRect(0, 0, 132, 150));
    mVolume channel(-40.0f, 0.0f);
    channel.setValue(-9.5f);
    ok &= render(folder, QStringLiteral("volume_channel"), &channel, QRect(0, 0, 110, 130));

    eqSet modes;
    ok &= render(folder, QStringLiteral("eq_mode_buttons"), &modes, QRect(0, 0, 260, 40));
    eqSet bypassed;
    bypassed.setBypassShown(true);
    ok &= render(folder, QStringLiteral("eq_mode_buttons_bypass"), &bypassed, QRect(0, 0, 260, 40));

    std::unique_ptr<QWidget> row(controlsRow());
    ok &= render(folder, QStringLiteral("small_controls"), row.get(), QRect(0, 0, 1080, 50));

    eqwin graph;
    graph.bindParams(liveParam(), kChannelCount);
    graph.resize(layoutRect(0, 0, 1700, 280).size());
    graph.showChannels();
    graph.setChannel(2);
    for (int ci : {0, 4, 8})
        graph.channelButton(ci)->setOn(true);
    graph.refreshAll();
    ok &= render(folder, QStringLiteral("eq_graph"), &graph, QRect(0, 0, 1700, 280));

    // The graph with a measurement of our own on the current channel, a car target and the predicted curve.
    QTemporaryDir measurementsDir;
    channelMeasurements store(measurementsDir.path());
    QByteArray measured = "* gallery response, driver's seat\n";
    for (double f = 20; f <= 20000.0001; f *= std::pow(2.0, 1.0 / 48)) {
        const double db = 82 + 7 / (1 + std::pow(f / 60, 2)) - 14 / (1 + std::pow(f / 45, -4)) +
                          5 * std::exp(-std::pow(std::log2(f / 170) / 0.18, 2)) -
                          4 * std::exp(-std::pow(std::log2(f / 2600) / 0.35, 2)) + 1.2 * std::sin(f / 700.0) -
                          (f > 9000 ? 6 * std::log2(f / 9000) : 0.0);
        measured += QByteArray::number(f, 'f', 2) + ' ' + QByteArray::number(db, 'f', 2) + '\n';
    }
    store.attachBytes(2, measured);
    eqwin measuredGraph;
    measuredGraph.bindParams(liveParam(), kChannelCount);
    measuredGraph.setMeasurements(&store);
    measuredGraph.measuredLayer().setTarget(targetCurve::car());
    measuredGraph.resize(layoutRect(0, 0, 1700, 280).size());
    measuredGraph.showChannels();
    measuredGraph.setChannel(2);
    measuredGraph.refreshAll();
    ok &= render(folder, QStringLiteral("eq_graph_measured"), &measuredGraph, QRect(0, 0, 1700, 280));
    eqfitdialog fit;
    fit.setTarget(targetCurve::car());
    fit.setSubject(2, liveParam()->scene.outchn[2], *store.response(2), false);
    ok &= renderWindow(folder, QStringLiteral("fit_window"), &fit);

    eqParam bands;
    bands.setChannelIndex(2);
    bands.setBandRecords(liveParam()->scene.outchn[2].peq);
    bands.loadBands();
    ok &= render(folder, QStringLiteral("eq_bands"), &bands, QRect(0, 0, 1620, 300));
    mHlpf hpf;
    hpf.setTitle(getLangText(QStringLiteral("hpf")));
    hpf.bindFilter(kFilterHpf, &liveParam()->scene.outchn[2].hpf);
    ok &= render(folder, QStringLiteral("crossover_hpf"), &hpf, QRect(0, 0, 179, 130));

    ok &= renderStripRow(folder);
    outchn_delay delay;
    delay.setChannelParams(liveParam()->scene.outchn);
    delay.adaptToDevice(false);
    ok &= renderWindow(folder, QStringLiteral("delay_window"), &delay);
    outchn_router router;
    router.setChannelParams(liveParam()->scene.outchn);
    router.adaptToDevice(false);
    router.refresh();
    ok &= renderWindow(folder, QStringLiteral("router_window"), &router);

    ok &= renderConsole(folder);

    return ok ? 0 : 1;
}
