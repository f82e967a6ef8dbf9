/*
 * Draws a hero's title with an optional subtitle and animates title changes. setTitle keeps the
 * old title in from_ and starts the roll_ spring, whose progress becomes shownProgress_ and
 * triggers a repaint. Painting goes through layout(), which fits both titles to the width, centres
 * the new one and finds the characters they share at each end; TextRoll::paint then draws the
 * rolling middle at that progress. At rest the whole text is cached in a StillPicture keyed by
 * hashes of the texts and their name spans. The height for a width is the title line, plus spacing
 * and the wrapped subtitle when there is one.
 */
#include "Views/Clean/HeroText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Views/Kit/StillPicture.h"
#include "Views/Kit/TextRoll.h"
#include "Views/Kit/Theme.h"

namespace {
// Critically damped: a rolling digit settles without bouncing past its place.
constexpr Spring rollSpring{0.5, 1.0};
// Measuring and drawing use the same flags, so the rect that heightForWidth reserves is the rect
// the subtitle is painted in.
constexpr int subtitleFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
}  // namespace

HeroText::HeroText(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      title_(title),
      subtitle_(subtitle),
      titleFont_(Theme::font(titleSize, QFont::Bold)),
      subtitleFont_(Theme::font(subtitleSize)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed vertical policy with height-for-width makes layouts ask heightForWidth, which grows
    // with a wrapped subtitle.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // While frozen_ is set by showRollAt, spring ticks are ignored, so a progress placed by hand
    // stays put; the next setTitle clears it.
    connect(&roll_, &SpringAnimator::progressChanged, this, [this](double p) {
        if (frozen_) return;
        shownProgress_ = p;
        update();
    });
}

void HeroText::setTitle(const QString& title, TextRoll::Span name) {
    // Setting the same title and span again neither restarts nor resets a running roll.
    if (title == title_ && name == titleName_) return;
    // A roll still under way ends where it was going; the next one starts there.
    from_ = std::exchange(title_, title);
    fromName_ = std::exchange(titleName_, name);
    frozen_ = false;
    shownProgress_ = 0;
    // A hidden widget skips the roll: progress jumps to 1, so rollingArea is empty and painting
    // uses the at-rest picture.
    if (isVisible()) {
        roll_.start(rollSpring);
    } else {
        shownProgress_ = 1;
    }
    update();
}

void HeroText::setSubtitle(const QString& subtitle, TextRoll::Span name) {
    if (subtitle == subtitle_ && name == subtitleName_) return;
    subtitle_ = subtitle;
    subtitleName_ = name;
    // Only the subtitle can change the widget's height; the title is always one line of fixed
    // height.
    updateGeometry();
    update();
}

double HeroText::rollProgress() const { return shownProgress_; }

void HeroText::showRollAt(double progress) {
    frozen_ = true;
    roll_.stop();
    // Values outside 0 to 1 are clamped, so showRollAt(2) shows the finished title.
    shownProgress_ = std::clamp(progress, 0.0, 1.0);
    update();
}

QString HeroText::shown(const QString& title, TextRoll::Span name) const {
    return TextRoll::fitting(QFontMetricsF(titleFont_), title, name, width());
}

HeroText::Layout HeroText::layout() const {
    const QString from = shown(from_, fromName_), title = shown(title_, titleName_);
    const TextRoll::Split s = TextRoll::split(from, title);
    // The new title is centred: width 400 and advance 200 give left 100. prefix and suffix count
    // the characters kept at each end, which do not roll.
    return {from, title, (width() - QFontMetricsF(titleFont_).horizontalAdvance(title)) / 2, s.prefix, s.suffix};
}

QRectF HeroText::titleRect() const { return QRectF(0, 0, width(), QFontMetricsF(titleFont_).height()); }

QString HeroText::fittedSubtitle(double width) const {
    // One about a name is one line, the name giving way where it does not fit.
    const QFontMetricsF fm(subtitleFont_);
    if (subtitleName_.length > 0) return TextRoll::fitting(fm, subtitle_, subtitleName_, width);
    // Others wrap at words. One whose word is longer than the line (a long name in
    // it) would run off both sides: it is one line with its middle cut instead.
    if (fm.boundingRect(QRectF(0, 0, width, 1e6), subtitleFlags, subtitle_).width() <= width) return subtitle_;
    return TextRoll::fitting(fm, subtitle_, width);
}

QRectF HeroText::subtitleRect(double width) const {
    if (subtitle_.isEmpty()) return {};
    const QFontMetricsF fm(subtitleFont_);
    // The subtitle starts one title line plus spacing (6) below the top.
    const double top = QFontMetricsF(titleFont_).height() + spacing;
    const QRectF text = fm.boundingRect(QRectF(0, 0, width, 1e6), subtitleFlags, fittedSubtitle(width));
    // Rounded up so the integer height from heightForWidth never clips the last line.
    return QRectF(0, top, width, std::ceil(text.height()));
}

QRectF HeroText::rollingArea() const {
    // Nothing rolls at rest, or when the old and new titles are equal.
    if (shownProgress_ >= 1 || from_ == title_) return {};
    const QFontMetricsF fm(titleFont_);
    const Layout l = layout();
    // The area begins at the first differing character of the new title. Its width is the wider of
    // the old and new middles, padded 1 px on each side and by the rise above and below, where
    // rolling characters travel.
    const double start = l.left + fm.horizontalAdvance(l.title.left(l.prefix));
    const double newWidth = fm.horizontalAdvance(l.title.mid(l.prefix, l.title.size() - l.prefix - l.suffix));
    const double oldWidth = fm.horizontalAdvance(l.from.mid(l.prefix, l.from.size() - l.prefix - l.suffix));
    const QRectF line = titleRect();
    const double rise = TextRoll::rise(fm);
    return QRectF(start - 1, line.top() - rise, std::max(newWidth, oldWidth) + 2, line.height() + 2 * rise);
}

QSize HeroText::sizeHint() const {
    const QFontMetricsF fm(titleFont_);
    // The preferred width is the full title's advance, but never less than 320.
    const int w = int(std::ceil(std::max(fm.horizontalAdvance(title_), 320.0)));
    return QSize(w, heightForWidth(w));
}

QSize HeroText::minimumSizeHint() const { return QSize(0, heightForWidth(320)); }

int HeroText::heightForWidth(int width) const {
    const double title = QFontMetricsF(titleFont_).height();
    const QRectF sub = subtitleRect(width);
    // With no subtitle the height is the title line alone.
    return int(std::ceil(sub.isEmpty() ? title : sub.bottom()));
}

void HeroText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // At rest the text is kept as a picture: the hero behind it redraws every frame.
    if (rollProgress() >= 1) {
        // Any change in the texts or their name spans gives a new key, so the cached picture is
        // redrawn.
        const size_t key = combinedKey({qHash(title_), qHash(titleName_.start), qHash(titleName_.length),
                                        qHash(subtitle_), qHash(subtitleName_.start), qHash(subtitleName_.length)});
        still_.paint(p, QRectF(rect()), devicePixelRatioF(), key, [this](QPainter& on) { paintText(on, 1.0); });
        return;
    }
    // While rolling, the text is painted directly each frame at the current progress.
    paintText(p, rollProgress());
}

void HeroText::paintText(QPainter& p, double progress) const {
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF fm(titleFont_);
    const QRectF line = titleRect();
    const double baseline = line.top() + fm.ascent();
    p.setFont(titleFont_);
    p.setPen(Theme::text());
    const Layout l = layout();
    TextRoll::paint(p, fm, l.from, l.title, progress, l.left, baseline);
    if (!subtitle_.isEmpty()) {
        p.setFont(subtitleFont_);
        p.setPen(Theme::secondary());
        p.drawText(subtitleRect(width()), subtitleFlags, fittedSubtitle(width()));
    }
}
