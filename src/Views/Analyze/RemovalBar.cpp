/*
 * Draws the bar at the foot of the list cards and a little of the removal UI shared with the rows.
 * The bar has two rows, of which sync shows at most one: the selection row, with a summary, Clear,
 * a spinner and the remove button, or the banner reporting the last removal. If there is neither,
 * the whole bar hides. sync runs again on every model or preference signal that can change either
 * row. Removal goes through confirm, which asks in a dialog and calls trashSelected only from its
 * accept callback. RowTrashButton paints the per-row trash pill blended by a hover amount, and
 * EntryMenu builds an entry's context menu.
 */
#include "Views/Analyze/RemovalBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "Models/Kit/QtBridge.h"
#include "Models/Settings/Preferences.h"
#include "Platform/Gui/FileManager.h"
#include "Platform/Locations.h"
#include "Views/Clean/ReviewList.h"
#include "Views/Kit/ConfirmationDialog.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"
#include "Models/Kit/Localization.h"

namespace {
QString bytes(int64_t n) { return toQString(formattedBytes(n)); }

// Shared by both rows: no margins and 10 px between items.
QHBoxLayout* row(QWidget* w) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    return l;
}
}  // namespace

RemovalBar::RemovalBar(AnalyzeModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Both rows sit in one horizontal layout. sync shows only one of them at a time, so the layout
    // works as a switch.
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(12, 10, 12, 10);
    stack->setSpacing(0);

    selectionRow_ = new QWidget;
    auto* s = row(selectionRow_);
    summary_ = plainLabel({}, Theme::font(12.5, QFont::DemiBold), Theme::text());
    clear_ = new PlainButton(tr("Clear"), Theme::font(12), Theme::secondary());
    spinner_ = new SpinnerView(Theme::secondary());
    remove_ = new PillButton({}, PillButtonStyle::Kind::primary);
    remove_->setSymbol(QStringLiteral("trash"));
    s->addWidget(summary_);
    s->addWidget(clear_);
    s->addStretch(1);
    s->addWidget(spinner_);
    s->addWidget(remove_);

    bannerRow_ = new QWidget;
    auto* b = row(bannerRow_);
    bannerIcon_ = new SymbolLabel({}, {}, Theme::font(12.5), Theme::good());
    bannerText_ = plainLabel({}, Theme::font(12.5), Theme::text());
    skipped_ = plainLabel({}, Theme::font(12), Theme::review());
    openTrash_ = new PillButton(tr("Open Trash"), PillButtonStyle::Kind::secondary);
    dismiss_ = new SymbolButton(QStringLiteral("xmark"), 12);
    dismiss_->setToolTip(tr("Dismiss"));
    b->addWidget(bannerIcon_);
    b->addWidget(bannerText_);
    b->addWidget(skipped_);
    b->addStretch(1);
    b->addWidget(openTrash_);
    b->addWidget(dismiss_);

    stack->addWidget(selectionRow_);
    stack->addWidget(bannerRow_);

    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.setSelection({}); });
    connect(remove_, &QAbstractButton::clicked, this, &RemovalBar::confirm);
    connect(openTrash_, &QAbstractButton::clicked, this, [] { Platform::FileManager::open(trashFolder()); });
    // Dismissing clears the model's report; lastRemovalChanged then runs sync, which hides the
    // banner.
    connect(dismiss_, &QAbstractButton::clicked, this, [this] { model_.setLastRemoval(std::nullopt); });
    connect(&model_, &AnalyzeModel::selectionChanged, this, &RemovalBar::sync);
    connect(&model_, &AnalyzeModel::entriesChanged, this, &RemovalBar::sync);
    connect(&model_, &AnalyzeModel::removingChanged, this, &RemovalBar::sync);
    connect(&model_, &AnalyzeModel::lastRemovalChanged, this, &RemovalBar::sync);
    // The dry-run setting decides the remove button's label, so it also triggers sync.
    connect(&Preferences::shared(), &Preferences::dryRunChanged, this, &RemovalBar::sync);
    sync();
}

std::filesystem::path RemovalBar::trashFolder() { return Platform::Locations::trashFiles(); }

QString RemovalBar::selectionText(qsizetype count, int64_t size) {
    return tr("%1 selected · %2").arg(qlonglong(count)).arg(bytes(size));
}

QString RemovalBar::confirmationTitle(qsizetype count, int64_t size) {
    // counted fills %n with the count for plural forms, and %1 is then given the size.
    return counted("Move %n items (%1) to the Trash?", qlonglong(count)).arg(bytes(size));
}

QString RemovalBar::confirmationMessage(qsizetype count) {
    return counted("You can put them back from the Trash until you empty it.", qlonglong(count));
}

QString RemovalBar::bannerText(const CleanReport& r) {
    // A preview reports the bytes that would be freed. A real run reports how many items were
    // removed and the bytes moved to the Trash.
    if (r.dryRun) return tr("Preview: %1 would be freed").arg(bytes(r.freed));
    return counted("%n items · %1 moved to the Trash", qlonglong(r.removed.size())).arg(bytes(r.trashed));
}

QString RemovalBar::skippedToolTip(const CleanReport& r) {
    QStringList lines;
    for (const auto& skip : r.skipped) lines.append(ReportBanner::skippedLine(skip));
    // One line per skipped item, joined into a single plain tooltip.
    return plainToolTip(lines.join(QLatin1Char('\n')));
}

void RemovalBar::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void RemovalBar::sync() {
    const auto& selection = model_.selection();
    const auto& report = model_.lastRemoval();
    // A selection takes priority over a report. Selecting something hides the banner without
    // discarding the report, which returns once the selection is emptied.
    content_ = !selection.empty() ? Content::selection : report ? Content::banner : Content::none;
    selectionRow_->setVisible(content_ == Content::selection);
    bannerRow_->setVisible(content_ == Content::banner);
    if (content_ == Content::selection) {
        summary_->setText(selectionText(qsizetype(selection.size()), model_.selectedSize()));
        // While a removal runs, the spinner shows and the button is disabled, so a second removal
        // cannot start from the bar.
        spinner_->setVisible(model_.removing());
        remove_->setText(Preferences::shared().dryRun() ? tr("Preview removal") : tr("Move to Trash"));
        remove_->setEnabled(!model_.removing());
        // The label changes width between its two texts, so the layout is told to measure it
        // again.
        remove_->updateGeometry();
    } else if (content_ == Content::banner) {
        bannerIcon_->set(ReportBanner::symbol(*report), {}, ReportBanner::color(*report));
        bannerText_->setText(bannerText(*report));
        skipped_->setVisible(!report->skipped.empty());
        skipped_->setText(ReportBanner::skippedTitle(*report));
        skipped_->setToolTip(skippedToolTip(*report));
        // A preview moves nothing to the Trash, so Open Trash is hidden for it.
        openTrash_->setVisible(!report->dryRun);
    }
    setVisible(content_ != Content::none);
}

void RemovalBar::confirm() {
    // confirming_ stops a second dialog while one is open. Only the second callback clears it.
    if (confirming_ || model_.removing()) return;
    confirming_ = true;
    const auto count = qsizetype(model_.selection().size());
    dialog_ = ConfirmationDialog::present(
        this, confirmationTitle(count, model_.selectedSize()),
        confirmationMessage(count), tr("Move to Trash"),
        [self = QPointer(this)] {
            if (self) self->model_.trashSelected();
        },
        [self = QPointer(this)] {
            if (self) self->confirming_ = false;
        });
}

void RemovalBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Within the card's outline, following its lower corners.
    const QRectF r(rect());
    // The fill uses a radius 1 px smaller than the card's, clamped at 0, so it stays inside the
    // card's outline.
    const double c = std::max(0.0, cornerRadius_ - 1);
    QPainterPath shape;
    shape.moveTo(r.topLeft());
    shape.lineTo(r.topRight());
    shape.lineTo(r.right(), r.bottom() - c);
    // Each lower corner is a quadratic curve with the rectangle's corner as its control point; the
    // top corners stay square.
    shape.quadTo(r.bottomRight(), QPointF(r.right() - c, r.bottom()));
    shape.lineTo(r.left() + c, r.bottom());
    shape.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - c));
    shape.closeSubpath();
    p.fillPath(shape, Theme::black(0.25));
}

// ---- RowTrashButton

void RowTrashButton::paint(QPainter& p, const QRectF& rect, double hot) {
    // Blends each channel linearly from a to b: hot 0 gives a, hot 1 gives b, and 0.5 gives the
    // midpoint.
    const auto mix = [hot](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * hot),
                                float(a.greenF() + (b.greenF() - a.greenF()) * hot),
                                float(a.blueF() + (b.blueF() - a.blueF()) * hot),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * hot));
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = rect.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(mix(Theme::white(0.08), Theme::withOpacity(Theme::danger(), 0.16)));
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mix(Theme::stroke(), Theme::withOpacity(Theme::danger(), 0.35)), 1));
    // The 1 px stroke is inset by half a pixel so it falls on whole pixels, and the radius shrinks
    // by the same amount to stay concentric.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    const double icon = Symbols::sizeForFont(10.5);
    Symbols::paint(p, QStringLiteral("trash"), QRectF(rect.center().x() - icon / 2, rect.center().y() - icon / 2, icon, icon),
                   mix(Theme::secondary(), Theme::danger()), 1.4);
    p.restore();
}

QString RowTrashButton::toolTip() { return QCoreApplication::translate("RowTrashButton", "Move to Trash"); }

// ---- EntryMenu

QMenu* EntryMenu::make(const AnalyzeModel::Entry& entry, AnalyzeModel& model, QWidget* parent) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("EntryMenu", text); };
    auto* menu = new QMenu(parent);
    // A new listing: the row it was opened on may be another folder's now. A row of the
    // folder shown before, on screen until the next folder's rows come, goes with them.
    QObject::connect(&model, &AnalyzeModel::generationChanged, menu, &QMenu::close);
    QPointer<AnalyzeModel> m(&model);
    // The menu is the connection's context, so the connection ends when the menu is deleted. m
    // guards against a model that no longer exists.
    QObject::connect(&model, &AnalyzeModel::entriesChanged, menu, [menu, m, entry] {
        if (m && !m->ofFolderShown(entry)) menu->close();
    });
    // Such a row can be neither opened nor removed.
    const bool shown = model.ofFolderShown(entry);
    // Only folders get Open.
    if (entry.isFolder) {
        QAction* open = menu->addAction(tr("Open"), menu, [m, entry] {
            if (m) m->open(entry);
        });
        open->setEnabled(shown);
    }
    menu->addAction(tr("Show in Finder"), menu, [url = entry.url] { Platform::FileManager::reveal(url); });
    menu->addSeparator();
    QAction* trash = menu->addAction(Symbols::pixmap(QStringLiteral("trash"), 14, Theme::danger()), tr("Move to Trash"),
                                     menu, [m, entry] {
                                         if (m) m->trash(entry);
                                     });
    // Asked afresh each time: the settings may have changed since the row was drawn.
    trash->setEnabled(shown && Preferences::shared().safetyGuard({}).check(entry.url).isAllowed());
    return menu;
}
