/*
 * Exercises a property-list settings store through its public interface only. Each test lays out
 * files in a temporary folder, opens a UserDefaults on a path, and checks what its typed getters
 * return, what its setters report and what is left on disk. Round trips are checked by opening a
 * second instance on the same path, so every value crosses the file rather than the first
 * instance's memory. Unusable inputs must read as an empty dictionary, and the next successful
 * write must rename the old bytes aside under a .unreadable name. Some tests run their work under
 * peakmemory::measure, which reports the work's returned text together with the time and memory it
 * took.
 */
#include "Platform/PlatformTestSupport.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "Support/NestedPlists.h"
#include "Support/PeakMemory.h"

using Platform::UserDefaults;
using platformtest::readFile;
using platformtest::TempDir;
using platformtest::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {
// Wraps key and value elements in a complete XML property list whose root is a dictionary, so
// tests can write settings files by hand without going through the store.
std::string plistXml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Returns a folder's entry names sorted, so comparisons do not depend on listing order; the tests
// use it to prove that no temporary or extra file was left behind.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

TEST(UserDefaults, EveryTypeSurvivesARoundTripThroughTheFile) {
    TempDir tmp;
    const fs::path file = tmp / "Quelto/Test.plist";
    // A time 250000 microseconds past a whole second, so the round trip must keep sub-second
    // precision.
    const auto when = system_clock::time_point(seconds(1700000000) + microseconds(250000));
    // Named for lying before 2001; checks that a date on that side of the boundary round-trips as
    // well as a later one.
    const auto before2001 = system_clock::time_point(seconds(946684800));  // 2000-01-01
    UserDefaults::Dictionary dict{{"name", UserDefaults::Value("x")}, {"n", UserDefaults::Value(7)}};
    UserDefaults::Array mixed{UserDefaults::Value(true), UserDefaults::Value(2.5), UserDefaults::Value("s")};
    {
        // Every setter below must succeed, so the first write has to create the missing parent
        // folder itself.
        UserDefaults d(file);  // folder does not exist yet
        ASSERT_TRUE(d.setBool("yes", true));
        ASSERT_TRUE(d.setBool("no", false));
        ASSERT_TRUE(d.setInteger("int", 400));
        ASSERT_TRUE(d.setInteger("negative", -42));
        // 2^62 needs more than 32 bits and would be truncated by a narrower integer type.
        ASSERT_TRUE(d.setInteger("big", int64_t{1} << 62));
        ASSERT_TRUE(d.setReal("real", 0.1));
        ASSERT_TRUE(d.setReal("tiny", 1.0e-300));
        // Non-ASCII letters, XML-special characters, quotes and a newline must all be escaped on
        // write and restored exactly on read.
        ASSERT_TRUE(d.setString("text", "Grüße & <tags> \"quoted\"\nline"));
        ASSERT_TRUE(d.setString("empty", ""));
        ASSERT_TRUE(d.setDate("date", when));
        ASSERT_TRUE(d.setDate("old", before2001));
        // Duplicates and a leading tilde are stored as given: no deduplication and no path
        // expansion.
        ASSERT_TRUE(d.setStringArray("list", {"~/a", "b", "b"}));
        ASSERT_TRUE(d.setStringArray("none", {}));
        ASSERT_TRUE(d.set("mixed", mixed));
        ASSERT_TRUE(d.set("dict", dict));
    }
    // A fresh instance has only the file to read from, because the writing instance went out of
    // scope with the block above.
    UserDefaults r(file);
    EXPECT_EQ(r.boolean("yes"), true);
    EXPECT_EQ(r.boolean("no"), false);
    EXPECT_EQ(r.integer("int"), 400);
    EXPECT_EQ(r.integer("negative"), -42);
    EXPECT_EQ(r.integer("big"), int64_t{1} << 62);
    // Exact equality on 0.1 and on a very small value requires reals to be written with full
    // precision.
    EXPECT_EQ(r.real("real"), 0.1);
    EXPECT_EQ(r.real("tiny"), 1.0e-300);
    EXPECT_EQ(r.string("text"), "Grüße & <tags> \"quoted\"\nline");
    EXPECT_EQ(r.string("empty"), "");
    EXPECT_EQ(r.date("date"), when);
    EXPECT_EQ(r.date("old"), before2001);
    EXPECT_EQ(r.stringArray("list"), (std::vector<std::string>{"~/a", "b", "b"}));
    EXPECT_EQ(r.stringArray("none"), std::vector<std::string>{});
    EXPECT_EQ(r.array("mixed"), mixed);
    EXPECT_EQ(r.dictionary("dict"), dict);
    // A missing key yields an empty result, not a default value.
    EXPECT_FALSE(r.object("missing"));
}

TEST(UserDefaults, AGetterOfAnotherTypeSeesNothing) {
    TempDir tmp;
    const fs::path file = tmp / "d.plist";
    // One key per property-list type, including data, for which the store has no getter.
    writeFile(file, plistXml("<key>b</key><true/>"
                             "<key>i</key><integer>1</integer>"
                             "<key>s</key><string>30</string>"
                             "<key>mixed</key><array><string>cpu</string><integer>3</integer></array>"
                             "<key>data</key><data>AAEC</data>"));
    UserDefaults d(file);
    EXPECT_EQ(d.boolean("b"), true);
    // Getters never convert: a bool does not read as an integer, and below the string "30" does
    // not read as the integer 30.
    EXPECT_FALSE(d.integer("b"));
    EXPECT_FALSE(d.boolean("i"));
    EXPECT_FALSE(d.string("i"));
    EXPECT_FALSE(d.integer("s"));
    EXPECT_FALSE(d.stringArray("s"));
    EXPECT_TRUE(d.array("mixed"));
    EXPECT_FALSE(d.stringArray("mixed"));  // not every element is a string
    EXPECT_FALSE(d.object("data"));         // a type this store does not keep
    EXPECT_EQ(d.string("s"), "30");
}

TEST(UserDefaults, ReadsBinaryPropertyLists) {
    TempDir tmp;
    // bplist00 { "dryRun": true }
    const unsigned char bin[] = {
        'b','p','l','i','s','t','0','0', 0xD1, 0x01, 0x02, 0x56, 'd','r','y','R','u','n', 0x09,
        0x08, 0x0B, 0x12,
        0,0,0,0,0,0, 1, 1, 0,0,0,0,0,0,0,3, 0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0x13};
    // The byte table is written raw, with its length taken from sizeof, so embedded zero bytes are
    // kept.
    writeFile(tmp / "b.plist", std::string(reinterpret_cast<const char*>(bin), sizeof bin));
    UserDefaults d(tmp / "b.plist");
    EXPECT_EQ(d.boolean("dryRun"), true);
}

TEST(UserDefaults, UnusableFilesReadAsEmptyAndAreKeptAsideOnTheNextWrite) {
    struct Case { const char* name; std::string content; };
    // Four kinds of unusable content: text that is not a property list, XML cut off before it
    // ends, a root that is not a dictionary, and a binary header followed by invalid bytes.
    const Case cases[] = {
        {"garbage", "this is not a property list \x01\x02"},
        {"truncated", plistXml("<key>a</key><true/>").substr(0, 120)},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>"},
        {"bad binary", std::string("bplist00\xD1\x01\x02\xFF\xFF", 13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path file = tmp / "d.plist";
        writeFile(file, c.content);
        UserDefaults d(file);
        // An unreadable file behaves as an empty dictionary; construction does not fail.
        EXPECT_TRUE(d.keys().empty());
        EXPECT_FALSE(d.boolean("a"));
        // The write succeeds after moving the bad file aside; the kept copy must match the
        // original byte for byte, and the new file holds only the new key.
        ASSERT_TRUE(d.setBool("sounds", false));
        EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"d.plist", "d.plist.unreadable"}));
        EXPECT_EQ(readFile(tmp / "d.plist.unreadable"), c.content);
        // A new instance on the same path proves the replacement file is itself a valid property
        // list.
        EXPECT_EQ(UserDefaults(file).boolean("sounds"), false);
    }
}

TEST(UserDefaults, WritesReplaceTheFileAtomicallyAndKeepOtherKeys) {
    TempDir tmp;
    const fs::path file = tmp / "Quelto/d.plist";
    UserDefaults d(file);
    // Each of the 20 writes rewrites the whole file, so every earlier key has to survive each
    // later write.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(d.setInteger("k" + std::to_string(i), i));
    ASSERT_TRUE(d.remove("k3"));
    EXPECT_EQ(entries(tmp / "Quelto"), std::vector<std::string>{"d.plist"});  // no temporary left
    UserDefaults r(file);
    // 20 keys set, minus the 1 removed.
    EXPECT_EQ(r.keys().size(), 19u);
    EXPECT_EQ(r.integer("k19"), 19);
    EXPECT_FALSE(r.object("k3"));
}

TEST(UserDefaults, AFailedWriteReportsFalseButKeepsTheValueForThisProcess) {
    TempDir tmp;
    // A regular file stands where the parent folder belongs, so creating the folder fails with
    // ENOTDIR.
    writeFile(tmp / "blocker", "a file where the folder should be");
    UserDefaults d(tmp / "blocker/d.plist");
    std::string why;
    // The out-parameter receives the reason; the expected text is the standard message for
    // ENOTDIR.
    EXPECT_FALSE(d.set("dryRun", true, &why));
    EXPECT_EQ(why, "Not a directory");
    // The value is still visible in this instance even though nothing reached the disk.
    EXPECT_EQ(d.boolean("dryRun"), true);
}

TEST(UserDefaults, ReadsTheFileOnceUntilReloaded) {
    TempDir tmp;
    const fs::path file = tmp / "d.plist";
    writeFile(file, plistXml("<key>a</key><integer>1</integer>"));
    UserDefaults d(file);
    EXPECT_EQ(d.integer("a"), 1);
    // Changing the file behind the instance's back goes unnoticed, because values come from the
    // copy read at construction.
    writeFile(file, plistXml("<key>a</key><integer>2</integer>"));
    EXPECT_EQ(d.integer("a"), 1);
    // reload rereads the file and picks up the new value.
    d.reload();
    EXPECT_EQ(d.integer("a"), 2);
}

TEST(UserDefaults, ConcurrentWritersLoseNoKey) {
    TempDir tmp;
    UserDefaults d(tmp / "d.plist");
    std::vector<std::thread> threads;
    // Four threads write 25 distinct keys each through one shared instance; all 100 must reach the
    // file, so no write may overwrite the file from a stale copy of the keys.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 25; ++i) d.setInteger("t" + std::to_string(t) + "-" + std::to_string(i), i);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(UserDefaults(tmp / "d.plist").keys().size(), 100u);
}

TEST(UserDefaults, ASymlinkedFileIsWrittenWhereItLeads) {
    TempDir tmp;
    const fs::path real = tmp / "dotfiles/Quelto.plist";
    const fs::path link = tmp / "config/Quelto/Quelto.plist";
    writeFile(real, plistXml("<key>a</key><integer>1</integer>"));
    fs::create_directories(link.parent_path());
    // The settings path is a symlink into another folder.
    fs::create_symlink(real, link);
    UserDefaults d(link);
    ASSERT_TRUE(d.setInteger("b", 2));
    // The write must replace the file the link points to and leave the link itself in place: the
    // old key survives beside the new one, and no temporary remains in the link's folder.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(UserDefaults(real).integer("a"), 1);
    EXPECT_EQ(UserDefaults(real).integer("b"), 2);
    EXPECT_EQ(entries(link.parent_path()), std::vector<std::string>{"Quelto.plist"});
}

TEST(UserDefaults, AnEarlierUnreadableCopyIsNotOverwritten) {
    TempDir tmp;
    const fs::path file = tmp / "d.plist";
    // An earlier kept copy already holds the plain .unreadable name.
    writeFile(tmp / "d.plist.unreadable", "first");
    writeFile(file, "second");
    ASSERT_TRUE(UserDefaults(file).setBool("a", true));
    // The new unreadable file takes the next free suffix, -1, instead of replacing the first kept
    // copy.
    EXPECT_EQ(entries(tmp.path()),
              (std::vector<std::string>{"d.plist", "d.plist.unreadable", "d.plist.unreadable-1"}));
}

// Every unreadable file kept aside stays as it was: with all 100 names taken, the next
// one stays where it is, and the settings are not written over it.
TEST(UserDefaults, NoKeptFileIsWrittenOverWhenEveryNameIsTaken) {
    TempDir tmp;
    const fs::path file = tmp / "d.plist";
    // Maps 0 to the bare .unreadable name and any other n to .unreadable-n.
    const auto aside = [&](int n) { return tmp / ("d.plist.unreadable" + (n ? "-" + std::to_string(n) : "")); };
    // 101 rounds: rounds 0 to 99 fill names 0 to 99, so in round 100 no name is free; that write
    // reports false and leaves the file in place, yet the value still reads back from memory.
    for (int n = 0; n <= 100; ++n) {
        writeFile(file, "unreadable " + std::to_string(n));
        UserDefaults d(file);
        EXPECT_EQ(d.setBool("a", true), n < 100) << n;
        EXPECT_EQ(d.boolean("a"), true) << n;
    }
    EXPECT_EQ(readFile(file), "unreadable 100");
    for (int n = 0; n < 100; ++n) EXPECT_EQ(readFile(aside(n)), "unreadable " + std::to_string(n));
    // 100 kept copies plus the settings file itself.
    EXPECT_EQ(entries(tmp.path()).size(), 101u);
}

// A settings file past the bounds every property list keeps, or no file at all, is
// unreadable, found so within 2 s and 64 MiB, and kept aside whole at the next write.
TEST(UserDefaults, AFileBeyondTheBoundsIsUnreadableAtOnceAndKeptAside) {
    // The three cases are a valid document padded to 100 MB, a 1 MB binary list holding one long
    // array, and a FIFO, whose open for reading would wait for a writer.
    const struct {
        const char* name;
        std::string bytes;
        uintmax_t size;
        bool fifo = false;
    } cases[] = {
        {"100 MB", plistXml("<key>a</key><true/>"), 100'000'000},
        {"1 MB binary with a long array", nestedplists::longArray(1'000'000), 0},
        {"a fifo", "", 0, true},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const fs::path file = tmp / "d.plist";
        if (c.fifo) ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else writeFile(file, c.bytes);
        // resize_file pads the file with zero bytes up to the given size.
        if (c.size) fs::resize_file(file, c.size);
        // The same file, never written since: renamed, not copied.
        const auto identity = [](const fs::path& f) {
            struct stat st {};
            ::stat(f.c_str(), &st);
            // Inode, size and modification time together show that the kept copy is the original
            // file moved, not copied or rewritten.
            return std::tuple(st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        };
        const auto before = identity(file);
        // The whole open, read and write sequence runs under measure; its text records both how
        // many keys were read and whether the write happened.
        const auto peak = peakmemory::measure([&] {
            UserDefaults d(file);
            const std::string read = std::to_string(d.keys().size()) + " keys, ";
            return read + (d.setBool("sounds", false) ? "written" : "not written");
        });
        // An empty result means the work did not finish.
        ASSERT_TRUE(peak) << c.name << ": hung";
        EXPECT_EQ(peak->said, "0 keys, written") << c.name;
        EXPECT_LT(peak->seconds, peakmemory::kBoundSeconds) << c.name;
        EXPECT_LT(peak->growthKiB, peakmemory::kBoundKiB) << c.name;
        EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"d.plist", "d.plist.unreadable"})) << c.name;
        EXPECT_EQ(identity(tmp / "d.plist.unreadable"), before) << c.name;
    }
}

// What set() accepts, another process reads back as it was written: dates of any
// year a Date holds to the microsecond, text byte for byte (a NUL, bytes that are
// not UTF-8, a folder's name that is not); what the file cannot hold is refused and
// leaves the file as it was.
TEST(UserDefaults, AnotherProcessReadsBackWhatWasSet) {
    using Date = UserDefaults::Date;
    // Builds a Date from Unix seconds plus nanoseconds, converted to the Date's own tick.
    const auto at = [](int64_t unix, int64_t ns = 0) { return Date(duration_cast<Date::duration>(seconds(unix) + nanoseconds(ns))); };
    const struct {
        const char* name;
        UserDefaults::Value value;
    } cases[] = {
        {"1900-01-01", at(-2208988800)},
        {"1995-03-04 10:11:12.5", at(794311872, 500000000)},
        {"2080-01-01", at(3471292800)},
        {"2200-01-01 and a microsecond", at(7258118400, 1000)},
        {"a NUL", std::string("ab\0cd", 5)},
        {"bytes that are not UTF-8", std::string("caf\xE9")},
        {"text in UTF-8", std::string("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80")},
        {"a protected folder named in Latin-1", UserDefaults::Value::stringArray({"/home/u/caf\xE9", "~/Projects"})},
    };
    TempDir tmp;
    const fs::path file = tmp / "Quelto/d.plist";
    {
        UserDefaults d(file);
        for (const auto& c : cases) ASSERT_TRUE(d.set(c.name, c.value)) << c.name;
        // Nests arrays 300 levels deep, each level holding the previous one as its only element.
        UserDefaults::Value deep = UserDefaults::Array{};
        for (int i = 0; i < 300; ++i) deep = UserDefaults::Array{deep};
        // Too deep to write, so it is refused; the check below shows it is not kept in memory
        // either, unlike the earlier write that failed on disk.
        EXPECT_FALSE(d.set("a list nested too deeply", deep));
        // The largest Date lies beyond what the file can hold, so it is refused too.
        EXPECT_FALSE(d.setDate("the last date a Date holds", Date::max()));
        EXPECT_FALSE(d.object("a list nested too deeply"));
    }
    // The read-back runs in a separate measured call and opens only the file.
    const auto peak = peakmemory::measure([&] {
        UserDefaults d(file);
        std::string wrong;
        for (const auto& c : cases) {
            const auto read = d.object(c.name);
            const auto* date = c.value.get<Date>();
            // Dates may differ by at most one microsecond; every other value must compare equal.
            const bool same = read && (date ? read->is<Date>() && abs(*read->get<Date>() - *date) <= microseconds(1)
                                            : *read == c.value);
            if (!same) wrong += std::string(c.name) + "; ";
        }
        // Names of any mismatching cases come before the key count, so a clean run reports only
        // the count, which also shows that neither refused key was written.
        return wrong + std::to_string(d.keys().size()) + " keys";
    });
    ASSERT_TRUE(peak);
    EXPECT_EQ(peak->said, std::to_string(std::size(cases)) + " keys");
}
