/*
 * Builds the Analyze screen: a fixed-width FolderPanel on the left (orbit chart, a card with the
 * shown folder's icon, name, path, figures and measuring state, then scrolling Places and path
 * lists) and, on the right, a header (Back, breadcrumbs, mode tabs, disk badge, Measure again)
 * over a stack holding the detail table, the large-files list and a Reading hero. Every widget
 * reads AnalyzeModel and syncs again on its signals, and user actions become model calls such as
 * navigate, go, goBack, setMode, rescan, open and setFocus. The small custom widgets paint through
 * a StillPicture keyed by what they show, so an unchanged state reuses its picture. After each
 * layout pass the panel's lists are refitted through a queued call so that their view starts and
 * ends on whole rows.
 */
#include "Views/Analyze/AnalyzeView.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Models/Analyze/FileCount.h"
#include "Models/Analyze/OrbitLayout.h"
#include "Models/Kit/QtBridge.h"
#include "Models/Status/Monitor.h"
#include "Platform/FileOps.h"
#include "Platform/Gui/IconCache.h"
#include "Views/Analyze/AnalyzeHero.h"
#include "Views/Analyze/Breadcrumbs.h"
#include "Views/Analyze/ChartLayers.h"
#include "Views/Analyze/DetailTable.h"
#include "Views/Analyze/LargeFilesList.h"
#include "Views/Analyze/OrbitChart.h"
#include "Views/Analyze/PathText.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/StillLabel.h"
#include "Views/Kit/StillPicture.h"
#include "Views/Kit/SubTabs.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/TextRoll.h"
#include "Views/Kit/Theme.h"
#include "Views/Status/MetricViews.h"

namespace {

const Rgba badgeAmber{0.95, 0.8, 0.55, 1};

// Lexical only, with no file-system access and no link resolution; trailing slashes are dropped
// except for a lone "/". For example, "/home/u/Docs/../" normalizes to "/home/u/" and ends as
// "/home/u", so a place row and the shown folder compare equal however either was spelled.
std::filesystem::path standardized(const std::filesystem::path& p) {
    std::string s = p.lexically_normal().native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The spacing is absolute, so each value adds that many pixels between characters whatever the
// font size; it is used for the uppercase captions.
QFont spaced(double size, QFont::Weight weight, double spacing) {
    QFont f = Theme::font(size, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// A scroll area whose view may end above its bottom edge: what would show cut through
// there stays clear.
class ShortenedScroll : public QScrollArea {
public:
    // The bottom viewport margin is the strip under the view that shows nothing, so the lists end
    // above the scroll area's own edge.
    int shownMargin() const { return viewportMargins().bottom(); }
    void setShownMargin(int margin) {
        // fitView calls this after every scroll step, and the comparison avoids relaying the
        // viewport when the margin is already right.
        if (viewportMargins().bottom() != margin) setViewportMargins(0, 0, 0, margin);
    }
};

// The round Back button of the header.
class BackButton : public QAbstractButton {
public:
    // Takes no focus; from the keyboard, going back is done by the view's Ctrl+[ shortcut.
    BackButton() {
        setFixedSize(24, 24);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tr("Back"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Normal is fully opaque, pressed is 0.6 and disabled is 0.35. The opacity's hash is the
        // picture key, so each of the three states is painted once and then reused.
        const double opacity = isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.35;
        picture_.paint(p, QRectF(rect()), devicePixelRatioF(), std::hash<double>{}(opacity), [&](QPainter& on) {
            on.setRenderHint(QPainter::Antialiasing);
            on.setOpacity(opacity);
            on.setPen(Qt::NoPen);
            on.setBrush(Theme::white(0.08));
            on.drawEllipse(QRectF(rect()));
            const double s = Symbols::sizeForFont(11);
            // The symbol is sized for an 11-point font and centred in the 24-pixel circle.
            Symbols::paint(on, QStringLiteral("chevron.left"), QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                           Theme::text(), 1.4);
        });
    }

private:
    StillPicture picture_;
};

// The caption sits 8 px in to line up with the rows' symbols. The empty rows widget is returned
// through `rows`, and fill() later replaces its contents; the box's layout owns it.
QWidget* section(const QString& title, QWidget** rows) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = plainLabel(title.toUpper(), spaced(9.5, QFont::Bold, 1), Theme::tertiary());
    caption->setContentsMargins(8, 0, 0, 4);
    column->addWidget(caption);
    *rows = new QWidget;
    auto* list = new QVBoxLayout(*rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    column->addWidget(*rows);
    return box;
}

// Replaces the rows of a section.
void fill(QWidget* box, const std::vector<std::pair<PlaceRow*, std::function<void()>>>& rows) {
    // Only valid for a rows widget made by section(), whose layout is a QVBoxLayout. Deleting each
    // taken item's widget removes the previous rows together with their click connections.
    auto* list = static_cast<QVBoxLayout*>(box->layout());
    while (QLayoutItem* item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [row, action] : rows) {
        // The row is the connection's context, so the action dies with its row the next time
        // fill() runs.
        QObject::connect(row, &QAbstractButton::clicked, row, action);
        list->addWidget(row);
    }
}

}  // namespace

// ---- DiskUsageBadge

DiskUsageBadge::DiskUsageBadge(Monitor& monitor, QWidget* parent) : QWidget(parent), monitor_(monitor) {
    // A 60×8 amber meter beside the "used / total" text. It syncs now so the badge is right before
    // the monitor's first diskChanged.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    meter_ = new Meter(0, Theme::color(badgeAmber));
    meter_->setFixedSize(60, 8);
    label_ = plainLabel({}, Theme::font(11), Theme::secondary());
    row->addWidget(meter_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    connect(&monitor_, &Monitor::diskChanged, this, &DiskUsageBadge::sync);
    sync();
}

// Both byte counts go through formattedBytes and are joined as "used / total".
QString DiskUsageBadge::text(int64_t used, int64_t total) {
    return tr("%1 / %2").arg(toQString(formattedBytes(used)), toQString(formattedBytes(total)));
}

void DiskUsageBadge::sync() {
    const auto& disk = monitor_.disk();
    // A total of zero or less counts as unknown.
    if (disk.total < 1) {
        // Hidden, but keeping its place would leave a gap: it takes no room.
        meter_->hide();
        label_->hide();
        return;
    }
    // Values are set before showing, so a badge that was hidden never appears with stale figures.
    meter_->setFraction(disk.usedFraction());
    label_->setText(text(disk.used(), disk.total));
    meter_->show();
    label_->show();
}

// ---- PlaceRow

PlaceRow::PlaceRow(const QString& symbol, const QString& title, bool selected, double indent, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), selected_(selected), indent_(indent) {
    // The title lives in the button's text, which is what the size hint and painting measure. The
    // row stretches across the width at its hinted height.
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Indent, 8 px pad, 16 px symbol column, 8 px gap, the title's width and an 8 px right pad; the
// height is one text line plus 10. With no indent and a 60 px title, the width is 100.
QSize PlaceRow::sizeHint() const {
    const QFontMetricsF fm(Theme::font(12.5));
    return QSize(int(std::ceil(indent_ + 8 + 16 + 8 + fm.horizontalAdvance(text()) + 8)), int(std::ceil(fm.height() + 10)));
}

// Hover is part of the picture key, so it only needs a repaint.
void PlaceRow::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void PlaceRow::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void PlaceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Selected goes in bit 0 and hover in bit 1 (selected only gives 1, hover only gives 2, both
    // give 3), combined with the title's hash.
    const size_t key = combinedKey({size_t(selected_) | size_t(hovering_) << 1, qHash(text())});
    picture_.paint(p, QRectF(rect()), devicePixelRatioF(), key, [&](QPainter& on) {
        on.setRenderHint(QPainter::Antialiasing);
        // Selected has its own fill and takes precedence over the hover colour.
        if (selected_ || hovering_) {
            on.setPen(Qt::NoPen);
            on.setBrush(selected_ ? Theme::white(0.1) : Theme::cardHover());
            on.drawRoundedRect(QRectF(rect()), 7, 7);
        }
        // The symbol is centred within its 16 px column, and the text starts 24 px further on, is
        // elided to keep an 8 px right pad, and is drawn on one line.
        double x = indent_ + 8;
        const double s = Symbols::sizeForFont(11.5);
        Symbols::paint(on, symbol_, QRectF(x + (16 - s) / 2, (height() - s) / 2, s, s),
                       selected_ ? Theme::color(analyzeGreen) : Theme::secondary());
        x += 16 + 8;
        const QFont font = Theme::font(12.5, selected_ ? QFont::DemiBold : QFont::Normal);
        on.setFont(font);
        on.setPen(selected_ ? Theme::text() : Theme::withOpacity(Theme::text(), 0.8));
        on.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetricsF(font).elidedText(text(), Qt::ElideRight, width() - x - 8));
    });
}

// ---- StatFigure

StatFigure::StatFigure(const QString& label, QWidget* parent)
    : QWidget(parent), label_(label.toUpper()), valueFont_(Theme::font(14, QFont::Bold)),
      labelFont_(spaced(9, QFont::Bold, 0.8)), roll_(this) {
    // The label is upper-cased and drawn under the value; every spring step repaints the rolling
    // value.
    valueFont_.setStyleHint(QFont::SansSerif);
    connect(&roll_, &SpringAnimator::progressChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// An equal value is ignored so a running roll is not restarted. from_ keeps the old text for the
// roll, and a hidden figure changes without motion because paint uses progress 1 when no roll
// runs.
void StatFigure::setValue(const QString& value) {
    if (value == value_) return;
    from_ = value_;
    value_ = value;
    if (isVisible()) roll_.start(Spring::standard());
    updateGeometry();
    update();
}

// Jumps to the final text; at progress 1 the cached picture is used again.
void StatFigure::finishRoll() {
    roll_.stop();
    update();
}

// As wide as the wider of value and label, and as tall as the value line, 1 px and the label line.
QSize StatFigure::sizeHint() const {
    const QFontMetricsF v(valueFont_), l(labelFont_);
    return QSize(int(std::ceil(std::max(v.horizontalAdvance(value_), l.horizontalAdvance(label_)))),
                 int(std::ceil(v.height() + 1 + l.height())));
}

// Matches the 0.75 shrink floor in paintEvent; for example, a 80 px hint may be squeezed to 60 px
// and the value still fits once shrunk.
QSize StatFigure::minimumSizeHint() const {
    const QSize s = sizeHint();
    return QSize(int(s.width() * 0.75), s.height());
}

void StatFigure::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double progress = roll_.isRunning() ? roll_.progress() : 1.0;
    const auto draw = [&](QPainter& on) {
        on.setRenderHint(QPainter::TextAntialiasing);
        QFont font = valueFont_;
        const double full = QFontMetricsF(font).horizontalAdvance(value_);
        // Shrinks down to three quarters of its size rather than wrapping or cutting.
        if (full > width() && full > 0) font.setPointSizeF(font.pointSizeF() * std::max(0.75, width() / full));
        const QFontMetricsF fm(font), base(valueFont_);
        on.setFont(font);
        on.setPen(Theme::text());
        // The clip is the unscaled value line, so text rolling in or out never shows over the
        // label; the baseline stays at the full font's ascent, so shrunk text sits on the same
        // line.
        on.setClipRect(QRectF(0, 0, width(), base.height()));
        TextRoll::paint(on, fm, from_, value_, progress, 0, base.ascent());
        on.setClipping(false);
        on.setFont(labelFont_);
        on.setPen(Theme::tertiary());
        on.drawText(QPointF(0, base.height() + 1 + QFontMetricsF(labelFont_).ascent()), label_);
    };
    // While rolling every frame differs, so it is drawn directly; once settled, it is cached under
    // the value's hash.
    if (progress < 1) {
        draw(p);
        return;
    }
    picture_.paint(p, QRectF(rect()), devicePixelRatioF(), qHash(value_), draw);
}

// ---- FolderPanel

std::vector<FolderPanel::Place> FolderPanel::places(const std::filesystem::path& home) {
    // Candidates in display order; only those FileOps::exists reports are listed, so the Places
    // section's rows vary with the machine.
    const std::vector<Place> all{
        {"/", tr("Whole disk"), QStringLiteral("internaldrive")},
        {home, pathToQString(home.filename()), QStringLiteral("house")},
        {home / "Library", QStringLiteral("Library"), QStringLiteral("building.columns")},
        {home / "Downloads", tr("Downloads"), QStringLiteral("arrow.down.circle")},
        {home / "Documents", tr("Documents"), QStringLiteral("doc")},
        {home / "Developer", QStringLiteral("Developer"), QStringLiteral("hammer")},
        {"/Applications", tr("Applications"), QStringLiteral("square.grid.2x2")},
    };
    std::vector<Place> out;
    for (const Place& p : all)
        if (Platform::FileOps::exists(p.url)) out.push_back(p);
    return out;
}

FolderPanel::FolderPanel(AnalyzeModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The chart's glow reaches past its square: the space above and below is the
    // chart's own, so the glow fades out there instead of being cut at its edge. The
    // panel reaches up to the window's top edge for the same reason, so above the
    // chart lies the screen's top padding too.
    chart_ = new OrbitChart;
    // The fixed height is the space above, the 230 px chart square and the space below, as the
    // margins set.
    constexpr int above = AnalyzeView::topPadding + 10, below = 16;
    chart_->setContentsMargins(0, above, 0, below);
    chart_->setFixedHeight(above + 230 + below);
    column->addWidget(chart_);

    auto* card = new Card(12);
    card_ = card;
    card->contentLayout()->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    icon_ = new QLabel;
    icon_->setFixedSize(28, 28);
    top->addWidget(icon_);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    // A long name is cut inside the card; it never widens the column.
    name_ = new ElidedLabel(Theme::font(14, QFont::Bold), Theme::text());
    pathLabel_ = new ElidedLabel(Theme::font(10, QFont::Normal, Theme::Design::monospaced), Theme::tertiary());
    names->addWidget(name_);
    names->addWidget(pathLabel_);
    top->addLayout(names, 1);
    card->contentLayout()->addLayout(top);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    size_ = new StatFigure(tr("size"));
    items_ = new StatFigure(tr("items"));
    files_ = new StatFigure(tr("files"));
    // The size figure keeps its hinted width; items and files share what is left by equal stretch
    // and may shrink to their minimum hints.
    size_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    figures->addWidget(size_, 0, Qt::AlignTop);
    figures->addWidget(items_, 1, Qt::AlignTop);
    figures->addWidget(files_, 1, Qt::AlignTop);
    card->contentLayout()->addLayout(figures);
    measuringRow_ = new QWidget;
    auto* measuring = new QHBoxLayout(measuringRow_);
    measuring->setContentsMargins(0, 0, 0, 0);
    measuring->setSpacing(6);
    measuring->addWidget(new SpinnerView(Theme::tertiary()));
    measuring_ = plainLabel({}, Theme::font(10.5, QFont::Normal, Theme::Design::monospaced), Theme::tertiary());
    measuring->addWidget(measuring_);
    measuring->addStretch(1);
    card->contentLayout()->addWidget(measuringRow_);
    // Shown only by syncStats, once a listing has found the folder unreadable.
    unreadable_ = plainLabel(tr("Quelto can't read this folder"), Theme::font(10.5), Theme::review());
    card->contentLayout()->addWidget(unreadable_);
    column->addWidget(card);
    column->addSpacing(16);

    // Below the card, the lists take what height is left and scroll in it.
    lists_ = new ShortenedScroll;
    makePlainScrollArea(lists_);
    lists_->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    sections->addWidget(section(tr("Places"), &placesBox_));
    sections->addSpacing(16);
    sections->addWidget(section(tr("You are here"), &pathBox_));
    sections->addStretch(1);
    // Room to scroll a little past the last row, so the rows above it can start whole.
    sections->addSpacing(PlaceRow(QString(), QString(), false, 0).sizeHint().height());
    lists_->setWidget(content);
    // The sky shows through (the scroll area paints its content's background otherwise).
    content->setAutoFillBackground(false);
    column->addWidget(lists_, 1);

    // Resizes and layout requests of either widget queue a fitView(true) through eventFilter.
    content->installEventFilter(this);
    lists_->installEventFilter(this);
    // A scroll step only adjusts where the view ends; it never snaps the start, which would fight
    // the user's scrolling.
    connect(lists_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitView(false); });
    // Chart edits go to the model, whose focusChanged returns through syncFocus, so the chart
    // always shows the model's focus.
    connect(chart_, &OrbitChart::focusEdited, &model_, &AnalyzeModel::setFocus);
    connect(chart_, &OrbitChart::openRequested, this, &FolderPanel::openFocus);
    connect(&model_, &AnalyzeModel::entriesChanged, this, &FolderPanel::syncChart);
    connect(&model_, &AnalyzeModel::subSlicesChanged, this, &FolderPanel::syncChart);
    connect(&model_, &AnalyzeModel::focusChanged, this, &FolderPanel::syncFocus);
    connect(&model_, &AnalyzeModel::pathChanged, this, &FolderPanel::syncFolder);
    connect(&model_, &AnalyzeModel::entriesChanged, this, &FolderPanel::syncStats);
    connect(&model_, &AnalyzeModel::readableChanged, this, &FolderPanel::syncStats);
    // What is known of a folder not listed yet (a new path also syncs the chart).
    const auto listed = [this] {
        syncStats();
        syncFocus();
    };
    connect(&model_, &AnalyzeModel::pathChanged, this, &FolderPanel::syncStats);
    connect(&model_, &AnalyzeModel::modeChanged, this, listed);
    connect(&model_, &AnalyzeModel::listedChanged, this, listed);
    connect(&model_, &AnalyzeModel::readableChanged, this, &FolderPanel::syncFocus);
    // syncFolder already runs syncChart, which runs syncFocus; syncStats completes the first
    // state.
    syncFolder();
    syncChart();
    syncStats();
}

void FolderPanel::syncChart() {
    // The readout depends on the same entries and slices, so focus is synced right after the
    // rings.
    chart_->setRings(OrbitLayout::layout(model_.entries(), model_.subSlices()));
    syncFocus();
}

void FolderPanel::syncFocus() {
    chart_->setChartFocus(model_.focus());
    // Empty once listed; before that, "Searching…" in large-files mode and "Reading…" otherwise.
    const QString waiting = model_.listed()                                   ? QString()
                            : model_.mode() == AnalyzeModel::Mode::largeFiles ? tr("Searching…")
                                                                               : tr("Reading…");
    // The model's path must not be empty: its last element is the folder shown.
    const CenterReadout::Shown shown{model_.path().back(), model_.folderSize(), model_.folderFiles(), waiting};
    chart_->setReadout(CenterReadout::detail(model_.entries(), model_.subSlices(), shown, model_.total(), model_.focus()));
}

// Only entries and slices are looked up and opened; for any other kind of focus only the focus is
// cleared, as it is in all cases afterwards.
void FolderPanel::openFocus(const AnalyzeFocus& focus) {
    // Found afresh: a reload may have removed what the arc stood for.
    if (focus.kind == AnalyzeFocus::Kind::entry) {
        for (const auto& e : model_.entries())
            if (e.url.is(focus.path)) {
                model_.open(e);
                break;
            }
    } else if (focus.kind == AnalyzeFocus::Kind::slice) {
        // Invoked at once so the return leaves both loops when the slice is found.
        [&] {
            for (const auto& [key, slices] : model_.subSlices())
                for (const auto& s : slices)
                    if (s.url.is(focus.path)) return model_.open(s);
        }();
    }
    model_.setFocus(std::nullopt);
}

// Refreshes the card's header, then rebuilds both lists. For a path [/, /home, /home/u], the rows
// are indented 0, 10 and 20 px, the last one is selected with a filled folder, and clicking the
// second calls go(1).
void FolderPanel::syncFolder() {
    const auto& path = model_.path();
    const std::filesystem::path shown = path.back();
    chart_->setShownFolder(shown);
    const QPixmap icon = IconCache::icon(shown);
    // Scaled to 28 logical pixels at the icon's own pixel ratio, keeping aspect.
    icon_->setPixmap(icon.scaled(QSize(28, 28) * icon.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    static_cast<ElidedLabel*>(name_)->setFullText(PathText::folderName(shown));
    static_cast<ElidedLabel*>(pathLabel_)->setFullText(PathText::tilde(shown, model_.home()));

    const std::filesystem::path here = standardized(shown);
    std::vector<std::pair<PlaceRow*, std::function<void()>>> rows;
    for (const Place& place : places(model_.home()))
        rows.push_back({new PlaceRow(place.symbol, place.title, standardized(place.url) == here, 0),
                        [this, url = place.url] { model_.navigate(url); }});
    fill(placesBox_, rows);
    rows.clear();
    for (size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        rows.push_back({new PlaceRow(last ? QStringLiteral("folder.fill") : QStringLiteral("folder"),
                                     PathText::folderName(path[i]), last, double(i) * 10),
                        [this, i] { model_.go(int(i)); }});
    }
    fill(pathBox_, rows);
    // Rebuilding the rows relays the lists, and the queued fitView(true) then scrolls the shown
    // folder into view.
    revealHere_ = true;
    syncChart();
}

void FolderPanel::syncStats() {
    // A folder that cannot be read has no figures: nothing in it is known. Nor has one
    // not listed yet, but what was measured of it: the rows meanwhile are none or another's.
    const auto size = model_.folderSize(), files = model_.folderFiles();
    // Size and files show whenever known, even before listing; items only once the folder is
    // listed and readable. Anything unknown shows a dash.
    const bool listed = model_.listed();
    const QString unknown = QStringLiteral("—");
    size_->setValue(size ? toQString(formattedBytes(*size)) : unknown);
    items_->setValue(listed && model_.readable() ? QString::number(model_.entries().size()) : unknown);
    files_->setValue(files ? FileCount::format(*files) : unknown);
    unreadable_->setVisible(listed && !model_.readable());
    const int pending = model_.pending();
    // The text is kept current even while hidden, so it is right the moment it shows.
    measuringRow_->setVisible(pending >= 1);
    measuring_->setText(tr("measuring %1…").arg(pending));
}

// Uses isHidden rather than isVisible, so this holds even while the panel itself is off screen.
bool FolderPanel::showsMeasuring() const { return !measuringRow_->isHidden(); }

int FolderPanel::shownHeight() const {
    // In panel coordinates, the bottom of what the lists show, above the shortened margin.
    return lists_->y() + lists_->height() - static_cast<ShortenedScroll*>(lists_)->shownMargin();
}

void FolderPanel::fitView(bool relaid) {
    QWidget* content = lists_->widget();
    QScrollBar* bar = lists_->verticalScrollBar();
    const int height = lists_->height();
    if (relaid && content->layout()) {
        content->layout()->activate();
        // Where the view may start: at a section's title or a row, never through one.
        std::vector<int> tops{0};
        for (const QWidget* w : content->findChildren<QWidget*>())
            if (qobject_cast<const PlaceRow*>(w) || w->parentWidget() == content) tops.push_back(w->mapTo(content, QPoint()).y());
        std::sort(tops.begin(), tops.end());
        int want = bar->value(), lowest = 0;
        const QList<PlaceRow*> path = pathRows();
        if (!path.isEmpty()) {
            const PlaceRow* here = path.last();
            const int top = here->mapTo(content, QPoint()).y(), bottom = top + here->height();
            // A new path: its last row, the shown folder, is scrolled into view once the
            // lists are laid out with it; once in view, it stays there.
            if (revealHere_) {
                if (bottom - want > height) want = bottom - height;
                if (top < want) want = top;
                // Until the scroll area has taken the lists' new length, this is tried again.
                if (want <= bar->maximum()) revealHere_ = false;
            }
            // lowest is the highest start that still shows the shown folder's row whole, set only
            // when that row is already fully in view at want.
            if (top >= want && bottom - want <= height) lowest = bottom - height;
        }
        // The start at or below the one wanted, else above it while the shown folder's
        // row stays in view, else the one wanted. The view's end, set below, can only
        // lengthen the range.
        const int max = std::max(0, content->height() - height);
        // For example, with starts {0, 20, 48, 76}, a height of 100 and content of 200 (max 100),
        // want 30 snaps to 48. Want 90 has no start below, so it takes 76 if that is at or past
        // lowest.
        int value = std::min(want, max);
        if (const auto below = std::lower_bound(tops.begin(), tops.end(), want); below != tops.end() && *below <= max)
            value = *below;
        else if (const auto above = std::upper_bound(tops.begin(), tops.end(), value);
                 above != tops.begin() && *std::prev(above) >= lowest)
            value = *std::prev(above);
        bar->setValue(value);
    }
    // Lists too long for the room left, what shows ends below the last row that fits
    // whole, so nothing is cut through (a section's title least of all); the rest
    // scrolls into view.
    const int offset = bar->value();
    // For example, at offset 0 with a height of 100 and row bottoms at 22, 50, 78 and 106, the end
    // is 78 and the margin is 22. When everything fits, the margin is 0.
    int end = height;
    if (content->height() - offset > height) {
        end = 0;
        for (PlaceRow* row : content->findChildren<PlaceRow*>()) {
            const int bottom = row->mapTo(content, QPoint(0, row->height())).y() - offset;
            if (bottom <= height) end = std::max(end, bottom);
        }
    }
    static_cast<ShortenedScroll*>(lists_)->setShownMargin(height - end);
}

bool FolderPanel::eventFilter(QObject* watched, QEvent* e) {
    // A resize reveals the shown folder again, so narrowing or shortening the window does not lose
    // it.
    if (watched == lists_ && e->type() == QEvent::Resize) revealHere_ = true;
    // The lists are laid out afresh (rows came or went, or they were resized).
    if ((watched == lists_ && e->type() == QEvent::Resize) ||
        (watched == lists_->widget() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)))
        QMetaObject::invokeMethod(this, [this] { fitView(true); }, Qt::QueuedConnection);
    // Queued so the refit runs after Qt finishes the layout pass, with the rows' final geometry;
    // each queued call recomputes from the current state.
    return QWidget::eventFilter(watched, e);
}

void FolderPanel::finishAnimations() {
    // Puts the chart, its focus and the three figures straight at their end states.
    chart_->showRevealAt(1);
    chart_->settleFocus();
    for (StatFigure* f : {size_, items_, files_}) f->finishRoll();
}

// findChildren returns the rows of fill()'s latest rebuild, in the order they were created.
QList<PlaceRow*> FolderPanel::placeRows() const { return placesBox_->findChildren<PlaceRow*>(); }
QList<PlaceRow*> FolderPanel::pathRows() const { return pathBox_->findChildren<PlaceRow*>(); }

// ---- AnalyzeView

AnalyzeView::AnalyzeView(AnalyzeModel& model, Monitor& monitor, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 0, 22, 22);
    row->setSpacing(18);
    panel_ = new FolderPanel(model_);
    // The panel's width is fixed; the right column takes the rest of the width.
    panel_->setFixedWidth(250);
    row->addWidget(panel_);

    auto* column = new QVBoxLayout;
    // The header starts topPadding down, while the panel reaches the top edge and puts its chart
    // below the same padding.
    column->setContentsMargins(0, topPadding, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    back_ = new BackButton;
    crumbs_ = new Breadcrumbs(model_);
    // Tabs are keyed by the mode's raw values; any requested value other than large files maps
    // back to folders.
    modes_ = new SubTabs({{rawValue(AnalyzeModel::Mode::folders), tr("Contents")},
                          {rawValue(AnalyzeModel::Mode::largeFiles), tr("Large files")}});
    badge_ = new DiskUsageBadge(monitor);
    measure_ = new SymbolButton(QStringLiteral("arrow.clockwise"), 13);
    measure_->setToolTip(tr("Measure again"));
    header->addWidget(back_, 0, Qt::AlignVCenter);
    header->addWidget(crumbs_, 1, Qt::AlignVCenter);
    header->addSpacing(8);
    header->addWidget(modes_, 0, Qt::AlignVCenter);
    header->addWidget(badge_, 0, Qt::AlignVCenter);
    header->addWidget(measure_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* content = new QWidget;
    contentStack_ = new QStackedLayout(content);
    table_ = new DetailTable(model_);
    largeFiles_ = new LargeFilesList(model_);
    reading_ = new AnalyzeHero(tr("Reading…"), {});
    contentStack_->addWidget(table_);
    contentStack_->addWidget(largeFiles_);
    contentStack_->addWidget(reading_);
    column->addWidget(content, 1);
    row->addLayout(column, 1);

    connect(back_, &QAbstractButton::clicked, this, [this] { model_.goBack(); });
    // Active only while focus is inside this view. The check is needed because the shortcut
    // ignores the Back button's disabled state.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (canGoBack()) model_.goBack();
    });
    connect(measure_, &QAbstractButton::clicked, this, [this] { model_.rescan(); });
    connect(modes_, &SubTabs::selectionRequested, this, [this](const QString& value) {
        model_.setMode(value == rawValue(AnalyzeModel::Mode::largeFiles) ? AnalyzeModel::Mode::largeFiles
                                                                          : AnalyzeModel::Mode::folders);
    });
    // The stack and the Back button depend on the path, the mode, the listing state and the
    // entries, so each of these signals resyncs them.
    connect(&model_, &AnalyzeModel::pathChanged, this, &AnalyzeView::sync);
    connect(&model_, &AnalyzeModel::modeChanged, this, &AnalyzeView::sync);
    connect(&model_, &AnalyzeModel::listingChanged, this, &AnalyzeView::sync);
    connect(&model_, &AnalyzeModel::entriesChanged, this, &AnalyzeView::sync);
    connect(&model_, &AnalyzeModel::listedChanged, this, &AnalyzeView::sync);
    sync();
}

bool AnalyzeView::canGoBack() const {
    // Needs a parent folder in the path and only applies in folders mode; in large-files mode Back
    // stays disabled.
    return model_.path().size() >= 2 && model_.mode() == AnalyzeModel::Mode::folders;
}

void AnalyzeView::sync() {
    back_->setEnabled(canGoBack());
    const bool large = model_.mode() == AnalyzeModel::Mode::largeFiles;
    modes_->setSelection(rawValue(model_.mode()));
    // Before its first listing, an empty table would call the folder empty.
    const bool reading = model_.entries().empty() && (model_.listing() || !model_.listed());
    content_ = large ? Content::largeFiles : reading ? Content::reading : Content::table;
    // The subtitle is kept current even while another page shows.
    reading_->setSubtitle(pathToQString(model_.path().back()));
    contentStack_->setCurrentWidget(content_ == Content::largeFiles ? static_cast<QWidget*>(largeFiles_)
                                     : content_ == Content::reading  ? static_cast<QWidget*>(reading_)
                                                                     : table_);
}

void AnalyzeView::finishAnimations() {
    modes_->finishAnimation();
    panel_->finishAnimations();
    table_->list()->settle();
}

void AnalyzeView::showEvent(QShowEvent*) {
    // The first showing starts the first listing; later ones show what is there.
    if (model_.entries().empty() && !model_.listing()) model_.load();
}
