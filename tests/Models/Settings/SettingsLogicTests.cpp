/*
 * Checks the settings helpers against a fake login-item service and a temporary home folder.
 * Helpers that take a Preferences are checked two ways: through its getters and change signals,
 * and through a fresh defaults store opened on the same file. The fresh store shows what a later
 * launch would read. Signal spies count the change notifications, which shows how many writes each
 * helper makes.
 */
#include "Support/QtTestSupport.h"
#include "Models/Settings/Preferences.h"
#include "Models/Settings/SettingsLogic.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace SettingsLogic;
using qttest::FakeLoginItem;
using qttest::TempHome;
using Status = Platform::LoginItemService::Status;
using M = MenuBarMetric;

// Each row sets what the fake service reports before and after a register call, and whether
// registering fails. The switch shown after the flip follows the service's status after the
// attempt, not the requested position. For example, in 'needs approval' the switch is asked on,
// the service then says requiresApproval, so the switch shows {false, true} and the system
// settings open once.
TEST(SettingsLogic, LoginSwitchShowsWhatTheServiceReportsAfterTheAttempt) {
    struct Case {
        const char* name;
        Status before;
        Status afterRegister;
        bool failRegister;
        bool flipTo;
        LoginSwitch shown;
        int settingsOpened;
    };
    const Case cases[] = {
        {"registered", Status::notRegistered, Status::enabled, false, true, {true, false}, 0},
        {"needs approval", Status::notRegistered, Status::requiresApproval, false, true, {false, true}, 1},
        {"refused springs back", Status::notRegistered, Status::enabled, true, true, {false, false}, 0},
        {"not found", Status::notFound, Status::notFound, true, true, {false, false}, 0},
        {"switched off", Status::enabled, Status::enabled, false, false, {false, false}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLoginItem item;
        item.current = c.before;
        item.afterRegister = c.afterRegister;
        item.failRegister = c.failRegister;
        // Before any flip, the switch reads {true, false} only when the starting status is
        // enabled. Every other starting status reads {false, false} here.
        EXPECT_EQ(readLoginSwitch(item), (LoginSwitch{c.before == Status::enabled, false}));
        EXPECT_EQ(flipLoginSwitch(c.flipTo, item), c.shown);
        EXPECT_EQ(item.settingsOpened, c.settingsOpened);
        // A flip to on calls register exactly once and never unregister, and a flip to off does
        // the reverse. This holds even when the service already reports enabled, as in 'switched
        // off'.
        EXPECT_EQ(item.registers, c.flipTo ? 1 : 0);
        EXPECT_EQ(item.unregisters, c.flipTo ? 0 : 1);
    }
    // Reading a status that awaits approval, with no flip, still shows the waiting pair {false,
    // true}.
    FakeLoginItem waiting;
    waiting.current = Status::requiresApproval;
    EXPECT_EQ(readLoginSwitch(waiting), (LoginSwitch{false, true}));
    EXPECT_EQ(waiting.settingsOpened, 0);  // only a flip opens the settings
}

TEST(SettingsLogic, LoginDetailFollowsTheApproval) {
    EXPECT_EQ(loginDetail(true), "Waiting for approval in System Settings › General › Login Items.");
    EXPECT_EQ(loginDetail(false), "Quelto starts in the menu bar when you log in, without opening its window.");
    EXPECT_EQ(staleDaysText(30), "30 days");
}

// The result follows the enum's order with duplicates dropped, whatever order the stored list had.
// For example, {memory, cpu, cpu} plus gpu becomes {cpu, gpu, memory}. Turning a metric off
// removes every copy of it.
TEST(SettingsLogic, ToggledMetricsAreInDeclarationOrderWithoutRepeats) {
    struct Case { const char* name; QList<M> current; M metric; bool on; QList<M> expected; };
    const Case cases[] = {
        {"first on", {}, M::battery, true, {M::battery}},
        {"second goes before", {M::battery}, M::cpu, true, {M::cpu, M::battery}},
        {"stored order and repeats cleaned", {M::memory, M::cpu, M::cpu}, M::gpu, true, {M::cpu, M::gpu, M::memory}},
        {"on again changes nothing", {M::cpu}, M::cpu, true, {M::cpu}},
        {"off removes every copy", {M::disk, M::cpu, M::disk}, M::disk, false, {M::cpu}},
        {"last off leaves none", {M::cpu}, M::cpu, false, {}},
        {"off of an absent one", {M::network, M::cpu}, M::battery, false, {M::cpu, M::network}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toggledMetrics(c.current, c.metric, c.on), c.expected);
    }

    // toggleMetric writes through the Preferences, so a new store on the same file reads back raw
    // names. Battery is turned on before cpu, yet cpu is still stored first.
    TempHome home;
    auto d = home.freshDefaults();
    Preferences prefs(*d);
    prefs.setMenuBarMetrics({});
    toggleMetric(prefs, M::battery, true);
    toggleMetric(prefs, M::cpu, true);
    EXPECT_EQ(home.freshDefaults()->stringArray("menuBarMetrics"), (std::vector<std::string>{"cpu", "battery"}));
}

// The home prefix becomes a tilde only when it ends at a path-component boundary, and a trailing
// slash on the home makes no difference. With a home of '/' or an empty home, the path is returned
// unchanged.
TEST(SettingsLogic, TildeStandsOnlyForTheHomeFolderItself) {
    struct Case { const char* path; const char* home; const char* expected; };
    const Case cases[] = {
        {"/home/al", "/home/al", "~"},
        {"/home/al/", "/home/al", "~/"},
        {"/home/al/Projects", "/home/al", "~/Projects"},
        {"/home/al/Projects", "/home/al/", "~/Projects"},
        {"/home/alice/x", "/home/al", "/home/alice/x"},  // a sibling whose name extends the user's
        {"/home/al ice", "/home/al", "/home/al ice"},
        {"/home/a", "/home/al", "/home/a"},
        {"/opt/src", "/home/al", "/opt/src"},
        {"/x", "/", "/x"},
        {"/x", "", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(abbreviatedPath(c.path, c.home), c.expected);
    }
}

// The first call appends three new paths. The second call appends two of its three, because
// '~/Documents' is already stored. The path h + 'ice/x' shares the home's text but lies outside
// it, so it stays absolute. Five signals for five entries show one assignment per appended path,
// not one per call.
TEST(SettingsLogic, AddingStoresEachChosenPathOnceWithOneAssignmentPerAppend) {
    TempHome home;
    auto d = home.freshDefaults();
    Preferences prefs(*d);
    QSignalSpy spy(&prefs, SIGNAL(protectedPathsChanged(QStringList)));
    const QString h = pathToQString(home.path());

    addChosenPaths(prefs, PathList::protectedPaths, {h + "/Documents", h + "/notes.txt", "/opt/data"});
    addChosenPaths(prefs, PathList::protectedPaths, {h + "/Documents", h, h + "ice/x"});
    EXPECT_EQ(prefs.protectedPaths(),
              (QStringList{"~/Documents", "~/notes.txt", "/opt/data", "~", h + "ice/x"}));
    EXPECT_EQ(spy.count(), 5);
    EXPECT_EQ(home.freshDefaults()->stringArray("protectedPaths")->size(), 5u);

    // The last argument is the home to abbreviate against, so '/srv/code' becomes '~/code'. The
    // protected list is not touched by a projectRoots add.
    addChosenPaths(prefs, PathList::projectRoots, {"/srv/code", "/srv/work"}, "/srv");
    EXPECT_EQ(prefs.projectRoots().count("~/code"), 1);  // already a default root
    EXPECT_EQ(prefs.projectRoots().last(), "~/work");
    EXPECT_EQ(prefs.protectedPaths().size(), 5);
}

// Qt reads a name that is not UTF-8 with U+FFFD, and the settings keep text: such a
// choice would come back after a restart naming another place (here an existing twin).
TEST(SettingsLogic, ChosenPathsNameTheSameFilesAfterARestartOrAreRefused) {
    namespace fs = std::filesystem;
    TempHome home;
    const fs::path h = home.path();
    const fs::path latin1 = h / "caf\xE9";            // "café" in Latin-1
    const fs::path twin = h / "caf\xEF\xBF\xBD";       // the name Qt reads it as, in UTF-8
    const fs::path accented = h / "caf\xC3\xA9/Th\xC3\xA8ses";
    for (const fs::path& p : {latin1 / "inner", twin, accented, h / "plain"}) fs::create_directories(p);
    struct RemoveAll {  // the temporary folder cannot remove a name it cannot read
        fs::path p;
        ~RemoveAll() { std::error_code ec; fs::remove_all(p, ec); }
    } cleanup{latin1};

    // As Qt reads them.
    const QStringList chosen = {pathToQString(accented), pathToQString(latin1 / "inner"), pathToQString(twin),
                                pathToQString(h / "plain")};
    // addChosenPaths returns the refused choices in the order they were chosen and stores only the
    // rest. The outcome is the same for both lists.
    const QStringList refused = {chosen[1], chosen[2]};
    for (PathList list : {PathList::protectedPaths, PathList::projectRoots}) {
        auto d = home.freshDefaults();
        Preferences prefs(*d);
        EXPECT_EQ(addChosenPaths(prefs, list, chosen), refused);
    }
    // When nothing is refused, the message text is empty.
    EXPECT_EQ(refusedPathsText({}), QString());

    // The next launch, over a new store on the same file.
    auto d = home.freshDefaults();
    Preferences next(*d);
    EXPECT_EQ(next.protectedPaths(), (QStringList{QString::fromUtf8("~/caf\u00E9/Th\u00E8ses"), "~/plain"}));
    EXPECT_EQ(next.projectRootURLs(), (std::vector<fs::path>{accented, h / "plain"}));
    // The guard built from the reloaded settings blocks paths inside the accented folder. It
    // allows paths inside the twin and inside the unreadable folder, since neither was stored.
    const SafetyGuard guard = next.safetyGuard();
    EXPECT_FALSE(guard.check(accented / "x").isAllowed());
    EXPECT_TRUE(guard.check(twin / "x").isAllowed());
    EXPECT_TRUE(guard.check(latin1 / "inner/x").isAllowed());
}

// Only exact matches are dropped, so '~/ab' stays even though it begins with '~/a'. An empty list
// gives an empty list.
TEST(SettingsLogic, RemoveDropsEveryEqualEntryAndClearsTheSelection) {
    EXPECT_EQ(removingAll({"~/a", "~/b", "~/a", "~/ab"}, "~/a"), (QStringList{"~/b", "~/ab"}));
    EXPECT_EQ(removingAll({}, "~/a"), QStringList{});

    TempHome home;
    auto d = home.freshDefaults();
    Preferences prefs(*d);
    prefs.setProjectRoots({"~/x", "~/y", "~/x"});
    QSignalSpy spy(&prefs, SIGNAL(projectRootsChanged(QStringList)));

    // An empty selection removes nothing and emits no signal. A set selection removes all its
    // copies with a single change signal, and the selection is then reset.
    std::optional<QString> selection;
    removeSelected(prefs, PathList::projectRoots, selection);
    EXPECT_EQ(spy.count(), 0);

    selection = "~/x";
    removeSelected(prefs, PathList::projectRoots, selection);
    EXPECT_EQ(prefs.projectRoots(), QStringList{"~/y"});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(selection);
}

TEST(SettingsLogic, OnlyTheProtectedListAcceptsFiles) {
    EXPECT_TRUE(canChooseFiles(PathList::protectedPaths));
    EXPECT_FALSE(canChooseFiles(PathList::projectRoots));
}

// Each section's raw value maps back to the same section. The lookup is case-sensitive, so
// 'General' yields nothing.
TEST(SettingsLogic, SectionsRoundTripTheirRawValues) {
    QStringList raws;
    for (auto s : allSections) {
        raws << rawValue(s);
        EXPECT_EQ(settingsSectionFromRawValue(rawValue(s)), s);
    }
    EXPECT_EQ(raws, (QStringList{"general", "menuBar", "protected", "projects"}));
    EXPECT_FALSE(settingsSectionFromRawValue("General"));
}
