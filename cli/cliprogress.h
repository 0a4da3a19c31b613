#pragma once

// A progress bar on standard error for the long transfers, drawn over itself with carriage returns and
// cleared when the transfer ends. Off (drawing nothing) unless that stream is a terminal.

#include <QObject>
#include <QString>
#include <QTextStream>

class dspctrlservice;

class cliProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 30;

    cliProgress(QTextStream &err, bool enabled, QObject *parent = nullptr);

    // Follows the service's bar from now on.
    void follow(dspctrlservice *service);
    // A transfer starts: its bar shows from empty.
    void begin(const QString &label);
    void end();

public slots:
    void show(float fraction);

private:
    QTextStream &m_err;
    bool m_enabled;
    dspctrlservice *m_service = nullptr;
    QString m_label;
    bool m_running = false;
    int m_drawnWidth = 0;
};
