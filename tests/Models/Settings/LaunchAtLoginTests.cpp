#include "Models/Settings/LaunchAtLogin.h"
#include "Models/Settings/Preferences.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using qttest::FakeLoginItem;
using qttest::TempHome;

namespace {
// A launch over these defaults.
void launch(Platform::UserDefaults& defaults, Platform::LoginItemService& service) {
    Preferences prefs(defaults);
    LaunchAtLogin::enableOnFirstLaunch(prefs, service);
}
}  // namespace

TEST(LaunchAtLogin, FirstLaunchRegistersOnceAndStoresTheFlagFirst) {
    TempHome home;
    auto defaults = home.freshDefaults();
    FakeLoginItem item;
    item.failRegister = true;
    bool flagSetBeforeAttempt = false;
    item.onRegister = [&] { flagSetBeforeAttempt = home.freshDefaults()->boolean("launchAtLoginDefaulted") == true; };

    launch(*defaults, item);
    EXPECT_EQ(item.registers, 1);
    EXPECT_TRUE(flagSetBeforeAttempt);

    // A later launch, after the failed attempt, tries nothing.
    auto later = home.freshDefaults();
    launch(*later, item);
    EXPECT_EQ(item.registers, 1);

    // Without the flag the next launch registers again.
    later->remove("launchAtLoginDefaulted");
    item.failRegister = false;
    launch(*home.freshDefaults(), item);
    EXPECT_EQ(item.registers, 2);
    EXPECT_EQ(item.current, FakeLoginItem::Status::enabled);
}

// Unstored, the flag would let every later launch switch the login item back on; it
// is stored only with the attempt it stands for, so the first launch that can store
// it registers, whatever else was written after the one that could not.
TEST(LaunchAtLogin, AFirstLaunchThatCannotStoreTheFlagLeavesTheRegistrationToOneThatCan) {
    TempHome home;
    const auto folder = home.defaultsFile().parent_path();
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "a file where the folder should be";
    FakeLoginItem item;
    auto defaults = home.freshDefaults();
    Preferences prefs(*defaults);
    LaunchAtLogin::enableOnFirstLaunch(prefs, item);
    EXPECT_EQ(item.registers, 0);
    EXPECT_EQ(prefs.writeFailure(), "Not a directory");
    std::filesystem::remove(folder);
    prefs.setSounds(false);  // a setting written once the folder is writable
    launch(*home.freshDefaults(), item);
    launch(*home.freshDefaults(), item);
    EXPECT_EQ(item.registers, 1);
}

TEST(LaunchAtLogin, FirstLaunchWritesTheAutostartEntry) {
    TempHome home;
    const auto program = home / "bin/Quelto";
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Platform::LoginItemService service(home / ".config/autostart/quelto.desktop", program);

    launch(*home.freshDefaults(), service);
    EXPECT_EQ(service.status(), Platform::LoginItemService::Status::enabled);
    ASSERT_TRUE(LaunchAtLogin::set(false, service));
    EXPECT_EQ(service.status(), Platform::LoginItemService::Status::notRegistered);
    launch(*home.freshDefaults(), service);  // never switched back on
    EXPECT_EQ(service.status(), Platform::LoginItemService::Status::notRegistered);
}

TEST(LaunchAtLogin, SetAnswersWhetherTheServiceCallSucceeded) {
    FakeLoginItem item;
    EXPECT_TRUE(LaunchAtLogin::set(true, item));
    EXPECT_TRUE(LaunchAtLogin::set(false, item));
    item.failRegister = true;
    EXPECT_FALSE(LaunchAtLogin::set(true, item));
    EXPECT_EQ(item.registers, 2);
    EXPECT_EQ(item.unregisters, 1);
}

TEST(LaunchAtLogin, OnlyTheLoginArgumentTellsALoginLaunch) {
    EXPECT_TRUE(LaunchAtLogin::launchedAsLoginItem(QStringList{"/opt/Quelto", "--login-item"}));
    EXPECT_FALSE(LaunchAtLogin::launchedAsLoginItem(QStringList{"/opt/Quelto"}));
    EXPECT_FALSE(LaunchAtLogin::launchedAsLoginItem(QStringList{"/opt/Quelto", "--login-item=1"}));
    EXPECT_FALSE(LaunchAtLogin::launchedAsLoginItem());  // this test binary
}
