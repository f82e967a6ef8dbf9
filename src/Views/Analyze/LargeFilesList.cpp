/*
 * Shows the model's entries as painted rows, each with a check box, the file's icon, its path
 * shortened against the home folder and its size. LargeFileRows sets its row count from the
 * entries whenever they change; on the other model and preference signals it only repaints,
 * because selection and removability are read afresh as each row is painted. Each row is painted
 * through paintFromPicture under a key made from the row's URL, size and two state bits. A left
 * click on the box toggles the entry's selection, and a menu request opens the shared entry menu.
 * LargeFilesList switches between the searching hero, while the model is listing, and a card that
 * holds the rows above the removal bar.
 */
#include "Views/Analyze/LargeFilesList.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Models/Kit/QtBridge.h"
#include "Models/Settings/Preferences.h"
#include "Platform/Gui/IconCache.h"
#include "Views/Analyze/AnalyzeHero.h"
#include "Views/Analyze/ListCard.h"
#include "Views/Analyze/PathText.h"
#include "Views/Analyze/RemovalBar.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/Theme.h"

namespace {
constexpr int padX = 10;
}  // namespace

LargeFileRows::LargeFileRows(AnalyzeModel& model, QWidget* parent)
    : RowList({rowHeight, 2, 6}, parent), model_(model) {
    path_ = Theme::font(12.5);
    size_ = Theme::font(11.5, QFont::Medium, Theme::Design::monospaced);
    empty_ = Theme::font(12);
    // The empty note's font height, rounded up, plus 60 px of room around it.
    setEmptyHeight(int(std::ceil(QFontMetricsF(empty_).height())) + 60);
    // Only a change of entries alters the row count; the other signals change what rows look like,
    // so a viewport repaint is enough.
    connect(&model_, &AnalyzeModel::entriesChanged, this, &LargeFileRows::refresh);
    connect(&model_, &AnalyzeModel::selectionChanged, this, [this] { viewport()->update(); });
    connect(&model_, &AnalyzeModel::searchedChanged, this, [this] { viewport()->update(); });
    connect(&model_, &AnalyzeModel::readableChanged, this, [this] { viewport()->update(); });
    connect(&Preferences::shared(), &Preferences::protectedPathsChanged, this, [this] { viewport()->update(); });
    refresh();
}

// Row i is entries()[i]. Every other method relies on this one-to-one order.
void LargeFileRows::refresh() { setCount(int(model_.entries().size())); }

QString LargeFileRows::emptyText() { return tr("No files over 500 MB here"); }

// Centres the box vertically in the 34 px row, at padX from the left edge.
QRectF LargeFileRows::boxRect() { return QRectF(padX, (rowHeight - CheckBox::side) / 2.0, CheckBox::side, CheckBox::side); }

void LargeFileRows::paintEmpty(QPainter& p, const QRect& rect) {
    // Where no search was made, it says so rather than claim there is nothing.
    const QString text = model_.searched()          ? emptyText()
                         : !model_.readable() ? tr("Not searched: Quelto can't read this folder")
                                                     : tr("Not searched: this folder is on a network or system file system");
    paintNote(p, rect, empty_, text);
}

void LargeFileRows::paintRow(QPainter& p, int row, const QRect& rect) {
    const auto& entry = model_.entries().at(size_t(row));
    const bool removable = model_.canRemove(entry), selected = model_.selection().contains(entry.url);
    // Removability sits in bit 0 and selection in bit 1, so a removable, selected row gives 3. A
    // change to the URL, the size or either state therefore gives paintFromPicture a different
    // key.
    const size_t key = combinedKey({entry.url.hash(), size_t(entry.size.value_or(0)),
                                    size_t(removable) | size_t(selected) << 1});
    paintFromPicture(p, row, rect, key, [&](QPainter& on) {
        on.setRenderHint(QPainter::Antialiasing);
        const double cy = rowHeight / 2.0;
        on.save();
        // Rows that cannot be removed draw their box at a quarter opacity. save/restore keeps that
        // opacity off the icon and text.
        on.setOpacity(removable ? 1.0 : 0.25);
        CheckBox::paint(on, boxRect().topLeft(), selected ? CheckBox::Mark::on : CheckBox::Mark::off);
        on.restore();
        // x walks rightwards: a 10 px gap after the box, the 20 px icon, then another 10 px gap
        // before the path.
        double x = boxRect().right() + 10;
        IconCache::draw(on, QRectF(x, cy - 10, 20, 20), entry.url);
        x += 20 + 10;
        const QString size = toQString(formattedBytes(entry.size.value_or(0)));
        // The size is measured first and right-aligned at padX from the right edge, so the path
        // gets whatever is left.
        const double sizeWidth = QFontMetricsF(size_).horizontalAdvance(size), right = rect.width() - padX;
        on.setFont(size_);
        on.setPen(Theme::secondary());
        on.drawText(QRectF(right - sizeWidth, 0, sizeWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter, size);
        // The path gets the gap between x and the size, less 10 px. It is clamped at 0 so a very
        // narrow row draws no path rather than a negative width.
        const double room = std::max(0.0, right - sizeWidth - 10 - x);
        on.setFont(path_);
        on.setPen(Theme::text());
        // Elided in the middle so that both the start and the file name at the end stay visible.
        on.drawText(QRectF(x, 0, room, rowHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetricsF(path_).elidedText(PathText::tilde(entry.url, model_.home()), Qt::ElideMiddle, room));
    });
}

std::string LargeFileRows::rowKey(int row) const {
    const auto& entries = model_.entries();
    // Gives an empty key for a row past the end, which can happen if the list asks before the
    // count catches up.
    return size_t(row) < entries.size() ? entries[size_t(row)].id() : std::string();
}

int LargeFileRows::controlAt(int, QPoint inRow) const {
    // The hit area reaches 4 px beyond the box on every side. Anywhere else returns 0, meaning no
    // control.
    return boxRect().adjusted(-4, -4, 4, 4).contains(inRow) ? onBox : 0;
}

void LargeFileRows::rowClicked(int row, QPoint inRow, Qt::MouseButton button) {
    // The bound check drops clicks on a row index left over after the entries shrank.
    if (button != Qt::LeftButton || row >= int(model_.entries().size())) return;
    if (controlAt(row, inRow) == onBox) model_.toggleSelection(model_.entries()[size_t(row)]);
}

void LargeFileRows::rowMenuRequested(int row, QPoint, QPoint global) {
    if (row >= int(model_.entries().size())) return;
    QMenu* menu = EntryMenu::make(model_.entries()[size_t(row)], model_, this);
    // The menu deletes itself once closed, and popup does not block, so nothing else owns it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

LargeFilesList::LargeFilesList(AnalyzeModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    stack_ = new QStackedLayout(this);
    hero_ = new AnalyzeHero(tr("Searching…"), tr("Files over 500 MB"));
    card_ = new ListCard;
    rows_ = new LargeFileRows(model_);
    bar_ = new RemovalBar(model_);
    // Matches the card's radius so the bar's fill follows the card's lower corners.
    bar_->setCornerRadius(CardModifier::cornerRadius);
    card_->contentLayout()->addWidget(rows_, 1);
    card_->contentLayout()->addWidget(bar_);
    card_->clipToCorners(rows_);
    stack_->addWidget(hero_);
    stack_->addWidget(card_);
    connect(&model_, &AnalyzeModel::listingChanged, this, &LargeFilesList::sync);
    sync();
}

bool LargeFilesList::showsHero() const { return stack_->currentWidget() == hero_; }

// The cast gives both arms of the conditional one type.
void LargeFilesList::sync() { stack_->setCurrentWidget(model_.listing() ? static_cast<QWidget*>(hero_) : card_); }
