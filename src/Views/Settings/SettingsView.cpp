/*
 * Builds the settings screen: a title, sub-tabs, and a panel that holds one section view at a time
 * above an unsaved-changes note. setSection destroys the current section widget and builds the
 * chosen one fresh, so each section reads Preferences when it appears. Sections write through
 * Preferences' setters and follow its change signals, so edits made elsewhere show at once. Path
 * lists get paths from a PathPanel, or from the picker installed by setPathPickerForTesting. They
 * add or remove entries through SettingsLogic and rebuild their rows whenever the list's change
 * signal fires.
 */
#include "Views/Settings/SettingsView.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "Core/Permissions.h"
#include "Models/Settings/Preferences.h"
#include "Models/Kit/QtBridge.h"
#include "Platform/Locations.h"
#include "Platform/LoginItemService.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/StillLabel.h"
#include "Views/Kit/SubTabs.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"
#include "Views/Settings/UnsavedNote.h"

using namespace SettingsLogic;

namespace {

// One picker is shared by every view. It stays empty until setPathPickerForTesting sets one, and
// runPicker falls back to the dialog while it is empty.
SettingsView::PathPicker& pickerOverride() {
    static SettingsView::PathPicker picker;
    return picker;
}

// Every label here is a StillLabel. Its colour is set on WindowText, the role a QLabel draws with,
// and its translucent background lets the section's backdrop show through.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* l = new StillLabel(text, parent);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// A container that draws nothing but its background. The background depends on
// the size alone, so it is drawn once per size and copied, a painted rectangle at
// a time, whenever a star passes behind it.
class Backdrop : public QWidget {
public:
    using Paint = void (*)(QPainter&, const QRectF&);
    // paint must draw from the rectangle alone, because its result is reused until the size
    // changes.
    explicit Backdrop(Paint paint, QWidget* parent = nullptr) : QWidget(parent), paint_(paint) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        // Comparing sizes in device pixels means a change of pixel ratio, which changes the pixel
        // size, also redraws the picture.
        if (picture_.size() != pixels) {
            picture_ = QPixmap(pixels);
            picture_.setDevicePixelRatio(ratio);
            picture_.fill(Qt::transparent);
            QPainter on(&picture_);
            paint_(on, QRectF(rect()));
        }
        QPainter p(this);
        // Only the damaged rectangles are copied, and the source rectangle is scaled by the ratio
        // because picture_ is in device pixels. At ratio 2, the region rectangle (10, 4, 20×8)
        // copies picture pixels (20, 8, 40×16).
        for (const QRect& r : event->region())
            p.drawPixmap(r.topLeft(), picture_, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    }

private:
    Paint paint_;
    QPixmap picture_;
};

QWidget* divider(QWidget* parent = nullptr) {
    // A one-pixel strip in the stroke colour, cached by Backdrop like the larger panels.
    auto* line = new Backdrop([](QPainter& p, const QRectF& r) { p.fillRect(r, Theme::stroke()); }, parent);
    line->setFixedHeight(1);
    return line;
}

// The rounded, darkened area a section sits on.
void paintSectionPanel(QPainter& p, const QRectF& r) { paintOutlinedRoundedRect(p, r, 14, Theme::black(0.22)); }

// A group of rows on a faint rounded background, as the platform's grouped forms draw it.
void paintFormGroup(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::stroke(), 1));
    p.setBrush(Theme::white(0.04));
    // The half-pixel inset keeps the one-pixel pen on whole pixels inside the rectangle instead of
    // half outside it.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
}

// The background of a list of paths.
void paintListArea(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::card());
    p.drawRoundedRect(r, 10, 10);
}

// One labelled row of the General section.
QWidget* settingRow(const QString& title, QLabel*& detail, const QString& detailText, QWidget* control) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 12, 8, 12);
    h->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(label(title, Theme::font(13, QFont::DemiBold), Theme::text()));
    // detail is an out parameter: callers keep it to rewrite the text later, or pass a throwaway
    // pointer when they won't.
    detail = label(detailText, Theme::font(11.5), Theme::secondary());
    detail->setWordWrap(true);
    column->addWidget(detail);
    // The text column takes all the spare width through its stretch of 1, and the control keeps
    // its own size at the right.
    h->addLayout(column, 1);
    h->addSpacing(12);
    h->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

QStringList runPicker(bool canChooseFiles, QWidget* parent) {
    // When a picker has been set through setPathPickerForTesting, it replaces the dialog
    // completely, and no window opens.
    if (pickerOverride()) return pickerOverride()(canChooseFiles, parent);
    PathPanel panel(canChooseFiles, parent);
    // A cancelled dialog gives an empty list, which add() treats as nothing chosen.
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.chosen;
}

// One stored path in a list; pressing it selects it.
class PathRow : public QAbstractButton {
public:
    // clipTo is the widget whose rounded rectangle bounds the selection fill. It is read on every
    // selected paint, so it has to outlive the row.
    PathRow(const QString& path, bool selected, QWidget* clipTo, QWidget* parent)
        : QAbstractButton(parent), path_(path), selected_(selected), clipTo_(clipTo) {
        setText(path);
        setFont(Theme::font(13));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The width of 200 is only a hint, and the expanding policy lets the layout stretch the row
    // across the list. The height is one line of text plus 20 pixels.
    QSize sizeHint() const override { return QSize(200, QFontMetrics(font()).height() + 20); }
    void setSelected(bool selected) {
        // Repaints only when the state actually changes.
        if (selected == selected_) return;
        selected_ = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            // Keep the list's rounded corners when the first or last row is selected.
            QPainterPath clip;
            // mapFrom gives clipTo_'s origin in the row's coordinates, so the rounded rectangle
            // lands where the list area stands relative to this row.
            const QPoint off = mapFrom(clipTo_, QPoint(0, 0));
            clip.addRoundedRect(QRectF(clipTo_->rect()).translated(off), 10, 10);
            p.setClipPath(clip);
            p.fillRect(rect(), Theme::cardHover());
            // Only the fill is clipped. The icons and the text draw unclipped.
            p.setClipping(false);
        }
        const double icon = Symbols::sizeForFont(13);
        double x = 14;
        Symbols::paint(p, QStringLiteral("folder"), QRectF(x, (height() - icon) / 2, icon, icon), Theme::secondary());
        x += icon + 8;
        // Right edge of the text. When the row is selected, the checkmark takes another icon width
        // plus 8 pixels from it.
        double right = width() - 14;
        if (selected_) {
            Symbols::paint(p, QStringLiteral("checkmark"), QRectF(right - icon, (height() - icon) / 2, icon, icon),
                           Theme::text(), 1.3);
            right -= icon + 8;
        }
        p.setPen(Theme::text());
        // A middle cut keeps both the start of the path and its last folder visible in the room
        // between the icons.
        const QString shown = fontMetrics().elidedText(path_, Qt::ElideMiddle, int(right - x));
        p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

private:
    QString path_;
    bool selected_;
    QWidget* clipTo_;
};

}  // namespace

// ---- PathPanel

PathPanel::PathPanel(bool canChooseFiles, QWidget* parent) : QFileDialog(parent), canChooseFiles_(canChooseFiles) {
    // Qt's own dialog is built from widgets, so the findChildren call below can reach its item
    // views.
    setOption(QFileDialog::DontUseNativeDialog);
    // The folder mode refuses a selected file; the files mode takes folders too
    // (accept() below keeps whatever is selected).
    setFileMode(canChooseFiles ? QFileDialog::ExistingFiles : QFileDialog::Directory);
    // In folder mode the view lists directories only. In files mode it lists files as well.
    setOption(QFileDialog::ShowDirsOnly, !canChooseFiles);
    setDirectory(QDir::homePath());
    // Lets several entries be picked at once in either mode.
    for (auto* view : findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Overrides accept to filter the selection before the dialog closes.
void PathPanel::accept() {
    QStringList picked;
    for (const QString& path : selectedFiles()) {
        const QFileInfo info(path);
        // Entries that do not exist are dropped, and in folder mode so is anything that is not a
        // directory.
        if (!info.exists()) continue;
        if (!canChooseFiles_ && !info.isDir()) continue;
        // Stored as absolute paths with ".", ".." and doubled separators removed.
        picked.append(QDir::cleanPath(info.absoluteFilePath()));
    }
    // With nothing usable left, the dialog stays open and chosen keeps its earlier value.
    if (picked.isEmpty()) return;
    chosen = picked;
    QDialog::accept();
}

// ---- SettingsView

SettingsView::SettingsView(Preferences& prefs, QWidget* parent)
    : SettingsView(prefs, Platform::LoginItemService::mainApp(), parent) {}

SettingsView::SettingsView(Preferences& prefs, Platform::LoginItemService& loginItem, QWidget* parent)
    : QWidget(parent), prefs_(prefs), loginItem_(loginItem) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    // The content column grows no wider than 850 pixels on a wide window.
    column->setMaximumWidth(850);
    outer->addWidget(column);

    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(32, 24, 32, 28);
    v->setSpacing(18);
    v->addWidget(label(tr("Settings"), Theme::font(28, QFont::DemiBold, Theme::Design::rounded), Theme::text()));

    QList<SubTabs::Item> items;
    for (SettingsSection s : allSections) items.append({rawValue(s), title(s)});
    tabs_ = new SubTabs(items);
    // Tabs are keyed by each section's raw value, and a request maps that value back to a section.
    // A value that maps to no section is ignored.
    connect(tabs_, &SubTabs::selectionRequested, this, [this](const QString& raw) {
        if (auto s = settingsSectionFromRawValue(raw)) setSection(*s);
    });
    v->addWidget(tabs_, 0, Qt::AlignLeft);

    // panel_ draws the dark rounded background, and its layout holds the current section view
    // above the unsaved note.
    panel_ = new Backdrop(paintSectionPanel);
    panelLayout_ = new QVBoxLayout(panel_);
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    v->addWidget(panel_, 1);

    // The failed write may have come from another screen.
    unsaved_ = new UnsavedNote(prefs_, panel_);
    unsaved_->setContentsMargins(20, 0, 20, 16);
    // Added first, the note stays last, because setSection inserts each section view at index 0
    // above it.
    panelLayout_->addWidget(unsaved_);

    // The starting section is built through the same path as a tab change.
    setSection(section_);
}

void SettingsView::setSection(SettingsSection section) {
    section_ = section;
    // Keeps the highlighted tab in step when the change comes from code rather than from the tabs.
    tabs_->setSelection(rawValue(section));
    // Destroying the old view also drops its connections to Preferences. Each section is then
    // built fresh, so every visit reads the current values.
    delete sectionView_;
    switch (section) {
    case SettingsSection::general: sectionView_ = new GeneralSettings(prefs_, loginItem_); break;
    case SettingsSection::menuBar: sectionView_ = new MenuBarSettings(prefs_); break;
    case SettingsSection::protected_: sectionView_ = new PathListSettings(prefs_, PathList::protectedPaths); break;
    case SettingsSection::projects: sectionView_ = new PathListSettings(prefs_, PathList::projectRoots); break;
    }
    // Index 0 places the section above the unsaved note, and a stretch of 1 gives it the panel's
    // spare height.
    panelLayout_->insertWidget(0, sectionView_, 1);
}

// Replaces the picker for every SettingsView. Passing an empty function brings back the dialog,
// because runPicker only uses a picker that is set.
void SettingsView::setPathPickerForTesting(PathPicker picker) { pickerOverride() = std::move(picker); }

// ---- GeneralSettings

GeneralSettings::GeneralSettings(Preferences& prefs, Platform::LoginItemService& loginItem, QWidget* parent)
    : QWidget(parent), prefs_(prefs), loginItem_(loginItem) {
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(6, 0, 6, 0);
    column->setSpacing(0);

    login_ = new Switch;
    // The login state is read once here. From then on showLogin sets both the switch and its
    // detail line.
    const LoginSwitch initial = readLoginSwitch(loginItem_);
    column->addWidget(settingRow(tr("Open at login"), loginDetail_, SettingsLogic::loginDetail(initial.loginNeedsApproval), login_));
    showLogin(initial);
    // The switch and the detail show the state that flipLoginSwitch returns, not the value that
    // was clicked.
    connect(login_, &QAbstractButton::clicked, this, [this](bool on) { showLogin(flipLoginSwitch(on, loginItem_)); });
    column->addWidget(divider());

    // Rows whose detail is never updated share this throwaway pointer, and each settingRow call
    // overwrites it.
    QLabel* unused = nullptr;
    dryRun_ = new Switch;
    dryRun_->setCheckedImmediately(prefs_.dryRun());
    column->addWidget(settingRow(tr("Preview mode"), unused,
                                 tr("Scans run as usual, but nothing is deleted. Useful to see what Quelto would free."),
                                 dryRun_));
    // A click only writes the preference. The dryRunChanged connection below then sets the switch
    // from the stored value.
    connect(dryRun_, &QAbstractButton::clicked, this, [this](bool on) { prefs_.setDryRun(on); });
    column->addWidget(divider());

    alwaysTrash_ = new Switch;
    alwaysTrash_->setCheckedImmediately(prefs_.alwaysTrash());
    column->addWidget(settingRow(tr("Always use the Trash"), alwaysTrashDetail_,
                                 SettingsLogic::alwaysTrashDetail(prefs_.alwaysTrash()), alwaysTrash_));
    connect(alwaysTrash_, &QAbstractButton::clicked, this, [this](bool on) { prefs_.setAlwaysTrash(on); });
    column->addWidget(divider());

    sounds_ = new Switch;
    sounds_->setCheckedImmediately(prefs_.sounds());
    column->addWidget(settingRow(tr("Sound"), unused, tr("A soft, spacey sound when a clean is done."), sounds_));
    connect(sounds_, &QAbstractButton::clicked, this, [this](bool on) { prefs_.setSounds(on); });
    column->addWidget(divider());

    auto* daysControl = new QWidget;
    auto* dh = new QHBoxLayout(daysControl);
    dh->setContentsMargins(0, 0, 0, 0);
    dh->setSpacing(6);
    days_ = label({}, Theme::font(12, QFont::Medium, Theme::Design::monospaced), Theme::text());
    stepper_ = new Stepper;
    dh->addWidget(days_);
    dh->addWidget(stepper_);
    column->addWidget(settingRow(tr("Old projects"), unused,
                                 tr("Projects untouched for this long have their build files selected automatically."),
                                 daysControl));
    // The stepper reports a delta. step() writes the new value, and staleProjectDaysChanged brings
    // it back through showDays.
    connect(stepper_, &Stepper::stepped, this, &GeneralSettings::step);
    // Also decides which stepper directions start enabled.
    showDays(prefs_.staleProjectDays());
    column->addWidget(divider());

    fdaButton_ = new PillButton(tr("Open Settings"), PillButtonStyle::Kind::secondary);
    column->addWidget(settingRow(tr("Full Disk Access"), fdaDetail_,
                                 SettingsLogic::fullDiskAccessDetail(Permissions::hasFullDiskAccess()), fdaButton_));
    connect(fdaButton_, &QPushButton::clicked, this, [] { Permissions::openFullDiskAccessSettings(); });

    // Other writers of the same settings (the menu-bar panel) show here at once.
    connect(&prefs_, &Preferences::dryRunChanged, dryRun_, [this](bool on) { dryRun_->setChecked(on); });
    // Unlike the other switches, this one also rewrites its detail line when the value changes.
    connect(&prefs_, &Preferences::alwaysTrashChanged, this, [this](bool on) {
        alwaysTrash_->setChecked(on);
        alwaysTrashDetail_->setText(SettingsLogic::alwaysTrashDetail(on));
    });
    connect(&prefs_, &Preferences::soundsChanged, sounds_, [this](bool on) { sounds_->setChecked(on); });
    connect(&prefs_, &Preferences::staleProjectDaysChanged, this, &GeneralSettings::showDays);

    auto* card = Card::wrap(rows, 8);
    auto* content = new QWidget;
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(18, 18, 18, 18);
    cv->addWidget(card);
    cv->addStretch(1);
    auto* scroll = makeTransparentScrollArea(content, false);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(scroll);
}

// Runs each time the widget is shown, not only when it is built, so access granted in the meantime
// shows up.
void GeneralSettings::showEvent(QShowEvent*) {
    fdaDetail_->setText(SettingsLogic::fullDiskAccessDetail(Permissions::hasFullDiskAccess()));
}

void GeneralSettings::showLogin(const LoginSwitch& state) {
    login_->setChecked(state.launchAtLogin);
    loginDetail_->setText(SettingsLogic::loginDetail(state.loginNeedsApproval));
}

void GeneralSettings::showDays(int days) {
    days_->setText(staleDaysText(days));
    // The first flag is true below the maximum and the second above the minimum, so each end
    // disables one direction.
    stepper_->setCanStep(days < staleDaysMaximum, days > staleDaysMinimum);
}

void GeneralSettings::step(int delta) {
    const int current = prefs_.staleProjectDays();
    int next = current + delta;
    // A stored value outside the range comes back into it at its near end.
    if (delta > 0) next = current >= staleDaysMaximum ? current : std::clamp(next, staleDaysMinimum, staleDaysMaximum);
    else next = current <= staleDaysMinimum ? current : std::clamp(next, staleDaysMinimum, staleDaysMaximum);
    // Writes only when the value actually moves.
    if (next != current) prefs_.setStaleProjectDays(next);
}

// ---- MenuBarSettings

MenuBarSettings::MenuBarSettings(Preferences& prefs, QWidget* parent) : QWidget(parent), prefs_(prefs) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 22, 24, 22);
    v->setSpacing(8);
    auto* header = label(tr("Show in the menu bar"), Theme::font(13, QFont::DemiBold), Theme::text());
    header->setContentsMargins(4, 0, 0, 2);
    v->addWidget(header);

    auto* group = new Backdrop(paintFormGroup);
    auto* g = new QVBoxLayout(group);
    g->setContentsMargins(12, 2, 12, 2);
    g->setSpacing(0);
    bool first = true;
    for (MenuBarMetric metric : MenuBarMetrics::allCases) {
        // A divider goes between rows, never before the first one.
        if (!first) g->addWidget(divider());
        first = false;
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 7, 0, 7);
        h->setSpacing(10);
        auto* icon = new QLabel;
        // The pixmap is rendered for this widget's device pixel ratio, 16 pixels wide inside an
        // 18-pixel box.
        icon->setPixmap(Symbols::pixmap(metricSymbol(metric), 16, Theme::secondary(), 1.0, devicePixelRatioF()));
        icon->setFixedSize(18, 18);
        icon->setAlignment(Qt::AlignCenter);
        h->addWidget(icon);
        h->addWidget(label(title(metric), Theme::font(13), Theme::text()), 1);
        auto* sw = new Switch;
        h->addWidget(sw);
        // switches_ follows the order of MenuBarMetrics::allCases, and showMetrics and the initial
        // loop rely on index i meaning allCases[i].
        switches_.append(sw);
        // metric is captured by value, so each switch toggles its own metric.
        connect(sw, &QAbstractButton::clicked, this, [this, metric](bool on) { toggleMetric(prefs_, metric, on); });
        g->addWidget(row);
    }
    v->addWidget(group);
    auto* footer = label(tr("With nothing ticked, Quelto shows just its icon. Click it for the full status panel."),
                         Theme::font(11), Theme::secondary());
    footer->setWordWrap(true);
    footer->setContentsMargins(4, 2, 0, 0);
    v->addWidget(footer);
    v->addStretch(1);

    // Initial states are set once every row exists. Later changes from any writer arrive through
    // menuBarMetricsChanged.
    for (int i = 0; i < switches_.size(); ++i)
        switches_[i]->setCheckedImmediately(prefs_.menuBarMetrics().contains(MenuBarMetrics::allCases[i]));
    connect(&prefs_, &Preferences::menuBarMetricsChanged, this, &MenuBarSettings::showMetrics);
}

void MenuBarSettings::showMetrics() {
    const auto chosen = prefs_.menuBarMetrics();
    for (int i = 0; i < switches_.size(); ++i) switches_[i]->setChecked(chosen.contains(MenuBarMetrics::allCases[i]));
}

// Uses the metric's enum value as an index into switches_. QList::value returns null for an index
// outside the list.
Switch* MenuBarSettings::metricSwitch(MenuBarMetric metric) const { return switches_.value(static_cast<int>(metric)); }

// ---- PathListSettings

PathListSettings::PathListSettings(Preferences& prefs, PathList list, QWidget* parent)
    : QWidget(parent), prefs_(prefs), list_(list) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    auto* explain = label(explanation(list), Theme::font(13), Theme::secondary());
    explain->setWordWrap(true);
    v->addWidget(explain);

    listArea_ = new Backdrop(paintListArea);
    auto* areaLayout = new QVBoxLayout(listArea_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    rows_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll_ = makeTransparentScrollArea(rows_, true);
    areaLayout->addWidget(scroll_);
    // empty_ and scroll_ share the list area, and rebuild shows exactly one of them.
    empty_ = label(tr("No folders added yet"), Theme::font(13), Theme::tertiary());
    empty_->setAlignment(Qt::AlignCenter);
    areaLayout->addWidget(empty_);
    v->addWidget(listArea_, 1);
    // refusal_ stays hidden until an add refuses some paths.
    refusal_ = label({}, Theme::font(12), Theme::review());
    refusal_->setWordWrap(true);
    refusal_->hide();
    v->addWidget(refusal_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    addButton_ = new BorderedButton(tr("Add folder…"), QStringLiteral("plus"));
    removeButton_ = new BorderedButton(tr("Remove"), QStringLiteral("minus"));
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch(1);
    v->addLayout(buttons);
    connect(addButton_, &QPushButton::clicked, this, &PathListSettings::add);
    connect(removeButton_, &QPushButton::clicked, this, &PathListSettings::removeSelection);

    // Listens only to the change signal of the list this view shows, so its rows rebuild after any
    // write to that list, from here or elsewhere.
    auto changed = list_ == PathList::protectedPaths ? &Preferences::protectedPathsChanged : &Preferences::projectRootsChanged;
    connect(&prefs_, changed, this, &PathListSettings::rebuild);
    rebuild();
}

// Reads the same source rebuild uses, so it matches the rows on screen.
QStringList PathListSettings::shownRows() const { return paths(prefs_, list_); }

void PathListSettings::select(const QString& entry) {
    selection_ = entry;
    // Every button in the rows is a path row.
    for (auto* button : rows_->findChildren<QAbstractButton*>())
        static_cast<PathRow*>(button)->setSelected(button->text() == entry);
    // Any selection enables Remove. rebuild later derives this again from selection_.
    removeButton_->setEnabled(true);
}

void PathListSettings::add() {
    const QStringList chosen = runPicker(canChooseFiles(list_), this);
    if (chosen.isEmpty()) return;
    // Accepted paths are written to Preferences inside addChosenPaths, so the rows update through
    // the change signal rather than here.
    const QStringList refused = addChosenPaths(prefs_, list_, chosen, pathToQString(Platform::Locations::home()));
    refusal_->setText(refusedPathsText(refused));
    // A later add that refuses nothing hides the message again.
    refusal_->setVisible(!refused.isEmpty());
}

void PathListSettings::removeSelection() {
    removeSelected(prefs_, list_, selection_);
    rebuild();
}

void PathListSettings::rebuild() {
    // Taking item 0 until none is left empties the layout of rows, dividers and the stretch alike.
    // Each layout item is deleted at once, while its widget is deleted later so it is never
    // destroyed while handling one of its own events.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden and unparented now, so the row leaves the list before its deferred deletion.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const QStringList entries = paths(prefs_, list_);
    for (const QString& entry : entries) {
        // A row starts selected when its entry equals the kept selection, so the selection
        // survives a rebuild.
        auto* row = new PathRow(entry, selection_ && *selection_ == entry, listArea_, rows_);
        // entry is captured by value, so each row selects its own path.
        connect(row, &QAbstractButton::clicked, this, [this, entry] { select(entry); });
        rowsLayout_->addWidget(row);
        // Every row, the last one included, gets a divider beneath it.
        rowsLayout_->addWidget(divider(rows_));
    }
    // The stretch keeps the rows at the top when they don't fill the area.
    rowsLayout_->addStretch(1);
    scroll_->setVisible(!entries.isEmpty());
    empty_->setVisible(entries.isEmpty());
    // Remove stays enabled after a rebuild only while a selection is kept.
    removeButton_->setEnabled(selection_.has_value());
}
