// The console's store of per-channel measurements (attach, replace, refuse, clear, back after a restart,
// a damaged kept copy set aside with its reason, a copy that cannot be written attaching nothing), and
// the graph's measured, target and predicted columns against sums written out here.

#include "dspmath/measurementplot.h"
#include "dspmath/smoothing.h"
#include "tuning/channelmeasurements.h"

#include "failingdevice.h"
#include "testfixture.h"
#include "testimages.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A measurement of our own: 1/24-octave points from 20 Hz to 20 kHz, a level that falls 3 dB a decade
// from 90 dB at 20 Hz, so its mean between 200 Hz and 2 kHz is known.
QByteArray sloped(double offsetDb = 0)
{
    QByteArray text = "* sloped test response\n";
    for (double f = 20; f <= 20000.0001; f *= std::pow(2.0, 1.0 / 24))
        text += QByteArray::number(f, 'f', 3) + ' ' +
                QByteArray::number(90 + offsetDb - 3 * std::log10(f / 20), 'f', 4) + '\n';
    return text;
}

} // namespace

class tst_channelmeasurements : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override { failingdevice::healAll(); }

private slots:
    void attachClearAndRestart();
    void refusedFileKeepsWhatWasThere_data();
    void refusedFileKeepsWhatWasThere();
    void copyThatCannotBeWrittenAttachesNothing();
    void damagedCopySetAside_data();
    void damagedCopySetAside();
    void measuredColumnsPlacedAtZero();
    void targetAndPredictedColumns();

private:
    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_channelmeasurements::initTest()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->filePath(QStringLiteral("measurements"));
}

void tst_channelmeasurements::attachClearAndRestart()
{
    const QString source = m_dir->filePath(QStringLiteral("front-left.txt"));
    QVERIFY(writeRaw(source, sloped()));
    {
        channelMeasurements store(m_folder);
        QSignalSpy changed(&store, &channelMeasurements::changed);
        QVERIFY(store.attach(2, source).ok());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toInt(), 2);
        QVERIFY(store.has(2));
        QVERIFY(!store.has(1));
        QCOMPARE(store.response(2)->freqs.front(), 20.0);
        // The copy stands on its own: the original may go.
        QVERIFY(QFile::remove(source));
        QCOMPARE(store.storedPath(2), m_folder + QStringLiteral("/channel-03.txt"));
        QVERIFY(QFile::exists(store.storedPath(2)));
        QVERIFY(store.attachBytes(5, sloped(4)).ok());
        QVERIFY(store.clear(5).ok());
        QVERIFY(!store.has(5));
        QVERIFY(!QFile::exists(store.storedPath(5)));
        QVERIFY(store.clear(5).ok()); // nothing there: no failure
        QCOMPARE(int(store.attach(kChannelCount, source).failed),
                 int(channelMeasurements::outcome::failure::badChannel));
    }
    // The next start: what was attached comes back, what was cleared does not.
    channelMeasurements again(m_folder);
    QVERIFY(again.load().isEmpty());
    QVERIFY(again.has(2));
    QVERIFY(!again.has(5));
    QCOMPARE(again.response(2)->db.front(), 90.0);
}

void tst_channelmeasurements::refusedFileKeepsWhatWasThere_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("why");
    QTest::addRow("falling frequencies")
        << QByteArray("100 80\n90 81\n1000 82\n") << 2 << int(measurement::reason::NotRising);
    QTest::addRow("one point in the band")
        << QByteArray("5 80\n100 81\n") << 0 << int(measurement::reason::TooFewPoints);
    QTest::addRow("junk line") << QByteArray("100 80\nhello there\n200 80\n") << 2
                               << int(measurement::reason::UnknownLine);
    QTest::addRow("no such file") << QByteArray() << 0 << int(measurement::reason::Unreadable);
}

void tst_channelmeasurements::refusedFileKeepsWhatWasThere()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QFETCH(int, why);
    channelMeasurements store(m_folder);
    QVERIFY(store.attachBytes(0, sloped()).ok());
    const QByteArray kept = readRaw(store.storedPath(0));
    const QString path = m_dir->filePath(QStringLiteral("bad.txt"));
    if (!content.isEmpty())
        QVERIFY(writeRaw(path, content));
    QSignalSpy changed(&store, &channelMeasurements::changed);
    const channelMeasurements::outcome done = store.attach(0, path);
    QCOMPARE(int(done.failed), int(channelMeasurements::outcome::failure::refused));
    QVERIFY(done.refusal);
    QCOMPARE(done.refusal->line, line);
    QCOMPARE(int(done.refusal->why), why);
    QCOMPARE(changed.count(), 0);
    QVERIFY(store.has(0));
    QCOMPARE(readRaw(store.storedPath(0)), kept);
}

void tst_channelmeasurements::copyThatCannotBeWrittenAttachesNothing()
{
    channelMeasurements store(m_folder);
    QVERIFY(store.attachBytes(1, sloped()).ok());
    const QByteArray kept = readRaw(store.storedPath(1));
    qint64 passed = 0;
    failingdevice::failWritesOf(store.storedPath(1), 100, &passed);
    const channelMeasurements::outcome done = store.attachBytes(1, sloped(10));
    QCOMPARE(int(done.failed), int(channelMeasurements::outcome::failure::keep));
    QVERIFY(!done.error.isEmpty());
    QCOMPARE(passed, qint64(100));
    // The old measurement stays, on the screen and on disk: shown and kept agree.
    QCOMPARE(store.response(1)->db.front(), 90.0);
    QCOMPARE(readRaw(store.storedPath(1)), kept);
}

void tst_channelmeasurements::damagedCopySetAside_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<int>("why");
    QTest::addRow("cut short") << QByteArray("20 80\n") << int(measurement::reason::TooFewPoints);
    QTest::addRow("bytes changed") << QByteArray("20 80\n30 8\x01x\n40 80\n")
                                   << int(measurement::reason::BadNumber);
    QTest::addRow("binary") << QByteArray("\x00\xff\x13\x37 garbage", 12)
                            << int(measurement::reason::TooFewPoints);
}

void tst_channelmeasurements::damagedCopySetAside()
{
    QFETCH(QByteArray, damage);
    QFETCH(int, why);
    {
        channelMeasurements store(m_folder);
        QVERIFY(store.attachBytes(3, sloped()).ok());
        QVERIFY(store.attachBytes(4, sloped()).ok());
    }
    QVERIFY(writeRaw(m_folder + QStringLiteral("/channel-04.txt"), damage));
    channelMeasurements store(m_folder);
    const QVector<channelMeasurements::damaged> damaged = store.load();
    QCOMPARE(damaged.size(), 1);
    QCOMPARE(damaged.first().channel, 3);
    QCOMPARE(int(damaged.first().why.why), why);
    // Nothing lost: the damaged bytes lie beside, under a name that says so, and the next start is quiet.
    QCOMPARE(readRaw(damaged.first().setAsidePath), damage);
    QVERIFY(!store.has(3));
    QVERIFY(store.has(4));
    channelMeasurements next(m_folder);
    QVERIFY(next.load().isEmpty());
}

void tst_channelmeasurements::measuredColumnsPlacedAtZero()
{
    channelMeasurements store(m_folder);
    QVERIFY(store.attachBytes(0, sloped()).ok());
    const measurement::response &m = *store.response(0);
    // The mean of 90 - 3 log10(f / 20) over log f from 200 Hz to 2 kHz is its value at the geometric
    // middle, 632 Hz: 90 - 3 * (1.5) = 85.5 dB. Smoothing a straight line on the log axis leaves it.
    const smoothingWidth sixth{smoothingWidth::kSixth};
    QVERIFY(std::abs(measurementplot::referenceDb(m.freqs, m.db, sixth) - 85.5) < 0.02);
    const std::vector<double> columns = {10.0, 20.0, 632.45553, 16000.0, 22000.0};
    const std::vector<float> at = measurementplot::measuredColumns(m.freqs, m.db, columns, sixth, 2.0);
    QCOMPARE(int(at.size()), 5);
    QVERIFY(std::isnan(at[0]) && std::isnan(at[4])); // nothing measured there
    QVERIFY(std::abs(at[1] - (4.5f + 2.0f)) < 0.05f);
    QVERIFY(std::abs(at[2] - 2.0f) < 0.02f);
    QVERIFY(std::abs(at[3] - float(90 - 3 * std::log10(800.0) - 85.5 + 2.0)) < 0.02f);
    // An offset beyond what anyone would set stops at its bound; an unsound measurement draws nothing.
    const std::vector<float> far = measurementplot::measuredColumns(m.freqs, m.db, columns, sixth, 1e9);
    QVERIFY(std::abs(far[2] - float(measurementplot::kMaxOffsetDb)) < 0.02f);
    QVERIFY(measurementplot::measuredColumns({100, 50}, {1, 2}, columns, sixth, 0).empty());
}

void tst_channelmeasurements::targetAndPredictedColumns()
{
    // The car target's mean over 200 Hz .. 2 kHz is taken on a log grid here, independently.
    const targetCurve car = targetCurve::car();
    double sum = 0;
    int n = 0;
    for (double f = 200; f <= 2000.0001; f *= std::pow(2.0, 1.0 / 48), ++n)
        sum += car.at(f);
    const std::vector<float> t = measurementplot::targetColumns(car, {30.0, 1000.0, 10000.0});
    QVERIFY(std::abs(t[1] - float(car.at(1000.0) - sum / n)) < 0.01f);
    QVERIFY(std::abs((t[0] - t[2]) - float(car.at(30.0) - car.at(10000.0))) < 1e-4f);

    const std::vector<float> measured = {1.0f, std::nanf(""), -2.0f};
    const float channelPx[] = {10.0f, 20.0f, -5.0f};
    std::vector<float> predicted;
    measurementplot::predictedColumns(measured, channelPx, 3, 0.5f, -6.0, &predicted);
    QCOMPARE(int(predicted.size()), 3);
    QCOMPARE(predicted[0], 1.0f - 6.0f + 5.0f);
    QVERIFY(std::isnan(predicted[1]));
    QCOMPARE(predicted[2], -2.0f - 6.0f - 2.5f);
}

SORVANTI_TEST_GUILESS_MAIN(tst_channelmeasurements)
#include "tst_channelmeasurements.moc"
