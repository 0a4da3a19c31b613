/*
 * Sets up and runs the fit of the bands to a filter set, and stores fitted bands in an image.
 * fitToFilters() touches no image; applyBands() is a separate step, so a caller can judge the
 * deviation in between.
 */
#include "tuning/eqimportfit.h"

#include "dspmath/filtermath.h"

namespace eqimport {

eqfit::request fitRequest(const std::vector<filterset::filter> &filters)
{
    eqfit::request r;
    r.target = targetCurve::fromFilters(filters);
    r.rangeLowHz = kBandFreqMin;
    r.rangeHighHz = kBandFreqMax;
    // The file's own boosts are meant: the bands may use their whole range.
    r.maxBoostDb = kBandGainMax;
    r.smoothing = smoothingWidth{kFitSmoothingOctaves};
    r.mode = eqfit::bandMode::Parametric;
    r.channel.volOut = 0.0f;
    r.channel.eq_bypass = 0.0f;
    r.channel.hpf.enable = 0.0f;
    r.channel.lpf.enable = 0.0f;
    r.alignLevel = false;
    r.targetFollowsCrossovers = false;
    return r;
}

eqfit::result fitToFilters(const std::vector<filterset::filter> &filters)
{
    return eqfit::fit(fitRequest(filters));
}

bool applyBands(tvam_param *image, int ci, const std::array<paramfilter, kPeqBands> &bands)
{
    // Tested before the first write; a null image is refused too.
    if (!image || ci < 0 || ci >= kChannelCount)
        return false;
    paramfilter *out = image->scene.outchn[ci].peq;
    // Each band is overwritten, so nothing of the channel's earlier EQ stays in these four fields.
    for (int b = 0; b < kPeqBands; ++b) {
        out[b].enable = bands[size_t(b)].enable;
        out[b].freq = bands[size_t(b)].freq;
        out[b].gain = bands[size_t(b)].gain;
        out[b].q = bands[size_t(b)].q;
    }
    return true;
}

} // namespace eqimport
