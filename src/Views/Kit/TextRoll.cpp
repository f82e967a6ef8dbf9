#include "Views/Kit/TextRoll.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
const QString ellipsis(QChar(0x2026));

// The most code units a line of `width` could show: a few per average character
// (a joined emoji takes a dozen), so zero-width marks by the hundred thousand cost
// no more than a line.
qsizetype lineUnits(const QFontMetricsF& fm, double width) {
    return 16 * qsizetype(std::ceil(std::max(width, 0.0) / std::max(fm.averageCharWidth(), 1.0))) + 16;
}

// The whole characters that `text` starts with within `units` code units.
QString wholeStart(const QString& text, qsizetype units) {
    QTextBoundaryFinder head(QTextBoundaryFinder::Grapheme, text.left(units));
    head.toEnd();
    return text.left(std::max<qsizetype>(head.toPreviousBoundary(), 0));
}

struct Column {
    int start = 0, length = 0;  // one character (grapheme cluster) of the text
    double x = 0;               // where it stands, from the first column
};

// The characters of text[first, last), each standing where the characters before
// it end, measured alone. Each character is measured once alone and once with the
// next one (for their kerning), so this costs the length, not its square.
std::vector<Column> columns(const QFontMetricsF& fm, const QString& text, int first, int last) {
    std::vector<Column> out;
    if (last <= first) return out;
    const QString part = text.mid(first, last - first);
    const auto advance = [&](int from, int to) {
        return to - from == 1 ? fm.horizontalAdvance(part[from]) : fm.horizontalAdvance(part.mid(from, to - from));
    };
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, part);
    int start = 0, end = int(characters.toNextBoundary());
    double alone = advance(start, end);
    double kerned = 0;  // where this character starts within the whole part
    for (double x = 0;;) {
        out.push_back({first + start, end - start, x});
        if (end >= part.size()) break;
        const int next = int(characters.toNextBoundary());
        const double nextAlone = advance(end, next);
        x = kerned + alone;
        kerned += advance(start, next) - nextAlone;
        start = end, end = next, alone = nextAlone;
    }
    return out;
}
}  // namespace

TextRoll::Split TextRoll::split(const QString& from, const QString& to) {
    Split s;
    const int shorter = int(std::min(from.size(), to.size()));
    while (s.prefix < shorter && from[s.prefix] == to[s.prefix]) ++s.prefix;
    while (s.suffix < shorter - s.prefix && from[from.size() - 1 - s.suffix] == to[to.size() - 1 - s.suffix]) ++s.suffix;
    return s;
}

void TextRoll::paint(QPainter& p, const QFontMetricsF& fm, const QString& from, const QString& to, double f,
                     double left, double baseline) {
    if (f >= 1 || from == to) {
        p.drawText(QPointF(left, baseline), to);
        return;
    }
    const Split s = split(from, to);
    const double r = rise(fm);
    const double middle = left + fm.horizontalAdvance(to.left(s.prefix));
    p.drawText(QPointF(left, baseline), to.left(s.prefix));
    p.drawText(QPointF(left + fm.horizontalAdvance(to.left(to.size() - s.suffix)), baseline), to.right(s.suffix));
    const double opacity = p.opacity();
    auto roll = [&](const QString& text, double offset, double alpha) {
        if (alpha <= 0) return;
        p.setOpacity(opacity * std::min(alpha, 1.0));
        for (const Column& c : columns(fm, text, s.prefix, int(text.size()) - s.suffix))
            p.drawText(QPointF(middle + c.x, baseline + offset), text.mid(c.start, c.length));
    };
    roll(from, -r * f, 1 - f);
    roll(to, r * (1 - f), f);
    p.setOpacity(opacity);
}

QString TextRoll::fitting(const QFontMetricsF& fm, const QString& text, double width) {
    // What lies between a line's worth at either end is cut unmeasured.
    // The middle goes, so the end of a sentence about a long name ("… is gone") stays.
    const qsizetype most = lineUnits(fm, width);
    if (text.size() <= 2 * most) return fm.elidedText(text, Qt::ElideMiddle, width);
    // Each end whole characters only: a character may reach across the cut.
    constexpr qsizetype reach = 32;
    const QString start = wholeStart(text, most);
    const QString around = text.right(most + reach);
    QTextBoundaryFinder tail(QTextBoundaryFinder::Grapheme, around);
    tail.setPosition(reach);
    if (!tail.isAtBoundary()) tail.toNextBoundary();
    const QString end = around.mid(std::max<qsizetype>(tail.position(), reach));
    return fm.elidedText(start + ellipsis + end, Qt::ElideMiddle, width);
}

TextRoll::Span TextRoll::Span::of(const QString& pattern, const QString& name) {
    const qsizetype at = pattern.indexOf(QLatin1String("%1"));
    return at < 0 ? Span{} : Span{at, name.size()};
}

QString TextRoll::fitting(const QFontMetricsF& fm, const QString& text, Span name, double width) {
    if (name.length <= 0 || name.start < 0 || name.start > text.size() - name.length) return fitting(fm, text, width);
    const QString before = text.left(name.start), after = text.mid(name.start + name.length);
    const qsizetype most = lineUnits(fm, width);
    QString shown;
    if (name.length > most) {
        shown = wholeStart(text.mid(name.start, most), most) + ellipsis;
    } else {
        if (fm.horizontalAdvance(text) <= width) return text;
        shown = text.mid(name.start, name.length);
    }
    // The name loses its end, as the app list shows it: a very long name was cut to
    // its first characters where it was read, so its end is no ending to keep.
    // Shaping across the joins may add a little: the room shrinks until all fits.
    const double step = std::max(fm.averageCharWidth(), 1.0);
    QString out;
    for (double room = width - fm.horizontalAdvance(before + after);; room -= step) {
        QString cut = fm.elidedText(shown, Qt::ElideRight, std::max(room, 0.0));
        if (cut.isEmpty()) cut = ellipsis;
        out = before + cut + after;
        if (cut == ellipsis || fm.horizontalAdvance(out) <= width) break;
    }
    return fm.horizontalAdvance(out) <= width ? out : fitting(fm, out, width);
}
