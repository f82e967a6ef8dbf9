/*
 * Holds the settings window's logic apart from its widgets: section names and titles, the login
 * item switch, explanatory texts, menu bar metric toggles and editing of the protected and project
 * path lists. Every change goes through Preferences setters or the login item service passed in,
 * and the view shows what these functions return or read back. Paths under home are stored in "~"
 * form, and chosen paths whose names hold U+FFFD are refused and reported instead of stored.
 */
#include "Models/Settings/SettingsLogic.h"

#include "Models/Settings/LaunchAtLogin.h"
#include "Models/Settings/Preferences.h"
#include "Models/Kit/QtBridge.h"
#include "Models/Kit/RawValue.h"
#include "Platform/Locations.h"
#include "Platform/LoginItemService.h"
#include "Models/Kit/Localization.h"

#include <QCoreApplication>

#include <set>

namespace SettingsLogic {
namespace {
// Uses the same context as the QT_TRANSLATE_NOOP marks below, so the marked titles are looked up
// under it at run time.
QString tr(const char* text) { return QCoreApplication::translate("SettingsView", text); }

// Indexed by the enum's integer value: both arrays must list sections in SettingsSection order.
constexpr const char* sectionRaws[] = {"general", "menuBar", "protected", "projects"};
constexpr const char* sectionTitles[] = {
    QT_TRANSLATE_NOOP("SettingsView", "General"),
    QT_TRANSLATE_NOOP("SettingsView", "Menu Bar"),
    QT_TRANSLATE_NOOP("SettingsView", "Protected"),
    QT_TRANSLATE_NOOP("SettingsView", "Projects"),
};
}  // namespace

QString rawValue(SettingsSection section) {
    return QString::fromLatin1(sectionRaws[static_cast<int>(section)]);
}

std::optional<SettingsSection> settingsSectionFromRawValue(const QString& raw) {
    return caseWithRawValue(allSections, raw);
}

QString title(SettingsSection section) { return tr(sectionTitles[static_cast<int>(section)]); }

LoginSwitch readLoginSwitch(const Platform::LoginItemService& service) {
    using Status = Platform::LoginItemService::Status;
    const Status status = service.status();
    // Any status other than enabled and requiresApproval reads as off with no approval pending.
    return {status == Status::enabled, status == Status::requiresApproval};
}

LoginSwitch flipLoginSwitch(bool value, Platform::LoginItemService& service) {
    // The outcome is read back below; a refused registration springs back to off.
    (void)LaunchAtLogin::set(value, service);
    const LoginSwitch now = readLoginSwitch(service);
    // When registration waits for approval, the system's login items pane is opened so the user
    // can grant it.
    if (now.loginNeedsApproval) service.openSystemSettingsLoginItems();
    return now;
}

QString loginDetail(bool loginNeedsApproval) {
    return loginNeedsApproval
               ? tr("Waiting for approval in System Settings › General › Login Items.")
               : tr("Quelto starts in the menu bar when you log in, without opening its window.");
}

QString alwaysTrashDetail(bool alwaysTrash) {
    return alwaysTrash ? tr("Everything Quelto removes goes to the Trash, so you can put it back.")
                       : tr("Caches and build files are deleted right away to free space now. "
                            "Anything you might want goes to the Trash.");
}

QString fullDiskAccessDetail(bool hasFullDiskAccess) {
    return hasFullDiskAccess ? tr("On — Quelto can see Mail, Safari and the Trash.")
                             : tr("Off — macOS hides Mail, Safari and the Trash from Quelto.");
}

QString staleDaysText(int days) { return counted("%n days", days); }

QList<MenuBarMetric> toggledMetrics(const QList<MenuBarMetric>& current, MenuBarMetric metric, bool on) {
    // A set collapses duplicates, so turning on a metric already chosen, or off one not chosen,
    // leaves the list as it was.
    std::set<MenuBarMetric> chosen(current.begin(), current.end());
    if (on)
        chosen.insert(metric);
    else
        chosen.erase(metric);
    QList<MenuBarMetric> out;
    // The result follows allCases order, not the order of current, and drops anything not in
    // allCases.
    for (MenuBarMetric m : MenuBarMetrics::allCases)
        if (chosen.count(m)) out.append(m);
    return out;
}

void toggleMetric(Preferences& prefs, MenuBarMetric metric, bool on) {
    prefs.setMenuBarMetrics(toggledMetrics(prefs.menuBarMetrics(), metric, on));
}

QString metricSymbol(MenuBarMetric metric) {
    switch (metric) {
    case MenuBarMetric::cpu: return QStringLiteral("cpu");
    case MenuBarMetric::gpu: return QStringLiteral("rectangle.3.group");
    case MenuBarMetric::memory: return QStringLiteral("memorychip");
    case MenuBarMetric::temperature: return QStringLiteral("thermometer.medium");
    case MenuBarMetric::disk: return QStringLiteral("internaldrive");
    case MenuBarMetric::network: return QStringLiteral("arrow.up.arrow.down");
    case MenuBarMetric::battery: return QStringLiteral("battery.75percent");
    }
    // Reached only for a value outside the enum; no symbol name then.
    return {};
}

QString explanation(PathList list) {
    return list == PathList::protectedPaths
               ? tr("Quelto never removes these folders or anything inside them.")
               : tr("Projects scans these folders for build artifacts.");
}

// Only the protected list accepts files; project roots are folders to scan.
bool canChooseFiles(PathList list) { return list == PathList::protectedPaths; }

QStringList paths(const Preferences& prefs, PathList list) {
    return list == PathList::protectedPaths ? prefs.protectedPaths() : prefs.projectRoots();
}

void setPaths(Preferences& prefs, PathList list, const QStringList& value) {
    if (list == PathList::protectedPaths)
        prefs.setProtectedPaths(value);
    else
        prefs.setProjectRoots(value);
}

QString abbreviatedPath(const QString& path, const QString& home) {
    // "~" is expanded again later: it may only stand for the home folder itself, so
    // the rest must be empty or start at a "/" (never "/home/al" + "ice").
    QString h = home;
    while (h.size() > 1 && h.endsWith(QLatin1Char('/'))) h.chop(1);
    // Trailing slashes are trimmed first, so a home of "/Users/al/" matches as "/Users/al". A home
    // of "/" or empty would turn every absolute path into "~" form, so paths then come back
    // unchanged.
    if (h.isEmpty() || h == QLatin1String("/")) return path;
    if (path == h) return QStringLiteral("~");
    // path.at(h.size()) is in range here: a path that starts with h and is not equal to it is
    // longer. Example: home /Users/al, path /Users/al/src gives "~/src".
    if (path.startsWith(h) && path.at(h.size()) == QLatin1Char('/')) return QLatin1Char('~') + path.mid(h.size());
    return path;
}

QStringList addChosenPaths(Preferences& prefs, PathList list, const QStringList& chosen, const QString& home) {
    // An empty home means the platform's home folder.
    const QString h = home.isEmpty() ? pathToQString(Platform::Locations::home()) : home;
    QStringList refused;
    for (const auto& path : chosen) {
        // Qt reads a name that is not UTF-8 with U+FFFD for its bad bytes, and the
        // settings keep text: stored, such a path would name another place after a
        // restart, or none. A name that really holds U+FFFD looks the same, so it goes
        // too. The whole path is judged: the home folder may have been read so as well.
        if (path.contains(QChar::ReplacementCharacter)) {
            refused.append(path);
            continue;
        }
        const QString entry = abbreviatedPath(path, h);
        // Read again on each pass, so a path repeated within chosen is added once, and each
        // accepted path is written with its own setter call.
        QStringList current = paths(prefs, list);
        // Compared in stored form, so a path under home matches an existing "~" entry for it.
        if (current.contains(entry)) continue;
        current.append(entry);
        setPaths(prefs, list, current);
    }
    // Refused paths come back in the order chosen, ready for refusedPathsText.
    return refused;
}

QString refusedPathsText(const QStringList& refused) {
    QStringList lines;
    for (const auto& path : refused)
        lines.append(tr("Not added: “%1”. Its name is not valid UTF-8 (shown as �), so the "
                        "settings could not keep it unchanged.")
                         .arg(path));
    // One line per refused path; empty text when none were refused.
    return lines.join(QLatin1Char('\n'));
}

QString unsavedText(const Preferences& prefs, const QString& home) {
    // Empty when every value is saved, so the view can hide the note.
    if (prefs.writeFailure().isEmpty()) return {};
    const QString h = home.isEmpty() ? pathToQString(Platform::Locations::home()) : home;
    // Shows the defaults file in "~" form and the newest unsaved reason.
    return tr("Not saved: “%1” could not be written (%2). Changes apply until Quelto quits, then they are lost.")
        .arg(abbreviatedPath(pathToQString(prefs.defaults().file()), h), prefs.writeFailure());
}

// Drops every copy of entry, not just the first.
QStringList removingAll(const QStringList& list, const QString& entry) {
    QStringList out;
    for (const auto& s : list)
        if (s != entry) out.append(s);
    return out;
}

void removeSelected(Preferences& prefs, PathList list, std::optional<QString>& selection) {
    if (selection) setPaths(prefs, list, removingAll(paths(prefs, list), *selection));
    // Cleared even when nothing was selected or the entry was already gone, so a second call
    // writes nothing.
    selection.reset();
}

}  // namespace SettingsLogic
