// Draws every image the console shows and writes them as PNG files into the folder given as the first
// argument (res/imgs/ in the repository). A second, optional argument names a review sheet showing all of
// them in place. Runs headless (QT_QPA_PLATFORM=offscreen); the same input gives byte-identical files.

#include "contactsheet.h"
#include "faces.h"
#include "icons.h"

#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <utility>
#include <vector>

using namespace imagegen;

namespace {

// 96 dpi, written into every file; left alone it would follow the screen of whoever runs the tool and make
// the bytes differ from machine to machine.
const int kDotsPerMeter = 3780;

std::vector<std::pair<QString, QImage>> drawAll()
{
    return {
        {QStringLiteral("Bg.png"), drawBackground()},
        {QStringLiteral("sorvanti.png"), drawLogo()},
        {QStringLiteral("SorvantiEqWinBg.png"), drawWatermark()},
        {QStringLiteral("hui1.png"), faceImage(kFaceSize, kGreyFace)},
        {QStringLiteral("EQ.png"), faceImage(kFaceSize, kHighlightFace)},
        {QStringLiteral("EQ_blue.png"), faceImage(kFaceSize, kBlueFace)},
        {QStringLiteral("EQ_red.png"), faceImage(kFaceSize, kRedFace)},
        {QStringLiteral("EQ_orange.png"), faceImage(kFaceSize, kOrangeFace)},
        {QStringLiteral("EQ_green.png"), faceImage(kFaceSize, kGreenFace)},
        {QStringLiteral("EQ_purple.png"), faceImage(kFaceSize, kPurpleFace)},
        {QStringLiteral("EQ_yellow.png"), faceImage(kFaceSize, kYellowFace)},
        {QStringLiteral("lan.png"), faceImage(kFaceSize, kPhaseFace)},
        {QStringLiteral("SS0.png"), drawMuteFace(kMuteSize, kSoundingFace, false)},
        {QStringLiteral("XX0.png"), drawMuteFace(kMuteSize, kMutedFace, true)},
        {QStringLiteral("kuang.png"), drawField()},
        {QStringLiteral("switch.png"), drawKnob()},
        {QStringLiteral("checkbox0.png"), drawCheckBox(false)},
        {QStringLiteral("checkbox1.png"), drawCheckBox(true)},
        {QStringLiteral("BTL0.png"), drawBridge(false)},
        {QStringLiteral("BTL1.png"), drawBridge(true)},
        {QStringLiteral("min0.png"), drawWindowButton(windowButton::minimise)},
        {QStringLiteral("max0.png"), drawWindowButton(windowButton::maximise)},
        {QStringLiteral("close0.png"), drawWindowButton(windowButton::close)},
        {QStringLiteral("volon.png"), drawMuteFace(kMasterMuteSize, kSoundingFace, false)},
        {QStringLiteral("volclose.png"), drawMasterMuted()},
        {QStringLiteral("PASS.png"), drawListArrow()},
        {QStringLiteral("Selected.png"), drawSliderHandle()},
    };
}

bool savePng(QImage image, const QString &path, QTextStream &err)
{
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    if (image.save(path, "PNG"))
        return true;
    err << "cannot write " << path << '\n';
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // The font database, and with it the logo's letters, needs the GUI application.
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: sorvanti-imagegen <output folder> [review sheet.png]\n";
        return 2;
    }

    // A substitute font would change the logo without anyone noticing; refuse instead.
    const QFont font = brandFont(20);
    if (QFontInfo(font).family() != font.family()) {
        err << "the font \"" << font.family() << "\" is not installed (tools/setup.sh installs it)\n";
        return 1;
    }

    const QDir out(args.at(1));
    if (!out.mkpath(QStringLiteral("."))) {
        err << "cannot create " << out.path() << '\n';
        return 1;
    }

    QHash<QString, QImage> images;
    for (const auto &entry : drawAll()) {
        if (!savePng(entry.second, out.filePath(entry.first), err))
            return 1;
        images.insert(entry.first, entry.second);
    }
    if (args.size() == 3 && !savePng(contactSheet(images).render(), args.at(2), err))
        return 1;
    return 0;
}
