#pragma once

// Captions that fit their boxes in every language. Every window lays its captions out in fixed design
// rectangles sized for English; a longer word of another language would be cut off on both sides. A
// caption shown through here is drawn at its design font when it fits, in a smaller font down to 60 %
// of the design size when it does not, and only beyond that elided ("…") with the whole caption as
// its tooltip. The widget keeps its caption and design font, and fits them again whenever it is
// resized, so an owner only says what to show and in which font.
//
// Serves labels, push buttons, check boxes, line edits (their text) and combo boxes (the closed box's
// text, the chosen item; the open list keeps the design font).

#include <QFont>
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace captionfit {

// The smallest share of the design size a caption is shrunk to before it is elided.
constexpr double kSmallestShare = 0.6;

// Shows `text` on w, fitted to w's current width in w's design font (the font w had at the first call
// when none was given).
void setCaption(QWidget *w, const QString &text);
// The font w's caption is drawn in when it fits; the caption is fitted again.
void setDesignFont(QWidget *w, const QFont &font);
void setCaption(QWidget *w, const QString &text, const QFont &designFont);
// The whole caption of w, even while the shown one is elided; w's text when it has none of ours.
QString caption(const QWidget *w);
// Fits the caption again, as a resize does.
void refit(QWidget *w);

// A combo box's items; the chosen one is fitted whenever the choice changes.
void setItems(QComboBox *box, const QStringList &texts);
// Chooses item `index` and fits it: for choices made with the box's signals blocked.
void setCurrentItem(QComboBox *box, int index);
// The whole caption of item `index`, and the first item whose whole caption is `text` (-1 if none).
QString itemCaption(const QComboBox *box, int index);
int findItem(const QComboBox *box, const QString &text);

// The pixel width w leaves its caption: inside its frame, padding and margins, and inside its parent.
int room(const QWidget *w);

// The largest pixel size, up to `start` and down to 1, at which `text` fits `width` (for numbers in
// boxes, which must be read whole at any size).
int fittingPixelSize(QFont font, int start, const QString &text, int width);

} // namespace captionfit
