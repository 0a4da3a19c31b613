// `eq fit` and `eq import --fit` of the command-line tool on the virtual amplifier: the fitted bands
// reach the amplifier (and the Link EQ partner), a dry run sends nothing, every bad option or file is
// refused before anything is sent, and a filter file with shelves comes in within the deviation the tool
// reports, measured here against the file's filters computed from the textbook formulas.

#include "clirig.h"
#include "dspmath/magnitudegrid.h"
#include "storage/linktables.h"
#include "usbctrl/dspctrlservice.h"

#include "testimages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The amplifier's fixed waits, shortened: no test waits a second after a command.
constexpr double kPauseScale = 0.001;

// Qualified by the fixture's process folder, so a name used in a _data function and again in a
// test body gives the same path.
QString pathIn(const char *name)
{
    return QDir(testfixture::processFolder()).filePath(QLatin1String(name));
}

// Builds a text response of "frequency;level" lines around 75 dB after one "*" line. It has a bump
// reaching 80 dB at 900 Hz and a dip reaching 72 dB at 3000 Hz, which gives the fit something to
// flatten.
QByteArray bumpyMeasurement()
{
    QByteArray text = "* test response\n";
    // Steps of 1/48 octave give 479 points, the last near 19.9 kHz. The smallest step, at 20 Hz,
    // is about 0.29 Hz, so two decimals still keep the frequencies strictly rising.
    for (double f = 20; f <= 20000.0001; f *= std::pow(2.0, 1.0 / 48)) {
        const double db = 75 + 5 * std::exp(-std::pow(std::log2(f / 900) / 0.25, 2)) -
                          3 * std::exp(-std::pow(std::log2(f / 3000) / 0.5, 2));
        text += QByteArray::number(f, 'f', 2) + ';' + QByteArray::number(db, 'f', 3) + '\n';
    }
    return text;
}

// One biquad of the audio EQ cookbook at 48 kHz, in dB at f: the file's filters, written out again here.
double cookbookDb(const char *type, double f0, double gainDb, double q, double f)
{
    // a is the square root of the linear gain, because the peak and shelf formulas apply it twice:
    // for -14 dB a is about 0.447, and a * a is about 0.2, which is -14 dB again.
    const double w0 = 2 * kPi * f0 / 48000, c = std::cos(w0), a = std::pow(10.0, gainDb / 40);
    const double alpha = std::sin(w0) / (2 * q), sa = 2 * std::sqrt(a) * alpha;
    double b[3], d[3];
    // Wrapped in QByteArray to compare the text, not the pointers. A type other than LS or HP
    // falls through to the peak formulas, so a misspelt type would be computed as a peak.
    if (QByteArray(type) == "LS") {
        const double bb[] = {a * ((a + 1) - (a - 1) * c + sa), 2 * a * ((a - 1) - (a + 1) * c),
                             a * ((a + 1) - (a - 1) * c - sa)};
        const double dd[] = {(a + 1) + (a - 1) * c + sa, -2 * ((a - 1) + (a + 1) * c),
                             (a + 1) + (a - 1) * c - sa};
        std::copy(bb, bb + 3, b);
        std::copy(dd, dd + 3, d);
    } else if (QByteArray(type) == "HP") {
        // The high-pass has no gain term: gainDb is ignored and only f0 and q shape it.
        const double bb[] = {(1 + c) / 2, -(1 + c), (1 + c) / 2};
        const double dd[] = {1 + alpha, -2 * c, 1 - alpha};
        std::copy(bb, bb + 3, b);
        std::copy(dd, dd + 3, d);
    } else {
        // At f0 the ratio of the two sides comes to a * a, the full gain; far from f0 it tends to
        // 1, or 0 dB.
        const double bb[] = {1 + alpha * a, -2 * c, 1 - alpha * a};
        const double dd[] = {1 + alpha / a, -2 * c, 1 - alpha / a};
        std::copy(bb, bb + 3, b);
        std::copy(dd, dd + 3, d);
    }
    // This is the delay of one sample, z to the power -1, so b[1] and d[1] take it once and b[2]
    // and d[2] twice. The coefficients need no division by d[0], since a common factor cancels in
    // the ratio.
    const std::complex<double> z = std::polar(1.0, -2 * kPi * f / 48000);
    return 20 *
           std::log10(std::abs(b[0] + b[1] * z + b[2] * z * z) / std::abs(d[0] + d[1] * z + d[2] * z * z));
}

} // namespace

class tst_cli_eqfit : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;

private slots:
    void initTestCase() { dspctrlservice::setPauseScale(kPauseScale); }
    void fitSendsTheBands();
    void refusals_data();
    void refusals();
    void shelvesWithinTheReportedDeviation();
};

// Removes the configuration file that shelvesWithinTheReportedDeviation writes, so it does not
// carry over. The result is ignored because the file is usually not there.
void tst_cli_eqfit::initTest()
{
    QFile::remove(QDir(testfixture::programFolder()).filePath(QLatin1String(kConfigFileName)));
}

// Runs the same arguments twice, first with --dry-run and then for real. The dry report serves as
// the reference for the second run, whose bands are then compared with the amplifier's image.
void tst_cli_eqfit::fitSendsTheBands()
{
    auto amp = demoTunedAmp(kPidWholeImage);
    const QString file = pathIn("bumpy.txt");
    QVERIFY(writeRaw(file, bumpyMeasurement()));
    const QStringList args = {"--json",    "eq",          "fit",      "--measurement", file,
                              "--channel", "1",           "--target", "flat",          "--range",
                              "100-10000", "--max-boost", "3",        "--smoothing",   "1/12"};
    const cliResult dry = runCliWith(args + QStringList{"--dry-run"});
    QVERIFY2(dry.code == kExitOk, qPrintable(dry.err + dry.out));
    // Must be checked before the real run, which does send changes to the same amplifier.
    QCOMPARE(changingRequests(*amp), 0);
    const QJsonObject report = dry.json();
    QVERIFY(report.value("after").toObject().value("rmsDb").toDouble() <
            report.value("before").toObject().value("rmsDb").toDouble());
    QCOMPARE(report.value("range").toArray(), QJsonArray({100.0, 10000.0}));
    QVERIFY(report.value("bandsUsed").toInt() > 0);
    // No band boosts beyond --max-boost.
    for (const QJsonValue &b : report.value("bands").toArray())
        QVERIFY(b.toObject().value("gain").toDouble() <= 3.0 + 1e-6);

    const cliResult r = runCliWith(args);
    QVERIFY2(r.code == kExitOk, qPrintable(r.err));
    const QJsonArray bands = r.json().value("bands").toArray();
    QCOMPARE(bands, report.value("bands").toArray()); // the same input, the same bands
    // Command-line channel 1 is outchn[0]. QCOMPARE on doubles tolerates only about one part in
    // 10^12, so the report has to give the values as held, not rounded for display.
    for (int b = 0; b < kPeqBands; ++b) {
        const paramfilter &held = amp->image().scene.outchn[0].peq[b];
        QCOMPARE(double(held.gain), bands.at(b).toObject().value("gain").toDouble());
        QCOMPARE(double(held.freq), bands.at(b).toObject().value("freq").toDouble());
    }
}

// Each row gives the arguments and a piece of text the error output must contain. Only paths are
// named here; refusals() writes the files before it runs the tool.
void tst_cli_eqfit::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    const QString good = pathIn("good.txt"), falling = pathIn("falling.txt");
    QTest::addRow("no measurement") << QStringList{"eq", "fit", "--channel", "1"} << "usage";
    QTest::addRow("two measurements")
        << QStringList{"eq", "fit", "--measurement", good, "--measurement", good, "--channel", "1"}
        << "usage";
    QTest::addRow("measurement refused")
        << QStringList{"eq", "fit", "--measurement", falling, "--channel", "1"} << "line 2";
    // No test writes nothing.txt, so the path stays missing.
    QTest::addRow("missing measurement")
        << QStringList{"eq", "fit", "--measurement", pathIn("nothing.txt"), "--channel", "1"} << "not read";
    QTest::addRow("bad range") << QStringList{"eq",        "fit", "--measurement", good,
                                              "--channel", "1",   "--range",       "5k"}
                               << "--range";
    // 1000 to 1050 Hz is about 0.07 octave; a third of an octave from 1000 Hz would reach about
    // 1260 Hz.
    QTest::addRow("narrow range") << QStringList{"eq",        "fit", "--measurement", good,
                                                 "--channel", "1",   "--range",       "1000-1050"}
                                  << "third of an octave";
    QTest::addRow("bad boost") << QStringList{"eq",        "fit", "--measurement", good,
                                              "--channel", "1",   "--max-boost",   "20"}
                               << "--max-boost";
    QTest::addRow("bad smoothing") << QStringList{"eq",        "fit", "--measurement", good,
                                                  "--channel", "1",   "--smoothing",   "1/0"}
                                   << "--smoothing";
    // The measurement is good and the target is the bad file, so the message has to blame the
    // target. --target thus takes a file as well as the word "flat".
    QTest::addRow("target file refused")
        << QStringList{"eq", "fit", "--measurement", good, "--channel", "1", "--target", falling} << "target";
    QTest::addRow("channel past the model's")
        << QStringList{"eq", "fit", "--measurement", good, "--channel", "13"} << "no channel";
    QTest::addRow("shelves without --fit")
        << QStringList{"eq", "import", pathIn("shelves.txt"), "--channel", "1"} << "add --fit";
}

// The exit code alone would not tell one refusal from another, so the message is checked too. The
// request count then shows that the refusal came before any change.
void tst_cli_eqfit::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    auto amp = demoTunedAmp(kPidWholeImage);
    QVERIFY(writeRaw(pathIn("good.txt"), bumpyMeasurement()));
    // The frequency falls from 100 to 90 on the second line, which is the line number the
    // "measurement refused" row expects.
    QVERIFY(writeRaw(pathIn("falling.txt"), "100 80\n90 80\n1000 80\n"));
    QVERIFY(writeRaw(pathIn("shelves.txt"), "Filter 1: ON LS Fc 100 Hz Gain 3 dB Q 0.7\n"));
    const cliResult r = runCliWith(args);
    QCOMPARE(r.code, kExitRefused);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    QCOMPARE(changingRequests(*amp), 0);
}

// Imports a file the bands cannot copy one to one, then recomputes the largest error independently
// and holds it against the figure the tool printed.
void tst_cli_eqfit::shelvesWithinTheReportedDeviation()
{
    QVERIFY(
        writeRaw(QDir(testfixture::programFolder()).filePath(QLatin1String(kConfigFileName)), QByteArray()));
    auto amp = demoTunedAmp(kPidWholeImage);
    const QString file = pathIn("shelves.txt");
    QVERIFY(writeRaw(file, "Preamp: -5 dB\n"
                           "Filter 1: ON LS Fc 120 Hz Gain 5.0 dB Q 0.71\n"
                           "Filter 2: ON PK Fc 400 Hz Gain -14.0 dB Q 3\n" // beyond the bands' range
                           "Filter 3: ON HP Fc 25 Hz\n"
                           "Filter 4: ON PK Fc 3000 Hz Gain 2.5 dB Q 1.5\n"));
    const cliResult r = runCliWith({"--json", "eq", "import", file, "--channel", "2", "--fit"});
    QVERIFY2(r.code == kExitOk, qPrintable(r.err + r.out));
    QVERIFY(r.json().value("fitted").toBool());
    const double reported = r.json().value("deviation").toObject().value("maxDb").toDouble();
    // Without this ceiling a very poor fit would pass as long as the tool reported it honestly.
    QVERIFY2(reported < 1.5, qPrintable(QString::number(reported)));

    // What the amplifier now holds, as the graph's model evaluates it, against the file's filters.
    std::vector<double> freqs;
    // 240 points, 24 to the octave.
    for (double f = 20; f <= 20000.0001; f *= std::pow(2.0, 1.0 / 24))
        freqs.push_back(f);
    const magnitudeGrid grid(freqs);
    // With level and crossovers left out, the bands alone must match the filters, the 25 Hz
    // high-pass included. The file's -5 dB preamp is likewise absent from the sum below.
    chainParts bandsOnly;
    bandsOnly.level = bandsOnly.crossovers = false;
    bandsOnly.honourBypass = false;
    const std::vector<double> held = grid.channel(amp->image().scene.outchn[1], bandsOnly);
    double worst = 0;
    for (size_t i = 0; i < freqs.size(); ++i) {
        const double f = freqs[i];
        // Filters in series multiply, so their dB values add. These numbers repeat the text
        // written above and must change with it; the high-pass line gives no Q, so 1/sqrt(2) is
        // used here.
        const double file = cookbookDb("LS", 120, 5, 0.71, f) + cookbookDb("PK", 400, -14, 3, f) +
                            cookbookDb("HP", 25, 0, 1 / std::sqrt(2.0), f) +
                            cookbookDb("PK", 3000, 2.5, 1.5, f);
        worst = std::max(worst, std::abs(held[i] - file));
    }
    // One-sided: a deviation reported too large passes, one reported too small by more than 0.05
    // dB fails. A missing maxDb reads as 0 and would leave only that 0.05 dB.
    QVERIFY2(worst <= reported + 0.05,
             qPrintable(QStringLiteral("%1 dB against %2 reported").arg(worst).arg(reported)));
}

SORVANTI_TEST_GUILESS_MAIN(tst_cli_eqfit)
#include "tst_cli_eqfit.moc"
