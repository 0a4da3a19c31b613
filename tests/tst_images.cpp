// The console styles its windows with images from the resources. A name that is missing there fails
// quietly at run time (a style sheet just draws nothing), so every name is checked here: the full set the
// console uses, and whatever name the sources mention.

#include "consoleresources.h"
#include "testfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kPrefix = QStringLiteral(":/res/imgs/");
const QSize kKnobSource(150, 150);

const char *const kImageNames[] = {
    "Bg.png",
    "sorvanti.png",
    "SorvantiEqWinBg.png",
    "hui1.png",
    "EQ.png",
    "EQ_blue.png",
    "EQ_red.png",
    "EQ_orange.png",
    "EQ_green.png",
    "EQ_purple.png",
    "EQ_yellow.png",
    "lan.png",
    "SS0.png",
    "XX0.png",
    "kuang.png",
    "switch.png",
    "checkbox0.png",
    "checkbox1.png",
    "BTL0.png",
    "BTL1.png",
    "min0.png",
    "max0.png",
    "close0.png",
    "volon.png",
    "volclose.png",
    "PASS.png",
    "Selected.png",
    // The check box names its images without extension and relies on the loader to find the PNG.
    "checkbox0",
    "checkbox1",
};

// A fully transparent image loads fine but shows nothing: as bad as a missing one.
bool hasVisiblePixel(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

class tst_images : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyImageLoads_data();
    void everyImageLoads();
    void namesInSourcesLoad();
    void knobSourceIsRound150();
};

void tst_images::initTestCase()
{
    initConsoleResources();
}

void tst_images::everyImageLoads_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : kImageNames)
        QTest::addRow("%s", name) << QString::fromLatin1(name);
}

void tst_images::everyImageLoads()
{
    QFETCH(QString, name);
    const QImage image(kPrefix + name);
    QVERIFY2(!image.isNull(), qPrintable(kPrefix + name + QStringLiteral(" does not load")));
    QVERIFY2(hasVisiblePixel(image), qPrintable(name + QStringLiteral(" is fully transparent")));
}

// Scans the application's sources rather than trusting the list above, so an image named by new code
// without being added to the resources fails here instead of showing a blank button.
void tst_images::namesInSourcesLoad()
{
    const QString root = QStringLiteral(SORVANTI_SOURCE_DIR "/amp");
    QVERIFY2(QFileInfo(root).isDir(), qPrintable(root + QStringLiteral(" is not a folder")));

    const QRegularExpression pngName(QStringLiteral("[A-Za-z0-9_]+\\.png"));
    const QRegularExpression bareName(QStringLiteral("\\bcheckbox[01]\\b"));
    QStringList missing;
    int filesRead = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path + QStringLiteral(" cannot be read")));
        ++filesRead;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression *re : {&pngName, &bareName}) {
            auto match = re->globalMatch(text);
            while (match.hasNext()) {
                const QString name = match.next().captured(0);
                if (QImage(kPrefix + name).isNull())
                    missing
                        << QStringLiteral("%1 (named in %2)").arg(name, QDir(root).relativeFilePath(path));
            }
        }
    }
    QVERIFY2(filesRead > 0, "no source files found under amp/");
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the resources: ") + missing.join(", ")));
}

// The knob draws from a 150 x 150 source area and turns it: a different size would crop or shrink the
// face, and opaque corners would swing outside the knob's ring while it turns.
void tst_images::knobSourceIsRound150()
{
    const QImage knob = QImage(kPrefix + QStringLiteral("switch.png")).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(knob.size(), kKnobSource);
    const int last = kKnobSource.width() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        QCOMPARE(qAlpha(knob.pixel(corner)), 0);
}

SORVANTI_TEST_MAIN(tst_images)
#include "tst_images.moc"
