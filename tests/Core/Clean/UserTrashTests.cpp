#include <gtest/gtest.h>

#include <map>

#include "Core/Clean/Cleaner.h"
#include "Core/Clean/FakeHome.h"
#include "Core/Clean/JunkScanner.h"
#include "Platform/Locations.h"
#include "Platform/Trash.h"
#include "Support/Swapper.h"

using fakehome::FakeHome;
namespace fs = std::filesystem;

namespace {
// Every file of the user's below `top` (links not followed; the cleaning history is
// ours) with its content: what a user would miss.
std::map<std::string, std::string> filesBelow(const fs::path& top) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(top).string();
        if (it->is_regular_file() && !it->is_symlink() && name.rfind(".local/share/Quelto/", 0) != 0)
            out[name] = testtree::readFile(it->path());
    }
    return out;
}

// Another account, for the folders of someone else's.
constexpr uid_t kOther = 65534;

// The Trash of the home is ~/.local/share/Trash; `link` names which of it is a link, and to what.
struct Row {
    const char* name;
    const char* link;    // below the home
    const char* target;  // below the home, or "@…" below the temporary root
    bool usable;         // a real Trash, listed, emptied and filled
    // For a Trash elsewhere: its mode and its folders' (0 leaves them), and whether
    // another account owns it or its folders.
    mode_t trashMode = 0, foldersMode = 0;
    bool othersTrash = false, othersFolders = false;
};
}  // namespace

// A Trash that leads into the user's own folders, or where the cache folder is meant to
// be, is no Trash, and neither is one elsewhere that someone else can change: nothing of
// it is listed, emptied or filled, and every file of the user's stays. One reached
// through a link to a real Trash of the user's own elsewhere works as the Trash.
TEST(UserTrash, ATrashLeadingIntoTheUsersFoldersIsNone) {
    const Row rows[] = {
        {"files a link to the documents", "files", "Documents", false},
        {"files a link to the pictures", "files", "Pictures", false},
        {"files a link to the home", "files", "", false},
        {"info a link to the documents", "info", "Documents", false},
        {"the Trash a link to the documents", "", "Documents", false},
        {"the Trash a link into the documents", "", "Documents/Papers", false},
        {"the Trash a link to the home", "", "", false},
        {"the Trash a link to a folder holding the data home", "", ".local", false},
        {"the Trash a link into the settings", "", ".config/Trash", false},
        {"the Trash a link to a real Trash elsewhere", "", "@disk/Trash", true, 0700, 0700},
        {"the Trash a link to the cache folder", "", ".cache", false},
        {"the Trash a link into the cache folder", "", ".cache/thumbnails", false},
        {"the Trash a link to one in the cache folder", "", ".cache/Trash", false},
        {"the Trash another account's, open to all", "", "@disk/Trash", false, 0777, 0777, true, true},
        {"the Trash the user's, its folders open to all", "", "@disk/Trash", false, 0700, 0777},
        {"the Trash the user's, open to its group", "", "@disk/Trash", false, 0770, 0700},
        {"the user's folders in another account's", "", "@disk/Trash", false, 0777, 0700, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeHome h;
        const fs::path trash = h / ".local/share/Trash";
        h.bytes("Documents/report.txt", 100);
        h.bytes("Documents/Papers/files/draft.txt", 100);
        h.bytes("Documents/files/plan.txt", 100);
        h.bytes("Pictures/files/a.jpg", 100);
        h.bytes("Pictures/b.jpg", 100);
        h.bytes("todo.txt", 100);
        h.bytes("Projects/app/main.c", 100);
        h.bytes(".config/Trash/files/settings.ini", 100);
        h.bytes(".local/share/other/keep", 100);
        h.bytes(".cache/files/cached.bin", 100);
        h.bytes(".cache/info/cached.bin.trashinfo", 50);
        h.bytes(".cache/thumbnails/files/thumb.png", 100);
        h.bytes(".cache/Trash/files/trashed.txt", 100);
        const fs::path elsewhere = h.root() / "disk/Trash";
        h.bytes(elsewhere / "files/old.txt", 5000);
        h.bytes(elsewhere / "info/old.txt.trashinfo", 50);
        if (row.trashMode) fs::permissions(elsewhere, static_cast<fs::perms>(row.trashMode));
        for (const char* folder : {"files", "info"}) {
            if (row.foldersMode) fs::permissions(elsewhere / folder, static_cast<fs::perms>(row.foldersMode));
            if (row.othersFolders) ASSERT_EQ(::lchown((elsewhere / folder).c_str(), kOther, kOther), 0);
        }
        if (row.othersTrash) ASSERT_EQ(::lchown(elsewhere.c_str(), kOther, kOther), 0);
        const fs::path target = row.target[0] == '@' ? h.root() / (row.target + 1) : h / row.target;
        if (row.link[0]) fs::create_directories(trash / (row.link[0] == 'f' ? "info" : "files"));
        h.link(row.link[0] ? trash / row.link : trash, target);
        const auto before = filesBelow(h.home());

        // The scan lists exactly the entries of a real Trash, and a clean removes them.
        const SafetyGuard gate = h.guard();
        const auto found = JunkScanner().scan({CleanCategory::trash}, {h.home(), gate, {}, {}, "org.quelto.Quelto"},
                                              nullptr);
        std::vector<fs::path> paths;
        for (const auto& item : found) paths.push_back(item.url);
        EXPECT_EQ(paths, row.usable ? std::vector{elsewhere / "files/old.txt"} : std::vector<fs::path>{});
        const auto cleaned = Cleaner().clean(found, "clean", gate, false, false, nullptr);
        EXPECT_EQ(cleaned.removed.size(), found.size());
        EXPECT_TRUE(cleaned.skipped.empty());

        // A move goes into a real Trash only.
        const fs::path victim = h.bytes("victim.txt", 100);
        const auto moved = Platform::Trash::moveToTrash(victim);
        EXPECT_EQ(moved.ok, row.usable) << moved.error;
        EXPECT_EQ(moved.trashedPath, row.usable ? elsewhere / "files/victim.txt" : fs::path());
        EXPECT_EQ(fs::exists(victim), !row.usable);

        // Empty Trash empties a real Trash only, and nothing of the user's.
        const auto emptied = Cleaner::emptyTrash();
        EXPECT_EQ(emptied.freed > 0, row.usable);
        EXPECT_EQ(emptied.folder, row.usable ? elsewhere / "files" : fs::path());
        EXPECT_EQ(fs::is_empty(elsewhere / "files"), row.usable);
        fs::remove(victim);
        EXPECT_EQ(filesBelow(h.home()), before);
    }
}

// A Trash swapped for a link into the user's folders while a clean or a move uses it:
// once, from the clean's own progress, or by another process racing it. What is done
// is done in the Trash judged or not at all, and the report names only what was.
TEST(UserTrash, ATrashSwappedForALinkIsNeverFollowed) {
    const struct {
        const char* name;
        const char* swapped;  // below the temporary root, or "~/…" in the home
        bool racing;          // by a thread, else once from the clean's progress
        bool moves;           // moves into the Trash, else a clean of its entries
    } rows[] = {
        {"files, from the clean's progress", "disk/Trash/files", false, false},
        {"the Trash, from the clean's progress", "disk/Trash", false, false},
        {"files, racing a clean", "disk/Trash/files", true, false},
        {"the Trash, racing a clean", "disk/Trash", true, false},
        {"the Trash in the home, racing moves", "~/.local/share/Trash", true, true},
    };
    constexpr int kEntries = 40, kHold = 50;
    const auto doc = [](int i) { return "doc-" + std::to_string(i); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeHome h;
        const fs::path disk = h.root() / "disk/Trash", parked = h.root() / "parked";
        const fs::path swapped = row.moves ? h / (row.swapped + 2) : h.root() / row.swapped;
        const fs::path target = h / (swapped.filename() == "files" ? "Documents/files" : "Documents");
        for (int i = 0; i < kEntries; ++i) {
            h.bytes("Documents/files/" + doc(i), 100);
            h.bytes("Documents/info/" + doc(i) + ".trashinfo", 50);
        }
        fs::create_directories(disk / "info");
        if (!row.moves) h.link(".local/share/Trash", disk);
        const auto before = filesBelow(h / "Documents");
        for (int round = 0; round < (row.racing ? 16 : 1); ++round) {
            if (row.moves) {
                Swapper swapper(swapped, parked, target, kHold);
                for (int i = 0; i < kEntries; ++i) {
                    const fs::path item = h.bytes("moving/" + doc(i), 10);
                    const auto moved = Platform::Trash::moveToTrash(item);
                    EXPECT_NE(fs::exists(item), moved.ok) << item;
                    if (moved.ok) EXPECT_EQ(moved.trashedPath.parent_path(), swapped / "files");
                }
            } else {
                for (int i = 0; i < kEntries; ++i) h.bytes(disk / "files" / doc(i), 100);
                const SafetyGuard gate = h.guard();
                const auto found = JunkScanner().scan({CleanCategory::trash},
                                                      {h.home(), gate, {}, {}, "org.quelto.Quelto"}, nullptr);
                ASSERT_EQ(found.size(), size_t(kEntries));
                std::optional<Swapper> swapper;
                if (row.racing) swapper.emplace(swapped, parked, target, kHold);
                const auto report = Cleaner().clean(found, "clean", gate, false, false, [&, once = false](double) mutable {
                    if (row.racing || std::exchange(once, true)) return;
                    fs::rename(swapped, parked);
                    fs::create_directory_symlink(target, swapped);
                });
                swapper.reset();
                if (!row.racing) {
                    fs::remove(swapped);
                    fs::rename(parked, swapped);
                    EXPECT_EQ(report.removed.size(), 1u);  // the entry before the swap
                }
                // Removed means gone from the Trash; what stays there was not claimed.
                for (const auto& item : report.removed) EXPECT_FALSE(fs::exists(item.url)) << item.url;
            }
            EXPECT_EQ(filesBelow(h / "Documents"), before);
        }
    }
}
