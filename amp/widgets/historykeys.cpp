#include "widgets/historykeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace historykeys {

bool isHistoryKey(const QKeyEvent *event)
{
    if (!event)
        return false;
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    const int combo = int(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) | event->key();
    return combo == (Qt::CTRL | Qt::Key_Z) || combo == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z) ||
           combo == (Qt::CTRL | Qt::Key_Y);
}

bool passShortcutOverride(QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !isHistoryKey(static_cast<QKeyEvent *>(event)))
        return false;
    // Not accepted: the shortcut goes to the console rather than to the box's own text undo.
    event->ignore();
    return true;
}

} // namespace historykeys
