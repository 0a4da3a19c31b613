#pragma once

// A channel button beside the EQ graph: switches that channel's curve on and off.

#include <QColor>
#include <QWidget>

class eqwin_chn : public QWidget {
    Q_OBJECT
public:
    eqwin_chn(int index, const QColor &colour, QWidget *parent = nullptr);
    int index() const { return m_index; }
    bool isOn() const { return m_on; }
    void setOn(bool on);

signals:
    void selected(int ci);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_index;
    QColor m_colour;
    bool m_on = false;
};
