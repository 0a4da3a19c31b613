#include "dialogs.h"

#include <QtTest>

class tst_dialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void scriptedAnswers();
};

void tst_dialogs::init()
{
    dialogs::setScripted(true);
    dialogs::clearQueues();
    dialogs::clearShown();
}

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

QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"
