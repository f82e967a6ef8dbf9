// The Analyze tab as a user meets it, on a temporary home: pictures of each state
// with what each must show, and a removal through the screen to the Trash.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "Core/Clean/History.h"
#include "Core/Clean/Shell.h"
#include "Models/Analyze/FileCount.h"
#include "Models/Kit/MotionPause.h"
#include "Models/Settings/Preferences.h"
#include "Views/Analyze/AnalyzeHero.h"
#include "Views/Analyze/Breadcrumbs.h"
#include "Views/Analyze/DetailTable.h"
#include "Views/Analyze/LargeFilesList.h"
#include "Views/Analyze/OrbitChart.h"
#include "Views/Analyze/RemovalBar.h"
#include "Views/Clean/HeroText.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/SubTabs.h"
#include "Support/Unprivileged.h"
#include "Views/Analyze/AnalyzeTestSupport.h"

using namespace analyzetest;

namespace {

// Collects the last path component of each listed entry in the model's own order, so comparing
// against a vector checks the order of the rows as well as which rows there are.
std::vector<std::string> names(const AnalyzeModel& m) {
    std::vector<std::string> out;
    for (const auto& e : m.entries()) out.push_back(e.url.filename().string());
    return out;
}

// Linear search by full path. It returns -1 when the model does not list the path, which the
// removal test relies on to show a removed folder is gone.
int rowOf(const AnalyzeModel& m, const fs::path& url) {
    for (size_t i = 0; i < m.entries().size(); ++i)
        if (m.entries()[i].url == url) return int(i);
    return -1;
}

// The visible attributes of one place row, compared as a single value. The defaulted equality lets
// EXPECT_EQ compare whole vectors of rows at once.
struct RowLook {
    QString title, symbol;
    bool selected;
    double indent;
    bool operator==(const RowLook&) const = default;
};
// Found by argument-dependent lookup because it shares RowLook's namespace. A failed comparison
// then prints rows such as "Library building.columns 0" rather than raw bytes.
void PrintTo(const RowLook& r, std::ostream* os) {
    *os << r.title.toStdString() << " " << r.symbol.toStdString() << (r.selected ? " selected" : "") << " " << r.indent;
}
// Takes a snapshot of the rows in panel order, reading each row's text, symbol, selection and
// indent.
std::vector<RowLook> looks(const QList<PlaceRow*>& rows) {
    std::vector<RowLook> out;
    for (const PlaceRow* r : rows) out.push_back({r->text(), r->symbol(), r->selected(), r->indent()});
    return out;
}

// The point of the viewport of the detail list in the middle of row `row`.
QPoint rowPoint(DetailList& list, int row) { return list.rowRect(row).center(); }

// Clicks crumb `index` where it is drawn.
void clickCrumb(Breadcrumbs& crumbs, int index) {
    // Clicks the centre of the rectangle where the crumb is drawn, so the click lands on the crumb
    // as it is currently laid out.
    QTest::mouseClick(&crumbs, Qt::LeftButton, {}, crumbs.crumbRect(index).center());
}

// Fails the test when the screenshot cannot be kept. Because this helper returns void, the ASSERT
// ends only the helper and the calling test goes on.
void keep(const QImage& image, const char* name) { ASSERT_TRUE(keepScreenshot(image, name)); }

// The main window's picture with the dialog drawn where it stands over it.
QImage withDialog(QWidget& window, QWidget& dialog) {
    // Grabs the main window first; the dialog is then painted over this image.
    QImage image = window.grab().toImage();
    QPainter p(&image);
    // The offset is taken as a difference of global positions. This works whether the dialog is a
    // child of the window or a separate top-level window.
    const QPoint at = dialog.mapToGlobal(QPoint()) - window.mapToGlobal(QPoint());
    p.drawImage(at, dialog.grab().toImage());
    return image;
}

}  // namespace

TEST(AnalyzeScreen, FirstVisitReadsTheHomeFolderThenListsIt) {
    Home home;
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    // Showing the screen started the first listing; until it is published the black hole spins.
    ASSERT_EQ(stage.view->content(), AnalyzeView::Content::reading);
    EXPECT_EQ(stage.view->readingHero()->text()->title(), "Reading…");
    EXPECT_EQ(stage.view->readingHero()->text()->subtitle(), QString::fromStdString(home.home()));
    keep(stage.picture(), "analyze-reading");

    // settle() returns false if the model does not come to rest; the test stops there instead of
    // checking a half-built screen.
    ASSERT_TRUE(stage.settle());
    ASSERT_EQ(stage.view->content(), AnalyzeView::Content::table);
    const auto n = names(*stage.model);
    // Only the first four rows have a fixed order; further rows depend on the rest of the home
    // folder.
    ASSERT_GE(n.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 4),
              (std::vector<std::string>{"Movies", "Library", "Projects", "Developer"}));
    const QString homeName = QString::fromStdString(home.home().filename());
    // Two crumbs: the home folder sits one level below the whole disk.
    EXPECT_EQ(stage.view->breadcrumbs()->titles(), (QStringList{"Whole disk", homeName}));
    // Because there is a level above the home folder, the crumbs accept clicks and Back is
    // enabled.
    EXPECT_FALSE(stage.view->breadcrumbs()->isInert());
    EXPECT_TRUE(stage.view->backButton()->isEnabled());
    FolderPanel* panel = stage.view->panel();
    // The places list is fixed. Only the home row is selected, and none of its rows is indented.
    EXPECT_EQ(looks(panel->placeRows()), (std::vector<RowLook>{{"Whole disk", "internaldrive", false, 0},
                                                               {homeName, "house", true, 0},
                                                               {"Library", "building.columns", false, 0},
                                                               {"Downloads", "arrow.down.circle", false, 0},
                                                               {"Documents", "doc", false, 0},
                                                               {"Developer", "hammer", false, 0}}));
    // In the path list the home row, one level down, is indented by 10 and uses the filled folder
    // symbol to mark it as the shown folder.
    EXPECT_EQ(looks(panel->pathRows()),
              (std::vector<RowLook>{{"Whole disk", "folder", false, 0}, {homeName, "folder.fill", true, 10}}));
    EXPECT_EQ(panel->nameLabel()->text(), homeName);
    // Expected text goes through the same formattedBytes as the screen, so the check compares
    // exact strings, not sizes.
    EXPECT_EQ(panel->sizeFigure()->value(), QString::fromStdString(formattedBytes(*stage.model->folderSize())));
    // The items figure equals the number of listed entries.
    EXPECT_EQ(panel->itemsFigure()->value(), QString::number(n.size()));
    EXPECT_FALSE(panel->showsMeasuring());
    // One arc for every folder above 0.4 % of the total, the small ones gathered at the end.
    const auto& inner = panel->chart()->rings().inner;
    // Eight arcs in the inner ring: seven folders plus the single "other" arc at the end.
    ASSERT_EQ(inner.size(), 8u);
    // The first arc is Movies, matching the first row of the table.
    EXPECT_EQ(inner.front().id, (home.home() / "Movies").native());
    EXPECT_EQ(inner.back().id, "other");
    EXPECT_EQ(panel->chart()->readout().name, homeName);
    keep(stage.picture(), "analyze-home");

    // Coming back to the tab shows what is there; it does not list again.
    const int generation = stage.model->generation();
    stage.window.hide();
    stage.window.show();
    EXPECT_EQ(stage.model->generation(), generation);
}

// While a folder is read the screen says "Reading…" and shows what is known of that
// folder, never an empty folder's figures or another folder's: at the tab's entrance
// (drawn before it shows), after a folder is opened, and while large files are sought.
TEST(AnalyzeScreen, WhileAFolderIsReadItsOwnFiguresOrNone) {
    Home home;
    Stage stage;
    // Both references stay valid across all three cases. The cases run in order and each starts
    // from the state the previous one left behind.
    AnalyzeModel& m = *stage.model;
    const FolderPanel* panel = stage.view->panel();
    using Content = AnalyzeView::Content;
    // Each does what the user did and gives the row of the folder opened, as it read.
    const struct {
        const char* name;
        std::function<std::optional<AnalyzeModel::Entry>()> go;
        Content content;
        QString folder;
    } cases[] = {
        {"entrance", [&] { return stage.view->grab(), std::nullopt; }, Content::reading,
         QString::fromStdString(home.home().filename())},
        {"opened",
         [&]() -> std::optional<AnalyzeModel::Entry> {
             stage.show();
             // If the home listing never settles, this case returns no row and the checks below
             // fail on their own.
             if (!stage.settle()) return std::nullopt;
             // A copy of the Projects row as listed in the home folder. Its size and file count
             // are what the opened folder must show while it is still being read.
             const auto row = m.entries().at(size_t(rowOf(m, home.home() / "Projects")));
             // open() starts a new listing and nothing waits for it, so the loop below sees the
             // screen mid-read.
             m.open(row);
             return row;
         },
         Content::table, "Projects"},
        {"large files",
         [&] {
             // The mode changes only once the Projects listing has settled; the search then starts
             // and is not awaited.
             if (stage.settle()) m.setMode(AnalyzeModel::Mode::largeFiles);
             return std::nullopt;
         },
         Content::largeFiles, "Projects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = c.go();
        // Either a listing is under way, or the view was never shown (the entrance case).
        ASSERT_TRUE(m.listing() || !stage.view->isVisible());
        EXPECT_EQ(stage.view->content(), c.content);
        EXPECT_EQ(panel->nameLabel()->text(), c.folder);
        // The size and file count come from the row when one was opened, and are an em dash
        // otherwise. The item count is always unknown while reading.
        EXPECT_EQ(panel->sizeFigure()->value(), row ? QString::fromStdString(formattedBytes(*row->size)) : "—");
        EXPECT_EQ(panel->itemsFigure()->value(), "—");
        EXPECT_EQ(panel->filesFigure()->value(), row ? FileCount::format(*row->files) : "—");
    }
}

TEST(AnalyzeScreen, HoverLightsARowAndItsArcAndASliceInTheChart) {
    Home home;
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    ASSERT_TRUE(stage.settle());
    DetailList* list = stage.view->table()->list();
    const int library = rowOf(*stage.model, home.home() / "Library");
    // Moves the pointer to the middle of Library's row without pressing a button.
    QTest::mouseMove(list->viewport(), rowPoint(*list, library));
    // The focus is keyed by the entry's native path string.
    ASSERT_EQ(stage.model->focus(), AnalyzeFocus::entry((home.home() / "Library").native()));
    EXPECT_TRUE(list->row(library).lit);
    EXPECT_EQ(stage.view->panel()->chart()->chartFocus(), stage.model->focus());
    EXPECT_EQ(stage.view->panel()->chart()->readout().name, "Library");
    keep(stage.picture(), "analyze-hover-row");

    // Onto the chart, over Library's caches in the outer ring.
    OrbitChart* chart = stage.view->panel()->chart();
    const std::string caches = (home.home() / "Library/Caches").native();
    const auto& outer = chart->rings().outer;
    const auto slice = std::find_if(outer.begin(), outer.end(), [&](const auto& s) { return s.id == caches; });
    ASSERT_NE(slice, outer.end());
    // Slice start and end are fractions of a full turn, so their midpoint times 2π is an angle. r
    // is 0.81 of the chart's half-width, which is where the outer ring lies.
    const double turn = (slice->start + slice->end) / 2 * 2 * M_PI, r = 0.81 * chart->square().width() / 2;
    // The angle is measured clockwise from the top: x uses sin and y uses −cos because screen y
    // grows downwards. For example, a slice from 0.25 to 0.35 has its midpoint at 0.3 of a turn,
    // 108°, which lands right of the centre and a little below it.
    const QPoint at = (chart->square().center() + QPointF(r * std::sin(turn), -r * std::cos(turn))).toPoint();
    QTest::mouseMove(chart, at);
    ASSERT_EQ(stage.model->focus(), AnalyzeFocus::slice(caches));
    // The caption begins with the parent folder and its separator.
    EXPECT_TRUE(chart->readout().caption.startsWith("Library/ · ")) << chart->readout().caption.toStdString();
    // With the focus on a slice rather than an entry, no table row may stay lit.
    for (int i = 0; i < list->count(); ++i) EXPECT_FALSE(list->row(i).lit) << i;
    keep(stage.picture(), "analyze-hover-slice");

    // A click opens the slice two levels down.
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    ASSERT_TRUE(stage.settle());
    // The click navigates to Library/Caches, two levels below the home folder.
    EXPECT_EQ(stage.model->path().back(), home.home() / "Library/Caches");
    // The focus is cleared after navigating, so nothing is lit in the new folder.
    EXPECT_EQ(stage.model->focus(), std::nullopt);
}

TEST(AnalyzeScreen, WholeDiskWhileItIsMeasured) {
    Home home;
    ClockScope clock(pictureTime);
    Stage stage(true);
    stage.show();
    // Lists the root of the file system.
    stage.model->navigate("/");
    // Waits only for the listing to end, not for sizes, which keep measuring here.
    ASSERT_TRUE(until([&] { return !stage.model->listing(); }));
    EXPECT_EQ(stage.view->content(), AnalyzeView::Content::table);
    // At the top there is nothing to go back to.
    EXPECT_FALSE(stage.view->backButton()->isEnabled());
    EXPECT_EQ(stage.view->breadcrumbs()->titles(), QStringList{"Whole disk"});
    FolderPanel* panel = stage.view->panel();
    EXPECT_EQ(looks(panel->pathRows()), (std::vector<RowLook>{{"Whole disk", "folder.fill", true, 0}}));
    EXPECT_TRUE(panel->placeRows().front()->selected());
    EXPECT_EQ(panel->nameLabel()->text(), "Whole disk");
    EXPECT_TRUE(panel->showsMeasuring());
    // The label counts the measurements still pending.
    EXPECT_EQ(panel->measuringLabel()->text(), QString("measuring %1…").arg(stage.model->pending()));
    EXPECT_EQ(panel->chart()->readout().name, "Whole disk");
    // The kernel's file systems are not walked (every walk is held here): no size and
    // no spinner, last in the list, where it is scrolled to.
    const std::vector<fs::path> kernel{"/proc", "/sys"};
    // Returns false while the path is not yet listed, so the wait below covers both the listing
    // and the sizeless mark.
    const auto sizeless = [&](const fs::path& k) {
        const int row = rowOf(*stage.model, k);
        return row >= 0 && stage.model->entries()[size_t(row)].sizeless;
    };
    ASSERT_TRUE(until([&] { return std::all_of(kernel.begin(), kernel.end(), sizeless); }));
    DetailList* list = stage.view->table()->list();
    // Scrolls to the very end; rows that are then wholly inside the viewport are the last ones in
    // the list.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    for (const auto& k : kernel) {
        // A sizeless row shows no spinner.
        EXPECT_FALSE(list->row(rowOf(*stage.model, k)).entry.measuring()) << k;
        EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(rowOf(*stage.model, k)))) << k;
    }
    keep(stage.picture(), "analyze-whole-disk");
}

// The Analyze tab's part of the smallest main window (860 × 600, under the tab bar):
// the folder panel's texts fit, and what does not fit in its height scrolls.
TEST(AnalyzeScreen, FitsTheSmallestWindow) {
    Home home;
    // Ten extra empty folders make the lists taller than the room the panel has.
    for (int i = 0; i < 10; ++i) fs::create_directories(home.home() / ("more-" + std::to_string(i)));
    ClockScope clock(pictureTime);
    Stage stage(true);
    // 548 is the height left under the tab bar of a 600-high window.
    stage.window.resize(860, 548);
    // The view and the sky are both set to the window's new rectangle so they match the resized
    // window.
    stage.view->setGeometry(stage.window.rect());
    stage.sky->setGeometry(stage.window.rect());
    stage.show();
    ASSERT_TRUE(until([&] { return !stage.model->listing(); }));
    const QImage picture = stage.picture();
    FolderPanel* panel = stage.view->panel();
    QScrollArea* lists = panel->lists();
    // This precondition makes the scrolling part of the check meaningful.
    ASSERT_GT(lists->widget()->height(), lists->height());  // the lists are longer than the room left
    // A widget passes when it lies wholly above the panel's shown height or starts at or below it,
    // never straddling the cut. With a shown height of 400, a label spanning 390 to 410 fails.
    const auto whole = [&](const QWidget* w) {
        const QRect r(w->mapTo(panel, QPoint()), w->size());
        return r.bottom() < panel->shownHeight() || r.top() >= panel->shownHeight();
    };
    // Hidden labels are skipped; visible ones must not be cut by the panel's bottom edge.
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            EXPECT_TRUE(whole(label)) << label->text().toStdString();
        }
    }
    for (const PlaceRow* row : panel->findChildren<PlaceRow*>()) EXPECT_TRUE(whole(row)) << row->text().toStdString();
    const QLabel* measuring = panel->measuringLabel();
    EXPECT_EQ(measuring->text(), QString("measuring %1…").arg(stage.model->pending()));
    // A width at least as wide as the size hint means the label's text is not cut.
    EXPECT_GE(measuring->width(), measuring->sizeHint().width());
    // The crumbs keep the shown folder in view.
    Breadcrumbs* crumbs = stage.view->breadcrumbs();
    // The last crumb, at index path size − 1, is the shown folder.
    EXPECT_TRUE(crumbs->rect().contains(crumbs->crumbRect(int(stage.model->path().size()) - 1)));
    keep(picture, "analyze-smallest-window");
}

// Three levels below the home folder, in a folder with a long name: the crumbs give
// way whole from the start, the card cuts the name inside itself, and "You are here"
// shows the folder.
TEST(AnalyzeScreen, ThreeLevelsDeepWithALongFolderName) {
    Home home;
    const std::string longName = "client-website-redesign-with-the-new-checkout-and-every-asset-2024";
    const fs::path deep = home.home() / "Projects" / longName / "exports";
    // Two files give the deep folder something to list, and the first has a long name.
    allocate(deep / "final-cut-of-the-launch-video-for-the-spring-campaign-in-full-resolution.mov", 9 * MB);
    allocate(deep / "poster.psd", 3 * MB);
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    stage.model->navigate(deep);
    ASSERT_TRUE(stage.settle());
    // The image is not kept; the picture is taken for the drawing it causes before any geometry is
    // read.
    stage.picture();
    FolderPanel* panel = stage.view->panel();
    Breadcrumbs* crumbs = stage.view->breadcrumbs();
    // Gives a widget's rectangle in panel coordinates, so it can be compared with the panel's
    // lists and shown height.
    const auto inPanel = [&](const QWidget* w) { return QRect(w->mapTo(panel, QPoint()), w->size()); };
    // The shown folder's row in "You are here": lit and in view.
    const auto hereShows = [&](const QString& name) {
        const PlaceRow* here = panel->pathRows().back();
        EXPECT_EQ(here->text(), name);
        EXPECT_TRUE(here->selected());
        // The row must lie between the top of the lists area and the panel's shown height.
        EXPECT_GE(inPanel(here).top(), panel->lists()->y());
        EXPECT_LE(inPanel(here).bottom(), panel->shownHeight()) << "the shown folder's row is out of view";
    };
    // The path holds the whole disk, the home folder, Projects, the long name and exports.
    ASSERT_EQ(stage.model->path().size(), 5u);
    hereShows("exports");
    // Leading crumbs are dropped whole and replaced by an ellipsis.
    EXPECT_GT(crumbs->firstShown(), 0);
    EXPECT_TRUE(crumbs->showsEllipsis());
    // Each crumb from the first shown to the last (index 4) is drawn uncut and inside the bar.
    for (int i = crumbs->firstShown(); i <= 4; ++i) {
        EXPECT_EQ(crumbs->shownTitle(i), crumbs->titles()[i]) << i;  // whole crumbs, none cut
        EXPECT_TRUE(crumbs->rect().contains(crumbs->crumbRect(i))) << i;
    }
    // A dropped crumb has an empty rectangle.
    EXPECT_TRUE(crumbs->crumbRect(0).isEmpty());

    // One level up, three below the whole disk: the long name is cut inside the card
    // rather than widening the column, and in the bar in its middle, as it alone is too wide.
    stage.model->goBack();
    ASSERT_TRUE(stage.settle());
    const QImage up = stage.picture();
    hereShows(QString::fromStdString(longName));
    // The name label ends inside the panel, so the long name does not widen the column.
    EXPECT_LE(inPanel(panel->nameLabel()).right(), panel->width());
    EXPECT_TRUE(panel->nameLabel()->text().contains(QStringLiteral("…")));
    // The crumb alone is too wide, so its title is cut and shows an ellipsis.
    EXPECT_TRUE(crumbs->shownTitle(3).contains(QStringLiteral("…")));
    EXPECT_TRUE(crumbs->rect().contains(crumbs->crumbRect(3)));
    keep(up, "analyze-three-levels-deep");
}

// At every depth, in the smallest window and at the default size, the whole chart and
// its centre show: the lists beneath give way.
TEST(AnalyzeScreen, TheChartStaysWholeAtEveryDepth) {
    Home home;
    // Each level gets its own file: part-0 of 1 MB in Projects, up to part-4 of 5 MB in raw.
    const std::vector<std::string> levels{"Projects", "archive", "2023", "spring", "raw"};
    fs::path deep = home.home();
    for (size_t i = 0; i < levels.size(); ++i) {
        deep /= levels[i];
        allocate(deep / ("part-" + std::to_string(i) + ".bin"), int64_t(i + 1) * MB);
    }
    allocate(deep / "take-1.mov", 7 * MB);
    allocate(deep / "take-2.mov", 4 * MB);
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    struct Size {
        QSize screen;
        const char* picture;
    } const sizes[] = {{{860, 548}, "analyze-five-levels-deep-smallest"}, {defaultScreen, "analyze-five-levels-deep"}};
    for (const Size& size : sizes) {
        stage.window.resize(size.screen);
        stage.view->setGeometry(stage.window.rect());
        stage.sky->setGeometry(stage.window.rect());
        fs::path folder = home.home();
        // Depth runs from 0, the home folder itself, to 5, the raw folder, inclusive.
        for (size_t depth = 0; depth <= levels.size(); ++depth) {
            SCOPED_TRACE(testing::Message() << size.screen.width() << "×" << size.screen.height() << " depth " << depth);
            if (depth > 0) folder /= levels[depth - 1];
            // Navigates straight to each folder rather than opening rows one by one.
            stage.model->navigate(folder);
            ASSERT_TRUE(stage.settle());
            const QImage picture = stage.picture();
            const OrbitChart* chart = stage.view->panel()->chart();
            const QRect square = chart->square().toAlignedRect();
            // The chart's square is never narrower than 230 px.
            EXPECT_GE(square.width(), 230);
            // The square, mapped into window coordinates, must fit inside the window.
            EXPECT_TRUE(stage.window.rect().contains(QRect(chart->mapTo(&stage.window, square.topLeft()), square.size())));
            // Nothing clips it: every pixel of its square can be painted.
            EXPECT_TRUE((QRegion(square) - chart->visibleRegion()).isEmpty());
            const PlaceRow* here = stage.view->panel()->pathRows().back();
            EXPECT_TRUE(here->selected());
            EXPECT_FALSE(here->visibleRegion().isEmpty()) << "the shown folder's row is out of view";
            if (depth == levels.size()) {
                EXPECT_EQ(chart->readout().name, "raw");
                // At the deepest level the path holds the whole disk, the home folder and the five
                // levels.
                EXPECT_EQ(stage.model->path().size(), 7u);
                keep(picture, size.picture);
            }
        }
    }
}

// Opened, a folder with nothing to list reads what its row read, and says why the
// list is empty.
TEST(AnalyzeScreen, AFolderWithNothingListedSaysSo) {
    Home home;
    // Desktop is left empty.
    fs::create_directories(home.home() / "Desktop");
    fs::create_directories(home.home() / "Shortcuts");
    // Shortcuts holds only a link to Movies, so nothing in it is listed.
    fs::create_symlink(home.home() / "Movies", home.home() / "Shortcuts/Movies");
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    ASSERT_TRUE(stage.settle());
    FolderPanel* panel = stage.view->panel();
    struct Case {
        const char* folder;
        QString says, files, picture;
    } const cases[] = {{"Desktop", "This folder is empty", "0", "analyze-empty-folder"},
                       {"Shortcuts", "Nothing listed: this folder holds only links", "1", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // A copy of the row taken before opening, since the entries are replaced once the new
        // folder is listed.
        const auto row = stage.model->entries()[size_t(rowOf(*stage.model, home.home() / c.folder))];
        stage.model->open(row);
        ASSERT_TRUE(stage.settle());
        const QImage picture = stage.picture();
        ASSERT_EQ(stage.view->content(), AnalyzeView::Content::table);
        EXPECT_EQ(stage.view->table()->list()->count(), 0);
        EXPECT_EQ(stage.view->table()->list()->emptyText(), c.says);
        EXPECT_EQ(panel->sizeFigure()->value(), QString::fromStdString(formattedBytes(*row.size)));
        EXPECT_EQ(panel->itemsFigure()->value(), "0");
        EXPECT_EQ(panel->filesFigure()->value(), c.files);
        // Compares the optional sizes, so an unknown size on one side and a known size on the
        // other also fails.
        EXPECT_EQ(panel->chart()->readout().size, row.size);
        if (!c.picture.isEmpty()) keep(picture, c.picture.toUtf8().constData());
        // Goes back to the home folder so that the next case can find its folder with rowOf.
        stage.model->goBack();
        ASSERT_TRUE(stage.settle());
    }
}

// A folder Quelto cannot open says so on its row and when opened; its size reads as
// unknown, never 0.
TEST(AnalyzeScreen, AFolderItCannotReadSaysSo) {
    // The checks run only when rerunAsNobody() returns true; otherwise the test ends here without
    // checks.
    if (!unprivileged::rerunAsNobody()) return;
    Home home;
    const fs::path locked = home.home() / "Locked";
    allocate(locked / "inside.bin", 3 * MB);
    // Mode 0 removes every permission on the folder; the call must succeed for the test to mean
    // anything.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    ASSERT_TRUE(stage.settle());
    // A copy of the row as the list draws it.
    const DetailRow row = stage.view->table()->list()->row(rowOf(*stage.model, locked));
    EXPECT_TRUE(row.entry.unreadable);
    // No size and no share of the total are shown for the locked folder.
    EXPECT_FALSE(row.entry.size);
    EXPECT_FALSE(row.share);
    // With no size to sort by, the row is placed last.
    EXPECT_EQ(rowOf(*stage.model, locked), int(stage.model->entries().size()) - 1);  // no size to show: last
    stage.model->open(row.entry);
    ASSERT_TRUE(stage.settle());
    stage.picture();
    FolderPanel* panel = stage.view->panel();
    EXPECT_EQ(stage.view->table()->list()->emptyText(), "Quelto can't read this folder");
    EXPECT_TRUE(panel->unreadableLabel()->isVisible());
    // Size, items and files all read as unknown.
    for (const StatFigure* figure : {panel->sizeFigure(), panel->itemsFigure(), panel->filesFigure()})
        EXPECT_EQ(figure->value(), "—");
    EXPECT_FALSE(panel->chart()->readout().size);
    EXPECT_EQ(panel->chart()->readout().caption, "Quelto can't read it");
    stage.model->goBack();
    ASSERT_TRUE(stage.settle());
    // Going back to the home folder makes the model readable again and hides the label.
    EXPECT_TRUE(stage.model->readable());
    EXPECT_FALSE(panel->unreadableLabel()->isVisible());
    ::chmod(locked.c_str(), 0755);
}

// Scrolled with the wheel under a pointer at rest, the table lights the row now under
// the pointer, and the chart's centre tells of it, not of the row the pointer left.
TEST(AnalyzeScreen, WheelScrollMovesTheLightToTheRowUnderThePointer) {
    Home home;
    // Twenty folders, where folder i holds a file of (i + 1) × 100,000 bytes. This gives enough
    // rows to scroll.
    for (int i = 0; i < 20; ++i) allocate(home.home() / ("more-" + std::to_string(i)) / "x", (i + 1) * 100'000);
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    ASSERT_TRUE(stage.settle());
    DetailList* list = stage.view->table()->list();
    // The pointer rests in the middle of row 1 and is never moved again.
    const QPoint at = rowPoint(*list, 1);
    QTest::mouseMove(list->viewport(), at);
    ASSERT_EQ(stage.model->focus(), AnalyzeFocus::entry(stage.model->entries()[1].id()));

    // Sends a wheel event at the resting pointer position without any mouse move. Any change of
    // light must therefore come from the scroll itself.
    const auto wheel = [&](QPoint delta, Qt::ScrollPhase phase) {
        QWheelEvent e(at, list->viewport()->mapToGlobal(at), {}, delta, Qt::NoButton, {}, phase, false);
        QCoreApplication::sendEvent(list->viewport(), &e);
    };
    // A delta of −120 is one notch towards the user, which scrolls the list down; the scroll bar
    // value must rise above 0.
    wheel({0, -120}, Qt::ScrollUpdate);
    ASSERT_GT(list->verticalScrollBar()->value(), 0);
    // A zero delta with ScrollEnd closes the scroll gesture.
    wheel({}, Qt::ScrollEnd);
    // The row under the unchanged point after scrolling; it must be a different row from row 1.
    const int row = list->rowAt(at);
    ASSERT_NE(row, 1);
    const auto& entry = stage.model->entries()[size_t(row)];
    EXPECT_EQ(stage.model->focus(), AnalyzeFocus::entry(entry.id()));
    EXPECT_EQ(stage.view->panel()->chart()->readout().name, QString::fromStdString(entry.url.filename().string()));
}

TEST(AnalyzeScreen, LargeFilesWhileSearching) {
    Home home;
    ClockScope clock(pictureTime);
    Stage stage(true);
    stage.show();
    ASSERT_TRUE(until([&] { return !stage.model->listing(); }));
    SubTabs* modes = stage.view->modePicker();
    // Item 1 of the mode picker is "Large files".
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->itemRect(1).center().toPoint());
    ASSERT_EQ(stage.model->mode(), AnalyzeModel::Mode::largeFiles);
    ASSERT_EQ(stage.view->content(), AnalyzeView::Content::largeFiles);
    EXPECT_TRUE(stage.view->largeFiles()->showsHero());
    EXPECT_EQ(stage.view->largeFiles()->hero()->text()->title(), "Searching…");
    // Files above 500 MB are sought.
    EXPECT_EQ(stage.view->largeFiles()->hero()->text()->subtitle(), "Files over 500 MB");
    EXPECT_FALSE(stage.view->backButton()->isEnabled());
    // In large-files mode the crumbs ignore clicks and are drawn at 0.4 opacity.
    EXPECT_TRUE(stage.view->breadcrumbs()->isInert());
    EXPECT_DOUBLE_EQ(stage.view->breadcrumbs()->opacity(), 0.4);
    keep(stage.picture(), "analyze-large-files-searching");
}

TEST(AnalyzeScreen, LargeFilesListedLargestFirst) {
    Home home;
    // 620 MiB, since 620 shifted left by 20 bits is 620 × 1,048,576 bytes.
    allocate(home.home() / "Movies/2024/raw.mov", 620LL << 20);
    allocate(home.home() / "Downloads/vm.img", 510 * MB);  // above 500 MB, below 500 MiB: not listed
    // A long path is cut in its middle, before the size.
    const fs::path dump = home.home() / "Projects/archive-of-the-customer-database-before-the-migration-to-the-new-cluster/dump.sql";
    // 540 MiB, above the threshold but smaller than raw.mov, so it is listed second.
    allocate(dump, 540LL << 20);
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    ASSERT_TRUE(stage.settle());
    stage.model->setMode(AnalyzeModel::Mode::largeFiles);
    ASSERT_TRUE(stage.settle());
    ASSERT_FALSE(stage.view->largeFiles()->showsHero());
    // Largest first, and vm.img is absent.
    ASSERT_EQ(names(*stage.model), (std::vector<std::string>{"raw.mov", "dump.sql"}));
    // Protected (Movies) files cannot be chosen.
    EXPECT_FALSE(stage.model->canRemove(stage.model->entries()[0]));
    EXPECT_TRUE(stage.model->canRemove(stage.model->entries()[1]));
    LargeFileRows* rows = stage.view->largeFiles()->rows();
    // Clicks the checkbox of row 1: the row's top-left corner plus the centre of the box within a
    // row.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(1).topLeft() + LargeFileRows::boxRect().center().toPoint());
    EXPECT_EQ(stage.model->selection(), AnalyzeModel::Selection{dump.native()});
    EXPECT_EQ(stage.view->largeFiles()->removalBar()->content(), RemovalBar::Content::selection);
    const QImage picture = stage.picture();
    // The picture shows "Large files" lit, not the highlight on its way there.
    SubTabs* modes = stage.view->modePicker();
    // Sums the gray values of 8 pixels, from x = left + 2 to left + 9, along the vertical middle
    // of a mode item, measured in the picture's window coordinates.
    const auto brightness = [&](int item) {
        const QRect r = modes->itemRect(item).toRect().translated(modes->mapTo(&stage.window, QPoint()));
        double sum = 0;
        for (int x = r.left() + 2; x < r.left() + 10; ++x) sum += qGray(picture.pixel(x, r.center().y()));
        return sum;
    };
    // Item 1 must be brighter by more than 160 in total, which is more than 20 per pixel on
    // average over the 8 pixels.
    EXPECT_GT(brightness(1), brightness(0) + 8 * 20);
    keep(picture, "analyze-large-files");
}

TEST(AnalyzeScreen, MovesChosenEntriesToTheTrashAfterAConfirmation) {
    Home home;
    ClockScope clock(pictureTime);
    Stage stage;
    stage.show();
    ASSERT_TRUE(stage.settle());
    const fs::path projects = home.home() / "Projects";
    // du -sx -B1 prints the bytes used, staying on one file system, followed by a tab and the
    // path. stoll reads only the leading number. The sum of the two is the expected total.
    const int64_t measured = std::stoll(Shell::run("/usr/bin/du", {"-sx", "-B1", projects.native()}, 30).output) +
                             std::stoll(Shell::run("/usr/bin/du", {"-sx", "-B1", home.latin1().native()}, 30).output);
    DetailList* list = stage.view->table()->list();
    for (const fs::path& p : {projects, home.latin1()}) {
        // Clicks each checkbox at its drawn position inside the row.
        const QPoint box = list->rowRect(rowOf(*stage.model, p)).topLeft() + DetailList::boxRect().center().toPoint();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    }
    // The name that is not UTF-8 is chosen by its bytes.
    ASSERT_EQ(stage.model->selection(), (AnalyzeModel::Selection{projects.native(), home.latin1().native()}));
    RemovalBar* bar = stage.view->table()->removalBar();
    ASSERT_EQ(bar->content(), RemovalBar::Content::selection);
    // The summary text is built by the same function the bar uses, for 2 items and the measured
    // bytes.
    EXPECT_EQ(bar->summary()->text(), RemovalBar::selectionText(2, measured));
    EXPECT_EQ(bar->removeButton()->text(), "Move to Trash");

    QTest::mouseClick(bar->removeButton(), Qt::LeftButton);
    // The confirmation exists only after the remove button is clicked.
    ConfirmationDialog* dialog = bar->confirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), RemovalBar::confirmationTitle(2, measured));
    EXPECT_EQ(dialog->message(), "You can put them back from the Trash until you empty it.");
    EXPECT_EQ(dialog->destructiveButton()->text(), "Move to Trash");
    // Finishes the animations so the kept picture shows the dialog in its final place.
    stage.view->finishAnimations();
    keep(withDialog(stage.window, *dialog), "analyze-confirm");
    QTest::mouseClick(dialog->destructiveButton(), Qt::LeftButton);
    // Waits for both the recorded removal and a settled model, so the banner and the relisted
    // folder are in place.
    ASSERT_TRUE(until([&] { return stage.model->lastRemoval().has_value() && settled(*stage.model); }));

    ASSERT_EQ(bar->content(), RemovalBar::Content::banner);
    // The banner gives the count and the same measured bytes, formatted.
    EXPECT_EQ(bar->bannerLabel()->text(), QString("2 items · %1 moved to the Trash").arg(QString::fromStdString(formattedBytes(measured))));
    EXPECT_EQ(bar->bannerIcon()->symbol(), "checkmark.circle.fill");
    EXPECT_TRUE(bar->openTrashButton()->isVisible());
    EXPECT_FALSE(bar->skippedLabel()->isVisible());
    keep(stage.picture(), "analyze-banner");

    // In the freedesktop Trash, as another tool lists it.
    const auto trash = Shell::run("/usr/bin/trash-list", {}, 30);
    // Each trash-list line ends with a space and the original path, so a match on " path\n" finds
    // the Projects entry.
    EXPECT_NE(trash.output.find(" " + projects.native() + "\n"), std::string::npos) << trash.output;
    // Exactly two lines, one for each removed item.
    EXPECT_EQ(std::count(trash.output.begin(), trash.output.end(), '\n'), 2) << trash.output;
    EXPECT_FALSE(fs::exists(projects));
    EXPECT_FALSE(fs::exists(home.latin1()));
    // The history counts the measured bytes, and the home folder is measured afresh next time.
    const auto history = History::entries();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front().action, "analyze");
    EXPECT_EQ(history.front().count, 2);
    // The history records the bytes measured by du.
    EXPECT_EQ(history.front().bytes, measured);
    // No cached size remains for the home folder, so it is measured again next time.
    EXPECT_FALSE(stage.model->sizes().cached(home.home().native()).has_value());
    // Projects is no longer listed.
    EXPECT_EQ(rowOf(*stage.model, projects), -1);

    QTest::mouseClick(bar->dismissButton(), Qt::LeftButton);
    // Dismissing the banner leaves the bar empty and hidden.
    EXPECT_EQ(bar->content(), RemovalBar::Content::none);
    EXPECT_TRUE(bar->isHidden());
}

TEST(AnalyzeScreen, PreviewSaysWhatWouldBeFreedAndTouchesNothing) {
    Home home;
    ClockScope clock(pictureTime);
    // Turns on dry run for the shared preferences.
    Preferences::shared().setDryRun(true);
    // The destructor turns dry run off again when the test leaves this scope, including on an
    // early return from a failed ASSERT.
    struct Reset {
        ~Reset() { Preferences::shared().setDryRun(false); }
    } reset;
    Stage stage;
    stage.show();
    ASSERT_TRUE(stage.settle());
    const fs::path projects = home.home() / "Projects";
    // The size expected in the preview banner is the size listed on Projects' row.
    const int64_t size = *stage.model->entries()[size_t(rowOf(*stage.model, projects))].size;
    // Selects the row through the model directly rather than by clicking.
    stage.model->toggleSelection(stage.model->entries()[size_t(rowOf(*stage.model, projects))]);
    RemovalBar* bar = stage.view->table()->removalBar();
    // In dry run the bar's button reads "Preview removal", while the dialog's button still reads
    // "Move to Trash".
    EXPECT_EQ(bar->removeButton()->text(), "Preview removal");
    QTest::mouseClick(bar->removeButton(), Qt::LeftButton);
    ASSERT_NE(bar->confirmation(), nullptr);
    EXPECT_EQ(bar->confirmation()->destructiveButton()->text(), "Move to Trash");
    QTest::mouseClick(bar->confirmation()->destructiveButton(), Qt::LeftButton);
    // Waits until the removal is recorded and no removal is running.
    ASSERT_TRUE(until([&] { return stage.model->lastRemoval().has_value() && !stage.model->removing(); }));
    // The selection stays, and with it the selection bar, until it is cleared.
    EXPECT_EQ(bar->content(), RemovalBar::Content::selection);
    // Clearing the selection is what reveals the preview banner.
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    ASSERT_EQ(bar->content(), RemovalBar::Content::banner);
    EXPECT_EQ(bar->bannerLabel()->text(), QString("Preview: %1 would be freed").arg(QString::fromStdString(formattedBytes(size))));
    EXPECT_EQ(bar->bannerIcon()->symbol(), "eye");
    EXPECT_FALSE(bar->openTrashButton()->isVisible());
    // A file deep inside Projects still exists, so nothing was moved.
    EXPECT_TRUE(fs::exists(projects / "site/build/app.bin"));
    keep(stage.picture(), "analyze-preview");
}

TEST(AnalyzeScreen, BackAndItsShortcutFollowTheCrumbsAndTheMode) {
    Home home;
    Stage stage;
    stage.show();
    // The path holds the whole disk, the home folder, Library and Caches.
    stage.model->navigate(home.home() / "Library/Caches");
    ASSERT_TRUE(stage.settle());
    ASSERT_EQ(stage.model->path().size(), 4u);
    // The window must be active and the view focused, so the key press reaches the shortcut.
    stage.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.window));
    stage.view->setFocus();
    // Ctrl+[ goes back one level, from 4 path entries to 3.
    QTest::keyClick(stage.view, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(stage.model->path().size(), 3u);
    // A crumb jumps back up; the last one does nothing.
    Breadcrumbs* crumbs = stage.view->breadcrumbs();
    // Crumb 1 is the home folder.
    clickCrumb(*crumbs, 1);
    ASSERT_TRUE(stage.settle());
    EXPECT_EQ(stage.model->path().back(), home.home());
    const int generation = stage.model->generation();
    // Clicking the crumb of the folder already shown starts no listing, so the generation stays
    // the same.
    clickCrumb(*crumbs, 1);
    EXPECT_EQ(stage.model->generation(), generation);
    // "Measure again" lists the folder afresh.
    QTest::mouseClick(stage.view->measureAgainButton(), Qt::LeftButton);
    // Waits for a newer generation and a settled model; the folder shown is still the home folder.
    ASSERT_TRUE(until([&] { return stage.model->generation() > generation && settled(*stage.model); }));
    EXPECT_EQ(stage.model->path().back(), home.home());
    stage.model->setMode(AnalyzeModel::Mode::largeFiles);
    // In large-files mode the shortcut does not go up: the path stays at 2 entries and Back stays
    // disabled.
    QTest::keyClick(stage.view, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(stage.model->path().size(), 2u);
    EXPECT_FALSE(stage.view->backButton()->isEnabled());
}
