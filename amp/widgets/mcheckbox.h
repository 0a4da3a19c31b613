#pragma once

// An image check box with a caption, drawn from two child labels, that reports its index, caption and
// new state on every left click. The channel strips use a row of them for the input enables, all served
// by one slot that tells them apart by index.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QMouseEvent;
class QResizeEvent;

class mCheckBox : public QWidget {
    Q_OBJECT
public:
    // Image names under ":/res/imgs/".
    static const char *const kImageUnchecked;
    static const char *const kImageChecked;
    // Object names of the two child labels.
    static const char *const kBoxLabelName;
    static const char *const kTextLabelName;

    explicit mCheckBox(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    void setText(const QString &title);
    QString text() const { return m_title; }
    // The caption's font; the next resize sets the caption's own scaled font again.
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    // The owner's refresh: shows the state without announcing it.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    // Extra indentation of the caption in design pixels.
    void setTextOffset(int offset);
    int textOffset() const { return m_textOffset; }

public slots:
    // White caption when enabled, black when disabled; a disabled box gets no presses and so cannot be
    // toggled.
    void setEnabled(bool enabled);

signals:
    void onclicked(int i, QString title, bool enable);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();
    QRect textRect() const;
    void showBoxImage();

    int m_index = 0;
    QString m_title;
    QLabel *m_boxLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    bool m_checked = false;
    int m_textOffset = 0;
};
