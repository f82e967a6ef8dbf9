/*
 * Builds the app-updates screen: a hero page for the idle, checking, up-to-date and failed states,
 * and a list page of available updates. UpdatesScreenState::of derives the state from the model,
 * and UpdatesView::sync shows exactly one of the two pages and fills it. UpdateRows turns each
 * update into a Row (texts, button, working flag) through describe, used both to size and to paint
 * rows; all rows take the height the longest message needs. A spinner clock repaints only the
 * working rows while any update works and the list is visible. A click that lands on a row's
 * button asks the model to apply that update.
 */
#include "Views/Apps/UpdatesView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

#include "Models/Kit/QtBridge.h"
#include "Models/Window/AppTab.h"
#include "Platform/Gui/IconCache.h"
#include "Views/Clean/BlackHole.h"
#include "Views/Clean/HeroColumn.h"
#include "Views/Clean/HeroText.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/Theme.h"
#include "Views/Kit/WindowActions.h"
#include "Models/Kit/Localization.h"

namespace {
using Source = AppUpdates::Source;
// Layout in pixels: card padding, icon side, gap between text lines and gap between the name and
// its source chip.
constexpr double padding = 12, iconSide = 34, lineGap = 3, chipGap = 6;
constexpr int maxMessageLines = 2;
}  // namespace

// ---- UpdatesScreenState

UpdatesScreenState UpdatesScreenState::of(const UpdatesModel& model) {
    UpdatesScreenState s;
    // A check in progress, or none done yet, keeps the hero page; while checking no button shows.
    if (model.checking() || !model.checked()) {
        s.kind = model.checking() ? Kind::checking : Kind::idle;
        s.title = model.checking() ? UpdatesView::tr("Checking for updates…") : UpdatesView::tr("App updates");
        s.subtitle = UpdatesView::tr("Homebrew casks, the App Store and developer feeds");
        s.spinning = model.checking();
        s.button = model.checking() ? Button::none : Button::check;
    } else if (!model.updates().empty()) {
        s.kind = Kind::list;
        s.button = Button::none;
    } else if (model.answered() && model.unchecked().isEmpty()) {
        s.kind = Kind::upToDate;
        s.title = UpdatesView::tr("Everything is up to date");
        s.open = 0.5;
        s.button = Button::checkAgain;
    } else {
        // Nothing newer among what answered is no all-clear while something did not.
        s.kind = Kind::failed;
        // Some answers with some gaps, or no answer at all, choose between the two failure titles.
        s.title = model.answered() ? UpdatesView::tr("Some apps couldn't be checked")
                                   : UpdatesView::tr("Couldn't check for updates");
        s.subtitle = someOf(model.unchecked(), heroLines);
        s.button = Button::checkAgain;
    }
    return s;
}

QString UpdatesScreenState::someOf(const QStringList& lines, int most) {
    // One line for the rest rather than a line that shows only that more exist.
    const int shown = lines.size() <= most ? int(lines.size()) : most - 1;
    QString text = lines.mid(0, shown).join(QLatin1Char('\n'));
    if (shown < lines.size()) text += QLatin1Char('\n') + counted("and %n others", qlonglong(lines.size() - shown));
    return text;
}

// ---- UpdateRows

UpdateRows::UpdateRows(UpdatesModel& model, QWidget* parent)
    : RowList({64, 8, 0}, parent), model_(model), spin_([this] {
          // Each spinner tick repaints only the rows whose update is working.
          for (int i = 0; i < count(); ++i)
              if (model_.isWorking(model_.updates()[size_t(i)])) updateRow(i);
      }) {
    name_ = Theme::font(13, QFont::DemiBold);
    versions_ = Theme::font(11.5, QFont::Normal, Theme::Design::monospaced);
    message_ = Theme::font(11);
    // Updates, working state and messages can each change the texts and the row height, so each
    // runs a full refresh.
    connect(&model_, &UpdatesModel::updatesChanged, this, &UpdateRows::refresh);
    connect(&model_, &UpdatesModel::workingChanged, this, &UpdateRows::refresh);
    connect(&model_, &UpdatesModel::messagesChanged, this, &UpdateRows::refresh);
    refresh();
}

UpdateRows::Row UpdateRows::describe(const UpdatesModel& model, const UpdatesModel::Update& u) {
    Row r;
    r.name = toQString(u.name);
    r.source = toQString(AppUpdates::title(u.source));
    r.versions = toQString(u.installed) + QStringLiteral("  →  ") + toQString(u.available);
    // A message from the model takes precedence over the fixed in-app instruction.
    if (const auto m = model.messages().find(u.key()); m != model.messages().end()) {
        r.message = m->second;
    } else if (u.source == Source::inApp) {
        r.message = tr("Homebrew cannot update this app; use its own updater.");
        // The instruction flag makes the text paint in the secondary colour instead of the review
        // colour used for model messages.
        r.messageIsInstruction = true;
    }
    r.working = model.isWorking(u);
    // A working update gets no button; its row shows the spinner in that place.
    if (!r.working) {
        switch (u.source) {
            case Source::homebrew: r.button = tr("Update"); break;
            case Source::appStore: r.button = tr("App Store"); break;
            case Source::sparkle:
            case Source::inApp: r.button = tr("Open app"); break;
        }
        // Only the Homebrew update is drawn as the primary button.
        r.primary = u.source == Source::homebrew;
    }
    return r;
}

// Rows are as tall as the row with the most message lines needs.
int UpdateRows::rowHeightFor() const {
    // The name line is as tall as the taller of the name font and a source chip.
    const double name = std::max(QFontMetricsF(name_).height(), Chip::size(QStringLiteral("X")).height());
    const double text = name + lineGap + QFontMetricsF(versions_).height();
    // Only the card's width matters for wrapping; its height of 100 is never used to compute the
    // text width.
    const QRectF card(0, 0, viewport()->width() - 2 * geometry().padding, 100);
    int lines = 0;
    for (const auto& u : model_.updates()) {
        // Most rows have no message: only those are described and laid out.
        if (u.source != Source::inApp && !model_.messages().count(u.key())) continue;
        const Row r = describe(model_, u);
        lines = std::max(lines, int(wrappedLines(r.message, message_, textWidth(card, r), maxMessageLines).size()));
        // Once a message reaches the cap no row can need more, so the scan stops.
        if (lines == maxMessageLines) break;
    }
    // With two message lines the text block grows by 3 px plus two message line heights; with none
    // it stays the name and version lines.
    const double withMessage = text + (lines ? lineGap + lines * QFontMetricsF(message_).height() : 0);
    // The row is 24 px of padding plus the tallest of the 34 px icon, the text block and a pill
    // button, rounded up.
    return int(std::ceil(2 * padding + std::max(iconSide, std::max(withMessage, PillButtonStyle::size("X").height()))));
}

double UpdateRows::textWidth(const QRectF& card, const Row& row) const {
    // Text ends before the spinner when working, otherwise before the button.
    const double right = row.working ? card.right() - padding - Spinner::side : buttonIn(card, row).left();
    // Text starts 12 + 34 + 12 = 58 px into the card and stops 12 px short of the right edge found
    // above; the width is never negative.
    return std::max(0.0, right - 12 - (card.left() + padding + iconSide + 12));
}

void UpdateRows::refresh() {
    // The height is set before the count, and refreshing also starts or stops the spinner.
    setRowHeight(rowHeightFor());
    setCount(int(model_.updates().size()));
    syncSpinner();
}

void UpdateRows::syncSpinner() {
    // The spinner runs only while some update is working and the list is visible.
    const bool any = !model_.working().empty() && isVisible();
    spin_.run(any);
}

void UpdateRows::showEvent(QShowEvent* e) {
    RowList::showEvent(e);
    syncSpinner();
}

void UpdateRows::hideEvent(QHideEvent* e) {
    RowList::hideEvent(e);
    spin_.run(false);
}

void UpdateRows::resizeEvent(QResizeEvent* e) {
    RowList::resizeEvent(e);
    // A new width changes how messages wrap, so the row height is computed again.
    setRowHeight(rowHeightFor());
}

QRectF UpdateRows::buttonIn(const QRectF& card, const Row& row) const {
    // Working rows have no button, so their rect is empty.
    if (row.working) return {};
    const QSizeF s = PillButtonStyle::size(row.button);
    // The button is right-aligned inside the padding and centred vertically in the card.
    return QRectF(card.right() - padding - s.width(), card.top() + (card.height() - s.height()) / 2, s.width(), s.height());
}

QRect UpdateRows::buttonRect(int index) const {
    const QRect r = rowRect(index);
    // A row whose rect is invalid has no button rect either.
    if (!r.isValid()) return {};
    return buttonIn(QRectF(r), row(index)).toAlignedRect();
}

void UpdateRows::paintRow(QPainter& p, int index, const QRect& rect) {
    const UpdatesModel::Update& update = model_.updates().at(size_t(index));
    const Row r = describe(model_, update);
    // The row looks pressed while the control held on it is its button.
    const bool pressed = heldControl(index) == onButton;
    // The key mixes the app path, all shown texts, the spinner step (plus one, so step 0 differs
    // from not working), the pressed flag and the width in separate bit shifts, so ticks, presses
    // and resizes redraw the cached row.
    const size_t key = std::hash<std::string>{}(update.app.native()) ^
                       std::hash<QString>{}(r.name + r.source + r.versions + r.message + r.button) * 31 ^
                       size_t(r.working ? spin_.step() + 1 : 0) << 8 ^ size_t(pressed) << 16 ^ size_t(rect.width()) << 20;
    paintFromPicture(p, index, rect, key, [&](QPainter& on) {
        on.setRenderHint(QPainter::Antialiasing);
        const QRectF card(0, 0, rect.width(), rect.height());
        CardModifier::paint(on, card);
        IconCache::draw(on, QRectF(padding, (card.height() - iconSide) / 2, iconSide, iconSide), update.app);

        if (r.working) {
            const double side = Spinner::side;
            Spinner::paint(on, QRectF(card.right() - padding - side, (card.height() - side) / 2, side, side),
                           Theme::secondary(), spin_.step());
        } else {
            PillButtonStyle{r.primary ? PillButtonStyle::Kind::primary : PillButtonStyle::Kind::secondary}.paint(
                on, buttonIn(card, r), r.button, true, pressed ? 1.0 : 0.0);
        }
        const double left = padding + iconSide + 12, width = textWidth(card, r);

        const QFontMetricsF nameMetrics(name_), versionMetrics(versions_), messageMetrics(message_);
        const QSizeF chip = Chip::size(r.source);
        const double nameLine = std::max(nameMetrics.height(), chip.height());
        // The message wraps to the text width and stops at two lines.
        const QStringList message = r.message.isEmpty() ? QStringList() : wrappedLines(r.message, message_, width, maxMessageLines);
        const double total = nameLine + lineGap + versionMetrics.height() +
                             (message.isEmpty() ? 0 : lineGap + message.size() * messageMetrics.height());
        // The whole text block is centred vertically in the card.
        double y = (card.height() - total) / 2;

        // The name leaves room for the source chip and its gap after it.
        const double nameRoom = std::max(0.0, width - chip.width() - chipGap);
        const QString name = nameMetrics.elidedText(r.name, Qt::ElideRight, nameRoom);
        on.setFont(name_);
        on.setPen(Theme::text());
        on.drawText(QRectF(left, y, nameRoom, nameLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        // The chip follows the elided name's actual width and is centred in the name line.
        Chip::paint(on, QPointF(left + nameMetrics.horizontalAdvance(name) + chipGap, y + (nameLine - chip.height()) / 2),
                    r.source, Theme::secondary());
        y += nameLine + lineGap;

        on.setFont(versions_);
        on.setPen(Theme::secondary());
        on.drawText(QRectF(left, y, width, versionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    versionMetrics.elidedText(r.versions, Qt::ElideRight, width));
        y += versionMetrics.height() + lineGap;

        on.setFont(message_);
        // Instructions paint in the secondary colour, model messages in the review colour.
        on.setPen(r.messageIsInstruction ? Theme::secondary() : Theme::review());
        for (const QString& line : message) {
            on.drawText(QRectF(left, y, width, messageMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        line);
            y += messageMetrics.height();
        }
    });
}

// The button pressed looks pressed until the release.
void UpdateRows::mousePressEvent(QMouseEvent* e) {
    RowList::mousePressEvent(e);
    // The row under the press is repainted at once so its button draws pressed.
    updateRow(rowAt(e->position().toPoint()));
}

void UpdateRows::mouseReleaseEvent(QMouseEvent* e) {
    RowList::mouseReleaseEvent(e);
    // The whole viewport repaints on release, because the pointer may have left the pressed row.
    viewport()->update();
}

std::string UpdateRows::rowKey(int index) const {
    return index < int(model_.updates().size()) ? model_.updates()[size_t(index)].key() : std::string();
}

int UpdateRows::controlAt(int index, QPoint inRow) const {
    // inRow is relative to the row, so the row's top-left is added to compare it with the button
    // rect in viewport coordinates.
    return buttonRect(index).contains(inRow + rowRect(index).topLeft()) ? onButton : 0;
}

void UpdateRows::rowClicked(int index, QPoint inRow, Qt::MouseButton button) {
    if (button != Qt::LeftButton || index >= int(model_.updates().size())) return;
    // Only a left click that lands on the button applies the update; clicks elsewhere on the row
    // do nothing.
    if (controlAt(index, inRow) == onButton) model_.apply(model_.updates()[size_t(index)]);
}

// ---- UpdatesView

UpdatesView::UpdatesView(UpdatesModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* pages = new QVBoxLayout(this);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);

    heroPage_ = new QWidget;
    HeroColumn column(heroPage_, heroSize, Theme::color(glow(AppTab::apps)), 22, 40);
    hero_ = column.hole();
    text_ = new HeroText;
    column.add(text_);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    check_ = new PillButton(tr("Check for updates"), PillButtonStyle::Kind::primary);
    checkAgain_ = new PillButton(tr("Check again"), PillButtonStyle::Kind::secondary);
    // The first check button takes the window's default action role.
    WindowActions::setRole(check_, WindowActions::Role::defaultAction);
    row->addStretch(1);
    row->addWidget(check_);
    row->addWidget(checkAgain_);
    row->addStretch(1);
    // The row keeps its height while a check runs without a button, so the hero stays put.
    buttons->setFixedHeight(check_->sizeHint().height());
    column.add(buttons);
    pages->addWidget(heroPage_);

    listPage_ = new QWidget;
    auto* list = new QVBoxLayout(listPage_);
    list->setContentsMargins(24, 24, 24, 24);
    list->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    count_ = plainLabel({}, Theme::font(18, QFont::Bold), Theme::text());
    header->addWidget(count_);
    header->addStretch(1);
    listCheckAgain_ = new PillButton(tr("Check again"), PillButtonStyle::Kind::secondary);
    updateAll_ = new PillButton(tr("Update all Homebrew"), PillButtonStyle::Kind::primary);
    header->addWidget(listCheckAgain_);
    header->addWidget(updateAll_);
    list->addLayout(header);
    note_ = plainLabel({}, Theme::font(11), Theme::review());
    note_->setWordWrap(true);
    list->addWidget(note_);
    rows_ = new UpdateRows(model_);
    list->addWidget(rows_, 1);
    pages->addWidget(listPage_);

    // All three check buttons start the same model check.
    for (PillButton* b : {check_, checkAgain_, listCheckAgain_})
        connect(b, &QPushButton::clicked, this, [this] { model_.check(); });
    connect(updateAll_, &QPushButton::clicked, this, [this] { model_.updateAllHomebrew(); });
    connect(&model_, &UpdatesModel::checkingChanged, this, &UpdatesView::sync);
    connect(&model_, &UpdatesModel::checkedChanged, this, &UpdatesView::sync);
    connect(&model_, &UpdatesModel::updatesChanged, this, &UpdatesView::sync);
    connect(&model_, &UpdatesModel::uncheckedChanged, this, &UpdatesView::sync);
    sync();
}

void UpdatesView::sync() {
    using Kind = UpdatesScreenState::Kind;
    state_ = UpdatesScreenState::of(model_);
    // The list page and the hero page are never visible together.
    const bool listed = state_.kind == Kind::list;
    heroPage_->setVisible(!listed);
    listPage_->setVisible(listed);
    if (listed) {
        count_->setText(counted("%n updates available", qlonglong(model_.updates().size())));
        const auto& u = model_.updates();
        // "Update all Homebrew" shows only when at least one listed update comes from Homebrew.
        updateAll_->setVisible(std::any_of(u.begin(), u.end(), [](const auto& x) { return x.source == Source::homebrew; }));
        const QStringList& unchecked = model_.unchecked();
        note_->setVisible(!unchecked.isEmpty());
        // The note lists up to noteLines unchecked apps under a heading and hides when nothing
        // went unchecked.
        note_->setText(unchecked.isEmpty() ? QString()
                                           : tr("Not checked:") + QLatin1Char('\n') +
                                                 UpdatesScreenState::someOf(unchecked, UpdatesScreenState::noteLines));
        return;
    }
    hero_->setSpinning(state_.spinning);
    hero_->setOpen(state_.open);
    text_->setTitle(state_.title);
    text_->setSubtitle(state_.subtitle);
    // Each state shows at most one hero button; Button::none hides both.
    check_->setVisible(state_.button == UpdatesScreenState::Button::check);
    checkAgain_->setVisible(state_.button == UpdatesScreenState::Button::checkAgain);
}
