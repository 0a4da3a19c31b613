#pragma once

// Every modal question, notice and file chooser of the console goes through here. The product shows
// the real dialog; a test queues its answers in advance (or lets every dialog take its default
// answer), so no test ever waits on a window nobody will click.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVector>

namespace dialogs {

enum class Kind { Information, Warning, Question };

// A message box: returns the button chosen.
QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// File choosers: an empty string when nothing was chosen.
QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
QString saveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);

// ---- for tests ----
// From now on no dialog opens: each takes the next queued answer, or its default when none is queued
// (the default button of a message box; an empty name for a file chooser).
void setScripted(bool on);
void queueButton(QMessageBox::StandardButton answer);
void queueFileName(const QString &path);
void clearQueues();
// The queued answers no dialog has taken yet, one readable line each (`button Yes`, `file name "x.amp"`),
// buttons first, each queue in order. A fixture checks it is empty after every test: an answer left
// over means a dialog the test expected never came.
QStringList unusedAnswers();

struct shownDialog {
    Kind kind;
    QString title;
    QString text;   // the message, or the caption of a file chooser
    QString filter; // a file chooser's filter; empty for a message
};
// Everything shown (or answered from the queue) since the last clear.
QVector<shownDialog> shown();
void clearShown();

} // namespace dialogs
