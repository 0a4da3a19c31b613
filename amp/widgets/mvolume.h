#pragma once

// The level control of the master volume and of every output channel: a typed dB display above a
// rotary knob. The two follow each other, and each user change is announced once.

#include <QWidget>

class mVolume_knob;
class mVolume_numdb;

class mVolume : public QWidget {
    Q_OBJECT
public:
    // The range (dB) goes to both parts; the master uses -40..6, a channel -40..0.
    mVolume(float minimum, float maximum, QWidget *parent = nullptr);

    // The owner's fill after a parameter read; announces nothing.
    void setValue(float db);

    mVolume_numdb *numdb() const { return m_numdb; }
    mVolume_knob *knob() const { return m_knob; }

signals:
    void valueChanged_db(float db);
    void focusIn();

public slots:
    void slot_valueChanged_db_numdb(float db);
    void slot_valueChanged_db_knob(float db);
    void slot_focusIn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    mVolume_numdb *m_numdb;
    mVolume_knob *m_knob;
};
