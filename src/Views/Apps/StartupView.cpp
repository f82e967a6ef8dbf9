/*
 * Draws the startup lists in three sections (apps opened at login, background app activity, launch
 * services) inside one scroll area, and hosts them in a page that shows a spinner until the first
 * items arrive. `relayout` turns the model into a flat vector of blocks, each with a content-space
 * top and height, and every other step reads that vector: painting, hit testing, tooltips and
 * control rectangles. Model signals that change which blocks exist or how tall they are call
 * `relayout`; signals that change only looks call `invalidate`, which bumps a generation counter
 * so the cached drawing is redone. Presses are tracked by `press_` under string keys built from
 * each entry's identity, so a held button can be matched to its entry even after a relayout.
 * `StartupView` stacks a progress pane and the list, and asks the model to load on the first show
 * if it has not loaded yet.
 */
#include "Views/Apps/StartupView.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Models/Apps/StartupModel.h"
#include "Models/Kit/QtBridge.h"
#include "Platform/Gui/FileManager.h"
#include "Platform/Gui/IconCache.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"

namespace fs = std::filesystem;

namespace {
// A free `tr` is needed here because these helpers are not QObject members; every string in both
// classes is looked up under the one "StartupView" translation context.
QString tr(const char* text) { return QCoreApplication::translate("StartupView", text); }

constexpr int sectionSpacing = 18;
constexpr int spacing = 6;
constexpr int cardPadding = 11;
constexpr int iconSide = 28;
constexpr int rowSpacing = 12;
constexpr QSizeF switchSize(28, 16);
// Passed to `wrappedLines` as the line limit so section texts wrap fully and are never cut short.
constexpr int unlimited = std::numeric_limits<int>::max();

using Section = StartupList::Section;
using Kind = StartupList::Target::Kind;

// The switch covers every section; the trailing empty return is reached only for a value outside
// the enum.
QString sectionTitle(Section s) {
    switch (s) {
    case Section::openAtLogin: return tr("Open at Login");
    case Section::background: return tr("Background App Activity");
    case Section::launchServices: return tr("Launch Services");
    }
    return {};
}

QString sectionDetail(Section s) {
    switch (s) {
    case Section::openAtLogin: return tr("Apps that open when you log in.");
    case Section::background:
        return tr("Apps allowed to run in the background. macOS only lets you switch these in System Settings.");
    case Section::launchServices:
        return tr("Helpers that launch at login or boot. Switching one off stops it now and next time.");
    }
    return {};
}

// These strings also set geometry: `controlRect` sizes each pill from its text, so changing a
// label moves that pill's hit area too. Kinds without a pill get an empty string.
QString pillText(Kind kind) {
    switch (kind) {
    case Kind::removeLogin: return tr("Remove");
    case Kind::showBackground: return tr("Show");
    case Kind::changeBackground: return tr("Change…");
    default: return {};
    }
}

// Accepts a bundle path given with or without a trailing slash.
bool isApp(const std::string& path) { return path.ends_with(".app") || path.ends_with(".app/"); }

// Block heights are integers, so fractional font metrics are rounded up and text is never clipped,
// e.g. 15.2 becomes 16.
int up(double v) { return int(std::ceil(v)); }
}  // namespace

// ---- StartupList

StartupList::StartupList(StartupModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), reveal([](const fs::path& p) { Platform::FileManager::reveal(p); }), model_(model) {
    makeDrawnList(this, 24);
    fonts_.title = Theme::font(10.5, QFont::Bold);
    fonts_.title.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    fonts_.detail = Theme::font(11.5);
    fonts_.empty = Theme::font(12);
    fonts_.name = Theme::font(13, QFont::DemiBold);
    fonts_.mono = Theme::font(10.5, QFont::Normal, Theme::Design::monospaced);
    fonts_.rowError = Theme::font(11);
    // The pill height is measured once, with empty text. All pills share it, while each pill's
    // width comes from its own text in `controlRect`.
    pillHeight_ = up(PillButtonStyle::size({}).height());

    // `syncKnobs` runs first so it can compare the new enabled states with the ones shown before
    // and start slides; `relayout` then rebuilds the blocks and repaints.
    connect(&model_, &StartupModel::itemsChanged, this, [this] {
        syncKnobs();
        relayout();
    });
    // Each of these can add, remove or resize blocks (errors, empty placeholders, the password
    // card), so they need a full relayout.
    for (auto signal : {&StartupModel::errorsChanged, &StartupModel::openAtLoginChanged,
                        &StartupModel::openAtLoginErrorChanged, &StartupModel::backgroundChanged,
                        &StartupModel::backgroundErrorChanged, &StartupModel::backgroundLoadedChanged})
        connect(&model_, signal, this, &StartupList::relayout);
    // These change how rows look, never where they are.
    connect(&model_, &StartupModel::switchingChanged, this, &StartupList::invalidate);
    // The spinner in the password card turns only while background items load and the list is
    // visible.
    connect(&model_, &StartupModel::loadingBackgroundChanged, this, [this] {
        syncSpinner();
        invalidate();
    });
    // Seeds `shownEnabled_` with the current states, so later changes can be told apart from what
    // is already shown.
    syncKnobs();
    relayout();
}

// The card spans the whole viewport width and sits at the block's content-space top; `toViewport`
// subtracts the scroll offset when a viewport rectangle is needed.
QRect StartupList::cardOf(const Block& b) const { return QRect(0, b.top, viewport()->width(), b.height); }

// Controls are right-aligned inside the card padding and centred vertically. The lock sits 10 px
// left of the switch, found by a recursive call for the switch rectangle, and `jobCard` is the
// whole card.
QRectF StartupList::controlRect(const Block& b, Kind kind) const {
    const QRect card = cardOf(b);
    const double right = card.right() + 1 - cardPadding, cy = card.top() + card.height() / 2.0;
    switch (kind) {
    case Kind::removeLogin:
    case Kind::changeBackground:
    case Kind::showBackground: {
        const double w = PillButtonStyle::size(pillText(kind)).width();
        return QRectF(right - w, cy - pillHeight_ / 2.0, w, pillHeight_);
    }
    case Kind::jobSwitch: return QRectF(QPointF(right - switchSize.width(), cy - switchSize.height() / 2), switchSize);
    case Kind::jobLock: {
        const double side = Symbols::sizeForFont(12);
        return QRectF(controlRect(b, Kind::jobSwitch).left() - 10 - side, cy - side / 2, side, side);
    }
    case Kind::jobCard: return card;
    case Kind::none: break;
    }
    return {};
}

// The text column runs from just past the icon to the left of the lock's place, with rowSpacing on
// each side. For a viewport 400 wide it starts at 0+11+28+12 = 51 and ends at 400-11-28-10-12 =
// 339 minus the lock symbol's side.
int StartupList::jobTextWidth(const QRect& card) const {
    const double textLeft = card.left() + cardPadding + iconSide + rowSpacing;
    // The lock's place is kept on every row, so the texts of all rows end in one line.
    const double right = card.right() + 1 - cardPadding - switchSize.width() - 10 - Symbols::sizeForFont(12) - rowSpacing;
    return std::max(0, int(right - textLeft));
}

// Rebuilds `blocks_` from top to bottom, so the vector stays sorted by `top`; `blockAt` and
// `render` depend on that order. The heights worked out here have to match what the paint
// functions draw, or text spills past its card.
void StartupList::relayout() {
    const int width = viewport()->width();
    const QFontMetricsF title(fonts_.title), detail(fonts_.detail), empty(fonts_.empty), name(fonts_.name),
        mono(fonts_.mono), rowError(fonts_.rowError);
    // Chips are measured with a one-letter sample because only their height matters here.
    const double chip = Chip::size(QStringLiteral("X")).height();
    // A login card holds the icon, two text lines with a 2 px gap, or the pill, whichever is
    // tallest, plus padding above and below.
    const int loginHeight = up(2 * cardPadding + std::max({double(iconSide), name.height() + 2 + mono.height(),
                                                          double(pillHeight_)}));
    const int backgroundHeight = up(2 * cardPadding + std::max({double(iconSide), name.height(), chip, double(pillHeight_)}));
    // The job text always has a name line (the taller of the name font or a chip) and a label
    // line; error lines are added per row below.
    const int jobBase = up(std::max(name.height(), chip) + 2 + mono.height());
    // `jobTextWidth` depends only on the width, so a dummy one-pixel-high card yields the same
    // wrap width that `paintJob` uses.
    const int errorWidth = jobTextWidth(QRect(0, 0, width, 1));

    blocks_.clear();
    int y = 0;
    // Appends a block at the running `y`, then advances past it plus `spacing`. Blocks that are
    // not entry rows keep index -1.
    const auto add = [&](Block::Kind kind, Section s, int height, int index = -1) {
        blocks_.push_back({kind, s, index, y, height});
        y += height + spacing;
    };
    const auto textHeight = [&](const QString& text) {
        return up(wrappedLines(text, fonts_.detail, width, unlimited).size() * detail.lineSpacing());
    };
    // Each section opens with a title and its detail text (plus 2 px), followed by an error block
    // only when an error is given.
    const auto section = [&](Section s, const std::optional<QString>& error) {
        add(Block::Kind::title, s, up(title.height()));
        add(Block::Kind::detail, s, textHeight(sectionDetail(s)) + 2);
        if (error) add(Block::Kind::error, s, textHeight(*error));
    };
    const int emptyHeight = up(empty.height() + 8);

    section(Section::openAtLogin, model_.openAtLoginError());
    // The empty placeholder appears only when there are no entries and no error, so an error
    // message takes its place.
    if (model_.openAtLogin().empty() && !model_.openAtLoginError()) add(Block::Kind::empty, Section::openAtLogin, emptyHeight);
    for (int i = 0; i < int(model_.openAtLogin().size()); ++i) add(Block::Kind::login, Section::openAtLogin, loginHeight, i);
    // `add` has already left `spacing` below the last block; this turns that gap into
    // `sectionSpacing`, i.e. 18 px between sections instead of 6.
    y += sectionSpacing - spacing;

    section(Section::background, model_.backgroundError());
    // Until background items are loaded, a card asking for the password stands in for them; the
    // empty placeholder appears only once loading has happened.
    if (!model_.backgroundLoaded())
        add(Block::Kind::passwordCard, Section::background, up(2 * cardPadding + std::max(detail.height(), double(pillHeight_))));
    else if (model_.background().empty())
        add(Block::Kind::empty, Section::background, emptyHeight);
    for (int i = 0; i < int(model_.background().size()); ++i)
        add(Block::Kind::background, Section::background, backgroundHeight, i);
    y += sectionSpacing - spacing;

    section(Section::launchServices, std::nullopt);
    if (model_.items().empty()) add(Block::Kind::empty, Section::launchServices, emptyHeight);
    const auto& errors = model_.errors();
    for (int i = 0; i < int(model_.items().size()); ++i) {
        int text = jobBase;
        if (auto it = errors.find(model_.items()[i].plist); it != errors.end())
            text += up(2 + wrappedLines(it->second, fonts_.rowError, errorWidth, 2).size() * rowError.lineSpacing());
        add(Block::Kind::job, Section::launchServices, up(2 * cardPadding + std::max<double>(iconSide, text)), i);
    }
    // The content height leaves out the spacing `add` placed after the last block.
    setContentHeight(this, y - spacing);
    invalidate();
}

// Keeps the switch knobs in step with the enabled states. When an item's state flips, a 160 ms
// slide moves the knob between 0 and 1. A plist seen for the first time gets no slide and shows
// its state at once. While the list is hidden, no slide starts, and `knob` falls back to the plain
// state.
void StartupList::syncKnobs() {
    std::map<fs::path, bool> shown;
    for (const auto& item : model_.items()) {
        shown[item.plist] = item.enabled;
        const auto before = shownEnabled_.find(item.plist);
        if (before == shownEnabled_.end() || before->second == item.enabled) continue;
        // The knob slides on from where it is, even halfway through a slide.
        double from = before->second ? 1 : 0;
        // The running slide is taken out of the map before it is stopped; under DeleteWhenStopped,
        // stopping it also deletes it, so the map must not keep the pointer.
        if (const auto running = slides_.extract(item.plist)) {
            from = running.mapped()->currentValue().toDouble();
            running.mapped()->stop();
        }
        if (!isVisible()) continue;
        auto* slide = new QVariantAnimation(this);
        slide->setDuration(160);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(from);
        slide->setEndValue(item.enabled ? 1.0 : 0.0);
        connect(slide, &QVariantAnimation::valueChanged, this, &StartupList::invalidate);
        // Erases the entry only while it still points to this slide, so a newer slide for the same
        // plist is left in place.
        connect(slide, &QVariantAnimation::finished, this, [this, slide, path = item.plist] {
            if (auto it = slides_.find(path); it != slides_.end() && it->second == slide) slides_.erase(it);
        });
        slides_[item.plist] = slide;
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    shownEnabled_ = std::move(shown);
    // Stops and drops any slide whose plist has left the list.
    std::erase_if(slides_, [&](const auto& kv) {
        if (shownEnabled_.count(kv.first)) return false;
        kv.second->stop();
        return true;
    });
}

// Returns 0 for off and 1 for on, or a value in between while a slide is running; `at` throws for
// an index outside the items.
double StartupList::knob(int job) const {
    const auto& item = model_.items().at(size_t(job));
    const auto slide = slides_.find(item.plist);
    return slide != slides_.end() ? slide->second->currentValue().toDouble() : (item.enabled ? 1 : 0);
}

void StartupList::syncSpinner() {
    spin_.run(model_.loadingBackground() && isVisible());
}

// Binary search on the sorted blocks. `upper_bound` finds the first block starting below `y`, and
// the block before it is the only candidate. With blocks at top 0 (height 14) and top 20, y = 16
// finds the block at 20, steps back to the block at 0, and returns null because 16 falls in the
// gap.
const StartupList::Block* StartupList::blockAt(int y) const {
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), y, [](int v, const Block& b) { return v < b.top; });
    if (it == blocks_.begin()) return nullptr;
    --it;
    return y < it->top + it->height ? &*it : nullptr;
}

// Viewport coordinates are moved into content space by adding the scroll offset, because blocks
// store content-space tops.
StartupList::Target StartupList::targetAt(QPoint pos) const {
    const QPoint at(pos.x(), pos.y() + verticalScrollBar()->value());
    const Block* b = blockAt(at.y());
    if (!b) return {};
    // Buttons take clicks a little around their capsule, like a finger-sized target.
    const auto hits = [&](Kind kind) { return controlRect(*b, kind).adjusted(-3, -3, 3, 3).contains(at); };
    // The switch is tested before the lock and the lock before the card, since the card's
    // rectangle contains both. The lock counts only on system-scope rows, the only rows that draw
    // it.
    switch (b->kind) {
    case Block::Kind::login:
        if (hits(Kind::removeLogin)) return {Kind::removeLogin, b->index};
        return {};
    case Block::Kind::passwordCard:
        if (hits(Kind::showBackground)) return {Kind::showBackground};
        return {};
    case Block::Kind::background:
        if (hits(Kind::changeBackground)) return {Kind::changeBackground, b->index};
        return {};
    case Block::Kind::job:
        if (hits(Kind::jobSwitch)) return {Kind::jobSwitch, b->index};
        if (model_.items().at(size_t(b->index)).scope == StartupItems::Scope::system && hits(Kind::jobLock))
            return {Kind::jobLock, b->index};
        if (cardOf(*b).contains(at)) return {Kind::jobCard, b->index};
        return {};
    default: return {};
    }
}

QRect StartupList::toViewport(const QRectF& r) const {
    return r.toAlignedRect().translated(0, -verticalScrollBar()->value());
}

// Finds the first block of the matching row kind. A negative target index matches any block of
// that kind, which is how the single password card is found. Returns an empty rectangle when no
// such block exists.
QRect StartupList::rectOf(const Target& t) const {
    const auto row = [&](Block::Kind kind) {
        return std::find_if(blocks_.begin(), blocks_.end(),
                            [&](const Block& b) { return b.kind == kind && (t.index < 0 || b.index == t.index); });
    };
    // Job switch, lock and card targets all live on job rows, hence the default.
    Block::Kind kind = Block::Kind::job;
    if (t.kind == Kind::removeLogin) kind = Block::Kind::login;
    else if (t.kind == Kind::showBackground) kind = Block::Kind::passwordCard;
    else if (t.kind == Kind::changeBackground) kind = Block::Kind::background;
    else if (t.kind == Kind::none) return {};
    const auto b = row(kind);
    if (b == blocks_.end()) return {};
    if (t.kind == Kind::jobLock && model_.items().at(size_t(t.index)).scope != StartupItems::Scope::system) return {};
    return toViewport(controlRect(*b, t.kind));
}

QString StartupList::blockText(const Block& b) const {
    switch (b.kind) {
    case Block::Kind::title: return sectionTitle(b.section).toUpper();
    case Block::Kind::detail: return sectionDetail(b.section);
    case Block::Kind::error:
        // Error blocks are added only for the first two sections (launch services passes no
        // error), so this choice covers every error block.
        return (b.section == Section::openAtLogin ? model_.openAtLoginError() : model_.backgroundError()).value_or(QString());
    case Block::Kind::empty:
        switch (b.section) {
        case Section::openAtLogin: return tr("Nothing opens at login.");
        case Section::background: return tr("No apps are running in the background.");
        case Section::launchServices: return tr("No launch services.");
        }
        return {};
    case Block::Kind::passwordCard: return tr("Reading this list needs your password once.");
    default: return {};
    }
}

// Lists, block by block in layout order, the texts each block shows. For a job this is the full
// error message rather than its two wrapped lines.
QStringList StartupList::texts() const {
    QStringList out;
    for (const Block& b : blocks_) {
        switch (b.kind) {
        case Block::Kind::login: {
            const auto& item = model_.openAtLogin().at(size_t(b.index));
            out << toQString(item.name) << toQString(item.path) << pillText(Kind::removeLogin);
            break;
        }
        case Block::Kind::background: {
            const auto& item = model_.background().at(size_t(b.index));
            out << toQString(item.name) << (item.allowed ? tr("On") : tr("Off")) << pillText(Kind::changeBackground);
            break;
        }
        case Block::Kind::job: {
            const auto& item = model_.items().at(size_t(b.index));
            out << toQString(item.displayName()) << toQString(StartupItems::title(item.scope));
            if (item.running) out << tr("running");
            out << toQString(item.label);
            if (auto it = model_.errors().find(item.plist); it != model_.errors().end()) out << it->second;
            break;
        }
        case Block::Kind::passwordCard: out << blockText(b) << pillText(Kind::showBackground); break;
        default: out << blockText(b);
        }
    }
    return out;
}

// Returning an empty string leads `viewportEvent` to hide any tooltip shown.
QString StartupList::toolTipAt(QPoint pos) const {
    const Target t = targetAt(pos);
    switch (t.kind) {
    case Kind::removeLogin: return tr("Stop opening at login. The app itself stays installed.");
    case Kind::jobLock: return tr("Asks for your password");
    case Kind::jobCard:
    case Kind::jobSwitch: {
        const QString program = toQString(model_.items().at(size_t(t.index)).program);
        // A job with no program path gets no tooltip.
        return program.isEmpty() ? QString() : plainToolTip(program);
    }
    default: return {};
    }
}

// The item is copied, so the menu actions act on the entry as it was when the menu opened. The
// QPointer skips the removal if the model is gone by the time the action fires. Only user-scope
// jobs offer Remove.
QMenu* StartupList::contextMenu(int job, QWidget* parent) {
    const StartupItems::Item item = model_.items().at(size_t(job));
    auto* menu = new QMenu(parent);
    menu->addAction(tr("Show in Finder"), menu, [this, path = item.plist] {
        // `reveal` is a replaceable callback and may have been cleared.
        if (reveal) reveal(path);
    });
    if (item.scope == StartupItems::Scope::user) {
        menu->addSeparator();
        menu->addAction(tr("Remove"), menu, [model = QPointer<StartupModel>(&model_), item] {
            if (model) model->remove(item);
        });
    }
    return menu;
}

// Lock and card targets have no click action; the lock only explains itself through its tooltip.
void StartupList::act(const Target& t) {
    switch (t.kind) {
    case Kind::removeLogin: model_.removeFromLogin(model_.openAtLogin().at(size_t(t.index))); break;
    case Kind::showBackground: model_.loadBackground(); break;
    case Kind::changeBackground: StartupItems::openLoginItemsSettings(); break;
    case Kind::jobSwitch: model_.toggle(model_.items().at(size_t(t.index))); break;
    default: break;
    }
}

// Keys are built from each entry's own identity, not its index, so a press held on a row is still
// matched to it if rows are reordered. The switch, lock and card of one job share a key; the
// control kind in the spot tells them apart.
std::string StartupList::rowKey(const Target& t) const {
    switch (t.kind) {
    case Kind::removeLogin: return "login " + model_.openAtLogin().at(size_t(t.index)).id();
    case Kind::showBackground: return "password";
    case Kind::changeBackground: return "background " + model_.background().at(size_t(t.index)).id();
    case Kind::jobSwitch:
    case Kind::jobLock:
    case Kind::jobCard: return "job " + model_.items().at(size_t(t.index)).plist.native();
    case Kind::none: break;
    }
    return {};
}

// Empty space yields no spot, which `press_` receives as no target.
std::optional<RowPress::Spot> StartupList::spotOf(const Target& t) const {
    if (t.kind == Kind::none) return std::nullopt;
    return RowPress::Spot{rowKey(t), int(t.kind)};
}

bool StartupList::looksPressed(const Target& t) const { return press_.heldControl(rowKey(t)) == int(t.kind); }

void StartupList::mousePressEvent(QMouseEvent* e) {
    if (press_.press(e, spotOf(targetAt(e->position().toPoint())))) invalidate();
}

void StartupList::mouseReleaseEvent(QMouseEvent* e) {
    const Target t = targetAt(e->position().toPoint());
    // The target is found again at the release position. Only a click that `press_` reports, made
    // with the left button, triggers the action.
    const RowPress::Release release = press_.release(e, spotOf(t));
    if (release == RowPress::Release::ignored) return;
    invalidate();
    if (release == RowPress::Release::clicked && e->button() == Qt::LeftButton) act(t);
}

void StartupList::mouseMoveEvent(QMouseEvent* e) {
    if (press_.moved(e->buttons())) invalidate();
    const Kind kind = targetAt(e->position().toPoint()).kind;
    // Only targets that act on a click get the pointing hand; the lock and the bare card keep the
    // arrow.
    const bool control = kind == Kind::removeLogin || kind == Kind::showBackground || kind == Kind::changeBackground ||
                         kind == Kind::jobSwitch;
    viewport()->setCursor(control ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void StartupList::contextMenuEvent(QContextMenuEvent* e) {
    if (!press_.allowsMenu(e)) return;
    const Target t = targetAt(e->pos());
    // Only job rows have a context menu.
    if (t.kind != Kind::jobCard && t.kind != Kind::jobSwitch && t.kind != Kind::jobLock) return;
    QMenu* menu = contextMenu(t.index, this);
    // The menu deletes itself once closed, since nothing else owns it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// Tooltips are worked out per target here, and the event is consumed so the default tooltip
// handling never runs.
bool StartupList::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// The spinner runs only while the list is visible, so showing and hiding it both resync.
void StartupList::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    syncSpinner();
}

void StartupList::hideEvent(QHideEvent* e) {
    QAbstractScrollArea::hideEvent(e);
    syncSpinner();
}

void StartupList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

// Nothing is scrolled pixel by pixel: `render` offsets by the scroll bar value, so a repaint is
// all that is needed.
void StartupList::scrollContentsBy(int, int) { invalidate(); }

// The generation counter tells `picture_` that its stored drawing no longer matches the content.
void StartupList::invalidate() {
    ++generation_;
    viewport()->update();
}

void StartupList::paintEvent(QPaintEvent*) {
    // The sky moves behind the page many times a second; the rows do not.
    QPainter p(viewport());
    // `render` is given as a callback together with the generation, so `picture_` can tell whether
    // the stored drawing still matches.
    picture_.paint(p, viewport()->rect(), devicePixelRatioF(), generation_, [this](QPainter& on) { render(on); });
}

// `partition_point` skips the blocks lying wholly above the view, and the loop stops at the first
// block starting below it, so only visible blocks are drawn. `rowsPainted_` counts the entry rows
// drawn (index 0 or more).
void StartupList::render(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    rowsPainted_ = 0;
    const int top = verticalScrollBar()->value();
    p.translate(0, -top);
    const int width = viewport()->width();
    const auto first = std::partition_point(blocks_.begin(), blocks_.end(),
                                            [top](const Block& b) { return b.top + b.height <= top; });
    for (auto b = first; b != blocks_.end() && b->top < top + viewport()->height(); ++b) {
        const QRect r(0, b->top, width, b->height);
        switch (b->kind) {
        case Block::Kind::title:
            p.setFont(fonts_.title);
            p.setPen(Theme::tertiary());
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, blockText(*b));
            break;
        case Block::Kind::detail:
        case Block::Kind::error: {
            p.setFont(fonts_.detail);
            // Error blocks use the detail font, the same font `relayout` measured them with, drawn
            // in the review colour.
            p.setPen(b->kind == Block::Kind::error ? Theme::review() : Theme::secondary());
            const double line = QFontMetricsF(fonts_.detail).lineSpacing();
            double y = r.top();
            for (const QString& text : wrappedLines(blockText(*b), fonts_.detail, width, unlimited)) {
                p.drawText(QRectF(0, y, width, line), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
                y += line;
            }
            break;
        }
        case Block::Kind::empty:
            p.setFont(fonts_.empty);
            p.setPen(Theme::tertiary());
            p.drawText(r.adjusted(0, 4, 0, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, blockText(*b));
            break;
        case Block::Kind::passwordCard: paintPasswordCard(p, *b); break;
        case Block::Kind::login: paintLogin(p, *b); break;
        case Block::Kind::background: paintBackground(p, *b); break;
        case Block::Kind::job: paintJob(p, *b); break;
        }
        if (b->index >= 0) ++rowsPainted_;
    }
}

void StartupList::paintPill(QPainter& p, const Block& b, Kind kind, const QString& text, bool enabled) {
    // The password card's target carries index -1, matching the target `targetAt` builds for it.
    const bool down = looksPressed({kind, kind == Kind::showBackground ? -1 : b.index});
    PillButtonStyle{PillButtonStyle::Kind::secondary}.paint(p, controlRect(b, kind), text, enabled, down ? 1 : 0);
}

QRectF StartupList::paintCard(QPainter& p, const Block& b) {
    const QRect card = cardOf(b);
    CardModifier::paint(p, card);
    // Returns the icon box: at the left padding and centred vertically in the card.
    return QRectF(card.left() + cardPadding, card.top() + (card.height() - iconSide) / 2.0, iconSide, iconSide);
}

void StartupList::paintIcon(QPainter& p, const QRectF& box, const std::optional<fs::path>& appIcon) {
    if (appIcon) {
        IconCache::draw(p, box, *appIcon);
        return;
    }
    // Entries without an app bundle get a generic symbol, inset 5 px inside the icon box.
    Symbols::paint(p, QStringLiteral("gearshape.2"), box.adjusted(5, 5, -5, -5), Theme::secondary(), 1.2);
}

// While background items load, a spinner sits 10 px left of the Show pill and the pill is
// disabled. The message is elided into whatever width is left.
void StartupList::paintPasswordCard(QPainter& p, const Block& b) {
    const QRect card = cardOf(b);
    CardModifier::paint(p, card);
    const QRectF show = controlRect(b, Kind::showBackground);
    const bool reading = model_.loadingBackground();
    double right = show.left() - 10;
    if (reading) {
        const QRectF spinner(right - Spinner::side, card.center().y() + 0.5 - Spinner::side / 2, Spinner::side, Spinner::side);
        Spinner::paint(p, spinner, Theme::secondary(), spin_.step());
        right = spinner.left() - 10;
    }
    const QFont font = Theme::font(12);
    p.setFont(font);
    p.setPen(Theme::secondary());
    const QRectF text(card.left() + cardPadding, card.top(), right - card.left() - cardPadding, card.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(blockText(b), Qt::ElideRight, text.width()));
    paintPill(p, b, Kind::showBackground, pillText(Kind::showBackground), !reading);
}

void StartupList::paintLogin(QPainter& p, const Block& b) {
    const auto& item = model_.openAtLogin().at(size_t(b.index));
    const QRectF icon = paintCard(p, b);
    const double cy = icon.center().y();
    IconCache::draw(p, icon, fs::path(item.path));
    const QRectF remove = controlRect(b, Kind::removeLogin);
    const double x = icon.right() + rowSpacing, w = std::max(0.0, remove.left() - rowSpacing - x);
    const QFontMetricsF name(fonts_.name), mono(fonts_.mono);
    // The name and path lines are centred together on the icon, with 2 px between them.
    const double y = cy - (name.height() + 2 + mono.height()) / 2;
    p.setFont(fonts_.name);
    p.setPen(Theme::text());
    p.drawText(QRectF(x, y, w, name.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               name.elidedText(toQString(item.name), Qt::ElideRight, w));
    p.setFont(fonts_.mono);
    p.setPen(Theme::tertiary());
    p.drawText(QRectF(x, y + name.height() + 2, w, mono.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               mono.elidedText(toQString(item.path), Qt::ElideMiddle, w));
    paintPill(p, b, Kind::removeLogin, pillText(Kind::removeLogin), true);
}

void StartupList::paintBackground(QPainter& p, const Block& b) {
    const auto& item = model_.background().at(size_t(b.index));
    const QRect card = cardOf(b);
    const QRectF icon = paintCard(p, b);
    const double cy = icon.center().y();
    // Only a bundle path ending in .app gets its own icon; any other entry falls back to the
    // generic symbol.
    const bool app = item.bundlePath && isApp(*item.bundlePath);
    paintIcon(p, icon, app ? std::optional<fs::path>(*item.bundlePath) : std::nullopt);
    const QRectF change = controlRect(b, Kind::changeBackground);
    const QString state = item.allowed ? tr("On") : tr("Off");
    const QSizeF chip = Chip::size(state);
    // The On/Off chip sits rowSpacing left of the Change pill, and the name may run only up to the
    // chip.
    const QPointF chipAt(change.left() - rowSpacing - chip.width(), cy - chip.height() / 2);
    Chip::paint(p, chipAt, state, item.allowed ? Theme::good() : Theme::tertiary());
    const double x = icon.right() + rowSpacing, w = std::max(0.0, chipAt.x() - rowSpacing - x);
    p.setFont(fonts_.name);
    p.setPen(Theme::text());
    p.drawText(QRectF(x, card.top(), w, card.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(fonts_.name).elidedText(toQString(item.name), Qt::ElideRight, w));
    paintPill(p, b, Kind::changeBackground, pillText(Kind::changeBackground), true);
}

// Lays the text out the way `relayout` measured it: name line, label line, then up to two error
// lines, with the whole block centred on the icon.
void StartupList::paintJob(QPainter& p, const Block& b) {
    const auto& item = model_.items().at(size_t(b.index));
    const QRect card = cardOf(b);
    const QRectF icon = paintCard(p, b);
    const double cy = icon.center().y();
    paintIcon(p, icon, item.appURL);

    const QFontMetricsF name(fonts_.name), mono(fonts_.mono), rowError(fonts_.rowError);
    const double chipHeight = Chip::size(QStringLiteral("X")).height();
    const double line = std::max(name.height(), chipHeight);
    const int w = jobTextWidth(card);
    const auto error = model_.errors().find(item.plist);
    const QStringList errorLines = error != model_.errors().end() ? wrappedLines(error->second, fonts_.rowError, w, 2) : QStringList();
    const double textHeight = line + 2 + mono.height() + (errorLines.isEmpty() ? 0 : 2 + errorLines.size() * rowError.lineSpacing());
    const double x = icon.right() + rowSpacing;
    double y = cy - textHeight / 2;

    const QString scope = toQString(StartupItems::title(item.scope));
    const QString running = tr("running");
    // Width kept free for the chips after the name, 6 px before each. With a 40 px scope chip and
    // a 50 px running chip that is 6+40+6+50 = 102, so the name is elided to w-102.
    double chips = 6 + Chip::size(scope).width();
    if (item.running) chips += 6 + Chip::size(running).width();
    const QString shownName = name.elidedText(toQString(item.displayName()), Qt::ElideRight, std::max(0.0, w - chips));
    p.setFont(fonts_.name);
    p.setPen(Theme::text());
    p.drawText(QRectF(x, y, w, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName);
    // The chips follow the name as actually drawn, elided or not, rather than a fixed column.
    double chipX = x + name.horizontalAdvance(shownName) + 6;
    Chip::paint(p, QPointF(chipX, y + (line - chipHeight) / 2), scope, Theme::secondary());
    if (item.running) {
        chipX += Chip::size(scope).width() + 6;
        Chip::paint(p, QPointF(chipX, y + (line - chipHeight) / 2), running, Theme::good());
    }
    y += line + 2;
    p.setFont(fonts_.mono);
    p.setPen(Theme::tertiary());
    p.drawText(QRectF(x, y, w, mono.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               mono.elidedText(toQString(item.label), Qt::ElideMiddle, w));
    y += mono.height() + 2;
    p.setFont(fonts_.rowError);
    p.setPen(Theme::review());
    for (const QString& text : errorLines) {
        p.drawText(QRectF(x, y, w, rowError.lineSpacing()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        y += rowError.lineSpacing();
    }

    // The lock is drawn only on system-scope rows, matching where `targetAt` reports it.
    if (item.scope == StartupItems::Scope::system)
        Symbols::paint(p, QStringLiteral("lock.fill"), controlRect(b, Kind::jobLock), Theme::tertiary());
    // The switch shows as disabled while the model is switching that plist.
    Switch::paint(p, controlRect(b, Kind::jobSwitch), knob(b.index), !model_.isSwitching(item.plist),
                  looksPressed({Kind::jobSwitch, b.index}));
}

// ---- StartupView

StartupView::StartupView(StartupModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(tr("Starts on its own"), Theme::font(18, QFont::Bold), Theme::text()));
    auto* subtitle = plainLabel(tr("Everything that opens or runs by itself — the same lists as System Settings ▸ Login "
                                   "Items, plus launch services."),
                                Theme::font(12), Theme::secondary());
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    auto* loginItems = new PillButton(tr("Login Items…"), PillButtonStyle::Kind::secondary);
    loginItems->setToolTip(tr("Apps that open at login are managed in System Settings"));
    header->addWidget(loginItems);
    auto* reload = new SymbolButton(QStringLiteral("arrow.clockwise"), 13);
    reload->setColor(Theme::secondary());
    header->addWidget(reload);
    column->addLayout(header);

    auto* body = new QWidget;
    body_ = new QStackedLayout(body);
    progress_ = new QWidget;
    auto* centred = new QVBoxLayout(progress_);
    auto* spinner = new SpinnerView(Theme::secondary());
    spinner->setFixedSize(28, 28);
    centred->addWidget(spinner, 0, Qt::AlignCenter);
    // The list is given no parent here; adding it to the stacked layout makes it part of `body`.
    list_ = new StartupList(model_);
    body_->addWidget(progress_);
    body_->addWidget(list_);
    column->addWidget(body, 1);

    connect(loginItems, &QAbstractButton::clicked, this, [] { StartupItems::openLoginItemsSettings(); });
    // Reload asks the model to load again; `syncBody` then decides whether the spinner pane is
    // needed.
    connect(reload, &QAbstractButton::clicked, this, [this] { model_.load(); });
    connect(&model_, &StartupModel::loadingChanged, this, &StartupView::syncBody);
    connect(&model_, &StartupModel::itemsChanged, this, &StartupView::syncBody);
    syncBody();
}

bool StartupView::showsProgress() const { return body_->currentWidget() == progress_; }

void StartupView::syncBody() {
    // The progress pane appears only while loading with no items yet, so a reload of a list that
    // already has items keeps the list on screen.
    body_->setCurrentWidget(model_.loading() && model_.items().empty() ? progress_ : list_);
}

void StartupView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The first show starts loading; later shows reuse what the model already holds.
    if (!model_.loaded()) model_.load();
}
