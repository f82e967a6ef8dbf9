/*
 * Tests Preferences against a defaults file in a temporary home, reading and writing through the
 * same kind of store each run would use. Each test builds a Stored fixture, calls getters or
 * setters, and opens a fresh store with freshDefaults to see exactly what a later launch would
 * read from disk. The tests check how stored values of the wrong shape fall back to defaults, that
 * every assignment is written but only changes notify, and how a failed write is reported through
 * writeFailure while the new value stays in use.
 */
#include "Models/Settings/Preferences.h"
#include "Support/QtTestSupport.h"

#include <QSignalSpy>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

using Platform::UserDefaults;
using Value = UserDefaults::Value;
using qttest::TempHome;
namespace fs = std::filesystem;

namespace {
// Shorthand so the case tables below can spell string arrays briefly.
Value strings(std::vector<std::string> s) { return Value::stringArray(s); }

// Preferences read from a store that holds `key` = `stored` on disk.
struct Stored {
    TempHome home;
    std::unique_ptr<UserDefaults> defaults;
    // Declared after defaults and home, so it is destroyed first and never outlives the store it
    // reads from.
    std::unique_ptr<Preferences> prefs;
    // The entry is written through a throwaway store, then a second fresh store loads it. The
    // Preferences therefore sees the value only as read back from disk.
    explicit Stored(const std::optional<std::pair<std::string, Value>>& entry = std::nullopt) {
        if (entry) home.freshDefaults()->set(entry->first, entry->second);
        defaults = home.freshDefaults();
        prefs = std::make_unique<Preferences>(*defaults);
    }
};
}  // namespace

TEST(Preferences, EmptyDefaultsGiveTheDefaultsAndWriteNothing) {
    Stored s;
    const Preferences& p = *s.prefs;
    EXPECT_EQ(p.protectedPaths(), QStringList{});
    EXPECT_EQ(p.projectRoots(),
              (QStringList{"~/Developer", "~/Projects", "~/projects", "~/code", "~/Code", "~/dev", "~/src",
                           "~/GitHub", "~/Documents/GitHub", "~/repos", "~/workspace"}));
    EXPECT_EQ(p.staleProjectDays(), 30);
    EXPECT_FALSE(p.dryRun());
    EXPECT_FALSE(p.alwaysTrash());
    EXPECT_EQ(p.menuBarMetrics(), (QList<MenuBarMetric>{MenuBarMetric::cpu, MenuBarMetric::memory}));
    EXPECT_TRUE(p.sounds());
    EXPECT_EQ(p.pinnedProcesses(), QStringList{});
    // Reading alone never creates the defaults file.
    EXPECT_FALSE(fs::exists(s.home.defaultsFile()));
}

TEST(Preferences, StringListsFallBackWhenAbsentOrNotAllStrings) {
    const auto defaultsRoots = Preferences::defaultProjectRoots();
    // Each stored value goes under three keys. pinnedProcesses shares the protectedPaths column,
    // because both fall back to an empty list, while projectRoots falls back to
    // defaultProjectRoots. A stored list keeps its repeats, and a stored empty list stays empty
    // instead of falling back.
    struct Case { const char* name; Value stored; QStringList protectedPaths; QStringList projectRoots; };
    const Case cases[] = {
        {"stored list", strings({"~/Keep", "/abs", "~/Keep"}), {"~/Keep", "/abs", "~/Keep"}, {"~/Keep", "/abs", "~/Keep"}},
        {"stored empty list", strings({}), {}, {}},
        {"list with a number", Value(UserDefaults::Array{Value("~/a"), Value(3)}), {}, defaultsRoots},
        {"plain string", Value("~/a"), {}, defaultsRoots},
        {"dictionary", Value(UserDefaults::Dictionary{{"a", Value("b")}}), {}, defaultsRoots},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stored({{"protectedPaths", c.stored}}).prefs->protectedPaths(), c.protectedPaths);
        EXPECT_EQ(Stored({{"projectRoots", c.stored}}).prefs->projectRoots(), c.projectRoots);
        EXPECT_EQ(Stored({{"pinnedProcesses", c.stored}}).prefs->pinnedProcesses(), c.protectedPaths);
    }
}

// Only exact integers count, including 0, negatives and 400, which is past the stepper. A whole
// real like 14.0 is taken as 14. A fraction, a digit string, a Boolean, 2^40 (which no int holds)
// and a list each give the default of 30.
TEST(Preferences, StaleProjectDaysTakesOnlyExactIntegers) {
    struct Case { const char* name; Value stored; int expected; };
    const Case cases[] = {
        {"integer beyond the stepper", Value(400), 400},
        {"zero", Value(0), 0},
        {"negative", Value(-5), -5},
        {"whole real", Value(14.0), 14},
        {"fraction", Value(7.5), 30},
        {"string of digits", Value("45"), 30},
        {"Boolean", Value(true), 30},
        {"too large", Value(int64_t{1} << 40), 30},
        {"list", strings({"10"}), 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stored({{"staleProjectDays", c.stored}}).prefs->staleProjectDays(), c.expected);
    }
}

// sounds defaults on, so any non-Boolean value gives true for it but false for dryRun and
// alwaysTrash. Integers 1 and 0 and the text "YES" are not read as Booleans.
TEST(Preferences, BooleansTakeOnlyBooleansAndSoundsDefaultsOn) {
    struct Case { const char* name; Value stored; bool flag; bool sounds; };
    const Case cases[] = {
        {"true", Value(true), true, true},
        {"false", Value(false), false, false},
        {"integer 1", Value(1), false, true},
        {"integer 0", Value(0), false, true},
        {"text YES", Value("YES"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stored({{"dryRun", c.stored}}).prefs->dryRun(), c.flag);
        EXPECT_EQ(Stored({{"alwaysTrash", c.stored}}).prefs->alwaysTrash(), c.flag);
        EXPECT_EQ(Stored({{"sounds", c.stored}}).prefs->sounds(), c.sounds);
    }
}

// Names match case-sensitively, and each unknown name is dropped on its own. An all-string list
// with nothing known gives an empty list. Only a value that is not all strings falls back to {cpu,
// memory}.
TEST(Preferences, MenuBarMetricsDropUnknownNamesAndKeepOrderAndRepeats) {
    using M = MenuBarMetric;
    struct Case { const char* name; Value stored; QList<M> expected; };
    const Case cases[] = {
        {"unknown name dropped alone", strings({"battery", "fan", "cpu"}), {M::battery, M::cpu}},
        {"repeats kept", strings({"disk", "cpu", "disk"}), {M::disk, M::cpu, M::disk}},
        {"case matters", strings({"CPU", "memory"}), {M::memory}},
        {"stored empty", strings({}), {}},
        {"nothing known", strings({"fan"}), {}},
        {"not all strings", Value(UserDefaults::Array{Value("gpu"), Value(1)}), {M::cpu, M::memory}},
        {"a string", Value("gpu"), {M::cpu, M::memory}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stored({{"menuBarMetrics", c.stored}}).prefs->menuBarMetrics(), c.expected);
    }
}

TEST(Preferences, UnreadableDefaultsFileFallsBackToTheDefaults) {
    TempHome home;
    fs::create_directories(home.defaultsFile().parent_path());
    // The plist is cut off before its closing tags, so the dryRun entry inside it is never read.
    std::ofstream(home.defaultsFile()) << "<plist><dict><key>dryRun</key><true/>";
    auto d = home.freshDefaults();
    Preferences p(*d);
    EXPECT_FALSE(p.dryRun());
    EXPECT_EQ(p.staleProjectDays(), 30);
}

// Each case first assigns the value already in effect: nothing is emitted, but the key still lands
// on disk. Then it assigns a new value twice, which emits once and writes that value. Finally it
// reloads from disk and compares the two properties looked up by the key name.
TEST(Preferences, EveryAssignmentIsWrittenButOnlyChangesNotify) {
    struct Case {
        const char* key;
        const char* signal;
        std::function<void(Preferences&)> assignSame;
        std::function<void(Preferences&)> assignNew;
        Value written;
    };
    const Case cases[] = {
        {"protectedPaths", SIGNAL(protectedPathsChanged(QStringList)),
         [](Preferences& p) { p.setProtectedPaths({}); },
         [](Preferences& p) { p.setProtectedPaths({"~/Keep"}); }, strings({"~/Keep"})},
        {"projectRoots", SIGNAL(projectRootsChanged(QStringList)),
         [](Preferences& p) { p.setProjectRoots(Preferences::defaultProjectRoots()); },
         [](Preferences& p) { p.setProjectRoots({"/src"}); }, strings({"/src"})},
        {"staleProjectDays", SIGNAL(staleProjectDaysChanged(int)),
         [](Preferences& p) { p.setStaleProjectDays(30); },
         [](Preferences& p) { p.setStaleProjectDays(365); }, Value(365)},
        {"dryRun", SIGNAL(dryRunChanged(bool)),
         [](Preferences& p) { p.setDryRun(false); }, [](Preferences& p) { p.setDryRun(true); }, Value(true)},
        {"alwaysTrash", SIGNAL(alwaysTrashChanged(bool)),
         [](Preferences& p) { p.setAlwaysTrash(false); }, [](Preferences& p) { p.setAlwaysTrash(true); },
         Value(true)},
        {"sounds", SIGNAL(soundsChanged(bool)),
         [](Preferences& p) { p.setSounds(true); }, [](Preferences& p) { p.setSounds(false); }, Value(false)},
        {"menuBarMetrics", SIGNAL(menuBarMetricsChanged(QList<MenuBarMetric>)),
         [](Preferences& p) { p.setMenuBarMetrics({MenuBarMetric::cpu, MenuBarMetric::memory}); },
         [](Preferences& p) { p.setMenuBarMetrics({MenuBarMetric::battery, MenuBarMetric::cpu}); },
         strings({"battery", "cpu"})},
        {"pinnedProcesses", SIGNAL(pinnedProcessesChanged(QStringList)),
         [](Preferences& p) { p.setPinnedProcesses({}); },
         [](Preferences& p) { p.setPinnedProcesses({"Xcode", "Xcode"}); }, strings({"Xcode", "Xcode"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Stored s;
        // The signal is named as a string, so isValid makes a mistyped signature fail the test
        // instead of counting zero forever.
        QSignalSpy spy(s.prefs.get(), c.signal);
        ASSERT_TRUE(spy.isValid());

        c.assignSame(*s.prefs);
        EXPECT_EQ(spy.count(), 0);
        EXPECT_TRUE(s.home.freshDefaults()->object(c.key)) << "an equal assignment is still written";

        c.assignNew(*s.prefs);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(s.home.freshDefaults()->object(c.key), c.written);
        c.assignNew(*s.prefs);
        EXPECT_EQ(spy.count(), 1);

        // What was written is what the next launch reads.
        auto again = s.home.freshDefaults();
        Preferences next(*again);
        // property() looks up the key as a Qt property name, so each key here must match a
        // property of Preferences.
        EXPECT_EQ(next.property(c.key), s.prefs->property(c.key));
    }
}

// A write that fails keeps the value in use for this run and says why, until a later
// write succeeds and keeps that value too.
TEST(Preferences, AFailedWriteSaysWhyAndKeepsTheValueForThisRun) {
    const std::pair<const char*, std::function<void(Preferences&)>> setters[] = {
        {"protectedPaths", [](Preferences& p) { p.setProtectedPaths({"~/Documents"}); }},
        {"projectRoots", [](Preferences& p) { p.setProjectRoots({"/src"}); }},
        {"staleProjectDays", [](Preferences& p) { p.setStaleProjectDays(90); }},
        {"dryRun", [](Preferences& p) { p.setDryRun(true); }},
        {"alwaysTrash", [](Preferences& p) { p.setAlwaysTrash(true); }},
        {"menuBarMetrics", [](Preferences& p) { p.setMenuBarMetrics({MenuBarMetric::disk}); }},
        {"sounds", [](Preferences& p) { p.setSounds(false); }},
        {"pinnedProcesses", [](Preferences& p) { p.setPinnedProcesses({"Xcode"}); }},
    };
    for (const auto& [key, assign] : setters) {
        SCOPED_TRACE(key);
        Stored s;
        const fs::path folder = s.home.defaultsFile().parent_path();
        fs::create_directories(folder.parent_path());
        // A plain file stands where the defaults folder should be, so any write of the defaults
        // file fails with "Not a directory".
        std::ofstream(folder) << "a file where the folder goes";
        QSignalSpy said(s.prefs.get(), &Preferences::writeFailureChanged);
        const QVariant before = s.prefs->property(key);
        assign(*s.prefs);
        const QVariant chosen = s.prefs->property(key);
        // The setter must change the value in use even though its write failed.
        EXPECT_NE(chosen, before);
        EXPECT_EQ(s.prefs->writeFailure(), "Not a directory");
        EXPECT_EQ(said.count(), 1);

        fs::remove(folder);
        // Assigning the current value still writes (see the test above). That forces a successful
        // write, which clears the failure. The reload then shows that this write also saved the
        // value whose own write had failed.
        s.prefs->setStaleProjectDays(s.prefs->staleProjectDays());
        EXPECT_EQ(s.prefs->writeFailure(), QString());
        auto again = s.home.freshDefaults();
        EXPECT_EQ(Preferences(*again).property(key), chosen);
    }
}

// A value the file cannot hold stays in use, unsaved: a later good write of another
// key leaves it unsaved and said.
TEST(Preferences, AValueTheFileCannotHoldStaysSaidUntilItsKeyIsSaved) {
    QStringList tooMany;
    // 140,000 paths make a value the file cannot hold.
    for (int i = 0; i < 140000; ++i) tooMany << QString("~/p%1").arg(i);
    Stored s({{"protectedPaths", strings({"~/Keep"})}});
    s.prefs->setProtectedPaths(tooMany);
    // A later write of another key succeeds, yet the failure message stays and disk keeps
    // "~/Keep". This differs from a plain write error, where the next good write saved everything.
    s.prefs->setSounds(false);
    EXPECT_EQ(s.prefs->writeFailure(), "the file cannot hold this value");
    auto again = s.home.freshDefaults();
    EXPECT_EQ(Preferences(*again).protectedPaths(), QStringList{"~/Keep"});
}

TEST(Preferences, MetricsReadWithUnknownNamesAreWrittenBackClean) {
    Stored s({{"menuBarMetrics", strings({"battery", "fan", "cpu"})}});
    // The getter has already dropped "fan", so writing its result back stores only the known
    // names. The write happens even though the value equals the one in use.
    s.prefs->setMenuBarMetrics(s.prefs->menuBarMetrics());
    EXPECT_EQ(s.home.freshDefaults()->stringArray("menuBarMetrics"), (std::vector<std::string>{"battery", "cpu"}));
}

TEST(Preferences, ProjectRootURLsExpandTildeAndKeepOnlyWhatExists) {
    Stored s;
    const fs::path& h = s.home.path();
    fs::create_directories(h / "Developer");
    fs::create_directories(h / "Documents/GitHub");
    fs::create_directories(h / "elsewhere");
    std::ofstream(h / "code") << "a file counts too";
    // Only default roots that exist are kept, and a plain file counts as existing. They come out
    // in default-list order, not creation order. "elsewhere" is not a default root, so it is
    // absent.
    EXPECT_EQ(s.prefs->projectRootURLs(), (std::vector<fs::path>{h / "Developer", h / "code", h / "Documents/GitHub"}));

    // An absolute path is kept, and "~" alone becomes the home folder. "~/missing" is dropped, and
    // "Developer" and "~/Developer" together give a single h/Developer entry.
    s.prefs->setProjectRoots({(h / "elsewhere").c_str(), "~", "~/missing", "Developer", "~/Developer"});
    EXPECT_EQ(s.prefs->projectRootURLs(), (std::vector<fs::path>{h / "elsewhere", h, h / "Developer"}));
}

TEST(Preferences, SafetyGuardUsesTheResolvedHomeAndTheStoredPaths) {
    Stored s;
    const fs::path real = s.home / "real-home";
    fs::create_directories(real / "Keep");
    fs::create_directory_symlink(real, s.home / "link-home");
    ::setenv("HOME", (s.home / "link-home/./").c_str(), 1);
    s.prefs->setProtectedPaths({"~/Keep", "/abs/path"});

    const SafetyGuard guard = s.prefs->safetyGuard({"/Applications"});
    EXPECT_EQ(guard.home(), real);
    // Protected paths pass to the guard as the stored strings, with "~" unexpanded.
    EXPECT_EQ(guard.protectedPaths(), (std::vector<std::string>{"~/Keep", "/abs/path"}));
    EXPECT_EQ(guard.extraRoots(), std::vector<fs::path>{"/Applications"});
    // "~/Keep" resolves under the real home, so a file inside it is refused.
    EXPECT_FALSE(guard.check(real / "Keep/file").isAllowed());
    // With no argument, safetyGuard adds no extra roots.
    EXPECT_TRUE(s.prefs->safetyGuard().extraRoots().empty());
}
