#include "tuning/echotext.h"

#include <QVector>

namespace {

const QChar kEllipsis(0x2026);

// Bidirectional overrides and isolates reorder what follows them on the screen, so a name could show
// another extension than it has; they are escaped like control characters.
bool reordersText(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

QString escaped(char32_t c)
{
    switch (c) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph ||
        cat == QChar::Other_Surrogate || reordersText(c)) {
        if (c < 0x100)
            return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        return QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return QString::fromUcs4(&c, 1);
}

} // namespace

QString echoText(const QString &text)
{
    QString out;
    int shown = 0; // characters as the reader counts them: a pair of surrogates is one
    const QVector<uint> codes = text.toUcs4();
    for (int i = 0; i < codes.size(); ++i) {
        const QString piece = escaped(char32_t(codes.at(i)));
        const int width = piece.size() == 2 && piece.at(0).isHighSurrogate() ? 1 : piece.size();
        if (shown + width > kEchoChars)
            return out + kEllipsis;
        out += piece;
        shown += width;
    }
    return out;
}
