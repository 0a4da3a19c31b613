#pragma once

// The typed number of every numeric box of the console (a band's frequency, Q and gain, a crossover
// frequency, a level, a delay, a mix level): what the user may type, and what a commit of half-typed
// text means. Each box reaches the amplifier the moment it is committed, so text that is no number must
// never pass for one: a typo must not turn into 0 dB, the loudest level.

#include <QRegularExpression>
#include <QValidator>

class filterinput_lineedit;

// Accepts numbers with as many whole digits as the range needs, up to `decimals` decimals and an
// exponent of up to two digits, with a minus sign whatever the range. A decimal comma, as many keypads
// type it, becomes the point. Blank text, a lone sign or point, or a mantissa waiting for its exponent
// is half-typed; everything else (letters, a second point) is refused. A number past the range is
// accepted: the box holds it to the range when it is committed, which is why a minus is taken even where
// the range stays above 0: "-3" is a number below the range, not "3".
class numbercellvalidator : public QValidator {
    Q_OBJECT
public:
    numbercellvalidator(double minimum, double maximum, int decimals, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

private:
    QRegularExpression m_pattern;
};

// The decimals a box whose step shows `stepDecimals` of them takes when typed: a box of whole numbers
// still takes one, so a decimal comma is read as a point and its digits never run into the whole part
// ("12,5" in a frequency box is 12.5 Hz, held to the range, not 125 Hz).
int typedDecimals(int stepDecimals);

// Makes `cell` a number cell for the range and step it already has: the validator above. The box
// itself keeps the value it showed when a commit finds no number (filterinput_lineedit).
void makeNumberCell(filterinput_lineedit *cell);
