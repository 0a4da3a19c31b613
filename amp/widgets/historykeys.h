#pragma once

// The keys of the console's history (undo and redo) as a text box sees them. A box that sends on Return
// has no text of its own worth undoing: what it showed before is what the amplifier held, and the
// console's undo brings that back on both. So such a box lets these keys through to the console
// instead of taking them as a line edit does.

class QEvent;
class QKeyEvent;

namespace historykeys {

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, and whatever the platform calls undo and redo.
bool isHistoryKey(const QKeyEvent *event);
// For a box's event(): a shortcut override for one of them is left to the console's shortcuts.
// Returns true when it handled the event.
bool passShortcutOverride(QEvent *event);

} // namespace historykeys
