/*
 * Lists rows of channel, field, screen value and amplifier value, and offers two ways to settle
 * them. The caller does the comparing and passes the result to showRows(), which fills the table,
 * or shows a note in its place when there are no rows. The buttons only emit signals; whoever is
 * connected does the sending or taking. All fixed wording goes through retranslate(), which
 * showRows() also calls because the slot line depends on the slot just stored.
 */
#include "tuningcheck.h"

#include "languagetables.h"
#include "layoutscale.h"
#include "widgets/mlabel.h"
#include "widgets/windowchrome.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Design units (1920 x 1080 canvas).
constexpr int kWindowWidth = 945;
constexpr int kWindowHeight = 560;
const QRect kTitleRect(12, 4, 500, 29);
constexpr int kContentLeft = 30;
constexpr int kContentRight = 30;
constexpr int kSlotTop = 44;
constexpr int kLineHeight = 30;
constexpr int kTableTop = 80;
// Measured from the window's foot to the buttons' top edge: at a height of 560 they start at 490
// and end at 536.
constexpr int kButtonsFromBottom = 70;
constexpr int kButtonHeight = 46;
constexpr int kButtonWidth = 300;
constexpr int kButtonGap = 30;
constexpr int kTableGap = 12;
constexpr int kTitleFontSize = 16;
constexpr int kTextFontSize = 13;

const char *const kTextStyle = "color:white;";
const char *const kTableStyle = "QTableWidget{background-color:rgb(34,37,33);color:white;"
                                "gridline-color:rgb(80,84,78);border:1px solid rgb(125,132,122);}"
                                "QHeaderView::section{background-color:rgb(66,70,63);color:white;"
                                "border:none;padding:2px;}";
// A disabled button stays readable on the grey image: light grey text, as the top bar's buttons have.
const char *const kButtonStyle = "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:white;}"
                                 "QPushButton:disabled{border-image:url(:/res/imgs/hui1.png);"
                                 "color:rgb(170,170,170);}";
// In the order of the cells array in showRows(); a header and its column match by position alone.
const char *const kHeaderKeys[tuningcheck::kColumns] = {"check.channel", "check.field", "check.screen",
                                                        "check.amplifier"};

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

} // namespace

// The child widgets have this window as parent, so Qt deletes them with it. The wording comes
// last, once each widget it writes to exists.
tuningcheck::tuningcheck()
    : MoveableWidget(kTitleRowHeight), m_titleBar(new QLabel(this)), m_frame(new QWidget(this)),
      m_title(new mLabel(this)), m_close(new mLabel(this)), m_slot(new QLabel(this)),
      m_note(new QLabel(this)), m_table(new QTableWidget(0, kColumns, this)), m_send(new QPushButton(this)),
      m_take(new QPushButton(this))
{
    styleWindowChrome(this, {m_titleBar, m_frame, m_title, m_close});
    connect(m_close, &mLabel::onclicked, this, &tuningcheck::slot_onclose);
    for (QLabel *label : {m_slot, m_note}) {
        label->setStyleSheet(QString::fromLatin1(kTextStyle));
        label->setWordWrap(true);
    }
    m_note->setAlignment(Qt::AlignCenter);
    m_table->setStyleSheet(QString::fromLatin1(kTableStyle));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->hide();
    // The columns share the table's width equally, so the wrapping of the cells, and with it the
    // row heights, follows from the window's width.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Every cell shows its whole text: a long one wraps and its row grows, and its tooltip holds it too.
    m_table->setWordWrap(true);
    m_table->setTextElideMode(Qt::ElideNone);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (QPushButton *button : {m_send, m_take}) {
        button->setStyleSheet(QString::fromLatin1(kButtonStyle));
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(m_send, &QPushButton::clicked, this, &tuningcheck::sendScreenRequested);
    connect(m_take, &QPushButton::clicked, this, &tuningcheck::takeAmplifierRequested);
    retranslate();
}

// Replaces whatever was shown before. The slot counts from zero; a negative one means there is no
// slot to name, and its line is hidden.
void tuningcheck::showRows(const QVector<checkRow> &rows, int slot)
{
    m_rows = rows;
    m_compared = slot;
    m_table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const checkRow &row = rows[r];
        const QString cells[kColumns] = {row.channel, row.field, row.screen, row.amplifier};
        for (int c = 0; c < kColumns; ++c) {
            // The table owns the item once it is set and deletes the one it replaces, so filling
            // it again does not pile up items.
            auto *item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            m_table->setItem(r, c, item);
        }
    }
    // Table and note occupy the same rectangle, so exactly one of them is made visible. With no
    // rows there is nothing to send or take, hence the disabled buttons.
    m_table->setVisible(!rows.isEmpty());
    m_note->setVisible(rows.isEmpty());
    m_send->setEnabled(!rows.isEmpty());
    m_take->setEnabled(!rows.isEmpty());
    retranslate();
}

// Rewords captions, headers, note and buttons. The cells keep the text they were given until the
// next showRows().
void tuningcheck::retranslate()
{
    m_title->setText(lang("checkAmp"));
    QStringList headers;
    for (const char *key : kHeaderKeys)
        headers << lang(key);
    m_table->setHorizontalHeaderLabels(headers);
    m_note->setText(lang("check.none"));
    // Slot 0 is shown as 1.
    m_slot->setText(m_compared >= 0 ? lang("check.slot").arg(m_compared + 1) : QString());
    m_slot->setVisible(m_compared >= 0);
    m_send->setText(lang("check.send"));
    m_take->setText(lang("check.take"));
}

// The parameters are there to match the signal of the close label; neither is used.
void tuningcheck::slot_onclose(int, QString)
{
    close();
}

QSize tuningcheck::shownSize() const
{
    return QSize(int(layoutX(kWindowWidth)), int(layoutY(kWindowHeight)));
}

void tuningcheck::layoutContent()
{
    const int w = qRound(designX(width()));
    const int h = qRound(designY(height()));
    layoutWindowChrome({m_titleBar, m_frame, m_title, m_close}, w, h, kTitleRect, kTitleFontSize);
    // At the design width 945 - 30 - 30 = 885; a window narrower than its margins gives zero
    // instead of a negative width.
    const int inner = std::max(0, w - kContentLeft - kContentRight);
    const QFont font = scaledFont(kTextFontSize);
    m_slot->setGeometry(layoutRect(kContentLeft, kSlotTop, inner, kLineHeight));
    const int buttonsTop = h - kButtonsFromBottom;
    // The list takes what is left between the slot line and the buttons: 490 - 80 - 12 = 398 at
    // the design height.
    const QRect listArea =
        layoutRect(kContentLeft, kTableTop, inner, std::max(0, buttonsTop - kTableTop - kTableGap));
    m_table->setGeometry(listArea);
    m_note->setGeometry(listArea);
    // Centres the pair with its gap: (945 - 600 - 30) / 2 = 157 after integer division.
    const int buttonsLeft = (w - 2 * kButtonWidth - kButtonGap) / 2;
    m_send->setGeometry(layoutRect(buttonsLeft, buttonsTop, kButtonWidth, kButtonHeight));
    m_take->setGeometry(
        layoutRect(buttonsLeft + kButtonWidth + kButtonGap, buttonsTop, kButtonWidth, kButtonHeight));
    for (QWidget *widget : std::initializer_list<QWidget *>{m_slot, m_note, m_table, m_send, m_take})
        widget->setFont(font);
    // The header reads at the cells' size, and is as high as its text needs.
    QHeaderView *header = m_table->horizontalHeader();
    // The font has to be set before the size hint is read, because the hint is worked out from it.
    header->setFont(font);
    header->setMinimumHeight(header->sizeHint().height());
    // Last, because the height of a wrapped row depends on both the column widths and the font set
    // above.
    m_table->resizeRowsToContents();
}
