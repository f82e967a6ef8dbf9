/*
 * Tests the optimizer's task table, its runners and the batch that runs admin tasks together in
 * one shell. Each test builds a table for a fake home with Optimizer::table, then runs tasks
 * through Optimizer::run or Optimizer::runAsAdmin, with shell scripts standing in for the real
 * tools. The batch prints each task's report inside frames marked by a nonce, and
 * Optimizer::readBatch turns those frames back into outcomes. The tests check that exit status,
 * kept output tails and frame boundaries hold up against odd or hostile commands. Program paths
 * must be overridden before a table is built, because the table is built from them, and they are
 * reset afterwards; the /proc paths tie several tests to Linux.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "Core/Clean/FakeHome.h"
#include "Core/Clean/JunkScanner.h"
#include "Core/Status/Optimizer.h"
#include "Platform/Locations.h"
#include "Platform/Programs.h"
#include "Support/NestedPlists.h"
#include "Support/PeakMemory.h"
#include "Support/TestTree.h"

using namespace testtree;
using Optimizer::Action;
using Platform::Program;
namespace Programs = Platform::Programs;

namespace {
// A home of its own, and every program of the task table pointed into the fixture:
// a program is "installed" when a fake executable stands at its path.
struct TaskMachine {
    // Holds everything the machine writes; home, bin and the fake route table all sit below it.
    TempDir tmp;
    fs::path home = tmp / "home";
    // These point the home and the XDG data and cache folders inside the fixture, so a table and a
    // scan built during the test look nowhere else.
    ScopedEnv envHome{"HOME", home.string()};
    ScopedEnv envData{"XDG_DATA_HOME", (home / ".local/share").string()};
    ScopedEnv envCache{"XDG_CACHE_HOME", (home / ".cache").string()};
    TaskMachine() {
        fs::create_directories(home);
        // Each of these nine programs is pointed at tmp/bin/<its enum number>. No file exists
        // there until install writes one, so a fresh machine has none of them.
        for (Program p : {Program::brew, Program::docker, Program::resolvectl, Program::updateDesktopDatabase,
                          Program::fcCache, Program::networkctl, Program::nmcli, Program::sqlite3, Program::pgrep})
            Programs::setPathForTesting(p, (tmp / "bin" / std::to_string(int(p))).string());
    }
    // Resets the program table when the machine goes away, after every override the fixture or the
    // test made.
    ~TaskMachine() { Programs::resetForTesting(); }
    // Writes an executable script at the program's overridden path. Without a body it just exits
    // 0, which is enough to make the program count as installed.
    void install(Program p, const std::string& body = "exit 0\n") { writeScript(Programs::path(p), body); }
    // Rebuilds the table for this home with user id 1234 on each call, so the task reflects the
    // programs and folders present at that moment.
    Action task(const std::string& id) const {
        for (const auto& a : Optimizer::table(home, 1234))
            if (a.id == id) return a;
        // A missing id fails the test but still returns an empty Action, so the caller keeps
        // running and any later checks report as well.
        ADD_FAILURE() << "no task " << id;
        return {};
    }
};

// Collects the ids of the actions the predicate keeps, in table order, so an expected list also
// checks their order.
std::vector<std::string> ids(const std::vector<Action>& list, bool (*keep)(const Action&)) {
    std::vector<std::string> out;
    for (const auto& a : list)
        if (keep(a)) out.push_back(a.id);
    return out;
}

// Builds a bare task for the admin batch. The id fills both leading fields, the command goes in
// the fourth, and the flag after it is true; the memory test sets that same flag when it runs a
// task as admin.
Action admin(const std::string& id, const std::string& command) { return {id, id, "", command, true, {}, false}; }
}  // namespace

// The 1234 passed to the table is a user id; the permissions command below shows it as its last
// argument.
TEST(Optimizer, TheTableHoldsTheFourteenTasksInOrderAndOffersThoseWhoseProgramOrFolderIsHere) {
    TaskMachine m;
    const auto table = Optimizer::table(m.home, 1234);
    EXPECT_EQ(ids(table, [](const Action&) { return true; }),
              (std::vector<std::string>{"dns", "quicklook", "launchservices", "dsstore", "savedstate", "simulators",
                                        "brew", "docker", "prefs", "mail", "spotlight", "fonts", "dhcp",
                                        "permissions"}));
    // Seven of the fourteen tasks are selected by default and four need admin, and the two sets
    // overlap with nothing in common.
    EXPECT_EQ(ids(table, [](const Action& a) { return a.selectedByDefault; }),
              (std::vector<std::string>{"quicklook", "launchservices", "dsstore", "savedstate", "simulators", "brew",
                                        "prefs"}));
    EXPECT_EQ(ids(table, [](const Action& a) { return a.needsAdmin; }),
              (std::vector<std::string>{"dns", "spotlight", "dhcp", "permissions"}));
    EXPECT_EQ(m.task("permissions").command, "/usr/sbin/diskutil resetUserPermissions / 1234");

    // Each case starts a fresh machine, so programs and folders from one case cannot make a task
    // appear in the next.
    struct Case {
        const char* name;
        std::vector<Program> installed;
        std::vector<const char*> folders;  // below the home folder
        std::vector<std::string> offered;
    } const cases[] = {
        {"a bare machine", {}, {}, {"quicklook"}},
        {"this platform's tools",
         {Program::resolvectl, Program::updateDesktopDatabase, Program::fcCache, Program::networkctl, Program::docker,
          Program::brew},
         {},
         {"dns", "quicklook", "launchservices", "brew", "docker", "fonts", "dhcp"}},
        {"a Mac's folders in the home",
         {},
         {"Library/Saved Application State", "Library/Preferences", "Library/Mail"},
         {"quicklook", "savedstate", "prefs", "mail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskMachine m;
        for (Program p : c.installed) m.install(p);
        for (const char* f : c.folders) fs::create_directories(m.home / f);
        // isOffered is judged against what exists when the table is built. That is why installs
        // and folders come before the call.
        EXPECT_EQ(ids(Optimizer::table(m.home, 1234), Optimizer::isOffered), c.offered);
    }
}

TEST(Optimizer, ReadsEachTasksFrameAndNothingElseFromTheBatchOutput) {
    const std::vector<Action> tasks = {admin("dns", ""), admin("dhcp", ""), admin("fonts", "")};
    // The nonce that opens each frame header and end line: 32 characters, the same shape the forge
    // test below greps for.
    const std::string n = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* name;
        std::string output;
        std::vector<std::optional<std::pair<bool, std::string>>> expected;
        std::string rest;
    } const cases[] = {
        {"carriage returns for line ends", n + " 1 0\r 61 0a 62\r" + n + " end\r" + n + " 0 1\r" + n + " end\r",
         {std::pair(false, ""), std::pair(true, "a\nb"), std::nullopt}, ""},
        {"text outside frames is the rest", "prompt says\n" + n + " 2 0\n 2d 31 32 38\n" + n + " end\ntail",
         {std::nullopt, std::nullopt, std::pair(true, "-128")}, "prompt says\ntail\n"},
        {"a frame cut short or spoilt reports nothing",
         n + " 0 0\n 61 zz\n" + n + " end\n" + n + " 1 0\n 61\n", {std::nullopt, std::nullopt, std::nullopt}, ""},
        {"another nonce, an index beyond the tasks",
         "ffffffffffffffffffffffffffffffff 0 0\n" + n + " 7 0\n" + n + " end\n",
         {std::nullopt, std::nullopt, std::nullopt}, "ffffffffffffffffffffffffffffffff 0 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // outcomes run parallel to tasks, with nullopt wherever no whole, valid frame named that
        // index.
        const auto report = Optimizer::readBatch(tasks, n, c.output);
        std::vector<std::optional<std::pair<bool, std::string>>> got;
        for (const auto& o : report.outcomes) got.push_back(o ? std::optional(std::pair(o->ok, o->output)) : std::nullopt);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(report.rest, c.rest);
    }
}

TEST(Optimizer, AnOutputPastTheLimitKeepsItsEndFromAWholeLine) {
    // Text no longer than the limit comes back unchanged, with no marker.
    EXPECT_EQ(Optimizer::keptTail("short", 5), "short");
    // The last 9 bytes are "econd\nend". The cut moves forward to the first line start within
    // them, leaving "end", and the ellipsis line is put before it.
    EXPECT_EQ(Optimizer::keptTail("first\nsecond\nend", 9), "\u2026\nend");
    // No line start in the kept part: it starts at a whole character.
    EXPECT_EQ(Optimizer::keptTail("\u00e9\u00e9\u00e9", 5), "\u2026\n\u00e9\u00e9");
}

namespace {
// Each admin test runs with QUELTO_OSASCRIPT_NO_ESCALATION set and gets its own temporary folder.
struct AdminBatch : ::testing::Test {
    ScopedEnv noEscalation{"QUELTO_OSASCRIPT_NO_ESCALATION", "1"};
    TempDir t;
};
}  // namespace

TEST_F(AdminBatch, CommandsReachTheShellByteForByte) {
    // Inside a heredoc quoted as 'END' the shell expands nothing. Quotes, backslashes, $?, $HOME
    // and backticks must come back exactly as written.
    const std::string heredoc = "a \"quoted\" \\back\\slash\\\\ 'single' $? $HOME `tick` \\\"";
    const std::vector<Action> tasks = {
        admin("verbatim", "cat <<'END'\n" + heredoc + "\nEND\ntrue"),
        // Output without a final newline keeps its report.
        admin("quotes", "printf '%s' \"it's \\\"q\\\" \\\\ \\$?\""),
        admin("status", "false; echo \"status $?\""),
    };
    const auto outcomes = Optimizer::runAsAdmin(tasks);
    ASSERT_EQ(outcomes.size(), 3u);
    const std::string expected[] = {heredoc, "it's \"q\" \\ $?", "status 1"};
    for (size_t i = 0; i < 3; ++i) {
        // Each outcome carries its own action back, in the order the tasks were given.
        EXPECT_EQ(outcomes[i].action, tasks[i]);
        EXPECT_TRUE(outcomes[i].ok) << outcomes[i].output;
        EXPECT_EQ(outcomes[i].output, expected[i]);
    }
}

// A task that exits, execs or kills its shell must end only its own report. A task that prints
// fake frames must have them kept as plain output.
TEST_F(AdminBatch, EachCommandEndsOnlyItselfAndCannotForgeAnotherTasksReport) {
    // The forger reads the batch's own script, secret included, and prints frames of its own.
    const std::string forge =
        "n=$(tr '\\0' '\\n' </proc/$PPID/cmdline | grep -o '[0-9a-f]\\{32\\}' | head -n 1); "
        "printf '%s 5 1\\n%s end\\n__QUELTO_DONE__ next 1\\n' \"$n\" \"$n\"";
    const std::vector<Action> tasks = {
        admin("exit", "echo before; exit 3"),
        admin("exec", "exec echo replaced"),
        admin("kill", "echo dying; kill $$; echo survived"),
        admin("forge", forge),
        admin("bytes", "printf 'caf\\351\\r\\n'"),
        admin("next", "echo fine"),
    };
    // Outcomes come back one per task, in order, even when a task tears down the shell it ran in.
    const auto outcomes = Optimizer::runAsAdmin(tasks);
    std::vector<std::tuple<std::string, bool, std::string>> got;
    for (const auto& o : outcomes) got.emplace_back(o.action.id, o.ok, o.output);
    ASSERT_EQ(got.size(), 6u);
    const std::string forged = std::get<2>(got[3]);
    // The forger's output begins with the nonce it found, then a space. A space at 32 proves it
    // really read a 32-character secret from the batch's command line.
    ASSERT_EQ(forged.find(' '), 32u) << forged;
    const std::string nonce = forged.substr(0, 32);
    // The shell may add its own word on the signal that ended the command.
    ASSERT_EQ(std::get<2>(got[2]).substr(0, 5), "dying");
    // Trims the kill task's output to "dying", dropping any word the shell adds about the signal.
    std::get<2>(got[2]).resize(5);
    EXPECT_EQ(got, (std::vector<std::tuple<std::string, bool, std::string>>{
                       {"exit", false, "before"},
                       {"exec", true, "replaced"},
                       {"kill", false, "dying"},
                       {"forge", true, nonce + " 5 1\n" + nonce + " end\n__QUELTO_DONE__ next 1"},
                       {"bytes", true, "caf\uFFFD"},
                       {"next", true, "fine"},
                   }));
}

TEST_F(AdminBatch, AHugeOutputKeepsItsEnd) {
    // 200,000 lines of 11 bytes make about 2.2 MB, far beyond the limit, with "last" written after
    // them.
    const auto outcomes = Optimizer::runAsAdmin({admin("loud", "yes 0123456789 | head -n 200000; echo last")});
    ASSERT_EQ(outcomes.size(), 1u);
    const std::string& out = outcomes[0].output;
    EXPECT_TRUE(outcomes[0].ok);
    // The ellipsis takes 3 bytes and its newline 1, so 4 bytes is all the marker may add to the
    // limit.
    EXPECT_LE(out.size(), Optimizer::outputLimit + 4);
    // The kept part starts at a whole line, right after the marker line.
    EXPECT_EQ(out.substr(0, 15), "\u2026\n0123456789\n");
    EXPECT_EQ(out.substr(out.size() - 15), "0123456789\nlast");
}

TEST_F(AdminBatch, ARenewalWithoutADefaultRouteFailsAloneAndTheFlushStillSucceeds) {
    // Column header in the layout of /proc/net/route; only the rows below it differ between the
    // cases.
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        const char* name;
        std::string routes;
        std::pair<bool, std::string> dhcp;
    } const cases[] = {
        {"no default route", header + "eth9\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         {false, "No default route"}},
        {"a default route", header + "eth9\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         {true, "renew eth9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskMachine m;
        // The fake resolvectl prints "flushed", and the fake networkctl echoes its arguments, so a
        // renewal shows the interface it was given.
        m.install(Program::resolvectl, "echo flushed\n");
        m.install(Program::networkctl, "echo \"$@\"\n");
        const fs::path routes = m.tmp / "route";
        writeFile(routes, c.routes);
        Action dhcp = m.task("dhcp");
        // Points the dhcp command at the fixture's route file, quoted for the shell, instead of
        // the machine's real route table.
        const auto at = dhcp.command.find("/proc/net/route");
        ASSERT_NE(at, std::string::npos) << dhcp.command;
        dhcp.command.replace(at, std::string("/proc/net/route").size(), shellQuoted(routes));

        // The dns flush and the dhcp renewal run in one batch. The dns outcome must be ok in both
        // cases, even when the renewal fails.
        const auto outcomes = Optimizer::runAsAdmin({m.task("dns"), dhcp});
        ASSERT_EQ(outcomes.size(), 2u);
        EXPECT_EQ(std::tuple(outcomes[0].action.id, outcomes[0].ok, outcomes[0].output),
                  std::tuple(std::string("dns"), true, std::string("flushed")));
        EXPECT_EQ(std::tuple(outcomes[1].action.id, outcomes[1].ok, outcomes[1].output),
                  std::tuple(std::string("dhcp"), c.dhcp.first, c.dhcp.second));
    }
}

TEST_F(AdminBatch, ACancelledPromptFailsEveryTaskAndRunsNone) {
    // With QUELTO_OSASCRIPT_CANCEL set, the prompt counts as cancelled.
    ScopedEnv cancel("QUELTO_OSASCRIPT_CANCEL", "1");
    const std::vector<Action> tasks = {admin("a", "touch " + shellQuoted(t / "a")), admin("b", "true")};
    const auto outcomes = Optimizer::runAsAdmin(tasks);
    ASSERT_EQ(outcomes.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(std::tuple(outcomes[i].action.id, outcomes[i].ok, outcomes[i].output),
                  std::tuple(tasks[i].id, false, std::string("Password prompt cancelled")));
    // Task a would have created this file if the batch had run at all.
    EXPECT_FALSE(fs::exists(t / "a"));
}

TEST_F(AdminBatch, ATimeOutLeavesNothingRunningAndSaysSo) {
    // The slow task writes its shell's pid, then exec makes sleep take over that same pid. The
    // batch is given 1.0 second.
    const auto outcomes = Optimizer::runAsAdmin(
        {admin("slow", "echo $$ > " + shellQuoted(t / "pid") + "; exec sleep 1000"), admin("next", "true")}, 1.0);
    ASSERT_EQ(outcomes.size(), 2u);
    // The next task never got to start, yet it reports the same time-out as the slow one; 1.0
    // prints as "1".
    for (const auto& o : outcomes) EXPECT_EQ(std::pair(o.ok, o.output), std::pair(false, std::string("Timed out after 1 seconds")));
    const std::string pid = readFile(t / "pid");
    ASSERT_FALSE(pid.empty());
    // The pid is read up to its newline.
    const fs::path stat = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
    const auto alive = [&] {
        const auto s = readFile(stat);
        // The process counts as alive while its /proc stat exists and its state letter, after the
        // ") " closing its name, is not Z for zombie.
        return !s.empty() && s.find(") Z") == std::string::npos;
    };
    // Bounded well below the task's own 1000 seconds.
    for (int i = 0; i < 6000 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive()) << "the task outlived its time-out";
}

TEST(Optimizer, APlainTaskRunsThroughZshWithItsOutputUntrimmed) {
    TaskMachine m;
    // setopt NULL_GLOB only parses in zsh, and $ZSH_NAME names the shell. Exit 3 makes the task
    // fail, but its output keeps its spaces and newline.
    const auto ran = Optimizer::run({"x", "", "", "setopt NULL_GLOB; echo \" $ZSH_NAME \"; exit 3", false, {}, false});
    EXPECT_EQ(std::pair(ran.ok, ran.output), std::pair(false, std::string(" zsh \n")));
    // The output printed before the 0.3-second limit is kept, and the time-out note follows it.
    const auto slow = Optimizer::run({"x", "", "", "echo started; sleep 30", false, {}, false}, 0.3);
    EXPECT_EQ(std::pair(slow.ok, slow.output), std::pair(false, std::string("started\nTimed out after 0.3 seconds")));
}

// 63 MB of numbered lines: the end is kept, and the peak grows by far less than that.
TEST(Optimizer, ATaskHoldsNoMoreOfItsOutputThanTheLimitWhileItRuns) {
    const ScopedEnv noEscalation("QUELTO_OSASCRIPT_NO_ESCALATION", "1");
    // Runs the same check twice, once as a plain task and once as an admin task.
    for (const bool admin : {false, true}) {
        const auto peak = peakmemory::measure([&] {
            const auto out = Optimizer::run({"loud", "", "", "seq 8000000", admin, {}, false}).output;
            // The marker adds up to 4 bytes. The lower bound leaves room for the partial line lost
            // when the cut moves to a line start, which here is at most 8 bytes ("8000000\n"). The
            // last two lines must be intact.
            const bool kept = out.size() > Optimizer::outputLimit - 8 && out.size() <= Optimizer::outputLimit + 4 &&
                              out.starts_with("\u2026\n") && out.ends_with("\n7999999\n8000000\n");
            return std::string(kept ? "kept the end" : "kept " + std::to_string(out.size()) + " bytes");
        });
        ASSERT_TRUE(peak) << admin;
        EXPECT_EQ(peak->said, "kept the end") << admin;
        // A ceiling of 16 MiB, roughly a quarter of the output's 63 MB.
        EXPECT_LT(peak->growthKiB, 16 * 1024) << admin;
    }
}

// However the variable spells the cache folder, the folder the reset empties and the
// scan offers is the one judged, as the kernel resolves it: one that resolves into a
// folder of the user's own falls back to ~/.cache, judged too, and every photo stays.
// The programs that read the variable are told that folder.
TEST(Optimizer, NoSpellingOfTheCacheFolderReachesAFolderOfTheUsersOwn) {
    // Folders of the user's own, each given a photo that every case must leave in place; "" is the
    // home itself.
    const char* mine[] = {"", "Documents", "Pictures", "Desktop", ".config/cache", ".local/share/keyrings",
                          ".local/share/Trash/files/c"};
    const struct {
        const char* name;
        std::optional<std::string> value;  // below the home; none: unset
        const char* used;                  // the cache folder the tasks and the scan use, below the home; none
        const char* dotCache = nullptr;    // where ~/.cache links, below the home
        const char* configHome = nullptr;  // below the home
    } cases[] = {
        {"the home", "", ".cache"},
        {"a link to the pictures", "pics", ".cache"},
        {"a missing folder, then .., then a link to the pictures", "nothere/../pics", ".cache"},
        {"a link, then .. into the pictures", "x/../cache", ".cache"},
        {"inside the data home", ".local/share/keyrings", ".cache"},
        {"inside the config home", ".config/cache", ".cache"},
        {"inside the Trash", ".local/share/Trash/files/c", ".cache"},
        {"a link to a cache folder of the user's own", "cache-link", "own/cache"},
        {"a dangling link, then .., then a link to the pictures", "y/../pics", ".cache"},
        {"a chain of 41 links to the documents", "l1", ".cache"},
        {"a loop of two links", "p", ".cache"},
        {"unset, ~/.cache a link to the pictures", std::nullopt, nullptr, "Pictures"},
        {"unset, ~/.cache holding the config home", std::nullopt, nullptr, nullptr, ".cache/config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakehome::FakeHome h;
        // The links every case shares: pics leads to the pictures, x into a subfolder of them, and
        // cache-link to a real cache folder. y dangles, l1 to l41 chain down to Documents, and p
        // and q form a loop.
        h.link("pics", h / "Pictures");
        h.folder("Pictures/sub");
        h.link("x", h / "Pictures/sub");
        h.folder("own/cache/thumbnails");
        h.link("cache-link", h / "own/cache");
        h.link("y", h / "own/z");
        for (int i = 1; i <= 41; ++i) h.link("l" + std::to_string(i), i == 41 ? "Documents" : "l" + std::to_string(i + 1));
        h.link("p", "q");
        h.link("q", "p");
        // Only the unset cases make ~/.cache itself a link.
        if (c.dotCache) h.link(".cache", h / c.dotCache);
        for (const char* f : mine) h.file(h / f / "thumbnails/photo.jpg", 20);
        if (c.used) h.file(h / c.used / "thumbnails/large/a.png", 20);
        // A case with no value leaves XDG_CACHE_HOME unset.
        const testtree::ScopedEnv cache("XDG_CACHE_HOME", c.value ? std::optional((h / *c.value).string()) : std::nullopt);
        std::optional<testtree::ScopedEnv> config;
        if (c.configHome) {
            config.emplace("XDG_CONFIG_HOME", (h / c.configHome).string());
            h.file(h / c.configHome / "app/settings", 20);
        }
        // The fake fc-cache and brew print the XDG_CACHE_HOME they were given, so a run shows
        // which folder they were told about.
        for (Program p : {Program::fcCache, Program::brew})
            Programs::setPathForTesting(p, writeScript(h.root() / std::to_string(int(p)), "echo \"$XDG_CACHE_HOME\"\n").string());

        std::map<std::string, Action> tasks;
        // The table is built while the fake programs are still in place, so fonts and brew can be
        // offered.
        for (const auto& a : Optimizer::table(h.home(), 1234)) tasks[a.id] = a;
        // Reset before the tasks run: the built actions already hold the paths they need.
        Programs::resetForTesting();
        const auto ran = Optimizer::run(tasks["quicklook"]);
        for (const char* f : mine) EXPECT_TRUE(fs::exists(h / f / "thumbnails/photo.jpg")) << f;
        std::vector<fs::path> offered;
        if (!c.used) {
            // When no cache folder can be used, none of the three cache tasks is offered, and
            // running the reset anyway fails.
            for (const char* id : {"quicklook", "fonts", "brew"}) EXPECT_FALSE(Optimizer::isOffered(tasks[id])) << id;
            EXPECT_FALSE(ran.ok);
        } else {
            EXPECT_TRUE(ran.ok) << ran.output;
            // The reset names exactly one folder as changed: the thumbnails folder inside the
            // cache folder it judged.
            EXPECT_EQ(tasks["quicklook"].changes, std::vector<fs::path>{h / c.used / "thumbnails"});
            EXPECT_TRUE(fs::is_empty(h / c.used / "thumbnails"));
            // What the Analyze tab measures again after the caches these rebuild.
            for (const auto& [id, changed] : {std::pair{"fonts", "fontconfig"}, std::pair{"brew", "Homebrew"}}) {
                EXPECT_EQ(tasks[id].changes, std::vector<fs::path>{h / c.used / changed}) << id;
                // fonts and brew are told the cache folder the scan judged, not the spelling in
                // the variable.
                EXPECT_EQ(Optimizer::run(tasks[id]).output, (h / c.used).string() + "\n") << id;
            }
            // Refills thumbnails so the scan below has something to offer there.
            h.file(h / c.used / "thumbnails/large/a.png", 20);
            offered.push_back(h / c.used / "thumbnails");
        }
        std::vector<fs::path> found;
        // Scans user caches alone. It may offer only the judged thumbnails folder, and nothing
        // when no cache folder was usable.
        for (const auto& item : JunkScanner().scan({CleanCategory::userCaches}, {h.home(), h.guard(), {}, {}, ""}, nullptr))
            found.push_back(item.url);
        EXPECT_EQ(found, offered);
    }
}

// A verdict holds for the folder judged: one that becomes a link to the pictures is
// judged again, and a reset made for it before refuses to follow the link.
TEST(Optimizer, ACacheFolderThatBecomesALinkIsJudgedAgain) {
    fakehome::FakeHome h;
    h.file("Pictures/thumbnails/photo.jpg", 20);
    h.folder("mine/thumbnails");
    const testtree::ScopedEnv cache("XDG_CACHE_HOME", (h / "mine").string());
    // userCaches judges the variable on each call: mine is a real folder at this point.
    EXPECT_EQ(Platform::Locations::userCaches(), h / "mine");
    Action reset;
    // The reset is built while mine is still a folder of its own.
    for (const auto& a : Optimizer::table(h.home(), 1234))
        if (a.id == "quicklook") reset = a;
    fs::remove_all(h / "mine");
    h.link("mine", h / "Pictures");
    // Once mine is a link to the pictures, it is rejected and the fallback ~/.cache takes its
    // place.
    EXPECT_EQ(Platform::Locations::userCaches(), h / ".cache");
    // The reset built earlier still names mine, which is now a link, and it refuses to run.
    EXPECT_FALSE(Optimizer::run(reset).ok);
    EXPECT_TRUE(fs::exists(h / "Pictures/thumbnails/photo.jpg"));
}

// The shell's $HOME may be relative or name another folder: a task's folders are the
// home its table was built for.
TEST(Optimizer, ClearingWindowStateActsOnTheTablesHomeWhateverTheShellsHomeSays) {
    TaskMachine m;
    const fs::path decoy = m.tmp / "decoy";
    const auto stale = [](const fs::path& folder) {
        const fs::path state = folder / "Library/Saved Application State/com.x.savedState";
        writeFile(state / "windows.plist", "state");
        // Backdates the state folder by 60 days.
        fs::last_write_time(state, fs::file_time_type::clock::now() - std::chrono::hours(24 * 60));
        return state;
    };
    const fs::path own = stale(m.home), other = stale(decoy);
    // Set after both folders exist, so the task runs with a shell whose HOME is the decoy.
    const ScopedEnv shellHome("HOME", decoy.string());
    const auto ran = Optimizer::run(m.task("savedstate"));
    EXPECT_TRUE(ran.ok) << ran.output;
    // The table's own home lost its stale state, while the same state under the decoy home
    // remains.
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(other));
}

TEST(Optimizer, RebuildingDesktopEntriesNamesTheResolvedDataHome) {
    const struct {
        const char* name;
        const char* home;  // $HOME, below the fixture's root
        std::string data;  // $XDG_DATA_HOME, below the root when absolute here
        const char* named;
    } cases[] = {
        {"a relative value is passed over", "home", "relative/share", "home/.local/share/applications"},
        // h/via leads to elsewhere/deeper: the home is elsewhere, and h/data is no folder of it.
        {"a home spelled through a link and ..", "h/via/..", "/h/data", "h/data/applications"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskMachine m;
        m.install(Program::updateDesktopDatabase, "echo \"$1\"\n");
        fs::create_directories(m.tmp / "elsewhere/deeper");
        fs::create_directories(m.tmp / "h");
        fs::create_directory_symlink(m.tmp / "elsewhere/deeper", m.tmp / "h/via");
        // Every candidate data home has an applications folder, so the one named shows the rule
        // chosen, not just which folder exists.
        for (const char* at : {"home/.local/share", "h/data", "elsewhere/data"})
            fs::create_directories(m.tmp / at / "applications");
        const ScopedEnv home("HOME", (m.tmp / c.home).string()),
            data("XDG_DATA_HOME", c.data[0] == '/' ? m.tmp.path().string() + c.data : c.data);
        // The table is built for the home as Locations resolves it from this case's HOME.
        for (const auto& a : Optimizer::table(Platform::Locations::home(), 1234)) {
            if (a.id != "launchservices") continue;
            const auto ran = Optimizer::run(a);
            // The fake update-desktop-database echoes its first argument, the applications folder
            // it was told to rebuild.
            EXPECT_EQ(std::pair(ran.ok, ran.output), std::pair(true, (m.tmp / c.named).string() + "\n"));
        }
    }
}

TEST(Optimizer, BrokenPreferencesGoThroughTheTrashAndOnlyRealMovesCount) {
    const std::set<std::string> all = {"good.plist", "data.plist", "bad.plist", "com.x.plist", "deep.plist"};
    struct Case {
        const char* name;
        // A checker that is absent must move nothing, since an unchecked file is no proof of a
        // broken one.
        bool checker;       // our checker, or none installed
        std::string trash;  // the mover's script; empty: ours
        bool ok;
        std::string output;
        std::set<std::string> left;  // in the preferences folder afterwards
    } const cases[] = {
        {"broken files moved", true, "", true, "2 broken files moved to the Trash\n",
         {"good.plist", "data.plist", "deep.plist"}},
        {"no checker breaks nothing", false, "", true, "0 broken files moved to the Trash\n", all},
        {"a move that fails fails the task", true, "echo refused >&2; exit 1\n", false,
         "refused\nrefused\n0 broken files moved to the Trash\n", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskMachine m;
        const fs::path prefs = m.home / "Library/Preferences";
        writeFile(prefs / "good.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1</integer></dict></plist>");
        // Valid, though its values are of a kind the settings never hold.
        writeFile(prefs / "data.plist", "<plist version=\"1.0\"><array><data>AAAA</data></array></plist>");
        writeFile(prefs / "bad.plist", "not a property list");
        writeFile(prefs / "com.x.plist", "<plist><dict>");
        // Too deep for the checker to read is no proof of a broken file.
        writeFile(prefs / "deep.plist", nestedplists::nested(nestedplists::Format::binary, 60000));
        // The Trash already holds a file of that name, which must survive.
        const fs::path trash = m.home / ".local/share/Trash";
        writeFile(trash / "files/com.x.plist", "earlier");
        writeFile(trash / "info/com.x.plist.trashinfo", "[Trash Info]\nPath=/x/com.x.plist\n");
        // A path where no file exists leaves no checker installed.
        if (!c.checker) Programs::setPathForTesting(Program::plutil, (m.tmp / "none").string());
        // Replaces the mover with the case's script; otherwise the default mover is kept.
        if (!c.trash.empty()) Programs::setPathForTesting(Program::trash, writeScript(m.tmp / "mv", c.trash).string());

        const auto ran = Optimizer::run(m.task("prefs"));
        EXPECT_EQ(ran.ok, c.ok) << ran.output;
        EXPECT_EQ(ran.output, c.output);
        const auto names = [](const fs::path& folder) {
            std::set<std::string> out;
            for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename());
            return out;
        };
        EXPECT_EQ(names(prefs), c.left);
        // What left went to the Trash, each with its record, the earlier file untouched.
        EXPECT_EQ(names(trash / "files").size() + c.left.size(), 6u);
        EXPECT_EQ(names(trash / "info").size() + c.left.size(), 6u);
        EXPECT_EQ(readFile(trash / "files/com.x.plist"), "earlier");
    }
}

TEST(Optimizer, MailCompactsTheNewestDatabaseByVersionNumber) {
    struct Case {
        std::vector<const char*> versions;
        bool mailRunning, ok;
        std::string output;
    } const cases[] = {
        {{"V2", "V9", "V10"}, false, true, "V10\n"},
        {{}, false, true, "No Mail database\n"},
        {{"V10"}, true, false, "Quit Mail first\n"},
    };
    for (const auto& c : cases) {
        TaskMachine m;
        // Each version folder gets an Envelope Index in its MailData.
        for (const char* v : c.versions) writeFile(m.home / "Library/Mail" / v / "MailData/Envelope Index", "db");
        // An exit of 0 from pgrep makes Mail count as running. The task then refuses, with no
        // database touched.
        m.install(Program::pgrep, c.mailRunning ? "exit 0\n" : "exit 1\n");
        // The fake database tool names the version folder it was given.
        m.install(Program::sqlite3, "[ \"$2\" = 'VACUUM;' ] || exit 9; basename \"$(dirname \"$(dirname \"$1\")\")\"\n");
        const auto ran = Optimizer::run(m.task("mail"));
        EXPECT_EQ(std::pair(ran.ok, ran.output), std::pair(c.ok, c.output));
    }
}
