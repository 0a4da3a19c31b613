#pragma once

// The values the console refuses to send, worded in the console's language: where each sits (preset,
// channel, band or crossover, mixer input), the field as its editor names it, the value and what the
// editor allows. A long list shows its first lines and how many more there are.

#include "tuning/soundvalues.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace soundtext {

QString line(const soundvalues::problem &p);
// One line each, the first ten and then "… and N more".
QStringList lines(const QVector<soundvalues::problem> &problems);
// A warning: the text of `headKey` ("sound.fileRefused", "sound.sendRefused"), then the lines.
void tellRefused(QWidget *parent, const char *headKey, const QVector<soundvalues::problem> &problems);

} // namespace soundtext
