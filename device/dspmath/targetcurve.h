#pragma once

// What a channel should sound like: the curve the fitter aims at and the graph draws beside the
// measurement. Levels are relative: only the shape matters where the fit places the target at the
// measurement's own level.
//
//  - Flat: 0 dB everywhere.
//  - Car: a bass rise below kCarBassCornerHz (bassRiseDb at the bottom, half of it at the corner) and a
//    treble fall above kCarTrebleCornerHz (trebleSlopeDbPerDecade, a straight line on the log axis), the
//    balance most listeners prefer in a car cabin.
//  - Points: a curve read from a file (frequency, dB), straight lines between its points on the log
//    axis, its end values beyond its ends.
//  - Filters: the combined response of an EQ file's filters (filterset), computed exactly at every
//    frequency rather than interpolated, so that a fit to it reports its true deviation.

#include "dspmath/filterset.h"

#include <vector>

constexpr double kCarBassCornerHz = 100.0;
constexpr double kCarTrebleCornerHz = 1000.0;
constexpr double kCarBassRiseDb = 6.0;
constexpr double kCarTrebleSlopeDbPerDecade = -3.0;
// How sharply the bass rise turns: the rise is bassRiseDb / (1 + (f / corner)^kCarBassOrder), so it is
// 90 % done a factor 3 below the corner and 90 % gone a factor 3 above it.
constexpr double kCarBassOrder = 2.0;
// The user's numbers are held to what still describes a car curve.
constexpr double kCarBassRiseMaxDb = 18.0;
constexpr double kCarTrebleSlopeMaxDbPerDecade = 12.0;

struct targetCurve {
    enum class kind { Flat, Car, Points, Filters };

    kind type = kind::Flat;
    double bassRiseDb = kCarBassRiseDb;
    double trebleSlopeDbPerDecade = kCarTrebleSlopeDbPerDecade;
    std::vector<double> freqs, db;          // Points
    std::vector<filterset::filter> filters; // Filters

    static targetCurve flat();
    // The numbers are held to -kCarBassRiseMaxDb .. kCarBassRiseMaxDb and to the slope's limit; one
    // that is not a number takes its default.
    static targetCurve car(double bassRiseDb = kCarBassRiseDb,
                           double trebleSlopeDbPerDecade = kCarTrebleSlopeDbPerDecade);
    // Needs rising positive frequencies and finite levels, as the measurement reader gives them; anything
    // else gives a flat target.
    static targetCurve points(std::vector<double> freqs, std::vector<double> db);
    static targetCurve fromFilters(std::vector<filterset::filter> filters);

    double at(double f) const;
    std::vector<double> at(const std::vector<double> &freqs) const;
};
