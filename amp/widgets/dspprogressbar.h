#pragma once

// The thin bar in the top bar that shows how far the current block transfer has come. It shows the
// control service's fraction and repaints only when the service says the fraction changed.

#include <QWidget>

class dspctrlservice;

class dspprogressbar : public QWidget {
    Q_OBJECT
public:
    explicit dspprogressbar(dspctrlservice *service, QWidget *parent = nullptr);

    float fraction() const { return m_fraction; }

public slots:
    void slot_progressChanged(float fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_fraction = 0.0f;
};
