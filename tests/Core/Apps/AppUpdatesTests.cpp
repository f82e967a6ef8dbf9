// The update check over fixture bundles, a fake brew and a local https server
// standing in for the store lookup and the apps' feeds; applying each kind of
// update through the fake and a recording opener.
#include <gtest/gtest.h>

#include <chrono>

#include "Core/Apps/AppFixtures.h"
#include "Core/Apps/AppUpdates.h"
#include "Core/Apps/AppcastParser.h"
#include "Platform/Http.h"
#include "Platform/Programs.h"
#include "Support/CpuTime.h"
#include "Support/HttpsServer.h"
#include "Support/NestedPlists.h"

using namespace std::chrono_literals;
using AppUpdates::Source;
using httpstest::Reply;
namespace fs = std::filesystem;

namespace {
// brew as a script: each run's arguments go to a log, one per line, then "--"; what
// each command prints and its status come from files the test writes. Without
// `installed`, brew is a path where nothing is.
struct FakeBrew {
    // Holds the script together with its log and the .out/.status answer files, which the script
    // finds through its own folder.
    testtree::TempDir dir;
    explicit FakeBrew(bool installed = true) {
        // An "outdated" call with more than four arguments is the post-upgrade recheck (outdated
        // --cask --greedy --json=v2 plus a token makes five), so it reads recheck.out and
        // recheck.status. Any other call reads the files named after its first argument. A missing
        // .out prints nothing and a missing .status exits 0.
        testtree::writeScript(dir / "brew", R"(d=$(dirname "$0")
printf '%s\n' "$@" -- >> "$d/log"
case "$1" in
  outdated) if [ $# -gt 4 ]; then c=recheck; else c=outdated; fi ;;
  *) c=$1 ;;
esac
[ -f "$d/$c.out" ] && cat "$d/$c.out"
exit $(cat "$d/$c.status" 2>/dev/null || echo 0)
)");
        // When not installed, brew points at "none" in this folder. Nothing is ever written there,
        // so running it fails to start rather than reaching some other brew.
        Platform::Programs::setPathForTesting(Platform::Program::brew, (dir / (installed ? "brew" : "none")).string());
    }
    // Clears the override set in the constructor so it does not outlive this fake's folder.
    ~FakeBrew() { Platform::Programs::setPathForTesting(Platform::Program::brew, ""); }
    // `command` names the files: "outdated", "info", "upgrade", or "recheck" for the outdated call
    // that names a token. The status is always written, so 0 is explicit.
    void answer(const std::string& command, const std::string& output, int status = 0) const {
        testtree::writeFile(dir / (command + ".out"), output);
        testtree::writeFile(dir / (command + ".status"), std::to_string(status));
    }
    // Each call's arguments appear one per line, and each call is closed by "--". The check's
    // first call, for example, reads "outdated\n--cask\n--greedy\n--json=v2\n--\n".
    std::string log() const { return testtree::readFile(dir / "log"); }
};

// Builds an RSS document in the Sparkle namespace with one item per version, each version carried
// as an enclosure's shortVersionString attribute. Versions go in unescaped, so callers pass plain
// text only.
std::string appcast(std::initializer_list<const char*> versions) {
    std::string xml = R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">)";
    for (const char* v : versions) xml += std::string(R"(<item><enclosure sparkle:shortVersionString=")") + v + "\"/></item>";
    return xml + "</rss>";
}

// Fixture bundles in ~/Applications, a local server and a client that trusts it.
struct Machine {
    fakehome::FakeHome home;
    httpstest::HttpsServer server;
    // Uses a short transfer limit, so a feed that never answers fails on the client's own error.
    // The merge test's Zeta line depends on that.
    Platform::Http::Client http{{2000ms, 1500ms, 4}};
    AppUpdates::Environment environment;

    explicit Machine(httpstest::HttpsServer::Handler handler) : server(std::move(handler)) {
        http.setTrustedCertificatesForTesting(server.certificate());
        // The app lister captures `this`, so a Machine must stay where it was built. The store
        // lookup base is the server's root, so lookups arrive at the handler as "/lookup?...".
        environment = {[this] { return AppUninstaller::installedApps({home / "Applications"}); }, &http, server.url("")};
    }
    // An app at `version` (none when null), from the store with `receipt`.
    void app(const std::string& name, std::map<std::string, std::string> keys = {}, bool receipt = false,
             const char* version = "1.0") {
        // emplace never overwrites, so a caller's own CFBundleIdentifier wins (Iota's does).
        keys.emplace("CFBundleIdentifier", "com.example." + name);
        // A null version leaves the key out, which the check reports as "its own version cannot be
        // read" (Theta).
        if (version) keys.emplace("CFBundleShortVersionString", version);
        const fs::path b = appfixtures::bundle(home, "Applications/" + name + ".app", keys);
        // A receipt under Contents/_MASReceipt is what makes the check ask the store lookup for
        // this app.
        if (receipt) home.file(b / "Contents/_MASReceipt/receipt", 1);
    }
    // Feeds are served at /feeds/<name>, which each handler matches as an exact path.
    std::map<std::string, std::string> feed(const std::string& name) const {
        return {{"SUFeedURL", server.url("/feeds/" + name)}};
    }
};
}  // namespace

// Digit runs compare as numbers: "1.10" beats "1.9", while "2.0" and "2" are newer than neither.
// Letters only separate runs, so "1.2b3" reads as 1,2,3: newer than 1.2.2, equal to 1.2.3. "v3
// (build 7)" reads as 3,7 and so beats 3.0.6. "?" has no runs, so "0.1" is newer than it but not
// the reverse.
TEST(AppUpdates, IsNewerComparesRunsOfDigitsAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"1.10", "1.9", true}, {"1.9", "1.10", false}, {"2.0", "2", false}, {"2", "2.0", false}, {"1.0.1", "1.0", true},
        {"", "", false}, {"1.2b3", "1.2.2", true}, {"1.2b3", "1.2.3", false}, {"v3 (build 7)", "3.0.6", true},
        {"0.1", "?", true}, {"?", "0.1", false},
        // A run past 64 bits reads as nothing, and so do other scripts' digits.
        {"99999999999999999999.1", "1.0", false}, {"1.0", "99999999999999999999.1", false},
        {"9223372036854775807", "9223372036854775806", true}, {"\xD9\xA1\xD9\xA2", "1", false},
        {"1", "\xD9\xA1\xD9\xA2", true}, {"1\xD9\xA2" "3", "0.1", false},
    };
    // Both versions are streamed so a failure names its case.
    for (const Case& c : cases) EXPECT_EQ(AppUpdates::isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(AppcastParser, VersionsAndTheNewestOfThem) {
    testtree::TempDir tmp;
    // If the external entity below were ever read, "9.9" would show up among the versions.
    testtree::writeFile(tmp / "outside.xml", R"(<enclosure sparkle:version="9.9"/>)");
    // Ten levels of ten references each: a billion "ha"s if anything expanded them.
    std::string laughs = R"(<!DOCTYPE r [<!ENTITY a0 "ha">)";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    // The document also holds a real version "1", yet the expected list is empty: a document
    // declaring entities yields no versions at all, not a partial list.
    laughs += R"(]><r><enclosure sparkle:version="1"/>&a9;</r>)";
    // `versions` is in document order. `latest` is the greatest by isNewer, and of equals the
    // first is kept. In one element the short version string is taken over sparkle:version ("2.1",
    // not "200"), so "7" beats "2.1".
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> versions;
        // Element text is trimmed, blank text is dropped, and attribute values are kept as
        // written, so " 4 " beats "3.0". Only the literal "sparkle" prefix and a lowercase
        // "enclosure" count. A truncated document keeps what was parsed before the break.
        std::optional<std::string> latest;
    } cases[] = {
        {"numbers, not text", appcast({"1.2", "1.10", "1.9"}), {"1.2", "1.10", "1.9"}, "1.10"},
        {"first of equals", appcast({"1.0", "1.0.0"}), {"1.0", "1.0.0"}, "1.0"},
        {"short version over build",
         R"(<rss><enclosure sparkle:version="200" sparkle:shortVersionString="2.1"/><enclosure sparkle:version="7"/></rss>)",
         {"2.1", "7"}, "7"},
        {"element text trimmed, attributes as written",
         "<rss><sparkle:shortVersionString>\n\t 3.0\xC2\xA0\n</sparkle:shortVersionString><sparkle:shortVersionString> "
         R"(</sparkle:shortVersionString><enclosure sparkle:shortVersionString=" 4 "/></rss>)",
         {"3.0", " 4 "}, " 4 "},
        {"names compared with their prefix",
         R"(<rss xmlns:s="http://www.andymatuschak.org/xml-namespaces/sparkle"><enclosure s:shortVersionString="5"/><Enclosure sparkle:version="6"/></rss>)",
         {}, std::nullopt},
        {"cut off halfway keeps what came before",
         R"(<rss><item><enclosure sparkle:version="1.5"/></item><item><enclosure sparkle:version="1.6)", {"1.5"}, "1.5"},
        {"no entity is expanded", laughs, {}, std::nullopt},
        {"nothing is read from outside",
         "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + (tmp / "outside.xml").string() + "\">]><r>&e;</r>", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        AppcastParser parser;
        // Thread CPU time around parse alone: staying under a second shows nothing was expanded.
        const cputime::Meter used(cputime::Of::thread);
        parser.parse(c.xml);
        EXPECT_LT(used.seconds(), 1.0) << c.name;
        EXPECT_EQ(parser.versions, c.versions) << c.name;
        // latestVersion works from the text independently, so both entry points are checked on
        // every case.
        EXPECT_EQ(AppcastParser::latestVersion(c.xml), c.latest) << c.name;
    }
}

TEST(AppUpdates, CheckMergesTheThreeSourcesOncePerAppByName) {
    // Beta's lookup answers with an https page. Any other lookup (Iota's escaped one) answers 7.0
    // with a file: URL, which shows up as an update with no page. Gamma's valid feed comes with a
    // 404, so its status decides. Eta's feed is cut off after 1.5. Unmatched targets such as
    // Zeta's feed stay silent.
    Machine m([](const std::string& target) -> Reply {
        if (target == "/lookup?bundleId=com.example.Beta&entity=macSoftware")
            return {Reply::Kind::answer, 200, R"({"results":[{"version":"1.5","trackViewUrl":"https://apps.example/b"}]})", {}};
        if (target.rfind("/lookup?", 0) == 0)
            return {Reply::Kind::answer, 200, R"({"results":[{"version":"7.0","trackViewUrl":"file:///etc/passwd"}]})", {}};
        if (target == "/feeds/Alpha" || target == "/feeds/Beta") return {Reply::Kind::answer, 200, appcast({"9.0"}), {}};
        if (target == "/feeds/Gamma") return {Reply::Kind::answer, 404, appcast({"1.9", "2.0"}), {}};
        if (target == "/feeds/Eta") return {Reply::Kind::answer, 200, R"(<rss><enclosure sparkle:version="1.5"/><enclo)", {}};
        return Reply::silent();
    });
    FakeBrew brew;
    // Zeta has a feed but no route, so its fetch waits until the client gives up.
    for (const char* name : {"Alpha", "Gamma", "Zeta", "Eta"}) m.app(name, m.feed(name));
    m.app("Beta", m.feed("Beta"), true);
    // substr(5) drops "https", making Delta's feed plain http and Epsilon's feed "HTTPS". Both are
    // refused, the uppercase one too, and neither reaches the server.
    m.app("Delta", {{"SUFeedURL", "http" + m.server.url("/feeds/Delta").substr(5)}});
    m.app("Epsilon", {{"SUFeedURL", "HTTPS" + m.server.url("/feeds/Epsilon").substr(5)}});
    m.app("Theta", m.feed("Theta"), true, nullptr);  // no version: never asked
    // The identifier's & and = must be percent-escaped in the lookup query, as the targets list at
    // the end shows.
    m.app("Iota", {{"CFBundleIdentifier", "com.example.iota&entity=x"}}, true);
    // Brew reports Kappa as installed 4.0 with 5.0 current, but the bundle says 5.0. No update
    // results, so the bundle's version is the one compared.
    m.app("Kappa", {}, false, "5.0");
    // Alpha's installed version shows as the bundle's 1.0, not brew's 0.5. Ghost takes its last
    // installed version, 0.9. A cask with only a pkg is keyed "brew:<name>". An empty installed
    // list reads as "?". A disabled cask is reported as inApp. The nameless entry is dropped.
    brew.answer("outdated", R"({"formulae":[],"casks":[
        {"name":"alpha","installed_versions":["0.5"],"current_version":"2.0"},
        {"name":"ghost","installed_versions":["0.8","0.9"],"current_version":"1.0"},
        {"name":"noapp1","installed_versions":["1"],"current_version":"2"},
        {"name":"noapp2","installed_versions":[],"current_version":"3"},
        {"name":"legacy","current_version":"4"},
        {"name":"kappa","installed_versions":["4.0"],"current_version":"5.0"},
        {"current_version":"1.0"}]})");
    // One info call names every outdated cask in list order; the log below checks this.
    brew.answer("info", R"({"casks":[
        {"token":"alpha","artifacts":[{"app":["ALPHA.app"]},{"zap":[]}]},
        {"token":"ghost","artifacts":[{"app":["Old Ghost.app"]},{"app":["Ghost.app",{"target":"x"}]}]},
        {"token":"noapp1","artifacts":[{"pkg":["x.pkg"]}]},
        {"token":"legacy","disabled":true,"artifacts":[{"app":["Legacy.app"]}]},
        {"token":"kappa","artifacts":[{"app":["kappa.app"]}]}]})");

    // The silent feed ends at the client's limit: its line below is the client's.
    const AppUpdates::Check found = AppUpdates::check(m.environment);
    // Each update becomes one line: its source's raw value, its key, and its token and page when
    // present. The expected order is by name ignoring case, so ghost falls between Eta and Iota.
    // Alpha's and Beta's feeds offer 9.0 and were fetched, yet each app appears once, with its
    // Homebrew or store version.
    std::vector<std::string> got;
    for (const auto& u : found.updates)
        got.push_back(u.name + " " + u.installed + ">" + u.available + " " + AppUpdates::rawValue(u.source) + " " +
                      u.key() + (u.token ? " token=" + *u.token : "") + (u.page ? " page=" + *u.page : ""));
    // The trailing slash lets bundle names be appended directly.
    const std::string apps = (m.home / "Applications/").string();
    EXPECT_EQ(got, (std::vector<std::string>{
                       "Alpha 1.0>2.0 homebrew " + apps + "Alpha.app token=alpha",
                       "Beta 1.0>1.5 appStore " + apps + "Beta.app page=https://apps.example/b",
                       "Eta 1.0>1.5 sparkle " + apps + "Eta.app",
                       "ghost 0.9>1.0 homebrew /Applications/Ghost.app token=ghost",
                       "Iota 1.0>7.0 appStore " + apps + "Iota.app",
                       "legacy ?>4 inApp /Applications/Legacy.app token=legacy",
                       "noapp1 1>2 homebrew brew:noapp1 token=noapp1",
                       "noapp2 ?>3 homebrew brew:noapp2 token=noapp2",
                   }));
    // The check counts as answered even though several sources failed.
    EXPECT_TRUE(found.answered);
    // Told once though neither source could ask; the silent feed's line ends in the client's words.
    ASSERT_EQ(found.unchecked.size(), 5u);
    EXPECT_EQ(std::vector(found.unchecked.begin(), found.unchecked.end() - 1),
              (std::vector<std::string>{"Theta: its own version cannot be read", "Delta: refused: not https",
                                        "Epsilon: refused: not https", "Gamma: the feed's server answered 404"}));
    // Only the prefix is fixed; the rest is the client's error text.
    EXPECT_EQ(found.unchecked.back().rfind("Zeta: the feed could not be fetched (", 0), 0u) << found.unchecked.back();
    // Exactly two brew calls are made: the outdated list and one info call for its casks.
    EXPECT_EQ(brew.log(), "outdated\n--cask\n--greedy\n--json=v2\n--\n"
                          "info\n--cask\n--json=v2\nalpha\nghost\nnoapp1\nnoapp2\nlegacy\nkappa\n--\n");
    // Sorted so the comparison does not depend on the order of requests. Theta, Delta, Epsilon and
    // Kappa are absent because none of them was fetched or looked up.
    auto targets = m.server.targets();
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/feeds/Alpha", "/feeds/Beta", "/feeds/Eta", "/feeds/Gamma",
                                                 "/feeds/Zeta", "/lookup?bundleId=com.example.Beta&entity=macSoftware",
                                                 "/lookup?bundleId=com.example.iota%26entity%3Dx&entity=macSoftware"}));
}

TEST(AppUpdates, ACheckSaysWhatItCouldNotAskAndIsNoAllClearWithoutEveryAnswer) {
    const std::string plain = "Plain: refused: not https";
    struct Case {
        const char* name;
        const char* outdated;  // none: no Homebrew
        int status;
        bool storeAndFeedApps;
        // `answered` is true only in the case where Homebrew's list was read, even though no
        // source fails in "nothing to ask".
        bool answered;
        std::vector<std::string> unchecked;
    } cases[] = {
        {"nothing to ask", nullptr, 0, false, false,
         {"Homebrew is not installed.", "No app here comes from the App Store.", plain}},
        {"every source fails", "Error: no network", 1, true, false,
         {"Homebrew: could not list the outdated apps (exit status 1)", "Store: the App Store answered 503",
          "Fed: the feed is not well-formed XML (line 1: no element found)", plain}},
        {"brew's list unreadable", "<html>", 0, false, false,
         {"Homebrew: its list of outdated apps could not be read", "No app here comes from the App Store.", plain}},
        {"brew answers, the plain feed is still unchecked", R"({"casks":[]})", 0, false, true, {plain}},
    };
    for (const Case& c : cases) {
        // Lookups get 503. Anything else gets "<html>" with status 200, which fails to parse with
        // "no element found".
        Machine m([](const std::string& target) {
            return target.rfind("/lookup", 0) == 0 ? Reply{Reply::Kind::answer, 503, "<html>busy</html>", {}}
                                                    : Reply{Reply::Kind::answer, 200, "<html>", {}};
        });
        // A null `outdated` means the fake stands at a path where nothing is.
        FakeBrew brew(c.outdated != nullptr);
        if (c.outdated) brew.answer("outdated", c.outdated, c.status);
        if (c.storeAndFeedApps) {
            m.app("Store", {}, true);
            m.app("Fed", m.feed("Fed"));
        }
        // Plain's http feed is refused in every case without being fetched, so its line always
        // comes last.
        m.app("Plain", {{"SUFeedURL", "http://example.com/feed"}});
        const AppUpdates::Check found = AppUpdates::check(m.environment);
        EXPECT_TRUE(found.updates.empty()) << c.name;
        EXPECT_EQ(found.answered, c.answered) << c.name;
        EXPECT_EQ(found.unchecked, c.unchecked) << c.name;
    }
}

// "Good" always answers, so each case is a check in which one feed was not read.
TEST(AppUpdates, AFeedIsCheckedOnlyWhenItsAnswerReadsWholeAsAFeed) {
    using nestedplists::Format;
    // tooLong is one character past the longest version the check reads.
    const std::string current = appcast({"1.0"}), tooLong(AppUpdates::maxVersionLength + 1, '9');
    struct Case {
        int status;
        std::string body, line;  // line: empty when checked
        std::string plist = {};  // Fed's Info.plist once the apps are listed
    } cases[] = {
        {200, current, ""},
        {200, "<rss><item></rss>", "the feed is not well-formed XML (line 1: mismatched tag)"},
        {200, R"(<!DOCTYPE rss [<!ENTITY v "9">]><rss><enclosure sparkle:version="&v;"/></rss>)",
         "the feed declares XML entities, which are never read"},
        {200, "<rss><title>caf\xE9</title></rss>", "the feed is not well-formed XML (line 1: not well-formed (invalid token))"},
        {200, "<html><body>Moved</body></html>", "the answer is a web page, not an update feed"},
        // Nothing in a page is offered, whatever looks like an enclosure, even when it breaks off.
        {200, R"(<html><body><enclosure sparkle:version="2.0"/></body></html>)",
         "the answer is a web page, not an update feed"},
        {200, R"(<html><body><enclosure sparkle:version="2.0"/>)", "the feed is not well-formed XML (line 1: no element found)"},
        {404, current, "the feed's server answered 404"},
        {503, appcast({"2.0"}), "the feed's server answered 503"},
        {200, appcast({tooLong.c_str()}), "the feed names a version too long to read"},
        {200, current, "its Info.plist is nested too deeply to read", nestedplists::infoPlist(Format::xml, "com.f", 60000)},
        {200, current, "its Info.plist is nested too deeply to read", nestedplists::infoPlist(Format::binary, "com.f", 60000)},
        {200, current, "its Info.plist unfolds into too much to read",
         nestedplists::naming(nestedplists::Binary::marker(0x5, 65536) + std::string(65536, 'x'), 500, "com.f")},
    };
    for (const Case& c : cases) {
        // Good always gets a 1.0 feed, equal to its installed 1.0, so it never yields an update
        // but always answers.
        Machine m([&](const std::string& target) { return Reply{Reply::Kind::answer, target == "/feeds/Fed" ? c.status : 200,
                                                               target == "/feeds/Fed" ? c.body : current, {}}; });
        // No Homebrew, and no receipts, so only the two feeds are asked.
        FakeBrew brew(false);
        m.app("Fed", m.feed("Fed"));
        m.app("Good", m.feed("Good"));
        // Apps are listed before Fed's Info.plist is replaced and the environment hands back that
        // earlier list. Listing succeeds, so the bad plist is met in the check's own reading of
        // the bundle.
        const auto listed = AppUninstaller::installedApps({m.home / "Applications"});
        if (!c.plist.empty()) testtree::writeFile(m.home / "Applications/Fed.app/Contents/Info.plist", c.plist);
        // The lambda captures `listed` by reference; it outlives the check within this loop body.
        m.environment.installedApps = [&] { return listed; };
        const AppUpdates::Check found = AppUpdates::check(m.environment);
        EXPECT_TRUE(found.updates.empty() && found.answered) << c.line;
        // An empty line means Fed was checked and no unchecked line is expected.
        EXPECT_EQ(found.unchecked, c.line.empty() ? std::vector<std::string>{} : std::vector{"Fed: " + c.line});
    }
}

TEST(AppUpdates, TheWholeCheckEndsWithinItsLimitHoweverManyFeedsWait) {
    // Two transfers at a time, each allowed 30 s: without the check's own limit a
    // dozen silent feeds would hold it for minutes, and Homebrew for 120 s.
    Machine m([](const std::string& target) { return target == "/ok" ? Reply{} : Reply::silent(); });
    // This client allows two transfers at a time.
    Platform::Http::Client slow({2000ms, 30000ms, 2});
    slow.setTrustedCertificatesForTesting(m.server.certificate());
    m.environment.http = &slow;
    m.environment.limit = 1000ms;
    FakeBrew brew;
    // Overwrites the fake so brew only sleeps and never answers.
    testtree::writeScript(brew.dir / "brew", "exec sleep 30\n");
    std::vector<std::string> expected{"Homebrew: not checked within 1 s", "No app here comes from the App Store."};
    // Twelve apps, AppA to AppL, each with a silent feed, listed after Homebrew and the store in
    // the order they were added.
    for (char c = 'A'; c < 'M'; ++c) {
        m.app(std::string("App") + c, m.feed(std::string("App") + c));
        expected.push_back(std::string("App") + c + ": not checked within 1 s");
    }
    // Every source said to be unchecked within the second shows the check's own limit
    // ended it, not 30 s a transfer or 120 s for Homebrew.
    const AppUpdates::Check found = AppUpdates::check(m.environment);
    // Every line says "within 1 s", formatted from the one-second limit set above.
    EXPECT_EQ(found.unchecked, expected);
    // Its transfers ended with it, the waiting ones too: the client is free at once.
    auto next = slow.get(m.server.url("/ok"), 100);
    EXPECT_EQ(next.wait_for(10s), std::future_status::ready);
}

TEST(AppUpdates, ApplyUpgradesHomebrewOnceVerifiedAndHandsTheRestOver) {
    // The message used whenever Homebrew's output cannot be trusted: the recheck still lists the
    // cask, fails, or cannot be read.
    const std::string fixed = "Homebrew did not install the update. Check its output and try again.";
    // The token carries shell syntax, yet it must reach brew as one argument and appear as one
    // line in the log. The recheck passes it as a fifth argument, so the fake answers from the
    // recheck files.
    const std::string token = "odd token; $(touch pwned)", upgrade = "upgrade\n--cask\n" + token + "\n--\n",
                      recheck = "outdated\n--cask\n--greedy\n--json=v2\n" + token + "\n--\n";
    // Brew exits 0 here, yet this output counts as a failure and no recheck follows.
    const std::string refused = "Warning: Not upgrading odd, the latest version is installed\n";
    struct Case {
        const char* name;
        Source source;
        std::optional<std::string> page;
        std::string upgrade;  // brew's answers and their statuses
        int upgradeStatus;
        std::string recheck;
        int recheckStatus;
        bool ok;
        std::string message, log;
        std::vector<std::string> opened;
    } cases[] = {
        {"installed", Source::homebrew, {}, "==> Up\n", 0, R"({"casks":[{"name":"other"}]})", 0, true, "==> Up\n",
         upgrade + recheck, {}},
        {"refused", Source::homebrew, {}, refused, 0, "", 0, false, refused, upgrade, {}},
        {"failed", Source::homebrew, {}, "Error: download failed\n", 1, "", 0, false, "Error: download failed\n", upgrade, {}},
        {"still outdated", Source::homebrew, {}, "done\n", 0, R"j({"casks":[{"name":"odd token; $(touch pwned)"}]})j", 0,
         false, fixed, upgrade + recheck, {}},
        {"check failed", Source::homebrew, {}, "done\n", 0, R"({"casks":[]})", 1, false, fixed, upgrade + recheck, {}},
        {"check unreadable", Source::homebrew, {}, "done\n", 0, "Error", 0, false, fixed, upgrade + recheck, {}},
        {"store page", Source::appStore, "https://apps.example/x", "", 0, "", 0, true, "", "", {"https://apps.example/x"}},
        {"store page of another scheme", Source::appStore, "file:///etc/passwd", "", 0, "", 0, true, "", "", {}},
        {"feed", Source::sparkle, {}, "", 0, "", 0, true, "Use the app's \"Check for Updates\u2026\" menu", "",
         {"/Applications/X.app"}},
        {"in app", Source::inApp, {}, "", 0, "", 0, true, "Homebrew cannot update this app. Use its own updater.", "",
         {"/Applications/X.app"}},
    };
    for (const Case& c : cases) {
        FakeBrew brew;
        brew.answer("upgrade", c.upgrade, c.upgradeStatus);
        brew.answer("recheck", c.recheck, c.recheckStatus);
        std::vector<std::string> opened;
        // The opener records each target instead of opening it.
        const auto outcome = AppUpdates::apply({"/Applications/X.app", "X", "1", "2", c.source, token, c.page},
                                               [&](const std::string& t) { opened.push_back(t); });
        EXPECT_EQ(outcome.ok, c.ok) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_EQ(brew.log(), c.log) << c.name;
        EXPECT_EQ(opened, c.opened) << c.name;
    }
    // The file would exist in the working directory if any shell had expanded the token.
    EXPECT_FALSE(fs::exists("pwned"));
}
