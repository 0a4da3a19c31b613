// Edits repeated on tied channels: Link X carries level and crossovers, Link EQ the bands and the EQ
// bypass, and a bridged pair both. Only the connected model's channels take part.

#include "ampform.h"

#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "eq/eqwin.h"
#include "storage/linktables.h"
#include "usbctrl/dspctrlservice.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

// Adds the same step to each tied channel instead of copying one level, so the differences between
// them survive: with a delta of -2, tied channels at -3 and -10 go to -5 and -12 when the floor
// allows it.
void ampform::slot_linkx_vol(int ci, float delta)
{
    const editScope edit(this, QStringLiteral("linkvol%1").arg(ci));
    // Leaving early still runs the scope's destructor, so the edit depth stays balanced.
    if (edit.quiet())
        return;
    qDebug("ci=%d,delta=%f", ci, double(delta));
    for (int i : xTiedChannels(ci)) {
        float &level = liveParam()->scene.outchn[i].volOut;
        // A level from elsewhere may not be a number; a tied edit starts it over at the floor.
        const float moved = std::isfinite(level) ? level + delta : kLevelMin;
        // A channel stopped at a limit loses the rest of the step. One that is 1 below the
        // ceiling, moved by +3 and then by -3, ends 3 below it, 2 lower than it began.
        level = std::clamp(moved, kLevelMin, kLevelMax);
        m_strips[size_t(i)]->refresh();
        service()->SenOutChnVol(i);
        logChannelVolume(i);
    }
}

// Copies the source channel's current values, so the live image must already hold the edit; the
// deltas are only logged. Tied filters take enable and freq and keep their other fields.
void ampform::slot_linkx_freqslope(int ci, int fi, float delta_freq, float, float delta)
{
    // filterKey() accepts an out-of-range channel, so it may run before the check below.
    const editScope edit(this, filterKey("xover", ci, fi, false));
    if (edit.quiet())
        return;
    if (ci < 0 || ci >= kChannelCount)
        return;
    qDebug("slot_linkx_freqslope: ci=%d,fi=%d,delta_freq=%f,delta=%f,linkBTL[ci]=%d", ci, fi,
           double(delta_freq), double(delta), linkBTL[ci]);
    const tvam_outchn &src = liveParam()->scene.outchn[ci];
    for (int i : xTiedChannels(ci)) {
        qDebug("linkBTL[%d]=%d", i, linkBTL[i]);
        tvam_outchn &dst = liveParam()->scene.outchn[i];
        if (fi == kFilterHpf) {
            dst.hpf.enable = src.hpf.enable;
            dst.hpf.freq = src.hpf.freq;
            m_eqwin->setFilter(i, kFilterHpf, &dst.hpf);
            service()->SendHpf(i, kFilterHpf);
        } else if (fi == kFilterLpf) {
            dst.lpf.enable = src.lpf.enable;
            dst.lpf.freq = src.lpf.freq;
            m_eqwin->setFilter(i, kFilterLpf, &dst.lpf);
            service()->SendLpf(i, kFilterLpf);
        }
    }
    m_eqwin->refreshAll();
}

// Bands follow the EQ ties and crossovers the X ties, each from the values the source holds now.
// Applying the deltas instead would keep old differences between channels.
void ampform::slot_linkeq_filter(int ci, int fi, float delta_gain, float delta_freq, float delta_q,
                                 int delta_enable)
{
    // The repeat arrives before or after the edit itself and names the step the same way, by the control
    // that made it: a handle on the graph or a box of the band editors.
    const bool graph = sender() == m_eqwin;
    // Dragging band 3 of channel 1 in frequency gives "graph1:3:drag"; the same change from a box
    // gives "band1:3:f".
    const editScope edit(this, filterKey(graph ? "graph" : "band", ci, fi, graph));
    if (edit.quiet())
        return;
    qDebug("linkeq->  ci=%d,fi=%d,delta_gain=%f,delta_freq=%f,delta_q=%f,delta_enable=%d", ci, fi,
           double(delta_gain), double(delta_freq), double(delta_q), delta_enable);
    if (ci < 0 || ci >= kChannelCount || fi < 0 || fi > kFilterLpf)
        return;
    for (int i = 0; i < outputCount(); ++i) {
        if (i == ci)
            continue;
        if (fi < kPeqBands && isEQTied(ci, i)) {
            const paramfilter &s = liveParam()->scene.outchn[ci].peq[fi];
            paramfilter &d = liveParam()->scene.outchn[i].peq[fi];
            d.enable = s.enable;
            d.freq = s.freq;
            d.gain = s.gain;
            d.q = s.q;
            m_eqwin->setFilter(i, fi, &d);
            service()->SendPeqBand(i, fi);
        } else if (fi >= kFilterHpf && isXTied(ci, i)) {
            const paramfilter &s = *filterOf(ci, fi);
            paramfilter &d = *filterOf(i, fi);
            d.enable = s.enable;
            d.freq = s.freq;
            m_eqwin->setFilter(i, fi, &d);
            if (fi == kFilterHpf)
                service()->SendHpf(i, kFilterHpf);
            else
                service()->SendLpf(i, kFilterLpf);
        }
    }
}

void ampform::slot_linkeq_changed(int ci, bool s)
{
    if (!s) {
        const QVector<int> tied = eqTiedChannels(ci);
        if (!tied.isEmpty()) {
            const int i = tied.first();
            // The router may not be built yet; routerWindow() hands it the current channel when it
            // is.
            if (m_router)
                m_router->setCurrentChannel(i);
            if (i != m_current)
                selectChannelFromRouter(i);
            saveConfigFile();
            return;
        }
    }
    m_eqwin->refreshAll();
    saveConfigFile();
}

void ampform::slot_linkx_changed(int, bool)
{
    saveConfigFile();
}

// Toggle idx covers channels 2*idx and 2*idx+1, so idx 1 bridges channels 2 and 3. The even one
// leads, and the odd strip is disabled while the bridge lasts.
void ampform::slot_btlChange(int idx, bool binded)
{
    if (idx < 0 || idx >= kBridgeToggles)
        return;
    const int e = 2 * idx, o = 2 * idx + 1;
    outchn_main *se = m_strips[size_t(e)];
    outchn_main *so = m_strips[size_t(o)];
    if (binded) {
        se->setPartner(so, &liveParam()->scene.outchn[o], o);
        // The odd strip is about to be disabled, so a selection on it moves to the even channel.
        if (o == m_current) {
            so->setCurrent(false);
            if (e != m_current)
                selectChannelFromStrip(e);
        } else {
            so->setSlave(true);
        }
    } else {
        so->setSlave(false);
        se->setPartner(so, &liveParam()->scene.outchn[o], -1);
    }
    so->setEnabled(!binded);
    // The even channel is selected after unbridging too, even if another pair was current.
    if (e != m_current)
        selectChannelFromStrip(e);
    qDebug("slot_btlChange-> linkBTL=%d,binded=%d", idx + 1, int(binded));
    // Both halves store idx + 1, leaving 0 to mean unbridged: idx 1 writes 2 to channels 2 and 3.
    // This comes before resetLinks() but after the selection above, which still runs with the old
    // table.
    linkBTL[e] = linkBTL[o] = binded ? idx + 1 : 0;
    se->resetLinks();
    so->resetLinks();
}
