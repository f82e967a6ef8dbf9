/*
 * Defines the app's fixed colours, its fonts and its dark Fusion palette. Each named colour is
 * built as a function-local static on the first call and is then returned by reference. white,
 * black and withOpacity produce translucent variants. font converts a size in logical pixels into
 * Qt points for the primary screen, and applyApplicationLook installs the style, the palette and a
 * 13-pixel default font on the application.
 */
#include "Views/Kit/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QToolTip>

namespace Theme {

namespace {
// Components run from 0 to 1, and the alpha is always full.
QColor srgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }
}  // namespace

// The text tiers are white at falling opacity, so each one takes on the tint of the dark surface
// beneath it.
const QColor& text() { static const QColor c = white(0.92); return c; }
const QColor& secondary() { static const QColor c = white(0.55); return c; }
const QColor& tertiary() { static const QColor c = white(0.32); return c; }
const QColor& card() { static const QColor c = white(0.05); return c; }
const QColor& cardHover() { static const QColor c = white(0.08); return c; }
const QColor& stroke() { static const QColor c = white(0.08); return c; }
const QColor& ink() { static const QColor c = srgb(0.09, 0.12, 0.20); return c; }
const QColor& review() { static const QColor c = srgb(0.98, 0.72, 0.35); return c; }
const QColor& good() { static const QColor c = srgb(0.45, 0.85, 0.62); return c; }
const QColor& danger() { static const QColor c = srgb(1.0, 0.45, 0.42); return c; }
const QColor& accent() { static const QColor c = srgb(0.04, 0.52, 1.0); return c; }

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }

QColor withOpacity(const QColor& c, double opacity) {
    QColor out = c;
    // The opacity multiplies the existing alpha instead of replacing it: withOpacity(white(0.5),
    // 0.4) gives an alpha of 0.2.
    out.setAlphaF(float(c.alphaF() * opacity));
    return out;
}

QColor color(const Rgba& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QFont font(double size, QFont::Weight weight, Design design) {
    QFont f(design == Design::monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    f.setStyleHint(design == Design::monospaced ? QFont::Monospace : QFont::SansSerif);
    // Design points are logical pixels; Qt's points depend on the screen's dpi.
    double dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    // At 96 dpi a design size of 13 becomes 13 × 72 / 96 = 9.75 points, which Qt draws as 13
    // logical pixels.
    f.setPointSizeF(size * 72.0 / dpi);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void applyApplicationLook(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window = srgb(0.09, 0.11, 0.17);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text());
    p.setColor(QPalette::Base, srgb(0.07, 0.08, 0.13));
    p.setColor(QPalette::AlternateBase, srgb(0.10, 0.12, 0.18));
    p.setColor(QPalette::Text, text());
    p.setColor(QPalette::PlaceholderText, tertiary());
    p.setColor(QPalette::Button, srgb(0.14, 0.16, 0.23));
    p.setColor(QPalette::ButtonText, text());
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, srgb(0.13, 0.15, 0.22));
    p.setColor(QPalette::ToolTipText, text());
    p.setColor(QPalette::Link, srgb(0.40, 0.62, 1.0));
    // Disabled window text, field text and button text all use the tertiary colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, tertiary());
    // The style etches disabled text (a menu's items) in this colour under the dim one:
    // white, it drew them as bright as enabled ones.
    p.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    app.setPalette(p);
    // Tooltips keep a palette of their own, so the palette is set there as well as on the
    // application.
    QToolTip::setPalette(p);
    // Set after the palette. The size goes through font(), which reads the primary screen, so the
    // screen's dpi at this moment decides the default font size.
    app.setFont(font(13));
}

}  // namespace Theme
