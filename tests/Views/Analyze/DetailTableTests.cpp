/*
 * Tests the analyze detail table, from its pure text formatters up to the live DetailList driven
 * through a shown Stage. Each fixture test waits for the stage to settle and then sends QTest
 * mouse events or Leave events to the list's viewport. It checks the results on the AnalyzeModel
 * (focus, selection, removing, lastRemoval), on the RemovalBar's content and on the filesystem.
 * Dimming is measured rather than assumed: helpers sum or maximise pixel values from grabbed
 * images and compare them before and after. Several tests call navigate and check the rows of the
 * previous folder while the next one is still listing.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "Models/Kit/MotionPause.h"
#include "Views/Analyze/AnalyzeTestSupport.h"
#include "Views/Analyze/DetailTable.h"
#include "Views/Analyze/RemovalBar.h"
#include "Views/Kit/Controls.h"

using namespace analyzetest;

namespace {
// Wraps the entry at a row as a focus value so it can be compared with the model's focus; at()
// throws if the row is past the end.
std::optional<AnalyzeFocus> entryFocus(const AnalyzeModel& m, int row) {
    return AnalyzeFocus::entry(m.entries().at(size_t(row)).id());
}

// Linear search by file name; when nothing matches, the result equals entries().size(), one past
// the last row.
int rowNamed(const AnalyzeModel& m, const char* name) {
    const auto& rows = m.entries();
    return int(std::find_if(rows.begin(), rows.end(), [&](const auto& e) { return e.url.filename() == name; }) -
               rows.begin());
}

// How much a row draws over its background: dimmed, it draws less.
int64_t ink(DetailList* list, int row) {
    // Grabs only this row's rectangle from the viewport, so neighbouring rows do not count.
    const QImage image = list->viewport()->grab(list->rowRect(row)).toImage();
    // Each pixel adds how much brighter it is than the top-left pixel, which is taken as the
    // background; darker pixels add zero. Grays 20, 60, 10 over a background of 20 add 0 + 40 + 0
    // = 40.
    int64_t sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += std::max(0, qGray(image.pixel(x, y)) - qGray(image.pixel(0, 0)));
    return sum;
}
}  // namespace

TEST(DetailRow, PercentTexts) {
    // Shares of ten percent or more show whole percents (0.42 gives "42"), smaller ones show one
    // decimal (0.042 gives "4.2"), a vanishing or zero share shows "0.0", and no share shows a
    // dash.
    const std::pair<std::optional<double>, const char*> cases[] = {
        {0.42, "42"}, {0.1, "10"}, {0.042, "4.2"}, {0.0004, "0.0"}, {0.0, "0.0"}, {std::nullopt, "—"}};
    for (const auto& [share, text] : cases) EXPECT_EQ(DetailRow::percentText(share), QString::fromUtf8(text));
}

// Every counted text of the bar and its confirmation agrees with its number.
TEST(RemovalBar, CountedTextsAgreeInNumber) {
    // The two reports differ only in how many items were removed, with the same trashed bytes, so
    // the banner texts differ only in the count.
    CleanReport one;
    one.removed.push_back(CleanItem{"/x/a"});
    one.trashed = 629'100'000;
    CleanReport two = one;
    two.removed.push_back(CleanItem{"/x/b"});
    // Sizes are printed in decimal units: 629,100,000 bytes reads "629.1 MB" and 4,000 reads "4
    // KB". The noun and pronoun follow the count.
    const std::pair<QString, const char*> cases[] = {
        {RemovalBar::confirmationTitle(1, 629'100'000), "Move 1 item (629.1 MB) to the Trash?"},
        {RemovalBar::confirmationTitle(2, 4'000), "Move 2 items (4 KB) to the Trash?"},
        {RemovalBar::confirmationMessage(1), "You can put it back from the Trash until you empty it."},
        {RemovalBar::confirmationMessage(2), "You can put them back from the Trash until you empty it."},
        {RemovalBar::bannerText(one), "1 item · 629.1 MB moved to the Trash"},
        {RemovalBar::bannerText(two), "2 items · 629.1 MB moved to the Trash"},
        {RemovalBar::selectionText(1, 4'000), "1 selected · 4 KB"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, QString::fromUtf8(want));
}

// Home is declared before Stage, so it is built first. SetUp shows the stage and waits for it to
// settle before borrowing the list; a failed ASSERT there skips the test body.
class DetailTableView : public ::testing::Test {
protected:
    void SetUp() override {
        stage.show();
        ASSERT_TRUE(stage.settle());
        list = stage.view->table()->list();
    }
    Home home;
    Stage stage;
    // Owned by the view; the fixture only keeps a pointer to it.
    DetailList* list = nullptr;
};

TEST_F(DetailTableView, HoverFocusesTheRowUnderThePointer) {
    AnalyzeModel& m = *stage.model;
    QWidget* vp = list->viewport();
    // The two points straddle the border between row 0 and row 1, one pixel apart.
    QTest::mouseMove(vp, QPoint(200, 33));
    EXPECT_EQ(m.focus(), entryFocus(m, 0));
    QTest::mouseMove(vp, QPoint(200, 34));
    EXPECT_EQ(m.focus(), entryFocus(m, 1));
    // Below the last row nothing is focused, a slice from the chart included.
    m.setFocus(AnalyzeFocus::slice("/somewhere/else"));
    // Five pixels past the bottom of the last row, computed from the entry count times the row
    // height.
    QTest::mouseMove(vp, QPoint(200, int(m.entries().size()) * DetailList::rowHeight + 5));
    EXPECT_EQ(m.focus(), std::nullopt);
    // While the list scrolls the focus stays where it was.
    QSignalSpy writes(&m, &AnalyzeModel::focusChanged);
    MotionPause::shared().setScrolling(true);
    QTest::mouseMove(vp, QPoint(200, 40));
    EXPECT_EQ(writes.count(), 0);
    // Once it rests, the row under the pointer is lit.
    MotionPause::shared().setScrolling(false);
    // No move is sent here: ending the scroll pause is expected to reapply the hover at the last
    // position (200, 40), which is inside row 1.
    EXPECT_EQ(m.focus(), entryFocus(m, 1));
    // Leaving clears a row's focus, never the chart's.
    QTest::mouseMove(vp, QPoint(201, 40));
    ASSERT_EQ(m.focus(), entryFocus(m, 1));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(vp, &leave);
    EXPECT_EQ(m.focus(), std::nullopt);
    // A focus that comes from the chart must survive the Leave event.
    m.setFocus(AnalyzeFocus::other());
    QCoreApplication::sendEvent(vp, &leave);
    EXPECT_EQ(m.focus(), AnalyzeFocus::other());
}

TEST_F(DetailTableView, SelectAllTakesOnlyWhatMayBeRemoved) {
    AnalyzeModel& m = *stage.model;
    CheckBox* all = stage.view->table()->selectAll();
    const int removable = int(m.removableCount());
    ASSERT_EQ(removable, 4);  // Projects, Developer, the Latin-1 folder, notes.txt (.cache is the user cache folder)
    EXPECT_EQ(all->state(), CheckBox::Mark::off);
    // The first click selects every removable entry and the second clears them.
    all->click();
    EXPECT_EQ(int(m.selection().size()), removable);
    EXPECT_EQ(all->state(), CheckBox::Mark::on);
    all->click();
    EXPECT_TRUE(m.selection().empty());
    // With one entry picked by hand the box turns mixed, and a click on a mixed box clears the
    // selection instead of selecting everything.
    m.toggleSelection(m.entries()[size_t(std::find_if(m.entries().begin(), m.entries().end(), [](const auto& e) {
                                              return e.url.filename() == "Projects";
                                          }) - m.entries().begin())]);
    EXPECT_EQ(all->state(), CheckBox::Mark::mixed);
    all->click();
    EXPECT_TRUE(m.selection().empty());
    // Inside Movies nothing may be removed: the box is off and cannot be used.
    m.navigate(home.home() / "Movies");
    ASSERT_TRUE(stage.settle());
    EXPECT_FALSE(all->isEnabled());
    EXPECT_EQ(all->state(), CheckBox::Mark::off);
    // Renders the box onto a transparent image and takes the largest alpha value, which measures
    // its most opaque stroke independently of the background.
    const auto strongest = [all] {  // of the box's drawn pixels
        QImage image(all->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        all->render(&image, {}, {}, QWidget::DrawChildren);
        int alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
        return alpha;
    };
    const int dimmed = strongest();
    all->setEnabled(true);
    // The unusable box must draw at less than half the opacity of the usable one.
    EXPECT_LT(dimmed * 2, strongest()) << "a box that cannot be used looks it";
    // Puts the disabled state back so the box is left as the model set it.
    all->setEnabled(false);
    // A protected row's box is faded and says why.
    EXPECT_FALSE(list->row(0).removable);
}

// A click on "Select all" between two slices of a large folder chooses all of it, and
// the footer says so; a second click chooses none.
TEST_F(DetailTableView, SelectAllWhileALargeFolderArrivesChoosesAllOfIt) {
    // Three first slices plus five more files, so the listing is still arriving in slices when the
    // box is clicked.
    const size_t many = AnalyzeModel::firstSlice * 3 + 5;
    const fs::path folder = home.home() / "Many";
    ASSERT_TRUE(testtree::writeFiles(folder, int(many)));
    AnalyzeModel& m = *stage.model;
    CheckBox* all = stage.view->table()->selectAll();
    RemovalBar* bar = stage.view->table()->removalBar();
    m.navigate(folder);
    // Waits until the new folder's first rows have replaced the old ones; the next two asserts
    // confirm that listing goes on and that not every row has arrived.
    ASSERT_TRUE(qttest::passUntil([&] { return !m.entries().empty() && m.entries().front().url.isIn(folder); }));
    ASSERT_TRUE(m.listing());
    ASSERT_LT(m.entries().size(), many);
    all->click();
    // Read right after the click, before the remaining slices arrive. It is compared after
    // settling with the full count and total, so the footer must already have counted the whole
    // folder.
    const QString footer = bar->summary()->text();
    EXPECT_EQ(all->state(), CheckBox::Mark::on);
    ASSERT_TRUE(stage.settle());
    EXPECT_EQ(m.removableCount(), many);
    EXPECT_EQ(footer, RemovalBar::selectionText(qsizetype(many), m.total()));
    EXPECT_EQ(all->state(), CheckBox::Mark::on);
    all->click();
    EXPECT_TRUE(m.selection().empty());
    EXPECT_EQ(all->state(), CheckBox::Mark::off);
    EXPECT_EQ(bar->content(), RemovalBar::Content::none);
}

// Until an opened folder's first rows arrive, the rows of the folder shown before stay on
// screen, dimmed, but cannot be chosen, by their boxes or by "Select all" (the footer
// counts none), nor removed, by their trash buttons or a menu opened on them.
TEST_F(DetailTableView, RowsOfTheFolderShownBeforeCannotBeChosenOrRemoved) {
    AnalyzeModel& m = *stage.model;
    CheckBox* all = stage.view->table()->selectAll();
    // Both rows are found while the home folder is shown.
    const int projects = rowNamed(m, "Projects"), notes = rowNamed(m, "notes.txt");
    const AnalyzeModel::Entry entry = m.entries()[size_t(notes)];
    // The row's ink before navigation serves as the usable baseline.
    const int64_t usable = ink(list, notes);
    // A menu opened on the notes row before navigation; starting the listing must close it.
    std::unique_ptr<QMenu> menu(EntryMenu::make(entry, m, nullptr));
    menu->popup(QPoint(10, 10));
    m.navigate(home.home() / "Projects");
    ASSERT_TRUE(m.listing());
    // The rows that remain must draw less than 60% of their earlier ink (ink × 10 < usable × 6).
    EXPECT_LT(ink(list, notes) * 10, usable * 6) << "dimmed";
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(all->isEnabled());
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_TRUE(m.selection().empty());
    const QRect r = list->rowRect(projects), n = list->rowRect(notes);
    // Clicks the centre of the checkbox in the Projects row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.topLeft() + DetailList::boxRect().center().toPoint());
    EXPECT_TRUE(m.selection().empty());
    m.setFocus(AnalyzeFocus::entry(entry.id()));  // the pointer rests on it
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, n.topLeft() + DetailList::trashRect(n.width()).center().toPoint());
    EXPECT_FALSE(m.removing());
    // Triggering the action of the closed menu must not start a removal either.
    for (QAction* a : menu->actions())
        if (a->text() == "Move to Trash") a->trigger();
    EXPECT_FALSE(m.removing());
    // Once the Projects rows have arrived, nothing is selected, the bar is empty, the box is
    // usable again and the file is still on disk.
    ASSERT_TRUE(stage.settle());
    EXPECT_TRUE(m.selection().empty());
    EXPECT_EQ(stage.view->table()->removalBar()->content(), RemovalBar::Content::none);
    EXPECT_TRUE(all->isEnabled());
    EXPECT_TRUE(fs::exists(entry.url.path()));
}

// Rows re-sort while sizes arrive: a click acts on the entry it was pressed on, and only
// when released on the same control of that entry, wherever the rows moved meanwhile.
struct HeldClick {
    // Also used as the suffix of the generated test name.
    const char* name;
    bool onTrash;  // pressed on the trash button, else on the name
    bool resort;   // Developer grows past Projects, which slides under the pointer
    // inPlace releases where the press happened, nudged one pixel to the right of it, onItsNewRow
    // at the same control in the row Developer moved to, and onItsName on the name column of the
    // row that was pressed.
    enum class Release { inPlace, nudged, onItsNewRow, onItsName } release;
    enum class Outcome { nothing, trashed } outcome;
};

class DetailTableClick : public DetailTableView, public ::testing::WithParamInterface<HeldClick> {};

TEST_P(DetailTableClick, ActsOnlyOnThePressedEntry) {
    using Release = HeldClick::Release;
    using Outcome = HeldClick::Outcome;
    const HeldClick c = GetParam();
    AnalyzeModel& m = *stage.model;
    const fs::path developer = home.home() / "Developer";
    const int before = rowNamed(m, "Developer");
    // The re-sort case depends on Developer starting directly below Projects.
    ASSERT_EQ(before, rowNamed(m, "Projects") + 1);
    const QRect r = list->rowRect(before);
    // Thirty pixels into the name column, halfway down the row.
    const QPoint onName(int(DetailColumns::at(r.width()).name) + 30, r.height() / 2);
    const QPoint inRow = c.onTrash ? DetailList::trashRect(r.width()).center().toPoint() : onName;
    m.setFocus(entryFocus(m, before));  // the pointer rests on it
    // Presses at the control and keeps the button down until releaseAt.
    Held held(list->viewport(), r.topLeft() + inRow);
    if (c.resort) {
        // Growing Developer by 30 MB and dropping its cached size makes it be measured again; the
        // wait ends when it has moved one row up, past Projects.
        allocate(developer / "grown.bin", 30 * MB);
        stage.sizes->forget({developer});
        ASSERT_TRUE(qttest::passUntil([&] { return rowNamed(m, "Developer") == before - 1; }));
    }
    const QPoint at = c.release == Release::nudged        ? r.topLeft() + inRow + QPoint(1, 0)
                      : c.release == Release::onItsNewRow ? list->rowRect(before - 1).topLeft() + inRow
                      : c.release == Release::onItsName   ? r.topLeft() + onName
                                                          : r.topLeft() + inRow;
    // Every release except inPlace moves the pointer first, as a drag would.
    if (c.release != Release::inPlace) QTest::mouseMove(list->viewport(), at);
    held.releaseAt(at);
    // Only the case that trashes waits for a removal to finish.
    if (c.outcome == Outcome::trashed) ASSERT_TRUE(until([&] { return m.lastRemoval() && !m.removing(); }));
    EXPECT_FALSE(m.removing());
    // Projects must survive every case, and the shown path must still be home, so a release on a
    // name opened nothing.
    EXPECT_EQ(fs::exists(developer), c.outcome != Outcome::trashed);
    EXPECT_TRUE(fs::exists(home.home() / "Projects"));
    EXPECT_EQ(m.path().back(), home.home());
}

// After the re-sort, the pressed row's old place holds Projects, so releasing there or one pixel
// off does nothing. Only following Developer to its new row trashes it. Without a re-sort,
// releasing on another control of the same entry also does nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetailTableClick,
    ::testing::Values(HeldClick{"TrashReleasedInPlace", true, true, HeldClick::Release::inPlace, HeldClick::Outcome::nothing},
                      HeldClick{"TrashReleasedANudgeAway", true, true, HeldClick::Release::nudged, HeldClick::Outcome::nothing},
                      HeldClick{"NameReleasedInPlace", false, true, HeldClick::Release::inPlace, HeldClick::Outcome::nothing},
                      HeldClick{"TrashFollowedToItsRow", true, true, HeldClick::Release::onItsNewRow, HeldClick::Outcome::trashed},
                      HeldClick{"TrashReleasedOnTheName", true, false, HeldClick::Release::onItsName, HeldClick::Outcome::nothing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DetailTableView, TenThousandRowsDrawOnlyWhatIsOnScreenAndWhatChanged) {
    testtree::TempDir memory(testtree::TempDir::inMemory);
    const fs::path big = memory.path() / "many";
    fs::create_directories(big);
    // Creates 10,000 empty files, one open and close each, in a temporary folder held in memory.
    for (int i = 0; i < 10000; ++i) ::close(::open((big / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    stage.model->navigate(big);
    ASSERT_TRUE(stage.settle());
    ASSERT_EQ(list->count(), 10000);
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    // The rows that fit in the viewport, plus one for a row that is only partly shown.
    const int onScreen = list->viewport()->height() / DetailList::rowHeight + 1;
    EXPECT_LE(list->rowsPainted(), onScreen);
    EXPECT_GT(list->rowsPainted(), 0);
    // Moving the light from one row to another redraws those two rows alone.
    QTest::mouseMove(list->viewport(), list->rowRect(2).center());
    // Settling and processing events after each move makes the last paint count only the change
    // from row 2 to row 5: one row losing its light and one row gaining it.
    list->settle();
    QCoreApplication::processEvents();
    QTest::mouseMove(list->viewport(), list->rowRect(5).center());
    list->settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->rowsPainted(), 2);
}

TEST_F(DetailTableView, ALitRowsTrashButtonMovesItsEntryAtOnce) {
    AnalyzeModel& m = *stage.model;
    const auto notes = std::find_if(m.entries().begin(), m.entries().end(), [](const auto& e) { return e.url.filename() == "notes.txt"; });
    const int row = int(notes - m.entries().begin());
    const fs::path path = notes->url;
    const QRect r = list->rowRect(row);
    // Moving over the row lights it, which the assertion confirms before the trash button is
    // clicked.
    QTest::mouseMove(list->viewport(), r.center());
    ASSERT_TRUE(list->row(row).lit);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.topLeft() + DetailList::trashRect(r.width()).center().toPoint());
    ASSERT_TRUE(until([&] { return m.lastRemoval().has_value() && !m.removing(); }));
    EXPECT_FALSE(fs::exists(path));
    // After the removal the bar switches to the banner of what was moved.
    EXPECT_EQ(stage.view->table()->removalBar()->content(), RemovalBar::Content::banner);
}

TEST_F(DetailTableView, TheBarShowsTheSelectionFirstThenTheReportWithWhatWasSkipped) {
    AnalyzeModel& m = *stage.model;
    RemovalBar* bar = stage.view->table()->removalBar();
    EXPECT_EQ(bar->content(), RemovalBar::Content::none);
    EXPECT_TRUE(bar->isHidden());
    // Three removed items totalling 2,000,000,000 bytes, which prints as "2 GB", and two skipped
    // items with the same reason.
    CleanReport report;
    report.removed.resize(3);
    report.trashed = 2'000'000'000;
    for (const char* name : {"a.bin", "b.bin"}) {
        CleanItem item;
        item.url = fs::path("/x") / name;
        report.skipped.push_back({item, "protected in Settings"});
    }
    // With both a last removal and a selection present, the selection is shown; clearing it brings
    // the banner back.
    m.setLastRemoval(report);
    m.setSelection({m.entries().front().id()});
    EXPECT_EQ(bar->content(), RemovalBar::Content::selection);
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    ASSERT_EQ(bar->content(), RemovalBar::Content::banner);
    EXPECT_EQ(bar->bannerLabel()->text(), "3 items · 2 GB moved to the Trash");
    EXPECT_EQ(bar->skippedLabel()->text(), "2 skipped");
    // Each skipped item's file name and reason appear on their own line, in a paragraph that keeps
    // the line breaks.
    EXPECT_EQ(bar->skippedLabel()->toolTip(),
              "<p style='white-space:pre'>a.bin: protected in Settings\nb.bin: protected in Settings</p>");
}

// An entry's menu offers only what can act, and an item that cannot is drawn dim. A menu
// of a row of the folder shown before goes when the next folder's rows come.
TEST_F(DetailTableView, TheEntryMenuOffersOnlyWhatCanAct) {
    AnalyzeModel& m = *stage.model;
    using Items = std::vector<std::pair<QString, bool>>;
    const auto entry = [&](const char* name) { return m.entries().at(size_t(rowNamed(m, name))); };
    const AnalyzeModel::Entry projects = entry("Projects"), movies = entry("Movies");
    // Between the white of the text and that of the dim text.
    const int lit = int(255 * (Theme::text().alphaF() + Theme::tertiary().alphaF()) / 2);
    const struct {
        const char* name;
        AnalyzeModel::Entry entry;
        bool before;
        Items items;
    } cases[] = {
        {"a folder", projects, false, {{"Open", true}, {"Show in Finder", true}, {"Move to Trash", true}}},
        {"a protected folder", movies, false, {{"Open", true}, {"Show in Finder", true}, {"Move to Trash", false}}},
        {"a folder shown before", projects, true, {{"Open", false}, {"Show in Finder", true}, {"Move to Trash", false}}},
    };
    // The cases run in order. The third one navigates to Documents and, at the end, back home, so
    // the first two see the home folder's rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            m.navigate(home.home() / "Documents");
            ASSERT_TRUE(m.listing());
        }
        std::unique_ptr<QMenu> menu(EntryMenu::make(c.entry, m, nullptr));
        menu->popup(QPoint(10, 10));
        const QImage drawn = menu->grab().toImage();
        Items items;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            items.emplace_back(a->text(), a->isEnabled());
            const QRect r = menu->actionGeometry(a);
            int brightest = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) brightest = std::max(brightest, qGray(drawn.pixel(x, y)));
            // An action's brightest gray must exceed the threshold exactly when the action is
            // enabled.
            EXPECT_EQ(brightest > lit, a->isEnabled()) << a->text().toStdString() << " drawn at " << brightest;
        }
        EXPECT_EQ(items, c.items);
        if (c.before) {
            ASSERT_TRUE(stage.settle());
            EXPECT_FALSE(menu->isVisible()) << "over the next folder's rows";
            m.navigate(home.home());
            ASSERT_TRUE(stage.settle());
        }
    }
}

