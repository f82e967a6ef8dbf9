/*
 * Implements a list of equal-height rows whose place follows from the index alone: the content top
 * is padding + row × (height + spacing), and each viewport rect subtracts the scroll value. A
 * paint draws only the rows that meet the region asked for, and the subclass supplies the pixels
 * through paintRow. The pointer is kept in viewport coordinates and reported to pointerMoved in
 * content coordinates, also after scrolling. While a button is held, that report is put off and
 * sent on release. RowPress judges each press and release by the row key and control the press
 * landed on.
 */
#include "Views/Kit/RowList.h"

#include "Views/Kit/Theme.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

#include "Views/Kit/Controls.h"

RowList::RowList(Geometry geometry, QWidget* parent) : QAbstractScrollArea(parent), geometry_(geometry) {
    makeDrawnList(this, geometry_.rowHeight);
}

void RowList::setRowHeight(int height) {
    if (height == geometry_.rowHeight) return;
    geometry_.rowHeight = height;
    // The row pictures are keyed by index and sized for the old height, so none can be reused.
    pictures_.clear();
    relayout();
}

void RowList::setCount(int count) {
    // A negative count is taken as an empty list.
    count_ = std::max(0, count);
    pictures_.clear();
    relayout();
}

void RowList::paintFromPicture(QPainter& p, int row, const QRect& rect, size_t key,
                               const std::function<void(QPainter&)>& draw) {
    // The rows of a screenful or two; the others are drawn again when they come back.
    if (pictures_.size() > 128 && !pictures_.count(row)) pictures_.clear();
    pictures_[row].paint(p, QRectF(rect), viewport()->devicePixelRatioF(), key, draw);
}

void RowList::setEmptyHeight(int height) {
    if (height == emptyHeight_) return;
    emptyHeight_ = height;
    relayout();
}

int RowList::contentHeight() const {
    // An empty list takes no height unless an empty height is set, and then it adds padding on
    // both sides.
    if (count_ == 0) return emptyHeight_ ? emptyHeight_ + 2 * geometry_.padding : 0;
    // For example, padding 8, rows 34 high, spacing 2 and 3 rows give 16 + 102 + 4 = 122.
    return 2 * geometry_.padding + count_ * geometry_.rowHeight + (count_ - 1) * geometry_.spacing;
}

void RowList::relayout() {
    setContentHeight(this, contentHeight());
    viewport()->update();
}

QRect RowList::rowRect(int row) const {
    if (row < 0 || row >= count_) return {};
    // For example, row 2 with padding 8, stride 36 and scroll 50 has a top of 8 + 72 − 50 = 30.
    const int top = geometry_.padding + row * stride() - verticalScrollBar()->value();
    return QRect(geometry_.padding, top, viewport()->width() - 2 * geometry_.padding, geometry_.rowHeight);
}

int RowList::rowAt(QPoint pos) const {
    const int y = pos.y() + verticalScrollBar()->value() - geometry_.padding;
    // A negative y is rejected before the division, since integer division would otherwise round a
    // point in the top padding up to row 0.
    if (y < 0 || pos.x() < geometry_.padding || pos.x() >= viewport()->width() - geometry_.padding) return -1;
    const int row = y / stride();
    // This rejects points in the spacing gap. With stride 36 and height 34, y = 71 falls in row 1,
    // but 71 − 36 = 35 ≥ 34, so it returns -1.
    if (row >= count_ || y - row * stride() >= geometry_.rowHeight) return -1;
    return row;
}

void RowList::updateRow(int row) {
    const QRect r = rowRect(row);
    // Rows off screen or out of range ask for no paint.
    if (r.isValid() && r.intersects(viewport()->rect())) viewport()->update(r);
}

void RowList::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    rowsPainted_ = 0;
    const int offset = verticalScrollBar()->value();
    if (count_ == 0) {
        if (emptyHeight_)
            paintEmpty(p, QRect(geometry_.padding, geometry_.padding - offset,
                                viewport()->width() - 2 * geometry_.padding, emptyHeight_));
        return;
    }
    // Only the rows inside the region asked for: a row that changed is drawn alone.
    const QRegion& dirty = e->region();
    const QRect bounds = dirty.boundingRect();
    // QRect::bottom() is inclusive, so the last dirty pixel row is counted.
    const int top = bounds.top() + offset - geometry_.padding, bottom = bounds.bottom() + offset - geometry_.padding;
    const int first = std::max(0, top / stride());
    // When the dirty area lies wholly in the top padding, bottom is negative and is clamped so the
    // division cannot truncate toward the wrong row.
    const int last = std::min(count_ - 1, std::max(0, bottom) / stride());
    for (int row = first; row <= last; ++row) {
        const QRect r = rowRect(row);
        // The region can be uneven, so rows inside its bounding box but outside the region are
        // skipped.
        if (!dirty.intersects(r)) continue;
        // The save and restore keep one row's pen, clip or transform from leaking into the next.
        p.save();
        paintRow(p, row, r);
        p.restore();
        ++rowsPainted_;
    }
}

void RowList::paintNote(QPainter& p, const QRect& rect, const QFont& font, const QString& text) {
    // The note is drawn again only when the hash of its text or font changes.
    note_.paint(p, QRectF(rect), devicePixelRatioF(), combinedKey({qHash(text), qHash(font)}), [&](QPainter& on) {
        on.setFont(font);
        on.setPen(Theme::tertiary());
        on.drawText(QRectF(QPointF(0, 0), rect.size()), Qt::AlignCenter, text);
    });
}

void RowList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

// dx and dy are unused: any scroll redraws the whole viewport, and the hover is reported again
// because the content slid under the pointer.
void RowList::scrollContentsBy(int, int) {
    viewport()->update();
    pointerAgain();
}

void RowList::pointerAgain() {
    if (!pointer_) return;
    // While a button is held the report is only marked as missed; mouseReleaseEvent sends it
    // afterwards.
    if (press_.held()) {
        missed_ = true;
        return;
    }
    // pointer_ is in viewport coordinates, and adding the scroll value turns it into content
    // coordinates.
    pointerMoved(*pointer_ + QPoint(0, verticalScrollBar()->value()));
}

bool RowList::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int row = rowAt(help->pos());
        const QString tip = row < 0 ? QString() : toolTip(row, help->pos() - rowRect(row).topLeft());
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, viewport(), rowRect(row));
        return true;
    }
    if (e->type() == QEvent::Leave) {
        // The event is not consumed: after the hover clears, it still goes on to the base class.
        pointer_.reset();
        pointerMoved(std::nullopt);
    }
    return QAbstractScrollArea::viewportEvent(e);
}

std::optional<int> RowList::heldControl(int row) const {
    if (row < 0 || row >= count_) return std::nullopt;
    // Matching by key keeps the held control on the same content even when the row's index
    // shifted.
    return press_.heldControl(rowKey(row));
}

std::optional<RowPress::Spot> RowList::spotAt(QPoint pos) const {
    const int row = rowAt(pos);
    if (row < 0) return std::nullopt;
    return RowPress::Spot{rowKey(row), controlAt(row, pos - rowRect(row).topLeft())};
}

void RowList::mousePressEvent(QMouseEvent* e) {
    press_.press(e, spotAt(e->position().toPoint()));
}

void RowList::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // Judged as the rows were while the button was held; only then does the light
    // catch up with the pointer.
    const RowPress::Release release = press_.release(e, spotAt(pos));
    if (release == RowPress::Release::ignored) return;
    if (release == RowPress::Release::clicked) {
        const int row = rowAt(pos);
        rowClicked(row, pos - rowRect(row).topLeft(), e->button());
    }
    // std::exchange clears the flag, and a move that was held back is reported now.
    if (std::exchange(missed_, false)) pointerAgain();
}

void RowList::mouseMoveEvent(QMouseEvent* e) {
    if (press_.moved(e->buttons())) missed_ = false;
    pointer_ = e->position().toPoint();
    pointerAgain();
}

void RowList::contextMenuEvent(QContextMenuEvent* e) {
    // RowPress may refuse the menu for this event, and a point off every row opens none.
    if (!press_.allowsMenu(e)) return;
    const int row = rowAt(e->pos());
    if (row >= 0) rowMenuRequested(row, e->pos() - rowRect(row).topLeft(), e->globalPos());
}
