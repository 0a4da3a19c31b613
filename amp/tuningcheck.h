#pragma once

// The read-back check's window: what differs between the screen and the amplifier, field by field
// (channel, field, the screen's value, the amplifier's), or "no differences"; a plain note when the
// amplifier keeps its channels per preset slot, so that the user knows which slot was compared; and the
// two ways to make them agree. The main window reads the amplifier and does what the buttons ask; this
// window only shows and asks.

#include "tuningrows.h"
#include "widgets/moveablewidget.h"

class QLabel;
class QPushButton;
class QTableWidget;
class mLabel;

class tuningcheck : public MoveableWidget {
    Q_OBJECT
public:
    enum Column { ColChannel = 0, ColField = 1, ColScreen = 2, ColAmplifier = 3, kColumns = 4 };

    tuningcheck();

    // Shows the differences; `slot` is the compared preset slot of a channel-pair amplifier, or -1.
    void showRows(const QVector<checkRow> &rows, int slot);
    void retranslate();

    QTableWidget *table() const { return m_table; }
    QLabel *noteLabel() const { return m_note; }
    QLabel *slotLabel() const { return m_slot; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *takeButton() const { return m_take; }
    mLabel *closeButton() const { return m_close; }

signals:
    void sendScreenRequested();
    void takeAmplifierRequested();

public slots:
    void slot_onclose(int i, QString title);

protected:
    QSize shownSize() const override;
    void layoutContent() override;

private:
    QLabel *m_titleBar;
    QWidget *m_frame;
    mLabel *m_title;
    mLabel *m_close;
    QLabel *m_slot;
    QLabel *m_note;
    QTableWidget *m_table;
    QPushButton *m_send;
    QPushButton *m_take;
    QVector<checkRow> m_rows;
    int m_compared = -1;
};
