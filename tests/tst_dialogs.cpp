#include "dialogs.h"
#include "testfixture.h"
#include "usbctrl/commpacket.h"
#include "virtualhidbus.h"

#include <QMetaEnum>
#include <QtTest>

class tst_dialogs : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void scriptedAnswers();
    void leftoversFailTheTest_data();
    void leftoversFailTheTest();
};

void tst_dialogs::scriptedAnswers()
{
    using dialogs::Kind;
    // Nothing queued: the default button, or the first of the buttons offered.
    QCOMPARE(dialogs::message(nullptr, Kind::Question, "t", "a", QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Cancel),
             QMessageBox::Cancel);
    QCOMPARE(dialogs::message(nullptr, Kind::Question, "t", "b", QMessageBox::Yes | QMessageBox::No),
             QMessageBox::Yes);
    dialogs::queueButton(QMessageBox::No);
    QCOMPARE(dialogs::message(nullptr, Kind::Warning, "Tips", "c", QMessageBox::Yes | QMessageBox::No),
             QMessageBox::No);
    QCOMPARE(dialogs::openFileName(nullptr, "Open File", ".", "*.bin"), QString());
    dialogs::queueFileName("/tmp/x.amp");
    QCOMPARE(dialogs::saveFileName(nullptr, "save", "", "*.amp"), QString("/tmp/x.amp"));
    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    QCOMPARE(shown.size(), 5);
    QCOMPARE(shown[2].title, QString("Tips"));
    QCOMPARE(shown[2].text, QString("c"));
    QCOMPARE(shown[4].text, QString("save"));
}

// What the fixture checks after every test. An answer queued for a dialog that never came means the
// test expected a question the console did not ask; a protocol violation nobody declared means the
// console asked what an amplifier refuses. The check names each (and takes it, so that this suite's own
// check after the test passes).
void tst_dialogs::leftoversFailTheTest_data()
{
    QTest::addColumn<QStringList>("buttons"); // queued, in order
    QTest::addColumn<QString>("fileName");    // queued when not empty
    QTest::addColumn<int>("asked");           // message boxes shown
    QTest::addColumn<bool>("violation");
    QTest::addColumn<QStringList>("reported");
    const QString violation = QStringLiteral("protocol violation");
    QTest::addRow("all used") << QStringList{"No"} << QString() << 1 << false << QStringList();
    QTest::addRow("button never used") << QStringList{"Yes"} << QString() << 0 << false
                                       << QStringList{"never used: button Yes", "no dialog was shown"};
    QTest::addRow("second button never used")
        << QStringList{"No", "Yes"} << QString() << 1 << false
        << QStringList{"never used: button Yes", "dialogs shown: Tips: Sure?"};
    QTest::addRow("file name never used") << QStringList() << QStringLiteral("/tmp/never.amp") << 0 << false
                                          << QStringList{"never used: file name \"/tmp/never.amp\""};
    QTest::addRow("unrequested violation")
        << QStringList() << QString() << 0 << true << QStringList{violation};
    QTest::addRow("both") << QStringList{"Ok", "Cancel"} << QString() << 0 << true
                          << QStringList{"never used: button Ok, button Cancel", violation};
}

void tst_dialogs::leftoversFailTheTest()
{
    QFETCH(QStringList, buttons);
    QFETCH(QString, fileName);
    QFETCH(int, asked);
    QFETCH(bool, violation);
    QFETCH(QStringList, reported);
    const QMetaEnum names = QMetaEnum::fromType<QMessageBox::StandardButtons>();
    for (const QString &b : buttons)
        dialogs::queueButton(QMessageBox::StandardButton(names.keyToValue(qPrintable(b))));
    if (!fileName.isEmpty())
        dialogs::queueFileName(fileName);
    for (int i = 0; i < asked; ++i)
        dialogs::message(nullptr, dialogs::Kind::Question, "Tips", "Sure?",
                         QMessageBox::Yes | QMessageBox::No);
    if (violation)
        sim::VirtualHidBus::instance().recordViolation(
            sim::violation{kPidWholeImage, CmdCode_SceneIndex_Set, QStringLiteral("slot 12 beyond")});

    const QString problems = testfixture::problemsAfterTest();
    QCOMPARE(problems.isEmpty(), reported.isEmpty());
    for (const QString &part : reported)
        QVERIFY2(problems.contains(part), qPrintable(problems));
    // Taken: the next test starts clean.
    QVERIFY(dialogs::unusedAnswers().isEmpty());
    QCOMPARE(testfixture::problemsAfterTest(), QString());
}

SORVANTI_TEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"
