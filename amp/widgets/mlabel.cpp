#include "widgets/mlabel.h"

#include "widgets/captionfit.h"

#include <QMouseEvent>

mLabel::mLabel(QWidget *parent) : QLabel(parent) {}

void mLabel::clicked_slot()
{
    emit onclicked(m_index, captionfit::caption(this));
}

void mLabel::mousePressEvent(QMouseEvent *event)
{
    // Only the left button clicks; the press stays with the label either way, so a label used as a
    // button never lets a click fall through to the window behind it.
    if (event->button() != Qt::LeftButton)
        return;
    emit onclicked(m_index, captionfit::caption(this));
}
