#pragma once

// The column of EQ mode buttons beside the EQ graph: graphic/parametric mode, reset, bypass.
// The buttons only announce the wish; the main window carries it out on the current channel.

#include <QPushButton>
#include <QWidget>

// A push button that reports its place in the column and its caption, so one slot serves all three.
class eqBtn : public QPushButton {
    Q_OBJECT
public:
    explicit eqBtn(int index, QWidget *parent = nullptr);

    int index() const { return m_index; }

signals:
    void onclicked(int i, QString title);

public slots:
    void clicked_slot();

private:
    int m_index;
};

class eqSet : public QWidget {
    Q_OBJECT
public:
    enum ButtonIndex { ModeButton = 0, ResetButton = 1, BypassButton = 2, ButtonCount = 3 };

    explicit eqSet(QWidget *parent = nullptr);

    // Shows a channel's bypass word without announcing it.
    void setBypassShown(bool on);
    // Shows the mode (true: graphic) without announcing it: the switch it stands for moves bands.
    void setModeShown(bool graphic);
    // Captions again from the current language; states and looks stay.
    void retranslate();

    // True while the fixed-frequency graphic mode is selected.
    bool modeState() const { return m_mode; }
    bool bypassState() const { return m_bypass; }
    // 0 mode, 1 reset, 2 bypass; nullptr for any other index.
    eqBtn *button(int i) const;

signals:
    void setPEQMode(bool set);
    void ResetEQ();
    void setBypassEQ(bool set);

public slots:
    void onclicked_slot(int i, QString title);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyModeCaption();
    void applyBypassStyle();

    bool m_mode = true;
    bool m_bypass = false;
    eqBtn *m_buttons[ButtonCount];
};
