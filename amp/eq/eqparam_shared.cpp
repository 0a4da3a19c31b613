#include "eq/eqparam_shared.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace eqparamshared {

namespace {

constexpr int kSmallestFontPx = 1;

} // namespace

int fittingPixelSize(QFont font, int start, const QString &text, int width)
{
    int px = std::max(kSmallestFontPx, start);
    for (; px > kSmallestFontPx; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return px;
}

float difference(float now, float before)
{
    const float d = now - before;
    return std::isfinite(d) ? d : 0.0f;
}

} // namespace eqparamshared
