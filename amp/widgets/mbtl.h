#pragma once

// The bridge toggle between two neighbouring output channels: a label drawn from two images that
// reports its pair number (0 for channels 1 and 2, up to 5) and the new state on every left click.

#include <QLabel>

class QMouseEvent;
class QResizeEvent;

class mBTL : public QLabel {
    Q_OBJECT
public:
    static const char *const kStyleOff;
    static const char *const kStyleOn;

    explicit mBTL(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // The owner's refresh: shows the state without announcing it.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }

signals:
    void onclicked(int i, bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showState();

    int m_index = 0;
    bool m_checked = false;
};
