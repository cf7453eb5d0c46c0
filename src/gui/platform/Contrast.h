// Text colours that stay readable on the desktop's palette, light or dark.
// Contrast is the ratio of relative luminances used by WCAG 2
// ((L1 + 0.05) / (L2 + 0.05)); 4.5 is the ratio it asks of body text.
#pragma once
#include <QColor>
#include <initializer_list>

namespace pingtide::gui {

inline constexpr double kReadableContrast = 4.5;

// 0 (black) .. 1 (white), from the sRGB channels.
double RelativeLuminance(const QColor& colour);

// 1 .. 21, whichever colour is the lighter.
double ContrastRatio(const QColor& a, const QColor& b);

// The first candidate that stands out from background by minRatio; when none
// does, the first candidate made lighter (on a dark background) or darker
// until it does, keeping its hue.
QColor ReadableOn(const QColor& background, std::initializer_list<QColor> candidates,
                  double minRatio = kReadableContrast);

}  // namespace pingtide::gui
