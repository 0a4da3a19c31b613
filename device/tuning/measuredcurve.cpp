/*
 * Hands a parsed measurement to the chain as plain columns plus an optional delay, and words the
 * chain's refusals as clauses about "it".
 */
#include "tuning/measuredcurve.h"

measuredCurve measuredCurveOf(const measurement::response &r)
{
    measuredCurve m;
    m.hz = r.freqs;
    m.db = r.db;
    // Empty when even one point lacked a phase, since the reader then drops the column; otherwise
    // as long as hz.
    m.deg = r.phaseDeg;
    // Tests presence, not value: a header delay of 0 ms is still copied.
    if (r.delayMs)
        m.headerDelayMs = *r.delayMs;
    return m;
}

QString measuredProblemText(measuredProblem problem)
{
    switch (problem) {
    case measuredProblem::None:
        return QString();
    case measuredProblem::TooFewPoints:
        return QStringLiteral("it holds fewer than 2 points");
    case measuredProblem::SizesDiffer:
        return QStringLiteral("its columns differ in length");
    case measuredProblem::BadNumber:
        return QStringLiteral("it holds a level no measurement has (not a number, or past %1 dB)")
            .arg(kMeasuredDbLimit);
    case measuredProblem::NotRising:
        return QStringLiteral("its frequencies do not rise");
    case measuredProblem::NoTiming:
        return QStringLiteral(
            "it has no phase and its header names no delay, so its arrival time is unknown");
    case measuredProblem::NarrowBand:
        return QStringLiteral("too few of its points lie within the speaker's band to time it");
    }
    // Reached only by a value outside the cases above.
    return QString();
}
