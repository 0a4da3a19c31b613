#pragma once

// A text label that reports left clicks with the index its owner gave it, so that one slot of the owner
// serves a whole row of labels (title rows, close buttons, menu entries).

#include <QLabel>
#include <QString>

class QMouseEvent;

class mLabel : public QLabel {
    Q_OBJECT
public:
    explicit mLabel(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }

signals:
    // title: the label's whole caption, also while an elided one is shown.
    void onclicked(int i, QString title);

public slots:
    // Lets an owner route another widget's signal through the label: emits exactly what a click emits.
    void clicked_slot();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_index = 0;
};
