#pragma once

// The fixture every suite shares.
//
// A suite's process first gets a folder of its own (SORVANTI_TEST_MAIN): HOME, the XDG folders, the
// settings store and the console's program folder all lie inside it, so suites running side by side
// never share a language setting or a config.dat, and none touches the user's own.
//
// Each test then starts from the same state (sorvantiTestCase::init): the default live image and
// sub-output record, no ties, English, the virtual bus, scripted dialogs with nothing queued. After it,
// every queued dialog answer must have been taken and the virtual amplifier must have seen no protocol
// violation the test did not declare; otherwise the test fails.
//
//     class tst_x : public sorvantiTestCase {
//         Q_OBJECT
//         void initTest() override;   // not slots: QtTest would run them as tests
//     private slots:
//         void something();
//     };
//     SORVANTI_TEST_MAIN(tst_x)

#include <QApplication>
#include <QObject>
#include <QString>
#include <QtTest>

namespace testfixture {

// Makes the process's folder and points HOME, the XDG folders, the settings store and the program
// folder into it. Runs before the application object exists: Qt reads some of these only once.
void prepareProcess(const char *argv0);
// The process's folder (the temporary HOME), and the program folder inside it.
QString processFolder();
QString programFolder();

// What went wrong after a test, as one readable message; empty when nothing did. Takes the leftovers
// either way (unused dialog answers, protocol violations), so the next test starts clean.
QString unusedDialogAnswers();
QString unrequestedViolations();
QString problemsAfterTest();

// A protocol violation outside any test (initTestCase, cleanupTestCase) fails the run.
int finishProcess(int qtestResult);

} // namespace testfixture

class sorvantiTestCase : public QObject {
    Q_OBJECT
protected:
    // What a suite does before and after each of its tests, inside the shared work.
    virtual void initTest() {}
    virtual void cleanupTest() {}
    // End-to-end suites whose one main window lives through every test keep the live image, ties,
    // language and bus as the previous test left them; their cleanupTest() puts them back.
    virtual bool keepsSharedState() const { return false; }

private slots:
    void init();
    void cleanup();
};

#define SORVANTI_TEST_MAIN_WITH(AppClass, TestClass)                                                         \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        testfixture::prepareProcess(argv[0]);                                                                \
        AppClass app(argc, argv);                                                                            \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return testfixture::finishProcess(QTest::qExec(&tc, argc, argv));                                    \
    }

#define SORVANTI_TEST_MAIN(TestClass) SORVANTI_TEST_MAIN_WITH(QApplication, TestClass)
#define SORVANTI_TEST_GUILESS_MAIN(TestClass) SORVANTI_TEST_MAIN_WITH(QCoreApplication, TestClass)
