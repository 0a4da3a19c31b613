#pragma once

// A channel's output as the amplifier shapes it, as complex numbers: level, polarity, delay, the 31
// peaking bands and both crossovers, each filter with its phase. The filters are the EQ graph's own
// model (the same sections from filtermath, the same sampling rates, the same rules for what is on), so
// the magnitude here is the graph's curve and the phase comes with it.
//
//     const chainGrid grid = chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints);
//     std::vector<cplx> h = channelResponse(image.scene.outchn[ci], grid);
//     double db = magnitudeDb(h[i]), deg = phaseDegrees(h[i]);
//
// What a record means here, field by field, where the graph or the strip leaves a choice:
// - a band counts when the EQ is not bypassed (eq_bypass > 0), it is on (enable > 0), its gain and Q are
//   not 0, it is a peaking band (type 0) and its four numbers are finite; otherwise it passes unchanged;
// - a crossover counts when its slope index is a finite number of at least 1 (the slope row is the
//   graph's: index 1..8, anything past 8 the steepest) and its frequency and family code are finite;
//   an index below 1 is off, fractions included;
// - the level is held to -40..0 dB (not a number reads as -40), the delay to 0..10 ms (not a number
//   reads as 0), as the strip and the delay window show them; the polarity is inverted when phase > 0;
// - a muted channel (enable below 1, as the strip's mute button shows it) gives nothing at all: a sum
//   without it is what the listener hears;
// - the master volume and the input mixer are common to every output and are left out.
// Where a damaged record makes a filter's response not a number at some frequency, that filter passes
// unchanged there, as the graph draws it flat.

#include "dspmath/chaingrid.h"
#include "usbctrl/tvamparam.h"

#include <complex>
#include <vector>

using cplx = std::complex<double>;

// What silence reads as in dB, so a view or a table never meets minus infinity. Below anything the
// filters make: 48 dB per octave over the widest span of the graph stays above it.
constexpr double kSilenceDb = -1000.0;

double magnitudeDb(cplx h);
// -180 .. 180 degrees; 0 for silence.
double phaseDegrees(cplx h);

// One filter of a channel (a band 0..30, kFilterHpf or kFilterLpf) on the grid: all ones when it does
// not count. The EQ bypass is the channel's and is not looked at here.
std::vector<cplx> filterResponse(const paramfilter &f, int filterIndex, const chainGrid &grid);
// Every band (none when the EQ is bypassed) and both crossovers.
std::vector<cplx> channelFilters(const tvam_outchn &c, const chainGrid &grid);

// The channel's own numbers as the amplifier applies them (see above).
double channelLevelDb(const tvam_outchn &c);
double channelDelayMs(const tvam_outchn &c);
bool channelInverted(const tvam_outchn &c);
bool channelMuted(const tvam_outchn &c);

// Level and filters, without the delay and the polarity (what the delay proposals try timings on);
// zeros when muted.
std::vector<cplx> channelUntimed(const tvam_outchn &c, const chainGrid &grid);
// The whole chain: level, polarity, delay and filters; zeros when muted.
std::vector<cplx> channelResponse(const tvam_outchn &c, const chainGrid &grid);
// Multiplies each value by e^{-j 2 pi f delay} and, when inverted, by -1.
void applyTiming(std::vector<cplx> *values, const chainGrid &grid, double delayMs, bool inverted);
