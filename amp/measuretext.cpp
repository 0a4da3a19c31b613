/*
 * Words the reason codes of the measurement reader and the curve fitter as sentences for the user.
 * Each code selects a language key, whose text comes from the current language table and takes its
 * details through place markers, so a translation has to keep the same markers.
 */
#include "measuretext.h"

#include "languagetables.h"

namespace measuretext {

namespace {

QString text(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

} // namespace

QString refusal(const measurement::refusal &r)
{
    using measurement::reason;
    QString what;
    switch (r.why) {
    case reason::Unreadable:
        what = text("measure.unreadable").arg(r.detail);
        break;
    case reason::TooLarge:
        // The shift turns bytes into whole mebibytes, dropping any fraction: 1048576 becomes 1.
        what = text("measure.tooLarge").arg(measurement::kMaxFileBytes >> 20);
        break;
    case reason::UnknownLine:
        what = text("measure.unknownLine").arg(r.detail);
        break;
    case reason::NoColumns:
        what = text("measure.noColumns").arg(r.detail);
        break;
    case reason::TooFewColumns:
        what = text("measure.tooFewColumns").arg(r.detail);
        break;
    case reason::BadNumber:
        what = text("measure.badNumber").arg(r.detail);
        break;
    case reason::BadFrequency:
        what = text("measure.badFrequency").arg(r.detail);
        break;
    case reason::OutOfBounds:
        what = text("measure.outOfBounds").arg(r.detail);
        break;
    case reason::NotRising:
        what = text("measure.notRising").arg(r.detail);
        break;
    case reason::Ambiguous:
        what = text("measure.ambiguous").arg(r.detail);
        break;
    case reason::TooFewPoints:
        // The markers are numbered in this order: least points, lowest frequency, highest
        // frequency, detail. Filling them in one call keeps a percent sign inside the detail from
        // being taken for a marker.
        what = text("measure.tooFewPoints")
                   .arg(QString::number(measurement::kMinPoints), QString::number(measurement::kLowestHz),
                        QString::number(measurement::kHighestHz), r.detail);
        break;
    }
    // Line numbers start at 1; 0 or less means the reason concerns no single line and goes out
    // without the prefix.
    return r.line > 0 ? text("eqimport.line").arg(QString::number(r.line), what) : what;
}

QString fitProblem(eqfit::problem p)
{
    switch (p) {
    case eqfit::problem::None:
        return QString();
    case eqfit::problem::BadMeasurement:
        return text("fit.badMeasurement");
    case eqfit::problem::BadRange:
        return text("fit.badRange");
    case eqfit::problem::NoOverlap:
        return text("fit.noOverlap");
    case eqfit::problem::BadRequest:
        return text("fit.badRequest");
    case eqfit::problem::NoBands:
        return text("fit.noBands");
    }
    // Reached only by a value outside the cases above, which reads as no problem, like None.
    return QString();
}

QString fileFilter()
{
    // Qt separates file filters with two semicolons and offers the first one initially.
    return text("measure.filter") + QStringLiteral(";;") + text("eqimport.allFiles");
}

} // namespace measuretext
