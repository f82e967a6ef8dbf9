// The history sheet over real history files: what it lists, what an opened entry
// shows, what Clear leaves, and what it keeps from the window it covers. The
// pictures show it over the main window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <nlohmann/json.hpp>

#include "Core/Clean/CleanTypes.h"
#include "Core/Clean/History.h"
#include "Support/TestTree.h"
#include "Support/Unprivileged.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/TabBar.h"
#include "Views/Kit/Theme.h"
#include "Views/Status/HistoryView.h"
#include "Views/TestSupport.h"
#include "Views/Window/AppCommands.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/MainWindow.h"

using nlohmann::json;

namespace {
// Each instance makes its own temporary directory and sets XDG_DATA_HOME beneath it for its
// lifetime. Members are destroyed in reverse order, so the variable is restored before the
// directory goes.
struct HistoryFile {
    testtree::TempDir tmp;
    testtree::ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};

    // Builds one history entry whose count always equals the number of generated paths. The id
    // puts n, zero-padded to twelve digits, after a fixed prefix, so n = 3 ends in "000000000003".
    static json entry(int n, const char* action, int64_t bytes, int paths, const char* date) {
        char id[40];
        // The prefix is 24 characters and an int never needs more than twelve padded digits here,
        // so the 36 characters and the terminator fit in the 40-byte buffer.
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
        json list = json::array();
        for (int i = 0; i < paths; ++i) list.push_back("/home/user/Library/Caches/app-" + std::to_string(i) + "/blob");
        return {{"id", id}, {"date", date}, {"action", action}, {"count", paths}, {"bytes", bytes}, {"paths", list}};
    }
    // Writes the whole array, pretty-printed with two-space indents, over whatever
    // History::fileURL() held.
    void write(const json& doc) const { testtree::writeFile(History::fileURL(), doc.dump(2)); }
};

// Processes events until the sheet reports it has read the file, or 30 seconds pass. It returns
// false on timeout, so the ASSERT callers stop there.
bool loaded(HistoryView& sheet) { return QTest::qWaitFor([&] { return sheet.loaded(); }, 30000); }
}  // namespace

TEST(HistorySheet, ListsEveryEntryThatReadsAndOpensOneToItsFirst200Paths) {
    HistoryFile file;
    // Four entries: a 500-path clean for the cap on opened paths, a zero-byte optimize, a purge
    // that loses its bytes below, and an uninstall.
    json doc = json::array({HistoryFile::entry(1, "clean", 1'500'000'000, 500, "2025-03-04T09:15:00Z"),
                            HistoryFile::entry(2, "optimize", 0, 3, "2025-03-03T18:02:00Z"),
                            HistoryFile::entry(3, "purge", 12, 2, "2025-03-02T08:00:00Z"),
                            HistoryFile::entry(4, "uninstall", 240'000'000, 7, "2025-03-01T12:30:00Z")});
    doc[2].erase("bytes");  // one malformed entry costs only itself
    file.write(doc);

    ShownContent content;
    // Turning the flag on is what makes the content view put up the sheet, which historySheet()
    // then returns.
    content.state->setShowHistory(true);
    HistoryView* sheet = content.view.historySheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(loaded(*sheet));
    HistoryList* list = sheet->list();
    // The purge entry without bytes is dropped, leaving entries 1, 2 and 4 in file order.
    ASSERT_EQ(list->entries().size(), 3u);
    EXPECT_TRUE(list->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->clearButton()->isEnabled());
    using Label = std::tuple<QString, QString, std::optional<QString>>;  // action, count, size
    // A zero-byte entry such as Optimize shows no size at all, so sizeText gives nullopt for it.
    const Label labels[] = {{"Clean", "500 items", QString::fromStdString(formattedBytes(1'500'000'000))},
                            {"Optimize", "3 items", std::nullopt},
                            {"Uninstall", "7 items", QString::fromStdString(formattedBytes(240'000'000))}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& e = list->entries()[i];
        EXPECT_EQ(Label(HistoryList::actionTitle(e.action), HistoryList::countText(e.count), HistoryList::sizeText(e.bytes)),
                  labels[i]);
    }

    // A click on the label opens the entry: 200 of its 500 paths, then closes it again.
    const int closedHeight = list->cardRect(0).height();
    // Forty by twenty pixels from the card's corner lands on its heading, which toggles the card
    // open.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->cardRect(0).topLeft() + QPoint(40, 20));
    ASSERT_TRUE(list->isExpanded(0));
    EXPECT_EQ(HistoryList::listedPaths(list->entries()[0]), 200);
    // The extra height, less the gap above the paths, divided by one monospaced 10.5 pt line,
    // gives how many path lines were laid out. The tolerance of 2 absorbs padding and rounding.
    const int lines = (list->cardRect(0).height() - closedHeight - HistoryList::pathsTop) /
                      QFontMetrics(Theme::font(10.5, QFont::Normal, Theme::Design::monospaced)).height();
    EXPECT_NEAR(lines, 200, 2);
    // QRect::bottom() is top + height − 1, so the next card starts one pixel past it plus the
    // spacing. An opened card pushes every later card down.
    EXPECT_EQ(list->cardRect(1).top(), list->cardRect(0).bottom() + 1 + HistoryList::spacing);
    // A click on a path picks it for copying.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->cardRect(0).topLeft() + QPoint(60, 60));
    // The pair is (entry, path): 60 pixels down falls on the opened entry's second path.
    EXPECT_EQ(list->selectedPath(), std::make_pair(0, 1));

    EXPECT_TRUE(keepScreenshot(content.view.grab().toImage(), "history-expanded"));

    // The same heading click closes the card again, back to its first height.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->cardRect(0).topLeft() + QPoint(40, 20));
    EXPECT_EQ(list->cardRect(0).height(), closedHeight);

    // Done closes the sheet; so does Escape.
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(content.state->showHistory());
    // The sheet is reopened, so Escape goes to the new sheet that historySheet() returns now.
    content.state->setShowHistory(true);
    ASSERT_NE(content.view.historySheet(), nullptr);
    QTest::keyClick(content.view.historySheet(), Qt::Key_Escape);
    EXPECT_FALSE(content.state->showHistory());
}

TEST(HistorySheet, AClearThatCannotDeleteShowsWhatTheFileStillHolds) {
    // A 0555 directory does not stop root from deleting, so the body runs only where rerunAsNobody
    // returns true.
    if (!unprivileged::rerunAsNobody()) return;
    HistoryFile file;
    file.write(json::array({HistoryFile::entry(1, "clean", 10, 1, "2025-03-04T09:15:00Z"),
                            HistoryFile::entry(2, "ai", 20, 1, "2025-03-03T09:15:00Z")}));
    const auto folder = History::fileURL().parent_path();
    ::chmod(folder.c_str(), 0555);
    HistoryView sheet;
    sheet.show();
    ASSERT_TRUE(loaded(sheet));
    QTest::mouseClick(sheet.clearButton(), Qt::LeftButton);
    // The failed clear rereads the file, so both entries come back into the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.list()->entries().size() == 2; }, 30000));
    EXPECT_TRUE(sheet.list()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.clearButton()->isEnabled());
    // Once it can, Clear empties the file and the list at once.
    ::chmod(folder.c_str(), 0755);
    QTest::mouseClick(sheet.clearButton(), Qt::LeftButton);
    // The list empties as soon as Clear is clicked; the file's removal is awaited separately
    // below.
    EXPECT_TRUE(sheet.emptyLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.emptyLabel()->text(), "Nothing cleaned yet.");
    EXPECT_FALSE(sheet.clearButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([] { return !std::filesystem::exists(History::fileURL()); }, 30000));
}

TEST(HistorySheet, DatesReadAsTheUsersDateLocaleWritesADayAndItsTime) {
    // Seconds are set but appear in no expected text, so each format shows hours and minutes only.
    const QDateTime local(QDate(2025, 3, 4), QTime(9, 15, 42));
    const auto date = std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    const struct {
        const char* lang;
        std::optional<std::string> time;  // LC_TIME
        const char* text;
    } cases[] = {
        {"en_US.UTF-8", {}, "Mar 4, 2025 at 9:15 AM"},
        {"en_GB.UTF-8", {}, "4 Mar 2025 at 09:15"},
        {"de_DE.UTF-8", {}, "4. M\u00E4rz 2025 um 09:15"},
        {"ja_JP.UTF-8", {}, "2025\u5E743\u67084\u65E5 9:15"},
        {"hu_HU.UTF-8", {}, "2025. m\u00E1rc. 4. 9:15"},
        {"en_US.UTF-8", "de_DE.UTF-8", "4. M\u00E4rz 2025 um 09:15"},  // German dates in an English session
    };
    for (const auto& c : cases) {
        // LC_ALL is unset because it would override both others. Where LC_TIME is set, it decides
        // the date format over LANG, as in the last case.
        testtree::ScopedEnv all("LC_ALL", std::nullopt), lang("LANG", c.lang), time("LC_TIME", c.time);
        EXPECT_EQ(HistoryList::dateText(date), QString::fromUtf8(c.text)) << c.lang << " " << c.time.value_or("");
    }
}

TEST(HistorySheet, ClearLeavesTheWindowFreeWhileARecordHoldsTheHistory) {
    HistoryFile file;
    file.write(json::array({HistoryFile::entry(1, "clean", 10, 1, "2025-03-04T09:15:00Z")}));
    HistoryView sheet;
    sheet.show();
    ASSERT_TRUE(loaded(sheet));
    // A record under way holds the history's lock until the click has returned; should
    // the click wait for it, it lets go after a long while, so that the wait shows.
    const int folder = ::open(History::fileURL().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    std::promise<void> clicked;
    std::atomic<bool> released = false;
    // The thread releases the lock only after the click has returned, or after 60 seconds. A click
    // that blocked on the lock would therefore find released already true.
    std::thread release([folder, &released, returned = clicked.get_future()] {
        returned.wait_for(std::chrono::seconds(60));
        ::flock(folder, LOCK_UN);
        released = true;
    });
    QTest::mouseClick(sheet.clearButton(), Qt::LeftButton);
    EXPECT_FALSE(released) << "the click waited for the record";
    // Lets the thread unlock now that the click has returned.
    clicked.set_value();
    EXPECT_TRUE(sheet.emptyLabel()->isVisibleTo(&sheet));
    release.join();
    // The file disappears only once the lock has been released, after the click.
    EXPECT_TRUE(QTest::qWaitFor([] { return !std::filesystem::exists(History::fileURL()); }, 30000));
    ::close(folder);
}

namespace {
// The main window as the app has it, its commands on it, over a history of two entries.
struct Window : Fixture {
    HistoryFile file;
    AppCommands commands{*state, {}};
    MainWindow window{*state, *prefs};
    // Writes two entries, then picks the tab. It shows the window and waits until it is active, so
    // key clicks sent to its handle reach it.
    explicit Window(AppTab tab = AppTab::clean) {
        file.write(json::array({HistoryFile::entry(1, "clean", 1'500'000'000, 12, "2025-03-04T09:15:00Z"),
                                HistoryFile::entry(2, "optimize", 0, 3, "2025-03-03T18:02:00Z")}));
        state->setTab(tab);
        // Without this action the settings shortcut would not exist in the window, and the
        // shortcut case would pass trivially.
        window.addAction(commands.settings());
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    HistoryView* sheet() const { return window.content()->historySheet(); }
    // Maps a point from w's coordinates into the main window's, where the window-handle clicks are
    // aimed.
    QPoint inWindow(QWidget* w, QPointF at) const { return w->mapTo(&window, at.toPoint()); }
};
}  // namespace

TEST(HistorySheet, KeepsEveryClickAndKeyFromTheWindowBehindAndEscapeClosesIt) {
    const struct {
        const char* name;
        AppTab tab;
        std::function<void(Window&, QWindow*)> act;
        std::function<bool(Window&)> untouched;
    } cases[] = {
        {"a click on another tab", AppTab::clean,
         [](Window& w, QWindow* at) {
             TabBar* bar = w.window.content()->tabBar();
             QTest::mouseClick(at, Qt::LeftButton, {}, w.inWindow(bar, bar->tabRect(AppTab::apps).center()));
         },
         [](Window& w) { return w.state->tab() == AppTab::clean; }},
        {"the settings shortcut", AppTab::clean,
         [](Window&, QWindow* at) { QTest::keyClick(at, Qt::Key_Comma, Qt::ControlModifier); },
         [](Window& w) { return !w.state->showSettings(); }},
        {"tabbing to the search field and typing", AppTab::apps,
         [](Window&, QWindow* at) {
             // On the apps tab, three Tabs would reach the search field if focus could leave the
             // sheet.
             for (int i = 0; i < 3; ++i) QTest::keyClick(at, Qt::Key_Tab);
             for (char c : std::string("xcode")) QTest::keyClick(at, c);
         },
         [](Window& w) {
             const auto edits = w.window.findChildren<QLineEdit*>();
             // At least one line edit is required, so an empty search finds nothing to pass on
             // vacuously.
             return !edits.empty() && std::all_of(edits.begin(), edits.end(), [](QLineEdit* e) { return e->text().isEmpty(); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.tab);
        w.state->setShowHistory(true);
        ASSERT_NE(w.sheet(), nullptr);
        // The sheet lives inside the main window rather than in a window of its own.
        EXPECT_EQ(w.sheet()->window(), &w.window);
        // Input is sent to the window handle, as the platform delivers it, not to the sheet
        // widget.
        c.act(w, w.window.windowHandle());
        EXPECT_TRUE(c.untouched(w));
        EXPECT_TRUE(w.state->showHistory());
        QTest::keyClick(w.window.windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(w.state->showHistory());
    }
}

TEST(HistorySheet, StaysCentredOnItsWindowAsItMovesAndResizesWithTheWindowDimmedAround) {
    Window w;
    TabBar* bar = w.window.content()->tabBar();
    const QImage before = w.window.grab().toImage();
    // The pill's centre is recorded before the sheet opens, to compare its brightness once the
    // window is dimmed.
    const QPoint pillBefore = w.inWindow(bar, bar->pillRect().center());
    w.state->setShowHistory(true);
    HistoryView* sheet = w.sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(loaded(*sheet));
    // The window's own minimum size, then larger.
    const std::pair<QPoint, QSize> steps[] = {{{420, 260}, {860, 600}}, {{160, 90}, {1200, 760}}};
    for (const auto& [at, size] : steps) {
        w.window.move(at);
        w.window.resize(size);
        // Lets the move and resize take effect before the sheet's position is read.
        QCoreApplication::processEvents();
        const QPoint offset((size.width() - HistoryView::sheetWidth) / 2, (size.height() - HistoryView::sheetHeight) / 2);
        // Global positions are compared, so the sheet must have followed the window's move as well
        // as its resize.
        EXPECT_EQ(sheet->mapToGlobal(QPoint()) - w.window.mapToGlobal(QPoint()), offset) << at.x() << "," << at.y();
        EXPECT_EQ(sheet->size(), QSize(HistoryView::sheetWidth, HistoryView::sheetHeight));
    }
    // The selected tab's white pill reads darker around it.
    QTest::qWait(300);
    const QImage after = w.window.grab().toImage();
    // Under the dimming, the pill must read at under 70% of its luminance before the sheet opened.
    EXPECT_LT(luminance(after.pixel(w.inWindow(bar, bar->pillRect().center()))), 0.7 * luminance(before.pixel(pillBefore)));
    EXPECT_TRUE(keepScreenshot(after, "history-sheet-moved"));
}
