#pragma once

// The router's rows: which of them the connected model and the input source offer, and where each
// row's level lives in a channel record. The window, its columns and the tests share these rules.

#include "usbctrl/deviceinfo.h"
#include "usbctrl/tvamparam.h"

#include <QSize>
#include <QtGlobal>

namespace routerrows {

constexpr int kInputRows = 8; // rows 0..7: the inputs of the high-level or low-level block
constexpr int kBtLeftRow = 8;
constexpr int kBtRightRow = 9;
constexpr int kOpticLeftRow = 10;
constexpr int kOpticRightRow = 11;
constexpr int kNameRow = 12;
constexpr int kLevelRows = 12;
constexpr int kRows = 13;

constexpr int kAuxInputs = 2;        // an aux-input model's low source has two inputs
constexpr int kReducedLowInputs = 6; // the six-input low-level model

// Window sizes in design pixels.
constexpr int kNarrowWidth = 1500;
constexpr int kWideWidth = 1900;
constexpr int kWideFromOutputs = 9; // more than 8 output channels
constexpr int kNormalHeight = 750;
constexpr int kTallHeight = 900;
constexpr int kTallFromInputs = 7; // more than 6 high-level inputs
constexpr int kAuxHeight = 650;

inline bool isSource(int s)
{
    return s >= SrcHighLevel && s < kSourceCount;
}

// The mixer block a row edits under source s, or -1 when the row does not belong to s (its cell is
// then disabled and must never write).
inline int rowSource(int row, int s)
{
    if (row >= 0 && row < kInputRows)
        return s == SrcHighLevel || s == SrcLowLevel ? s : -1;
    if (row == kBtLeftRow || row == kBtRightRow)
        return s == SrcBluetooth ? s : -1;
    if (row == kOpticLeftRow || row == kOpticRightRow)
        return s == SrcOptical ? s : -1;
    return -1;
}

// The input within its block: rows 0..7 are inputs 0..7, the pairs are left (0) and right (1).
inline int rowInput(int row)
{
    return row < kInputRows ? row : (row - kInputRows) % 2;
}

inline float *rowLevel(tvam_outchn *chn, int row, int s)
{
    const int block = rowSource(row, s);
    return chn && block >= 0 ? inLevelOf(chn, block, rowInput(row)) : nullptr;
}

inline const float *rowLevel(const tvam_outchn *chn, int row, int s)
{
    const int block = rowSource(row, s);
    return chn && block >= 0 ? inLevelOf(chn, block, rowInput(row)) : nullptr;
}

inline int highLevelInputs()
{
    return qBound(0, currentInputCount(), kInputRows);
}

inline int outputColumns()
{
    return qBound(1, currentOutputChannelCount(), int(kChannelCount));
}

// How many of rows 0..7 are shown.
inline int shownInputRows()
{
    const int n = highLevelInputs();
    if (AuxSelected())
        return qMin(n, kAuxInputs);
    if (ReducedLowSelected())
        return qMin(n, kReducedLowInputs);
    return n;
}

inline bool rowShown(int row)
{
    if (row >= 0 && row < kInputRows)
        return row < shownInputRows();
    if (row == kOpticLeftRow || row == kOpticRightRow)
        return HasOpticalInput();
    return row >= kInputRows && row < kRows;
}

// Rows stand on an even pitch; besides the input rows the pitch leaves room for the channel button row,
// the pair rows and the name row.
inline int pitchDivisor()
{
    return shownInputRows() + (HasOpticalInput() ? 6 : 4);
}

inline QSize windowDesignSize()
{
    const int width = outputColumns() >= kWideFromOutputs ? kWideWidth : kNarrowWidth;
    int height = highLevelInputs() >= kTallFromInputs ? kTallHeight : kNormalHeight;
    if (AuxSelected())
        height = kAuxHeight;
    return QSize(width, height);
}

// Language key of the prefix of rows 0..7.
inline const char *inputPrefixKey()
{
    if (liveParam()->sys.inSrc == SrcLowLevel)
        return HasAuxInput() ? "router.aux" : "router.low";
    return "router.high";
}

// Whether a row's stripe is light under source s: the rows of the inputs the source offers.
inline bool rowLit(int row, int s)
{
    return row < kLevelRows && rowSource(row, s) >= 0;
}

} // namespace routerrows
