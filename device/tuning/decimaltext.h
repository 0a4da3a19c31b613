#pragma once

// A number as people write it in a text file: "63.5", "63,5", "-5", "8.000", "8 000,5" (a no-break
// or thin space between the groups), "1,234.5", "1.5e3". Which of the point and the comma is the
// decimal mark is the writer's locale's choice, and the same text can mean two numbers: "8.000" is
// eight in one locale and eight thousand in another. read() says what a text can mean; the caller
// decides between the two readings with what the rest of the file shows (see `markEvidence`).

#include <QString>

namespace decimaltext {

enum class mark { none, point, comma };

struct reading {
    enum shape {
        Invalid, // no number
        Plain,   // one value: no separator, or the separators say which one is the decimal mark
        TwoWays, // one point or comma between 1..3 digits and exactly 3: decimal, or a group of thousands
    } kind = Invalid;
    double value = 0;            // Plain: the value; TwoWays: the separator read as the decimal mark
    double grouped = 0;          // TwoWays: the separator read as a thousands separator
    mark separator = mark::none; // TwoWays: the separator
    mark decimal = mark::none;   // Plain: the decimal mark the text shows (none for a whole number)
    mark grouping = mark::none;  // Plain: the point or comma the text groups thousands with
};

reading read(const QString &text);

// The other of point and comma (none stays none).
mark other(mark m);

// What a file's numbers show about its decimal mark, gathered number by number.
class markEvidence {
public:
    void see(mark decimal)
    {
        if (decimal == mark::point)
            m_point = true;
        else if (decimal == mark::comma)
            m_comma = true;
    }
    // Plain numbers say it outright; a grouping point or comma says the decimal mark is the other one.
    void see(const reading &r)
    {
        if (r.kind != reading::Plain)
            return;
        see(r.decimal);
        see(other(r.grouping));
    }
    // The file's decimal mark, or none when it shows none or both.
    mark decided() const
    {
        if (m_point == m_comma)
            return mark::none;
        return m_point ? mark::point : mark::comma;
    }

private:
    bool m_point = false;
    bool m_comma = false;
};

} // namespace decimaltext
