#include "aboutform.h"
#include "consoleresources.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "testfixture.h"
#include "usbctrl/tvamparam.h"
#include "widgets/mlabel.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>

namespace {

// The main window's size that the console's windows are reviewed at, and where it puts the dialog.
constexpr int kConsoleWidth = 1366;
constexpr int kConsoleHeight = 768;
const QRect kPlacement(490, 292, 739, 396);
// The close button's distance from the right edge, in design units.
constexpr int kCloseDesignWidth = 42;

QRect placement()
{
    return layoutRect(kPlacement.x(), kPlacement.y(), kPlacement.width(), kPlacement.height());
}

} // namespace

class tst_aboutform : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();

    void showsVersionsOfImage();
    void captionsFollowLanguage_data();
    void captionsFollowLanguage();
    void buttonsClose_data();
    void buttonsClose();
    void layoutFollowsSize_data();
    void layoutFollowsSize();
};

void tst_aboutform::initTestCase()
{
    initConsoleResources();
    setLayoutSize(kConsoleWidth, kConsoleHeight);
}

void tst_aboutform::showsVersionsOfImage()
{
    // Built before any device was read, like the main window does at start-up.
    AboutForm form;
    QVERIFY2(form.textArea()->toPlainText().contains(QLatin1String("DSP Version: DSP V0.0.0")),
             qPrintable(form.textArea()->toPlainText()));

    liveParam()->sys.modelId = 0x6800AA01;
    liveParam()->sys.Version = 0x00010203;
    form.refreshText();
    // One line per entry with a blank line between them: the CR LF line ends make no extra lines.
    const QRegularExpression layout(
        QStringLiteral("^Build \\[\\w{3} [ \\d]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\\]\\n\\n"
                       "PC Version: V1\\.0\\.96\\n\\n"
                       "DSP Version:KM-35\\.4R2 DSP V1\\.2\\.3\\n*$"));
    const QString shown = form.textArea()->toPlainText();
    QVERIFY2(layout.match(shown).hasMatch(), qPrintable(shown));
}

void tst_aboutform::captionsFollowLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("ok");

    QTest::addRow("English") << int(LanguageTables::English) << QStringLiteral("About")
                             << QStringLiteral("O K");
    QTest::addRow("Chinese") << int(LanguageTables::Chinese) << QString::fromUtf8("关于")
                             << QString::fromUtf8("确定");
    QTest::addRow("Russian") << int(LanguageTables::Russian) << QString::fromUtf8("О программе")
                             << QString::fromUtf8("ОК");
}

void tst_aboutform::captionsFollowLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, ok);

    AboutForm form;
    LanguageTables::instance().setLangMap(language);
    form.retranslate();
    QCOMPARE(form.titleLabel()->text(), title);
    QCOMPARE(form.okButton()->text(), ok);
    // Every language's captions fit their boxes at the console's scale.
    QVERIFY(form.titleLabel()->fontMetrics().horizontalAdvance(title) <= form.titleLabel()->width());
    QVERIFY(form.okButton()->fontMetrics().horizontalAdvance(ok) <= form.okButton()->width());
    // The version text is built, never taken from the tables' "about.info".
    QVERIFY(form.textArea()->toPlainText().startsWith(QLatin1String("Build [")));
}

void tst_aboutform::buttonsClose_data()
{
    QTest::addColumn<bool>("useOk");
    QTest::addColumn<bool>("insideHost");

    QTest::addRow("close button") << false << false;
    QTest::addRow("OK button") << true << false;
    // The main window shows the dialog as a child over its own content.
    QTest::addRow("close button, inside the main window") << false << true;
}

void tst_aboutform::buttonsClose()
{
    QFETCH(bool, useOk);
    QFETCH(bool, insideHost);

    QWidget host;
    AboutForm form;
    if (insideHost) {
        host.resize(kConsoleWidth, kConsoleHeight);
        form.setParent(&host);
        form.setGeometry(placement());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.closeButton()->cursor().shape(), Qt::PointingHandCursor);

    QTest::ignoreMessage(QtDebugMsg, "onclose");
    QWidget *button = useOk ? static_cast<QWidget *>(form.okButton()) : form.closeButton();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    if (insideHost)
        QVERIFY(host.isVisible());
}

void tst_aboutform::layoutFollowsSize_data()
{
    QTest::addColumn<QSize>("size");

    QTest::addRow("where the main window puts it") << placement().size();
    QTest::addRow("wider and taller") << QSize(900, 500);
}

void tst_aboutform::layoutFollowsSize()
{
    QFETCH(QSize, size);

    AboutForm form;
    form.resize(size);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QRect close = form.closeButton()->geometry();
    QVERIFY2(
        close.right() < form.width() && close.left() >= form.width() - int(layoutX(kCloseDesignWidth)) - 3,
        qPrintable(
            QStringLiteral("close at %1..%2 of %3").arg(close.left()).arg(close.right()).arg(form.width())));
    const QPixmap image = form.closeButton()->pixmap(Qt::ReturnByValue);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), close.size());
    QVERIFY(qAbs(form.body()->geometry().right() - (form.width() - 1)) <= 2);
    QVERIFY(qAbs(form.body()->geometry().bottom() - (form.height() - 1)) <= 2);
    // The dialog stays where it was put: its title row starts no drag.
    QCOMPARE(form.dragStrip(), QRect(0, 0, 0, form.titleLabel()->height() + 1));
}

SORVANTI_TEST_MAIN(tst_aboutform)
#include "tst_aboutform.moc"
