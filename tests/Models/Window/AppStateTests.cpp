/*
 * Tests AppState, the app's window state, through its getters, setters, Qt properties and signals.
 * Each test makes its own AppState inside a TempHome, so that probes of the home folder see a
 * fresh directory. The clean list and optimize tests run the work with steppedtime::Clocks and
 * listen to busyChanged. They read isBusy inside the handler, so they record the busy answer at
 * each emission. The enumeration test fixes the raw string of each case, their order, and the
 * round trip back from each string.
 */
#include "Models/Window/AppState.h"
#include "Models/Settings/MenuBarMetric.h"
#include "Support/QtTestSupport.h"
#include "Models/Clean/CleanListModel.h"
#include "Models/Clean/CleanTestSupport.h"
#include "Models/Status/OptimizeModel.h"
#include "Support/TestTree.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using qttest::TempHome;
namespace fs = std::filesystem;

TEST(AppState, StartsOnTheCleanTabWithNothingOpen) {
    TempHome home;
    AppState state;
    EXPECT_EQ(state.tab(), AppTab::clean);
    EXPECT_EQ(state.cleanMode(), CleanMode::system);
    EXPECT_EQ(state.appsMode(), AppsMode::uninstall);
    EXPECT_FALSE(state.showHistory());
    EXPECT_FALSE(state.showSettings());
    EXPECT_TRUE(state.hasFullDiskAccess());  // no such permission to lack here
    EXPECT_FALSE(state.openMainWindow);
    for (AppTab t : AppTabs::allCases) EXPECT_FALSE(state.isBusy(t));
}

TEST(AppState, ProbesFullDiskAccessAtCreationOnly) {
    TempHome home;
    std::filesystem::create_directories(home / "Library/Safari");
    AppState state;
    EXPECT_TRUE(state.hasFullDiskAccess());
    // The probe runs once, in the constructor. Removing the folder after the AppState exists
    // leaves the stored answer as it was.
    std::filesystem::remove_all(home / "Library");
    EXPECT_TRUE(state.hasFullDiskAccess());
}

TEST(AppState, SettersNotifyOnlyOnChange) {
    struct Case {
        const char* name;
        const char* signal;
        std::function<void(AppState&)> same, other;
    };
    // Each case has a Q_PROPERTY name as read by state.property, its notify signal in SIGNAL()
    // string form, a setter call that writes the starting value and one that writes a different
    // value.
    const Case cases[] = {
        {"tab", SIGNAL(tabChanged(AppTab)), [](AppState& s) { s.setTab(AppTab::clean); },
         [](AppState& s) { s.setTab(AppTab::status); }},
        {"cleanMode", SIGNAL(cleanModeChanged(CleanMode)), [](AppState& s) { s.setCleanMode(CleanMode::system); },
         [](AppState& s) { s.setCleanMode(CleanMode::ai); }},
        {"appsMode", SIGNAL(appsModeChanged(AppsMode)), [](AppState& s) { s.setAppsMode(AppsMode::uninstall); },
         [](AppState& s) { s.setAppsMode(AppsMode::startup); }},
        {"showHistory", SIGNAL(showHistoryChanged(bool)), [](AppState& s) { s.setShowHistory(false); },
         [](AppState& s) { s.setShowHistory(true); }},
        {"showSettings", SIGNAL(showSettingsChanged(bool)), [](AppState& s) { s.setShowSettings(false); },
         [](AppState& s) { s.setShowSettings(true); }},
        {"hasFullDiskAccess", SIGNAL(hasFullDiskAccessChanged(bool)),
         [](AppState& s) { s.setHasFullDiskAccess(true); }, [](AppState& s) { s.setHasFullDiskAccess(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home and a fresh AppState for each case, so every case starts from the defaults
        // checked in the first test.
        TempHome home;
        AppState state;
        QSignalSpy spy(&state, c.signal);
        // QSignalSpy is invalid when the SIGNAL string does not match a declared signal exactly,
        // so a renamed signal fails here rather than counting zero.
        ASSERT_TRUE(spy.isValid());
        const QVariant before = state.property(c.name);
        c.same(state);
        // Writing the value already held emits nothing.
        EXPECT_EQ(spy.count(), 0);
        c.other(state);
        c.other(state);
        // The other value is written twice but heard once: the second write matches the held value
        // and is dropped.
        EXPECT_EQ(spy.count(), 1);
        EXPECT_NE(state.property(c.name), before);
        // The signal carries the new value. For tab, for example, the spy's single record holds
        // AppTab::status, the same as the property now reads.
        EXPECT_EQ(spy.first().first(), state.property(c.name));
    }
}

TEST(AppState, SharedIsOneInstance) {
    // shared() hands back the same address on each call.
    EXPECT_EQ(&AppState::shared(), &AppState::shared());
}

TEST(Enumerations, RawValuesAreExactAndInDeclarationOrder) {
    QStringList tabs, modes, apps, metrics;
    for (auto t : AppTabs::allCases) tabs << rawValue(t);
    for (auto m : CleanModes::allCases) modes << rawValue(m);
    for (auto m : AppsModes::allCases) apps << rawValue(m);
    for (auto m : MenuBarMetrics::allCases) metrics << rawValue(m);
    EXPECT_EQ(tabs, (QStringList{"clean", "apps", "optimize", "analyze", "status"}));
    EXPECT_EQ(modes, (QStringList{"system", "ai", "projects", "installers"}));
    EXPECT_EQ(apps, (QStringList{"uninstall", "updates", "startup"}));
    EXPECT_EQ(metrics, (QStringList{"cpu", "gpu", "memory", "temperature", "disk", "network", "battery"}));

    for (auto t : AppTabs::allCases) EXPECT_EQ(appTabFromRawValue(rawValue(t)), t);
    for (auto m : CleanModes::allCases) EXPECT_EQ(cleanModeFromRawValue(rawValue(m)), m);
    for (auto m : AppsModes::allCases) EXPECT_EQ(appsModeFromRawValue(rawValue(m)), m);
    for (auto m : MenuBarMetrics::allCases) EXPECT_EQ(menuBarMetricFromRawValue(rawValue(m)), m);

    // Parsing is exact. Capitals and surrounding spaces are rejected, and so is a raw value of
    // another enum, such as the CleanMode "system" given to the tab parser.
    for (const char* bad : {"Clean", " clean", "clean ", "", "system"}) EXPECT_FALSE(appTabFromRawValue(bad)) << bad;
    EXPECT_FALSE(cleanModeFromRawValue("System"));
    EXPECT_FALSE(appsModeFromRawValue("Uninstall"));
    EXPECT_FALSE(menuBarMetricFromRawValue("CPU usage"));
}

TEST(AppState, CleanListsWithTheirActionWordsAndTheirBusyAnswer) {
    TempHome home;
    steppedtime::Clocks clocks;
    AppState state;
    // Each clean list is paired with the word its action() reports. The projects list, for
    // example, reports "purge" rather than its own name.
    const std::pair<CleanListModel*, const char*> lists[] = {
        {&state.junk(), "clean"}, {&state.ai(), "ai"}, {&state.projects(), "purge"}, {&state.installers(), "installers"}};
    for (const auto& [list, action] : lists) {
        SCOPED_TRACE(action);
        EXPECT_EQ(list->action(), action);
        EXPECT_TRUE(list->extraRoots().empty());
        EXPECT_EQ(list->phase().kind, CleanListModel::Phase::Kind::idle);

        std::vector<bool> seen;
        // Heard for this list alone: the state outlives the pass.
        const QObject reader;
        // The handler reads isBusy(clean) at each emission, so seen becomes the sequence of busy
        // answers during this list's scan.
        QObject::connect(&state, &AppState::busyChanged, &reader, [&] { seen.push_back(state.isBusy(AppTab::clean)); });
        ASSERT_TRUE(cleantest::drive(clocks, list->scan()));
        EXPECT_EQ(list->phase().kind, CleanListModel::Phase::Kind::ready);
        // At least two emissions: the first finds the clean tab busy and the last finds it idle.
        // After the scan, no tab is left busy.
        ASSERT_GE(seen.size(), 2u);
        EXPECT_TRUE(seen.front());
        EXPECT_FALSE(seen.back());
        for (AppTab t : AppTabs::allCases) EXPECT_FALSE(state.isBusy(t));
    }
}

TEST(AppState, InstallersAreFoundThroughALinkedHome) {
    testtree::TempDir dir;
    fs::create_directories(dir / "real/Downloads");
    testtree::writeFile(dir / "real/Downloads/setup.dmg", std::string(5000, 'x'));
    fs::create_directory_symlink(dir / "real", dir / "link");
    // HOME points at a symlink to the real folder. The scan must still find the installer beneath
    // it.
    testtree::ScopedEnv linked("HOME", (dir / "link").string());
    // The clocks start thirty days from now, so by the scan's clock the file just written is about
    // a month old.
    steppedtime::Clocks clocks(std::chrono::system_clock::now() + std::chrono::hours(24 * 30));
    AppState state;
    ASSERT_TRUE(cleantest::drive(clocks, state.installers().scan()));
    ASSERT_EQ(state.installers().items().size(), 1u);
    // The item is reported under the real folder's path, not under the link that HOME names.
    EXPECT_EQ(state.installers().items()[0].url, dir / "real/Downloads/setup.dmg");
    // The one installer found is also selected.
    EXPECT_EQ(state.installers().selection().size(), 1u);
}

TEST(AppState, TheOptimizeTabIsBusyUntilItsRunHasLanded) {
    TempHome home;
    steppedtime::Clocks clocks;
    AppState state;
    // An empty selection is set before the run.
    state.optimize().setSelected({});
    std::vector<std::pair<bool, bool>> seen;  // busy, feed still there
    QObject::connect(&state, &AppState::busyChanged, [&] {
        seen.emplace_back(state.isBusy(AppTab::optimize), state.optimize().feed() != nullptr);
    });
    ASSERT_TRUE(cleantest::drive(clocks, state.optimize().runSelected()));
    // Exactly two emissions. The first is busy with the feed present. The second is not busy and
    // finds the feed already gone, so the tab stays busy until the run's feed has been released.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
}
