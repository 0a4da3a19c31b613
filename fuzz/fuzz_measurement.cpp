// A measurement file of any content, as the console reads one the user picks, and then fitted: the
// reader either refuses it with a line inside the file and nothing half-read, or gives rising positive
// frequencies with finite levels and a phase for every point or none; a fit of what it gave is either
// refused with the bands as they were, or holds every band to the editors' ranges and reports finite
// curves.
//
// Input: the file's bytes.

#include "fuzzapp.h"

#include "dspmath/eqfit.h"
#include "dspmath/filtermath.h"
#include "tuning/measurement.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool allFinite(const std::vector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

void checkFit(const measurement::response &m)
{
    eqfit::request r;
    r.freqs = m.freqs;
    r.db = m.db;
    const eqfit::result res = eqfit::fit(r);
    if (!res.ok()) {
        fuzz::expect(res.error == eqfit::problem::NoOverlap || res.error == eqfit::problem::BadRange,
                     "a measurement the reader took is refused only for its span");
        fuzz::expect(std::memcmp(res.bands.data(), r.channel.peq, sizeof res.bands) == 0,
                     "a refused fit leaves the bands as they were");
        return;
    }
    for (const paramfilter &b : res.bands) {
        fuzz::expect(b.freq >= kBandFreqMin && b.freq <= kBandFreqMax, "a band's frequency is in range");
        fuzz::expect(b.gain >= kBandGainMin && b.gain <= float(eqfit::kDefaultMaxBoostDb),
                     "a band's gain is within the cut range and the largest boost");
        fuzz::expect(b.q >= kBandQMin && b.q <= kBandQMax, "a band's Q is in range");
    }
    fuzz::expect(allFinite(res.beforeDb) && allFinite(res.afterDb) && allFinite(res.targetDb),
                 "the fit's curves are finite");
    fuzz::expect(std::isfinite(res.after.rmsDb) && std::isfinite(res.after.maxDb), "the deviations are finite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::app();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = measurement::decode(bytes);
    const measurement::result r = measurement::parse(text);
    if (!r.ok()) {
        fuzz::expect(r.error->line >= 0 && r.error->line <= text.count(QLatin1Char('\n')) + 1,
                     "a refusal names a line of the file");
        fuzz::expect(r.data.freqs.empty() && r.data.db.empty(), "a refusal comes with no points");
        return 0;
    }
    const measurement::response &m = r.data;
    fuzz::expect(m.freqs.size() == m.db.size(), "a level for every frequency");
    fuzz::expect(m.phaseDeg.empty() || m.phaseDeg.size() == m.freqs.size(), "a phase for every point or none");
    for (size_t i = 0; i < m.freqs.size(); ++i) {
        fuzz::expect(std::isfinite(m.freqs[i]) && m.freqs[i] > 0, "frequencies are positive numbers");
        fuzz::expect(i == 0 || m.freqs[i] > m.freqs[i - 1], "frequencies rise");
        fuzz::expect(std::abs(m.db[i]) <= measurement::kMaxAbsDb, "levels lie within bounds");
    }
    const auto inBand = std::count_if(m.freqs.begin(), m.freqs.end(), [](double f) {
        return f >= measurement::kLowestHz && f <= measurement::kHighestHz;
    });
    fuzz::expect(inBand >= measurement::kMinPoints, "enough points between 20 Hz and 20 kHz");
    checkFit(m);
    return 0;
}
