#pragma once

// The summed view's numbers: every channel's curve on one grid (its chain, times its measurement when
// one is attached) and the sum of the checked channels at the listening position. An edit of one
// channel recomputes that channel's curve and the sum, nothing else; a measurement's minimum phase
// and interpolation are done once, when it is attached.
//
//     chainSum s(chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints));
//     for (int ci = 0; ci < channels; ++ci) s.setChannel(ci, image.scene.outchn[ci]);
//     s.setChecked(0, true); s.setChecked(1, true);
//     ... on an edit of channel ci:  s.setChannel(ci, image.scene.outchn[ci]); repaint from s.sum()
//
// Without measurements the sum is electrical. With some, each channel contributes its measured curve
// where it has one and its electrical curve otherwise, and the sum is known only where every checked
// measurement reaches (first() .. last()).

#include "dspmath/chainmeasurement.h"
#include "dspmath/chainresponse.h"

#include <array>
#include <vector>

class chainSum {
public:
    explicit chainSum(chainGrid grid);

    const chainGrid &grid() const { return m_grid; }

    // Channel ci's record changed (any field): its curve and the sum follow. Other channels are left
    // as they were; a channel index outside 0..11 is ignored.
    void setChannel(int ci, const tvam_outchn &c);
    // A measurement for channel ci, taken in once; the problem it has (None when it was attached).
    measuredProblem setMeasurement(int ci, const measuredCurve &m);
    void clearMeasurement(int ci);
    void setChecked(int ci, bool checked);

    bool checked(int ci) const;
    bool measured(int ci) const;
    // The attached measurement's phase was computed from its magnitude.
    bool minimumPhase(int ci) const;

    // Channel ci's curve (zeros for an index outside 0..11), known over [channelFirst, channelLast).
    const std::vector<cplx> &channel(int ci) const;
    std::size_t channelFirst(int ci) const;
    std::size_t channelLast(int ci) const;
    // The sum of the checked channels, known over [first, last).
    const std::vector<cplx> &sum() const { return m_sum; }
    std::size_t first() const { return m_first; }
    std::size_t last() const { return m_last; }

private:
    struct slot {
        std::vector<cplx> chain;
        gridMeasurement measurement;
        bool hasMeasurement = false;
        std::vector<cplx> curve;
        bool checked = false;
    };
    bool valid(int ci) const { return ci >= 0 && ci < kChannelCount; }
    void rebuildCurve(slot &s);
    void resum();

    chainGrid m_grid;
    std::array<slot, kChannelCount> m_slots;
    std::vector<cplx> m_sum;
    std::vector<cplx> m_silence;
    std::size_t m_first = 0;
    std::size_t m_last = 0;
};
