#pragma once

// A peaking filter's width given as a bandwidth in octaves (between the points where the boost or cut
// is half its depth in dB), as measurement programs may write it, and the Q the bands take.

// Q = sqrt(2^N) / (2^N - 1) for a bandwidth of N octaves; NaN for a width that is no number or not
// above zero.
double qFromOctaves(double octaves);
