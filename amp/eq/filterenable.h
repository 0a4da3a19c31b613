#pragma once

// The round on/off toggle under an EQ band's slider.

#include <QColor>
#include <QWidget>

class filterEnable : public QWidget {
    Q_OBJECT
public:
    static const QColor kRingOff;
    static const QColor kRingOn;
    static const QColor kFillOff;
    static const QColor kFillOn;

    explicit filterEnable(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // Shows the state; announces nothing.
    void setOn(bool on);
    bool isOn() const { return m_on; }

signals:
    void enableChanged(int fi, bool en);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_index = 0;
    bool m_on = false;
};
