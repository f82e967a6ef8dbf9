/*
 * Paints a label's plain text once into a pixmap at the device's resolution and copies that pixmap
 * on later paints, as long as a key of everything that shapes the text stays equal. Labels with a
 * pixmap or an indent use QLabel's own painting. ElidedLabel builds on it: it keeps the full text
 * and a name span, and on each text change and resize it sets a cut version that fits the current
 * width.
 */
#include "Views/Kit/StillLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include "Views/Kit/StillPicture.h"
#include "Views/Kit/TextRoll.h"

StillLabel::StillLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setTextFormat(Qt::PlainText); }

void StillLabel::paintEvent(QPaintEvent* event) {
    // The cached path draws only text inside the margin, so labels with pixmaps and indents, which
    // it does not lay out, go to QLabel.
    if (!pixmap().isNull() || indent() > 0) {
        QLabel::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const Key key{text(), size(), ratio, font(), palette().cacheKey(), isEnabled(), int(alignment()), wordWrap()};
    // Any difference in the key redraws the picture, for example a new width, a new device pixel
    // ratio or a palette with another cache key.
    if (picture_.isNull() || !(key == key_)) {
        picture_ = QPixmap((QSizeF(size()) * ratio).toSize());
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter on(&picture_);
        on.setFont(font());
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        // visualAlignment swaps left and right for a right-to-left layout, so the picture aligns
        // its text the way QLabel would.
        const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) | (wordWrap() ? Qt::TextWordWrap : 0);
        style()->drawItemText(&on, area, flags, palette(), isEnabled(), text(), foregroundRole());
        key_ = key;
    }
    QPainter p(this);
    copyPainted(p, QRectF(rect()), picture_);
}

// ---- ElidedLabel

ElidedLabel::ElidedLabel(const QFont& font, const QColor& color, Cut cut, QWidget* parent)
    : StillLabel({}, parent), cut_(cut) {
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    // With the horizontal policy Ignored, the layout sets the width without asking for the text's
    // size, so the cut text follows the width and never pushes it wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text, TextRoll::Span name) {
    full_ = text;
    // An empty span stands for the whole text, so an end cut with nothing named shortens the whole
    // text at its end.
    name_ = name.length > 0 ? name : TextRoll::Span{0, text.size()};
    setToolTip({});
    refit();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    StillLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::refit() {
    const QFontMetricsF fm(font());
    // The middle cut ignores name_; the end cut shortens the named span first and keeps the words
    // around it.
    setText(cut_ == Cut::middle ? TextRoll::fitting(fm, full_, width())
                                : TextRoll::fitting(fm, full_, name_, width()));
}
