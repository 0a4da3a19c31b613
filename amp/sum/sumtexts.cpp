/*
 * Turns the codes of a refused proposal or an untimed measurement into sentences, filling channel
 * numbers and values into texts from the language table. The table is asked on each call and
 * nothing is kept here, so calling again after a change of language gives the new wording.
 */
#include "sum/sumtexts.h"

#include "languagetables.h"
#include "usbctrl/tvamparam.h"

#include <cmath>

namespace {

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

// Hundredths, as the delay window shows them; a delay far past any range (a distance typed as 1e9) in
// three digits and its exponent, rather than a line of them.
constexpr double kLongestPlainMs = 1e6;

QString ms(double value)
{
    // The size decides, whatever the sign: 12.346 becomes 12.35, while 2500000 becomes 2.5e+06.
    return std::abs(value) < kLongestPlainMs ? QString::number(value, 'f', 2)
                                             : QString::number(value, 'g', 3);
}

} // namespace

namespace sumtexts {

QString channelNumber(int ci)
{
    // Channels are counted from zero in the code and from one on screen: ci 2 reads CH 3.
    return QStringLiteral("CH %1").arg(ci + 1);
}

QString refusal(const proposalRefusal &r)
{
    switch (r.kind) {
    case proposalProblem::None:
        return QString();
    case proposalProblem::NoChannels:
        return lang("sum.refused.noChannels");
    case proposalProblem::BadChannel:
        return lang("sum.refused.badChannel").arg(channelNumber(r.channel));
    case proposalProblem::BadValue:
        // Six significant digits rather than ms(), which would show 0.004 as 0.00.
        return lang("sum.refused.badValue").arg(channelNumber(r.channel), QString::number(r.value, 'g', 6));
    case proposalProblem::BeyondRange:
        return lang("sum.refused.beyondRange")
            .arg(channelNumber(r.channel), ms(r.value), QString::number(double(kDelayMinMs)),
                 QString::number(double(kDelayMaxMs)));
    case proposalProblem::TooFewPoints:
        return lang("sum.refused.tooFewPoints");
    case proposalProblem::SilentChannel:
        return lang("sum.refused.silent").arg(channelNumber(r.channel));
    }
    // Reached only by a kind outside the cases above. Without a default, a compiler can warn when
    // a new kind has no case.
    return QString();
}

QString arrivalProblem(int ci, measuredProblem problem)
{
    switch (problem) {
    case measuredProblem::None:
        return QString();
    case measuredProblem::NoTiming:
        return lang("sum.noTiming").arg(channelNumber(ci));
    case measuredProblem::NarrowBand:
        return lang("sum.narrowBand").arg(channelNumber(ci));
    // Every other problem shares one general message, so a newly added one lands here unnoticed.
    default:
        return lang("sum.unusable").arg(channelNumber(ci));
    }
}

} // namespace sumtexts
