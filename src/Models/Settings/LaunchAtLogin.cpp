#include "Models/Settings/LaunchAtLogin.h"

#include "Models/Kit/QtBridge.h"
#include "Models/Settings/Preferences.h"
#include "Platform/LoginItemService.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>

namespace LaunchAtLogin {

bool launchedAsLoginItem() {
    if (!QCoreApplication::instance()) return false;
    return launchedAsLoginItem(QCoreApplication::arguments());
}

bool launchedAsLoginItem(const QStringList& arguments) {
    return Platform::launchedAsLoginItem(fromQStringList(arguments));
}

bool set(bool enabled) { return set(enabled, Platform::LoginItemService::mainApp()); }

bool set(bool enabled, Platform::LoginItemService& service) {
    // The caller reads the status back to show the real state; the error text is not shown.
    const auto result = enabled ? service.registerItem() : service.unregisterItem();
    return result.ok;
}

void enableOnFirstLaunch() {
    enableOnFirstLaunch(Preferences::shared(), Platform::LoginItemService::mainApp());
}

void enableOnFirstLaunch(Preferences& prefs, Platform::LoginItemService& service) {
    if (prefs.defaults().boolean(defaultedKey).value_or(false)) return;
    // Unstored, every launch would be the first and switch a login item the user
    // turned off back on. Kept unstored, a later write would store it for an attempt
    // never made, and no launch would register.
    if (!prefs.writeNow(defaultedKey, true)) return;
    (void)service.registerItem();
}

}  // namespace LaunchAtLogin
