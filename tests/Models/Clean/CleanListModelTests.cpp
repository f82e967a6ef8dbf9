/*
 * Tests for the clean list: a finder coroutine supplies findings, a scan turns them into items
 * with a preselection, and a clean removes the selected ones, then reports and records the run.
 * Each test builds files under a FakeHome and advances stepped time with Clocks, so sleeps inside
 * the model end only when the test moves the clock. A clean is started only after its scan has
 * finished. The helpers below make one-block findings on disk, finders that return a fixed list,
 * selections from items, and snapshots of a folder tree.
 */
#include "Models/Clean/CleanListModel.h"

#include <sys/stat.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Core/Clean/FakeHome.h"
#include "Core/Clean/FileSizer.h"
#include "Core/Clean/History.h"
#include "Models/Clean/CleanTestSupport.h"
#include "Models/Clean/Shockwave.h"
#include "Models/Kit/Sleep.h"
#include "Models/Settings/Preferences.h"
#include "Platform/Locations.h"
#include "Platform/Programs.h"
#include "Support/Unprivileged.h"

using cleantest::drive;
using cleantest::FakeAudio;
using fakehome::FakeHome;
using steppedtime::Clocks;
namespace fs = std::filesystem;
using Selection = CleanListModel::Selection;
using Kind = CleanListModel::Phase::Kind;

namespace {
// Writes a one-block file at `rel` under the home and wraps it as a finding sized
// `fakehome::kBlock`. It is safe and a user cache unless told otherwise, with both flags false and
// no optional value.
CleanItem finding(const FakeHome& h, const fs::path& rel, CleanCategory category = CleanCategory::userCaches,
                  Risk risk = Risk::safe) {
    const fs::path p = h.file(rel, 1);
    return {p, fakehome::kBlock, category, risk, "note", false, false, std::nullopt};
}

// The items are captured by value, so each call yields the same copies whatever happens to the
// caller's vector. The counter, when given, shows how many scans reached the finder.
CleanListModel::Finder returning(std::vector<CleanItem> items, int* calls = nullptr) {
    return [items, calls](CleanListModel&) -> QCoro::Task<std::vector<CleanItem>> {
        if (calls) ++*calls;
        co_return items;
    };
}

Selection ids(const std::vector<CleanItem>& items) {
    Selection s;
    for (const auto& item : items) s.insert(item.id());
    return s;
}

// Every entry below the folder with its size and date.
std::map<std::string, std::pair<off_t, long>> tree(const fs::path& root) {
    std::map<std::string, std::pair<off_t, long>> out;
    // Entries that `lstat` cannot read are left out rather than failing. Because it is `lstat`, a
    // symlink is recorded as itself and never followed.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st;
        // Only the nanosecond part of the modification time is kept, so a rewrite within the same
        // second still shows as a change.
        if (::lstat(it->path().c_str(), &st) == 0) out[it->path().string()] = {st.st_size, st.st_mtim.tv_nsec};
    }
    return out;
}

// The fake osascript's output and exit status for one case, and whether the admin finding should
// then count as removed.
struct AdminOutcome {
    const char* name;
    std::string output;
    int status;
    bool removed;
};
}  // namespace

class CleanListRoundTrip : public ::testing::TestWithParam<AdminOutcome> {};

// Through the real remover, as a user whom permissions stop.
TEST_P(CleanListRoundTrip, DropsWhatIsGoneAndKeepsWhatFailed) {
    // The body runs only when `rerunAsNobody` returns true.
    if (!unprivileged::rerunAsNobody()) return;
    const auto& outcome = GetParam();
    FakeHome h;
    Clocks clocks(h.now());
    FakeAudio audio;
    // Points osascript at a script that prints the case's output and exits with its status, so
    // that script alone decides what happens to the admin finding.
    Platform::Programs::setPathForTesting(
        Platform::Program::osascript,
        testtree::writeScript(h.root() / "osascript", "printf '%s' " + testtree::shellQuoted(outcome.output) +
                                                          "\nexit " + std::to_string(outcome.status) + "\n")
            .string());

    const CleanItem safe = finding(h, "Library/Caches/app/cache.db");
    const CleanItem review = finding(h, "Downloads/old.zip", CleanCategory::downloads, Risk::review);
    // Its folder becomes read-only (0555), so the file inside can be seen but not unlinked.
    const CleanItem stuck = finding(h, "Library/Caches/stuck/pinned");
    ::chmod((h / "Library/Caches/stuck").c_str(), 0555);
    // This folder is set to mode 0 just before the clean, so nothing inside it can be listed or
    // removed.
    const CleanItem locked = finding(h, "Library/Caches/locked/data.db");
    const CleanItem vanished = finding(h, "Library/Caches/gone.db");
    // A finding outside the home, with the second flag set and a value in the optional field. Its
    // 100 bytes show up in `freed` only when the script succeeds.
    const CleanItem admin{"/.quelto-snapshot/2025-01-01-120000", 100, CleanCategory::systemData, Risk::safe,
                          "note", false, true, "true"};

    CleanListModel list("clean", returning({admin, safe, review, stuck, locked, vanished}));
    ASSERT_TRUE(drive(clocks, list.scan()));
    EXPECT_EQ(list.phase().kind, Kind::ready);
    // The preselection holds every safe finding, and nothing else, so the review-risk download
    // stays unselected.
    EXPECT_EQ(list.selection(), ids({safe, stuck, locked, vanished, admin}));

    fs::remove(vanished.url);
    // What lies behind a folder the user may not enter is still there: it stays listed.
    ::chmod((h / "Library/Caches/locked").c_str(), 0);
    // `vanished` was deleted beforehand. It leaves the list without appearing in `skipped`, and it
    // adds nothing to `freed`.
    ASSERT_TRUE(drive(clocks, list.clean()));
    ::chmod((h / "Library/Caches/stuck").c_str(), 0755);
    ::chmod((h / "Library/Caches/locked").c_str(), 0755);

    // Survivors keep finder order. The unselected review item, plus `stuck` and `locked`, which
    // failed. When the script fails or is cancelled, `admin` also stays at the front.
    std::vector<CleanItem> left{review, stuck, locked};
    Selection selected{stuck.id(), locked.id()};
    if (!outcome.removed) {
        left.insert(left.begin(), admin);
        selected.insert(admin.id());
    }
    EXPECT_EQ(list.items(), left);
    EXPECT_EQ(list.selection(), selected);
    EXPECT_FALSE(fs::exists(safe.url));
    ASSERT_EQ(list.phase().kind, Kind::done);
    const CleanReport& report = list.phase().report;
    // `stuck` and `locked` are always skipped, and `admin` is skipped too when it was not removed.
    EXPECT_EQ(report.skipped.size(), outcome.removed ? 2u : 3u);
    // For example, when the script succeeds this is `kBlock + 100`.
    EXPECT_EQ(report.freed, safe.size + (outcome.removed ? admin.size : 0));
    ASSERT_EQ(History::entries().size(), 1u);
    EXPECT_EQ(History::entries()[0].action, "clean");
    EXPECT_EQ(audio.played.size(), 1u);
    // The shared shockwave's strength is derived from the bytes this run freed.
    EXPECT_DOUBLE_EQ(Shockwave::shared().strength(), CleanListModel::whoompStrength(report.freed));
    // After the clean, the feed exists and has nothing left to show.
    ASSERT_TRUE(list.feed());
    EXPECT_EQ(list.feed()->remaining(), 0);
    Platform::Programs::resetForTesting();
}

INSTANTIATE_TEST_SUITE_P(AdminScript, CleanListRoundTrip,
                         ::testing::Values(AdminOutcome{"succeeds", "", 0, true},
                                           AdminOutcome{"cancelled", "execution error: User canceled. (-128)", 1, false},
                                           AdminOutcome{"fails", "rm: cannot remove", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// As a user whom permissions stop: a folder deleted outright stops at what will not go,
// while one moved to the Trash goes whole, whatever it holds.
TEST(CleanListModel, PartialRemovalCountsWhatWentAndListsWhatIsLeft) {
    if (!unprivileged::rerunAsNobody()) return;
    FakeHome h;
    Clocks clocks(h.now());
    FakeAudio audio;
    // Each file is given a block count. The item's size is measured after all of them are written,
    // so it covers the locked subfolders too.
    const auto folder = [&](const char* rel, CleanCategory category, std::vector<std::pair<const char*, int>> files) {
        for (const auto& [name, blocks] : files) h.file(fs::path(rel) / name, blocks);
        return CleanItem{h / rel, FileSizer::size(h / rel), category, Risk::safe, "note", false, false, std::nullopt};
    };
    const CleanItem partial = folder("Library/Caches/app", CleanCategory::userCaches,
                                     {{"a", 2}, {"b", 1}, {"kept/c", 1}, {"locked/d", 3}});
    const CleanItem whole = folder("Library/Caches/setup", CleanCategory::installers, {{"x", 1}, {"locked/y", 1}});
    // Where a trashed `setup` folder lands. Installers go here as a whole, while user caches are
    // deleted in place.
    const fs::path moved = Platform::Locations::trashFiles() / "setup";
    // These are the folders whose permissions are restored after the clean. The last one is the
    // trashed copy of `setup/locked`, which still has mode 0.
    const std::vector<fs::path> locked = {partial.url / "kept", partial.url / "locked", moved / "locked"};
    ::chmod(locked[0].c_str(), 0555);
    ::chmod(locked[1].c_str(), 0);
    ::chmod((whole.url / "locked").c_str(), 0);

    CleanListModel list("clean", returning({partial, whole}));
    ASSERT_TRUE(drive(clocks, list.scan()));
    ASSERT_TRUE(drive(clocks, list.clean()));
    for (const auto& p : locked) ::chmod(p.c_str(), 0755);

    const CleanReport& report = list.phase().report;
    EXPECT_EQ(report.removed, std::vector<CleanItem>{whole});
    EXPECT_EQ(report.trashed, whole.size);
    // `a` is 2 blocks and `b` is 1, giving 3 blocks freed from the partial folder. The trashed
    // folder counts in full.
    EXPECT_EQ(report.freed, whole.size + 3 * fakehome::kBlock);  // a and b
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].reason, std::strerror(EACCES));
    // `d` sits in a mode-0 folder, so it is neither removed nor counted as left.
    EXPECT_EQ(report.skipped[0].left, fakehome::kBlock);  // c; d cannot be seen
    // The partial finding stays listed and selected, resized to the one visible block that
    // remains.
    CleanItem rest = partial;
    rest.size = fakehome::kBlock;
    EXPECT_EQ(list.items(), std::vector<CleanItem>{rest});
    EXPECT_EQ(list.selection(), ids({partial}));
    EXPECT_TRUE(fs::exists(partial.url / "kept/c") && fs::exists(partial.url / "locked/d"));
    EXPECT_FALSE(fs::exists(partial.url / "a"));
    EXPECT_TRUE(fs::exists(moved / "locked/y"));
    ASSERT_EQ(History::entries().size(), 1u);
    // History records the same bytes that the report counts as freed.
    EXPECT_EQ(History::entries()[0].bytes, report.freed);
    // The finding cleaned partly counts, and is named, with the one removed whole.
    EXPECT_EQ(History::entries()[0].count, 2);
    EXPECT_EQ(History::entries()[0].paths, (std::vector<std::string>{partial.url.string(), whole.url.string()}));
}

TEST(CleanListModel, RequestsWhileBusyChangeNothing) {
    FakeHome h;
    Clocks clocks(h.now());
    FakeAudio audio;
    int calls = 0;
    const CleanItem a = finding(h, "Library/Caches/a"), b = finding(h, "Library/Caches/b");
    // The finder sleeps 100 s of stepped time, so the scan stays busy until the clock is advanced
    // past that.
    CleanListModel list("clean", [&](CleanListModel&) -> QCoro::Task<std::vector<CleanItem>> {
        ++calls;
        co_await Pacing::sleepSeconds(100);
        co_return std::vector<CleanItem>{a, b};
    });

    // A clean with nothing selected is ignored outright: the phase stays idle and reviewing stays
    // on.
    list.setReviewing(true);
    list.clean();  // nothing selected
    EXPECT_TRUE(list.reviewing());
    EXPECT_EQ(list.phase().kind, Kind::idle);

    // `markDone` gives a flag that turns true when the task ends. Nothing here awaits the scan, so
    // it stays suspended in the finder.
    const auto scanned = cleantest::markDone(list.scan());
    // The spy is attached after the scan began, so a count of zero shows that the repeated scan
    // and the clean changed no phase.
    QSignalSpy phases(&list, &CleanListModel::phaseChanged);
    list.scan();
    list.setSelection({a.id()});
    list.clean();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(list.phase().kind, Kind::scanning);
    EXPECT_EQ(list.phase().text, "Scanning");
    EXPECT_EQ(phases.count(), 0);
    // The selection changes during a scan, but the scan's result replaces it.
    list.toggle({b.id()});  // the user may still pick findings
    EXPECT_EQ(list.selection(), (Selection{a.id(), b.id()}));
    clocks.advance(100);
    // Advancing the clock by the full sleep finishes the scan. It preselects both safe findings
    // and turns reviewing off.
    ASSERT_TRUE(*scanned);
    EXPECT_EQ(list.selection(), (Selection{a.id(), b.id()}));  // the scan's own preselection
    EXPECT_FALSE(list.reviewing());

    // From here the phase is cleaning. A scan or clean request made now reaches neither the finder
    // nor the item list.
    const auto cleaned = cleantest::markDone(list.clean());
    EXPECT_EQ(list.phase().kind, Kind::cleaning);
    list.scan();
    list.clean();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(list.items().size(), 2u);
    // The wait polls the done flag in 0.05 s steps of stepped time, so the clean's own paced steps
    // get to run.
    ASSERT_TRUE(drive(clocks, [](std::shared_ptr<const bool> done) -> QCoro::Task<> {
        while (!*done) co_await Pacing::sleepSeconds(0.05);
    }(cleaned)));
    EXPECT_TRUE(list.items().empty());
}

// What the user picks while a clean runs outlives it: only the run's own findings
// leave the list and the selection.
TEST(CleanListModel, PicksDuringACleanOutliveIt) {
    FakeHome h;
    Clocks clocks(h.now());
    FakeAudio audio;
    const CleanItem a = finding(h, "Library/Caches/a"), b = finding(h, "Library/Caches/b"),
                    c = finding(h, "Library/Caches/c");
    CleanListModel list("clean", returning({a, b, c}));
    ASSERT_TRUE(drive(clocks, list.scan()));
    list.setSelection({a.id(), b.id()});
    const auto cleaned = cleantest::markDone(list.clean());
    // The run took its targets when it started, so untoggling `b` does not spare it. `c`, picked
    // mid-run, is not cleaned.
    list.toggle({b.id()});  // b leaves the selection, though the run still takes it
    list.toggle({c.id()});
    ASSERT_TRUE(drive(clocks, [](std::shared_ptr<const bool> done) -> QCoro::Task<> {
        while (!*done) co_await Pacing::sleepSeconds(0.05);
    }(cleaned)));
    // The report lists exactly the selection the clean started with.
    EXPECT_EQ(list.phase().report.removed, (std::vector<CleanItem>{a, b}));
    EXPECT_EQ(list.items(), std::vector<CleanItem>{c});
    EXPECT_EQ(list.selection(), ids({c}));
}

TEST(CleanListModel, PreviewTouchesNothingButStillSounds) {
    FakeHome h;
    Clocks clocks(h.now());
    FakeAudio audio;
    const CleanItem a = finding(h, "Library/Caches/a"), b = finding(h, "Library/Caches/b/c");
    const auto before = tree(h / "Library");
    // This preference is shared. It is set back at the end, or later tests would also run as
    // previews.
    Preferences::shared().setDryRun(true);
    CleanListModel list("clean", returning({a, b}));
    ASSERT_TRUE(drive(clocks, list.scan()));
    ASSERT_TRUE(drive(clocks, list.clean()));
    // Sizes and nanosecond times are unchanged, so the preview neither removed nor rewrote
    // anything.
    EXPECT_EQ(tree(h / "Library"), before);
    EXPECT_EQ(list.items(), (std::vector<CleanItem>{a, b}));
    EXPECT_EQ(list.selection(), ids({a, b}));
    ASSERT_EQ(list.phase().kind, Kind::done);
    EXPECT_TRUE(list.phase().report.dryRun);
    EXPECT_EQ(list.phase().report.removed.size(), 2u);
    EXPECT_EQ(audio.played.size(), 1u);
    EXPECT_TRUE(History::entries().empty());
    Preferences::shared().setDryRun(false);
}

TEST(CleanListModel, SelectionIsByTheExactBytesOfEachPath) {
    FakeHome h;
    Clocks clocks(h.now());
    FakeAudio audio;
    // Two names differing only in one final non-ASCII byte. The selection must keep them apart by
    // raw bytes, not by a decoded string.
    const CleanItem ff = finding(h, "Library/Caches/a\xff"), fe = finding(h, "Library/Caches/a\xfe");
    CleanListModel list("clean", returning({ff, fe}));
    ASSERT_TRUE(drive(clocks, list.scan()));
    list.setSelection({ff.id()});
    EXPECT_EQ(list.selectedItems(), std::vector<CleanItem>{ff});
    ASSERT_TRUE(drive(clocks, list.clean()));
    EXPECT_FALSE(fs::exists(ff.url));
    EXPECT_TRUE(fs::exists(fe.url));
    EXPECT_EQ(list.items(), std::vector<CleanItem>{fe});
    EXPECT_TRUE(list.selection().empty());
}

TEST(CleanListModel, ToggleGroupsAndStrength) {
    // These items have no files on disk. The test only scans, which needs none.
    const auto item = [](const char* path, CleanCategory c) {
        return CleanItem{path, 1, c, Risk::safe, "", false, false, std::nullopt};
    };
    const CleanItem x = item("/x", CleanCategory::trash), y = item("/y", CleanCategory::userCaches),
                    z = item("/z", CleanCategory::trash);
    CleanListModel list("clean", returning({x, y, z}));
    // The finder returns without suspending, so the scan finishes inside this call and no clock is
    // needed.
    ASSERT_TRUE(*cleantest::markDone(list.scan()));

    list.setSelection({});
    // None of `x`, `z` were selected, so toggling selects both. Next, `y` is unselected and `z` is
    // selected; a mixed group selects the whole group.
    list.toggle({x.id(), z.id()});
    list.toggle({y.id(), z.id()});  // some selected: selects all
    EXPECT_EQ(list.selection(), ids({x, y, z}));
    // Both were selected, so they are deselected, which leaves `x`.
    list.toggle({y.id(), z.id()});
    EXPECT_EQ(list.selection(), ids({x}));
    QSignalSpy changes(&list, &CleanListModel::selectionChanged);
    // An empty toggle changes nothing and emits no signal.
    list.toggle({});
    EXPECT_EQ(changes.count(), 0);

    // User caches come before trash here, even though a trash item is listed first. Within a
    // group, items keep list order.
    const auto groups = list.grouped();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].category, CleanCategory::userCaches);
    EXPECT_EQ(groups[0].items, std::vector<CleanItem>{y});
    EXPECT_EQ(groups[1].category, CleanCategory::trash);
    EXPECT_EQ(groups[1].items, (std::vector<CleanItem>{x, z}));

    // Pairs of freed bytes and expected strength. Strength holds at 0.12 up to 50 MB and reaches
    // 1.0 at 20 GB. The pairs need not be in order.
    const std::pair<int64_t, double> strengths[] = {{0, 0.12},        {50'000'000, 0.12},       {1'000'000'000, 0.5185},
                                                    {10'000'000'000, 0.8889}, {100'000'000, 0.1481}, {20'000'000'000, 1.0}};
    for (const auto& [freed, strength] : strengths)
        EXPECT_NEAR(CleanListModel::whoompStrength(freed), strength, 1e-4) << freed;
}
