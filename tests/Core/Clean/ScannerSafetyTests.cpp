#include <gtest/gtest.h>

#include "Core/Apps/AppUninstaller.h"
#include "Core/Clean/InstallerFinder.h"
#include "Core/Clean/JunkScanner.h"
#include "Core/Clean/ProjectPurger.h"
#include "Core/Clean/FakeHome.h"
#include "Core/Clean/ScanExpectations.h"
#include "Core/Clean/SpecialScanners.h"
#include "Platform/Locations.h"

using namespace fakehome;
using namespace scanexpect;

namespace {
// Protected paths, personal and system folders and linked folders, all holding
// what the scanners would otherwise offer; only the plain places may come back.
TEST(ScannerSafety, NothingProtectedPersonalOrSystemComesBack) {
    FakeHome h;
    const auto old = h.daysAgo(400);
    const std::vector<std::string> protectedPaths = {"~/code/keep", "~/.lmstudio/models/acme", "~/Downloads/keep.dmg",
                                                     "~/.codex", "~/.claude/debug/keep.log"};
    const SafetyGuard guard = h.guard(protectedPaths);

    auto projectAt = [&](const fs::path& rel) {
        h.file(rel / "package.json", 0, old);
        h.file(rel / "node_modules/blob", 16);
    };
    projectAt("code/ok");
    projectAt("code/keep");
    projectAt("code/keep/inner");
    projectAt("Pictures/site");
    projectAt("Music/site");
    projectAt(".ssh/site");
    projectAt("Library/site");
    h.file("Library/Developer/Xcode/DerivedData/blob", 16);  // the folder itself is a system folder
    h.file("realcode/site/package.json", 0, old);
    h.file("realcode/site/node_modules/blob", 16);
    h.link("code/linked", h.home() / "realcode");
    h.link("code/ok2/node_modules", h.home() / "realcode/site/node_modules");
    h.file("code/ok2/package.json", 0, old);

    h.file("Downloads/ok.dmg", 1, old);
    h.file("Downloads/keep.dmg", 1, old);
    h.file("Pictures/photos.dmg", 1, old);
    h.file(".ssh/key.pkg", 1, old);
    h.file("Music/album.iso", 1, old);
    h.file("elsewhere/big.dmg", 1, old);
    h.file("elsewhere/dir/deep.dmg", 1, old);
    h.link("Downloads/linkdir", h.home() / "elsewhere/dir");
    h.link("Desktop", h.home() / "elsewhere");

    h.file(".lmstudio/models/ok/model/w", 4);
    h.file(".lmstudio/models/acme/model/w", 4);
    h.file(".codex/log/a", 4);
    h.file(".codex/worktrees/w/a", 4, old);
    h.dateTree(".codex/worktrees/w", old);
    h.file(".claude/debug/keep.log", 4);
    h.file("realgemini/tmp/t", 4);
    h.link(".gemini", h.home() / "realgemini");

    std::vector<CleanItem> all;
    const auto take = [&](std::vector<CleanItem> v) { all.insert(all.end(), v.begin(), v.end()); };
    take(ProjectPurger::scan({h.home(), h.home() / "code", h.home() / "Pictures", h.home() / ".ssh",
                              h.home() / "Library/Developer/Xcode", h.home() / "code/linked"},
                             30, guard));
    take(InstallerFinder::scan({h.home() / "Downloads", h.home() / "Desktop", h.home(), h.home() / "Pictures", h.home() / ".ssh"}, guard, 7,
                               h.root() / "Applications"));
    take(SpecialScanners::ai(h.home(), guard, 90));

    std::vector<std::string> found = paths(all, h.home());
    std::sort(found.begin(), found.end());
    // What links point at is found once, where it really lies.
    EXPECT_EQ(found, (std::vector<std::string>{".lmstudio/models/ok/model", "Downloads/ok.dmg", "code/ok/node_modules",
                                               "elsewhere/big.dmg", "realcode/site/node_modules"}));
    for (const auto& item : all) EXPECT_TRUE(guard.check(item.url).isAllowed()) << item.url;
}
// A home spelled through a link and "..": $HOME is R/h/via/.. with via leading to
// R/elsewhere/deeper, so the home is R/elsewhere, while the cache folder or the data home
// is named under R/h. The scans list the folders as the kernel takes their names, never
// the same words re-based onto the home (the decoys in R/elsewhere/data, which is the
// data home in two of the rows).
TEST(ScannerSafety, TheScansListTheCacheFolderAndTrashTheirNamesLeadTo) {
    const struct {
        const char* name;
        const char* data;                  // $XDG_DATA_HOME, below R
        std::optional<const char*> cache;  // $XDG_CACHE_HOME, below R
        const char *cacheAt, *trashAt;     // the cache folder and the Trash's files, as listed
    } rows[] = {
        {"a cache folder named under the home's spelling", "elsewhere/data", "h/data/c", "h/data/c",
         "elsewhere/data/Trash/files"},
        {"a data home named under the home's spelling", "h/data", std::nullopt, "elsewhere/.cache",
         "h/data/Trash/files"},
        {"both named through the home's link", "h/via/../data", "h/via/../cache", "elsewhere/cache",
         "elsewhere/data/Trash/files"},
    };
    const std::vector<std::string> cached = {"huggingface/hub/models--org--model", "org.example.tool", "pip", "uv"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeHome h;
        const fs::path r = h.root();
        h.folder(r / "elsewhere/deeper");
        h.link(r / "h/via", r / "elsewhere/deeper");
        testtree::ScopedEnv home("HOME", (r / "h/via/..").string()), data("XDG_DATA_HOME", (r / row.data).string()),
            cache("XDG_CACHE_HOME", row.cache ? std::optional((r / *row.cache).string()) : std::nullopt);
        for (const fs::path& at : {r / "elsewhere/data/c", r / row.cacheAt})
            for (const auto& c : cached) h.file(at / c / "blob", 40);
        for (const fs::path& at : {r / "elsewhere/data/Trash/files", r / row.trashAt}) h.bytes(at / "trashed", 100);
        ASSERT_EQ(Platform::Locations::resolvedHome(), r / "elsewhere");

        // R/h as a root of its own, so what the scans list there comes back.
        const SafetyGuard gate(Platform::Locations::resolvedHome(), {}, {r / "h"});
        std::vector<CleanItem> all =
            JunkScanner().scan({CleanCategory::packageManagers, CleanCategory::trash},
                               {Platform::Locations::resolvedHome(), gate, {}, {}, "org.quelto.Quelto"}, nullptr);
        for (auto& item : SpecialScanners::ai(Platform::Locations::resolvedHome(), gate, 90)) all.push_back(item);
        const AppUninstaller::InstalledApp tool{r / "Applications/Tool.app", "Tool", "org.example.tool", 0};
        const auto leftovers = AppUninstaller::files(tool, Platform::Locations::resolvedHome());
        all.insert(all.end(), leftovers.begin() + 1, leftovers.end());

        std::vector<std::string> found, expected;
        for (const auto& item : all) found.push_back(item.url.lexically_relative(r).string());
        for (const auto& c : cached) expected.push_back((fs::path(row.cacheAt) / c).string());
        expected.push_back((fs::path(row.trashAt) / "trashed").string());
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}
}  // namespace
