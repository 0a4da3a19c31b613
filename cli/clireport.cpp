#include "clireport.h"

#include "clirunner.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kProgram = QStringLiteral("sorvanti-cli");

} // namespace

cliReport::cliReport(QTextStream &out, QTextStream &err, bool json) : m_out(out), m_err(err), m_json(json) {}

void cliReport::line(const QString &text)
{
    if (!m_json)
        m_out << text << '\n';
}

void cliReport::set(const QString &key, const QJsonValue &value)
{
    m_fields.insert(key, value);
}

void cliReport::setDocument(const QJsonObject &doc)
{
    m_document = doc;
    m_hasDocument = true;
}

void cliReport::note(const QString &text)
{
    if (m_json)
        m_notes << text;
    else
        m_err << kProgram << ": " << text << '\n';
}

int cliReport::fail(int code, const QString &message, const QStringList &details)
{
    if (!m_failed)
        m_failCode = code;
    m_failed = true;
    if (m_json) {
        m_fields.insert(QStringLiteral("error"), message);
        if (!details.isEmpty())
            m_fields.insert(QStringLiteral("details"), QJsonArray::fromStringList(details));
        m_fields.insert(QStringLiteral("exitCode"), code);
        return code;
    }
    m_err << kProgram << ": " << message << '\n';
    for (const QString &d : details)
        m_err << "  " << d << '\n';
    return code;
}

int cliReport::finish(int code)
{
    if (m_json && m_hasDocument && !m_failed) {
        // A document of its own (a tuning) takes no fields of ours: its notes go to standard error.
        for (const QString &n : m_notes)
            m_err << kProgram << ": " << n << '\n';
        m_out << QJsonDocument(m_document).toJson(QJsonDocument::Indented);
    } else if (m_json) {
        QJsonObject doc = m_fields;
        doc.insert(QStringLiteral("ok"), !m_failed && code == 0);
        if (!m_notes.isEmpty())
            doc.insert(QStringLiteral("notes"), QJsonArray::fromStringList(m_notes));
        m_out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
    }
    m_out.flush();
    if (code == kExitOk && m_failed)
        code = m_failCode;
    // A full disk or a reader gone away: the caller must not take half a document for a result. (A
    // command that failed on it has said so already.)
    QIODevice *device = m_out.device();
    if (auto *file = qobject_cast<QFileDevice *>(device); file && !file->flush())
        m_out.setStatus(QTextStream::WriteFailed);
    if (m_out.status() != QTextStream::Ok && !m_failed) {
        m_err << kProgram << ": cannot write to standard output"
              << (device ? QStringLiteral(": ") + device->errorString() : QString()) << '\n';
        code = kExitFailed;
    }
    m_err.flush();
    return code;
}
