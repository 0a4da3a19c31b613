#pragma once

// What a command tells its caller. As text, results go to standard output line by line and problems to
// standard error. With --json, standard output gets exactly one JSON document at the end, success or
// not: the command's fields with "ok": true, or "ok": false with "error", "details" and "exitCode".

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTextStream>

class cliReport {
public:
    cliReport(QTextStream &out, QTextStream &err, bool json);

    bool json() const { return m_json; }
    // A line of the text output (nothing in JSON mode: there, set() carries the result).
    void line(const QString &text);
    void set(const QString &key, const QJsonValue &value);
    // The whole JSON output, in place of the fields (a tuning dump is its own document).
    void setDocument(const QJsonObject &doc);
    // Something the caller should know that is no failure: on standard error, or under "notes" (a
    // document given by setDocument() has no room for them: standard error again).
    void note(const QString &text);
    // Records the failure and returns `code`, for `return report.fail(...)`. A failure told after the
    // command returned success (its result could not be kept) still decides the exit code.
    int fail(int code, const QString &message, const QStringList &details = {});
    // Writes the JSON document (JSON mode), makes sure standard output took everything, and returns
    // `code`: the first failure's code when a failure was told, 1 when standard output failed.
    int finish(int code);

private:
    QTextStream &m_out;
    QTextStream &m_err;
    bool m_json;
    QJsonObject m_fields;
    QJsonObject m_document;
    bool m_hasDocument = false;
    QStringList m_notes;
    bool m_failed = false;
    int m_failCode = 0;
};
