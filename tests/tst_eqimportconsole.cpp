// "Import EQ filters…" end to end: the real main window on the virtual amplifier, a filter file chosen
// through the options menu's entry, checked on the screen, on the amplifier and at the wire; a file the
// bands cannot take refused whole, and an amplifier that does not take the bands leaving the screen as
// it was.

#include "ampform.h"
#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "languagetables.h"
#include "menuindex.h"
#include "storage/linktables.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/mbtl.h"

#include "testfixture.h"
#include "testimages.h"
#include "tuningbench.h"

#include <QAction>
#include <QMap>
#include <QTemporaryDir>

#include <QtTest>

#include <algorithm>
#include <iterator>

using sim::Fault;

using namespace tuningbench;

namespace {

constexpr uint32_t kUnservedModel = 0x4800A431;

// As a measurement program writes it: a header, a preamp, filters out of frequency order, an OFF filter,
// an unused slot.
const char kMeasured[] = "EQ filters, front left\n"
                         "\n"
                         "Measured: 12.03.2026 18:02:11\n"
                         "Notes: driver's seat, 8 averages\n"
                         "\n"
                         "Preamp: -6.5 dB\n"
                         "Filter  1: ON  PK       Fc   1000 Hz  Gain  -5.0 dB  Q  4.00\n"
                         "Filter  2: ON  PK       Fc   63.5 Hz  Gain   3.5 dB  Q  1.41\n"
                         "Filter  3: OFF PK       Fc    250 Hz  Gain  -2.0 dB  Q  0.70\n"
                         "filter 4: on peq fc 8000 hz gain -1,5 db q 2,5\n"
                         "Filter  5: ON  None\n";
// Its filters by frequency, as the bands take them.
const paramfilter kMeasuredBands[] = {{1.0f, 63.5f, 3.5f, 1.41f, 0.0f},
                                      {0.0f, 250.0f, -2.0f, 0.7f, 0.0f},
                                      {1.0f, 1000.0f, -5.0f, 4.0f, 0.0f},
                                      {1.0f, 8000.0f, -1.5f, 2.5f, 0.0f}};
constexpr int kMeasuredCount = int(std::size(kMeasuredBands));

QString filterLine(int n, const char *type = "PK")
{
    return QStringLiteral("Filter %1: ON %2 Fc %3 Hz Gain -1.0 dB Q 2.00\n")
        .arg(n)
        .arg(QLatin1String(type))
        .arg(20 * n);
}

// `count` filter lines numbered from 1, with the types given for some of them.
QString filterList(int count, const QMap<int, const char *> &types = {})
{
    QString text;
    for (int n = 1; n <= count; ++n)
        text += filterLine(n, types.value(n, "PK"));
    return text;
}

bool sameBand(const paramfilter &a, const paramfilter &b)
{
    return a.enable == b.enable && a.freq == b.freq && a.gain == b.gain && a.q == b.q;
}

QString bandText(const paramfilter &f)
{
    return QStringLiteral("on %1 freq %2 gain %3 q %4")
        .arg(double(f.enable))
        .arg(double(f.freq))
        .arg(double(f.gain))
        .arg(double(f.q));
}

} // namespace

class tst_eqimportconsole : public sorvantiTestCase, protected tuningBench {
    Q_OBJECT
    void initTest() override { benchBeforeTest(); }
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase();
    void cleanupTestCase() { stopBench(); }

    void goodFileImports_data();
    void goodFileImports();
    void refusedFileChangesNothing_data();
    void refusedFileChangesNothing();
    void failedSendKeepsTheScreen_data();
    void failedSendKeepsTheScreen();
    void entryNeedsASynchronisedConsole();

private:
    QString writeFile(const QString &name, const QString &text);
    void import(const QString &path);

    QTemporaryDir m_dir;
};

void tst_eqimportconsole::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startBench();
}

void tst_eqimportconsole::cleanupTest()
{
    LanguageTables::instance().setLangMap(LanguageTables::English);
    m_win->service()->usbApi()->setReplyLimits(kReplyMs, kReplyMs);
    // The mode is the screen's alone: a test that left the graphic mode on would move the next one's
    // bands.
    if (m_win->eqModeButtons()->modeState())
        m_win->eqModeButtons()->onclicked_slot(eqSet::ModeButton, QString());
    benchAfterTest();
}

QString tst_eqimportconsole::writeFile(const QString &name, const QString &text)
{
    const QString path = m_dir.filePath(name);
    return writeRaw(path, text.toUtf8()) ? path : QString();
}

// The user's way: the options menu's entry, then the file in the chooser.
void tst_eqimportconsole::import(const QString &path)
{
    later(kQuietMs);
    if (!path.isEmpty())
        dialogs::queueFileName(path);
    entry(menuindex::CmdImportEq)->trigger();
    endAction();
}

void tst_eqimportconsole::goodFileImports_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("eqPartner"); // a Link EQ partner (-1: none)
    QTest::addColumn<int>("bridge");    // the bridge toggle that pairs the channel (-1: none)
    QTest::addColumn<int>("xPartner");  // a Link X partner, which the bands do not reach (-1: none)
    QTest::addColumn<bool>("graphic");  // the graph in the graphic mode before
    QTest::addRow("channel alone") << int(kPidWholeImage) << 0 << -1 << -1 << -1 << false;
    QTest::addRow("Link EQ partner follows") << int(kPidWholeImage) << 2 << 6 << -1 << 3 << false;
    QTest::addRow("bridged partner follows") << int(kPidWholeImage) << 4 << -1 << 2 << -1 << false;
    QTest::addRow("from the graphic mode") << int(kPidWholeImage) << 1 << 7 << -1 << -1 << true;
    QTest::addRow("channel-pair amplifier") << int(kPidChannelPairs) << 3 << 8 << -1 << -1 << false;
}

void tst_eqimportconsole::goodFileImports()
{
    QFETCH(int, pid);
    QFETCH(int, channel);
    QFETCH(int, eqPartner);
    QFETCH(int, bridge);
    QFETCH(int, xPartner);
    QFETCH(bool, graphic);
    if (pid != kPidWholeImage) {
        m_amp->setProductId(pid);
        resync();
    }
    const int partner = bridge >= 0 ? 2 * bridge + 1 : eqPartner;
    if (eqPartner >= 0)
        linkEQ[channel] = linkEQ[eqPartner] = 1;
    if (bridge >= 0) {
        m_win->bridgeToggle(bridge)->setChecked(true);
        m_win->slot_btlChange(bridge, true);
    }
    if (xPartner >= 0)
        linkX[channel] = linkX[xPartner] = 2;
    m_win->slot_channelchanged_outchn(channel);
    if (graphic) {
        later(kQuietMs);
        m_win->eqModeButtons()->onclicked_slot(eqSet::ModeButton, QString());
        endAction();
        QVERIFY(m_win->graph()->curve(channel).geqMode);
    }
    const tuningState before = liveTuning();
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    const QStringList shownBefore = shownState(m_win);
    const int done = m_win->history().doneCount();
    QVERIFY(entry(menuindex::CmdImportEq)->isEnabled());

    m_amp->clearWireLog();
    import(writeFile(QStringLiteral("measured.txt"), QString::fromLatin1(kMeasured)));
    // The chooser, and the notice that the file's preamp is not in the bands.
    QCOMPARE(dialogs::shown().size(), 2);
    QCOMPARE(dialogs::shown().first().text, getLangText(QStringLiteral("eqimport.title")));
    QCOMPARE(dialogs::shown().last().kind, dialogs::Kind::Information);
    QCOMPARE(dialogs::shown().last().text, QStringLiteral("preamp -6.5 dB not applied"));

    const tuningState after = liveTuning();
    for (int b = 0; b < kPeqBands; ++b) {
        const paramfilter &was = before.param.scene.outchn[channel].peq[b];
        const paramfilter expected =
            b < kMeasuredCount ? kMeasuredBands[b] : paramfilter{was.enable, was.freq, 0.0f, was.q, 0.0f};
        QVERIFY2(sameBand(chn(channel).peq[b], expected),
                 qPrintable(QStringLiteral("band %1: %2").arg(b + 1).arg(bandText(chn(channel).peq[b]))));
        if (partner >= 0)
            QVERIFY2(sameBand(chn(partner).peq[b], expected),
                     qPrintable(QStringLiteral("partner band %1").arg(b + 1)));
    }
    // Nothing else moved: the other channels, and the rest of these two.
    for (int ci = 0; ci < kChannelCount; ++ci) {
        tvam_outchn now = after.param.scene.outchn[ci];
        const tvam_outchn &was = before.param.scene.outchn[ci];
        if (ci == channel || ci == partner)
            std::copy(std::begin(was.peq), std::end(was.peq), std::begin(now.peq));
        QVERIFY2(bytesOf(now) == bytesOf(was), qPrintable(QStringLiteral("channel %1").arg(ci + 1)));
    }
    QCOMPARE(bytesOf(after.param.sys), bytesOf(before.param.sys));
    // The amplifier holds it, by the engine's commands: band records and nothing else.
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(after));
    const QVector<QByteArray> sent = sentCommands(*m_amp);
    QCOMPARE(sent, expectedCommands(before, after));
    for (const QByteArray &command : sent)
        QCOMPARE(command.left(int(sizeof(uint32_t))), bytesOf(CmdCode_PeqBand));
    // The bands are free filters now, wherever the graph stood.
    QVERIFY(!m_win->graph()->curve(channel).geqMode);
    if (partner >= 0)
        QVERIFY(!m_win->graph()->curve(partner).geqMode);
    QVERIFY(!m_win->eqModeButtons()->modeState());
    QVERIFY(!m_win->bandEditors()->isGeqMode());
    const QStringList shownImported = shownState(m_win);
    QCOMPARE(m_win->history().doneCount(), done + 1);
    QVERIFY(!m_win->history().stepOpen());
    QVERIFY(entry(menuindex::CmdUndo)->isEnabled());

    // One undo takes the whole import back, on the amplifier and on the screen.
    m_amp->clearWireLog();
    later(kQuietMs);
    key(Qt::Key_Z);
    QCOMPARE(sentCommands(*m_amp), expectedCommands(after, before));
    QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    QCOMPARE(m_win->history().doneCount(), done);
    if (!graphic) {
        // (The mode the graph stood in is the screen's alone: the undo leaves the free filters.)
        const QStringList shownUndone = shownState(m_win);
        QVERIFY2(shownUndone == shownBefore, qPrintable(firstDifference(shownUndone, shownBefore)));
    }

    // Redo brings it back; the views show what they show when the same image arrives.
    key(Qt::Key_Y);
    QCOMPARE(bytesOf(liveTuning()), bytesOf(after));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(after));
    const QStringList shownRedone = shownState(m_win);
    QVERIFY2(shownRedone == shownImported, qPrintable(firstDifference(shownRedone, shownImported)));
    tvam_param same = *liveParam();
    m_win->slot_paramChanged(&same);
    const QStringList shownArrived = shownState(m_win);
    QVERIFY2(shownImported == shownArrived, qPrintable(firstDifference(shownImported, shownArrived)));
}

void tst_eqimportconsole::refusedFileChangesNothing_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file"); // what the chooser gives: a file written with this text, or a name
    QTest::addColumn<QString>("text"); //  alone when the text is empty, or nothing when both are
    QTest::addColumn<QStringList>("problems"); // the start of each line the message lists

    const QString shelf = QStringLiteral("Preamp: -4.0 dB\n\n") + filterList(3, {{2, "LSC"}});
    QTest::addRow("a shelf") << int(LanguageTables::English) << QStringLiteral("shelf.txt") << shelf
                             << QStringList{
                                    QStringLiteral("Line 4: filter type LSC cannot be imported: the "
                                                   "amplifier's bands are peaking filters (PK, PEQ)")};
    QTest::addRow("a shelf, in Russian")
        << int(LanguageTables::Russian) << QStringLiteral("shelf.txt") << shelf
        << QStringList{QStringLiteral(
               "Строка 4: тип фильтра LSC не импортируется: полосы усилителя — пиковые фильтры (PK, PEQ)")};
    QTest::addRow("32 filters") << int(LanguageTables::English) << QStringLiteral("many.txt")
                                << filterList(32)
                                << QStringList{QStringLiteral(
                                       "Line 32: filter 32 is one too many: the amplifier has 31 bands")};
    QTest::addRow("32 filters, in Chinese")
        << int(LanguageTables::Chinese) << QStringLiteral("many.txt") << filterList(32)
        << QStringList{QStringLiteral("第 32 行：滤波器 32 超出数量：功放只有 31 个频段")};
    // The refused types do not count among the bands: the 34th line holds the 32nd filter.
    QTest::addRow("a shelf and a pass filter among 34")
        << int(LanguageTables::English) << QStringLiteral("mixed.txt")
        << filterList(34, {{5, "HS"}, {20, "HP"}})
        << QStringList{QStringLiteral("Line 5: filter type HS cannot"),
                       QStringLiteral("Line 20: filter type HP cannot"),
                       QStringLiteral("Line 34: filter 32 is one too many")};
    QStringList hundred;
    for (int n = 32; n < 42; ++n)
        hundred << QStringLiteral("Line %1: filter %1 is one too many").arg(n);
    hundred << QStringLiteral("\u2026 and 59 more");
    QTest::addRow("a hundred filters")
        << int(LanguageTables::English) << QStringLiteral("hundred.txt") << filterList(100) << hundred;
    QTest::addRow("a value out of range")
        << int(LanguageTables::English) << QStringLiteral("range.txt")
        << QStringLiteral("Filter 1: ON PK Fc 30000 Hz Gain 1.0 dB Q 1.00\n")
        << QStringList{QStringLiteral("Line 1: a value is out of the bands' range (Fc 30000")};
    QTest::addRow("sections for two channels")
        << int(LanguageTables::English) << QStringLiteral("channels.txt")
        << QStringLiteral("Channel: L\n") + filterList(2) + QStringLiteral("Channel: R\n") + filterList(2)
        << QStringList{QStringLiteral("Line 1: the file holds filters for chosen channels (Channel: L)"),
                       QStringLiteral("Line 4: the file holds filters for chosen channels (Channel: R)")};
    QTest::addRow("a number read two ways, in Russian")
        << int(LanguageTables::Russian) << QStringLiteral("grouped.txt")
        << QStringLiteral("Filter 1: ON PK Fc 20.000 Hz Gain -1 dB Q 2\n")
        << QStringList{QStringLiteral("Строка 1: число читается двояко (Fc 20.000: 20 / 20000)")};
    QTest::addRow("no filter lines") << int(LanguageTables::English) << QStringLiteral("empty.txt")
                                     << QStringLiteral("Preamp: -3.0 dB\n# nothing measured\n")
                                     << QStringList{QStringLiteral("The file holds no filter lines.")};
    QTest::addRow("a file that is not there")
        << int(LanguageTables::English) << QStringLiteral("gone.txt") << QString()
        << QStringList{QStringLiteral("The file cannot be read (")};
    QTest::addRow("chooser cancelled")
        << int(LanguageTables::English) << QString() << QString() << QStringList();
}

void tst_eqimportconsole::refusedFileChangesNothing()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QStringList, problems);
    LanguageTables::instance().setLangMap(language);
    linkEQ[0] = linkEQ[1] = 1;
    const QString path =
        text.isEmpty() ? (file.isEmpty() ? QString() : m_dir.filePath(file)) : writeFile(file, text);
    QVERIFY(text.isEmpty() || !path.isEmpty());
    const tuningState before = liveTuning();
    const QStringList shownBefore = shownState(m_win);
    const int steps = m_win->history().stepCount();
    const int done = m_win->history().doneCount();

    m_amp->clearWireLog();
    import(path);
    QVERIFY(sentCommands(*m_amp).isEmpty());
    QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    const QStringList shownNow = shownState(m_win);
    QVERIFY2(shownNow == shownBefore, qPrintable(firstDifference(shownNow, shownBefore)));
    QCOMPARE(m_win->history().stepCount(), steps);
    QCOMPARE(m_win->history().doneCount(), done);

    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    QCOMPARE(shown.size(), problems.isEmpty() ? 1 : 2);
    if (problems.isEmpty())
        return;
    const dialogs::shownDialog &message = shown.last();
    QCOMPARE(message.kind, dialogs::Kind::Warning);
    QCOMPARE(message.title, getLangText(QStringLiteral("eqimport.title")));
    const QStringList lines = message.text.split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 2), (QStringList{getLangText(QStringLiteral("eqimport.refused")), QString()}));
    QCOMPARE(lines.size() - 2, problems.size());
    for (int i = 0; i < problems.size(); ++i)
        QVERIFY2(lines.at(i + 2).startsWith(problems.at(i)), qPrintable(lines.at(i + 2)));
}

void tst_eqimportconsole::failedSendKeepsTheScreen_data()
{
    QTest::addColumn<bool>("pulled"); // the cable pulled, or the amplifier refusing the third band
    QTest::addRow("cable pulled") << true;
    QTest::addRow("refused half-way") << false;
}

void tst_eqimportconsole::failedSendKeepsTheScreen()
{
    QFETCH(bool, pulled);
    linkEQ[0] = linkEQ[5] = 4;
    m_win->slot_channelchanged_outchn(0);
    // Six filters from 20 Hz up, none of which the bench's tuning or an earlier test's import holds: a
    // file that changes nothing would send nothing, and nothing could fail.
    const QString path = writeFile(QStringLiteral("six.txt"), filterList(6));
    const paramfilter first{1.0f, 20.0f, -1.0f, 2.0f, 0.0f};
    QVERIFY(!sameBand(chn(0).peq[0], first));
    const tuningState before = liveTuning();
    const QStringList shownBefore = shownState(m_win);
    const int steps = m_win->history().stepCount();
    const int done = m_win->history().doneCount();

    if (pulled)
        m_amp->unplug();
    else
        m_amp->injectFault(Fault::NoReply, 2, CmdCode_PeqBand);
    m_win->service()->usbApi()->setReplyLimits(kShortReplyMs, kShortReplyMs);
    import(path);
    m_win->service()->usbApi()->setReplyLimits(kReplyMs, kReplyMs);
    // Told, and nothing half-applied on screen.
    QCOMPARE(dialogs::shown().size(), 2);
    QCOMPARE(dialogs::shown().last().kind, dialogs::Kind::Warning);
    QCOMPARE(dialogs::shown().last().text, getLangText(QStringLiteral("history.sendFailed")));
    QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
    const QStringList shownNow = shownState(m_win);
    QVERIFY2(shownNow == shownBefore, qPrintable(firstDifference(shownNow, shownBefore)));
    QCOMPARE(m_win->history().stepCount(), steps);
    QCOMPARE(m_win->history().doneCount(), done);
    if (!pulled) {
        // Once the amplifier takes commands again, the same file goes through, and amplifier and
        // screen agree again.
        m_amp->clearFaults();
        import(path);
        QVERIFY(sameBand(chn(0).peq[0], first));
        QVERIFY(sameBand(chn(5).peq[0], first));
        QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
        QCOMPARE(m_win->history().doneCount(), done + 1);
    }
}

void tst_eqimportconsole::entryNeedsASynchronisedConsole()
{
    QAction *importEntry = entry(menuindex::CmdImportEq);
    QVERIFY(importEntry->isEnabled());

    // No amplifier: the entry is off, and the command asks for no file.
    dialogs::clearShown();
    m_amp->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->topBar()->isSynchronised(), kSyncWaitMs);
    QVERIFY(!importEntry->isEnabled());
    m_win->slot_indexSelected(menuindex::CmdImportEq, QString());
    QVERIFY(dialogs::shown().isEmpty());
    m_amp->plug();
    QTRY_VERIFY_WITH_TIMEOUT(importEntry->isEnabled(), kSyncWaitMs);

    // A model this console does not serve: synchronised, but locked.
    m_amp->setModelId(kUnservedModel);
    resync();
    QVERIFY(m_win->isLocked());
    QVERIFY(!importEntry->isEnabled());
    dialogs::clearShown();
    m_win->slot_indexSelected(menuindex::CmdImportEq, QString());
    QVERIFY(dialogs::shown().isEmpty());
    m_amp->setModelId(kBenchModel);
    resync();
    QVERIFY(!m_win->isLocked());
    QVERIFY(importEntry->isEnabled());
}

SORVANTI_TEST_MAIN(tst_eqimportconsole)
#include "tst_eqimportconsole.moc"
