#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QFont;
class QLabel;
class QWidget;

namespace zav::gui {

// The rectangle a label lays its text out in: its contents less the margin
// and, where the label has one, the indent on the aligned side.
QRect labelTextRect(const QLabel* label);

// Whether a label's plain text fits that rectangle at the label's font:
// every line within the width or, for a word-wrapped label, the wrapped text
// within the width and the height. Rich text counts as fitting. A marquee
// (CWSlideText) shows its own text, and fits a text only where it also
// stands still.
bool labelTextFits(const QLabel* label);
// As labelTextFits, for text shown in the label in place of its own.
bool labelTextFits(const QLabel* label, const QString& text);
// The least width at which the label shows text (one line or more) whole at
// font, as labelTextFits measures it: its margins, indent and alignment as
// they are. 0 for an empty text.
int labelWidthFor(const QLabel* label, const QString& text, const QFont& font);
// The text as the label can show it on one line: whole where it fits, else
// its longest beginning that fits with an ellipsis after it.
QString elidedToFit(const QLabel* label, const QString& text);

// Gives the label its design size and, while the text does not fit, steps
// the font down a point at a time, to minimumPoints at the least (as the top
// bar does with the vehicle label). A text that fits keeps the design size.
void fitLabelText(QLabel* label, int designPoints, int minimumPoints);
// As fitLabelText, sized so that every one of samples fits rather than the
// label's own text: a label whose text changes often keeps one size for
// every text the samples stand for.
void fitLabelTextFor(QLabel* label, const QStringList& samples, int designPoints, int minimumPoints);

// Whether a push button's caption fits the button's contents (every line
// within the width, the lines within the height).
bool buttonTextFits(const QAbstractButton* button);

// As fitLabelText, for a push button's caption.
void fitButtonText(QAbstractButton* button, int designPoints, int minimumPoints);

// The smallest size the pages shrink a text to that is too long for its
// box in the language shown.
constexpr int kMinimumTextPoints = 10;

// Fits every label and push button below root (root included) whose text
// does not fit at its design size: the design size is the point size the
// widget had the first time it was fitted, so a text that fits again after
// a language change is drawn at its design size again. Marquee labels
// scroll instead and are left alone.
void fitTexts(QWidget* root, int minimumPoints);

}  // namespace zav::gui
