/*
 * Checks the parameter image without a device: what the defaults hold, how bad channel levels are
 * repaired, which crossover a speaker id selects and where each mixer input lies in the channel
 * structure. Each test builds its own structure on the stack, runs the function under test on it
 * and compares the result; the two tests of defaults also compare whole structures byte by byte
 * with the live ones. Slots ending in _data fill a table first, and Qt Test then runs the slot of
 * the same name once per row, with QFETCH reading the columns.
 */
#include "testfixture.h"
#include "usbctrl/tvamparam.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

class tst_tvamparam : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void defaultImage();
    void defaultSubOutput();
    void levelCheck_data();
    void levelCheck();
    void speakerPresets_data();
    void speakerPresets();
    void speakerPresetKeepsGainFamilyAndType();
    void mixerAddressing_data();
    void mixerAddressing();
};

void tst_tvamparam::defaultImage()
{
    tvam_param p;
    // The 0xA5 fill leaves garbage in any field the initialiser skips, so a forgotten field fails
    // below instead of passing on memory that happened to be zero.
    std::memset(&p, 0xA5, sizeof(p));
    initDefaultParam(&p);
    for (const tvam_outchn &c : p.scene.outchn) {
        QCOMPARE(c.volOut, 0.0f);
        QCOMPARE(c.enable, 1.0f);
        QCOMPARE(c.delay, 0.0f);
        QCOMPARE(c.channelNameId, 0);
        QCOMPARE(*inEnableOf(&c, SrcHighLevel, 13), 0.0f);
        for (int b = 0; b < kPeqBands; ++b) {
            QCOMPARE(c.peq[b].enable, 1.0f);
            QCOMPARE(c.peq[b].freq, geqFreqs[b]);
            QCOMPARE(c.peq[b].gain, 0.0f);
            QCOMPARE(c.peq[b].q, 3.3f);
            QCOMPARE(c.peq[b].type, 0.0f);
        }
        QCOMPARE(c.hpf.enable, 1.0f); // slope index 1
        QCOMPARE(c.hpf.freq, 20.0f);
        QCOMPARE(c.hpf.gain, -3.0f);
        QCOMPARE(c.hpf.q, 0.70710677f);
        QCOMPARE(c.hpf.type, 3.0f);
        QCOMPARE(c.lpf.enable, 1.0f);
        QCOMPARE(c.lpf.freq, 20000.0f);
        QCOMPARE(c.lpf.type, 4.0f);
    }
    // The loop above compares the bands with geqFreqs itself and would not notice a changed table
    // entry; this literal pins one.
    QCOMPARE(geqFreqs[28], 12220.0f);
    QCOMPARE(p.scene.sceneReserved, 0u);
    QCOMPARE(p.sys.on_input, 1.0f);
    QCOMPARE(p.sys.on_output, 1.0f);
    QCOMPARE(p.sys.vol_output, 0.0f);
    QCOMPARE(p.sys.Version, 0u);
    QCOMPARE(p.sys.modelId, 0u);
    QCOMPARE(p.sys.sceneMask, 0u);

    // The live image starts out as exactly this.
    QVERIFY(std::memcmp(liveParam(), &p, sizeof(p)) == 0);
}

void tst_tvamparam::defaultSubOutput()
{
    tvam_w5param w;
    std::memset(&w, 0xA5, sizeof(w));
    initDefaultW5Param(&w);
    QCOMPARE(w.present, 0);
    QCOMPARE(w.subOn, 0.0f);
    QCOMPARE(w.subSource, 2);
    QCOMPARE(w.subGain, 0.0f);
    QCOMPARE(w.tag, 0u);
    // These reserved words do not default to zero, so clearing the whole structure is not enough
    // to initialise it.
    QCOMPARE(w.reserved9[0], -100.0f);
    QCOMPARE(w.reserved9[1], 50.0f);
    QCOMPARE(w.reserved9[2], 50.0f);
    QVERIFY(std::memcmp(liveW5Param(), &w, sizeof(w)) == 0);
}

void tst_tvamparam::levelCheck_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<float>("expected");
    QTest::addColumn<bool>("resent");
    const float inf = std::numeric_limits<float>::infinity();
    QTest::addRow("+3 dB") << 3.0f << -6.0f << true;
    QTest::addRow("NaN") << std::numeric_limits<float>::quiet_NaN() << -6.0f << true;
    QTest::addRow("+inf") << inf << -6.0f << true;
    QTest::addRow("-inf") << -inf << -6.0f << true;
    // The lower limit is inclusive: -40 stays as it is, while -40.01 is replaced by -6 like the
    // values that are not finite.
    QTest::addRow("-40.01 dB") << -40.01f << -6.0f << true;
    QTest::addRow("-40 dB") << -40.0f << -40.0f << false;
    QTest::addRow("0 dB") << 0.0f << 0.0f << false;
    QTest::addRow("-12.5 dB") << -12.5f << -12.5f << false;
}

void tst_tvamparam::levelCheck()
{
    QFETCH(float, level);
    QFETCH(float, expected);
    QFETCH(bool, resent);
    tvam_scene s;
    initDefaultScene(&s);
    s.outchn[7].volOut = level;
    s.outchn[7].delay = std::numeric_limits<float>::quiet_NaN(); // only levels are repaired
    // The returned list names the channels that were changed. The other channels hold the valid
    // default of 0 dB, so the list is either {7} or empty.
    const QVector<int> repaired = repairChannelLevels(&s);
    QCOMPARE(s.outchn[7].volOut, expected);
    QCOMPARE(repaired, resent ? QVector<int>{7} : QVector<int>{});
    QVERIFY(std::isnan(s.outchn[7].delay));
}

void tst_tvamparam::speakerPresets_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("hpfSlope");
    QTest::addColumn<float>("hpfFreq");
    QTest::addColumn<int>("lpfSlope");
    QTest::addColumn<float>("lpfFreq");
    // Ids that share a crossover are grouped here and spread into one row per id below. Ids
    // without an entry of their own, such as -1 and 1000, expect the full range of 20 to 20000
    // with both slopes 0.
    const struct {
        QVector<int> ids;
        int hs;
        float hf;
        int ls;
        float lf;
    } rows[] = {
        {{-1, 0, 1, 2, 9, 10, 19, 25, 1000}, 0, 20, 0, 20000},
        {{3, 4, 11, 12, 20}, 4, 5000, 0, 20000},
        {{5, 6, 13, 14, 21}, 4, 500, 4, 6000},
        {{7, 8, 15, 16, 22}, 4, 60, 4, 800},
        {{17, 18}, 0, 20, 4, 150},
        {{23, 24}, 4, 500, 4, 5000},
    };
    for (const auto &r : rows)
        for (int id : r.ids)
            QTest::addRow("id %d", id) << id << r.hs << r.hf << r.ls << r.lf;
}

void tst_tvamparam::speakerPresets()
{
    QFETCH(int, id);
    QFETCH(int, hpfSlope);
    QFETCH(float, hpfFreq);
    QFETCH(int, lpfSlope);
    QFETCH(float, lpfFreq);
    tvam_scene s;
    initDefaultScene(&s);
    tvam_outchn &c = s.outchn[0];
    c.channelNameId = id;
    applySpeakerXoverPreset(&c);
    // The enable field carries the slope index as a float. The default scene sets it to 1 and the
    // table expects 0 or 4, so a preset that left the field alone would fail in each row.
    QCOMPARE(c.hpf.enable, float(hpfSlope));
    QCOMPARE(c.hpf.freq, hpfFreq);
    QCOMPARE(c.lpf.enable, float(lpfSlope));
    QCOMPARE(c.lpf.freq, lpfFreq);
}

void tst_tvamparam::speakerPresetKeepsGainFamilyAndType()
{
    tvam_scene s;
    initDefaultScene(&s);
    tvam_outchn &c = s.outchn[3];
    c.hpf.q = kXoverFamilyBase + 2 * kXoverFamilyStep;
    c.lpf.gain = -2.0f;
    c.channelNameId = 7;
    // Id 7 rewrites the slopes and frequencies (4 at 60 and 4 at 800), but what the user set in q
    // and gain has to survive.
    applySpeakerXoverPreset(&c);
    QCOMPARE(c.hpf.q, kXoverFamilyBase + 2 * kXoverFamilyStep);
    QCOMPARE(c.hpf.type, 3.0f);
    QCOMPARE(c.lpf.gain, -2.0f);
    QCOMPARE(c.lpf.type, 4.0f);
}

void tst_tvamparam::mixerAddressing_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("levelWord"); // -1: no such input
    QTest::addColumn<int>("enableWord");
    QTest::addRow("high 0") << 0 << 0 << 5 << 19;
    // Words are counted from the start of the channel. The 14 high inputs have levels at 5 to 18
    // and enables at 19 to 32, so input 13 gives 5 + 13 = 18 and 18 + 14 = 32; sources 2 to 4 have
    // two inputs, so there the enable follows its level by 2.
    QTest::addRow("high 13") << 0 << 13 << 18 << 32;
    QTest::addRow("low 0") << 1 << 0 << 33 << 47;
    QTest::addRow("low 13") << 1 << 13 << 46 << 60;
    QTest::addRow("bluetooth R") << 2 << 1 << 62 << 64;
    QTest::addRow("optical L") << 3 << 0 << 65 << 67;
    QTest::addRow("player R") << 4 << 1 << 70 << 72;
    QTest::addRow("high 14") << 0 << 14 << -1 << -1;
    QTest::addRow("bluetooth 2") << 2 << 2 << -1 << -1;
    QTest::addRow("source 5") << 5 << 0 << -1 << -1;
    QTest::addRow("source -1") << -1 << 0 << -1 << -1;
    QTest::addRow("input -1") << 0 << -1 << -1 << -1;
}

void tst_tvamparam::mixerAddressing()
{
    QFETCH(int, source);
    QFETCH(int, input);
    QFETCH(int, levelWord);
    QFETCH(int, enableWord);
    tvam_outchn c;
    // Seen as a float array, the channel turns pointer differences into word numbers. Only
    // addresses are used, so the uninitialised content does not matter.
    float *base = reinterpret_cast<float *>(&c);
    float *level = inLevelOf(&c, source, input);
    float *flag = inEnableOf(&c, source, input);
    // A null pointer is mapped to -1, the value the table holds for inputs that do not exist.
    QCOMPARE(level ? int(level - base) : -1, levelWord);
    QCOMPARE(flag ? int(flag - base) : -1, enableWord);
}

SORVANTI_TEST_GUILESS_MAIN(tst_tvamparam)
#include "tst_tvamparam.moc"
