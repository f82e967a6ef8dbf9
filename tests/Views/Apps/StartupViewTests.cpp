// The Startup screen on services the test answers by hand and on this machine's own.
#include <gtest/gtest.h>

#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "Support/SteppedAnimations.h"
#include "Support/AppsFakes.h"
#include "Support/TestTree.h"
#include "Views/Apps/StartupView.h"
#include "Views/Kit/SpaceBackground.h"
#include "Views/TestSupport.h"

using namespace appsfake;
using Kind = StartupList::Target::Kind;

namespace {
// The screen where the window shows it, below the header and sub-tabs, over the Apps tab's sky.
struct Host {
    // Parent of the sky and the view, so both are deleted with it; as the first member it exists
    // before they are built.
    QWidget window;
    SpaceBackground* sky = new SpaceBackground(AppTab::apps, false, &window);
    StartupView* view;
    explicit Host(StartupModel& model) : view(new StartupView(model, &window)) {
        window.resize(1000, 680);
        sky->resize(window.size());
        // Placed 96 pixels down, filling the rest of the 680-pixel window.
        view->setGeometry(0, 96, 1000, 584);
        window.show();
        settle();
    }
    StartupList& list() const { return *view->list(); }
    bool shows(const QString& text) const { return list().texts().contains(text); }
    // The texts appear in this order, with others between them.
    void expectInOrder(const QStringList& texts) const {
        // Each search starts just past the previous match. A missing text makes indexOf return -1,
        // so at becomes 0, and the test records one failure and stops checking.
        qsizetype at = 0;
        for (const QString& t : texts)
            if ((at = list().texts().indexOf(t, at) + 1) == 0) return ADD_FAILURE() << "missing or out of order: " << t.toStdString();
    }
    void click(const StartupList::Target& t) {
        // Clicks the centre of the target's rectangle in viewport coordinates, then lets the
        // screen settle.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().rectOf(t).center());
        settle();
    }
    void keep(const QString& name) {
        // Pending layout requests are handled first so that the grab shows the laid-out widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_TRUE(keepScreenshot(window.grab().toImage(), name));
    }
};

// A page over services the test answers.
struct Page : FakeStartup { Host host{model}; };
}  // namespace

TEST(StartupView, AFixturePageLoadsBehindAProgressIndicatorThenShowsEveryRowKind) {
    Page p;
    // Before loaded() is called, the view shows only its progress indicator.
    EXPECT_TRUE(p.host.view->showsProgress());
    p.host.keep("apps-startup-loading");
    p.loaded({job("com.example.Notes.sync", Scope::user, true, true, "/Applications/Notes.app"),
              job("com.example.backup", Scope::user, false), job("org.printing.queue", Scope::allUsers, true, true),
              job("com.vendor.daemon", Scope::system, true)},
             {{"Sticky Notes", "/home/me/.config/autostart/notes.desktop"},
              {"Quelto", "/home/me/.config/autostart/quelto.desktop"}});
    p.model.loadBackground();
    // Answers background request 0 with two apps, one on and one off, and no error.
    p.backgrounds.finish(0, {{{"Dropbox", "/Applications/Dropbox.app", true},
                              {"Updater", "/Library/Helpers/Updater.app/Contents/MacOS/updater", false}},
                             std::nullopt});
    // Toggles the second job, which is off; switch call 0 then fails with a message that is shown
    // under that row.
    p.model.toggle(p.model.items().at(1));
    p.switches.finish(0, {false, "Operation not permitted while System Integrity Protection is engaged"});
    p.host.keep("apps-startup-lists");
    StartupList& list = p.host.list();
    // Scrolls to the bottom so the last picture covers the launch services.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    p.host.keep("apps-startup-launch-services");

    p.host.expectInOrder(
        {"OPEN AT LOGIN", "Sticky Notes", "Quelto", "BACKGROUND APP ACTIVITY", "Dropbox", "On", "Updater", "Off",
         "LAUNCH SERVICES", "Notes", "You", "running", "example.backup", "You",
         "Operation not permitted while System Integrity Protection is engaged", "printing.queue", "All users",
         "running", "vendor.daemon", "System"});
    EXPECT_FALSE(p.host.shows("Reading this list needs your password once."));
    // The lock only on the system row; "Remove" only for the user's own.
    for (int job = 0; job < 4; ++job) {
        EXPECT_EQ(list.rectOf({Kind::jobLock, job}).isEmpty(), job != 3) << job;
        EXPECT_EQ(std::unique_ptr<QMenu>(list.contextMenu(job, nullptr))->actions().size(), job < 2 ? 3 : 1) << job;
    }
}

TEST(StartupView, ThisMachinesPageListsTheAutostartEntriesAndSaysWhatItCannotRead) {
    testtree::TempDir tmp;
    // Both configuration paths point into the temporary folder, so only the three entries written
    // below are read.
    testtree::ScopedEnv config("XDG_CONFIG_HOME", (tmp / "config").string());
    testtree::ScopedEnv dirs("XDG_CONFIG_DIRS", (tmp / "xdg").string());
    for (const auto& [file, name] : {std::pair{"config/autostart/quelto.desktop", "Quelto"},
                                     {"config/autostart/notes.desktop", "Sticky Notes"},
                                     {"xdg/autostart/applet.desktop", "Network Applet"}})
        testtree::writeFile(tmp / file, std::string("[Desktop Entry]\nType=Application\nExec=tool\nName=") + name + "\n");

    StartupModel model;
    Host host(model);
    ASSERT_TRUE(qttest::until([&] { return model.loaded(); }));
    // Entries from the user directory and the system-wide directory appear together, ordered by
    // name.
    host.expectInOrder({"Network Applet", "Quelto", "Sticky Notes", "Reading this list needs your password once.",
                        "No launch services."});
    EXPECT_FALSE(host.shows("Nothing opens at login."));
    host.keep("apps-startup-this-machine");

    // No sfltool here: the card stays and the section says why.
    host.click({Kind::showBackground});
    ASSERT_TRUE(qttest::until([&] { return !model.loadingBackground(); }));
    // Defaults to empty so that a missing error still prints and fails the check.
    const QString error = model.backgroundError().value_or("");
    EXPECT_TRUE(error.startsWith("Could not start")) << error.toStdString();
    host.expectInOrder({error, "Reading this list needs your password once."});
    host.keep("apps-startup-background-error");
}

TEST(StartupView, TheSwitchShowsOnlyWhatTheModelHolds) {
    // Animation time advances only through step(), so the knob's position can be checked at chosen
    // moments.
    qttest::SteppedAnimations animations;
    Page p;
    p.loaded({job("com.vendor.daemon", Scope::system, false)});
    p.host.click({Kind::jobSwitch, 0});
    p.host.click({Kind::jobSwitch, 0});  // while it switches: ignored
    // The second click came while the first switch was pending, so only one request, to turn on,
    // was made.
    EXPECT_EQ(p.switchedTo, std::vector<bool>{true});
    // A cancelled password prompt leaves the knob at 0 and shows a short message instead of the
    // raw error.
    p.switches.finish(0, {false, "execution error: User canceled. (-128)"});
    EXPECT_EQ(p.host.list().knob(0), 0.0);
    EXPECT_TRUE(p.host.shows("Password prompt cancelled"));

    p.host.click({Kind::jobSwitch, 0});
    p.switches.finish(1, {true, ""});
    // 80 ms leaves the knob partway; 200 ms more brings it fully on, and the earlier message is
    // gone.
    animations.step(80);
    EXPECT_TRUE(p.host.list().knob(0) > 0 && p.host.list().knob(0) < 1) << p.host.list().knob(0);
    animations.step(200);
    EXPECT_EQ(p.host.list().knob(0), 1.0);
    EXPECT_FALSE(p.host.shows("Password prompt cancelled"));
}

TEST(StartupView, TwentyThousandJobsDrawOnlyWhatShows) {
    Page p;
    std::vector<Item> many;
    // Every other job is enabled.
    for (int i = 0; i < 20000; ++i) many.push_back(job("com.example.job" + std::to_string(i), Scope::user, i % 2));
    p.loaded(std::move(many));
    StartupList& list = p.host.list();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    list.viewport()->repaint();
    // Scrolled to the middle, a repaint draws only a handful of the 20,000 rows.
    EXPECT_TRUE(list.rowsPainted() > 3 && list.rowsPainted() < 20) << list.rowsPainted();
    EXPECT_NEAR(list.targetAt(list.viewport()->rect().center()).index, 10000, 20);  // a job's card, near the middle
}

struct HeldControl {
    const char* name;
    // Either removeLogin, in the top section, or jobSwitch, in the launch services at the bottom.
    Kind control;  // pressed on the second of four rows, b
    enum class Change { removedAbove, reloadedAbove } change;
    bool followed;  // released where b went, else where it was pressed
    // The expected letters, in job order first and then login order.
    const char* acted;  // the rows removed or switched
};

class StartupHeld : public ::testing::TestWithParam<HeldControl> {};

TEST_P(StartupHeld, ActsOnlyOnThePressedRowWhichAloneLooksPressed) {
    const HeldControl c = GetParam();
    using Change = HeldControl::Change;
    Page p;
    // Each letter becomes one user job and one login entry with that letter as its name.
    const auto load = [&](const std::string& names) {  // a job and an app that opens at login each
        std::vector<Item> jobs;
        std::vector<LoginItems::OpenAtLogin> logins;
        for (const char n : names) {
            jobs.push_back(job(std::string(1, n), Scope::user, false));
            logins.push_back({std::string(1, n), std::string("/autostart/") + n});
        }
        p.loaded(std::move(jobs), std::move(logins));
    };
    load("abcd");
    StartupList& list = p.host.list();
    // The switches are reached by scrolling to the bottom, the login removal buttons from the top.
    list.verticalScrollBar()->setValue(c.control == Kind::jobSwitch ? list.verticalScrollBar()->maximum() : 0);
    // Presses on row 1, which holds b.
    Held held(list.viewport(), list.rectOf({c.control, 1}).center());
    // Reloading with z in front moves b down to index 2, and removing the first item moves b up to
    // index 0.
    if (c.change == Change::reloadedAbove) load("zabcd");
    else if (c.control == Kind::removeLogin) p.model.removeFromLogin(p.model.openAtLogin().front());
    else p.model.remove(p.model.items().front());
    settle();
    const int b = c.change == Change::reloadedAbove ? 2 : 0;
    const auto look = [&](int row) { return list.viewport()->grab(list.rectOf({c.control, row})).toImage(); };
    ASSERT_FALSE(look(b).isNull());
    // Each of rows 0 to 2 is compared with a row that is not b: only b's control looks different,
    // because it alone looks pressed.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(look(row) == look(b == 0 ? 1 : 0), row != b) << row;
    // Releasing at row 1 after the change lands on a different row than b, which must not act.
    held.releaseAt(list.rectOf({c.control, c.followed ? b : 1}).center());
    settle();
    std::string acted;
    // Counts jobs that are switching and, among b, c and d, the login entries that are gone; a is
    // left out because the change itself may remove it.
    for (const Item& item : p.model.items())
        if (p.model.isSwitching(item.plist)) acted += item.label;
    for (const char* name : {"b", "c", "d"})
        if (std::none_of(p.model.openAtLogin().begin(), p.model.openAtLogin().end(), [&](const auto& l) { return l.name == name; }))
            acted += name;
    EXPECT_EQ(acted, c.acted);
}

// Only the case that follows b to its new row acts, and only on b.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupHeld,
    ::testing::Values(HeldControl{"LoginRemovedAbove", Kind::removeLogin, HeldControl::Change::removedAbove, false, ""},
                      HeldControl{"JobRemovedAbove", Kind::jobSwitch, HeldControl::Change::removedAbove, false, ""},
                      HeldControl{"ReloadAddsAJobAbove", Kind::jobSwitch, HeldControl::Change::reloadedAbove, false, ""},
                      HeldControl{"SwitchFollowedToItsRow", Kind::jobSwitch, HeldControl::Change::reloadedAbove, true, "b"}),
    [](const auto& info) { return std::string(info.param.name); });
