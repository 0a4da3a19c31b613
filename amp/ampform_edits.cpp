// Every editor's change, sent to the amplifier: the editors have already written the live image. Each
// slot opens an edit scope first, which records the edit in the undo history as the slot ends.

#include "ampform.h"

#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "eq/mhlpf.h"
#include "storage/linktables.h"
#include "usbctrl/dspctrlservice.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cstring>

// Debug output only. It indexes outchn with ci as given, so the caller must have checked the range
// first, as slot_ChnVolChanged_outchn does.
void ampform::logChannelVolume(int ci) const
{
    const tvam_outchn &c = liveParam()->scene.outchn[ci];
    qDebug("slot_ChnVolChanged ci=%d,enable=%f,leveldb=%f,phase=%f,delay=%f,eqbypass=%f,", ci,
           double(c.enable), double(c.volOut), double(c.phase), double(c.delay), double(c.eq_bypass));
}

void ampform::slot_inSourceChanged()
{
    // The scope has to be a named local: it lives until the slot returns, so it also spans the
    // sends below. A temporary would end on this line, before the work it is meant to cover.
    const editScope edit(this, QStringLiteral("source"));
    // A quiet scope ends the slot before anything is written, refreshed or sent; the slots below
    // all keep this order.
    if (edit.quiet())
        return;
    for (int ci = 0; ci < outputCount(); ++ci)
        m_strips[size_t(ci)]->refresh();
    // The router window is built on first use, so the pointer stays null until then.
    if (m_router)
        m_router->refresh();
    service()->SendInSource();
}

void ampform::slot_mainvol_level(float vol)
{
    const editScope edit(this, QStringLiteral("mainvol"));
    if (edit.quiet())
        return;
    // SendMainVolume() is handed no value, so the live image must hold the new volume before the
    // call.
    liveParam()->sys.vol_output = vol;
    service()->SendMainVolume();
}

void ampform::slot_mute(bool mute)
{
    const editScope edit(this, QStringLiteral("mainmute"));
    if (edit.quiet())
        return;
    // The image stores "output on", the inverse of mute: mute true writes 0.0, mute false writes
    // 1.0. The volume itself is left alone, so unmuting needs no remembered level.
    liveParam()->sys.on_output = mute ? 0.0f : 1.0f;
    service()->SendMainVolume();
}

void ampform::slot_InEnablesChanged_outs(int ci, int inSrc)
{
    // Switching an input and changing its level share one key per channel and source: for channel
    // 1 and source 3 both slots give "input1:3". The router's level edits use "router1:3" instead.
    const editScope edit(this, QStringLiteral("input%1:%2").arg(ci).arg(inSrc));
    if (edit.quiet())
        return;
    qDebug("slot_InEnablesChanged ci=%d,inSrc=%d", ci, inSrc);
    service()->SendInEnables(ci);
}

void ampform::slot_ChnVolChanged_outchn(int ci)
{
    const editScope edit(this, QStringLiteral("level%1:%2").arg(ci).arg(changedLevelWords(ci)));
    if (edit.quiet())
        return;
    if (ci < 0 || ci >= kChannelCount)
        return;
    service()->SenOutChnVol(ci);
    logChannelVolume(ci);
}

// A level changed on a channel strip. The router window shows the same levels, so it is refreshed
// if it exists; slot_inLevelChanged_router does the reverse and refreshes the strip.
void ampform::slot_inLevelChanged_outs(int ci, int inSrc)
{
    const editScope edit(this, QStringLiteral("input%1:%2").arg(ci).arg(inSrc));
    if (edit.quiet())
        return;
    service()->SendInLevel(ci, inSrc);
    if (m_router)
        m_router->refresh();
    qDebug("slot_inLevelChanged_outs ci=%d", ci);
}

void ampform::slot_inLevelChanged_router(int ci, int inSrc)
{
    const editScope edit(this, QStringLiteral("router%1:%2").arg(ci).arg(inSrc));
    if (edit.quiet())
        return;
    qDebug() << "inLevelChanged" << ci << inSrc;
    service()->SendInLevel(ci, inSrc);
    // The range is tested here because ci indexes m_strips: a negative ci cast to size_t would
    // become a huge index.
    if (ci >= 0 && ci < kChannelCount) {
        m_strips[size_t(ci)]->updateInLevels(inSrc);
        m_strips[size_t(ci)]->refresh();
    }
    qDebug("slot_inLevelChanged_router ci=%d", ci);
}

// A new speaker choice also brings a crossover. The preset is applied to the channel's record in
// the live image first, and the graph, the two sends, the editors and the tied channels then all
// work from that record, so applySpeakerXoverPreset must stay ahead of them.
void ampform::slot_channelNameIdChanged(int ci)
{
    const editScope edit(this, QStringLiteral("speaker%1").arg(ci));
    if (edit.quiet())
        return;
    qDebug("slot_channelNameIdChanged ci=%d", ci);
    if (ci < 0 || ci >= kChannelCount)
        return;
    m_strips[size_t(ci)]->refresh();
    tvam_outchn &c = liveParam()->scene.outchn[ci];
    applySpeakerXoverPreset(&c);
    m_eqwin->setFilter(ci, kFilterHpf, &c.hpf);
    m_eqwin->setFilter(ci, kFilterLpf, &c.lpf);
    service()->SendHpf(ci, kFilterHpf);
    service()->SendLpf(ci, kFilterLpf);
    m_eqwin->refreshAll();
    // The high-pass and low-pass editors show the current channel, so a change on another channel
    // leaves them as they are.
    if (ci == m_current) {
        m_hpf->updateShow();
        m_lpf->updateShow();
    }
    service()->SendChannelNameId(ci);
    // X-tied channels take both complete crossover records.
    for (int i : xTiedChannels(ci)) {
        // t is a reference into the live image, so the two assignments change the tied channel
        // itself. They come before its sends; only the filters are copied, not the speaker choice.
        tvam_outchn &t = liveParam()->scene.outchn[i];
        t.hpf = c.hpf;
        t.lpf = c.lpf;
        m_eqwin->setFilter(i, kFilterHpf, &t.hpf);
        m_eqwin->setFilter(i, kFilterLpf, &t.lpf);
        service()->SendHpf(i, kFilterHpf);
        service()->SendLpf(i, kFilterLpf);
    }
}

void ampform::slot_outdelaychanged(int ci)
{
    const editScope edit(this, QStringLiteral("delay%1").arg(ci));
    if (edit.quiet())
        return;
    qDebug("slot_outdelaychanged ci=%d", ci);
    if (ci < 0 || ci >= kChannelCount)
        return;
    m_strips[size_t(ci)]->refresh();
    // Delay has no send of its own here: it goes out through the same call as the level, the phase
    // and the EQ bypass.
    service()->SenOutChnVol(ci);
}

void ampform::slot_phasechanged(int ci)
{
    const editScope edit(this, QStringLiteral("phase%1").arg(ci));
    if (edit.quiet())
        return;
    qDebug("slot_phasechanged ci=%d", ci);
    if (ci < 0 || ci >= kChannelCount)
        return;
    m_strips[size_t(ci)]->refresh();
    service()->SenOutChnVol(ci);
}

void ampform::slot_filterchanged_params(int fi, paramfilter *pf)
{
    const editScope edit(this, filterKey("band", m_current, fi, false));
    if (edit.quiet())
        return;
    const int c = m_current;
    // A negative m_current means there is no channel to edit.
    if (c < 0 || !pf)
        return;
    m_eqwin->setFilter(c, fi, pf);
    // Only indexes 0 to kPeqBands - 1 are sent as bands; the crossover filters have indexes of
    // their own and go out through slot_filterchanged_hlpf.
    if (fi >= 0 && fi < kPeqBands)
        service()->SendPeqBand(c, fi);
    qDebug("slot_filterchanged_params-> fi=%d,freq=%f,qs=%f,gain=%f,EN=%s", fi, double(pf->freq),
           double(pf->q), double(pf->gain), pf->enable > 0 ? "ON" : "OFF");
}

void ampform::slot_filterchanged_hlpf(int fi, paramfilter *pf)
{
    const editScope edit(this, filterKey("xover", m_current, fi, false));
    if (edit.quiet())
        return;
    const int c = m_current;
    if (c < 0 || !pf)
        return;
    m_eqwin->setFilter(c, fi, pf);
    if (fi == kFilterHpf)
        service()->SendHpf(c, kFilterHpf);
    else if (fi == kFilterLpf)
        service()->SendLpf(c, kFilterLpf);
    // For a crossover filter, enable is more than an on/off flag: it is logged times six as dB, so
    // a value of 4 prints as 24 dB.
    qDebug("slot_filterchanged_hlpf-> fi=%d,freq=%f,qs=%f,gain=%f,EN=%fdB", fi, double(pf->freq),
           double(pf->q), double(pf->gain), double(pf->enable * 6));
}

// A filter changed in the graph, for whichever channel chnidx names, not just the current one. The
// change is always sent for that channel, while the editors follow only when it is the one shown.
// The graph is not told again, since the change came from it.
void ampform::slot_filterchanged_eqwin(int chnidx, int filteridx, paramfilter *filter)
{
    const editScope edit(this, filterKey("graph", chnidx, filteridx, true));
    if (edit.quiet())
        return;
    if (chnidx < 0 || chnidx >= kChannelCount || !filter)
        return;
    qDebug("[eqw]filter changed:chn=%d,filteridx=%d,F=%f,Q=%f,G=%f", chnidx, filteridx, double(filter->freq),
           double(filter->q), double(filter->gain));
    // The band editors show the current channel; a reset of a tied channel must not rebind them.
    const bool shown = chnidx == m_current;
    if (filteridx >= 0 && filteridx < kPeqBands) {
        if (filterInput *in = m_eqParam->input(filteridx); in && shown)
            in->setFilter(filteridx, filter);
        // The slider takes the on/off state along with the gain, so a band that is switched off
        // can keep its gain value.
        if (filterGain *g = m_eqParam->gainSlider(filteridx); g && shown)
            g->setGain(filter->gain, filter->enable > 0);
        service()->SendPeqBand(chnidx, filteridx);
    } else if (filteridx == kFilterHpf) {
        service()->SendHpf(chnidx, kFilterHpf);
        if (shown)
            m_hpf->updateShow();
    } else if (filteridx == kFilterLpf) {
        service()->SendLpf(chnidx, kFilterLpf);
        if (shown)
            m_lpf->updateShow();
    }
}

void ampform::slot_eqset_peqmode(bool set)
{
    const editScope edit(this, QStringLiteral("eqmode%1").arg(m_current));
    if (edit.quiet())
        return;
    const int c = m_current;
    if (c < 0)
        return;
    paramfilter *bands = liveParam()->scene.outchn[c].peq;
    // A copy is needed because bands points into the live image, which the mode switch alters in
    // place. Taken after setGeqMode, or kept as a pointer, it would match the new values and no
    // band would be sent.
    std::array<paramfilter, kPeqBands> before;
    std::copy(bands, bands + kPeqBands, before.begin());
    m_eqwin->setGeqMode(c, set);
    m_eqParam->setGeqMode(set);
    reloadEditors(c);
    // The switch moves bands to other frequencies and Q: what the screen now shows must be what
    // plays, here and on the tied channels, band by band as if each had been edited.
    for (int fi = 0; fi < kPeqBands; ++fi) {
        // A band whose bytes are unchanged is skipped, both for this channel and for the tied
        // ones. If the switch alters 3 bands, just those 3 are sent and passed on.
        if (std::memcmp(&before[size_t(fi)], &bands[fi], sizeof(paramfilter)) == 0)
            continue;
        service()->SendPeqBand(c, fi);
        slot_linkeq_filter(c, fi, 0, 0, 0, 0);
    }
}

void ampform::slot_eqset_reset()
{
    const editScope edit(this, QStringLiteral("eqreset%1").arg(m_current));
    if (edit.quiet())
        return;
    if (m_current < 0)
        return;
    m_eqwin->resetEq(m_current);
    // Tied channels are reset one by one in the graph. Their changes must not reach the band
    // editors, which is what the test for the shown channel in slot_filterchanged_eqwin ensures;
    // the reload below is for the current channel alone.
    for (int i : eqTiedChannels(m_current))
        m_eqwin->resetEq(i);
    reloadEditors(m_current);
}

void ampform::slot_eqset_bypass(bool set)
{
    const editScope edit(this, QStringLiteral("bypass%1").arg(m_current));
    if (edit.quiet())
        return;
    const int c = m_current;
    if (c < 0)
        return;
    tvam_outchn &chn = liveParam()->scene.outchn[c];
    // 1.0 means the EQ is bypassed, 0.0 that it is active. The flag is written before
    // SenOutChnVol, which receives only the channel number.
    chn.eq_bypass = set ? 1.0f : 0.0f;
    m_eqwin->setBypass(c, set);
    m_eqParam->setBypassShown(set);
    reloadEditors(c);
    service()->SenOutChnVol(c);
    for (int i : eqTiedChannels(c)) {
        // Tied channels take the flag's new value rather than toggling their own, so one that
        // differed before ends up in step with this channel.
        liveParam()->scene.outchn[i].eq_bypass = chn.eq_bypass;
        m_eqwin->setBypass(i, set);
        service()->SenOutChnVol(i);
    }
}
