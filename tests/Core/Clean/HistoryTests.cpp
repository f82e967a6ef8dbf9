/*
 * Tests for the history of clean actions kept as a JSON file. Each test points HOME and
 * XDG_DATA_HOME at a temporary folder, lays down a history file directly or through
 * History::record, then reads it back through History::entries or as raw text. Together they pin
 * down several behaviours: where the file lies and its pretty-printed form, the newest-first limit
 * of 500 entries, and that a bad element loses only itself. They also cover the ".bad" copy left
 * beside a rewritten file, locking against other processes and threads, and time and memory bounds
 * when reading hostile files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "Core/Clean/History.h"
#include "Support/PeakMemory.h"
#include "Support/TestTree.h"
#include "Support/Unprivileged.h"

using namespace testtree;
using nlohmann::json;
using std::chrono::system_clock;

namespace {
// Members are built in declaration order, so tmp exists before the two ScopedEnv members point
// HOME and XDG_DATA_HOME into it.
class HistoryTest : public ::testing::Test {
protected:
    TempDir tmp;
    ScopedEnv home{"HOME", tmp.path().string()};
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};

    // Builds an entry with a fresh identifier, the current time, bytes of a hundred times count
    // and one path named after the action. For example, entry("purge", 100) gives 10000 bytes and
    // the path /h/purge.
    static History::Entry entry(const std::string& action, int64_t count = 1) {
        return {History::newIdentifier(), system_clock::now(), action, count, count * 100,
                {"/h/" + action}};
    }
    // JSON for an entry as it lies on disk, with a fixed date and count i. Bytes is 10 * i, so
    // tests can tell entries apart by count alone.
    static json stored(int i) {
        char id[40];
        // The last group is i zero-padded to twelve digits, so i = 7 ends in 000000000007. The
        // 24-character prefix, 12 digits and the terminator fit in the 40-byte buffer.
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        return {{"id", id}, {"date", "2025-01-02T03:04:05Z"}, {"action", "clean"},
                {"count", i}, {"bytes", 10 * i}, {"paths", {"/h/" + std::to_string(i)}}};
    }
};
}  // namespace

TEST_F(HistoryTest, FirstRecordCreatesFolderAndFile) {
    // The file lies under a Quelto folder of XDG_DATA_HOME, and a first record must create that
    // folder as well as the file.
    EXPECT_EQ(History::fileURL(), tmp / "data/Quelto/history.json");
    const auto e = entry("clean");
    History::record(e);
    const std::string text = readFile(History::fileURL());
    const json doc = json::parse(text);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["action"], "clean");
    EXPECT_EQ(doc[0]["id"], e.id);
    EXPECT_EQ(doc[0]["paths"], json::array({"/h/clean"}));
    EXPECT_TRUE(std::regex_match(doc[0]["date"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // A four-space indent before a key appears only in the indented form, not in a compact dump.
    EXPECT_NE(text.find("\n    \"action\""), std::string::npos) << "pretty-printed";
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "data/Quelto"), fs::directory_iterator{}), 1);
}

TEST_F(HistoryTest, KeepsNewestFirstAndAtMostTheLimit) {
    json doc = json::array();
    // 500 stored entries fill the history to its limit, with counts 0 through 499 in file order.
    for (int i = 0; i < 500; ++i) doc.push_back(stored(i));
    writeFile(History::fileURL(), doc.dump(2));
    ASSERT_EQ(History::entries().size(), 500u);

    const auto e = entry("optimize");
    History::record(e);
    const auto list = History::entries();
    ASSERT_EQ(list.size(), 500u);
    EXPECT_EQ(list.front().id, e.id);
    // Count 0 right behind the new entry shows that the file's first element is read as the newest
    // and the old order is kept.
    EXPECT_EQ(list[1].count, 0);
    EXPECT_EQ(list.back().count, 498);  // the oldest, 499, is gone
}

TEST_F(HistoryTest, AnEntryThatCannotBeDecodedCostsOnlyItself) {
    json missingBytes = json::array({stored(1), stored(2)});
    missingBytes[1].erase("bytes");
    json wrongType = json::array({stored(1)});
    wrongType[0]["count"] = "1";
    json badId = json::array({stored(1)});
    badId[0]["id"] = "not-a-uuid";
    json fraction = json::array({stored(1)});
    fraction[0]["date"] = "2025-01-02T03:04:05.5Z";
    json nonStringPath = json::array({stored(1)});
    nonStringPath[0]["paths"] = json::array({"/a", 2});
    json oneOfThree = json::array({stored(1), stored(2), stored(3)});
    oneOfThree[1]["date"] = 20250102;
    // Text that is not a JSON array yields nothing. Inside an array, only the elements that fail
    // to decode are lost: a missing field, a count given as a string, an identifier not in UUID
    // form, a date with fractional seconds, a non-string path, a bare number, or a numeric date.
    const std::pair<std::string, std::vector<int64_t>> cases[] = {  // the file, the counts of the entries that still read
        {"not json {", {}},
        {"{\"id\": 1}", {}},
        {missingBytes.dump(), {1}},
        {wrongType.dump(), {}},
        {badId.dump(), {}},
        {fraction.dump(), {}},
        {nonStringPath.dump(), {}},
        {json::array({stored(1), 7, stored(3)}).dump(), {1, 3}},
        {oneOfThree.dump(2), {1, 3}},
    };
    const auto counts = [](const std::vector<History::Entry>& list) {
        std::vector<int64_t> out;
        for (const auto& e : list) out.push_back(e.count);
        return out;
    };
    // When a rewrite drops anything the old file held, its old text is expected at this path.
    const fs::path copy = History::fileURL().string() + ".bad";
    for (const auto& [content, kept] : cases) {
        SCOPED_TRACE(content);
        // Removing the previous case's copy first makes readFile(copy) check only this case's
        // text.
        fs::remove(copy);
        writeFile(History::fileURL(), content);
        EXPECT_EQ(counts(History::entries()), kept);
        History::record(entry("purge", 100));
        std::vector<int64_t> after = {100};
        // The purge entry has count 100, so the expected list is 100 followed by the survivors.
        // For the case with a bare 7 between two entries, that is {100, 1, 3}.
        after.insert(after.end(), kept.begin(), kept.end());
        EXPECT_EQ(counts(History::entries()), after);
        // What the new file no longer holds is kept beside it, byte for byte.
        EXPECT_EQ(readFile(copy), content);
    }
    // A later record, of an intact file, copies nothing more.
    History::record(entry("clean"));
    // An intact file drops nothing when rewritten, so no further copy appears beside the last
    // case's .bad.
    EXPECT_FALSE(fs::exists(History::fileURL().string() + ".bad.1"));
    // The last case left the purge entry and counts 1 and 3, and this clean entry makes four.
    EXPECT_EQ(History::entries().size(), 4u);
}

TEST_F(HistoryTest, AFileThatCannotBeReadIsNeverReplaced) {
    // The body runs only where rerunAsNobody returns true, as an unprivileged user for whom the
    // write-only mode set below really denies reading.
    if (!unprivileged::rerunAsNobody()) return;
    const std::string content = json::array({stored(1), stored(2)}).dump();
    writeFile(History::fileURL(), content);
    ::chmod(History::fileURL().c_str(), 0200);
    // An unreadable file reads as empty, and record must not mistake that for an empty history and
    // overwrite the two stored entries.
    EXPECT_TRUE(History::entries().empty());
    History::record(entry("clean"));
    ::chmod(History::fileURL().c_str(), 0644);
    EXPECT_EQ(readFile(History::fileURL()), content);
    EXPECT_EQ(History::entries().size(), 2u);
}

TEST_F(HistoryTest, ReadsOffsetDatesAndUnsignedCounts) {
    json doc = json::array({stored(1)});
    doc[0]["date"] = "2025-01-02T05:04:05+02:00";
    writeFile(History::fileURL(), doc.dump());
    const auto list = History::entries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].date, system_clock::from_time_t(1735787045));  // 2025-01-02T03:04:05Z
    // stored(1) has bytes 10, read back from a plain JSON number.
    EXPECT_EQ(list[0].bytes, 10);
}

TEST_F(HistoryTest, ClearRemovesTheFileAndToleratesNone) {
    // Clearing with no file present must not fail.
    History::clear();
    EXPECT_FALSE(fs::exists(History::fileURL()));
    // Recording over undecodable text leaves a .bad copy, and the .bad.7 added beside it shows
    // that clear removes every such copy, not only the first.
    writeFile(History::fileURL(), "not json {");
    History::record(entry("clean"));
    writeFile(History::fileURL().string() + ".bad.7", "[]");
    ASSERT_TRUE(fs::exists(History::fileURL().string() + ".bad"));
    History::clear();
    EXPECT_FALSE(fs::exists(History::fileURL()));
    EXPECT_TRUE(History::entries().empty());
    // The copies of undecodable files go with it.
    EXPECT_TRUE(fs::is_empty(History::fileURL().parent_path()));
}

// A record in another process is stopped while it holds the history, once it is seen
// holding the folder's lock; a clear must wait for it to write the file back.
TEST_F(HistoryTest, ClearWaitsForARecordInAnotherProcessThatReadTheFile) {
    struct Child {
        pid_t pid;
        // The work runs only in the child. The child then leaves with _exit, skipping the atexit
        // handlers and static destructors it inherited from the test process.
        explicit Child(const std::function<void()>& work) : pid(::fork()) {
            if (pid == 0) {
                work();
                ::_exit(0);
            }
        }
        // A child still running when its Child goes out of scope is killed and then reaped with a
        // blocking wait.
        ~Child() {
            if (pid > 0 && !ended(0)) {
                ::kill(pid, SIGKILL);
                ended(-1);
            }
        }
        // Whether it ended within `ms` (-1: however long it takes).
        bool ended(int ms) {
            for (int waited = 0;; waited += 10) {
                // With ms < 0 the wait blocks; otherwise it polls with WNOHANG every 10 ms until
                // ms has passed. Setting pid to -1 once the child is reaped keeps later calls and
                // the destructor from waiting on it again.
                if (pid < 0 || ::waitpid(pid, nullptr, ms < 0 ? 0 : WNOHANG) == pid) return (pid = -1), true;
                if (waited >= ms) return false;
                ::usleep(10000);
            }
        }
    };
    // A history of some MiB, so that a record takes long enough to be caught.
    json list = json::array();
    for (int i = 0; i < 400; ++i) {
        json e = stored(i);
        // 400 entries with one 8000-character path each make over 3 MB of JSON, so a record holds
        // the lock long enough to be seen.
        e["paths"] = {std::string(8000, 'p')};
        list.push_back(e);
    }
    writeFile(History::fileURL(), list.dump());
    const auto lockedElsewhere = [folder = History::fileURL().parent_path()] {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A non-blocking exclusive flock on the history folder that fails with EWOULDBLOCK means
        // another descriptor holds it. Closing fd drops the lock again if this probe took it.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    };
    std::optional<Child> recorder;
    // Each attempt forks a recorder and spins until the lock is seen held, then stops the recorder
    // and checks the lock again. A recorder that ends before it is caught is dropped, and another
    // is tried, up to 50 times.
    for (int attempt = 0; attempt < 50 && !recorder; ++attempt) {
        recorder.emplace([] { History::record(entry("purge")); });
        while (!recorder->ended(0)) {
            if (!lockedElsewhere()) continue;
            ::kill(recorder->pid, SIGSTOP);
            int status = 0;
            // With WUNTRACED, waitpid also returns when the child stops. Any other status means
            // the child had already exited and is now reaped.
            if (::waitpid(recorder->pid, &status, WUNTRACED) == recorder->pid && !WIFSTOPPED(status)) {
                recorder->pid = -1;  // it ended first
                break;
            }
            // The lock may have been released between the probe and the signal, so the recorder
            // counts as caught only if it still holds the lock while stopped.
            if (lockedElsewhere()) break;
            ::kill(recorder->pid, SIGCONT);
        }
        if (recorder->pid < 0) recorder.reset();
    }
    ASSERT_TRUE(recorder) << "no record was caught holding the history";
    Child clearer([] { History::clear(); });
    // With the recorder stopped mid-record, the clear must still be blocked after 300 ms.
    EXPECT_FALSE(clearer.ended(300)) << "cleared under a record that had read the file";
    ::kill(recorder->pid, SIGCONT);
    // Once resumed, the recorder writes the file back and the clear then removes it, so no file
    // remains.
    EXPECT_TRUE(recorder->ended(20000) && clearer.ended(20000));
    EXPECT_FALSE(fs::exists(History::fileURL()));
    EXPECT_TRUE(History::entries().empty());
}

TEST_F(HistoryTest, DatesKeepWholeSecondsOnly) {
    auto e = entry("clean");
    // The 750 ms beyond a whole second are dropped, not rounded up to the next second.
    e.date = system_clock::from_time_t(1700000000) + std::chrono::milliseconds(750);
    History::record(e);
    const auto list = History::entries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].date, system_clock::from_time_t(1700000000));
    EXPECT_NE(readFile(History::fileURL()).find("\"2023-11-14T22:13:20Z\""), std::string::npos);
}

TEST_F(HistoryTest, NonUtf8PathsDoNotLoseTheRecord) {
    auto e = entry("clean");
    // A lone \xE9 byte is not valid UTF-8. The entry must still be kept, with that byte replaced
    // by U+FFFD (EF BF BD) and the valid path untouched.
    e.paths = {"/h/caf\xE9", "/h/ok"};
    History::record(e);
    const auto list = History::entries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].paths[0], "/h/caf\xEF\xBF\xBD");
    EXPECT_EQ(list[0].paths[1], "/h/ok");
}

TEST_F(HistoryTest, ConcurrentRecordsLoseNothing) {
    // Eight threads each record twenty entries, 160 in all, below the 500 limit, so every
    // identifier must survive. Each thread writes only its own ids[t], so the list of identifiers
    // needs no lock.
    constexpr int kThreads = 8, kEach = 20;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ids] {
            for (int k = 0; k < kEach; ++k) {
                const auto e = entry("clean");
                ids[t].push_back(e.id);
                History::record(e);
            }
        });
    for (auto& th : threads) th.join();
    std::set<std::string> stored;
    for (const auto& e : History::entries()) stored.insert(e.id);
    EXPECT_EQ(stored.size(), size_t(kThreads * kEach));
    for (const auto& list : ids)
        for (const auto& id : list) EXPECT_TRUE(stored.count(id)) << id;
}

TEST(HistoryIdentifier, IsRandomVersion4) {
    // Uppercase hex, with version nibble 4 and a variant nibble of 8, 9, A or B. All 1000 draws
    // must also be distinct.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto id = History::newIdentifier();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

// Files that cost a reader as much as they can, each read and recorded over in a child
// of its own with its time and resident growth measured.
TEST_F(HistoryTest, EveryFileIsReadWithinTheBoundAndNoneIsLost) {
    // `head`, `piece` `count` times, then `tail`, written as it goes.
    const auto repeat = [](const fs::path& file, const std::string& head, const std::string& piece, size_t count,
                           const std::string& tail) {
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << head;
        for (size_t i = 0; i < count; ++i) out << piece;
        out << tail;
    };
    // opened is a stored entry's JSON cut just after "paths":[, so a case can append its own path
    // elements and close them with ]} itself.
    const std::string one = stored(1).dump(), opened = one.substr(0, one.find("[\"/h/1\"]}") + 1);
    // Each case lays a file and gives the expected summary from the measured child: how many
    // entries were read, how many after one record, and whether the new entry came first.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> lay;
        const char* said;
    } cases[] = {
        {"1,000,000 records", [&](const fs::path& f) { repeat(f, "[", one + ",", 999999, one + "]"); },
         "read 500, then 500 newest first"},
        {"an entry of 4 MiB of empty paths",
         [&](const fs::path& f) { repeat(f, "[" + opened, "\"\",", (4 << 20) / 3, "\"\"]}]"); },
         "read 0, then 1 newest first"},
        {"a path of 60 MiB",
         [&](const fs::path& f) { repeat(f, "[" + opened + "\"", std::string(1 << 20, 'x'), 60, "\"]}]"); },
         "read 0, then 1 newest first"},
        {"arrays nested 4 MiB deep", [&](const fs::path& f) { repeat(f, "", "[", 4 << 20, ""); },
         "read 0, then 1 newest first"},
        {"a record, 3 MiB of line breaks, then a fault",
         [&](const fs::path& f) { repeat(f, "[" + one + ",", "\n", 3 << 20, "{]"); }, "read 1, then 2 newest first"},
        {"a link to an endless device",
         [&](const fs::path& f) {
             fs::create_directories(f.parent_path());
             // Reading through this link to an endless device must stop within the bound rather
             // than fill memory.
             fs::create_symlink("/dev/zero", f);
         },
         "read 0, then 1 newest first"},
        {"a fifo no one writes to",
         [&](const fs::path& f) {
             // With no writer, opening this fifo for reading can block, yet the measured child
             // must still finish within the bound.
             fs::create_directories(f.parent_path());
             ::mkfifo(f.c_str(), 0600);
         },
         "read 0, then 1 newest first"},
    };
    const fs::path file = History::fileURL(), copy = file.string() + ".bad";
    for (const auto& c : cases) {
        // Clearing first removes the previous case's file and copy, so the copy checked afterwards
        // belongs to this case.
        History::clear();
        c.lay(file);
        // lstat describes the laid file itself rather than a link's target. A matching inode and
        // size then show that the copy is the same file moved aside, not rewritten.
        struct ::stat before {}, kept {};
        ::lstat(file.c_str(), &before);
        // The lambda's summary comes back as said, along with elapsed seconds and resident growth.
        // An empty result means the child hung.
        const auto peak = peakmemory::measure([] {
            const size_t read = History::entries().size();
            History::record(entry("purge", 100));
            const auto after = History::entries();
            return "read " + std::to_string(read) + ", then " + std::to_string(after.size()) +
                   (!after.empty() && after[0].count == 100 ? " newest first" : "");
        });
        ASSERT_TRUE(peak) << c.name << ": hung";
        EXPECT_EQ(peak->said, c.said) << c.name;
        EXPECT_LT(peak->seconds, peakmemory::kBoundSeconds) << c.name;
        EXPECT_LT(peak->growthKiB, peakmemory::kBoundKiB) << c.name;
        // The file that could not be kept whole lies beside the new one, untouched.
        EXPECT_TRUE(::lstat(copy.c_str(), &kept) == 0 && kept.st_ino == before.st_ino &&
                    kept.st_size == before.st_size)
            << c.name;
    }
}

// What Quelto writes it can read again within the bound: the oldest entries give way,
// and a new entry too large for its share keeps the first of its paths.
TEST_F(HistoryTest, OwnWritesStayWithinTheBound) {
    const auto large = [](int64_t count, size_t paths, size_t length) {
        auto e = entry("clean", count);
        e.paths.clear();
        for (size_t i = 0; i < paths; ++i) e.paths.push_back(std::string(length, 'p') + std::to_string(i));
        return e;
    };
    // Ten entries with 5000 paths of about 100 bytes each.
    for (int i = 1; i <= 10; ++i) History::record(large(i, 5000, 100));
    // Two million paths of length 0, each just its index, far beyond one entry's share.
    const auto huge = large(11, 2000000, 0);
    History::record(huge);
    const auto list = History::entries();
    ASSERT_TRUE(list.size() > 2 && list.size() < 11) << list.size();
    // With n entries kept, newest count 11 then 10 downward, the oldest survivor has count 12 - n.
    // For example, n = 6 keeps 11, 10, 9, 8, 7 and 6.
    EXPECT_EQ(list.back().count, int64_t(12 - list.size())) << "the oldest gave way";
    EXPECT_EQ(list.back().paths.size(), 5000u);
    const auto& kept = list[0].paths;
    EXPECT_EQ(list[0].count, 11);
    // The huge entry keeps a non-empty leading run of its paths in their original order.
    EXPECT_TRUE(!kept.empty() && kept.size() < huge.paths.size() &&
                std::equal(kept.begin(), kept.end(), huge.paths.begin()))
        << kept.size();
    History::record(entry("clean"));
    // Recording again must find what it wrote within the bound, and so must not set the file
    // aside.
    EXPECT_FALSE(fs::exists(History::fileURL().string() + ".bad")) << "set aside as beyond the bound";
}
