/*
 * Scores colours by relative luminance, then uses the ratio between two luminances to choose a
 * text colour for a background. ReadableOn tries its candidates in order and, if they fail, shifts
 * the first one's HSL lightness in steps of 0.01.
 */
#include "gui/platform/Contrast.h"

#include <algorithm>
#include <cmath>

namespace pingtide::gui {
namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& background, std::initializer_list<QColor> candidates, double minRatio) {
    for (const QColor& c : candidates)
        if (c.isValid() && ContrastRatio(c, background) >= minRatio) return c;
    QColor base = candidates.size() ? *candidates.begin() : QColor(Qt::black);
    // 0.18 is about where black and white contrast equally: white gives 1.05 / 0.23 = 4.57 and
    // black 0.23 / 0.05 = 4.6, so the walk heads for the end with more contrast.
    const bool darkBackground = RelativeLuminance(background) < 0.18;
    float h = 0, s = 0, l = 0, a = 1;
    base.toHsl().getHslF(&h, &s, &l, &a);
    // Walk the lightness away from the background's; black or white always
    // reaches 4.5 against any background that needs it.
    for (int step = 0; step <= 100; ++step) {
        l = darkBackground ? std::min(1.0f, l + 0.01f) : std::max(0.0f, l - 0.01f);
        QColor c = QColor::fromHslF(h, s, l, a).toRgb();
        if (ContrastRatio(c, background) >= minRatio) return c;
    }
    return darkBackground ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace pingtide::gui
