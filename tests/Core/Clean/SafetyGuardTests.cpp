#include <gtest/gtest.h>

#include "Core/Clean/SafetyGuard.h"
#include "Support/TestTree.h"
#include "Support/Unprivileged.h"
#include "Platform/Locations.h"

using namespace testtree;

namespace {
const std::string kAllowed = "";
const std::string kSystem = "system folder";
const std::string kPersonal = "personal data";
const std::string kOutside = "outside the folders Quelto cleans";
const std::string kLink = "reached through a symbolic link";
const std::string kNotAbsolute = "not an absolute file path";
const std::string kProtected = "protected in Settings";

std::string reasonOf(const SafetyGuard::Verdict& v) { return v.isAllowed() ? kAllowed : v.reason; }

// A real home folder (its own symbolic link included) beside a second user's and
// a stand-in system root.
class SafetyGuardTest : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path home = tmp / "Users/u";
    fs::path systemRoot = tmp / "Library/Caches";
    ScopedEnv homeEnv{"HOME", home.string()};
    ScopedEnv dataEnv{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv cacheEnv{"XDG_CACHE_HOME", std::nullopt};

    void SetUp() override {
        fs::create_directories(home / "real/b");
        fs::create_symlink(home / "real", home / "a");
        fs::create_directories(systemRoot);
        fs::create_directories(tmp / "Users/u2");
    }
};

struct Case {
    std::string path;  // "~" for the home folder, "@" for the temporary root
    std::string reason;
};

std::string expand(const std::string& p, const fs::path& home, const fs::path& root) {
    if (p.rfind("~", 0) == 0) return home.string() + p.substr(1);
    if (p.rfind("@", 0) == 0) return root.string() + p.substr(1);
    return p;
}
}  // namespace

TEST_F(SafetyGuardTest, HomeFolderReasons) {
    const SafetyGuard gate(home, {}, {});
    const Case cases[] = {
        {"~", kSystem},
        {"~/", kSystem},
        {"~/Library", kSystem},
        {"~/Library/Caches", kSystem},
        {"~/Library/Caches/com.example.app", kAllowed},
        {"~/Library/Caches/./com.example.app", kAllowed},
        {"~/Library/Application Support", kSystem},
        {"~/Library/Application Support/AddressBook/x.db", kPersonal},
        {"~/Library/Application Support/Other", kAllowed},
        {"~/Library/Developer/Xcode/DerivedData", kSystem},
        {"~/Library/Developer/Xcode/DerivedData/App-abc", kAllowed},
        {"~/Pictures", kSystem},
        {"~/Pictures/a.jpg", kPersonal},
        {"~/Library/Mail", kPersonal},
        {"~/Library/Mail/V10/x", kPersonal},
        {"~/Library/Mailbox", kAllowed},
        {"~/library/caches", kAllowed},  // case-sensitive
        {"~/.ssh", kSystem},
        {"~/.ssh/id", kPersonal},
        {"~/.config", kSystem},
        {"~/.config/tool/cache", kAllowed},
        {"~/.Trash", kSystem},
        // This platform's Trash stands where ".Trash" stands on a Mac; its entries may go.
        {"~/.local/share/Trash", kSystem},
        {"~/.local/share/Trash/files", kSystem},
        {"~/.local/share/Trash/info", kSystem},
        {"~/.local/share/Trash/files/old.pdf", kAllowed},
        // So does this platform's user cache folder where "Library/Caches" stands.
        {"~/.cache", kSystem},
        {"~/.cache/", kSystem},
        {"~/.cache/pip", kAllowed},
        {"~/.cache/pip/wheels", kAllowed},
        {"~/Downloads/setup.dmg", kAllowed},
        {"@/Users/u2/x", kOutside},
        {"@/Users/other/x", kOutside},
        {"@/Users", kOutside},
        {"/tmp/x", kOutside},
        {"/", kOutside},
        {"relative/path", kNotAbsolute},
        {"", kNotAbsolute},
        {"~/../u2/x", kNotAbsolute},
        {"~/Library/..", kNotAbsolute},
        {"~/a/b", kLink},
        {"~/a/b/c", kLink},
        {"~/a", kAllowed},  // the item itself is not examined: only the link would go
        {"~/real/b", kAllowed},
    };
    for (const auto& c : cases) {
        const std::string p = expand(c.path, home, tmp.path());
        EXPECT_EQ(reasonOf(gate.check(p)), c.reason) << p;
    }
}

TEST_F(SafetyGuardTest, AHomeOfTheRootFolderAdmitsNothing) {
    const SafetyGuard gate("/", {}, {systemRoot});
    for (const std::string p : {"/etc/passwd", "/usr", "/"})
        EXPECT_EQ(reasonOf(gate.check(p)), kOutside) << p;
    EXPECT_EQ(reasonOf(gate.check(systemRoot / "x")), kAllowed);
}

TEST_F(SafetyGuardTest, ExtraRoots) {
    fs::create_directories(tmp / "Library/Logs");
    fs::create_symlink(tmp / "Library/Logs", systemRoot / "linked");
    const SafetyGuard gate(home, {}, {systemRoot.string() + "/"});
    const Case cases[] = {
        {"@/Library/Caches", kSystem},
        {"@/Library/Caches/com.example", kAllowed},
        {"@/Library/Caches/linked", kAllowed},
        {"@/Library/Caches/linked/x", kLink},
        {"@/Library/Logs/x", kOutside},
        {"@/Library/CachesX/y", kOutside},
        {"~/Library/Caches", kSystem},  // the home folder's own lists still apply there
    };
    for (const auto& c : cases) {
        const std::string p = expand(c.path, home, tmp.path());
        EXPECT_EQ(reasonOf(gate.check(p)), c.reason) << p;
    }
}

TEST_F(SafetyGuardTest, ProtectedPaths) {
    const SafetyGuard gate(home, {"~/Projects/keep", (systemRoot / "pinned").string(), ""},
                           {systemRoot});
    const Case cases[] = {
        {"~/Projects/keep", kProtected},
        {"~/Projects/keep/build", kProtected},
        {"~/Projects", kProtected},  // contains a protected path
        {"~/Projects/keeper", kAllowed},
        {"~/Projects/other", kAllowed},
        {"@/Library/Caches/pinned/x", kProtected},
        {"@/Library/Caches/other", kAllowed},
        {"~/Pictures/a.jpg", kPersonal},  // the fixed lists come first
    };
    for (const auto& c : cases) {
        const std::string p = expand(c.path, home, tmp.path());
        EXPECT_EQ(reasonOf(gate.check(p)), c.reason) << p;
    }
}

// $HOME spelled through a link and "..": h/via leads to elsewhere/deeper, so the home is
// elsewhere. The Trash and the protected entries named under that spelling hold where
// their names lead, not where the same words would lie below the home.
TEST(SafetyGuard, NamesUnderAHomeSpelledThroughALinkHoldWhereTheyLead) {
    TempDir tmp;
    fs::create_directories(tmp / "elsewhere/deeper");
    fs::create_directories(tmp / "h");
    fs::create_directory_symlink(tmp / "elsewhere/deeper", tmp / "h/via");
    ScopedEnv home("HOME", (tmp / "h/via/..").string()), data("XDG_DATA_HOME", (tmp / "h/via/../data").string()),
        cache("XDG_CACHE_HOME", std::nullopt);
    const SafetyGuard gate(Platform::Locations::resolvedHome(),
                           {(tmp / "h/keep").string(), (tmp / "h/via/../Notes").string()}, {tmp / "h"});
    const Case cases[] = {
        {"@/h/keep/x", kProtected},
        // The same words re-based onto the home protect too: a reading refuses only more.
        {"@/elsewhere/keep/x", kProtected},
        {"@/elsewhere/Notes/today.md", kProtected},
        {"@/elsewhere/data/Trash/files", kSystem},
        {"@/elsewhere/data/Trash/files/x", kAllowed},
    };
    for (const auto& c : cases) {
        const std::string p = expand(c.path, tmp.path(), tmp.path());
        EXPECT_EQ(reasonOf(gate.check(p)), c.reason) << p;
    }
}

// The gate is built with the resolved home; $HOME may still point through a link.
TEST_F(SafetyGuardTest, ProtectedPathsHoldWhenHomeIsReachedThroughALink) {
    fs::create_symlink(tmp / "Users", tmp / "linked");
    ScopedEnv linkedHome("HOME", (tmp / "linked/u").string());
    ASSERT_EQ(Platform::Locations::resolvedHome(), home);

    const SafetyGuard gate(Platform::Locations::resolvedHome(),
                           {"~/Projects/keep", (tmp / "linked/u/Notes").string()}, {});
    const Case cases[] = {
        {"~/Projects/keep/build", kProtected},
        {"~/Projects", kProtected},
        {"~/Notes/today.md", kProtected},
        {"~/Projects/other", kAllowed},
        {"~/Library/Caches", kSystem},
        // Scanners hand in resolved paths; one written through the link is not the gate's.
        {"@/linked/u/Projects/other", kOutside},
    };
    for (const auto& c : cases) {
        const std::string p = expand(c.path, home, tmp.path());
        EXPECT_EQ(reasonOf(gate.check(p)), c.reason) << p;
    }
}

// Entries written through a linked $HOME protect under every reading, also where the
// kernel cannot walk them: the words re-based onto the resolved home, where the kernel
// takes them, and where an entry that is itself a link leads.
TEST(SafetyGuard, AProtectedEntryProtectsUnderEveryReading) {
    if (!unprivileged::rerunAsNobody()) return;
    TempDir tmp;
    const fs::path real = tmp / "real";
    for (const char* folder : {"locked/sub/keep", "deep/sub", "proj", "target", "other"})
        fs::create_directories(real / folder);
    fs::create_directory_symlink(real / "deep/sub", real / "jump");
    fs::create_symlink("loop", real / "loop");
    fs::create_directory_symlink(real / "target", real / "pointer");
    fs::create_directory_symlink(real, tmp / "link");
    fs::permissions(real / "locked", fs::perms::none);
    const struct Unlock {
        fs::path p;
        ~Unlock() { fs::permissions(p, fs::perms::owner_all); }
    } unlock{real / "locked"};
    ScopedEnv home("HOME", (tmp / "link").string()), data("XDG_DATA_HOME", std::nullopt),
        cache("XDG_CACHE_HOME", std::nullopt);
    const std::string h = (tmp / "link").string();
    const SafetyGuard gate(Platform::Locations::resolvedHome(),
                           {h + "/locked/sub/keep", h + "/missing/../proj", h + "/loop/../proj", h + "/jump/../lexical",
                            "~/pointer"},
                           {});
    const Case cases[] = {
        {"@/real/locked/sub/keep/x", kProtected},
        {"@/real/locked", kProtected},
        {"@/real/proj/x", kProtected},
        {"@/real/lexical/x", kProtected},
        {"@/real/deep/lexical/x", kProtected},
        {"@/real/pointer", kProtected},
        {"@/real/target/x", kProtected},
        {"@/real/other/x", kAllowed},
    };
    for (const auto& c : cases) {
        const std::string p = expand(c.path, real, tmp.path());
        EXPECT_EQ(reasonOf(gate.check(p)), c.reason) << p;
    }
}

// The desktop's folders, localized by user-dirs.dirs or its English defaults, are the
// user's own as their macOS-named counterparts are: the gate keeps them (and what is in
// those of personal data), no Trash leads into them, and no cache folder is one.
TEST(SafetyGuard, TheDesktopsFoldersHoldAsTheirCounterparts) {
    const char* const german =
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
        "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\nXDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    const struct {
        const char* dirs;  // user-dirs.dirs, or none
        const char* folder;
        const char* counterpart;  // "Plain" for a folder no one names
    } rows[] = {
        {german, "Schreibtisch", "Desktop"}, {german, "Dokumente", "Documents"}, {german, "Musik", "Music"},
        {german, "Bilder", "Pictures"},      {german, "Öffentlich", "Public"},   {german, "Vorlagen", "Public"},
        {german, "Filme", "Movies"},         {nullptr, "Videos", "Movies"},      {nullptr, "Templates", "Public"},
        {"XDG_MUSIC_DIR=\"$HOME\"\n", "Music", "Pictures"},
        {"XDG_MUSIC_DIR=\"$HOME\"\n", "Projects", "Plain"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.folder) + (row.dirs ? " named" : " by default"));
        TempDir tmp;
        const fs::path home = tmp / "home";
        ScopedEnv homeEnv("HOME", home.string()), config("XDG_CONFIG_HOME", (home / ".config").string()),
            data("XDG_DATA_HOME", std::nullopt), cache("XDG_CACHE_HOME", std::nullopt);
        fs::create_directories(home / ".cache");
        if (row.dirs) writeFile(home / ".config/user-dirs.dirs", row.dirs);
        // What each folder is to the gate, as the Trash and as the cache folder.
        const auto treated = [&](const std::string& name) {
            const SafetyGuard gate(home, {}, {});
            fs::create_directories(home / name);
            fs::create_directory_symlink(home / name, home / ".local/share/Trash");
            const bool trash = Platform::Locations::userTrash().has_value();
            fs::remove(home / ".local/share/Trash");
            const ScopedEnv named("XDG_CACHE_HOME", (home / name).string());
            return std::tuple(reasonOf(gate.check(home / name)), reasonOf(gate.check(home / name / "x")), trash,
                              Platform::Locations::userCaches() == home / name);
        };
        fs::create_directories(home / ".local/share");
        EXPECT_EQ(treated(row.folder), treated(row.counterpart));
    }
}
