// `sum` and `delays` of the command-line tool against the virtual amplifier: the summed response on its
// 1/24-octave grid checked against sums written here from their textbook formulas, with measurements
// given as files; delays from distances by hand-computed rows, up to the delay window's end and a step
// past it; and every refusal sending nothing.

#include "clirig.h"
#include "dspmath/chaingrid.h"
#include "testimages.h"
#include "tuning/channelmeasurements.h"
#include "tuning/echotext.h"
#include "usbctrl/dspctrlservice.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>
#include <complex>

namespace {

constexpr uint32_t kTenChannels = 0x6A00A331;
constexpr double kPauseScale = 0.001;
constexpr double kPi = 3.14159265358979323846;
constexpr double kToleranceDb = 0.01;
constexpr double kMeasuredToleranceDb = 0.05; // the measurement's 3 decimals and its interpolation
constexpr double kToleranceDeg = 0.1;
// Below this the sum is a null: its exact depth is rounding.
constexpr double kNullDb = -60;
// The measurements below span 100 Hz .. 10 kHz: their outermost points at 1/12 octave through 1 kHz.
const double kMeasuredLowHz = 1000 * std::exp2(-39 / 12.0);
const double kMeasuredHighHz = 1000 * std::exp2(39 / 12.0);

QString pathIn(const char *name)
{
    return QDir(testfixture::processFolder()).filePath(QLatin1String(name));
}

// Channels 1 and 2 play flat, as the demo tunes the others: level 0 dB, no delay, both crossovers off,
// every band at 0 dB.
std::unique_ptr<sim::VirtualAmp> twoFlatChannels(double delayMs2)
{
    auto amp = demoTunedAmp(kPidWholeImage, kTenChannels);
    tvam_param image = amp->image();
    for (int ci : {0, 1}) {
        tvam_outchn &c = image.scene.outchn[ci];
        c.volOut = 0.0f;
        c.phase = 0.0f;
        c.delay = 0.0f;
        c.hpf.enable = 0.0f;
        c.lpf.enable = 0.0f;
        for (paramfilter &b : c.peq)
            b.gain = 0.0f;
    }
    image.scene.outchn[1].delay = float(delayMs2);
    amp->setImage(image);
    return amp;
}

// A measurement program's export: a point every 1/12 octave from `low` to `high`, the level `db`, and
// (when given) the phase of a pure delay of `delayMs`, wrapped.
QByteArray measurementText(double low, double high, double db, bool withPhase, double delayMs)
{
    QByteArray text = "* synthetic speaker\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (int k = -120; k <= 120; ++k) {
        const double f = 1000 * std::exp2(k / 12.0);
        if (f < low || f > high)
            continue;
        text += QByteArray::number(f, 'f', 3) + ' ' + QByteArray::number(db, 'f', 3);
        if (withPhase)
            text += ' ' + QByteArray::number(std::remainder(-360 * f * delayMs / 1000, 360.0), 'f', 2);
        text += '\n';
    }
    return text;
}

// 1 + e^{-j 2 pi f t}, scaled: two equal speakers, the second t ms later.
std::complex<double> twoSpeakers(double hz, double gainA, double ms)
{
    return gainA + std::polar(1.0, -2 * kPi * hz * ms / 1000);
}

} // namespace

class tst_cli_sum : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void summedResponse_data();
    void summedResponse();
    void sumRefusals_data();
    void sumRefusals();
    void damagedKeptCopy();
    void delaysFromDistances_data();
    void delaysFromDistances();
    void delayRefusals_data();
    void delayRefusals();
};

void tst_cli_sum::initTestCase()
{
    dspctrlservice::setPauseScale(kPauseScale);
}

void tst_cli_sum::summedResponse_data()
{
    QTest::addColumn<double>("electricalDelayMs"); // channel 2's delay on the amplifier
    QTest::addColumn<QByteArray>("measurement");   // channel 1's measurement file, or none
    QTest::addColumn<double>("gainA");             // what channel 1 plays at, in the sum
    QTest::addColumn<double>("arrivalMs");         // channel 2 against channel 1
    QTest::addColumn<double>("lowHz");             // where the sum is known
    QTest::addColumn<double>("highHz");
    QTest::addColumn<bool>("minimumPhase");
    QTest::addColumn<bool>("attached"); // the measurement attached in the console, not given as a file

    QTest::addRow("two equal channels in phase: +6 dB")
        << 0.0 << QByteArray() << 1.0 << 0.0 << 20.0 << 20000.0 << false << false;
    QTest::addRow("1 ms on one: the first null at 500 Hz")
        << 1.0 << QByteArray() << 1.0 << 1.0 << 20.0 << 20000.0 << false << false;
    // The measured speaker arrives 1 ms late: the same comb (either of two equal speakers may be the late
    // one), from the measurement's phase.
    QTest::addRow("measured with phase") << 0.0 << measurementText(100, 10000, 0.0, true, 1.0) << 1.0 << 1.0
                                         << kMeasuredLowHz << kMeasuredHighHz << false << false;
    QTest::addRow("attached in the console") << 0.0 << measurementText(100, 10000, 0.0, true, 1.0) << 1.0
                                             << 1.0 << kMeasuredLowHz << kMeasuredHighHz << false << true;
    // Half the level, taken as it is (never normalised), its phase the minimum phase of a flat level: 0.
    QTest::addRow("measured without phase") << 0.0 << measurementText(100, 10000, -6.0206, false, 0.0) << 0.5
                                            << 0.0 << kMeasuredLowHz << kMeasuredHighHz << true << false;
}

void tst_cli_sum::summedResponse()
{
    QFETCH(double, electricalDelayMs);
    QFETCH(QByteArray, measurement);
    QFETCH(double, gainA);
    QFETCH(double, arrivalMs);
    QFETCH(double, lowHz);
    QFETCH(double, highHz);
    QFETCH(bool, minimumPhase);
    QFETCH(bool, attached);
    auto amp = twoFlatChannels(electricalDelayMs);
    QStringList args{"--json", "sum", "--channels", "1,2"};
    channelMeasurements kept;
    const auto forget = qScopeGuard([&kept] { kept.clear(0); });
    if (attached) {
        QVERIFY(kept.attachBytes(0, measurement).ok());
    } else if (!measurement.isEmpty()) {
        const QString file = pathIn("speaker.txt");
        QVERIFY(writeRaw(file, measurement));
        args << "--measurement" << QStringLiteral("1=") + file;
    }
    amp->clearWireLog();
    const cliResult r = runCliWith(args);
    QVERIFY2(r.code == kExitOk, qPrintable(r.out + r.err));
    QCOMPARE(changingRequests(*amp), 0);
    const QJsonObject doc = r.json();
    QCOMPARE(doc.value("channels").toArray(), QJsonArray({1, 2}));
    QCOMPARE(doc.value("pointsPerOctave").toInt(), 24);
    QCOMPARE(doc.value("measurements").toArray().size(), measurement.isEmpty() ? 0 : 1);
    if (!measurement.isEmpty()) {
        const QJsonObject used = doc.value("measurements").toArray().at(0).toObject();
        QCOMPARE(used.value("minimumPhase").toBool(), minimumPhase);
        QCOMPARE(used.value("attached").toBool(), attached);
    }
    const bool noted = doc.value("notes").toArray().contains(
        QStringLiteral("channel 1 was measured without phase: its phase is taken as minimum phase, which "
                       "leaves out its delay"));
    QCOMPARE(noted, minimumPhase);

    // Every point of the 1/24-octave grid through 1 kHz where the sum is known, and none other.
    const QJsonArray points = doc.value("points").toArray();
    int expected = 0;
    for (int k = -200; k <= 200; ++k) {
        const double f = 1000 * std::exp2(k / 24.0);
        if (f >= lowHz - 1e-6 && f <= highHz + 1e-6 && f >= 20 && f <= 20000)
            ++expected;
    }
    QCOMPARE(points.size(), expected);
    const double tolerance = measurement.isEmpty() ? kToleranceDb : kMeasuredToleranceDb;
    for (const QJsonValue &v : points) {
        const QJsonObject p = v.toObject();
        const double hz = p.value("hz").toDouble();
        QCOMPARE(std::round(24 * std::log2(hz / 1000) * 1e6) / 1e6, std::round(24 * std::log2(hz / 1000)));
        const std::complex<double> want = twoSpeakers(hz, gainA, arrivalMs);
        const double wantDb = 20 * std::log10(std::abs(want));
        const double db = p.value("db").toDouble();
        if (wantDb < kNullDb) {
            QVERIFY2(db < kNullDb, qPrintable(QStringLiteral("%1 Hz: %2 dB").arg(hz).arg(db)));
            continue;
        }
        QVERIFY2(std::abs(db - wantDb) < tolerance,
                 qPrintable(QStringLiteral("%1 Hz: %2 dB, expected %3").arg(hz).arg(db).arg(wantDb)));
        // The angle between the two, away from the nulls where it turns over.
        if (wantDb > kNullDb / 3) {
            const double deg = p.value("deg").toDouble();
            const double off = std::remainder(deg - std::arg(want) * 180 / kPi, 360.0);
            QVERIFY2(std::abs(off) < kToleranceDeg * (measurement.isEmpty() ? 1 : 20),
                     qPrintable(QStringLiteral("%1 Hz: %2 degrees off").arg(hz).arg(off)));
        }
    }
}

void tst_cli_sum::sumRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file"); // written as speaker.txt first when not empty
    QTest::addColumn<QString>("error");
    const QString file = pathIn("speaker.txt");
    const QByteArray good = measurementText(100, 10000, 80, true, 0.5);
    QTest::addRow("no channels")
        << QStringList{"sum"} << QByteArray()
        << "usage: sorvanti-cli sum --channels 1,2,3 [--measurement N=FILE ...] [--json]";
    QTest::addRow("channel 13") << QStringList{"sum", "--channels", "1,13"} << QByteArray()
                                << "no channel '13' in --channels: channels are 1 .. 12";
    QTest::addRow("a channel twice") << QStringList{"sum", "--channels", "2,1,2"} << QByteArray()
                                     << "channel 2 is named twice in --channels";
    QTest::addRow("past the model's channels") << QStringList{"sum", "--channels", "1,11"} << QByteArray()
                                               << "no channel 11: the amplifier has channels 1 .. 10";
    QTest::addRow("measurement without its channel")
        << QStringList{"sum", "--channels", "1,2", "--measurement", "3=" + file} << good
        << "channel 3 has a measurement but is not among --channels 1,2";
    QTest::addRow("measurement without a file") << QStringList{"sum", "--channels", "1", "--measurement", "1"}
                                                << QByteArray() << "'1' is no --measurement N=FILE";
    QTest::addRow("two measurements for one channel")
        << QStringList{"sum", "--channels", "1", "--measurement", "1=" + file, "--measurement", "1=" + file}
        << good << "channel 1 is given two measurements";
    QTest::addRow("missing file")
        << QStringList{"sum", "--channels", "1", "--measurement", "1=" + file + ".none"} << QByteArray()
        << QStringLiteral("cannot read %1: No such file or directory").arg(echoText(file + ".none"));
    QTest::addRow("not a measurement")
        << QStringList{"sum", "--channels", "1", "--measurement", "1=" + file}
        << QByteArray("Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\n")
        << QStringLiteral("%1 is no measurement the console can read").arg(echoText(file));
    QTest::addRow("a level no measurement has")
        << QStringList{"sum", "--channels", "1", "--measurement", "1=" + file}
        << measurementText(100, 10000, 400, false, 0)
        << QStringLiteral(
               "%1 cannot be used: it holds a level no measurement has (not a number, or past 300 dB)")
               .arg(echoText(file));
}

void tst_cli_sum::sumRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    if (!file.isEmpty())
        QVERIFY(writeRaw(pathIn("speaker.txt"), file));
    auto amp = demoTunedAmp(kPidWholeImage, kTenChannels);
    amp->clearWireLog();
    const cliResult r = runCliWith(QStringList{"--json"} + args);
    QCOMPARE(r.code, kExitRefused);
    QCOMPARE(r.json().value("error").toString(), error);
    QCOMPARE(changingRequests(*amp), 0);
}

// A copy the console kept that no longer reads is named, left where it is, and its channel summed
// electrically.
void tst_cli_sum::damagedKeptCopy()
{
    channelMeasurements kept;
    QVERIFY(QDir().mkpath(kept.folder()));
    const QByteArray damaged("* cut short\n1000 80\n");
    QVERIFY(writeRaw(kept.storedPath(1), damaged));
    const auto forget = qScopeGuard([&kept] { QFile::remove(kept.storedPath(1)); });
    auto amp = twoFlatChannels(0);
    const cliResult r = runCliWith({"--json", "sum", "--channels", "1,2"});
    QVERIFY2(r.code == kExitOk, qPrintable(r.out + r.err));
    QVERIFY(r.json().value("measurements").toArray().isEmpty());
    const QJsonArray notes = r.json().value("notes").toArray();
    QVERIFY(std::any_of(notes.begin(), notes.end(), [&kept](const QJsonValue &n) {
        return n.toString().startsWith(
                   QStringLiteral("channel 2's measurement kept by the console (%1) cannot be used: ")
                       .arg(kept.storedPath(1))) &&
               n.toString().endsWith(QStringLiteral("the channel is summed electrically"));
    }));
    QCOMPARE(readRaw(kept.storedPath(1)), damaged);
}

void tst_cli_sum::delaysFromDistances_data()
{
    QTest::addColumn<QString>("distances");
    QTest::addColumn<QVector<double>>("delays"); // channels 1..10 afterwards, by hand at 34 cm per ms
    QTest::addColumn<bool>("dryRun");
    // The demo's delays, which the channels not named keep.
    const QVector<double> demo{2.35, 1.10, 2.20, 0.95, 1.80, 0.60, 0.00, 0.00, 3.10, 3.10};
    auto with = [&demo](std::initializer_list<std::pair<int, double>> set) {
        QVector<double> d = demo;
        for (const auto &[channel, ms] : set)
            d[channel - 1] = ms;
        return d;
    };
    // 25 cm / 34 = 0.735 ms, 32 cm / 34 = 0.941 ms: rounded to the 0.01 ms step.
    QTest::addRow("three speakers") << "1=120,2=95,3=88" << with({{1, 0.0}, {2, 0.74}, {3, 0.94}}) << false;
    QTest::addRow("given in any order")
        << "3=88,1=120,2=95" << with({{1, 0.0}, {2, 0.74}, {3, 0.94}}) << false;
    QTest::addRow("equal distances") << "7=100,8=100" << with({{7, 0.0}, {8, 0.0}}) << false;
    QTest::addRow("decimal centimetres") << "4=50.5,5=16.5" << with({{4, 0.0}, {5, 1.0}}) << false;
    // 340 cm / 34 = 10 ms: the delay window's end, which fits.
    QTest::addRow("the range's end") << "5=340,6=0" << with({{5, 0.0}, {6, 10.0}}) << false;
    QTest::addRow("dry run") << "1=120,2=95,3=88" << demo << true;
}

void tst_cli_sum::delaysFromDistances()
{
    QFETCH(QString, distances);
    QFETCH(QVector<double>, delays);
    QFETCH(bool, dryRun);
    auto amp = demoTunedAmp(kPidWholeImage, kTenChannels);
    const tvam_param before = amp->image();
    amp->clearWireLog();
    QStringList args{"--json", "delays", "--distances", distances};
    if (dryRun)
        args << "--dry-run";
    const cliResult r = runCliWith(args);
    QVERIFY2(r.code == kExitOk, qPrintable(r.out + r.err));
    QCOMPARE(r.json().value("dryRun").toBool(), dryRun);
    const tvam_param after = amp->image();
    int changed = 0;
    for (int ci = 0; ci < delays.size(); ++ci) {
        QVERIFY2(
            std::abs(double(after.scene.outchn[ci].delay) - delays[ci]) < 1e-6,
            qPrintable(QStringLiteral("channel %1: %2 ms").arg(ci + 1).arg(after.scene.outchn[ci].delay)));
        changed += after.scene.outchn[ci].delay != before.scene.outchn[ci].delay;
    }
    // The delays travel as the delay window sends them: one level-record command per changed channel.
    const std::vector<CommPacket> sent = parameterRequestsOf(*amp);
    QCOMPARE(int(sent.size()), changed);
    for (const CommPacket &p : sent)
        QCOMPARE(p.CmdCode, CmdCode_OutChnVol);
    QCOMPARE(r.json().value("delays").toArray().size(), distances.count(QLatin1Char(',')) + 1);
}

void tst_cli_sum::delayRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::addRow("no distances") << QStringList{"delays"}
                                  << "usage: sorvanti-cli delays --distances 1=120,2=95,3=88 [--dry-run]";
    // 340.5 cm / 34 = 10.015 ms, 10.01 on the step: past the delay window, refused rather than clipped.
    QTest::addRow("a step past the range")
        << QStringList{"delays", "--distances", "5=340.5,6=0"}
        << "channel 6 would need 10.01 ms of delay; the delay window holds 0 "
           "to 10 ms, so nothing is proposed";
    QTest::addRow("far past the range")
        << QStringList{"delays", "--distances", "1=0,2=400,3=20"}
        << "channel 1 would need 11.76 ms of delay; the delay window holds 0 to "
           "10 ms, so nothing is proposed";
    QTest::addRow("not a number") << QStringList{"delays", "--distances", "1=120,2=abc"}
                                  << "'2=abc' in --distances is no CHANNEL=CM (channels 1 .. 12, centimetres "
                                     "with a decimal point)";
    QTest::addRow("channel 0")
        << QStringList{"delays", "--distances", "0=120"}
        << "'0=120' in --distances is no CHANNEL=CM (channels 1 .. 12, centimetres with a "
           "decimal point)";
    QTest::addRow("a channel twice") << QStringList{"delays", "--distances", "1=120,1=95"}
                                     << "channel 1: not an output channel, or named twice";
    QTest::addRow("a negative distance") << QStringList{"delays", "--distances", "1=120,2=-5"}
                                         << "channel 2: -5 is not a value a proposal can use";
    QTest::addRow("past the model's channels") << QStringList{"delays", "--distances", "1=120,11=95"}
                                               << "no channel 11: the amplifier has channels 1 .. 10";
}

void tst_cli_sum::delayRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    auto amp = demoTunedAmp(kPidWholeImage, kTenChannels);
    const tvam_param before = amp->image();
    amp->clearWireLog();
    const cliResult r = runCliWith(QStringList{"--json"} + args);
    QCOMPARE(r.code, kExitRefused);
    QCOMPARE(r.json().value("error").toString(), error);
    QCOMPARE(changingRequests(*amp), 0);
    QVERIFY(bytesOf(amp->image()) == bytesOf(before));
}

SORVANTI_TEST_MAIN(tst_cli_sum)
#include "tst_cli_sum.moc"
