/*
 * Tests the workspace helpers that find desktop entries in applications folders and match running
 * processes to them, against a fake proc tree and fake folders under a temporary directory.
 * Fixture lays out process folders holding comm, cmdline and an optional exe link, and desktop
 * entries with the required header; the functions take these paths as arguments. Expected ids come
 * from a file's path below its applications folder with folder separators turned into dashes. An
 * entry in an earlier folder shadows one in a later folder, and Hidden=true removes it. Later
 * tests check that FIFOs, link cycles and very large folders neither block nor exceed the time and
 * memory bounds.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <future>

#include "Platform/PlatformTestSupport.h"
#include "Platform/Workspace.h"
#include "Support/PeakMemory.h"

namespace Workspace = Platform::Workspace;
using platformtest::ScopedEnv;
using platformtest::TempDir;
using platformtest::writeFile;
namespace fs = std::filesystem;

namespace {
// Each Fixture has its own temporary root; dirs() lists the user folder before the system folder,
// and that order is what lets user entries shadow system ones.
struct Fixture {
    TempDir tmp;
    fs::path proc = tmp / "proc";
    fs::path userApps = tmp / "data/applications";
    fs::path systemApps = tmp / "share/applications";
    std::vector<fs::path> dirs() const { return {userApps, systemApps}; }

    // Mimics one process folder: comm ends with a newline, cmdline holds NUL-separated arguments,
    // and exe is made as a symlink only when a target is given.
    void process(int pid, const std::string& comm, const std::string& cmdline, const std::string& exe = {}) const {
        const fs::path p = proc / std::to_string(pid);
        writeFile(p / "comm", comm + "\n");
        writeFile(p / "cmdline", cmdline);
        if (!exe.empty()) fs::create_symlink(exe, p / "exe");
    }
    void desktop(const fs::path& file, const std::string& body) const {
        // Prepends the group header and Type line that every entry here carries.
        writeFile(file, "[Desktop Entry]\nType=Application\n" + body);
    }
};

// Finds an app by pid in a result list; null when that process was left out.
const Workspace::RunningApp* byPid(const std::vector<Workspace::RunningApp>& apps, pid_t pid) {
    for (const auto& a : apps)
        if (a.pid == pid) return &a;
    return nullptr;
}
}  // namespace

TEST(Workspace, RunningApplicationsAreTheUsersProcessesMatchedToDesktopFiles) {
    Fixture f;
    f.desktop(f.systemApps / "com.slack.Slack.desktop", "Name=Slack\nExec=/opt/Slack/slack %U\n");
    f.desktop(f.systemApps / "org.gimp.GIMP.desktop", "Name=GIMP\nExec=\"gimp-2.10\" %U\n");
    f.desktop(f.systemApps / "org.telegram.desktop.desktop", "Name=Telegram\nExec=telegram-desktop -- %u\n");
    f.desktop(f.systemApps / "firefox.desktop", "Name=Firefox\nExec=/usr/lib/firefox/launcher\nStartupWMClass=Firefox-ESR\n");
    f.desktop(f.systemApps / "kde/konsole.desktop", "Name=Konsole\nExec=konsole\n");
    f.desktop(f.userApps / "com.slack.Slack.desktop", "Name=Slack (mine)\nExec=slack\n");  // shadows the system one
    f.desktop(f.userApps / "org.gimp.GIMP.desktop", "Hidden=true\n");                   // the user removed it

    // The exe path matches the system entry's Exec, but the user entry with the same file name
    // shadows it, so the title comes from the user copy.
    f.process(100, "slack", std::string("slack\0--foo\0", 12), "/opt/Slack/slack");
    // Only the system entry would match, and the user entry hides it.
    f.process(101, "gimp-2.10", std::string("gimp-2.10\0", 10));
    f.process(102, "telegram-deskto", std::string("telegram-desktop\0", 17));  // comm keeps 15 bytes
    // The exe link ends in " (deleted)" and names another binary; the expected match goes through
    // StartupWMClass, which differs from the process name only in case.
    f.process(103, "firefox-esr", std::string("firefox-esr\0", 12), "/usr/lib/firefox-esr/firefox-esr (deleted)");
    // An entry in the kde sub-folder gets the id kde-konsole.
    f.process(104, "konsole", std::string("konsole\0", 8), "/usr/bin/konsole");
    // With an empty command line this process is left out of the result.
    f.process(105, "kthreadd", "");  // a kernel thread has no command line
    // A process with no matching entry is still listed, without bundle id or title.
    f.process(106, "bash", std::string("bash\0", 5), "/usr/bin/bash");
    // self and stat are not numbered folders, so they are not read as processes.
    writeFile(f.proc / "self/comm", "tests\n");
    writeFile(f.proc / "stat", "cpu 1 2 3\n");

    const auto apps = Workspace::runningApplications(f.proc, f.dirs(), ::getuid());
    // Seven numbered process folders minus the kernel thread.
    ASSERT_EQ(apps.size(), 6u);
    struct Expect {
        pid_t pid;
        const char* name;
        std::optional<std::string> bundleID;
        std::optional<std::string> title;
    } expected[] = {
        {100, "slack", "com.slack.Slack", "Slack (mine)"},
        {101, "gimp-2.10", std::nullopt, std::nullopt},  // its only entry is hidden by the user's
        {102, "telegram-deskto", "org.telegram.desktop", "Telegram"},
        {103, "firefox-esr", "firefox", "Firefox"},
        {104, "konsole", "kde-konsole", "Konsole"},
        {106, "bash", std::nullopt, std::nullopt},
    };
    for (const auto& e : expected) {
        const auto* app = byPid(apps, e.pid);
        ASSERT_TRUE(app) << e.pid;
        EXPECT_EQ(app->name, e.name) << e.pid;
        EXPECT_EQ(app->bundleID, e.bundleID) << e.pid;
        EXPECT_EQ(app->title, e.title) << e.pid;
    }
    // Only matched apps contribute bundle ids.
    EXPECT_EQ(Workspace::runningBundleIDs(apps),
              (std::set<std::string>{"com.slack.Slack", "firefox", "kde-konsole", "org.telegram.desktop"}));
    // Names hold both process names and titles, so each matched app appears twice and each
    // unmatched one once.
    EXPECT_EQ(Workspace::runningNames(apps),
              (std::set<std::string>{"Firefox", "Konsole", "Slack (mine)", "Telegram", "bash", "firefox-esr",
                                     "gimp-2.10", "konsole", "slack", "telegram-deskto"}));
}

TEST(Workspace, OtherUsersProcessesAreLeftOut) {
    // Only root can give a folder to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a process folder to another user";
    Fixture f;
    f.process(200, "mine", std::string("mine\0", 5));
    f.process(201, "theirs", std::string("theirs\0", 7));
    // Giving the process folder another owner is what makes this process another user's.
    ASSERT_EQ(::chown((f.proc / "201").c_str(), 4321, 4321), 0);
    const auto apps = Workspace::runningApplications(f.proc, f.dirs(), ::getuid());
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].name, "mine");
}

TEST(Workspace, MissingProcFolderMeansNothingRuns) {
    Fixture f;
    // With no proc folder at all the result is an empty list, not an error; the uid argument is
    // left to its default here.
    EXPECT_TRUE(Workspace::runningApplications(f.proc, f.dirs()).empty());
}

TEST(Workspace, ApplicationLookupAndDisplayNames) {
    Fixture f;
    f.desktop(f.systemApps / "org.example.Notes.desktop", "Name=Notes\nName[de]=Notizen\nExec=notes\n");
    f.desktop(f.systemApps / "org.example.Shadowed.desktop", "Name=System copy\n");
    f.desktop(f.userApps / "org.example.Shadowed.desktop", "Name=User copy\n");
    f.desktop(f.systemApps / "org.example.Gone.desktop", "Name=Gone\n");
    // A hidden user entry removes the system entry of the same name from lookups as well.
    f.desktop(f.userApps / "org.example.Gone.desktop", "Hidden=true\n");
    // With no Name key, the display name falls back to the file name without its extension.
    f.desktop(f.systemApps / "kde/org.kde.dolphin.desktop", "Exec=dolphin\n");
    // A file not ending in .desktop is no application, even with a matching stem.
    writeFile(f.systemApps / "org.example.Notes.txt", "not an application");

    struct Case {
        std::string id;
        std::optional<fs::path> url;
        const char* displayName;
    } cases[] = {
        {"org.example.Notes", f.systemApps / "org.example.Notes.desktop", "Notes"},
        {"org.example.Shadowed", f.userApps / "org.example.Shadowed.desktop", "User copy"},
        {"kde-org.kde.dolphin", f.systemApps / "kde/org.kde.dolphin.desktop", "org.kde.dolphin"},  // no Name=
        {"org.example.Gone", std::nullopt, nullptr},
        {"org.example.Missing", std::nullopt, nullptr},
        {"kde/org.kde.dolphin", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
    };
    std::set<std::string> ids;
    std::map<std::string, fs::path> installed;
    for (const auto& c : cases) {
        const auto url = Workspace::urlForApplication(c.id, f.dirs());
        EXPECT_EQ(url, c.url) << c.id;
        // displayName is checked only where a file was found and a name is expected.
        if (url && c.displayName) {
            EXPECT_EQ(Workspace::displayName(*url), c.displayName) << c.id;
        }
        ids.insert(c.id);
        // Only ids that were found belong in the map the batch lookup must return.
        if (c.url) installed[c.id] = *c.url;
    }
    // All of them at once, as one pass over the folders finds them.
    EXPECT_EQ(Workspace::urlsForApplications(ids, f.dirs()), installed);
    // For any other path, displayName gives the file name with its extension.
    EXPECT_EQ(Workspace::displayName("/some/folder/Report.pdf"), "Report.pdf");
}

TEST(Workspace, ApplicationFoldersFollowTheXdgVariables) {
    TempDir tmp;
    {
        ScopedEnv data("XDG_DATA_HOME", (tmp / "data").string());
        // Relative and empty entries of XDG_DATA_DIRS are dropped; each remaining one gets
        // applications appended, in order, after the user's data folder.
        ScopedEnv dirs("XDG_DATA_DIRS", "/opt/share:relative/ignored::/usr/share");
        EXPECT_EQ(Workspace::applicationDirectories(),
                  (std::vector<fs::path>{tmp / "data/applications", "/opt/share/applications",
                                         "/usr/share/applications"}));
    }
    // With both variables unset, the user folder comes from HOME and the system folders default to
    // /usr/local/share and /usr/share.
    ScopedEnv home("HOME", tmp.path().string());
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
    EXPECT_EQ(Workspace::applicationDirectories(),
              (std::vector<fs::path>{tmp / ".local/share/applications", "/usr/local/share/applications",
                                     "/usr/share/applications"}));
}

// A FIFO named like a desktop file must not stall the lookups, which run
// when a scan starts.
TEST(Workspace, DesktopFilesThatAreNotRegularFilesAreIgnored) {
    Fixture f;
    f.desktop(f.systemApps / "org.example.Notes.desktop", "Name=Notes\nExec=notes\n");
    fs::create_directories(f.userApps);
    const fs::path fifo = f.userApps / "org.example.Notes.desktop";
    // The FIFO sits in the user folder under the system entry's file name; opening it for reading
    // would wait for a writer.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    f.process(300, "notes", std::string("notes\0", 6));

    // Runs the lookups on another thread so that the test can time out instead of hanging.
    auto lookups = std::async(std::launch::async, [&] {
        return std::make_pair(Workspace::runningApplications(f.proc, f.dirs(), ::getuid()),
                              Workspace::urlForApplication("org.example.Notes", f.dirs()));
    });
    // On timeout, a non-blocking open for writing lets a reader stuck in open return, so get()
    // below still finishes.
    if (lookups.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
        ADD_FAILURE() << "reading a FIFO blocked";
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader go
    }
    const auto [apps, url] = lookups.get();
    // Because the FIFO is skipped, it shadows nothing: both the match and the lookup land on the
    // system file.
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleID, "org.example.Notes");
    EXPECT_EQ(apps[0].title, "Notes");
    EXPECT_EQ(url, f.systemApps / "org.example.Notes.desktop");
}

// Applications folders laid out to cost the index as much as they can, each read in a
// child of its own with its processor time and resident growth measured.
TEST(Workspace, TheIndexKeepsItsBoundWhateverTheApplicationsFoldersHold) {
    // Writes a minimal entry whose Name and Exec are the same word.
    const auto entry = [](const fs::path& file, const std::string& name) {
        writeFile(file, "[Desktop Entry]\nName=" + name + "\nExec=" + name + "\n");
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> lay;
        std::string found;  // the ids read, or how many
    } cases[] = {
        {"a folder holding 8 links to itself",
         [&](const fs::path& apps) {
             // Eight links back to the folder itself must not be followed into endless rescans;
             // only the two real entries may be found.
             entry(apps / "notes.desktop", "Notes");
             for (int i = 0; i < 8; ++i) fs::create_directory_symlink(".", apps / ("self" + std::to_string(i)));
         },
         "kde-konsole notes "},
        {"a link cycle through a sub-folder",
         [&](const fs::path& apps) {
             entry(apps / "notes.desktop", "Notes");
             // A link inside kde pointing to its parent forms a cycle the walk must stop at.
             fs::create_directory_symlink("..", apps / "kde/up");
         },
         "kde-konsole notes "},
        {"20,000 entries of 256 KiB of short lines",
         [&](const fs::path& apps) {
             // One entry padded to 256 KiB with short lines, then 19,999 hard links to it, give
             // over 20,000 files for the index to read.
             std::string text = "[Desktop Entry]\nName=App\nExec=app\n";
             while (text.size() < 256 * 1024) text += "a=b\n";
             writeFile(apps / "app.desktop", text);
             for (int i = 1; i < 20000; ++i)
                 fs::create_hard_link(apps / "app.desktop", apps / ("app" + std::to_string(i) + ".desktop"));
         },
         "20001 "},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const fs::path apps = tmp / "applications";
        // Every layout also holds kde/konsole.desktop, so each expected result includes it: 20,000
        // app files plus this one make 20001.
        entry(apps / "kde/konsole.desktop", "Konsole");
        c.lay(apps);
        const auto peak = peakmemory::measure([&] {
            std::vector<std::string> ids;
            for (const auto& app : Workspace::installedApplications({apps})) ids.push_back(app.id + " ");
            // Large results are reported as a count, keeping the returned text short.
            if (ids.size() > 100) return std::to_string(ids.size()) + " ";
            std::sort(ids.begin(), ids.end());
            return std::accumulate(ids.begin(), ids.end(), std::string());
        });
        ASSERT_TRUE(peak) << c.name << ": hung";
        EXPECT_EQ(peak->said, c.found) << c.name;
        EXPECT_LT(peak->seconds, peakmemory::kBoundSeconds) << c.name;
        EXPECT_LT(peak->growthKiB, peakmemory::kBoundKiB) << c.name;
    }
}

// An id follows where a desktop file lies, never the order in which a folder lists its
// entries (on a tmpfs, the order they were made in): a real folder gives its own name,
// a folder reached only through links the first link's name.
TEST(Workspace, IdsDoNotDependOnTheOrderAFolderIsListedIn) {
    const struct {
        const char* name;
        const char* link;  // to the real folder kde
        bool linksFirst;
    } cases[] = {
        {"link a, made first", "a", true},
        {"link a, made last", "a", false},
        {"link zz, made first", "zz", true},
        {"link zz, made last", "zz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An in-memory folder lists entries in the order they were made, so making the links
        // before or after the real folder changes what a listing returns first.
        TempDir tmp(TempDir::inMemory);
        const fs::path apps = tmp / "applications", elsewhere = tmp / "elsewhere";
        writeFile(elsewhere / "tool.desktop", "[Desktop Entry]\nName=Tool\n");
        fs::create_directories(apps);
        // One link to the real kde folder, named a or zz, and two links to the same folder outside
        // apps.
        std::vector<std::pair<fs::path, const char*>> links = {
            {"kde", c.link}, {elsewhere, "tools-2"}, {elsewhere, "tools-1"}};
        // Reversing also swaps which of tools-1 and tools-2 is made first.
        if (!c.linksFirst) std::reverse(links.begin(), links.end());
        const auto makeLinks = [&] {
            for (const auto& [target, name] : links) fs::create_directory_symlink(target, apps / name);
        };
        // The real kde folder comes into being only when konsole.desktop is written, so in this
        // order the relative link to it is dangling at first.
        if (c.linksFirst) makeLinks();
        writeFile(apps / "kde/konsole.desktop", "[Desktop Entry]\nName=Konsole\n");
        if (!c.linksFirst) makeLinks();

        std::set<std::string> ids;
        for (const auto& app : Workspace::installedApplications({apps})) ids.insert(app.id);
        // The file reached both directly and through a link keeps the real folder's id; the folder
        // reached only through links takes tools-1, the name that sorts first, whatever the
        // creation order.
        EXPECT_EQ(ids, (std::set<std::string>{"kde-konsole", "tools-1-tool"}));
        // The lookup returns the path through the real folder, not through the link.
        EXPECT_EQ(Workspace::urlForApplication("kde-konsole", {apps}), apps / "kde/konsole.desktop");
    }
}

// Two places that give one id, made in either order on a tmpfs (which lists a folder in
// the order its entries were made): a file beside a sub-folder, a-b.desktop and
// a/b.desktop, or two links, a-b and a/b, to folders that each hold c.desktop. The file in
// the folder itself comes before one in a sub-folder, the shallower link before the deeper.
TEST(Workspace, AnIdGivenTwiceGoesToOneFileWhateverTheOrderItsPlacesWereMade) {
    const struct {
        const char* name;
        bool links;
        bool deeperFirst;
    } cases[] = {
        {"a file and a sub-folder, the sub-folder made first", false, true},
        {"a file and a sub-folder, the file made first", false, false},
        {"two links, the deeper made first", true, true},
        {"two links, the shallower made first", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp(TempDir::inMemory);
        const fs::path apps = tmp / "applications";
        fs::create_directories(apps);
        const auto entry = [](const fs::path& file) { writeFile(file, "[Desktop Entry]\nName=N\n"); };
        std::vector<std::function<void()>> made;
        // The link a-b leads to one folder and a/b, a link inside the real folder a, leads to
        // another; both give the id a-b-c.
        if (c.links) {
            entry(tmp / "one/c.desktop");
            entry(tmp / "two/c.desktop");
            made = {[&] { fs::create_directory_symlink(tmp / "one", apps / "a-b"); },
                    [&] {
                        fs::create_directory(apps / "a");
                        fs::create_directory_symlink(tmp / "two", apps / "a/b");
                    }};
        } else {
            made = {[&] { entry(apps / "a-b.desktop"); }, [&] { entry(apps / "a/b.desktop"); }};
        }
        // Reversing puts the deeper place's step first.
        if (c.deeperFirst) std::reverse(made.begin(), made.end());
        for (const auto& make : made) make();

        // In every case the expected winner is the shallower place.
        const std::string id = c.links ? "a-b-c" : "a-b";
        const fs::path expected = c.links ? apps / "a-b/c.desktop" : apps / "a-b.desktop";
        EXPECT_EQ(Workspace::urlForApplication(id, {apps}), expected);
        std::vector<std::pair<std::string, fs::path>> installed;
        for (const auto& app : Workspace::installedApplications({apps})) installed.emplace_back(app.id, app.file);
        // Exactly one entry comes back: the losing place is not listed under the same id a second
        // time.
        EXPECT_EQ(installed, (std::vector<std::pair<std::string, fs::path>>{{id, expected}}));
    }
}
