#pragma once

// How the numeric boxes write and read their numbers, shared by every box so they all agree.

#include <QString>

// Fixed-point text of `value` with the decimals a step implies: 0 for steps of 1 or more, 1 for steps
// from 0.1, 2 for finer steps.
int stepDecimals(double step);
QString stepText(double value, double step);

// The box's text as a number, locale-independent; text that is no number reads as 0.
double readNumber(const QString &text);
// Whether the text reads as a finite number at all.
bool readsAsNumber(const QString &text);
