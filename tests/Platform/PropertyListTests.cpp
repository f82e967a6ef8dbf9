/*
 * Checks the property-list reader and writer. parse turns XML or binary bytes into a Value tree or
 * refuses them with a Problem. readDictionary reads a file and keeps only a dictionary, and binary
 * writes a Value back. The local show() renders a parsed value as compact text so each case
 * compares one string. Bounds on depth, value count, text and file size are checked by timing
 * parses and measuring their memory growth, and libplist reads the writer's output to confirm
 * another reader agrees.
 */
#include "Platform/PlatformTestSupport.h"
#include "Platform/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "Support/CpuTime.h"
#include "Support/NestedPlists.h"
#include "Support/PeakMemory.h"

using Platform::PropertyList::readDictionary;
using platformtest::TempDir;

namespace {
// A list's value as text, bytes past ASCII in hex, dates as Unix seconds; "refused" for none.
std::string show(const std::string& bytes) {
    using Platform::UserDefaults;
    // Quotes the text and writes any byte below space or above tilde as \xNN, so control and
    // non-ASCII bytes stay visible, such as a raw E9 shown as \xE9.
    const auto text = [](const std::string& s) {
        std::string out = "\"";
        // Five bytes hold the four characters of \xNN plus the terminator.
        char hex[5];
        for (unsigned char c : s) {
            std::snprintf(hex, sizeof hex, c < 0x20 || c > 0x7E ? "\\x%02X" : "%c", c);
            out += hex;
        }
        return out + "\"";
    };
    // Recursive lambda that receives itself as self, since a lambda cannot name itself. Scalars
    // are tried first, and containers fall through to the code below.
    const auto shown = [&](const UserDefaults::Value& v, auto& self) -> std::string {
        if (const auto* b = v.get<bool>()) return *b ? "true" : "false";
        if (const auto* i = v.get<int64_t>()) return std::to_string(*i);
        if (const auto* d = v.get<double>()) return std::to_string(*d);
        if (const auto* s = v.get<std::string>()) return text(*s);
        if (const auto* t = v.get<UserDefaults::Date>()) {
            // Floor, not truncation, so a date before 1970 keeps a non-negative fraction: -0.5 s
            // splits into -1 s and 500000000 ns and shows as @-1.500000000.
            const auto s = std::chrono::floor<std::chrono::seconds>(t->time_since_epoch());
            const auto ns = std::chrono::nanoseconds(t->time_since_epoch() - s).count();
            char fraction[16] = "";
            if (ns) std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(ns));
            return "@" + std::to_string(s.count()) + fraction;
        }
        std::string out;
        if (const auto* a = v.get<UserDefaults::Array>())
            for (const auto& e : *a) out += (out.empty() ? "" : ",") + self(e, self);
        if (const auto* m = v.get<UserDefaults::Dictionary>())
            for (const auto& [k, e] : *m) out += (out.empty() ? "" : ",") + text(k) + ":" + self(e, self);
        // Arrays print in brackets and dictionaries in braces as key:value pairs, so empty ones
        // give [] and {}, as the expected strings use.
        return v.is<UserDefaults::Array>() ? "[" + out + "]" : "{" + out + "}";
    };
    const auto value = Platform::PropertyList::parse(bytes);
    // Every refusal shows only as refused; which Problem caused it is not compared here.
    return value ? shown(*value, shown) : "refused";
}
}  // namespace

// Both formats, garbage, a fifo and a list that is no dictionary are read where
// bundles, job descriptions and the defaults are; here what only the reader turns away.
TEST(PropertyList, ReadsADictionaryWithinItsCapAndNothingElse) {
    TempDir tmp;
    const std::string xml = "<plist version=\"1.0\"><dict><key>Disabled</key><true/></dict></plist>";
    platformtest::writeFile(tmp / "xml.plist", xml);
    // Appending kMaxFileBytes spaces pushes the file past the size cap while the XML stays valid,
    // so only the cap can refuse it.
    platformtest::writeFile(tmp / "large.plist", xml + std::string(Platform::PropertyList::kMaxFileBytes, ' '));
    // A directory with a list's name and a file that does not exist must be refused just like the
    // oversized one.
    std::filesystem::create_directory(tmp / "folder.plist");
    ASSERT_TRUE(readDictionary(tmp / "xml.plist"));
    EXPECT_TRUE(readDictionary(tmp / "xml.plist")->at("Disabled").is<bool>());
    for (const char* name : {"large.plist", "folder.plist", "missing.plist"})
        EXPECT_FALSE(readDictionary(tmp / name)) << name;
}

// Read on a thread with a small stack: a list that reached anything recursing once
// per level (libplist reading or freeing it, the conversion to values) would end
// the test, and libplist alone takes seconds over a deep binary list.
TEST(PropertyList, NestingPastTheBoundIsTurnedAwayBeforeAnythingRecursesOverIt) {
    using namespace nestedplists;
    using Platform::PropertyList::Problem;
    // kMaxDepth levels must still read; one level more must be refused.
    constexpr int bound = Platform::PropertyList::kMaxDepth;
    Binary cycle;
    // An array whose one reference is object 0, itself, so following it never ends.
    cycle.container(0xA, {0});
    // Each case pairs bytes with the Problem expected, or nullopt when the parse must succeed.
    std::vector<std::tuple<std::string, std::string, std::optional<Problem>>> cases{
        {"binary, each level referring twice to the next", unfolding(40), Problem::tooManyValues},
        {"binary array inside itself", cycle.bytes(0), Problem::notPropertyList},
        {"xml declaring an entity", "<!DOCTYPE p [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>",
         Problem::notPropertyList},
        {"xml after white space, its text not UTF-8", "\n <plist><string>caf\xE9</string></plist>", std::nullopt}};
    for (Format f : {Format::xml, Format::binary}) {
        // For both formats: exactly at the bound reads, one past it and 60,000 levels are
        // nestedTooDeeply, within the same time bound.
        cases.emplace_back(std::string(name(f)) + " at the bound", nested(f, bound), std::nullopt);
        cases.emplace_back(std::string(name(f)) + " one past it", nested(f, bound + 1), Problem::nestedTooDeeply);
        cases.emplace_back(std::string(name(f)) + " 60,000 deep", nested(f, 60000), Problem::nestedTooDeeply);
    }
    // Captures nothing, so it converts to the plain function pointer pthread_create wants; the
    // cases reach it through the void* argument.
    const auto readAll = [](void* all) -> void* {
        for (const auto& [label, bytes, expected] : *static_cast<decltype(cases)*>(all)) {
            // Thread CPU time, so other threads and machine load do not count against the bound.
            const cputime::Meter used(cputime::Of::thread);
            // Starts at unreadable; when parsing succeeds it must still read unreadable, so parse
            // may report no problem alongside a value.
            Problem problem = Problem::unreadable;
            EXPECT_EQ(Platform::PropertyList::parse(bytes, &problem).has_value(), !expected) << label;
            EXPECT_EQ(problem, expected.value_or(Problem::unreadable)) << label;
            EXPECT_LT(used.seconds(), peakmemory::kBoundSeconds) << label;
        }
        return nullptr;
    };
#if defined(__SANITIZE_ADDRESS__)
    constexpr size_t stack = 8 * 512 * 1024;  // the sanitizer's frames are several times larger
#else
    constexpr size_t stack = 512 * 1024;
#endif
    pthread_attr_t small;
    pthread_t reader;
    // The stack size is set before the thread starts, and the join keeps cases alive for the
    // thread's whole run.
    ASSERT_TRUE(pthread_attr_init(&small) == 0 && pthread_attr_setstacksize(&small, stack) == 0 &&
                pthread_create(&reader, &small, readAll, &cases) == 0);
    pthread_join(reader, nullptr);
}

// A shared object is a value at every reference: a list of some tens of kilobytes
// naming one long text hundreds of times would take hundreds of megabytes, were it
// not turned away at the bound on text.
TEST(PropertyList, ABinaryListUnfoldingIntoFarMoreBytesThanItHoldsIsTurnedAwayWithoutTheMemory) {
    using namespace nestedplists;
    using Platform::PropertyList::Problem;
    // A text object: the marker for length n followed by n bytes of x.
    const auto text = [](size_t n) { return Binary::marker(0x5, n) + std::string(n, 'x'); };
    std::string euros = Binary::marker(0x6, 16384);  // U+20AC, three bytes in UTF-8
    // 16384 units fill 32768 bytes in the list but 49152 bytes once converted, and naming the text
    // 500 times would multiply that.
    for (int i = 0; i < 16384; ++i) euros += "\x20\xAC";
    // naming(text(65536), 500) would unfold 65536 × 500 = 32,768,000 bytes, about 31 MiB, so it
    // must be refused. The last case, 100 bytes × 1000 = 100,000 bytes, stays small and must read.
    const struct {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"a 64 KiB text named 500 times", naming(text(65536), 500), "too many values"},
        {"a UTF-16 text named 500 times", naming(euros, 500), "too many values"},
        {"64 KiB of data named 500 times", naming(Binary::marker(0x4, 65536) + std::string(65536, 'd'), 500),
         "too many values"},
        {"a small list naming a short text 1,000 times", naming(text(100), 1000), "read"},
    };
    for (const auto& c : cases) {
        // The lambda returns only a word, so the parsed value is freed inside the measurement and
        // the reported growth is the parse's own.
        const auto peak = peakmemory::measure([&] {
            Problem problem{};
            if (Platform::PropertyList::parse(c.bytes, &problem)) return std::string("read");
            // Any other refusal is reported apart, so the wrong Problem fails the case.
            return std::string(problem == Problem::tooManyValues ? "too many values" : "another problem");
        });
        ASSERT_TRUE(peak) << c.name;
        EXPECT_EQ(peak->said, c.said) << c.name;
        // A quarter of what any read may take (the sanitizers' held-back frees scale it).
        EXPECT_LT(peak->growthKiB, peakmemory::kBoundKiB / 4) << c.name;
    }
}

// Whatever a list holds, reading it takes under 2 s and 64 MiB and gives the list
// or a refusal; the last cases are the costliest lists the bounds let through.
TEST(PropertyList, EveryListIsReadOrTurnedAwayWithinTheBound) {
    using namespace nestedplists;
    namespace PL = Platform::PropertyList;
    const auto repeat = [](const std::string& piece, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    Binary texts;
    texts.refWidth = 1;
    // One text of kMaxTextBytes / kMaxValues bytes, named by each of the kMaxValues - 1 array
    // entries, so the total text stays just under kMaxTextBytes.
    const uint32_t text = texts.string(std::string(PL::kMaxTextBytes / PL::kMaxValues, 't'));
    const std::string plist = "<plist>", endPlist = "</plist>";
    const struct {
        const char* name;
        std::string bytes, said;
    } cases[] = {
        {"binary, one array of 100,000 in 0.1 MB", longArray(100000), "read 100007 values"},
        {"binary, 4 MiB of some 4 million values", longArray(PL::kMaxFileBytes - 200), "too many"},
        {"xml, 3 MB of small values", plist + repeat("<array>" + repeat("<true/>", 16) + "</array>", 23600) + endPlist,
         "too many"},
        {"binary, 65,536 levels of shared arrays", sharedChain(65536, 254), "too deep"},
        {"binary, a text left out named 130,000 times", naming(utf16Text(1000000, 0xD800), 130000), "too many"},
        {"binary, 65,000 keys, each a text left out", keyedBy(utf16Text(1000000, 0xD800), 65000), "too many"},
        {"binary, a text left out named 4 times", naming(utf16Text(1000000, 0xD800), 4), "read 5 values"},
        {"xml, 4 MiB of references in one text", plist + "<string>" + repeat("&amp;", 838800) + "</string>" + endPlist,
         "read 1 values"},
        {"binary, the most values and text",
         texts.bytes(texts.container(0xA, std::vector<uint32_t>(PL::kMaxValues - 1, text))), "read 131072 values"},
        {"xml, the most small values",
         plist + "<array>" + repeat("<string/>", PL::kMaxValues - 1) + "</array>" + endPlist, "read 131072 values"},
        {"xml, the most keys, each long", [&] {
             std::string dict = plist + "<dict>";
             char key[48];
             for (size_t i = 0; i < PL::kMaxValues / 2 - 1; ++i)
                 dict += "<key>" + std::string(key, std::snprintf(key, sizeof key, "%040zu", i)) + "</key><true/>";
             return dict + "</dict>" + endPlist;
         }(), "read 131071 values"},
        {"xml, a 4 MiB text after 1,000 references",
         plist + "<string>" + repeat("&#38;", 1000) + std::string(PL::kMaxFileBytes - 5100, 'x') + "</string>" +
             endPlist,
         "read 1 values"},
    };
    for (const auto& c : cases) {
        const auto peak = peakmemory::measure([&] {
            PL::Problem problem{};
            const auto value = PL::parse(c.bytes, &problem);
            // Indexed by the Problem's numeric value, so these names must follow the enum's order.
            const char* refusals[] = {"unreadable", "not a list", "too deep", "too many", "no dictionary"};
            if (!value) return std::string(refusals[int(problem)]);
            size_t values = 0;
            // Counts every value and each dictionary key as one more, so a dictionary of n pairs
            // counts 2n + 1.
            const auto count = [&](const PL::Value& v, auto& self) -> void {
                ++values;
                if (const auto* a = v.get<Platform::UserDefaults::Array>()) for (const auto& e : *a) self(e, self);
                if (const auto* d = v.get<PL::Dictionary>()) for (const auto& [k, e] : *d) ++values, self(e, self);
            };
            count(*value, count);
            return "read " + std::to_string(values) + " values";
        });
        // Whether read or refused, every case must end, beat the time bound and grow memory less
        // than the memory bound.
        ASSERT_TRUE(peak) << c.name << ": hung";
        EXPECT_EQ(peak->said, c.said) << c.name;
        EXPECT_LT(peak->seconds, peakmemory::kBoundSeconds) << c.name;
        EXPECT_LT(peak->growthKiB, peakmemory::kBoundKiB) << c.name;
    }
}

// Lists as their writers make them, and the odd forms older lists hold, read into
// the values they have always had: text byte for byte (not UTF-8, CR LF kept,
// references decoded), a key's later value where it comes twice, data left out
// with the array holding it, numbers leniently; and what is no list refused.
TEST(PropertyList, AnXmlListReadsIntoTheValuesItHolds) {
    using Platform::UserDefaults;
    const std::string apple = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
                              "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";
    // Writes each UTF-16 unit as two bytes in either order, to feed the reader UTF-16 documents.
    const auto utf16 = [](std::u16string_view text, bool bigEndian) {
        std::string bytes;
        for (const char16_t unit : text)
            bytes += bigEndian ? std::string{char(unit >> 8), char(unit)} : std::string{char(unit), char(unit >> 8)};
        return bytes;
    };
    std::string longText, longShown;
    // Each repeat is 4 bytes once read: E9 kept raw, &amp; decoded to &, CR LF kept; 20,000
    // repeats give 80,000 bytes.
    for (int i = 0; i < 20000; ++i) longText += "\xE9&amp;\r\n", longShown += "\\xE9&\\x0D\\x0A";
    // In the first case the integer past 64 bits (u) and the data (x) are missing from the result,
    // 0x1F reads as 31, and keys come out sorted.
    const struct {
        const char* name;
        std::string bytes, read;
    } cases[] = {
        {"every type, as written",
         apple + "<dict>\n\t<key>s</key>\n\t<string>a b</string>\n\t<key>i</key>\n\t<integer>-42</integer>\n\t<key>u</key>"
                 "<integer>18446744073709551615</integer><key>h</key><integer>0x1F</integer><key>r</key><real>1.5e3</real>"
                 "<key>t</key><true/><key>f</key><false/><key>d</key><date>2020-02-29T12:34:56Z</date>"
                 "<key>a</key><array><string/><dict/></array><key>x</key><data>aGk=</data>\n</dict>\n</plist>\n",
         "{\"a\":[\"\",{}],\"d\":@1582979696,\"f\":false,\"h\":31,\"i\":-42,\"r\":1500.000000,\"s\":\"a b\",\"t\":true}"},
        {"text byte for byte",
         "<plist><string>caf\xE9 &amp;&lt; &#233;&#x1F600; \r\n<![CDATA[<b>&amp;\xE9]]><!-- c --></string></plist>",
         "\"caf\\xE9 &< \\xC3\\xA9\\xF0\\x9F\\x98\\x80 \\x0D\\x0A<b>&amp;\\xE9\""},
        {"a long text, byte for byte", "<plist><string>" + longText + "</string></plist>", "\"" + longShown + "\""},
        {"keys: their bytes, the later value, none without a value",
         "<dict><key>k\xE9</key><true/><key>a</key><string>1</string><key>a</key><string>2</string>"
         "<key>b</key><string>x</string><key>b</key><data>aGk=</data><key>last</key></dict>",
         "{\"a\":\"2\",\"k\\xE9\":true}"},
        {"data, and an array holding it, left out",
         "<dict><key>a</key><array><true/><data/></array><key>n</key><array><dict><key>d</key><data/></dict></array></dict>",
         "{\"n\":[{}]}"},
        {"numbers and dates leniently",
         "<array><integer> 010 </integer><integer>-0x10</integer><integer>12abc</integer><integer/><real>x</real>"
         "<date>2020-02-29T12:34:56.789Z</date><date>2020-02-29T12:34</date></array>",
         "[10,-16,12,0,0.000000,@1582979696.789000000,@1582979640]"},
        {"after white space, no wrapper", "\n\t<dict><key>a</key><true/></dict>", "{\"a\":true}"},
        {"a wrapper's later values unread", "<plist version=\"2.0\" x=\"y\"><true/><false/><foo/></plist>", "true"},
        {"declared in another encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><plist><string>\xE9</string></plist>",
         "\"\\xE9\""},
        {"after a byte-order mark", "\xEF\xBB\xBF<plist><true/></plist>", "true"},
        {"dates past 2069 and before 1933",
         "<array><date>2100-01-01T00:00:00Z</date><date>1900-01-01T00:00:00Z</date></array>", "[@4102444800,@-2208988800]"},
        {"integers: decimal, and only what 64 bits hold",
         "<dict><key>a</key><integer>-010</integer><key>b</key><integer>9223372036854775807</integer>"
         "<key>c</key><integer>-9223372036854775808</integer><key>d</key><integer>9223372036854775808</integer>"
         "<key>e</key><integer>-9223372036854775809</integer><key>f</key><integer>99999999999999999999</integer>"
         "<key>g</key><integer>0x7FFFFFFFFFFFFFFF</integer><key>h</key><integer>0x8000000000000000</integer></dict>",
         "{\"a\":-10,\"b\":9223372036854775807,\"c\":-9223372036854775808,\"g\":9223372036854775807}"},
        {"an array holding a number past 64 bits", "<array><integer>1</integer><integer>-99999999999999999999</integer></array>",
         "refused"},
        {"declared ISO-8859-1, text and section decoded",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><plist><string>caf\xE9 <![CDATA[\xFF]]>&#233;\r\n</string></plist>",
         "\"caf\\xC3\\xA9 \\xC3\\xBF\\xC3\\xA9\\x0D\\x0A\""},
        {"declared UTF-8, bytes kept", "<?xml version='1.0' encoding='UTF-8'?><plist><string>caf\xE9</string></plist>",
         "\"caf\\xE9\""},
        {"declared US-ASCII, a byte past it", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><plist><string>\xE9</string></plist>",
         "refused"},
        {"declared UTF-16, bytes of eight bits", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><true/></plist>",
         "refused"},
        {"UTF-16, little-endian with its mark", utf16(u"\uFEFF<string>\u00E9\u20AC\U0001F600</string>", false),
         "\"\\xC3\\xA9\\xE2\\x82\\xAC\\xF0\\x9F\\x98\\x80\""},
        {"UTF-16, big-endian declared", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><true/>", true), "true"},
        {"UTF-16, a lone surrogate", utf16(u"\uFEFF<string>\xD800</string>", false), "refused"},
        {"dates with fractions, and past a Date's years",
         "<dict><key>a</key><date>2000-06-15T12:00:00.25Z</date><key>b</key><date>9999-01-01T00:00:00Z</date></dict>",
         "{\"a\":@961070400.250000000}"},
        {"the standard document type", apple + "<true/></plist>", "true"},
        {"an element declared", "<!DOCTYPE plist [<!ELEMENT plist ANY>]><plist><true/></plist>", "refused"},
        {"an attribute list declared", "<!DOCTYPE plist [<!ATTLIST true a CDATA \"v\">]><plist><true/></plist>", "refused"},
        {"a notation declared", "<!DOCTYPE plist [<!NOTATION n SYSTEM \"x\">]><plist><true/></plist>", "refused"},
        {"an unknown element", "<plist><dict><key>a</key><foo/></dict></plist>", "refused"},
        {"a key after a key", "<dict><key>a</key><key>b</key><true/></dict>", "refused"},
        {"text between values", "<array>x<true/></array>", "refused"},
        {"an element in a text", "<string>a<b/>c</string>", "refused"},
        {"more after the list", "<plist><true/></plist>x", "refused"},
        {"UTF-16", std::string("<\0p\0l\0i\0s\0t\0>\0<\0t\0r\0u\0e\0/\0>\0<\0/\0p\0l\0i\0s\0t\0>\0", 30), "refused"},
        {"an entity declared", "<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>", "refused"},
        {"an entity declared nowhere read", "<!DOCTYPE plist SYSTEM \"x\"><plist><string>&e;</string></plist>", "refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(c.bytes), c.read) << c.name;
}

// An XML date naming a day or time that does not exist is left out, as any value
// that cannot be read; one that exists reads as it always has.
TEST(PropertyList, AnXmlDateThatIsNoDateIsLeftOut) {
    // Impossible days, months or hours and year 0 leave the key out, giving {}. 23:59:60 rolls
    // into 1609459200, the next midnight. A bare day reads as that day's midnight. The +05:00 form
    // reads as 1582979696, the same instant as the Z form.
    const struct {
        const char *text, *read;
    } dates[] = {
        {"garbage", "{}"},
        {"", "{}"},
        {"2020-02-30T00:00:00Z", "{}"},
        {"2020-04-31T00:00:00Z", "{}"},
        {"2020-13-01T00:00:00Z", "{}"},
        {"2020-01-01T25:00:00Z", "{}"},
        {"0000-01-01T00:00:00Z", "{}"},
        {"2020-02-29T12:34:56Z", "{\"d\":@1582979696}"},
        {"2020-12-31T23:59:60Z", "{\"d\":@1609459200}"},
        {"2020-02-29", "{\"d\":@1582934400}"},
        {" 2020-02-29T12:34:56+05:00", "{\"d\":@1582979696}"},
    };
    for (const auto& d : dates)
        EXPECT_EQ(show("<dict><key>d</key><date>" + std::string(d.text) + "</date></dict>"), d.read) << d.text;
}

// A binary list's numbers and texts as they were written: integers of every width
// (none past 64 bits), UTF-16 as UTF-8, eight-bit text byte for byte.
TEST(PropertyList, ABinaryListReadsIntoTheValuesItHolds) {
    using nestedplists::Binary;
    // Builds a binary list whose top object is an array referring to each given object in order.
    const auto list = [](const std::vector<std::string>& objects) {
        Binary b;
        std::vector<uint32_t> refs;
        for (const auto& o : objects) refs.push_back(b.add(o));
        return b.bytes(b.container(0xA, refs));
    };
    // Turns each pair of hex digits into one byte; an odd last digit is dropped.
    const auto hex = [](std::string_view digits) {
        std::string out;
        for (size_t i = 0; i + 1 < digits.size(); i += 2) out += char(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
        return out;
    };
    // The widths below 8 bytes read unsigned (255, 65535, 4294967295), while the 8-byte all-ones
    // value reads as -1.
    const struct {
        const char* name;
        std::string bytes, read;
    } cases[] = {
        {"integers of 1 to 8 bytes", list({hex("10FF"), hex("11FFFF"), hex("12FFFFFFFF"), hex("13FFFFFFFFFFFFFFFF")}),
         "[255,65535,4294967295,-1]"},
        {"integers of 16 bytes within 64 bits",
         list({hex("1400000000000000000000000000000005"), hex("14FFFFFFFFFFFFFFFF8000000000000000")}),
         "[5,-9223372036854775808]"},
        {"an integer past 64 bits", list({hex("1400000000000000008000000000000000")}), "refused"},
        {"texts", list({hex("6300E9002020AC"), hex("62D83DDE00"), std::string("\x55" "ab\0c\xE9", 6)}),
         "[\"\\xC3\\xA9 \\xE2\\x82\\xAC\",\"\\xF0\\x9F\\x98\\x80\",\"ab\\x00c\\xE9\"]"},
        {"a lone surrogate", list({hex("61D800")}), "refused"},
        {"a date past a Date's years", list({hex("33") + hex("4270000000000000")}), "refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(c.bytes), c.read) << c.name;
}

// A date from 1900 to 2200, with a fraction, reads within a microsecond of what was
// written, in either form and through the writer of our own.
TEST(PropertyList, DatesReadAsTheyWereWritten) {
    namespace PL = Platform::PropertyList;
    using Date = Platform::UserDefaults::Date;
    using namespace std::chrono;
    // The 1932 instant is written as an offset back from -1167609600, which is
    // 1933-01-01T00:00:00Z.
    const struct {
        const char* text;
        int64_t unix;
        int64_t nanoseconds;
    } dates[] = {
        {"1900-01-01T00:00:00", -2208988800, 0},
        {"1932-12-13T20:45:51.999999", -1167609600 - 18 * 86400 - 3 * 3600 - 14 * 60 - 9, 999999000},
        {"1995-03-04T10:11:12.5", 794311872, 500000000},
        {"2000-06-15T12:00:00.25", 961070400, 250000000},
        {"2069-12-31T00:00:00", 3155673600, 0},
        {"2070-01-02T00:00:00.000001", 3155846400, 1000},
        {"2080-01-01T00:00:00", 3471292800, 0},
        {"2100-01-01T00:00:00", 4102444800, 0},
        {"2200-01-01T00:00:00.123456", 7258118400, 123456000},
    };
    for (const auto& d : dates) {
        // duration_cast truncates to Date's own tick, the instant every form is compared with.
        const Date written{duration_cast<Date::duration>(seconds(d.unix) + nanoseconds(d.nanoseconds))};
        // Seconds since 2001-01-01, 978307200 s after the Unix epoch: 2000-06-15T12:00:00.25 gives
        // 961070400 - 978307200 + 0.25 = -17236799.75.
        const double since2001 = double(d.unix - 978307200) + double(d.nanoseconds) / 1e9;
        uint64_t bits;
        std::memcpy(&bits, &since2001, 8);
        std::string object = "\x33";
        // The double's bits follow the marker byte, most significant first, forming a binary date
        // object by hand.
        for (int i = 7; i >= 0; --i) object += char(bits >> (8 * i));
        nestedplists::Binary b;
        // Three forms: the hand-built binary date, the XML text with Z, and this project's writer.
        // A writer failure becomes an empty string, which must then fail the read.
        const std::string forms[] = {
            b.bytes(b.add(object)),
            "<plist><date>" + std::string(d.text) + "Z</date></plist>",
            PL::binary(PL::Value(written)).value_or(""),
        };
        for (const auto& bytes : forms) {
            const auto value = PL::parse(bytes);
            const Date* read = value ? value->get<Date>() : nullptr;
            ASSERT_TRUE(read) << d.text;
            // A microsecond of slack covers the double's precision: near 2200 the seconds since
            // 2001 are about 6.3e9, where one step of a double is about 0.95 µs.
            EXPECT_LE(abs(*read - written), microseconds(1)) << d.text << " " << bytes.substr(0, 6);
        }
    }
}

// What the writer makes reads back as it was, other writers' readers read it too,
// and what would not read back so is not written.
TEST(PropertyList, TheWriterGivesListsThatReadBackAsTheyWere) {
    namespace PL = Platform::PropertyList;
    using Platform::UserDefaults;
    UserDefaults::Array many;
    // 300 texts of lengths 0 to 299.
    for (int i = 0; i < 300; ++i) many.emplace_back(std::string(i, 'x'));
    // Covers NULs in texts and keys, raw non-UTF-8 bytes, the integer extremes, negative zero, a
    // tiny double and empty containers; parse must give back exactly this dictionary.
    const UserDefaults::Dictionary dict{
        {"texts", UserDefaults::Value::stringArray({std::string("ab\0cd", 5), "caf\xE9", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ""})},
        {std::string("k\xE9\0y", 4), UserDefaults::Value(true)},
        {"numbers", UserDefaults::Array{UserDefaults::Value(INT64_MIN), UserDefaults::Value(INT64_MAX),
                                        UserDefaults::Value(int64_t{255}), UserDefaults::Value(int64_t{-1}),
                                        UserDefaults::Value(-0.0), UserDefaults::Value(1e-300)}},
        {"many", many},
        {"nested", UserDefaults::Dictionary{{"", UserDefaults::Array{}}, {"d", UserDefaults::Dictionary{}}}},
    };
    const auto bytes = PL::binary(dict);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(PL::parse(*bytes), std::optional<PL::Value>(dict));

    plist_t other = nullptr;
    // libplist reads the same bytes; the third text must arrive as the same UTF-8.
    plist_from_bin(bytes->data(), uint32_t(bytes->size()), &other);
    ASSERT_TRUE(other);
    char* text = nullptr;
    plist_get_string_val(plist_array_get_item(plist_dict_get_item(other, "texts"), 2), &text);
    EXPECT_STREQ(text, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    uint64_t first = 0;  // this library keeps a signed integer in the same 64 bits
    plist_get_uint_val(plist_array_get_item(plist_dict_get_item(other, "numbers"), 0), &first);
    EXPECT_EQ(int64_t(first), INT64_MIN);
    // libplist's string and tree both belong to the caller and are freed here.
    std::free(text);
    plist_free(other);

    PL::Value deep = UserDefaults::Array{};
    // kMaxDepth wraps around an empty array make kMaxDepth + 1 levels, one past what reading
    // allows, so writing must fail.
    for (int i = 0; i < PL::kMaxDepth; ++i) deep = UserDefaults::Array{deep};
    EXPECT_FALSE(PL::binary(deep));
    // The largest Date and a text as large as the whole file cap would not read back as written,
    // so the writer returns nothing for them.
    EXPECT_FALSE(PL::binary(UserDefaults::Value(UserDefaults::Date::max())));
    EXPECT_FALSE(PL::binary(UserDefaults::Value(std::string(PL::kMaxFileBytes, 'x'))));
}
