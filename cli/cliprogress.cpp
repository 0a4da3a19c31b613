/*
 * Draws a one-line bar on a text stream by rewriting it in place. Progress signals from the
 * service repaint it through show(), but only between begin() and end(); outside that span they
 * draw nothing.
 */
#include "cliprogress.h"

#include "usbctrl/dspctrlservice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPercent = 100;

} // namespace

cliProgress::cliProgress(QTextStream &err, bool enabled, QObject *parent)
    : QObject(parent), m_err(err), m_enabled(enabled)
{
}

void cliProgress::follow(dspctrlservice *service)
{
    m_service = service;
    if (service && m_enabled)
        connect(service, &dspctrlservice::progressChanged, this, &cliProgress::show);
}

void cliProgress::begin(const QString &label)
{
    if (!m_enabled)
        return;
    m_label = label;
    m_running = true;
    // The service's bar starts full until a transfer moves it; ours starts empty.
    if (m_service)
        m_service->progress = 0.0f;
    show(0.0f);
}

void cliProgress::show(float fraction)
{
    if (!m_enabled || !m_running)
        return;
    // A NaN would pass through the clamp and reach lround(), so it counts as empty.
    const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    // At 0.5 this gives 15 of the 30 cells, shown with " 50%".
    const int filled = int(std::lround(f * kBarWidth));
    const QString text =
        QStringLiteral("%1 [%2%3] %4%")
            .arg(m_label, QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('.')))
            .arg(int(std::lround(f * kPercent)), 3);
    m_err << '\r' << text;
    m_err.flush();
    // The percentage is padded to three places, so under one label each redraw covers the last and
    // end() blanks exactly this width.
    m_drawnWidth = text.size();
}

void cliProgress::end()
{
    if (!m_enabled || !m_running)
        return;
    m_running = false;
    m_err << '\r' << QString(m_drawnWidth, QLatin1Char(' ')) << '\r';
    m_err.flush();
}
