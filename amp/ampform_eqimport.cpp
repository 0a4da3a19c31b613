// "Import EQ filters…": a filter list a measurement program wrote, into the current channel's bands and
// those of its Link EQ partners. The whole list goes out through the tuning engine and becomes one step
// of the history, so one undo takes it back; a file with anything the bands cannot be refuses whole.

#include "ampform.h"

#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "languagetables.h"
#include "menuindex.h"
#include "storage/linktables.h"
#include "tuning/eqimport.h"
#include "tuning/listedlines.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStringList>

namespace {

const char *const kFileFilter = "*.txt;;*";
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

} // namespace

void ampform::slot_importEq()
{
    auto possible = [this] {
        return !tuningBusy() && m_topBar->isSynchronised() && m_current >= 0 && m_current < outputCount();
    };
    if (!possible()) {
        updateTuningCommands();
        return;
    }
    const QString path =
        dialogs::openFileName(this, text("eqimport.title"), QString(), QString::fromLatin1(kFileFilter));
    if (path.isEmpty())
        return;
    const eqimport::result read = eqimport::readFile(path);
    if (!read.ok()) {
        tellRefused(this, read.errors);
        return;
    }
    // The chooser is modal, but the console went on meanwhile: the amplifier may be gone by now.
    if (!possible()) {
        tellSendFailed();
        updateTuningCommands();
        return;
    }

    const int c = m_current;
    tuningState wanted = liveTuning();
    if (!eqimport::applyToChannel(&wanted.param, c, read.filters))
        return;
    // Link EQ partners (and a bridged partner) take every band as the channel has it now, as they take
    // each band edit.
    QVector<int> channels{c};
    for (int i : eqTiedChannels(c)) {
        eqimport::copyBands(&wanted.param, c, i);
        channels.append(i);
    }
    m_history.closeStep();
    if (moveTo(wanted)) {
        showPeqMode(channels);
        noteEdit(kHistoryKey);
        // The import is a step of its own: the next edit, whatever it is, starts another.
        m_history.closeStep();
        // The bands carry no preamp: the installer learns that the file's level drop is not in them.
        if (read.hasPreamp)
            dialogs::message(this, dialogs::Kind::Information, text("eqimport.title"),
                             text("eqimport.preamp").arg(read.preampDb, 0, 'g', 15));
    }
    updateTuningCommands();
}

void ampform::showPeqMode(const QVector<int> &channels)
{
    const QScopedValueRollback<bool> quiet(m_showing, true);
    for (int ci : channels)
        m_eqwin->curve(ci).geqMode = false;
    if (m_eqSet->modeState()) {
        // Only the button's look: the switch it announces would move the bands the file has placed.
        const QSignalBlocker block(m_eqSet);
        m_eqSet->onclicked_slot(eqSet::ModeButton, QString());
    }
    m_eqParam->setGeqMode(false);
}
