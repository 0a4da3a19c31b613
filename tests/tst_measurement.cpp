// Measurement files read into curves: a table of files (each separator, decimal commas, '?' points,
// header rows, phase or not, encodings) with the points they give, and a table of files refused with the
// line and reason; then the file bounds.

#include "testfixture.h"
#include "tuning/measurement.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using measurement::reason;

// Puts the enum into Qt's metatype system, which addColumn<reason>() and QFETCH(reason, ...) need.
// The macro has to stand outside any namespace and ahead of those uses.
Q_DECLARE_METATYPE(measurement::reason)

namespace {

// Brings the parser's std::vector to the type the table columns hold, so that QCOMPARE gets the
// same type on both sides.
QVector<double> toVector(const std::vector<double> &v)
{
    // An empty input gives an empty QVector, which is how a result without phase matches a row
    // that expects none.
    return QVector<double>(v.begin(), v.end());
}

} // namespace

class tst_measurement : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void headerNotes();
    void fileBounds();
};

// Rows are streamed in column order, and each value must have its column's declared type.
void tst_measurement::accepted_data()
{
    // The rows wrap their text in QByteArray because QTest stores a bare string literal as a
    // QString, which would not match this column.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<double>>("freqs");
    QTest::addColumn<QVector<double>>("levels");
    QTest::addColumn<QVector<double>>("phases"); // empty: no phase kept
    QTest::addColumn<int>("skipped");
    QTest::addColumn<bool>("phaseDropped");

    const QVector<double> f3{20, 1000, 20000};
    const QVector<double> none;
    // A lone star is a comment as well, and a run of spaces counts as one separator.
    QTest::addRow("spaces, star comments")
        << QByteArray("* made by hand\n*\n20 80\n1000   85.5\n20000 79.25\n") << f3
        << QVector<double>{80, 85.5, 79.25} << none << 0 << false;
    // The carriage return must not stick to the last field: 180 still reads as a number. Without a
    // header the third column is the phase.
    QTest::addRow("tabs, with phase, CRLF")
        << QByteArray("20\t80\t-10\r\n1000\t85\t45.5\r\n20000\t79\t180\r\n") << f3
        << QVector<double>{80, 85, 79} << QVector<double>{-10, 45.5, 180} << 0 << false;
    // A comma followed by a space is one separator, so the last line still has three fields.
    QTest::addRow("commas with decimal points (.frd)")
        << QByteArray("# exported\n20.0,80.5,-1.5\n1000,85,0\n20000.0, 79.0, 2.5\n") << f3
        << QVector<double>{80.5, 85, 79} << QVector<double>{-1.5, 0, 2.5} << 0 << false;
    // The semicolon already separates, which leaves the comma to be the decimal sign: "20;80,5" is
    // 20 and 80.5.
    QTest::addRow("semicolons and decimal commas") << QByteArray("20;80,5\n1000,0;85,25\n20000;79\n") << f3
                                                   << QVector<double>{80.5, 85.25, 79} << none << 0 << false;
    // Here the spaces separate, so "20 80,5 -1,5" is 20, 80.5 and -1.5.
    QTest::addRow("spaces and decimal commas")
        << QByteArray("20 80,5 -1,5\n1000,5 85 0\n20000 79,75 2\n") << QVector<double>{20, 1000.5, 20000}
        << QVector<double>{80.5, 85, 79.75} << QVector<double>{-1.5, 0, 2} << 0 << false;
    // With no other separator the comma is one: "20,80" is 20 Hz at 80, not 20.8.
    QTest::addRow("commas between whole numbers") << QByteArray("20,80\n1000,85\n20000,79\n") << f3
                                                  << QVector<double>{80, 85, 79} << none << 0 << false;
    // The mark skips the line whether it stands for the level or for the frequency, hence two
    // skipped.
    QTest::addRow("'?' skips a point") << QByteArray("20 80\n25 ?\n? 81\n1000 85\n20000 79\n") << f3
                                       << QVector<double>{80, 85, 79} << none << 2 << false;
    // One gap empties the whole phase curve, so phases never run shorter than the frequencies.
    QTest::addRow("a missing phase drops the phase, not the point")
        << QByteArray("20 80 1\n1000 85 ?\n20000 79 3\n") << f3 << QVector<double>{80, 85, 79} << none << 0
        << true;
    // Zero is skipped and counted, while a negative frequency is refused in the other table.
    QTest::addRow("the 0 Hz bin is skipped") << QByteArray("0 -40\n20 80\n1000 85\n20000 79\n") << f3
                                             << QVector<double>{80, 85, 79} << none << 1 << false;
    // Columns are picked by name: 80 comes from Raw in third place, not 1 from Smoothed.
    QTest::addRow("CSV names the raw column, not the second")
        << QByteArray("Frequency,Smoothed,Raw,Phase\n20,1,80,10\n1000,2,85,20\n20000,3,79,30\n") << f3
        << QVector<double>{80, 85, 79} << QVector<double>{10, 20, 30} << 0 << false;
    // The phase stands before the level here, so "20,0;-5,5;80,5" gives 20 Hz, 80.5 and a phase of
    // -5.5.
    QTest::addRow("CSV with SPL and units, semicolons, decimal commas")
        << QByteArray("Freq(Hz);Phase (deg);SPL (dB)\n20,0;-5,5;80,5\n1000;0;85\n20000;5;79\n") << f3
        << QVector<double>{80.5, 85, 79} << QVector<double>{-5.5, 0, 5} << 0 << false;
    // The third numbers have no name in the header, so they are not taken as phase, nor reported
    // as a dropped one.
    QTest::addRow("a header without phase keeps none")
        << QByteArray("freq spl\n20 80 7\n1000 85 8\n20000 79 9\n") << f3 << QVector<double>{80, 85, 79}
        << none << 0 << false;
    QTest::addRow("a quoted spreadsheet")
        << QByteArray("\"frequency\",\"spl\"\n\"20\",\"80\"\n1000,85\n20000,79\n") << f3
        << QVector<double>{80, 85, 79} << none << 0 << false;
    // The literal is split because a hex escape takes in every hex digit that follows, and would
    // swallow the "20".
    QTest::addRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                                "20 80\n1000 85\n20000 79\n")
                                                  << f3 << QVector<double>{80, 85, 79} << none << 0 << false;
    // ASCII text in UTF-16 has a zero byte in each character, which would end a QByteArray made
    // from a plain literal, so the codec builds it.
    QTest::addRow("UTF-16 with a byte-order mark")
        << QByteArray("\xFF\xFE") +
               QTextCodec::codecForName("UTF-16LE")->fromUnicode(QStringLiteral("20 80\n1000 85\n20000 79\n"))
        << f3 << QVector<double>{80, 85, 79} << none << 0 << false;
    // 1 << 18 repeats of three fields make 786432 on one line, which still gives one point. Its
    // third field is a phase but the line before has none, so the phase is dropped.
    QTest::addRow("a line of a million fields is read for its first")
        << QByteArray("20 80\n") + QByteArray("2000 85 1 ").repeated(1 << 18) << QVector<double>{20, 2000}
        << QVector<double>{80, 85} << none << 0 << true;
    // Two of the four points lie within the band, which is enough for the file to be accepted.
    QTest::addRow("points outside 20 Hz .. 20 kHz are kept")
        << QByteArray("5 70\n20 80\n20000 79\n24000 60\n") << QVector<double>{5, 20, 20000, 24000}
        << QVector<double>{70, 80, 79, 60} << none << 0 << false;
}

void tst_measurement::accepted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<double>, freqs);
    QFETCH(QVector<double>, levels);
    QFETCH(QVector<double>, phases);
    QFETCH(int, skipped);
    QFETCH(bool, phaseDropped);
    const measurement::result r = measurement::parse(measurement::decode(bytes));
    // QVERIFY2 works out its message even when the check passes, so the error is dereferenced only
    // if there is one.
    QVERIFY2(r.ok(), r.ok() ? "" : qPrintable(r.error->text()));
    QCOMPARE(toVector(r.data.freqs), freqs);
    QCOMPARE(toVector(r.data.db), levels);
    QCOMPARE(toVector(r.data.phaseDeg), phases);
    QCOMPARE(r.data.skippedPoints, skipped);
    QCOMPARE(r.data.phaseDropped, phaseDropped);
}

// Lines count from 1 and include comments; 0 stands for a fault of the file as a whole.
void tst_measurement::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<reason>("why");

    QTest::addRow("falling frequencies")
        << QByteArray("* x\n20 80\n1000 85\n500 82\n") << 4 << reason::NotRising;
    // Frequencies must rise strictly; an equal one is refused too.
    QTest::addRow("a frequency twice") << QByteArray("20 80\n20 81\n1000 85\n") << 2 << reason::NotRising;
    // Only 1000 lies within the band, and one point is not enough.
    QTest::addRow("too few points in 20 Hz .. 20 kHz")
        << QByteArray("10 80\n1000 85\n30000 70\n") << 0 << reason::TooFewPoints;
    QTest::addRow("nothing at all") << QByteArray("* only a comment\n") << 0 << reason::TooFewPoints;
    QTest::addRow("no level") << QByteArray("20 80\n1000\n") << 2 << reason::TooFewColumns;
    QTest::addRow("a word for a number") << QByteArray("20 80\n1000 loud\n") << 2 << reason::BadNumber;
    QTest::addRow("not a number") << QByteArray("20 80\n1000 nan\n") << 2 << reason::BadNumber;
    QTest::addRow("a negative frequency") << QByteArray("-20 80\n1000 85\n") << 1 << reason::BadFrequency;
    // 1e6 is a well-formed number, so the reason differs from BadNumber.
    QTest::addRow("a level beyond any measurement")
        << QByteArray("20 80\n1000 1e6\n") << 2 << reason::OutOfBounds;
    QTest::addRow("text after the points")
        << QByteArray("20 80\n1000 85\nend of data\n") << 3 << reason::UnknownLine;
    QTest::addRow("a title that is no comment")
        << QByteArray("Left front door\n20 80\n1000 85\n") << 1 << reason::UnknownLine;
    // The fault is put on the header's own line, before any point is read.
    QTest::addRow("a header without a level")
        << QByteArray("frequency,phase\n20,1\n1000,2\n") << 1 << reason::NoColumns;
    // The first line makes the comma a decimal sign, so "1000,85" could be 1000.85 without a level
    // or 1000 Hz at 85. The parser refuses to choose.
    QTest::addRow("decimal commas, and a comma as the only separator")
        << QByteArray("20,5;80\n1000,85\n") << 2 << reason::Ambiguous;
    // The 1048576 characters have no line end; refused() also checks that the quoted detail stays
    // short.
    QTest::addRow("a line of a megabyte")
        << QByteArray("20 80\n1000 85\n") + QByteArray(1 << 20, 'x') << 3 << reason::UnknownLine;
    // The same shape is accepted above when no decimal point occurs; here "20.5" has already made
    // the point the decimal sign.
    QTest::addRow("decimal points, and a comma between digits beside a space")
        << QByteArray("20.5 80\n1000,5 85\n") << 2 << reason::Ambiguous;
}

void tst_measurement::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(reason, why);
    const measurement::result r = measurement::parse(measurement::decode(bytes));
    QVERIFY(!r.ok());
    QCOMPARE(r.error->line, line);
    // Compared as integers, so a failure prints both values.
    QCOMPARE(int(r.error->why), int(why));
    // Nothing half-read comes with a refusal, and it quotes no more of the file than a line of text.
    QVERIFY(r.data.freqs.empty());
    QVERIFY(r.error->detail.size() <= 100);
    // A refusal of the whole file has no line to name, so its text is not held to the prefix.
    if (line > 0)
        QVERIFY2(r.error->text().startsWith(QStringLiteral("line %1: ").arg(line)),
                 qPrintable(r.error->text()));
}

void tst_measurement::headerNotes()
{
    // The delay a header names, in its unit; Latin-1 text kept as such.
    struct row {
        const char *text;
        double delayMs;
    };
    // Every row comes out in milliseconds: 0,002 s times 1000 is 2.0, and 250 us divided by 1000
    // is 0.25.
    const row rows[] = {
        {"* Delay 1.25 ms\n", 1.25},
        {"# delay: 0,002 s\n", 2.0},
        {"* Delay (us) = 250\n", 0.25},
        {"* Measured with a delay of -0.5ms\n", -0.5},
    };
    for (const row &r : rows) {
        // The two points are needed because a header alone would be refused with TooFewPoints.
        const measurement::result m =
            measurement::parse(QString::fromLatin1(r.text) + QStringLiteral("20 80\n20000 79\n"));
        QVERIFY(m.ok());
        // The loop has no row names, so the header text tells which case failed.
        QVERIFY2(m.data.delayMs.has_value(), r.text);
        QCOMPARE(*m.data.delayMs, r.delayMs);
    }
    // A number in front of the word is not taken; the delay stays unset rather than zero.
    const measurement::result none =
        measurement::parse(QStringLiteral("* 0.5 ms before the delay\n20 80\n20000 79\n"));
    QVERIFY(none.ok());
    QVERIFY(!none.data.delayMs.has_value());

    // The byte E9 followed by a space is not valid UTF-8, so decode() must fall back to Latin-1.
    const measurement::result latin =
        measurement::parse(measurement::decode("* Mess\xe9 \xe0 gauche\n20 80\n20000 79\n"));
    QVERIFY(latin.ok());
    // The comment is kept without its star and the space after it; value(0) gives an empty string
    // if there is none.
    QCOMPARE(latin.data.comments.value(0), QStringLiteral("Mess\u00e9 \u00e0 gauche"));
}

void tst_measurement::fileBounds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.txt"));
    {
        // The block closes the file, so the text is flushed to disk before it is read back.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("20 80\n1000 85\n20000 79\n");
    }
    const measurement::result fine = measurement::readFile(path);
    QVERIFY(fine.ok());
    QCOMPARE(fine.data.freqs.size(), size_t(3));

    // One byte past the bound is refused before anything is read.
    {
        QFile f(path);
        // ReadWrite keeps the valid points at the start, so the size is what gets the file
        // refused.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(measurement::kMaxFileBytes + 1));
    }
    const measurement::result large = measurement::readFile(path);
    QVERIFY(!large.ok());
    QCOMPARE(int(large.error->why), int(reason::TooLarge));

    const measurement::result missing = measurement::readFile(dir.filePath(QStringLiteral("absent.txt")));
    QVERIFY(!missing.ok());
    QCOMPARE(int(missing.error->why), int(reason::Unreadable));
    QCOMPARE(missing.error->line, 0);
}

// The Q_OBJECT class is defined in this source, so moc's output is included after it.
SORVANTI_TEST_GUILESS_MAIN(tst_measurement)
#include "tst_measurement.moc"
