#pragma once

// The typed number of a table cell (a delay in milliseconds, a mix level in dB): what the user may type,
// and what a commit of half-typed text means. Every such cell reaches the amplifier the moment it is
// committed, so text that is no number must never pass for one.

#include <QRegularExpression>
#include <QValidator>

class filterinput_lineedit;

// Accepts numbers with as many whole digits as the range needs and up to `decimals` decimals, with a
// minus sign only when the range goes below 0. A decimal comma, as many keypads type it, becomes the
// point. Blank text, a lone sign or a lone point is half-typed; everything else is refused. A number
// past the range is accepted: the cell holds it to the range when it is committed.
class numbercellvalidator : public QValidator {
    Q_OBJECT
public:
    numbercellvalidator(double minimum, double maximum, int decimals, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

private:
    QRegularExpression m_pattern;
};

// Makes `cell` a number cell for the range and step it already has: the validator above with the step's
// decimals, and half-typed text commits the value the cell showed before, not 0.
void makeNumberCell(filterinput_lineedit *cell);
