// A channel's measurement on the EQ graph, and the fit of its bands to a target.
//
// "Load measurement…" attaches a measurement file to the current channel (the store keeps a copy in the
// user's data folder, so it comes back at the next start); "Clear measurement" removes it. "Fit EQ to
// target…" opens the fit window for the current channel; its "Apply" sends the fitted bands as one step
// of the history, with the Link EQ partners taking them as they take any band edit.

#include "ampform.h"

#include "dialogs.h"
#include "eq/eqwin.h"
#include "eqfitdialog.h"
#include "languagetables.h"
#include "measuretext.h"
#include "menuindex.h"
#include "tuning/channelmeasurements.h"

#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace {

const QString kFitHistoryKey = QStringLiteral("eqfit");

QString text(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

} // namespace

void ampform::createMeasurements()
{
    m_measurements = new channelMeasurements(channelMeasurements::defaultFolder(), this);
    connect(m_measurements, &channelMeasurements::changed, this, [this] { updateMeasureCommands(); });
    const QVector<channelMeasurements::damaged> damaged = m_measurements->load();
    m_eqwin->setMeasurements(m_measurements);
    if (damaged.isEmpty())
        return;
    // Said once the window is up: a question before it would stand alone on the desktop.
    QTimer::singleShot(0, this, [this, damaged] {
        QStringList lines;
        for (const channelMeasurements::damaged &d : damaged)
            lines << text("measure.damagedLine")
                         .arg(QString::number(d.channel + 1), measuretext::refusal(d.why),
                              d.setAsidePath.isEmpty() ? text("measure.damagedKept") : d.setAsidePath);
        dialogs::message(this, dialogs::Kind::Warning, text("loadMeasurement"),
                         text("measure.damaged") + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
    });
}

void ampform::updateMeasureCommands()
{
    if (!m_measurements)
        return;
    const bool channel = !m_locked && m_current >= 0 && m_current < outputCount();
    const bool has = channel && m_measurements->has(m_current);
    m_topBar->setCommandEnabled(menuindex::CmdLoadMeasurement, channel);
    m_topBar->setCommandEnabled(menuindex::CmdClearMeasurement, has);
    m_topBar->setCommandEnabled(menuindex::CmdFitEq, has);
    if (m_fit)
        m_fit->setApplyEnabled(!tuningBusy() && m_topBar->isSynchronised() && !historyOff());
}

void ampform::slot_loadMeasurement()
{
    if (m_locked || m_current < 0 || m_current >= outputCount())
        return;
    const int c = m_current;
    const QString path =
        dialogs::openFileName(this, text("measure.title"), QString(), measuretext::fileFilter());
    if (path.isEmpty())
        return;
    const channelMeasurements::outcome done = m_measurements->attach(c, path);
    switch (done.failed) {
    case channelMeasurements::outcome::failure::none:
    case channelMeasurements::outcome::failure::badChannel:
        break;
    case channelMeasurements::outcome::failure::refused:
        dialogs::message(this, dialogs::Kind::Warning, text("measure.title"),
                         text("measure.refused") + QStringLiteral("\n\n") +
                             measuretext::refusal(*done.refusal));
        break;
    case channelMeasurements::outcome::failure::keep:
        dialogs::message(this, dialogs::Kind::Warning, text("measure.title"),
                         text("measure.notKept").arg(m_measurements->folder(), done.error));
        break;
    }
    updateMeasureCommands();
}

void ampform::slot_clearMeasurement()
{
    if (m_current < 0 || m_current >= kChannelCount || !m_measurements->has(m_current))
        return;
    const channelMeasurements::outcome done = m_measurements->clear(m_current);
    if (!done.ok())
        dialogs::message(this, dialogs::Kind::Warning, text("clearMeasurement"),
                         text("measure.notCleared").arg(m_measurements->storedPath(m_current), done.error));
    updateMeasureCommands();
}

void ampform::slot_fitEq()
{
    if (m_locked || m_current < 0 || m_current >= outputCount())
        return;
    const measurement::response *measured = m_measurements->response(m_current);
    if (!measured)
        return;
    if (!m_fit) {
        m_fit = new eqfitdialog;
        m_fit->setTarget(m_eqwin->measuredLayer().target());
        connect(m_fit, &eqfitdialog::applyRequested, this, &ampform::fitApplied);
        // Undo right after Apply, where the user's hands are: the keys work in this window too.
        const std::pair<QKeySequence, void (ampform::*)()> keys[] = {
            {menuindex::commandKeys(menuindex::CmdUndo), &ampform::slot_undo},
            {menuindex::commandKeys(menuindex::CmdRedo), &ampform::slot_redo},
            {QKeySequence(Qt::CTRL | Qt::Key_Y), &ampform::slot_redo}};
        for (const auto &k : keys)
            connect(new QShortcut(k.first, m_fit), &QShortcut::activated, this, k.second);
        // The graph aims at what the window aims at.
        connect(m_fit, &eqfitdialog::targetChanged, this, [this] {
            m_eqwin->measuredLayer().setTarget(m_fit->target());
            m_eqwin->retranslate();
        });
    }
    m_fit->setSubject(m_current, liveParam()->scene.outchn[m_current], *measured,
                      m_eqwin->curve(m_current).geqMode);
    updateMeasureCommands();
    m_fit->show();
    m_fit->raise();
}

void ampform::fitApplied()
{
    const int c = m_fit->channel();
    const measurement::response *measured = m_measurements->response(c);
    const QString command = text("fitEq");
    if (tuningRefused(command))
        return;
    if (!m_topBar->isSynchronised() || c < 0 || c >= outputCount() || !measured) {
        tellSendFailed();
        updateMeasureCommands();
        return;
    }
    // The channel may have been edited since the window last fitted: what is sent is fitted to the channel
    // as it is now, and the window shows that very fit.
    const bool graphic = m_eqwin->curve(c).geqMode;
    m_fit->setSubject(c, liveParam()->scene.outchn[c], *measured, graphic);
    const eqfit::result &fitted = m_fit->result();
    if (!fitted.ok())
        return;
    tuningState wanted = shownTuning();
    std::copy(fitted.bands.begin(), fitted.bands.end(), std::begin(wanted.param.scene.outchn[c].peq));
    sendBandsAsOneStep(c, wanted, kFitHistoryKey, !graphic, command);
}
