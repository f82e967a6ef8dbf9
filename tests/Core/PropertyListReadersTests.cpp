// Every reader of a property list reads the list its markup shows. A list hidden
// in markup that an XML reader of its own kind could skip differently (a comment or
// a processing instruction in the document type's internal subset, which a loose
// reader ends at its first "]>") is never built, however deep, wide or full of
// references, and costs each reader no more than its bytes; so does a long section
// of text, and a list declaring anything is refused at its first declaration.
#include <gtest/gtest.h>

#include <functional>

#include "Core/Apps/AppUninstaller.h"
#include "Core/Apps/AppUpdates.h"
#include "Core/Apps/StartupItems.h"
#include "Platform/Programs.h"
#include "Platform/PropertyList.h"
#include "Support/NestedPlists.h"
#include "Support/PeakMemory.h"
#include "Support/TestTree.h"

namespace fs = std::filesystem;

namespace {
// One list where every reader looks for one, an app bundle's Info.plist and a
// user's launch job, and every reader of it, each in a child of its own: what it
// made of the list, and what that cost.
struct Lists {
    using Reader = std::function<std::optional<peakmemory::Peak>()>;
    testtree::TempDir tmp;
    const fs::path apps = tmp / "Applications", info = apps / "Hidden.app/Contents/Info.plist";
    const StartupItems::Folders jobs{tmp / "LaunchAgents", tmp / "none", tmp / "none"};

    Lists() { Platform::Programs::setPathForTesting(Platform::Program::launchctl, "/bin/true"); }
    ~Lists() { Platform::Programs::resetForTesting(); }

    void write(const std::string& bytes) const {
        testtree::writeFile(info, bytes);
        testtree::writeFile(jobs.user / "list.plist", bytes);
    }

    std::vector<std::pair<std::string, Reader>> readers() const {
        const auto inChild = [](std::function<std::string()> read) {
            return [read] { return peakmemory::measure(read); };
        };
        return {
            {"readDictionary", inChild([this] {
                 const auto dict = Platform::PropertyList::readDictionary(info);
                 const std::string* label = dict ? Platform::PropertyList::string(*dict, "Label") : nullptr;
                 return label ? *label : "nothing";
             })},
            {"the settings",
             inChild([this] { return Platform::UserDefaults(info).string("Label").value_or("nothing"); })},
            {"the installed apps", inChild([this] {
                 std::string ids;
                 for (const auto& app : AppUninstaller::installedApps({apps})) ids += app.bundleID;
                 return ids;
             })},
            {"the app's version",
             inChild([this] { return AppUpdates::version(apps / "Hidden.app").value_or("nothing"); })},
            {"the launch jobs", inChild([this] {
                 std::string labels;
                 for (const auto& item : StartupItems::load(jobs)) labels += item.label;
                 return labels;
             })},
            {"plutil", [this] { return peakmemory::measureProgram({QUELTO_BIN_DIR "/plutil", "-lint", "-s", info}); }},
        };
    }
    // What a reader other than plutil says of a list it refused.
    static std::string nothingRead(const std::string& reader) {
        return reader == "the installed apps" || reader == "the launch jobs" ? "" : "nothing";
    }
};
}  // namespace

TEST(PropertyListReaders, EachReadsTheVisibleListWhateverItsMarkupHidesWithinTheBound) {
    const auto repeat = [](const std::string& piece, size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    const auto dictOf = [](const std::string& id, const std::string& more) {
        return "<plist><dict><key>Label</key><string>" + id + "</string><key>CFBundleIdentifier</key><string>" + id +
               "</string>" + more + "</dict></plist>";
    };
    const struct {
        const char* name;
        std::function<std::string()> more;
    } hidden[] = {
        {"200,000 levels", [&] { return "<key>X</key>" + repeat("<array>", 200000) + repeat("</array>", 200000); }},
        {"500,000 values", [&] { return "<key>X</key><array>" + repeat("<true/>", 500000) + "</array>"; }},
        {"700,000 references", [&] { return "<key>X</key><string>" + repeat("&amp;", 700000) + "</string>"; }},
    };
    const struct {
        const char *name, *open, *close;
    } places[] = {
        {"a comment", "<!DOCTYPE plist [ <!-- ]>", " --> ]>"},
        {"a processing instruction", "<!DOCTYPE plist [ <?hide ]>", " ?> ]>"},
    };

    const Lists lists;
    const fs::path& info = lists.info;
    // Each list is made when it is read: the child a reader runs in starts with what
    // this process holds, and a program's peak counts it.
    struct List {
        std::string name;
        std::function<std::string()> bytes;
        bool refused = false;
    };
    std::vector<List> cases;
    for (const auto& list : hidden)
        for (const auto& place : places)
            cases.push_back({std::string(list.name) + " in " + place.name, [&] {
                                 return place.open + dictOf("com.hidden", list.more()) + place.close + dictOf("com.visible", "");
                             }});
    for (const size_t bytes : {1'400'000, 3'000'000})
        cases.push_back({"a section of " + std::to_string(bytes) + " bytes", [&dictOf, bytes] {
                             return dictOf("com.visible", "<key>X</key><string><![CDATA[" + std::string(bytes, 'x') + "]]></string>");
                         }});
    cases.push_back({"100,000 attribute lists declared", [&] {
                         std::string declarations;
                         for (int i = 0; i < 100000; ++i) declarations += "<!ATTLIST true a" + std::to_string(i) + " CDATA \"v\">";
                         return "<!DOCTYPE plist [" + declarations + "]>" +
                                dictOf("com.visible", "<key>X</key><array>" + repeat("<true/>", 120000) + "</array>");
                     }, true});
    for (const auto& list : cases) {
        lists.write(list.bytes());
        for (const auto& [reader, read] : lists.readers()) {
            const std::string name = list.name + ", " + reader, r = reader;
            const auto peak = read();
            EXPECT_TRUE(peak) << name << ": died or hung";
            if (!peak) continue;
            const std::string expected = r == "plutil" ? list.refused ? info.string() + ": not a property list\nexit 1" : "exit 0"
                                         : !list.refused ? (r == "the app's version" ? "nothing" : "com.visible")
                                         : Lists::nothingRead(r);
            EXPECT_EQ(peak->said, expected) << name;
            EXPECT_LT(peak->seconds, peakmemory::kBoundSeconds) << name;
            EXPECT_LT(peak->growthKiB, peakmemory::kBoundKiB) << name;
        }
    }
}

// A text named many times costs every reader its conversion at each place it is
// named, whether the text is kept or left out (a lone surrogate reads as no text),
// as a value or as a key: each is turned away at the bound on text.
TEST(PropertyListReaders, EachTurnsAwayATextNamedManyTimesWithinTheBoundKeptOrNot) {
    using namespace nestedplists;
    const struct {
        const char* name;
        std::function<std::string()> bytes;
    } cases[] = {
        {"a text named 130,000 times", [] { return naming(utf16Text(1000000, u'x'), 130000); }},
        {"a text left out named 130,000 times", [] { return naming(utf16Text(1000000, 0xD800), 130000); }},
        {"65,000 keys, each one text", [] { return keyedBy(utf16Text(1000000, u'x'), 65000); }},
        {"65,000 keys, each one text left out", [] { return keyedBy(utf16Text(1000000, 0xDC00), 65000); }},
    };
    const Lists lists;
    for (const auto& list : cases) {
        lists.write(list.bytes());
        for (const auto& [reader, read] : lists.readers()) {
            const std::string name = std::string(list.name) + ", " + reader;
            const auto peak = read();
            EXPECT_TRUE(peak) << name << ": died or hung";
            if (!peak) continue;
            const std::string refused = lists.info.string() + ": unfolds into too much to be checked\nexit 2";
            EXPECT_EQ(peak->said, reader == "plutil" ? refused : Lists::nothingRead(reader)) << name;
            EXPECT_LT(peak->seconds, peakmemory::kBoundSeconds) << name;
            EXPECT_LT(peak->growthKiB, peakmemory::kBoundKiB) << name;
        }
    }
}
