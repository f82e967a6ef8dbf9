#include <gtest/gtest.h>

#include <map>

#include "Core/Clean/Cleaner.h"
#include "Core/Clean/FakeHome.h"
#include "Core/Clean/JunkScanner.h"
#include "Platform/Locations.h"
#include "Platform/Trash.h"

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

// The Trash of the home is ~/.local/share/Trash; `link` names which of it is a link, and to what.
struct Row {
    const char* name;
    const char* link;    // below the home
    const char* target;  // below the home, or "@…" below the temporary root
    bool usable;         // a real Trash, listed, emptied and filled
};
}  // namespace

// A Trash that leads into the user's own folders is no Trash: nothing of it is listed,
// emptied or filled, and every file of the user's stays. One reached through a link to
// a real Trash elsewhere works as the Trash.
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
        {"the Trash a link to a real Trash elsewhere", "", "@disk/Trash", true},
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
        const fs::path elsewhere = h.root() / "disk/Trash";
        h.bytes(elsewhere / "files/old.txt", 5000);
        h.bytes(elsewhere / "info/old.txt.trashinfo", 50);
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
