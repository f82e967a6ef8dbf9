#pragma once
#include <QFontMetricsF>
#include <QString>

class QPainter;

// A text that changes by rolling: the characters that differ from the old text
// rise and fade out while the new ones rise into place, each in its own column,
// so a changing number counts rather than flickers.
namespace TextRoll {
struct Split {
    int prefix = 0, suffix = 0;  // characters the two texts share at either end
};
Split split(const QString& from, const QString& to);
// Draws `to` (rolling in from `from` at `progress`, 0…1) from `left` on `baseline`
// in the painter's font, whose metrics are `fm`. Costs the length of the texts, so
// callers pass what fits (`fitting`).
void paint(QPainter& painter, const QFontMetricsF& fm, const QString& from, const QString& to, double progress,
           double left, double baseline);
// How far the characters travel.
inline double rise(const QFontMetricsF& fm) { return 0.6 * fm.ascent(); }
// `text` as it fits in `width` in the font of `fm`: whole, or with whole characters
// in its middle cut for "…". Looks only at what a line could show of either end,
// so a text of any length costs what is shown.
QString fitting(const QFontMetricsF& fm, const QString& text, double width);
// Where a name stands in a text; length 0 for a text that names nothing.
struct Span {
    qsizetype start = 0, length = 0;
    // Where `name` stands in `pattern`'s "%1" once filled in (`pattern.arg(name)`).
    static Span of(const QString& pattern, const QString& name);
    bool operator==(const Span&) const = default;
};
// `text`, which names something at `name`, as it fits in `width` on one line: the
// name gives way, losing its end for "…", and the words around it stay. Only where
// those words alone are too wide is the text itself cut as above.
QString fitting(const QFontMetricsF& fm, const QString& text, Span name, double width);
}  // namespace TextRoll
