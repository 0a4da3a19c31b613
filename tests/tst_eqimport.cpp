// Measured EQ files read and written into a channel's bands: a table of filter files with the filters
// they give or the problems they are refused for (with their lines), and the mapping onto the bands.

#include "dspmath/filtermath.h"
#include "testfixture.h"
#include "testimages.h"
#include "tuning/eqimport.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QtTest>

#include <cmath>
#include <cstring>

using eqimport::filter;
using eqimport::problemKind;

// Feeds filter texts, files and filter lists to the eqimport functions and compares what comes
// back with tables of expected values. Text goes through parse(), which yields filters, problems
// with their lines and a preamp note; files go through readFile(), which yields the same kind of
// result; applyToChannel() then writes a filter list into the bands of one channel in a parameter
// image. Qt Test runs each slot that has a _data partner once per row of that partner, so rows and
// the QFETCH calls must agree on column names and types. The vector types are declared as
// metatypes because the rows carry them as columns.
Q_DECLARE_METATYPE(QVector<eqimport::filter>)

namespace {

// Line and kind are all a row fixes about a problem. The wording stays free, apart from the "line
// N: " prefix that parse() checks.
struct expectedProblem {
    int line;
    problemKind kind;
};

// The fixed gain and Q lie within the bands' ranges, so only the arguments decide whether the line
// is accepted.
QString filterLine(int n, double freq, const char *state = "ON", const char *type = "PK")
{
    // The first arg() uses up %1, so the two-string arg() fills %2 and %3 in one pass and the last
    // fills %4. Numbers print in Qt's short form, so 120.0 becomes "120" and brings no decimal
    // mark into the text.
    return QStringLiteral("Filter %1: %2 %3 Fc %4 Hz Gain -1.0 dB Q 2.00\n")
        .arg(n)
        .arg(QLatin1String(state), QLatin1String(type))
        .arg(freq);
}

QString manyFilters(int count)
{
    QString text = QStringLiteral("Filter Settings file\n");
    // Filter 1 gets 120 Hz and filter 34 gets 3420 Hz. All of them stay between 20 and 20000 Hz,
    // so the number of filters is the only ground for a refusal.
    for (int n = 1; n <= count; ++n)
        text += filterLine(n, 20.0 + 100.0 * n);
    return text;
}

// Floats are compared exactly, without a tolerance. That holds as long as the reader rounds "0.7"
// to the same float as the literal 0.7f in the rows.
bool sameFilter(const filter &a, const filter &b)
{
    return a.line == b.line && a.on == b.on && a.freq == b.freq && a.gain == b.gain && a.q == b.q;
}

// Used for failure messages only. Numbers print with six significant digits, so two values that
// differ by less look the same here although sameFilter() tells them apart.
QString describe(const QVector<filter> &filters)
{
    QStringList parts;
    for (const filter &f : filters)
        parts << QStringLiteral("[line %1 %2 %3 Hz %4 dB Q %5]")
                     .arg(f.line)
                     .arg(f.on ? "on" : "off")
                     .arg(double(f.freq))
                     .arg(double(f.gain))
                     .arg(double(f.q));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace and after the struct is complete.
Q_DECLARE_METATYPE(QVector<expectedProblem>)

class tst_eqimport : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void mapsByFrequency();
    void refusesWithoutWriting_data();
    void refusesWithoutWriting();
    void bandwidthInOctaves_data();
    void bandwidthInOctaves();
    void preamp_data();
    void preamp();
    void readsFiles_data();
    void readsFiles();
};

// Each row gives the text, the filters expected in file order with their 1-based lines, and the
// problems expected in line order. A row may expect both, because a refused line does not remove
// the good filters around it from the result.
void tst_eqimport::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<filter>>("filters");
    QTest::addColumn<QVector<expectedProblem>>("problems");

    const QVector<expectedProblem> none;
    QTest::addRow("measurement program export")
        << QStringLiteral("Filter Settings file\r\n\r\nRoom EQ V5.20\r\nDated: 16-Dec-2026 10:00:00\r\n\r\n"
                          "Notes:\r\n\r\nEqualiser: Generic\r\nAverage 1\r\n"
                          "Filter  1: ON  PK       Fc   63.5 Hz  Gain  -5.0 dB  Q  4.00\r\n"
                          "Filter  2: ON  PK       Fc   120 Hz   Gain   3.5 dB  Q  1.25\r\n"
                          "Filter  3: OFF None\r\n")
        << QVector<filter>{{10, true, 63.5f, -5.0f, 4.0f}, {11, true, 120.0f, 3.5f, 1.25f}} << none;
    QTest::addRow("system-wide equaliser config, any case and spacing")
        << QStringLiteral("# a comment\nPreamp: -6 dB\nFilter: ON PK Fc 100 Hz Gain 3 dB Q 1\n"
                          "  filter 2 :on   peq fc 1000hz gain -2db q 0.7\n; another comment\n")
        << QVector<filter>{{3, true, 100.0f, 3.0f, 1.0f}, {4, true, 1000.0f, -2.0f, 0.7f}} << none;
    QTest::addRow("a byte-order mark kept as a character")
        << QString(QChar(0xFEFF)) + QStringLiteral("Filter 1: ON PK Fc 63.5 Hz Gain -5.0 dB Q 4.00\n")
        << QVector<filter>{{1, true, 63.5f, -5.0f, 4.0f}} << none;
    QTest::addRow("comma decimals") << QStringLiteral("Filter 1: ON PK Fc 63,5 Hz Gain -5,0 dB Q 4,00\n")
                                    << QVector<filter>{{1, true, 63.5f, -5.0f, 4.0f}} << none;
    QTest::addRow("junk lines around the filters")
        << QStringLiteral("Filters: none here\n\x01\x02 garbage \xff\nFilterbank 3\nFilter 1: ON PK Fc 50 Hz "
                          "Gain -1 dB Q 2\n"
                          "random text Filter 2: ON LS Fc 50 Hz\n")
        << QVector<filter>{{4, true, 50.0f, -1.0f, 2.0f}} << none;
    // An OFF filter with a type and values is kept with its switch off, unlike "OFF None", which
    // is dropped.
    QTest::addRow("OFF filters keep their place")
        << QStringLiteral(
               "Filter 1: OFF PK Fc 40 Hz Gain 2 dB Q 1\nFilter 2: ON PK Fc 80 Hz Gain -2 dB Q 3\n")
        << QVector<filter>{{1, false, 40.0f, 2.0f, 1.0f}, {2, true, 80.0f, -2.0f, 3.0f}} << none;
    // The limits themselves are accepted: 20 and 20000 Hz, -12 and 12 dB, Q 0.1 and 126.
    QTest::addRow("range edges")
        << QStringLiteral(
               "Filter 1: ON PK Fc 20 Hz Gain -12 dB Q 0.1\nFilter 2: ON PK Fc 20000 Hz Gain 12 dB Q 126\n")
        << QVector<filter>{{1, true, 20.0f, -12.0f, 0.1f}, {2, true, 20000.0f, 12.0f, 126.0f}} << none;
    QTest::addRow("31 filters") << manyFilters(31) << QVector<filter>(kPeqBands, filter{}) << none;

    QTest::addRow("shelves and pass filters")
        << QStringLiteral(
               "Filter 1: ON PK Fc 50 Hz Gain -1 dB Q 2\nFilter 2: ON LS Fc 100 Hz Gain 3 dB Q 0.7\n"
               "Filter 3: ON HSC 6dB Fc 8000 Hz Gain -2 dB\nFilter 4: ON HP Fc 30 Hz\nFilter 5: OFF LP Fc "
               "100 Hz\n")
        << QVector<filter>{{1, true, 50.0f, -1.0f, 2.0f}}
        << QVector<expectedProblem>{{2, problemKind::NotPeaking},
                                    {3, problemKind::NotPeaking},
                                    {4, problemKind::NotPeaking},
                                    {5, problemKind::NotPeaking}};
    QTest::addRow("32 filters") << manyFilters(32) << QVector<filter>(kPeqBands, filter{})
                                << QVector<expectedProblem>{{33, problemKind::TooMany}};
    // Each surplus filter gets a problem of its own, and the first 31 are still returned.
    QTest::addRow("34 filters") << manyFilters(34) << QVector<filter>(kPeqBands, filter{})
                                << QVector<expectedProblem>{{33, problemKind::TooMany},
                                                            {34, problemKind::TooMany},
                                                            {35, problemKind::TooMany}};
    // One value per line is outside: 10 Hz is below 20, 12.5 dB above 12, Q 0.05 below 0.1 and
    // 25000 Hz above 20000. Each line gives a single problem.
    QTest::addRow("values outside the bands' ranges")
        << QStringLiteral(
               "Filter 1: ON PK Fc 10 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc 100 Hz Gain 12.5 dB Q 1\n"
               "Filter 3: ON PK Fc 100 Hz Gain 1 dB Q 0.05\nFilter 4: ON PK Fc 25000 Hz Gain 1 dB Q 1\n")
        << QVector<filter>()
        << QVector<expectedProblem>{{1, problemKind::OutOfRange},
                                    {2, problemKind::OutOfRange},
                                    {3, problemKind::OutOfRange},
                                    {4, problemKind::OutOfRange}};
    // Among these are a missing ON or OFF, a bandwidth without "Oct", a keyword with no number
    // behind it, Q together with a bandwidth, and Fc given twice. The last two lines group digits
    // wrongly: thousands come in threes, so the two-digit groups in 1.23.456 and 12,34.5 fit no
    // reading.
    QTest::addRow("unreadable filter lines")
        << QStringLiteral(
               "Filter 1: PK Fc 100 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc 1.2.3 Hz Gain 1 dB Q 1\n"
               "Filter 3: ON PK Fc 100 Hz Gain abc dB Q 1\nFilter 4: ON PK Fc 100 Hz Gain 1 dB BW 0.5\n"
               "Filter 5: ON PK Fc 100 Hz Gain 1 dB Q\nFilter 6:\nFilter 7: ON PK Fc 100 Hz Gain 1 dB Q 1 BW "
               "Oct 1\n"
               "Filter 8: ON PK Fc 100 Hz Fc 200 Hz Gain 1 dB Q 1\nFilter 9: ON PK Fc 1.23.456 Hz Gain 1 dB "
               "Q 1\n"
               "Filter 10: ON PK Fc 12,34.5 Hz Gain 1 dB Q 1\n")
        << QVector<filter>()
        << QVector<expectedProblem>{{1, problemKind::BadLine}, {2, problemKind::BadLine},
                                    {3, problemKind::BadLine}, {4, problemKind::BadLine},
                                    {5, problemKind::BadLine}, {6, problemKind::BadLine},
                                    {7, problemKind::BadLine}, {8, problemKind::BadLine},
                                    {9, problemKind::BadLine}, {10, problemKind::BadLine}};
    // Leaving Q out altogether is MissingValue, while the keyword Q without a number, in the row
    // above, is BadLine.
    QTest::addRow("a value missing") << QStringLiteral("Filter 1: ON PK Fc 100 Hz Gain 1 dB\n")
                                     << QVector<filter>()
                                     << QVector<expectedProblem>{{1, problemKind::MissingValue}};

    // Numbers as locales write them: the file's other numbers say which mark is the decimal one.
    QTest::addRow("points group thousands where commas are decimals")
        << QStringLiteral("Filter 1: ON PK Fc 8.000 Hz Gain -5,0 dB Q 4,00\n"
                          "Filter 2: ON PK Fc 1.250 Hz Gain 3,5 dB Q 0,70\n")
        << QVector<filter>{{1, true, 8000.0f, -5.0f, 4.0f}, {2, true, 1250.0f, 3.5f, 0.7f}} << none;
    // Taken alone, 1,250 could be 1.25 or 1250. The points in -5.0 and 4.00 make the point the
    // decimal mark, so the comma groups and the result is 1250 Hz.
    QTest::addRow("commas group thousands where points are decimals")
        << QStringLiteral("Filter 1: ON PK Fc 1,250 Hz Gain -5.0 dB Q 4.00\n")
        << QVector<filter>{{1, true, 1250.0f, -5.0f, 4.0f}} << none;
    QTest::addRow("a no-break space and a thin space group digits")
        << QStringLiteral("Filter 1: ON PK Fc 12\u00a0000 Hz Gain -2,5 dB Q 1,5\n"
                          "Filter 2: ON PK Fc 1\u2009500,5 Hz Gain 1 dB Q 2\n")
        << QVector<filter>{{1, true, 12000.0f, -2.5f, 1.5f}, {2, true, 1500.5f, 1.0f, 2.0f}} << none;
    // When both marks occur in one number, the last is the decimal one. This is settled number by
    // number: 1.234,5 gives 1234.5 and 2,345.5 gives 2345.5 in the same file.
    QTest::addRow("grouping and a decimal mark in one number")
        << QStringLiteral(
               "Filter 1: ON PK Fc 1.234,5 Hz Gain 1 dB Q 2\nFilter 2: ON PK Fc 2,345.5 Hz Gain 1 dB Q 2\n")
        << QVector<filter>{{1, true, 1234.5f, 1.0f, 2.0f}, {2, true, 2345.5f, 1.0f, 2.0f}} << none;
    // With nothing else to go by, a reading the parameter cannot take is no reading: Q 1414 is none.
    QTest::addRow("the range settles a number")
        << QStringLiteral("Filter 1: ON PK Fc 100 Hz Gain -1.500 dB Q 1.414\n")
        << QVector<filter>{{1, true, 100.0f, -1.5f, 1.414f}} << none;
    // 20.000 may mean 20 or 20000 Hz. Both are in range and no other number in the text has a
    // mark, so the line is refused rather than guessed, and filter 2 still comes through.
    QTest::addRow("a number both ways within range")
        << QStringLiteral(
               "Filter 1: ON PK Fc 20.000 Hz Gain -1 dB Q 2\nFilter 2: ON PK Fc 100 Hz Gain 1 dB Q 2\n")
        << QVector<filter>{{2, true, 100.0f, 1.0f, 2.0f}}
        << QVector<expectedProblem>{{1, problemKind::TwoWays}};
    // Here -5.0 and 4.00 settle the point as decimal, so the value is 8 Hz and too low. The range
    // must not bring back the 8000 Hz reading once the file has decided.
    QTest::addRow("8.000 Hz where points are decimals")
        << QStringLiteral("Filter 1: ON PK Fc 8.000 Hz Gain -5.0 dB Q 4.00\n") << QVector<filter>()
        << QVector<expectedProblem>{{1, problemKind::OutOfRange}};
    // For one octave 2 sinh(ln 2 / 2) is √2 - 1/√2 = 1/√2, so Q is √2.
    QTest::addRow("bandwidth in octaves")
        << QStringLiteral("Filter 1: ON PK Fc 100 Hz Gain 1 dB BW Oct 1\n")
        << QVector<filter>{{1, true, 100.0f, 1.0f, float(std::sqrt(2.0))}} << none;

    // One list for one channel: sections for channels and other equaliser commands are refused.
    QTest::addRow("sections for two channels")
        << QStringLiteral("Channel: L\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 2\n"
                          "Channel: R\nFilter 2: ON PK Fc 200 Hz Gain 1 dB Q 2\n")
        << QVector<filter>{{2, true, 100.0f, 1.0f, 2.0f}, {4, true, 200.0f, 1.0f, 2.0f}}
        << QVector<expectedProblem>{{1, problemKind::ChannelSection}, {3, problemKind::ChannelSection}};
    QTest::addRow("other equaliser commands")
        << QStringLiteral("Include: room.txt\ngraphiceq : 20 0; 40 -1\nCopy: L=R\nConvolution: ir.wav\n"
                          "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 2\n")
        << QVector<filter>{{5, true, 100.0f, 1.0f, 2.0f}}
        << QVector<expectedProblem>{{1, problemKind::OtherCommand},
                                    {2, problemKind::OtherCommand},
                                    {3, problemKind::OtherCommand},
                                    {4, problemKind::OtherCommand}};

    // The measurement program's table export.
    const QString header =
        QStringLiteral("Number, Enabled, Control, Type, Frequency(Hz), Gain(dB), Q, BW/60dB\n");
    QTest::addRow("table export")
        << QStringLiteral("Filters of the left front\n") + header +
               QStringLiteral(
                   "1, True, Auto, PK, 63.50, -5.0, 4.000, 0.36\n2, False, Manual, PK, 1200.0, 2.5, 1.250, "
                   "1.1\n3, True, Auto, None, 0, 0, 0, 0\n\nNotes: none\n")
        << QVector<filter>{{3, true, 63.5f, -5.0f, 4.0f}, {4, false, 1200.0f, 2.5f, 1.25f}} << none;
    // Quotes keep a decimal comma from splitting a field. The row ends in a comma, which adds an
    // empty eighth field to seven headings and is tolerated. Yes counts as True.
    QTest::addRow("table export with quoted decimal commas")
        << QStringLiteral("Number, Enabled, Control, Type, Frequency(Hz), Gain(dB), Q\n"
                          "1,Yes,Auto,PK,\"63,5\",\"-5,0\",\"4,00\",\n")
        << QVector<filter>{{2, true, 63.5f, -5.0f, 4.0f}} << none;
    QTest::addRow("table rows refused")
        << header +
               QStringLiteral("1, True, Auto, LS, 100, 3, 0.7, 1\n2, True, Auto, PK, 63,5, -5,0, 4,00, 0.36\n"
                              "3, Maybe, Auto, PK, 100, 1, 1, 1\n4, True, Auto, PK, 100, loud, 1, 1\n")
        << QVector<filter>()
        << QVector<expectedProblem>{{2, problemKind::NotPeaking},
                                    {3, problemKind::BadLine},
                                    {4, problemKind::BadLine},
                                    {5, problemKind::BadLine}};
    QTest::addRow("filter lines and a table in one file")
        << QStringLiteral("Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 2\n") + header +
               QStringLiteral("1, True, Auto, PK, 200, 1, 2, 1\n")
        << QVector<filter>{{1, true, 100.0f, 1.0f, 2.0f}}
        << QVector<expectedProblem>{{3, problemKind::BadLine}};

    QTest::addRow("empty") << QString() << QVector<filter>()
                           << QVector<expectedProblem>{{0, problemKind::NoFilters}};
    // Unused slots are skipped whether ON or OFF, which leaves nothing to import.
    QTest::addRow("only unused filter slots")
        << QStringLiteral("Filter 1: OFF None\nFilter 2: ON None\n") << QVector<filter>()
        << QVector<expectedProblem>{{0, problemKind::NoFilters}};
}

void tst_eqimport::parse()
{
    QFETCH(QString, text);
    QFETCH(QVector<filter>, filters);
    QFETCH(QVector<expectedProblem>, problems);

    const eqimport::result r = eqimport::parse(text);
    QStringList got;
    for (const eqimport::problem &p : r.errors)
        got << p.text();
    // The sizes must match before the loop indexes both lists. A failed QCOMPARE leaves the
    // function, so at(i) is not reached with a bad index.
    QCOMPARE(r.errors.size(), problems.size());
    for (int i = 0; i < problems.size(); ++i) {
        QVERIFY2(r.errors.at(i).line == problems.at(i).line && r.errors.at(i).kind == problems.at(i).kind,
                 qPrintable(got.join(QLatin1Char('\n'))));
        if (problems.at(i).line > 0)
            QVERIFY2(got.at(i).startsWith(QStringLiteral("line %1: ").arg(problems.at(i).line)),
                     qPrintable(got.at(i)));
    }
    // One problem is enough to make ok() false, even if filters were read as well.
    QCOMPARE(r.ok(), problems.isEmpty());
    // Rows of many filters name only how many come through (the first 31): a list of blanks.
    QCOMPARE(r.filters.size(), filters.size());
    // The empty check comes first because first() needs an element.
    const bool onlyCounted = !filters.isEmpty() && filters.first().line == 0;
    for (int i = 0; i < filters.size() && !onlyCounted; ++i)
        QVERIFY2(sameFilter(r.filters.at(i), filters.at(i)), qPrintable(describe(r.filters)));
}

// The four filters arrive out of frequency order, with one OFF and two at 80 Hz. This shows the
// sort, its stability and that an OFF filter takes up a band with its values kept.
void tst_eqimport::mapsByFrequency()
{
    tvam_param image;
    initDefaultParam(&image);
    // Bands the import leaves over keep their switch, frequency, Q and type, at 0 dB.
    for (int b = 0; b < kPeqBands; ++b) {
        image.scene.outchn[4].peq[b].gain = 1.5f;
        // Odd indexes are switched on and even ones off, so a leftover band whose switch is
        // changed shows up whichever way it was set.
        image.scene.outchn[4].peq[b].enable = b % 2 ? 1.0f : 0.0f;
    }
    const tvam_param before = image;
    const QVector<filter> filters = {{1, true, 5000.0f, -3.0f, 2.0f},
                                     {2, false, 80.0f, 4.0f, 1.0f},
                                     {3, true, 1000.0f, -1.0f, 0.7f},
                                     {4, true, 80.0f, -6.0f, 5.0f}};
    // The channel index counts from 0, so this is the fifth channel.
    QVERIFY(eqimport::applyToChannel(&image, 4, filters));

    const paramfilter *bands = image.scene.outchn[4].peq;
    const paramfilter expected[] = {{0.0f, 80.0f, 4.0f, 1.0f, 0.0f},
                                    {1.0f, 80.0f, -6.0f, 5.0f, 0.0f}, // equal frequencies stay in file order
                                    {1.0f, 1000.0f, -1.0f, 0.7f, 0.0f},
                                    {1.0f, 5000.0f, -3.0f, 2.0f, 0.0f}};
    for (int b = 0; b < 4; ++b)
        QVERIFY2(bytesOf(bands[b]) == bytesOf(expected[b]), qPrintable(QStringLiteral("band %1").arg(b + 1)));
    for (int b = 4; b < kPeqBands; ++b) {
        // The expectation starts from the band before the import and changes the gain alone, from
        // 1.5 to 0, so a change to another field fails the comparison.
        paramfilter left = before.scene.outchn[4].peq[b];
        left.gain = 0.0f;
        QVERIFY2(bytesOf(bands[b]) == bytesOf(left), qPrintable(QStringLiteral("band %1").arg(b + 1)));
    }
    // Nothing outside the channel's bands moved.
    tvam_param rest = image;
    // Putting the old bands back into a copy cancels the permitted changes. What still differs
    // from the earlier image was written outside this channel's bands.
    std::memcpy(rest.scene.outchn[4].peq, before.scene.outchn[4].peq, sizeof(rest.scene.outchn[4].peq));
    QVERIFY(bytesOf(rest) == bytesOf(before));
}

// Each row breaks one condition only: three filters fit the bands, and channel 0 exists. As
// channels count from 0, kChannelCount is the first index past the end.
void tst_eqimport::refusesWithoutWriting_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("count");
    QTest::addRow("channel past the last") << kChannelCount << 3;
    QTest::addRow("negative channel") << -1 << 3;
    QTest::addRow("more filters than bands") << 0 << kPeqBands + 1;
}

void tst_eqimport::refusesWithoutWriting()
{
    QFETCH(int, channel);
    QFETCH(int, count);
    tvam_param image;
    initDefaultParam(&image);
    const tvam_param before = image;
    // The same valid filter is repeated, so the values give no reason to refuse.
    const QVector<filter> filters(count, filter{1, true, 100.0f, -3.0f, 1.0f});
    QVERIFY(!eqimport::applyToChannel(&image, channel, filters));
    QVERIFY(bytesOf(image) == bytesOf(before));
}

// By the formula in bandwidthInOctaves(), two octaves give Q 0.667 and five give about 0.18, both
// in range. Eleven give about 0.022, below 0.1, and 0.01 gives about 144, above 126. A width of 0
// has no finite Q and a negative one gives a negative Q, so both are out of range too.
void tst_eqimport::bandwidthInOctaves_data()
{
    QTest::addColumn<QString>("octaves");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("a third of an octave") << "0.3333" << true;
    QTest::addRow("half an octave") << "0,5" << true;
    QTest::addRow("two octaves") << "2" << true;
    QTest::addRow("five octaves") << "5" << true;
    // Q 0.1 lies near 10.6 octaves, Q 126 near 0.0115.
    QTest::addRow("too wide for the bands' Q") << "11" << false;
    QTest::addRow("too narrow for the bands' Q") << "0.01" << false;
    QTest::addRow("no width") << "0" << false;
    QTest::addRow("a negative width") << "-1" << false;
}

// The other numbers in the line have no decimal mark, so the row's own mark is read without help
// or conflict from them.
void tst_eqimport::bandwidthInOctaves()
{
    QFETCH(QString, octaves);
    QFETCH(bool, accepted);
    const eqimport::result r =
        eqimport::parse(QStringLiteral("Filter 1: ON PK Fc 1000 Hz Gain -3 dB BW Oct %1\n").arg(octaves));
    // A refused row has no filter to look at, so it ends here, before first() is called on the
    // filters.
    if (!accepted) {
        QCOMPARE(r.errors.size(), 1);
        QCOMPARE(r.errors.first().kind, problemKind::OutOfRange);
        return;
    }
    // value(0) gives a default problem when the list is empty. The message may be built even if
    // the check passes, and first() would then fail on an empty list.
    QVERIFY2(r.ok(), qPrintable(r.errors.value(0).text()));
    // The width between the half-depth points, N octaves, gives Q = 1 / (2 sinh(N ln 2 / 2)).
    const double n = QString(octaves).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    const double q = 1.0 / (2.0 * std::sinh(n * std::log(2.0) / 2.0));
    // The tolerance is relative, since Q is stored as a float: its rounding error of about 6e-8
    // stays well below 1e-6.
    QVERIFY2(std::fabs(double(r.filters.first().q) - q) <= 1e-6 * q,
             qPrintable(QStringLiteral("%1 for %2").arg(double(r.filters.first().q)).arg(q)));
}

// The local string named filter hides the filter type inside this function.
void tst_eqimport::preamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("note");
    const QString filter = QStringLiteral("Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 2\n");
    QTest::addRow("a preamp") << QStringLiteral("Preamp: -3.2 dB\n") + filter << true
                              << QStringLiteral("preamp -3.2 dB not applied");
    // The note is written with a point even when the text uses commas.
    QTest::addRow("a preamp with a decimal comma")
        << QStringLiteral("Preamp: -3,2dB\nFilter 1: ON PK Fc 100 Hz Gain -3,0 dB Q 2\n") << true
        << QStringLiteral("preamp -3.2 dB not applied");
    // A system-wide equaliser adds them up.
    QTest::addRow("two preamps") << QStringLiteral("Preamp: -3 dB\n") + filter +
                                        QStringLiteral("preamp: -1.5 dB\n")
                                 << true << QStringLiteral("preamp -4.5 dB not applied");
    // The empty note is only a placeholder, because preamp() compares it just for reported rows.
    QTest::addRow("none") << filter << false << QString();
}

void tst_eqimport::preamp()
{
    QFETCH(QString, text);
    QFETCH(bool, reported);
    QFETCH(QString, note);
    const eqimport::result r = eqimport::parse(text);
    // A preamp is passed on as a note, not as a problem, so ok() must stay true in every row.
    QVERIFY2(r.ok(), qPrintable(r.errors.value(0).text()));
    QCOMPARE(r.filters.size(), 1);
    QCOMPARE(r.hasPreamp, reported);
    if (reported)
        QCOMPARE(r.preampNote(), note);
}

void tst_eqimport::readsFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("path");       // another path to read instead
    QTest::addColumn<int>("filters");
    // Holds the problem kind as a number, or -1 when the file must be read without problems.
    QTest::addColumn<int>("problemKindOrNone");

    const QString text = QStringLiteral("Filter 1: ON PK Fc 63.5 Hz Gain -5.0 dB Q 4.00\n");
    QTextCodec *utf16 = QTextCodec::codecForName("UTF-16LE");
    QTest::addRow("UTF-8") << text.toUtf8() << QString() << 1 << -1;
    // The codec writes the byte-order mark itself.
    QTest::addRow("UTF-16 with a byte-order mark") << utf16->fromUnicode(text) << QString() << 1 << -1;
    QTest::addRow("UTF-8 with a byte-order mark")
        << (QByteArray("\xef\xbb\xbf") + text.toUtf8()) << QString() << 1 << -1;
    // A code page's no-break space (0xA0) groups the digits; the accented comment is no valid UTF-8.
    QTest::addRow("Latin-1") << QByteArray("# mesur\xe9 \xe0 l'avant\nFilter 1: ON PK Fc 12\xa0"
                                           "000 Hz Gain -2,5 dB Q 1,5\n")
                             << QString() << 1 << -1;
    // With neither content nor path, readsFiles() makes sure that the file does not exist.
    QTest::addRow("missing") << QByteArray() << QString() << 0 << int(problemKind::Unreadable);
    // One byte above the limit is enough to be refused.
    QTest::addRow("far too large") << QByteArray(int(eqimport::kMaxFileBytes) + 1, 'x') << QString() << 0
                                   << int(problemKind::Unreadable);
    // The device never reaches an end and reports no useful size, so the reader needs a limit on
    // the bytes it reads, not just a check of the file size.
    QTest::addRow("an endless stream")
        << QByteArray() << QStringLiteral("/dev/zero") << 0 << int(problemKind::Unreadable);
    QTest::addRow("a folder") << QByteArray() << testfixture::processFolder() << 0
                              << int(problemKind::Unreadable);
}

void tst_eqimport::readsFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, path);
    QFETCH(int, filters);
    QFETCH(int, problemKindOrNone);
    if (path.isEmpty()) {
        path = QDir(testfixture::processFolder()).filePath(QStringLiteral("filters.txt"));
        // The rows share one file name. Without the removal, the missing row would find the file
        // left by an earlier row.
        QFile::remove(path);
        if (!content.isEmpty())
            QVERIFY(writeRaw(path, content));
    } else if (!QFileInfo::exists(path)) {
        // Only rows with a path of their own come here; the folder exists, so the skip is for
        // systems without the device.
        QSKIP("no such stream on this system");
    }
    const eqimport::result r = eqimport::readFile(path);
    QCOMPARE(r.filters.size(), filters);
    if (problemKindOrNone < 0) {
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).text()));
        // The literal is split because a \x escape takes in all hex digits that follow: joined,
        // the three zeros would become part of it.
        if (content.contains("12\xa0"
                             "000"))
            QCOMPARE(r.filters.first().freq, 12000.0f);
    } else {
        // A file that cannot be read gives this one problem alone, with no NoFilters added to it.
        QCOMPARE(r.errors.size(), 1);
        QCOMPARE(int(r.errors.first().kind), problemKindOrNone);
        QCOMPARE(r.errors.first().line, 0);
    }
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc code is included at the end, where
// the class is already complete.
SORVANTI_TEST_GUILESS_MAIN(tst_eqimport)
#include "tst_eqimport.moc"
