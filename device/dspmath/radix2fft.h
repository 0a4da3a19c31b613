#pragma once

// A plain radix-2 FFT: all the minimum-phase computation needs, so no library for it.

#include <complex>
#include <vector>

// True when n is a power of two of at least 2.
bool isFftSize(std::size_t n);
// In place, X[k] = sum x[n] e^{-j 2 pi k n / N}; the inverse uses e^{+j...} and divides by N. Does
// nothing to a length that is not a power of two.
void fftInPlace(std::vector<std::complex<double>> *data, bool inverse);
