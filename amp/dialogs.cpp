/*
 * Asks the user through Qt's message boxes and file choosers, or answers in their place without
 * opening a window. One state object, shared by all the functions here, holds the switch between
 * the two, a queue of buttons, a queue of file names and a record of requests. With the switch on,
 * a request is recorded and then takes the oldest answer from its queue, so answers must be queued
 * before the call that needs them. With it off, requests neither touch the queues nor enter the
 * record.
 */
#include "dialogs.h"

#include <QFileDialog>
#include <QMetaEnum>
#include <QQueue>

namespace dialogs {

namespace {

struct state {
    bool scripted = false;
    QQueue<QMessageBox::StandardButton> buttons;
    QQueue<QString> fileNames;
    QVector<shownDialog> shown;
};

state &st()
{
    // Built on first use, so a caller does not depend on the order in which static objects are
    // initialised.
    static state s;
    return s;
}

QMessageBox::Icon iconOf(Kind kind)
{
    switch (kind) {
    case Kind::Warning:
        return QMessageBox::Warning;
    case Kind::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

QMessageBox::StandardButton defaultOf(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    // With Yes and No offered and no default named, the scan climbs from the lowest bit and meets
    // Yes (0x4000) before No (0x10000).
    if (def != QMessageBox::NoButton)
        return def;
    // The first button, in the order the standard buttons are declared.
    for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1)
        if (buttons & b)
            return QMessageBox::StandardButton(b);
    return QMessageBox::NoButton;
}

QString scriptedName(Kind kind, const QString &caption, const QString &filter)
{
    // Recorded before the queue is read, so a chooser that finds no answer still appears in
    // shown().
    st().shown.append({kind, QString(), caption, filter});
    return st().fileNames.isEmpty() ? QString() : st().fileNames.dequeue();
}

} // namespace

QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    if (st().scripted) {
        st().shown.append({kind, title, text, QString()});
        return st().buttons.isEmpty() ? defaultOf(buttons, defaultButton) : st().buttons.dequeue();
    }
    QMessageBox box(iconOf(kind), title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (st().scripted)
        return scriptedName(Kind::Question, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (st().scripted)
        return scriptedName(Kind::Question, caption, filter);
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

void setScripted(bool on)
{
    // Only the switch changes; queued answers and the record stay until clearQueues() and
    // clearShown().
    st().scripted = on;
}

void queueButton(QMessageBox::StandardButton answer)
{
    st().buttons.enqueue(answer);
}

void queueFileName(const QString &path)
{
    st().fileNames.enqueue(path);
}

void clearQueues()
{
    st().buttons.clear();
    st().fileNames.clear();
}

QStringList unusedAnswers()
{
    const QMetaEnum names = QMetaEnum::fromType<QMessageBox::StandardButtons>();
    QStringList unused;
    for (QMessageBox::StandardButton b : qAsConst(st().buttons)) {
        const char *name = names.valueToKey(b);
        // A value without a name in the enum is given in hexadecimal.
        unused << QStringLiteral("button %1").arg(name ? QString::fromLatin1(name) : QString::number(b, 16));
    }
    for (const QString &name : qAsConst(st().fileNames))
        unused << QStringLiteral("file name \"%1\"").arg(name);
    return unused;
}

QVector<shownDialog> shown()
{
    return st().shown;
}

void clearShown()
{
    st().shown.clear();
}

} // namespace dialogs
