/*
 * Computes a Fourier transform of power-of-two length in place: elements are first swapped into
 * bit-reversed index order, then butterflies merge blocks of 2, 4, 8 and so on up to n.
 */
#include "dspmath/radix2fft.h"

#include <cmath>
#include <utility>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

bool isFftSize(std::size_t n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

void fftInPlace(std::vector<std::complex<double>> *data, bool inverse)
{
    std::vector<std::complex<double>> &x = *data;
    const std::size_t n = x.size();
    if (!isFftSize(n))
        return;
    // j counts with its bits reversed: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only
    // when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Each twiddle from its own cos and sin, not by repeated multiplication, so long transforms keep
    // their accuracy.
    const double sign = inverse ? 1.0 : -1.0;
    std::vector<std::complex<double>> twiddle(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        twiddle[k] = std::polar(1.0, sign * 2 * kPi * double(k) / double(n));
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // The table is made for length n, so shorter blocks stride through it: n = 8 with len = 4
        // uses entries 0 and 2.
        const std::size_t stride = n / len;
        for (std::size_t start = 0; start < n; start += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> t = x[start + k + len / 2] * twiddle[k * stride];
                x[start + k + len / 2] = x[start + k] - t;
                x[start + k] += t;
            }
        }
    }
    if (inverse)
        for (std::complex<double> &v : x)
            v /= double(n);
}
