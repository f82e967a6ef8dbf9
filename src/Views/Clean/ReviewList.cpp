/*
 * Draws, in a scroll area, the clean items grouped by category. After the model's done phase it
 * shows a report banner, then one rounded card per group with a header and, as far as it is open,
 * a row per item. relayout turns groups_ and each group's openness into cards_ positions in
 * content coordinates and sets the content height. targetAt maps viewport points back onto that
 * layout for hover, tooltips, menus and clicks; clicks pass through RowPress, keyed by what was
 * pressed, before act toggles selection or expansion. Model signals decide how much is redone: new
 * items rebuild groups, a selection change only resummarizes and repaints, and a phase change
 * closes the skipped list. Painting is cached in a pixmap that is rebuilt only when invalidate
 * marks it stale or the viewport size changes.
 */
#include "Views/Clean/ReviewList.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "Models/Kit/QtBridge.h"
#include "Platform/Gui/FileManager.h"
#include "Platform/Gui/IconCache.h"
#include "Platform/Gui/Pasteboard.h"
#include "Views/Kit/Spring.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"
#include "Models/Kit/Localization.h"

namespace {
// Strings are translated under the "ReviewPanel" context.
QString tr(const char* text) { return QCoreApplication::translate("ReviewPanel", text); }
QString bytes(int64_t n) { return toQString(formattedBytes(n)); }

constexpr int sidePadding = 18;
constexpr int bottomPadding = 12;
constexpr int spacing = 10;
constexpr double cardRadius = 12;
constexpr int headerInsetX = 14, headerInsetY = 11;
constexpr int rowLeading = 40, rowTrailing = 36, rowInsetY = 6;
constexpr int bannerPadding = 12;

// Rounds up, so pixel heights cover fractional font heights.
int up(double v) { return int(std::ceil(v)); }
}  // namespace

// ---- ReportBanner

QString ReportBanner::headline(const CleanReport& r) {
    const auto count = qlonglong(r.removed.size());
    // freed counts the trashed bytes too, so the removed figure is freed minus trashed: freed 10
    // 000 and trashed 4 000 show 6 000 freed and 4 000 in the Trash.
    if (r.dryRun) return counted("Preview: %1 would be freed (%n items)", count).arg(bytes(r.freed));
    if (r.trashed >= 1) return tr("Freed %1 · %2 in the Trash").arg(bytes(r.freed - r.trashed), bytes(r.trashed));
    return counted("Freed %1 · %n items removed", count).arg(bytes(r.freed - r.trashed));
}

QString ReportBanner::symbol(const CleanReport& r) {
    return r.dryRun ? QStringLiteral("eye") : QStringLiteral("checkmark.circle.fill");
}

QColor ReportBanner::color(const CleanReport& r) { return r.dryRun ? Theme::review() : Theme::good(); }

QString ReportBanner::skippedTitle(const CleanReport& r) { return tr("%1 skipped").arg(qlonglong(r.skipped.size())); }

QString ReportBanner::skippedLine(const CleanReport::Skip& s) {
    return tr("%1: %2").arg(ItemRow::name(s.item), toQString(s.reason));
}

// ---- CategoryCard

namespace {
// Every item adds to the totals; selected ones also add to the selected count and size.
void add(CategoryCard::Summary& s, const CleanItem& item, bool selected) {
    ++s.count;
    s.size += item.size;
    if (selected) {
        ++s.selected;
        s.selectedSize += item.size;
    }
}
}  // namespace

CategoryCard::Summary CategoryCard::summarize(const std::vector<CleanItem>& items,
                                              const CleanListModel::Selection& selection) {
    Summary s;
    // Here selection is looked up by the item's native path.
    for (const CleanItem& item : items) add(s, item, selection.count(item.url.native()) > 0);
    return s;
}

// rows are indices into list.items() and must be in range.
CategoryCard::Summary CategoryCard::summarize(const CleanListModel& list, const std::vector<size_t>& rows) {
    Summary s;
    for (size_t row : rows) {
        const CleanItem& item = list.items()[row];
        add(s, item, list.isSelected(item));
    }
    return s;
}

CheckBox::Mark CategoryCard::mark(const Summary& s) {
    // None selected is off, all is on, some is mixed; an empty group (0 of 0) is off.
    if (s.selected == 0) return CheckBox::Mark::off;
    return s.selected == s.count ? CheckBox::Mark::on : CheckBox::Mark::mixed;
}

QString CategoryCard::countText(const Summary& s) { return tr("%1/%2").arg(s.selected).arg(s.count); }

std::optional<QString> CategoryCard::selectedSizeText(const Summary& s) {
    // Shown only for a partial selection: 2 of 5 selected gives text, while 0 or 5 gives none.
    if (s.selected == 0 || s.selected == s.count) return std::nullopt;
    return tr("%1 selected").arg(bytes(s.selectedSize));
}

QColor CategoryCard::sizeColor(const Summary& s) { return s.selected > 0 ? Theme::text() : Theme::secondary(); }

// ---- ItemRow

QString ItemRow::name(const CleanItem& item) {
    // A path whose last component is empty, such as one ending in a separator, is shown whole.
    const auto last = item.url.filename();
    return pathToQString(last.empty() ? std::filesystem::path(item.url) : last);
}

std::vector<std::pair<QString, QColor>> ItemRow::tags(const CleanItem& item) {
    std::vector<std::pair<QString, QColor>> out;
    // Tags come in a fixed order (Review, Permanent, admin), which is also the order painted after
    // the name.
    if (item.risk == Risk::review) out.emplace_back(tr("Review"), Theme::review());
    if (item.permanent) out.emplace_back(tr("Permanent"), Theme::danger());
    if (item.requiresAdmin) out.emplace_back(tr("admin"), Theme::secondary());
    return out;
}

QString ItemRow::toolTip(const CleanItem& item) { return plainToolTip(pathToQString(item.url)); }

// ---- ReviewList

ReviewList::ReviewList(CleanListModel& model, QWidget* parent) : QAbstractScrollArea(parent), model_(model) {
    makeDrawnList(this, 24);

    fonts_.title = Theme::font(13, QFont::DemiBold);
    fonts_.count = Theme::font(11, QFont::Normal, Theme::Design::monospaced);
    fonts_.summary = Theme::font(11);
    fonts_.size = Theme::font(12, QFont::Medium, Theme::Design::monospaced);
    fonts_.selected = Theme::font(10, QFont::Normal, Theme::Design::monospaced);
    fonts_.name = Theme::font(12);
    fonts_.note = Theme::font(10.5);
    fonts_.rowSize = Theme::font(11, QFont::Normal, Theme::Design::monospaced);
    fonts_.banner = Theme::font(12, QFont::DemiBold);
    fonts_.skipped = Theme::font(11);

    const QFontMetricsF title(fonts_.title), count(fonts_.count), summary(fonts_.summary), size(fonts_.size),
        selected(fonts_.selected), name(fonts_.name), note(fonts_.note);
    // The header fits the tallest of the check box, the title and count line plus 2 plus the
    // summary line, and the size plus 1 plus the selected-size line, plus the insets above and
    // below.
    const double texts = std::max(title.height(), count.height()) + 2 + summary.height();
    const double sizes = size.height() + 1 + selected.height();
    headerHeight_ = up(2 * headerInsetY + std::max({double(CheckBox::side), texts, sizes}));
    // The name line is at least a chip's height because tags sit on it; rows are never shorter
    // than 16 plus their insets.
    const double nameLine = std::max(name.height(), Chip::size(QStringLiteral("X")).height());
    rowHeight_ = up(2 * rowInsetY + std::max(16.0, nameLine + 1 + note.height()));
    bannerLine_ = up(QFontMetricsF(fonts_.banner).height());
    skippedLine_ = up(QFontMetricsF(fonts_.skipped).height());

    connect(&model_, &CleanListModel::itemsChanged, this, [this] {
        rebuildGroups();
        relayout();
    });
    connect(&model_, &CleanListModel::selectionChanged, this, [this] {
        // Selection changes no heights, so there is no relayout, only new summaries and a repaint.
        resummarize();
        invalidate();
    });
    connect(&model_, &CleanListModel::phaseChanged, this, [this] {
        // A new phase starts with the skipped list closed.
        skippedOpen_ = false;
        relayout();
    });
    rebuildGroups();
    relayout();
}

void ReviewList::rebuildGroups() {
    // groups_ is replaced wholesale; summaries_ and then cards_ must follow the same indices.
    groups_ = model_.groupedRows();
    resummarize();
}

void ReviewList::resummarize() {
    summaries_.clear();
    summaries_.reserve(groups_.size());
    for (const auto& g : groups_) summaries_.push_back(CategoryCard::summarize(model_, g.rows));
}

const CleanItem& ReviewList::item(int group, int row) const { return model_.items().at(groups_.at(group).rows.at(row)); }

bool ReviewList::isExpanded(int group) const {
    // A single group is always expanded. expanded_ is keyed by category, so it survives a rebuild.
    return groups_.size() == 1 || expanded_.count(groups_.at(group).category);
}

double ReviewList::openness(int group) const {
    // openness_ holds the animated value; a category without one is fully open or closed per
    // expanded_.
    if (groups_.size() == 1) return 1.0;
    auto it = openness_.find(groups_.at(group).category);
    if (it != openness_.end()) return it->second;
    return isExpanded(group) ? 1.0 : 0.0;
}

void ReviewList::toggleExpanded(CleanCategory category, bool animated) {
    const bool open = !expanded_.count(category);
    if (open) expanded_.insert(category);
    else expanded_.erase(category);
    const double to = open ? 1.0 : 0.0;
    auto it = openness_.find(category);
    // An animation starts from the current value, or else from fully opposite the target: 0 when
    // opening.
    const double from = it != openness_.end() ? it->second : 1.0 - to;
    QPointer<SpringAnimator>& spring = springs_[category];
    // Without animation, or while hidden, any running spring is stopped so it cannot overwrite the
    // jump.
    if (!animated || !isVisible()) {
        if (spring) spring->stop();
        openness_[category] = to;
        relayout();
        return;
    }
    if (!spring) spring = new SpringAnimator(this);
    // Each category reuses one spring; its old connection is dropped so a stale from and to no
    // longer write openness.
    spring->disconnect(this);
    connect(spring, &SpringAnimator::progressChanged, this, [this, category, from, to](double p) {
        // For example, from 0.3 to 1 at p 0.5 gives 0.65.
        openness_[category] = from + (to - from) * p;
        relayout();
    });
    spring->start(Spring::standard());
}

void ReviewList::setSkippedOpen(bool open) {
    if (open == skippedOpen_) return;
    skippedOpen_ = open;
    relayout();
}

int ReviewList::expandedHeight(int group) const {
    // A 1 px divider, 4 px above the rows and 4 below: 3 rows of 40 give 129.
    return 1 + 4 + int(groups_.at(group).rows.size()) * rowHeight_ + 4;
}

// Rows start below the header, its 1 px divider and 4 px padding.
int ReviewList::rowsTop(int group) const { return cards_.at(group).top + headerHeight_ + 1 + 4; }

void ReviewList::relayout() {
    int y = 0;
    bannerHeight_ = 0;
    // The banner exists only after a done phase: 2 × 12 padding plus a line, then 6 plus a line
    // for the disclosure, plus 4 plus a line per skipped entry while it is open.
    if (model_.phase().kind == CleanListModel::Phase::Kind::done) {
        const auto& report = model_.phase().report;
        bannerHeight_ = 2 * bannerPadding + bannerLine_;
        if (!report.skipped.empty()) {
            bannerHeight_ += 6 + skippedLine_;
            if (skippedOpen_) bannerHeight_ += int(report.skipped.size()) * (4 + skippedLine_);
        }
        y += bannerHeight_ + spacing;
    }
    cards_.assign(groups_.size(), {});
    for (size_t g = 0; g < groups_.size(); ++g) {
        cards_[g].top = y;
        // A card's height is the header plus its expanded height scaled by openness, so at
        // openness 0 only the header remains.
        cards_[g].height = headerHeight_ + int(std::lround(expandedHeight(int(g)) * openness(int(g))));
        y += cards_[g].height + spacing;
    }
    // Drops the spacing after the last card; with no banner and no groups, y stays 0 and the
    // content height is just the 12 px bottom padding.
    if (y > 0) y -= spacing;
    contentHeight_ = y + bottomPadding;
    setContentHeight(this, contentHeight_);
    invalidate();
}

// Content and viewport coordinates differ only by the vertical scroll value.
QRect ReviewList::toViewport(const QRect& r) const { return r.translated(0, -verticalScrollBar()->value()); }

QRect ReviewList::bannerRect() const {
    if (!bannerHeight_) return {};
    return toViewport(QRect(sidePadding, 0, viewport()->width() - 2 * sidePadding, bannerHeight_));
}

QRect ReviewList::headerRect(int group) const {
    return toViewport(QRect(sidePadding, cards_.at(group).top, viewport()->width() - 2 * sidePadding, headerHeight_));
}

QRect ReviewList::headerBoxRect(int group) const {
    const QRect h = headerRect(group);
    return QRect(h.left() + headerInsetX, h.top() + (headerHeight_ - CheckBox::side) / 2, CheckBox::side,
                 CheckBox::side);
}

QRect ReviewList::rowRect(int group, int item) const {
    const Card& c = cards_.at(group);
    const int top = rowsTop(group) + item * rowHeight_;
    // Rows out of range, or cut off by a partly closed card, get an empty rect.
    if (item < 0 || item >= int(groups_.at(group).rows.size()) || top >= c.top + c.height) return {};
    return toViewport(QRect(sidePadding, top, viewport()->width() - 2 * sidePadding, rowHeight_));
}

ReviewList::Target ReviewList::targetAt(QPoint pos) const {
    // Only y is scrolled; x is the same in both coordinate systems.
    const int y = pos.y() + verticalScrollBar()->value();
    const int left = sidePadding, right = viewport()->width() - sidePadding;
    if (pos.x() < left || pos.x() >= right) return {};
    if (bannerHeight_ && y < bannerHeight_) {
        // Matches where paintBanner draws the disclosure line; the rest of the banner takes no
        // clicks.
        const int disclosureTop = bannerPadding + bannerLine_ + 6;
        if (!model_.phase().report.skipped.empty() && y >= disclosureTop && y < disclosureTop + skippedLine_)
            return {Target::Kind::skippedDisclosure};
        return {};
    }
    for (int g = 0; g < int(cards_.size()); ++g) {
        const Card& c = cards_[g];
        if (y < c.top || y >= c.top + c.height) continue;
        if (y < c.top + headerHeight_) {
            // The box takes clicks a little around its square, like a finger-sized target.
            if (headerBoxRect(g).adjusted(-4, -4, 4, 4).contains(pos)) return {Target::Kind::cardBox, g};
            return {Target::Kind::cardHeader, g};
        }
        // Integer division truncates toward zero, so a point in the divider gap 3 px above the
        // rows gives -3/40 = 0; the y >= rowsTop check keeps it from hitting row 0.
        const int i = (y - rowsTop(g)) / rowHeight_;
        if (y >= rowsTop(g) && i < int(groups_[g].rows.size())) return {Target::Kind::row, g, i};
        return {};
    }
    return {};
}

void ReviewList::act(const Target& t) {
    switch (t.kind) {
    case Target::Kind::skippedDisclosure: setSkippedOpen(!skippedOpen_); break;
    case Target::Kind::cardBox: {
        std::vector<std::string> paths;
        paths.reserve(groups_.at(t.group).rows.size());
        // The card's box toggles the ids of all its rows in one call.
        for (size_t row : groups_.at(t.group).rows) paths.push_back(model_.items()[row].id());
        model_.toggle(paths);
        break;
    }
    case Target::Kind::cardHeader: toggleExpanded(groups_.at(t.group).category); break;
    case Target::Kind::row: model_.toggle({item(t.group, t.item).id()}); break;
    case Target::Kind::none: break;
    }
}

// Told by what they show rather than by their place, which may change under a held button.
std::optional<RowPress::Spot> ReviewList::spotOf(const Target& t) const {
    switch (t.kind) {
    // Press and release must land on the same spot for a click; spots carry an identity string and
    // the target kind.
    case Target::Kind::skippedDisclosure: return RowPress::Spot{"skipped", int(t.kind)};
    case Target::Kind::cardBox:
    case Target::Kind::cardHeader:
        return RowPress::Spot{"card " + std::to_string(int(groups_.at(t.group).category)), int(t.kind)};
    case Target::Kind::row: return RowPress::Spot{"item " + item(t.group, t.item).id(), int(t.kind)};
    case Target::Kind::none: break;
    }
    return std::nullopt;
}

void ReviewList::mousePressEvent(QMouseEvent* e) { press_.press(e, spotOf(targetAt(e->position().toPoint()))); }

void ReviewList::mouseReleaseEvent(QMouseEvent* e) {
    const Target t = targetAt(e->position().toPoint());
    // One click, one toggle: the whole row is the target, its box included.
    if (press_.release(e, spotOf(t)) == RowPress::Release::clicked && e->button() == Qt::LeftButton) act(t);
}

void ReviewList::mouseMoveEvent(QMouseEvent* e) {
    const Target t = targetAt(e->position().toPoint());
    // Hover is only ever a row; headers and the banner show none.
    setHover(t.kind == Target::Kind::row ? t : Target{});
}

void ReviewList::setHover(const Target& t) {
    if (t == hover_) return;
    hover_ = t;
    invalidate();
}

QString ReviewList::toolTipAt(QPoint pos) const {
    const Target t = targetAt(pos);
    if (t.kind != Target::Kind::row) return {};
    return ItemRow::toolTip(item(t.group, t.item));
}

bool ReviewList::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = toolTipAt(help->pos());
        const Target t = targetAt(help->pos());
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, viewport(), rowRect(t.group, t.item));
        // Tooltip events are consumed here whether or not a tip is shown.
        return true;
    }
    if (e->type() == QEvent::Leave) setHover({});
    return QAbstractScrollArea::viewportEvent(e);
}

QMenu* ReviewList::contextMenu(int group, int item, QWidget* parent) {
    // The path is copied and captured by value, so the menu actions do not read the list's items
    // later.
    const std::filesystem::path path = this->item(group, item).url;
    auto* menu = new QMenu(parent);
    menu->addAction(tr("Show in Finder"), menu, [path] { Platform::FileManager::reveal(path); });
    menu->addAction(tr("Copy Path"), menu, [path] { Platform::Pasteboard::copyPath(path); });
    return menu;
}

void ReviewList::contextMenuEvent(QContextMenuEvent* e) {
    if (!press_.allowsMenu(e)) return;
    const Target t = targetAt(e->pos());
    if (t.kind != Target::Kind::row) return;
    QMenu* menu = contextMenu(t.group, t.item, this);
    // A new menu is built per event and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void ReviewList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // Card widths follow the viewport, so a resize lays everything out again.
    relayout();
}

// The content moved under the pointer, so hover is cleared and the cached picture of the viewport
// redrawn.
void ReviewList::scrollContentsBy(int, int) {
    setHover({});
    invalidate();
}

void ReviewList::invalidate() {
    stale_ = true;
    viewport()->update();
}

void ReviewList::paintEvent(QPaintEvent*) {
    // The sky moves behind the sheet many times a second; the rows do not.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels, so a change of screen scale also rebuilds the picture.
    const QSize size = viewport()->size() * ratio;
    if (stale_ || picture_.size() != size) {
        picture_ = QPixmap(size);
        picture_.setDevicePixelRatio(ratio);
        // Cleared to transparent so what lies behind the sheet shows between the cards.
        picture_.fill(Qt::transparent);
        QPainter on(&picture_);
        render(on);
        stale_ = false;
    }
    QPainter(viewport()).drawPixmap(0, 0, picture_);
}

void ReviewList::render(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    rowsPainted_ = 0;
    // The visible band in content coordinates, used to skip cards and rows that do not show.
    const int viewTop = verticalScrollBar()->value(), viewBottom = viewTop + viewport()->height();
    if (bannerHeight_ && viewTop < bannerHeight_) paintBanner(p, bannerRect());
    for (int g = 0; g < int(cards_.size()); ++g) {
        const Card& c = cards_[g];
        if (c.top + c.height <= viewTop || c.top >= viewBottom) continue;
        const QRect card = toViewport(QRect(sidePadding, c.top, viewport()->width() - 2 * sidePadding, c.height));
        // A card of thousands of rows is drawn only as far as it shows: the ends cut
        // off lie beyond the edges, corners and all.
        const int reach = int(cardRadius) + 4;
        const QRect shown = card.intersected(viewport()->rect().adjusted(-reach, -reach, reach, reach));
        paintOutlinedRoundedRect(p, shown, cardRadius, Theme::card());
        paintHeader(p, g, headerRect(g));
        // A closed card has only its header, so nothing below it is drawn.
        if (c.height <= headerHeight_) continue;
        p.save();
        QPainterPath clip;
        // Rows are clipped to the card's rounded interior, inset 1 px inside the outline, and to
        // the part below the header.
        clip.addRoundedRect(QRectF(shown).adjusted(1, 1, -1, -1), cardRadius - 1, cardRadius - 1);
        QPainterPath below;
        below.addRect(QRectF(card.left(), card.top() + headerHeight_, card.width(), card.height() - headerHeight_));
        p.setClipPath(clip.intersected(below));
        p.fillRect(QRectF(card.left(), card.top() + headerHeight_, card.width(), 1), Theme::stroke());
        const auto& rows = groups_[g].rows;
        // First and last visible rows: viewTop 0, rowsTop 60 and rowHeight 40 give -1, clamped to
        // 0. End adds 1 for a partly shown row and stops at the card's bottom and the row count.
        const int first = std::max(0, (viewTop - rowsTop(g)) / rowHeight_);
        const int end = std::min<int>(int(rows.size()), (std::min(viewBottom, c.top + c.height) - rowsTop(g)) / rowHeight_ + 1);
        for (int i = first; i < end; ++i) {
            const bool hovered = hover_.kind == Target::Kind::row && hover_.group == g && hover_.item == i;
            paintRow(p, model_.items()[rows[i]], rowRect(g, i), hovered);
            // rowsPainted_ counts the rows drawn in the latest render.
            ++rowsPainted_;
        }
        p.restore();
    }
}

void ReviewList::paintBanner(QPainter& p, const QRect& r) {
    const CleanReport& report = model_.phase().report;
    paintOutlinedRoundedRect(p, r, 14, Theme::card());
    const QRect inner = r.adjusted(bannerPadding, bannerPadding, -bannerPadding, -bannerPadding);
    const QColor color = ReportBanner::color(report);
    const double icon = bannerLine_;
    // The icon is a square as tall as the headline line.
    Symbols::paint(p, ReportBanner::symbol(report), QRectF(inner.left(), inner.top(), icon, icon), color, 1.4);
    p.setFont(fonts_.banner);
    p.setPen(color);
    const QRectF text(inner.left() + icon + 6, inner.top(), inner.width() - icon - 6, bannerLine_);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(fonts_.banner).elidedText(ReportBanner::headline(report), Qt::ElideRight, text.width()));
    if (report.skipped.empty()) return;
    int y = inner.top() + bannerLine_ + 6;
    p.setFont(fonts_.skipped);
    p.setPen(Theme::secondary());
    const double chevron = skippedLine_ * 0.7;
    p.save();
    p.translate(inner.left() + chevron / 2, y + skippedLine_ / 2.0);
    // The chevron points down while the list is open and is turned -90° while closed.
    p.rotate(skippedOpen_ ? 0 : -90);
    Symbols::paint(p, QStringLiteral("chevron.down"), QRectF(-chevron / 2, -chevron / 2, chevron, chevron),
                   Theme::secondary(), 1.4);
    p.restore();
    p.drawText(QRectF(inner.left() + chevron + 6, y, inner.width(), skippedLine_), Qt::AlignLeft | Qt::AlignVCenter,
               ReportBanner::skippedTitle(report));
    if (!skippedOpen_) return;
    const QFontMetricsF fm(fonts_.skipped);
    for (const auto& skip : report.skipped) {
        y += 4 + skippedLine_;
        // Banner coordinates are viewport coordinates; lines below the viewport end the loop and
        // lines above it are skipped.
        if (y > viewport()->height()) break;
        if (y + skippedLine_ < 0) continue;
        p.drawText(QRectF(inner.left(), y, inner.width(), skippedLine_), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(ReportBanner::skippedLine(skip), Qt::ElideRight, inner.width()));
    }
}

void ReviewList::paintHeader(QPainter& p, int g, const QRect& r) {
    const CleanCategory category = groups_[g].category;
    const CategoryCard::Summary& s = summaries_[g];
    const double cy = r.center().y() + 0.5;
    double x = r.left() + headerInsetX;
    CheckBox::paint(p, QPointF(x, cy - CheckBox::side / 2.0), CategoryCard::mark(s));
    x += CheckBox::side + 12;
    const double symbolSide = Symbols::sizeForFont(14);
    // The category symbol is centred in an 18 px slot, so titles line up across cards.
    Symbols::paint(p, toQString(symbol(category)), QRectF(x + (18 - symbolSide) / 2, cy - symbolSide / 2, symbolSide, symbolSide),
                   Theme::secondary());
    x += 18 + 12;

    double right = r.right() + 1 - headerInsetX;
    const double chevron = Symbols::sizeForFont(10);
    p.save();
    p.translate(right - chevron / 2, cy);
    // Rotates with openness: 0 points down, 1 points up, and values in between turn it during the
    // animation.
    p.rotate(180.0 * openness(g));
    Symbols::paint(p, QStringLiteral("chevron.down"), QRectF(-chevron / 2, -chevron / 2, chevron, chevron),
                   Theme::tertiary(), 1.4);
    p.restore();
    right -= chevron + 12;

    const QFontMetricsF sizeFm(fonts_.size), selFm(fonts_.selected);
    const QString size = bytes(s.size);
    const auto selected = CategoryCard::selectedSizeText(s);
    // The sizes column is as wide as the wider of the total and the selected size, both
    // right-aligned.
    const double sizesWidth = std::max(sizeFm.horizontalAdvance(size), selected ? selFm.horizontalAdvance(*selected) : 0.0);
    const double sizesHeight = sizeFm.height() + (selected ? 1 + selFm.height() : 0);
    double y = cy - sizesHeight / 2;
    p.setFont(fonts_.size);
    p.setPen(CategoryCard::sizeColor(s));
    p.drawText(QRectF(right - sizesWidth, y, sizesWidth, sizeFm.height()), Qt::AlignRight | Qt::AlignVCenter, size);
    if (selected) {
        p.setFont(fonts_.selected);
        p.setPen(Theme::tertiary());
        p.drawText(QRectF(right - sizesWidth, y + sizeFm.height() + 1, sizesWidth, selFm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, *selected);
    }
    right -= sizesWidth + 12;

    const QFontMetricsF titleFm(fonts_.title), countFm(fonts_.count), summaryFm(fonts_.summary);
    const double line = std::max(titleFm.height(), countFm.height());
    y = cy - (line + 2 + summaryFm.height()) / 2;
    const QString count = CategoryCard::countText(s);
    const double countWidth = countFm.horizontalAdvance(count);
    // The title gives way to leave room for the count and its 6 px gap.
    const QString title = titleFm.elidedText(toQString(::title(category)), Qt::ElideRight,
                                             std::max(0.0, right - x - countWidth - 6));
    p.setFont(fonts_.title);
    p.setPen(Theme::text());
    p.drawText(QRectF(x, y, right - x, line), Qt::AlignLeft | Qt::AlignVCenter, title);
    const double titleWidth = titleFm.horizontalAdvance(title);
    p.setFont(fonts_.count);
    p.setPen(Theme::tertiary());
    // The count follows the title's elided width, not the whole column.
    p.drawText(QRectF(x + titleWidth + 6, y, countWidth + 1, line), Qt::AlignLeft | Qt::AlignVCenter, count);
    p.setFont(fonts_.summary);
    p.setPen(Theme::secondary());
    p.drawText(QRectF(x, y + line + 2, right - x, summaryFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               summaryFm.elidedText(toQString(::summary(category)), Qt::ElideRight, right - x));
}

void ReviewList::paintRow(QPainter& p, const CleanItem& item, const QRect& r, bool hovered) {
    // The hover tint is painted under the row's contents.
    if (hovered) p.fillRect(r, Theme::cardHover());
    const double cy = r.center().y() + 0.5;
    double x = r.left() + rowLeading;
    const bool selected = model_.isSelected(item);
    CheckBox::paint(p, QPointF(x, cy - CheckBox::side / 2.0), selected ? CheckBox::Mark::on : CheckBox::Mark::off);
    x += CheckBox::side + 10;
    IconCache::draw(p, QRectF(x, cy - 8, 16, 16), item.url);
    x += 16 + 10;

    const double right = r.right() + 1 - rowTrailing;
    const QFontMetricsF sizeFm(fonts_.rowSize), nameFm(fonts_.name), noteFm(fonts_.note);
    const QString size = bytes(item.size);
    const double sizeWidth = sizeFm.horizontalAdvance(size);
    p.setFont(fonts_.rowSize);
    p.setPen(Theme::secondary());
    p.drawText(QRectF(right - sizeWidth, r.top(), sizeWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter, size);
    // Name and note end 10 px before the size column.
    const double textRight = right - sizeWidth - 10;

    const auto tags = ItemRow::tags(item);
    double tagsWidth = 0;
    // Each tag takes a 6 px gap plus its chip width.
    for (const auto& [text, color] : tags) tagsWidth += 6 + Chip::size(text).width();
    const double chipHeight = Chip::size(QStringLiteral("X")).height();
    // With tags, the name line is at least a chip tall so the chips fit on it.
    const double line = std::max(nameFm.height(), tags.empty() ? 0.0 : chipHeight);
    const double top = cy - (line + 1 + noteFm.height()) / 2;
    // Cut in the middle, so both ends of a long name stay visible.
    const QString name = nameFm.elidedText(ItemRow::name(item), Qt::ElideMiddle, std::max(0.0, textRight - x - tagsWidth));
    p.setFont(fonts_.name);
    p.setPen(Theme::text());
    p.drawText(QRectF(x, top, textRight - x, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    // Chips follow the name as drawn, elided or not.
    double chipX = x + nameFm.horizontalAdvance(name) + 6;
    for (const auto& [text, color] : tags) {
        Chip::paint(p, QPointF(chipX, top + (line - chipHeight) / 2), text, color);
        chipX += Chip::size(text).width() + 6;
    }
    p.setFont(fonts_.note);
    p.setPen(Theme::tertiary());
    p.drawText(QRectF(x, top + line + 1, textRight - x, noteFm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               noteFm.elidedText(toQString(item.note), Qt::ElideRight, textRight - x));
}
