// "Import EQ filters…": a filter list a measurement program wrote, into the current channel's bands and
// those of its Link EQ partners. The whole list goes out through the tuning engine and becomes one step
// of the history, so one undo takes it back; a file with anything the bands cannot be refuses whole.

#include "ampform.h"

#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "languagetables.h"
#include "measuretext.h"
#include "menuindex.h"
#include "storage/linktables.h"
#include "tuning/eqimport.h"
#include "tuning/eqimportfit.h"
#include "tuning/listedlines.h"

#include <QStringList>

namespace {

const QString kHistoryKey = QStringLiteral("eqimport");

QString text(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

// One problem in the console's words; the file's own words (a type, a value) stand as they were found.
QString problemLine(const eqimport::problem &p)
{
    using eqimport::problemKind;
    QString what;
    switch (p.kind) {
    case problemKind::Unreadable:
        what = text("eqimport.unreadable").arg(p.detail);
        break;
    case problemKind::NoFilters:
        what = text("eqimport.noFilters");
        break;
    case problemKind::NotPeaking:
        what = text("eqimport.notPeaking").arg(p.detail);
        break;
    case problemKind::TooMany:
        what = text("eqimport.tooMany").arg(p.detail, QString::number(eqimport::kMaxFilters));
        break;
    case problemKind::BadLine:
        what = text("eqimport.badLine").arg(p.detail);
        break;
    case problemKind::MissingValue:
        what = text("eqimport.missing").arg(p.detail);
        break;
    case problemKind::OutOfRange:
        what = text("eqimport.outOfRange").arg(p.detail);
        break;
    case problemKind::TwoWays:
        what = text("eqimport.twoWays").arg(p.detail);
        break;
    case problemKind::ChannelSection:
        what = text("eqimport.channelSection").arg(p.detail);
        break;
    case problemKind::OtherCommand:
        what = text("eqimport.otherCommand").arg(p.detail);
        break;
    }
    // A problem of the whole file (it cannot be read, it holds no filter) has no line.
    return p.line > 0 ? text("eqimport.line").arg(QString::number(p.line), what) : what;
}

void tellRefused(QWidget *parent, const QVector<eqimport::problem> &problems)
{
    QStringList lines;
    for (const eqimport::problem &p : problems)
        lines << problemLine(p);
    lines = listedlines::cut(lines, text("eqimport.more"));
    dialogs::message(parent, dialogs::Kind::Warning, text("eqimport.title"),
                     text("eqimport.refused") + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
}

// The file's filters cannot all be bands, but the fit can stand in: the user sees how near it comes
// and decides. The fitted bands, when wanted.
bool askToFit(QWidget *parent, const eqimport::result &read, std::array<paramfilter, kPeqBands> *bands)
{
    const eqfit::result fitted = eqimport::fitToFilters(read.fitFilters);
    if (!fitted.ok()) {
        dialogs::message(parent, dialogs::Kind::Warning, text("eqimport.title"),
                         text("eqimport.fitFailed").arg(measuretext::fitProblem(fitted.error)));
        return false;
    }
    QStringList lines;
    for (const eqimport::problem &p : read.errors)
        lines << problemLine(p);
    lines = listedlines::cut(lines, text("eqimport.more"));
    const QString question =
        text("eqimport.fitOffer")
            .arg(QString::number(read.errors.size()), QString::number(fitted.after.maxDb, 'f', 1),
                 QString::number(fitted.after.rmsDb, 'f', 1)) +
        QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    if (dialogs::message(parent, dialogs::Kind::Question, text("eqimport.title"), question,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    *bands = fitted.bands;
    return true;
}

} // namespace

void ampform::slot_importEq()
{
    const QString command = text("importEq");
    auto possible = [this, &command] {
        return !tuningRefused(command) && m_topBar->isSynchronised() && m_current >= 0 &&
               m_current < outputCount();
    };
    if (!possible()) {
        updateTuningCommands();
        return;
    }
    // The chooser's filter names what it shows, in the console's language.
    const QString filter = text("eqimport.filter") + QStringLiteral(";;") + text("eqimport.allFiles");
    const QString path = dialogs::openFileName(this, text("eqimport.title"), QString(), filter);
    if (path.isEmpty())
        return;
    const eqimport::result read = eqimport::readFile(path);
    std::array<paramfilter, kPeqBands> fitted{};
    const bool throughFit = !read.ok() && read.fittable();
    if (!read.ok() && !throughFit) {
        tellRefused(this, read.errors);
        return;
    }
    if (throughFit && !askToFit(this, read, &fitted))
        return;
    // The chooser is modal, but the console went on meanwhile: the amplifier may be gone by now.
    if (!possible()) {
        tellSendFailed();
        updateTuningCommands();
        return;
    }

    const int c = m_current;
    tuningState wanted = shownTuning();
    if (throughFit ? !eqimport::applyBands(&wanted.param, c, fitted)
                   : !eqimport::applyToChannel(&wanted.param, c, read.filters))
        return;
    // The bands carry no preamp: the installer learns that the file's level drop is not in them.
    if (sendBandsAsOneStep(c, wanted, kHistoryKey, true, command) && read.hasPreamp)
        dialogs::message(this, dialogs::Kind::Information, text("eqimport.title"),
                         text("eqimport.preamp").arg(read.preampDb, 0, 'g', 15));
}

bool ampform::sendBandsAsOneStep(int c, tuningState wanted, const QString &historyKey, bool freeBands,
                                 const QString &command)
{
    // Link EQ partners (and a bridged partner) take every band as the channel has it now, as they take
    // each band edit.
    QVector<int> channels{c};
    for (int i : eqTiedChannels(c)) {
        eqimport::copyBands(&wanted.param, c, i);
        channels.append(i);
    }
    // Free bands are shown as free filters (PEQ mode) on the graph and the band editors; the mode goes
    // with the step, so an undo brings the one it replaced back with the bands.
    if (freeBands) {
        for (int ci : channels)
            wanted.graphicEq &= ~(1u << ci);
        wanted.graphicEq &= ~kGraphicEqEditors;
    }
    return applyAsStep(wanted, historyKey, command);
}
