// Every caption of every window, read the way a user reads it: in each language, at the two screen
// sizes we design for, before a device is read (the widest layout) and on a model whose low-level input
// is captioned "aux". The widgets are found generically, so a window added to the table is read whole.
// The notice of a model this console does not serve is a standard message box with fixed words; the
// gallery shows it.

#include "aboutform.h"
#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_router.h"
#include "eqfitdialog.h"
#include "firmware/upgrade_firmware.h"
#include "languagetables.h"
#include "menuindex.h"
#include "scenes/mscenesmanager.h"
#include "sum/summedview.h"
#include "tuning/channelmeasurements.h"
#include "usbctrl/tvamparam.h"

#include "testfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QtTest>

#include <functional>

namespace {

enum Window {
    MainWindow,
    RouterWindow,
    DelayWindow,
    SceneWindow,
    FirmwareWindow,
    RemoteFirmwareWindow,
    About,
    FitWindow,
    SumWindow
};

// Commands of the main window that open each secondary window (its top bar and options menu send them).
constexpr int kOpenCommand[] = {0, 2, 3, 1, 11, 14, 13, 38, menuindex::CmdSummed};
// The language commands, by LanguageTables' type (English, Chinese, Russian).
constexpr int kLanguageCommand[] = {20, 22, 21};

constexpr uint32_t kNoDevice = 0;
constexpr uint32_t kAuxModel = 0x6A00A431; // ten outputs, its source 1 captioned "aux", a sub output

const QChar kEllipsis(0x2026);

// The keys a user must never read: those whose word in `language` (or in English, where that table has
// none) is not the key itself. "OFF" reads "OFF" in every language; "scene.title" never does.
QSet<QString> keysThatAreNotWords(int language)
{
    LangTable english, current;
    langtables::fillEnglish(english);
    if (language == LanguageTables::Chinese)
        langtables::fillChinese(current);
    else if (language == LanguageTables::Russian)
        langtables::fillRussian(current);
    else
        current = english;
    QSet<QString> keys;
    for (const LangTable *table : {&english, &current})
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            if (current.value(it.key(), english.value(it.key(), it.key())) != it.key())
                keys.insert(it.key());
    return keys;
}

// A key shown whole, or as the start of a caption that adds a slot number or the like ("scene.Read[1]").
bool showsKey(const QString &text, const QSet<QString> &keys)
{
    if (keys.contains(text.trimmed()))
        return true;
    for (const QString &key : keys)
        if (key.contains(QLatin1Char('.')) && text.startsWith(key))
            return true;
    return false;
}

// The part of `inner` (widget coordinates) its ancestors up to the window leave on screen.
int visibleWidth(const QWidget *w, const QRect &inner)
{
    QRect r(w->mapTo(w->window(), inner.topLeft()), inner.size());
    for (const QWidget *p = w->parentWidget(); p && p != w->window(); p = p->parentWidget())
        r &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    r &= w->window()->rect();
    return std::max(0, r.width());
}

struct caption {
    QString text;
    int room; // pixels the text may take
};

// What the widget shows as its caption and the width it has for it; an empty text when it shows none.
caption captionOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            return {};
        QRect inner = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
        return {label->text(), visibleWidth(w, inner)};
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        const bool box = qobject_cast<const QCheckBox *>(w) != nullptr;
        const QRect inner = w->style()->subElementRect(
            box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &opt, w);
        return {button->text(), visibleWidth(w, inner)};
    }
    if (auto *combo = qobject_cast<const QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        const QRect inner =
            w->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w);
        return {combo->currentText(), visibleWidth(w, inner)};
    }
    if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
        // A caption in a box: the placeholder of an empty one, the text of one the user cannot type in.
        const QString text = edit->text().isEmpty() ? edit->placeholderText()
                             : edit->isReadOnly()   ? edit->text()
                                                    : QString();
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        const QMargins margins = edit->textMargins();
        constexpr int kLineEditSideMargin = 2; // what QLineEdit keeps free on each side of its text
        const QRect inner =
            w->style()
                ->subElementRect(QStyle::SE_LineEditContents, &opt, w)
                .adjusted(margins.left() + kLineEditSideMargin, 0, -margins.right() - kLineEditSideMargin, 0);
        return {text, visibleWidth(w, inner)};
    }
    return {};
}

QString describe(const QWidget *w, const QString &text)
{
    QString path = QString::fromLatin1(w->metaObject()->className());
    for (const QObject *p = w->parent(); p && p != w->window(); p = p->parent())
        path.prepend(QString::fromLatin1(p->metaObject()->className()) + QLatin1Char('/'));
    return QStringLiteral("%1 \"%2\"").arg(path, text);
}

// Every caption of the window that is a key, or wider than its widget without being elided with its
// full text as tooltip.
QStringList unreadableCaptions(QWidget *window, int language)
{
    const QSet<QString> keys = keysThatAreNotWords(language);
    QStringList problems;
    int seen = 0;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (w->window() != window->window() || !w->isVisibleTo(window))
            continue;
        const caption c = captionOf(w);
        if (c.text.trimmed().isEmpty())
            continue;
        ++seen;
        const QString full = c.text.contains(kEllipsis) ? w->toolTip() : c.text;
        if (full.isEmpty() || full.contains(kEllipsis))
            problems << describe(w, c.text) + QStringLiteral(" is elided without its full text as tooltip");
        else if (showsKey(full, keys))
            problems << describe(w, full) + QStringLiteral(" shows a key");
        const QStringList lines = c.text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString &line : lines)
            widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
        if (widest > c.room)
            problems << describe(w, c.text) + QStringLiteral(" is %1 px wide in %2 px (font %3)")
                                                  .arg(widest)
                                                  .arg(c.room)
                                                  .arg(w->font().toString());
    }
    if (seen == 0)
        problems << QStringLiteral("no caption found at all");
    return problems;
}

} // namespace

class tst_captions : public sorvantiTestCase {
    Q_OBJECT
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase();
    void everyCaptionReadable_data();
    void everyCaptionReadable();

private:
    QWidget *windowOf(int window) const;

    ampform *m_win = nullptr;
};

void tst_captions::initTestCase()
{
    LanguageTables::instance().setLangMap(LanguageTables::English);
    m_win = ampform::instance();
    m_win->setExitHandler([](int) {});
    m_win->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_win));
}

QWidget *tst_captions::windowOf(int window) const
{
    switch (window) {
    case RouterWindow:
        return m_win->routerWindow();
    case DelayWindow:
        return m_win->delayWindow();
    case SceneWindow:
        return m_win->sceneManager();
    case FirmwareWindow:
    case RemoteFirmwareWindow:
        return m_win->firmwareWindow();
    case About:
        return m_win->aboutDialog();
    case FitWindow:
        return m_win->fitWindow();
    case SumWindow:
        return m_win->summedView(); // null until first opened
    default:
        return m_win;
    }
}

void tst_captions::cleanupTest()
{
    // Each case sets the image, language and size it reads the captions in, so only the windows it
    // opened are put away; setting the language and image back here as well only doubled the work of
    // every case. A window never opened stays unbuilt, as at start-up.
    for (QWidget *w : m_win->builtWindows())
        w->close();
}

void tst_captions::everyCaptionReadable_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("language");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<uint32_t>("model");
    QTest::addColumn<int>("source");

    const char *const windows[] = {"main",  "router", "delay", "scene", "firmware", "remote firmware",
                                   "about", "fit",    "summed"};
    const char *const languages[] = {"en", "zh", "ru"};
    const struct {
        const char *name;
        uint32_t model;
        int source;
    } devices[] = {{"no device", kNoDevice, SrcHighLevel}, {"aux model", kAuxModel, SrcLowLevel}};
    // By size first: a case on the size of the one before it finds the console laid out already.
    for (QSize size : {QSize(1366, 768), QSize(1920, 1080)})
        for (int window = MainWindow; window <= SumWindow; ++window)
            for (int language = LanguageTables::English; language <= LanguageTables::Russian; ++language)
                for (const auto &device : devices)
                    QTest::addRow("%s %s %dx%d %s", windows[window], languages[language], size.width(),
                                  size.height(), device.name)
                        << window << language << size << device.model << device.source;
}

void tst_captions::everyCaptionReadable()
{
    QFETCH(int, window);
    QFETCH(int, language);
    QFETCH(QSize, size);
    QFETCH(uint32_t, model);
    QFETCH(int, source);

    tvam_param image;
    initDefaultParam(&image);
    image.sys.modelId = model;
    image.sys.inSrc = source;
    m_win->slot_paramChanged(&image);
    m_win->slot_indexSelected(kLanguageCommand[language], QString());
    m_win->resize(size);
    QTRY_COMPARE(m_win->size(), size);
    if (window == FitWindow) {
        // The fit window opens on a channel with a measurement: a small one of our own.
        QByteArray measured;
        for (int f = 20; f <= 20000; f *= 2)
            measured += QByteArray::number(f) + ' ' + QByteArray::number(80 + (f / 20) % 7) + '\n';
        QVERIFY(m_win->measurements()->attachBytes(0, measured).ok());
        m_win->slot_channelchanged_outchn(0);
    }
    if (window != MainWindow)
        m_win->slot_indexSelected(kOpenCommand[window], QString());
    QWidget *shown = windowOf(window);
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisible());
    QApplication::processEvents();

    const QStringList problems = unreadableCaptions(shown, language);
    for (const QString &p : problems)
        qWarning("%s", qPrintable(p));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n   "))));
}

SORVANTI_TEST_MAIN(tst_captions)
#include "tst_captions.moc"
