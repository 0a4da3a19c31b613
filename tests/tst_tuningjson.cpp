// The JSON tuning's floats: every float a record may hold comes back from a dump as the same bits, and
// a number no float can hold is refused with its path.

#include "testfixture.h"
#include "tuning/tuningjson.h"

#include <QtTest>

#include <cfloat>
#include <cstring>

class tst_tuningjson : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void floatsReadBack_data();
    void floatsReadBack();
    void numbersBeyondFloats_data();
    void numbersBeyondFloats();
};

void tst_tuningjson::floatsReadBack_data()
{
    QTest::addColumn<uint>("bits");
    QTest::addRow("the largest float") << 0x7F7FFFFFu;
    QTest::addRow("the largest float, negative") << 0xFF7FFFFFu;
    QTest::addRow("the smallest subnormal") << 0x00000001u;
    QTest::addRow("the largest subnormal") << 0x007FFFFFu;
    QTest::addRow("a tenth") << 0x3DCCCCCDu;
    QTest::addRow("minus zero") << 0x80000000u;
    QTest::addRow("a NaN with a payload") << 0x7FA00001u;
    QTest::addRow("infinity") << 0x7F800000u;
}

void tst_tuningjson::floatsReadBack()
{
    QFETCH(uint, bits);
    tuningState dumped;
    std::memset(&dumped, 0, sizeof(dumped));
    std::memcpy(&dumped.param.scene.outchn[7].peq[30].gain, &bits, sizeof(bits));
    std::memcpy(&dumped.w5.reserved9[2], &bits, sizeof(bits));
    tuningState back;
    std::memset(&back, 0xA5, sizeof(back));
    QString why;
    QVERIFY2(tuningjson::overlayText(tuningjson::toText(dumped), &back, &why), qPrintable(why));
    QVERIFY(std::memcmp(&back, &dumped, sizeof(tuningState)) == 0);
}

void tst_tuningjson::numbersBeyondFloats_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<bool>("read");
    // Halfway to the next power of two rounds to infinity; anything below it to the largest float.
    QTest::addRow("just below halfway") << QByteArray("3.4028235677973362e38") << true;
    QTest::addRow("halfway") << QByteArray("3.4028235677973366e38") << false;
    QTest::addRow("far beyond") << QByteArray("-1e39") << false;
}

void tst_tuningjson::numbersBeyondFloats()
{
    QFETCH(QByteArray, number);
    QFETCH(bool, read);
    tuningState state;
    std::memset(&state, 0, sizeof(state));
    QString why;
    const QByteArray text =
        R"({"format": "sorvanti-tuning", "formatVersion": 1, "scene": {"outchn": [{"volOut": )" + number +
        "}]}}";
    QCOMPARE(tuningjson::overlayText(text, &state, &why), read);
    if (read)
        QCOMPARE(state.param.scene.outchn[0].volOut, FLT_MAX);
    else
        QVERIFY2(why.startsWith(QStringLiteral("scene.outchn[0].volOut: ")), qPrintable(why));
}

SORVANTI_TEST_GUILESS_MAIN(tst_tuningjson)
#include "tst_tuningjson.moc"
