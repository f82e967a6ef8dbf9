/*
 * Draws the folder's entries as a table beside the orbit chart: a caption header, a list of rows
 * built on request from the model's entries, and a card that stacks the header, the list and the
 * removal bar under a select-all box. DetailList turns each entry into a DetailRow through row(),
 * which keeps the share denominator and the colour numbers until the next refresh. paintRow
 * records each drawn row in drawn_, so that refresh and refreshLight repaint only on-screen rows
 * that now read differently. Pointer moves set the model's focus. Two 120 ms animations then fade
 * the trash button in on the lit row and out on the one it left, and warm it under the pointer.
 * Rows that are not animating are drawn from a picture keyed by everything they show.
 */
#include "Views/Analyze/DetailTable.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "Models/Analyze/FileCount.h"
#include "Models/Analyze/OrbitLayout.h"
#include "Models/Kit/MotionPause.h"
#include "Models/Kit/QtBridge.h"
#include "Models/Settings/Preferences.h"
#include "Platform/Gui/IconCache.h"
#include "Views/Analyze/RemovalBar.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/StillPicture.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"

namespace {
// Caption keys in column order (name, size, share, files). They are only marked for translation
// here and translated when the header draws them.
const char* captions[] = {QT_TRANSLATE_NOOP("DetailTable", "NAME"), QT_TRANSLATE_NOOP("DetailTable", "SIZE"),
                          QT_TRANSLATE_NOOP("DetailTable", "%"), QT_TRANSLATE_NOOP("DetailTable", "FILES")};

// The platform's system grey.
QColor systemGray() { return QColor::fromRgbF(0.557f, 0.557f, 0.576f); }

// One font serves both the header's height and its captions, so the text always fits the fixed
// height.
QFont caption() {
    QFont f = Theme::font(9.5, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

// The header's captions over the columns of the rows.
class Header : public QWidget {
public:
    explicit Header(QWidget* parent = nullptr) : QWidget(parent), font_(caption()) {
        // The height is the caption's line height plus 16 px, rounded up so that no pixel row of
        // text is cut off.
        setFixedHeight(int(std::ceil(QFontMetricsF(font_).height() + 16)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        picture_.paint(p, QRectF(rect()), devicePixelRatioF(), 0, [&](QPainter& on) {
            on.setFont(font_);
            on.setPen(Theme::tertiary());
            // The columns come from DetailColumns::at with the same width the rows use, so each
            // caption sits over its column.
            const DetailColumns c = DetailColumns::at(width());
            const auto text = [&](double left, double w, Qt::Alignment align, const char* key) {
                on.drawText(QRectF(left, 0, w, height()), align | Qt::AlignVCenter, tr(key));
            };
            text(c.name, c.nameEnd - c.name, Qt::AlignLeft, captions[0]);
            text(c.size, DetailColumns::sizeWidth, Qt::AlignRight, captions[1]);
            text(c.share, DetailColumns::shareWidth, Qt::AlignRight, captions[2]);
            text(c.files, DetailColumns::filesWidth, Qt::AlignRight, captions[3]);
            // A one-pixel line along the bottom edge divides the header from the rows.
            on.fillRect(QRectF(0, height() - 1, width(), 1), Theme::stroke());
        });
    }

private:
    QFont font_;
    StillPicture picture_;
};
}  // namespace

// ---- DetailRow

QColor DetailRow::color() const {
    // Only entries at or above minimumShare get a colour index in row(); every other entry is
    // drawn in system grey.
    return colorIndex ? Theme::color(OrbitLayout::paletteColor(*colorIndex)) : systemGray();
}

// A share of 0.034 gives "3.4" and 0.25 gives "25": one decimal below ten percent, none above. The
// percent sign is left to the header caption, and a missing share shows a dash.
QString DetailRow::percentText(const std::optional<double>& share) {
    if (!share) return QStringLiteral("—");
    return QString::asprintf(*share < 0.1 ? "%.1f" : "%.0f", *share * 100);
}

// ---- DetailColumns

DetailColumns DetailColumns::at(double width) {
    // The columns are laid out from both edges. The box and the name go in from the left padding,
    // while files, share and size go in from the right edge, each a spacing apart. The name ends
    // one spacing before size, so on a narrow width nameEnd can fall left of name (drawRow clamps
    // the name's room at zero).
    DetailColumns c{};
    c.box = padding;
    c.name = c.box + CheckBox::side + spacing;
    c.files = width - padding - filesWidth;
    c.share = c.files - spacing - shareWidth;
    c.size = c.share - spacing - sizeWidth;
    c.nameEnd = c.size - spacing;
    return c;
}

// ---- DetailList

DetailList::DetailList(AnalyzeModel& model, QWidget* parent)
    : RowList({rowHeight, 0, 0}, parent), model_(model), spinner_([this] {
          // On each spinner tick, only the on-screen rows still being measured are repainted. The
          // bound against entries guards against a row count that has not yet caught up with the
          // model.
          const auto& entries = model_.entries();
          if (const auto shown = onScreen())
              for (int i = shown->first; i <= shown->second && i < int(entries.size()); ++i)
                  if (entries[size_t(i)].measuring()) updateRow(i);
      }) {
    name_ = Theme::font(12.5);
    nameLit_ = Theme::font(12.5, QFont::DemiBold);
    size_ = Theme::font(11, QFont::Medium, Theme::Design::monospaced);
    small_ = Theme::font(10.5, QFont::Normal, Theme::Design::monospaced);

    // This animation takes change_ from 0 to 1. The trash button fades in on appearing_ by change_
    // and out on leaving_ by 1 − change_.
    lightChange_.setDuration(120);
    lightChange_.setEasingCurve(QEasingCurve::OutCubic);
    lightChange_.setStartValue(0.0);
    lightChange_.setEndValue(1.0);
    connect(&lightChange_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        change_ = v.toDouble();
        updateLightRows();
    });
    // The start and end values are set by setHot on each change. Only hotRow_ is repainted while
    // it runs.
    hotChange_.setDuration(120);
    hotChange_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&hotChange_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hot_ = v.toDouble();
        updateRow(hotRow_);
    });
    connect(&model_, &AnalyzeModel::entriesChanged, this, &DetailList::refresh);
    // A focus change repaints only rows whose light differs, which costs less than a full refresh.
    connect(&model_, &AnalyzeModel::focusChanged, this, &DetailList::refreshLight);
    connect(&MotionPause::shared(), &MotionPause::hiddenChanged, this, &DetailList::syncSpinner);
    // Scrolled under a pointer at rest, the list lights what is under it now.
    connect(&MotionPause::shared(), &MotionPause::scrollingChanged, this, [this](bool scrolling) {
        // pointerMoved ignores moves while scrolling, so the row under a resting pointer is found
        // again once scrolling stops.
        if (!scrolling) pointerAgain();
    });
    connect(&model_, &AnalyzeModel::selectionChanged, this, &DetailList::refresh);
    // Another folder or mode: the rows on screen until its listing comes are dimmed.
    connect(&model_, &AnalyzeModel::generationChanged, this, &DetailList::refresh);
    // What an empty list says follows the folder.
    connect(&model_, &AnalyzeModel::readableChanged, viewport(), qOverload<>(&QWidget::update));
    // Listing and readability only change the empty-list text, so a viewport repaint is enough.
    connect(&model_, &AnalyzeModel::listingChanged, viewport(), qOverload<>(&QWidget::update));
    setEmptyHeight(int(std::ceil(QFontMetricsF(name_).height())) + 60);
    // The model forgets its verdicts first (it was made before any view).
    connect(&Preferences::shared(), &Preferences::protectedPathsChanged, this, &DetailList::refresh);
    // Takes the row count from whatever entries the model already holds.
    refresh();
}

// Builds the row's view of an entry. The denominator and the running count of sized entries are
// filled lazily and kept until refresh() clears them.
DetailRow DetailList::row(int index) const {
    const auto& entries = model_.entries();
    const auto& e = entries.at(size_t(index));
    DetailRow r{e, {}, {}};
    // The total is floored at 1, so a zero total gives a share of zero instead of a division by
    // zero.
    if (!denominator_) denominator_ = std::max<double>(1.0, double(model_.total()));
    if (e.size) r.share = double(*e.size) / *denominator_;
    if (r.share && *r.share >= OrbitLayout::minimumShare) {
        // Its colour number: the sized entries before it.
        if (sizedBefore_.empty()) sizedBefore_.push_back(0);
        // sizedBefore_[k] counts the sized entries at indices below k, and it grows only as far as
        // the highest index asked for. For the entries sized, unsized, sized it becomes [0, 1, 1,
        // 2], so index 2 gets colour 1.
        while (sizedBefore_.size() <= size_t(index)) {
            const size_t before = sizedBefore_.size() - 1;
            sizedBefore_.push_back(sizedBefore_.back() + (OrbitLayout::isSized(entries[before].size) ? 1 : 0));
        }
        r.colorIndex = sizedBefore_[size_t(index)];
    }
    const auto& focus = model_.focus();
    r.lit = focus && focus->kind == AnalyzeFocus::Kind::entry && e.url.is(focus->path);
    r.selected = model_.selection().contains(e.url);
    r.removable = model_.canRemove(e);
    // Rows not of the folder now shown are dimmed to 40% in drawRow until the new listing arrives.
    r.previous = !model_.ofFolderShown(e);
    return r;
}

std::optional<std::pair<int, int>> DetailList::onScreen() const {
    if (count() == 0) return std::nullopt;
    // Finds the rows at the viewport's top and bottom pixel rows. A negative first is clamped to
    // 0, and a negative last (below the final row) means the last row. The pair is inclusive.
    const int first = rowAt(QPoint(1, 0)), last = rowAt(QPoint(1, viewport()->height() - 1));
    return std::pair(std::max(0, first), last < 0 ? count() - 1 : last);
}

std::optional<int> DetailList::rowOf(const std::string& path) const {
    const auto& entries = model_.entries();
    const auto shown = onScreen();
    // The visible range is searched first, because it is short and usually holds the focused row.
    // Otherwise every entry is scanned, and the first match wins.
    if (shown)
        for (int i = shown->first; i <= shown->second && i < int(entries.size()); ++i)
            if (entries[size_t(i)].url.is(path)) return i;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].url.is(path)) return int(i);
    return std::nullopt;
}

// The trash button leaves the row it was on and comes to the lit one.
void DetailList::followLight() {
    std::string lit;
    const auto& focus = model_.focus();
    if (focus && focus->kind == AnalyzeFocus::Kind::entry)
        if (const auto i = rowOf(focus->path); i && showsTrash(row(*i))) lit = focus->path;
    // Nothing moves when the target is unchanged. Otherwise the old target becomes leaving_, the
    // hover state resets, and a hidden list jumps straight to the end state.
    if (lit == appearing_) return;
    leaving_ = appearing_;
    appearing_ = lit;
    hotRow_ = -1;
    hot_ = 0;
    if (isVisible()) lightChange_.start();
    else change_ = 1;
}

// Only the light moved: of the rows on screen, those whose light changed are drawn again.
void DetailList::refreshLight() {
    // Compares against the light recorded in drawn_ and updates that record, so a later refresh
    // does not repaint the same change. Indices past the row count are stale and skipped.
    for (auto& [i, drawn] : drawn_) {
        if (i >= count()) continue;
        const auto& focus = model_.focus();
        const bool lit = focus && focus->kind == AnalyzeFocus::Kind::entry && drawn.entry.url.is(focus->path);
        if (lit == drawn.lit) continue;
        drawn.lit = lit;
        updateRow(i);
    }
    followLight();
}

void DetailList::refresh() {
    // The totals and entry order may have changed, so the cached denominator and colour counts
    // start over.
    denominator_.reset();
    sizedBefore_ = {};
    followLight();
    const int n = int(model_.entries().size());
    // When the count changes, every drawn record is void. Otherwise off-screen records are
    // dropped, since paintRow records them again when they scroll in.
    if (n != count()) {
        drawn_.clear();
        setCount(n);
    } else if (const auto shown = onScreen()) {
        // Rows on screen that read otherwise now are drawn again; the rest never are.
        std::erase_if(drawn_, [&](const auto& d) { return d.first < shown->first || d.first > shown->second; });
        for (int i = shown->first; i <= shown->second; ++i) {
            const auto it = drawn_.find(i);
            if (it == drawn_.end() || !(row(i) == it->second)) updateRow(i);
        }
    }
    // The refresh may have changed the number of pending measurements.
    syncSpinner();
}

// Jumps both animations to their end values and repaints the rows they affect.
void DetailList::settle() {
    lightChange_.stop();
    change_ = 1;
    hotChange_.stop();
    hot_ = hotChange_.endValue().toDouble();
    updateLightRows();
}

// Only the rows the trash button comes to and leaves change while it does.
void DetailList::updateLightRows() {
    const auto& entries = model_.entries();
    if (const auto shown = onScreen())
        for (int i = shown->first; i <= shown->second && i < int(entries.size()); ++i) {
            const ChildPath& path = entries[size_t(i)].url;
            if ((!appearing_.empty() && path.is(appearing_)) || (!leaving_.empty() && path.is(leaving_))) updateRow(i);
        }
}

void DetailList::syncSpinner() {
    // The spinner runs only while measurements are pending, the list is visible and motion is not
    // paused by MotionPause's hidden state.
    spinner_.run(model_.pending() > 0 && isVisible() && !MotionPause::shared().hidden());
}

void DetailList::showEvent(QShowEvent*) { syncSpinner(); }
void DetailList::hideEvent(QHideEvent*) { syncSpinner(); }

QRectF DetailList::boxRect() {
    // The checkbox sits at the left padding, centred vertically in the row.
    return QRectF(DetailColumns::padding, (rowHeight - CheckBox::side) / 2.0, CheckBox::side, CheckBox::side);
}

QRectF DetailList::trashRect(double width) {
    const DetailColumns c = DetailColumns::at(width);
    // The trash button is right-aligned in the files column and centred vertically.
    return QRectF(c.files + DetailColumns::filesWidth - RowTrashButton::width, (rowHeight - RowTrashButton::height) / 2,
                  RowTrashButton::width, RowTrashButton::height);
}

// With change_ at 0.3, the appearing row returns 0.3 and a still-removable leaving row returns
// 0.7. Every other row returns 0.
double DetailList::trashAmount(const DetailRow& r) const {
    if (!appearing_.empty() && r.entry.url.is(appearing_) && showsTrash(r)) return change_;
    if (!leaving_.empty() && r.entry.url.is(leaving_) && r.removable) return 1 - change_;
    return 0;
}

void DetailList::paintRow(QPainter& p, int i, const QRect& rect) {
    // Records what this row now shows, for refresh and refreshLight to compare against later.
    const DetailRow& r = drawn_.insert_or_assign(i, row(i)).first->second;
    const double trash = trashAmount(r), hot = i == hotRow_ ? hot_ : 0.0;
    const auto draw = [&](QPainter& on) { drawRow(on, r, rect.width(), trash, hot); };
    // A row that is not changing is copied from its picture.
    const bool still = !r.entry.measuring() && (trash == 0 || trash == 1) && (hot == 0 || hot == 1);
    if (!still) {
        p.translate(rect.topLeft());
        draw(p);
        return;
    }
    // The key holds every field drawRow reads. trash and hot are exactly 0 or 1 here, so each
    // takes one bit (4 and 5), and value_or(-1) keeps a missing value apart from zero.
    const size_t key = combinedKey({r.entry.url.hash(), size_t(r.entry.size.value_or(-1)),
                                    size_t(r.entry.files.value_or(-1)), size_t(r.colorIndex.value_or(-1)),
                                    std::hash<double>{}(r.share.value_or(-1)),
                                    size_t(r.lit) | size_t(r.selected) << 1 | size_t(r.removable) << 2 |
                                        size_t(r.entry.isFolder) << 3 | size_t(trash) << 4 | size_t(hot) << 5 |
                                        size_t(r.entry.sizeless) << 6 | size_t(r.entry.unreadable) << 7 |
                                        size_t(r.previous) << 8});
    paintFromPicture(p, i, rect, key, draw);
}

void DetailList::drawRow(QPainter& p, const DetailRow& r, double w, double trash, double hot) const {
    p.setRenderHint(QPainter::Antialiasing);
    // Rows of the previous folder are drawn at 40% of the current opacity.
    if (r.previous) p.setOpacity(p.opacity() * 0.4);
    const QColor color = r.color();
    // The selection tint takes precedence over the lit tint, which uses the row's own colour.
    if (r.selected) p.fillRect(QRectF(0, 0, w, rowHeight), Theme::withOpacity(Theme::danger(), 0.1));
    else if (r.lit) p.fillRect(QRectF(0, 0, w, rowHeight), Theme::withOpacity(color, 0.14));
    const double cy = rowHeight / 2.0;
    const DetailColumns c = DetailColumns::at(w);

    p.save();
    // The checkbox of an entry that cannot be removed is drawn at a quarter opacity.
    p.setOpacity(p.opacity() * (r.removable ? 1.0 : 0.25));
    CheckBox::paint(p, boxRect().topLeft(), r.selected ? CheckBox::Mark::on : CheckBox::Mark::off);
    p.restore();

    // Name: the arc's colour, the icon, the name and, for a folder, a chevron.
    double x = c.name;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A dot of radius 3 in the arc's colour, then an 8 px gap, the 18 px icon and another 8 px
    // gap.
    p.drawEllipse(QPointF(x + 3, cy), 3, 3);
    x += 6 + 8;
    IconCache::draw(p, QRectF(x, cy - 9, 18, 18), r.entry.url);
    x += 18 + 8;
    const double chevron = r.entry.isFolder ? Symbols::sizeForFont(9) : 0;
    const QFont& nameFont = r.lit ? nameLit_ : name_;
    const QFontMetricsF nameFm(nameFont);
    // A folder that cannot be read says so after its name, which gives way first.
    const QString note = r.entry.unreadable ? unreadableNote() : QString();
    const double noteWidth = note.isEmpty() ? 0 : QFontMetricsF(small_).horizontalAdvance(note) + 8;
    // The name gets what is left before nameEnd after the chevron (plus 8 px) and the note (its
    // width already includes 8 px), floored at zero. It is then elided in the middle.
    const double room = std::max(0.0, c.nameEnd - x - (chevron ? chevron + 8 : 0) - noteWidth);
    const QString name = nameFm.elidedText(pathToQString(r.entry.url.filename()), Qt::ElideMiddle, room);
    p.setFont(nameFont);
    p.setPen(Theme::text());
    p.drawText(QRectF(x, 0, room + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    // The chevron and note follow the name's actual drawn width, not the end of its room.
    double after = x + nameFm.horizontalAdvance(name) + 8;
    if (chevron) {
        p.save();
        p.setOpacity(p.opacity() * (r.lit ? 1.0 : 0.5));
        Symbols::paint(p, QStringLiteral("chevron.right"), QRectF(after, cy - chevron / 2, chevron, chevron), Theme::tertiary(), 1.4);
        p.restore();
        after += chevron + 8;
    }
    if (!note.isEmpty()) {
        p.setFont(small_);
        p.setPen(Theme::review());
        p.drawText(QRectF(after, 0, noteWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, note);
    }

    // Size, a dash where there is none, or a spinner while it is measured.
    if (r.entry.size) {
        p.setFont(size_);
        p.setPen(Theme::text());
        p.drawText(QRectF(c.size, 0, DetailColumns::sizeWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                   toQString(formattedBytes(*r.entry.size)));
    } else if (r.entry.sizeless || r.entry.unreadable) {
        // A dash marks an entry with no size to measure or one that cannot be read. Any other
        // sizeless entry is still being measured and gets the spinner at the column's right edge.
        p.setFont(small_);
        p.setPen(Theme::secondary());
        p.drawText(QRectF(c.size, 0, DetailColumns::sizeWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("—"));
    } else {
        Spinner::paint(p, QRectF(c.size + DetailColumns::sizeWidth - Spinner::side, cy - Spinner::side / 2, Spinner::side, Spinner::side),
                       Theme::secondary(), spinner_.step());
    }

    // Share: a bar and the percentage.
    const double bar = 44, pct = 32, shareLeft = c.share + DetailColumns::shareWidth - pct - 5 - bar;
    // The 44 px track ends 5 px before the 32 px percentage at the column's right edge.
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::white(0.07));
    p.drawRoundedRect(QRectF(shareLeft, cy - 2, bar, 4), 2, 2);
    if (r.share && *r.share > 0) {
        p.setBrush(Theme::withOpacity(color, 0.85));
        // The fill is clamped at a share of 1, so it never runs past the track.
        p.drawRoundedRect(QRectF(shareLeft, cy - 2, bar * std::min(*r.share, 1.0), 4), 2, 2);
    }
    p.setFont(small_);
    p.setPen(Theme::secondary());
    p.drawText(QRectF(c.share + DetailColumns::shareWidth - pct, 0, pct, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
               DetailRow::percentText(r.share));

    // Files, or the trash button while the row is lit.
    if (trash < 1) {
        p.save();
        // The file count fades as the trash button comes in: at a trash amount of 0.5 it is drawn
        // at half opacity.
        p.setOpacity(p.opacity() * (1 - trash));
        p.drawText(QRectF(c.files, 0, DetailColumns::filesWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                   r.entry.files ? FileCount::format(*r.entry.files) : QStringLiteral("—"));
        p.restore();
    }
    if (trash > 0) {
        const QRectF t = trashRect(w);
        // The button grows from 85% to full size as it appears: a trash amount of 0.5 gives a
        // scale of 0.925.
        const double scale = 0.85 + 0.15 * trash;
        p.save();
        p.setOpacity(p.opacity() * trash);
        p.translate(t.center());
        p.scale(scale, scale);
        RowTrashButton::paint(p, t.translated(-t.center()), hot);
        p.restore();
    }
}

void DetailList::pointerMoved(std::optional<QPoint> content) {
    std::optional<AnalyzeFocus> next;
    // content is the pointer in content coordinates, or empty when the pointer has left the list.
    if (!content) {
        // Leaving the list clears only a row's focus.
        setHot(false);
        const auto& focus = model_.focus();
        // A slice focus set elsewhere survives the pointer leaving; only an entry focus is
        // cleared.
        if (focus && focus->kind == AnalyzeFocus::Kind::entry) model_.setFocus(std::nullopt);
        return;
    }
    if (MotionPause::shared().scrolling()) return;
    // The row is y divided by rowHeight, so a pointer 2.5 rows down is over row 2, and a negative
    // y means no row.
    const int at = content->y() < 0 ? -1 : content->y() / rowHeight;
    const bool onRow = at >= 0 && at < count();
    if (onRow) next = AnalyzeFocus::entry(model_.entries()[size_t(at)].id());
    const auto& focus = model_.focus();
    if (next != focus) model_.setFocus(next);
    // Over the lit row's trash button?
    const int lit = onRow && showsTrash(row(at)) ? at : -1;
    const QPoint inRow(content->x(), content->y() - at * rowHeight);
    // On a new lit row, hot_ restarts at 0 so its button warms from cold.
    if (lit != hotRow_) {
        hotRow_ = lit;
        hot_ = 0;
    }
    setHot(lit >= 0 && trashRect(viewport()->width()).contains(inRow));
}

void DetailList::setHot(bool hot) {
    const double target = hot ? 1.0 : 0.0;
    // Returns early when the animation already runs toward the target or has settled there.
    // Otherwise it restarts from the current hot_, so a reversal partway through has no jump.
    if (hotChange_.endValue().toDouble() == target && (hotChange_.state() == QAbstractAnimation::Running || hot_ == target))
        return;
    hotChange_.stop();
    hotChange_.setStartValue(hot_);
    hotChange_.setEndValue(target);
    hotChange_.start();
}

std::string DetailList::rowKey(int i) const {
    const auto& entries = model_.entries();
    // Out-of-range indices get an empty key.
    return size_t(i) < entries.size() ? entries[size_t(i)].id() : std::string();
}

int DetailList::controlAt(int i, QPoint inRow) const {
    // The box's hit area extends 4 px beyond it on each side. The trash area counts only while the
    // button shows. Anything else, including an out-of-range index, counts as the name.
    if (i < 0 || size_t(i) >= model_.entries().size()) return onName;
    if (boxRect().adjusted(-4, -4, 4, 4).contains(inRow)) return onBox;
    if (trashRect(viewport()->width()).contains(inRow) && showsTrash(row(i))) return onTrash;
    return onName;
}

void DetailList::rowClicked(int i, QPoint inRow, Qt::MouseButton button) {
    if (button != Qt::LeftButton || i >= count()) return;
    // The entry is copied, so the call below gets a value of its own and not a reference into the
    // list.
    const AnalyzeModel::Entry entry = model_.entries()[size_t(i)];
    switch (controlAt(i, inRow)) {
        case onBox: model_.toggleSelection(entry); break;
        case onTrash: model_.trash(entry); break;
        default: model_.open(entry);
    }
}

void DetailList::rowMenuRequested(int i, QPoint, QPoint global) {
    if (i >= count()) return;
    QMenu* menu = EntryMenu::make(model_.entries()[size_t(i)], model_, this);
    // The menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

QString DetailList::toolTip(int i, QPoint inRow) const {
    if (i >= count()) return {};
    const DetailRow r = row(i);
    const int control = controlAt(i, inRow);
    // Checked in order: the protected box, then the trash button, then an unreadable folder.
    if (!r.removable && control == onBox) return tr("Protected — Quelto won't remove this");
    if (control == onTrash) return RowTrashButton::toolTip();
    if (r.entry.unreadable) return tr("Quelto can't read this folder");
    return {};
}

QString DetailList::unreadableNote() { return tr("Quelto can't read it"); }

QString DetailList::emptyText() const {
    // No text is shown while the listing is still coming. After that come, in order: unreadable,
    // only links, empty.
    if (model_.listing()) return {};
    if (!model_.readable()) return tr("Quelto can't read this folder");
    // Links are counted in the folder's size and files, but never listed.
    if (model_.unlistedFiles() > 0) return tr("Nothing listed: this folder holds only links");
    return tr("This folder is empty");
}

void DetailList::paintEmpty(QPainter& p, const QRect& rect) {
    paintNote(p, rect, name_, emptyText());
}

// ---- DetailTable

DetailTable::DetailTable(AnalyzeModel& model, QWidget* parent) : ListCard(parent), model_(model) {
    header_ = new Header;
    // The select-all box is a child of the header, positioned over the rows' checkbox column by
    // syncSelectAll.
    selectAll_ = new CheckBox(CheckBox::Mark::off, [this] { toggleAll(); }, header_);
    selectAll_->setToolTip(tr("Select all"));
    list_ = new DetailList(model_);
    bar_ = new RemovalBar(model_);
    bar_->setCornerRadius(CardModifier::cornerRadius);
    contentLayout()->addWidget(header_);
    contentLayout()->addWidget(list_, 1);
    contentLayout()->addWidget(bar_);
    clipToCorners(list_);
    connect(&model_, &AnalyzeModel::entriesChanged, this, &DetailTable::syncSelectAll);
    // A new listing: the rows shown until it comes may be another folder's.
    connect(&model_, &AnalyzeModel::generationChanged, this, &DetailTable::syncSelectAll);
    connect(&model_, &AnalyzeModel::selectionChanged, this, &DetailTable::syncSelectAll);
    connect(&Preferences::shared(), &Preferences::protectedPathsChanged, this, &DetailTable::syncSelectAll);
    syncSelectAll();
}

void DetailTable::syncSelectAll() {
    selectAll_->move(int(DetailColumns::padding), (header_->height() - CheckBox::side) / 2);
    const int selectable = int(model_.removableCount());
    const size_t selected = model_.selection().size();
    selectAll_->setEnabled(selectable > 0);
    // No selection gives off, a selection equal to the removable count gives on, and anything
    // between gives mixed.
    selectAll_->setState(selected == 0                     ? CheckBox::Mark::off
                         : int(selected) == selectable ? CheckBox::Mark::on
                                                       : CheckBox::Mark::mixed);
}

void DetailTable::toggleAll() {
    // Any selection is cleared. Only an empty selection selects everything.
    if (!model_.selection().empty()) model_.setSelection({});
    else model_.selectAll();
}
