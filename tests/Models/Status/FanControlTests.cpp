#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <functional>
#include <fcntl.h>

#include "Models/Status/FanControl.h"
#include "Platform/Programs.h"
#include "Support/FanFixtures.h"
#include "Support/QtTestSupport.h"

using namespace fanfixture;
using testtree::readFile;
using testtree::ScopedEnv;
using testtree::TempDir;
using testtree::writeScript;
using Platform::Program;

namespace {
// The stand-in administrator prompt runs the command as the test's own (root) user.
struct Prompt {
    ScopedEnv noEscalation{"QUELTO_OSASCRIPT_NO_ESCALATION", "1"};
    Prompt() { Platform::Programs::setPathForTesting(Program::osascript, QUELTO_BIN_DIR "/osascript"); }
    // Each test declares the Prompt before its FanControl, so this reset of the Programs overrides
    // runs after the FanControl is destroyed. The reset also clears the fanHelper paths the tests
    // set later.
    ~Prompt() { Platform::Programs::resetForTesting(); }
};

// Waits at most 60 seconds. A false result means busy never cleared.
bool settle(const FanControl& fans) {
    return QTest::qWaitFor([&] { return !fans.busy(); }, 60000);
}

// A fake fan tool that prints `output` and exits with `status`.
fs::path fakeTool(const TempDir& dir, const std::string& output, int status) {
    // The message goes to standard error, and shellQuoted keeps its quotes and newline intact. The
    // cases expect this text to reappear, trimmed, as FanControl's error.
    return writeScript(dir / "QueltoFanHelper",
                       "printf '%s' " + testtree::shellQuoted(output) + " >&2\nexit " + std::to_string(status) + "\n");
}

struct OutcomeCase {
    const char* name;
    std::string output;
    int status;
    FanPreset preset;     // after choosing max from cool
    const char* error;    // contained in the error; empty: no error
};

class FanControlOutcome : public testing::TestWithParam<OutcomeCase> {};

// Each case first settles on cool with a silent tool that succeeds. It then swaps in the case's
// tool and chooses max, so a failure shows whether FanControl falls back to auto or keeps cool.
// Exit 0 gives max with no error, exits 5 and 4 give auto, and exits 3 and 2 keep cool.
TEST_P(FanControlOutcome, AfterTheRun) {
    const auto& c = GetParam();
    Prompt prompt;
    TempDir dir;
    FanControl fans;
    Platform::Programs::setPathForTesting(Program::fanHelper, fakeTool(dir, "", 0));
    fans.choose(FanPreset::cool);
    ASSERT_TRUE(settle(fans));
    ASSERT_EQ(fans.preset(), FanPreset::cool);

    Platform::Programs::setPathForTesting(Program::fanHelper, fakeTool(dir, c.output, c.status));
    fans.choose(FanPreset::max);
    EXPECT_TRUE(fans.busy());
    ASSERT_TRUE(settle(fans));
    EXPECT_EQ(fans.preset(), c.preset);
    if (*c.error) {
        EXPECT_TRUE(fans.error().contains(QString::fromUtf8(c.error))) << fans.error().toStdString();
        // The tool's trailing newline must not reach the error.
        EXPECT_EQ(fans.error(), fans.error().trimmed());
    } else {
        EXPECT_TRUE(fans.error().isEmpty()) << fans.error().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FanControlOutcome,
    testing::Values(
        OutcomeCase{"success", "whatever it says\n", 0, FanPreset::max, ""},
        OutcomeCase{"commandFailed", "Fan command failed: macOS rejected the fan command for F1Tg.\n", 5,
                    FanPreset::auto_, "Fan command failed: macOS rejected the fan command for F1Tg."},
        OutcomeCase{"noWatcher", "Could not start the fan safety watcher.\n", 4, FanPreset::auto_,
                    "Could not start the fan safety watcher."},
        OutcomeCase{"unsupported", "This Mac does not expose writable fan controls.\n", 3, FanPreset::cool,
                    "This Mac does not expose writable fan controls."},
        OutcomeCase{"refused", "Invalid fan command or administrator access denied.\n", 2, FanPreset::cool,
                    "Invalid fan command"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the prompt itself fails. A message of only whitespace is replaced by a fixed sentence,
// while the cancellation message is shown exactly as printed. In both cases the preset falls to
// auto.
TEST(FanControl, EmptyFailureAndCancelledPrompt) {
    Prompt prompt;
    TempDir dir;
    Platform::Programs::setPathForTesting(Program::fanHelper, fakeTool(dir, "", 0));
    for (const auto& [osascript, error] :
         {std::pair{"printf ' \\n\\t '; exit 1", "macOS could not change the fan mode."},
          {"echo '0:10: execution error: User canceled. (-128)' >&2; exit 1",
           "0:10: execution error: User canceled. (-128)"}}) {
        Platform::Programs::setPathForTesting(Program::osascript, writeScript(dir / "osascript", osascript));
        FanControl fans;
        fans.choose(FanPreset::max);
        ASSERT_TRUE(settle(fans));
        EXPECT_EQ(fans.error(), QString::fromUtf8(error));
        EXPECT_EQ(fans.preset(), FanPreset::auto_);
    }
}

// The folder name holds a single quote, a double quote, a backslash, a space and a dollar sign.
// The tool writes its own $0 and arguments beside that folder. The expected text shows the path
// arrives unchanged, followed by the preset's raw value and this process's id.
TEST(FanControl, AwkwardToolPathReachesTheToolIntact) {
    Prompt prompt;
    TempDir dir;
    const fs::path folder = dir / "a'b\"c\\d $x";
    fs::create_directories(folder);
    const fs::path tool = writeScript(folder / "QueltoFanHelper", "printf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/../argv\"\n");
    Platform::Programs::setPathForTesting(Program::fanHelper, tool);
    FanControl fans;
    fans.choose(FanPreset::cool);
    ASSERT_TRUE(settle(fans));
    EXPECT_EQ(fans.error(), "");
    EXPECT_EQ(readFile(dir / "argv"), tool.string() + "\ncool\n" + std::to_string(::getpid()) + "\n");
}

// Run as root, a tool that someone else could have swapped is never started.
TEST(FanControl, RootSideRefusesAToolOthersCouldReplace) {
    // Each case spoils one ownership or permission property of the tool or its folder after the
    // tool is written. In every case but the sticky one, the 'ran' marker must be absent, the
    // preset falls to auto, and the error names the faulty path.
    ASSERT_EQ(::geteuid(), 0u) << "the ownership checks need root";
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& tool)> make;
        const char* atFault;  // "tool" or "folder"; none: the tool runs
    } cases[] = {
        {"tool owned by nobody", [](const fs::path&, const fs::path& t) { ASSERT_EQ(::chown(t.c_str(), 65534, 65534), 0); }, "tool"},
        {"tool writable by its group", [](const fs::path&, const fs::path& t) { ::chmod(t.c_str(), 0775); }, "tool"},
        {"folder owned by nobody", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }, "folder"},
        {"folder anyone may write to", [](const fs::path& f, const fs::path&) { ::chmod(f.c_str(), 0777); }, "folder"},
        {"tool reached through a link", [](const fs::path& f, const fs::path& t) {
             // The tool's path becomes a symbolic link to the same script, so the tool itself is
             // the path at fault.
             fs::rename(t, f / "real");
             fs::create_symlink(f / "real", t);
         }, "tool"},
        // Only owners may rename in it, so root's tool stays root's.
        {"folder anyone may write to, sticky", [](const fs::path& f, const fs::path&) { ::chmod(f.c_str(), 01777); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prompt prompt;
        TempDir dir;
        const fs::path folder = dir / "libexec";
        fs::create_directories(folder);
        const fs::path tool = writeScript(folder / "QueltoFanHelper", "touch " + testtree::shellQuoted(dir / "ran") + "\n");
        c.make(folder, tool);
        Platform::Programs::setPathForTesting(Program::fanHelper, tool);
        FanControl fans;
        fans.choose(FanPreset::max);
        ASSERT_TRUE(settle(fans));
        // The marker exists only if the tool actually ran.
        EXPECT_EQ(fs::exists(dir / "ran"), !c.atFault) << fans.error().toStdString();
        if (!c.atFault) continue;
        EXPECT_EQ(fans.preset(), FanPreset::auto_);
        const std::string atFault = std::string(c.atFault) == "tool" ? tool.string() : folder.string();
        EXPECT_TRUE(fans.error().startsWith(QString::fromStdString("The fan tool was not run: " + atFault + " must belong to root")))
            << fans.error().toStdString();
    }
}

// A helper path with no file behind it fails at once. The error is set within choose, busy never
// changes, and the prompt script never starts, as the missing marker shows.
TEST(FanControl, MissingToolStartsNothing) {
    Prompt prompt;
    TempDir dir;
    Platform::Programs::setPathForTesting(Program::osascript, writeScript(dir / "osascript", "touch \"$0.ran\"\n"));
    Platform::Programs::setPathForTesting(Program::fanHelper, (dir / "QueltoFanHelper").string());
    FanControl fans;
    QSignalSpy busy(&fans, &FanControl::busyChanged);
    fans.choose(FanPreset::max);
    EXPECT_EQ(fans.error(), "Fan control helper is missing from this app build.");
    EXPECT_FALSE(fans.busy());
    EXPECT_EQ(busy.count(), 0);
    EXPECT_FALSE(fs::exists(dir / "osascript.ran"));
}

TEST(FanControl, IgnoresTheCurrentModeAndChoicesDuringARun) {
    Prompt prompt;
    TempDir dir;
    const fs::path gate = dir / "gate";
    // The named pipe blocks the helper's cat until the test opens it for writing. This holds the
    // first run open while the later choices arrive.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Each run waits until the test opens the gate.
    Platform::Programs::setPathForTesting(
        Program::fanHelper, writeScript(dir / "QueltoFanHelper", "echo \"$1\" >> \"$0.runs\"; cat " +
                                                                     testtree::shellQuoted(gate) + " >/dev/null\n"));
    FanControl fans;
    fans.choose(FanPreset::max);
    ASSERT_TRUE(fans.busy());
    // Choices made while busy are dropped. Only max reaches the helper, as the runs log shows.
    fans.choose(FanPreset::cool);
    fans.choose(FanPreset::auto_);
    // Opened for writing once the run reads it, which lets the run go; a run that never
    // comes to read it fails here, not hangs.
    int opened = -1;
    ASSERT_TRUE(eventually([&] { return (opened = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }));
    ::close(opened);
    ASSERT_TRUE(settle(fans));
    EXPECT_EQ(fans.preset(), FanPreset::max);
    EXPECT_EQ(readFile(dir / "QueltoFanHelper.runs"), "max\n");

    // An error stays until a run starts; choosing the current mode is no run.
    Platform::Programs::setPathForTesting(Program::fanHelper, (dir / "gone").string());
    fans.choose(FanPreset::cool);
    ASSERT_FALSE(fans.error().isEmpty());
    QSignalSpy changes(&fans, &FanControl::errorChanged);
    // Max is already the preset, so no run starts. The spy records no errorChanged, so the error
    // was neither cleared nor replaced.
    fans.choose(FanPreset::max);
    EXPECT_FALSE(fans.busy());
    EXPECT_FALSE(fans.error().isEmpty());
    EXPECT_EQ(changes.count(), 0);
}

// A simulated helper works on a fake tree with two fans, where cool sets the fan modes to {1, 1}
// and auto sets them to {0, 0}. The helper writes a token under this process id that names the
// watcher it started. That watcher is alive after the cool run and is expected to be gone
// eventually after auto.
TEST(FanControl, DrivesTheSimulatedControllerThroughThePrompt) {
    ASSERT_EQ(::geteuid(), 0u) << "the fan tool runs as root";
    Prompt prompt;
    SimRoot sim(fans(2));
    ScopedEnv root("QUELTO_FAN_TEST_ROOT", sim.path().string());
    Platform::Programs::setPathForTesting(Program::fanHelper, QUELTO_BIN_DIR "/QueltoFanHelperSim");
    FanControl control;

    control.choose(FanPreset::cool);
    ASSERT_TRUE(settle(control)) << "the run never ended: held by the watcher?";
    EXPECT_EQ(control.preset(), FanPreset::cool) << control.error().toStdString();
    EXPECT_EQ(sim.modes(), (std::vector<double>{1, 1}));
    const std::string token = readFile(sim.token(::getpid()));
    // The run ended while the watcher it started runs on: the watcher did not hold it.
    EXPECT_TRUE(watcherOf(token).has_value());

    control.choose(FanPreset::auto_);
    ASSERT_TRUE(settle(control));
    EXPECT_EQ(control.preset(), FanPreset::auto_);
    EXPECT_EQ(sim.modes(), (std::vector<double>{0, 0}));
    EXPECT_TRUE(eventually([&] { return !watcherOf(token); }));
}

// Raw values are lowercase, and parsing is case-sensitive. The auto_ enumerator's raw value is
// 'auto'.
TEST(FanPreset, TextsAndRawValues) {
    EXPECT_EQ(rawValue(FanPreset::auto_), "auto");
    EXPECT_EQ(fanPresetFromRawValue("max"), FanPreset::max);
    EXPECT_EQ(fanPresetFromRawValue("Max"), std::nullopt);
    EXPECT_EQ(title(FanPreset::cool), "Cool");
    EXPECT_EQ(explanation(FanPreset::auto_), "Managed by macOS");
    EXPECT_EQ(explanation(FanPreset::cool), "Cooling ahead of load");
    EXPECT_EQ(explanation(FanPreset::max), "Maximum cooling");
}
}  // namespace
