// The Uninstall sub-tab over a fixture home with apps in ~/Applications, on stepped
// clocks: each state of the pane in a picture, with what it must say and offer, and
// the removal through the real remover into the freedesktop Trash.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "Core/Apps/AppFixtures.h"
#include "Core/Clean/History.h"
#include "Models/Clean/CleanListModel.h"
#include "Platform/Locations.h"
#include "Views/Apps/AppsScene.h"
#include "Views/Apps/UninstallView.h"
#include "Views/Clean/ReviewPanel.h"
#include "Views/Kit/Controls.h"
#include "Views/Kit/Theme.h"

namespace fs = std::filesystem;
using Kind = UninstallPaneState::Kind;
using Phase = CleanListModel::Phase::Kind;

namespace {
// Formats with the same function the view uses, so the expected texts match to the byte.
QString bytes(int64_t n) { return QString::fromStdString(formattedBytes(n)); }

// Eight app bundles in ~/Applications, plus leftovers named after one app's identifier or name and
// one folder that matches neither, which must survive the uninstall.
struct Scene : AppsScene<UninstallView> {
    Scene() {
        for (const auto& [name, id] : {std::pair{"Discord", "com.hnc.Discord"}, {"Firefox", "org.mozilla.firefox"},
                                       {"Google Chrome", "com.google.Chrome"}, {"Slack", "com.tinyspeck.slackmacgap"},
                                       {"Spotify", "com.spotify.client"}, {"Visual Studio Code", "com.microsoft.VSCode"},
                                       {"Zoom", "us.zoom.xos"}, {"1Password", "com.1password.1password"}})
            appfixtures::bundle(home, fs::path("Applications") / (std::string(name) + ".app"),
                                {{"CFBundleIdentifier", id}, {"CFBundleName", name}});
        home.folder("Library/Application Support/Code/User", 40);
        home.folder(".cache/com.microsoft.VSCode", 25);
        home.file("Library/Preferences/com.microsoft.VSCode.plist", 1);
        home.folder("Library/Saved Application State/com.microsoft.VSCode.savedState", 2);
        home.folder("Library/Application Support/Visual Studio Code", 12);
        show(AppsMode::uninstall);
        // The folders are read off the main thread.
        EXPECT_TRUE(qttest::until([&] { return model().listed(); }));
    }
    UninstallModel& model() const { return f.state->uninstall(); }
    // Advances stepped time 0.05 s at a time while the file list is busy, giving up after 30 s of
    // real time; returns whether the list became idle.
    bool settle() {
        QElapsedTimer timer;
        timer.start();
        while (model().files().isBusy() && timer.elapsed() < 30000) run(0.05);
        return !model().files().isBusy();
    }
    // Shows the hero text's roll at its end and delivers the due frames before the screenshot, so
    // the picture shows the final text.
    QImage picture(const QString& name) {
        screen().heroText()->showRollAt(1);
        deliverDueFrames(screen().hero()->timeline());
        QCoreApplication::sendPostedEvents();
        return keep("apps-uninstall-" + name);
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> out;
        for (const auto& a : screen().rows()->shown()) out.push_back(a.name);
        return out;
    }
};

// Checks the hero's texts and its animation flags, and checks that the hero shows instead of a
// review panel.
void expectHero(Scene& s, const QString& title, const QString& subtitle, bool spinning, double open, bool suction) {
    UninstallView& v = s.screen();
    EXPECT_EQ(v.heroText()->title(), title);
    EXPECT_EQ(v.heroText()->subtitle(), subtitle);
    EXPECT_TRUE(v.heroText()->isVisibleTo(&v));
    EXPECT_EQ(v.reviewPanel(), nullptr);
    EXPECT_EQ(v.hero()->spinning(), spinning);
    EXPECT_DOUBLE_EQ(v.hero()->open(), open);
    EXPECT_EQ(v.hero()->suction(), suction);
}
}  // namespace

TEST(UninstallView, SearchPickReviewUninstallAndReport) {
    // Whether the tab is busy as a reader told of each change sees it, each time it differs.
    std::vector<bool> busy{false};
    Scene s;
    UninstallView& v = s.screen();
    EXPECT_EQ(v.countLabel()->text(), "8 apps");
    EXPECT_EQ(s.rowNames().front(), "1Password");
    EXPECT_EQ(v.searchField()->placeholderText(), "Search apps");
    expectHero(s, "Pick an app", "Quelto finds its caches, preferences, containers and launch agents.", false, 0, false);
    s.picture("pick");

    // The filter ignores case: "CO" keeps two of the eight names.
    QTest::keyClicks(v.searchField(), "CO");
    EXPECT_EQ(s.model().search(), "CO");
    EXPECT_EQ(s.rowNames(), (std::vector<std::string>{"Discord", "Visual Studio Code"}));
    EXPECT_EQ(v.countLabel()->text(), "2 apps");
    s.picture("search");

    // Connected after the search, so the recorded history covers only the scan and the clean.
    QObject::connect(s.f.state.get(), &AppState::busyChanged, [&] {
        EXPECT_EQ(s.f.state->isBusy(AppTab::apps), s.model().files().isBusy());
        if (busy.back() != s.f.state->isBusy(AppTab::apps)) busy.push_back(!busy.back());
    });
    QTest::mouseClick(v.rows()->viewport(), Qt::LeftButton, {}, v.rows()->rowRect(1).center());
    ASSERT_TRUE(s.model().chosen());
    EXPECT_EQ(s.model().chosen()->name, "Visual Studio Code");
    ASSERT_TRUE(s.settle());
    ReviewPanel* panel = v.reviewPanel();
    ASSERT_NE(panel, nullptr);
    const auto items = s.model().files().items();
    // The app bundle comes first, followed by four leftovers; the folder that matches neither name
    // is left out.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].url, s.home / "Applications/Visual Studio Code.app");
    EXPECT_EQ(panel->titleLabel()->text(), "Visual Studio Code");
    EXPECT_EQ(panel->subtitleLabel()->text(), "com.microsoft.VSCode · 5 items");
    int64_t total = 0;
    for (const auto& i : items) total += i.size;
    // The button shows the sum of all item sizes.
    EXPECT_EQ(panel->actionButton()->text(), "Uninstall · " + bytes(total));
    EXPECT_FALSE(v.heroText()->isVisibleTo(&v));
    // The chosen row keeps its white fill under the pointer.
    const QRect row = v.rows()->rowRect(1);
    QTest::mouseMove(v.rows()->viewport(), row.center());
    EXPECT_EQ(v.rows()->hovered(), 1);
    const QImage review = s.picture("review");
    // A point near the right edge of the chosen row, mapped into the view's coordinates so the
    // screenshot can be sampled there.
    const QPoint inRow = v.rows()->viewport()->mapTo(s.view.get(), row.topLeft() + QPoint(row.width() - 12, row.height() / 2));
    EXPECT_GT(luminance(review.pixel(inRow)), 0.85);

    QTest::mouseClick(panel->actionButton(), Qt::LeftButton);
    ASSERT_EQ(s.model().files().phase().kind, Phase::cleaning);
    CleanListModel* list = &s.model().files();
    // Another app picked now changes nothing: the removal stays on show.
    QTest::mouseClick(v.rows()->viewport(), Qt::LeftButton, {}, v.rows()->rowRect(0).center());
    // The same file list object is still in use, so the click on another app was ignored.
    EXPECT_EQ(&s.model().files(), list);
    SwallowFeed* feed = list->feed();
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed->finished(); }, 30000));
    // Runs at most 80 steps of 0.05 s until some bytes have gone.
    for (int i = 0; i < 80 && feed->remaining() == total; ++i) s.run(0.05);
    ASSERT_EQ(list->phase().kind, Phase::cleaning);
    EXPECT_LT(feed->remaining(), total);
    expectHero(s, bytes(feed->remaining()) + " to go", "Uninstalling Visual Studio Code", false, 1, true);
    ASSERT_TRUE(v.hero()->feed());
    EXPECT_FALSE(v.hero()->feed()->empty());
    s.picture("uninstalling");

    // The folder's change reloads the list; the result stays until another pick.
    s.run(9);
    ASSERT_EQ(list->phase().kind, Phase::done);
    // With the app gone, only one name is left that matches the search.
    EXPECT_EQ(s.rowNames(), (std::vector<std::string>{"Discord"}));
    expectHero(s, "Visual Studio Code is gone", "Everything it installed is in the Trash.", false, 1, false);
    EXPECT_GT(v.hero()->growth(), 0);
    s.picture("gone");

    // Through the real remover: everything in the freedesktop Trash, recorded once.
    for (const std::string name : {"Visual Studio Code.app", "Visual Studio Code", "com.microsoft.VSCode",
                                   "com.microsoft.VSCode.plist", "com.microsoft.VSCode.savedState"}) {
        EXPECT_TRUE(fs::exists(Platform::Locations::trashFiles() / name)) << name;
        EXPECT_TRUE(fs::exists(Platform::Locations::trashInfo() / (name + ".trashinfo"))) << name;
    }
    EXPECT_TRUE(fs::exists(s.home / "Library/Application Support/Code/User"));
    ASSERT_EQ(History::entries().size(), 1u);
    EXPECT_EQ(History::entries()[0].action, "uninstall");
    EXPECT_EQ(History::entries()[0].count, 5);
    EXPECT_EQ(History::entries()[0].bytes, total);
    // Busy went on and off twice: once for the scan and once for the clean.
    EXPECT_EQ(busy, (std::vector<bool>{false, true, false, true, false})) << "busy through the scan and the clean";
}

TEST(UninstallView, AnAppThatQuitSinceItWasPickedIsNotCalledGone) {
    fakehome::FakeHome home;
    steppedtime::Clocks clocks(home.now());
    const fs::path app = appfixtures::bundle(home, "Applications/Foo.app", {{"CFBundleIdentifier", "com.foo.app"}});
    std::set<std::string> running{"com.foo.app"};
    // The running check reads the set by reference, so clearing it later changes what checkRunning
    // sees.
    UninstallModel model({{home / "Applications"}, [](const auto& f) { return AppUninstaller::installedApps(f); },
                          [&] { return running; }});
    model.loadApps();
    ASSERT_TRUE(qttest::until([&] { return model.listed(); }));
    model.select(model.apps().at(0));
    ASSERT_TRUE(qttest::until([&] { return !model.files().isBusy(); }));
    // Picking a running app finds no files.
    EXPECT_TRUE(model.files().items().empty()) << "a running app yields nothing";
    auto pane = UninstallPaneState::of(model);
    EXPECT_EQ(pane.kind, Kind::running);
    EXPECT_EQ(pane.title, "Foo is running");
    EXPECT_EQ(pane.subtitle, "Quit it first, then pick it again.");

    running.clear();
    // Once the app has quit, the pane asks for a new pick instead of calling the app gone; picking
    // again reaches the review, and nothing was removed.
    model.checkRunning();
    ASSERT_TRUE(qttest::until([&] { return !model.chosenIsRunning(); }));
    pane = UninstallPaneState::of(model);
    EXPECT_EQ(pane.kind, Kind::pickAgain);
    EXPECT_EQ(pane.subtitle, "Pick it again to find its files.");
    model.select(model.apps().at(0));
    ASSERT_TRUE(qttest::until([&] { return !model.files().isBusy(); }));
    EXPECT_EQ(UninstallPaneState::of(model).kind, Kind::review);
    EXPECT_TRUE(fs::exists(app));
}

// A name at its length cap, and an identifier, which has none, wherever the pane shows
// them: their start, one "…" where their end went, and the words around them, within one line.
TEST(UninstallView, AVeryLongNameIsCutOnceWithinEachLine) {
    Scene s;
    // The identifier is extended by 40 repeats of one component, while the name is cut to
    // AppUninstaller::maxNameBytes when it is read.
    const std::string id = "com.long.app" + QString(".component").repeated(40).toStdString();
    appfixtures::bundle(s.home, "Applications/Long.app",
                        {{"CFBundleIdentifier", id},
                         {"CFBundleName", QString("Long application name ").repeated(50).toStdString()}});
    s.model().loadApps();
    ASSERT_TRUE(qttest::until([&] { return s.model().apps().size() == 9; }));
    const auto& app = *std::find_if(s.model().apps().begin(), s.model().apps().end(),
                                    [&](const auto& a) { return a.bundleID == id; });
    ASSERT_EQ(app.name.size(), AppUninstaller::maxNameBytes);
    s.model().select(app);
    ASSERT_TRUE(s.settle());
    UninstallView& v = s.screen();
    // Passes when the text has exactly one ellipsis, keeps the given start, ends with the ellipsis
    // followed by the given tail, and fits the width in the given font.
    const auto expectCutOnce = [](const char* where, const QString& shown, const QFont& font, int width,
                                  const QString& start, const QString& after) {
        EXPECT_EQ(shown.count(QChar(0x2026)), 1) << where;
        EXPECT_TRUE(shown.startsWith(start)) << where;
        EXPECT_TRUE(shown.endsWith(QChar(0x2026) + after)) << where << ": " << shown.right(20).toStdString();
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), width) << where;
    };
    const QLabel* header = v.reviewPanel()->titleLabel();
    expectCutOnce("review title", header->text(), header->font(), header->width(), "Long application name", "");
    const QLabel* subtitle = v.reviewPanel()->subtitleLabel();
    expectCutOnce("review subtitle", subtitle->text(), subtitle->font(), subtitle->width(), "com.long.app.component",
                  " · 1 item");
    s.picture("long-name-review");
    QTest::mouseClick(v.reviewPanel()->actionButton(), Qt::LeftButton);
    // Starts the uninstall and waits for the feed, then for the gone state after nine seconds of
    // stepped time.
    const SwallowFeed* feed = s.model().files().feed();
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed->finished(); }, 30000));
    ASSERT_EQ(UninstallPaneState::of(s.model()).kind, Kind::uninstalling);
    const HeroText* hero = v.heroText();
    expectCutOnce("uninstalling subtitle", hero->shownSubtitle(), Theme::font(HeroText::subtitleSize), hero->width(),
                  "Uninstalling Long application name", "");
    s.picture("long-name-uninstalling");
    s.run(9);
    ASSERT_EQ(UninstallPaneState::of(s.model()).kind, Kind::gone);
    expectCutOnce("gone title", hero->shownTitle(), Theme::font(HeroText::titleSize, QFont::Bold), hero->width(),
                  "Long application name", " is gone");
    s.picture("long-name-gone");
}
