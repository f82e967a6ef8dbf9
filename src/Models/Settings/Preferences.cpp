/*
 * Loads each setting from the user defaults into members when constructed, using built-in defaults
 * for absent or unusable values, and each setter writes its key back through write(). write()
 * keeps a list of keys whose last write failed and prunes it after every write, so writeFailure()
 * reports the newest failure still unsaved, and the signal fires only when that text changes. Path
 * settings are stored as entered, "~" included, and expanded only when read for scanning or
 * guarding.
 */
#include "Models/Settings/Preferences.h"

#include "Models/Kit/AssignIfChanged.h"
#include "Models/Kit/QtBridge.h"
#include "Platform/Locations.h"
#include "Platform/UserDefaults.h"

#include <cmath>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;
using Platform::UserDefaults;

namespace {
constexpr const char* kProtectedPaths = "protectedPaths";
constexpr const char* kProjectRoots = "projectRoots";
constexpr const char* kStaleProjectDays = "staleProjectDays";
constexpr const char* kDryRun = "dryRun";
constexpr const char* kAlwaysTrash = "alwaysTrash";
constexpr const char* kMenuBarMetrics = "menuBarMetrics";
constexpr const char* kSounds = "sounds";
constexpr const char* kPinnedProcesses = "pinnedProcesses";
// Used both when the key is absent and when its stored value is not an exact int.
constexpr int kDefaultStaleDays = 30;

// Nothing when the key is missing or stringArray yields nothing for it, so callers can tell that
// apart from a stored empty list.
std::optional<QStringList> readStrings(const UserDefaults& d, const char* key) {
    auto strings = d.stringArray(key);
    if (!strings) return std::nullopt;
    return toQStringList(*strings);
}

// An integer, or a real with no fraction, that fits; anything else is unusable.
std::optional<int> exactInteger(const UserDefaults::Value& v) {
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    // Integers out of int range are rejected rather than clamped: 2^31 gives nothing, and the
    // caller falls back to the default.
    if (auto i = v.get<int64_t>()) {
        if (*i >= lo && *i <= hi) return static_cast<int>(*i);
        return std::nullopt;
    }
    // A real is taken only if finite and whole: 14.0 gives 14, while 14.5, NaN or 1e12 give
    // nothing.
    if (auto r = v.get<double>()) {
        if (std::isfinite(*r) && std::trunc(*r) == *r && *r >= lo && *r <= hi) return static_cast<int>(*r);
    }
    return std::nullopt;
}

// Only a bare "~" or a "~/" prefix expands; "~code" or "~user/x" stay as given, which leaves them
// relative, so projectRootURLs skips them.
fs::path expandTilde(const QString& entry, const fs::path& home) {
    if (entry == QLatin1String("~")) return home;
    if (entry.startsWith(QLatin1String("~/"))) return home / pathFromQString(entry.mid(2));
    return pathFromQString(entry);
}
}  // namespace

Preferences& Preferences::shared() {
    // Allocated once and never deleted, so the reference stays valid until the process exits.
    static Preferences* instance = new Preferences(UserDefaults::standard());
    return *instance;
}

Preferences::Preferences(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    protectedPaths_ = readStrings(defaults_, kProtectedPaths).value_or(QStringList{});
    // An absent key gives the built-in list; a stored empty list stays empty.
    projectRoots_ = readStrings(defaults_, kProjectRoots).value_or(defaultProjectRoots());

    staleProjectDays_ = kDefaultStaleDays;
    // A present but unusable value, such as 7.5 or a string, also gives the default.
    if (auto v = defaults_.object(kStaleProjectDays))
        staleProjectDays_ = exactInteger(*v).value_or(kDefaultStaleDays);

    dryRun_ = defaults_.boolean(kDryRun).value_or(false);
    alwaysTrash_ = defaults_.boolean(kAlwaysTrash).value_or(false);

    // Unknown names are dropped one by one, so a stored list holding only unknown names yields no
    // metrics; only an absent key gives the defaults.
    if (auto names = readStrings(defaults_, kMenuBarMetrics)) {
        for (const auto& name : *names)
            if (auto m = menuBarMetricFromRawValue(name)) menuBarMetrics_.append(*m);
    } else {
        menuBarMetrics_ = defaultMenuBarMetrics();
    }

    pinnedProcesses_ = readStrings(defaults_, kPinnedProcesses).value_or(QStringList{});
    // Sounds default to on, unlike the other flags, so they are off only when stored off.
    sounds_ = defaults_.boolean(kSounds).value_or(true);
}

QStringList Preferences::defaultProjectRoots() {
    return {"~/Developer", "~/Projects", "~/projects", "~/code",  "~/Code",     "~/dev",
            "~/src",       "~/GitHub",   "~/Documents/GitHub",     "~/repos",   "~/workspace"};
}

QList<MenuBarMetric> Preferences::defaultMenuBarMetrics() { return {MenuBarMetric::cpu, MenuBarMetric::memory}; }

// keep=false: a failed value is not retained for the store's later writes.
bool Preferences::writeNow(const char* key, UserDefaults::Value value) { return write(key, std::move(value), false); }

bool Preferences::write(const char* key, UserDefaults::Value value, bool keep) {
    // Taken before the write so the signal at the end fires only when the reported reason actually
    // changes.
    const QString before = writeFailure();
    std::string why;
    // With keep, the store retains a failed value and writes it with its next write; setIfWritten
    // drops it instead.
    const bool written = keep ? defaults_.set(key, value, &why) : defaults_.setIfWritten(key, value, &why);
    // An older entry for this key is superseded by this attempt, so each key appears at most once.
    std::erase_if(unsaved_, [key](const Unsaved& u) { return u.key == key; });
    // On success, unkept entries go because their values will never be written; kept ones go only
    // if the store now reads back the same value.
    if (written) {
        // The file now holds all the store keeps: the values of earlier failed writes
        // too, but not one it refused.
        std::erase_if(unsaved_, [this](const Unsaved& u) { return !u.value || defaults_.object(u.key) == u.value; });
    } else {
        // Appended last, so writeFailure() now reports this reason.
        unsaved_.push_back({key, QString::fromStdString(why), keep ? std::optional(std::move(value)) : std::nullopt});
    }
    if (const QString now = writeFailure(); now != before) emit writeFailureChanged(now);
    return written;
}

void Preferences::setProtectedPaths(const QStringList& value) {
    // The write runs even when the value is unchanged, so setting the same value again retries a
    // failed save; the member is updated either way, keeping the value in use for this run.
    write(kProtectedPaths, UserDefaults::Value::stringArray(fromQStringList(value)));
    if (assignIfChanged(protectedPaths_, value)) emit protectedPathsChanged(value);
}

void Preferences::setProjectRoots(const QStringList& value) {
    write(kProjectRoots, UserDefaults::Value::stringArray(fromQStringList(value)));
    if (assignIfChanged(projectRoots_, value)) emit projectRootsChanged(value);
}

void Preferences::setStaleProjectDays(int value) {
    write(kStaleProjectDays, value);
    if (assignIfChanged(staleProjectDays_, value)) emit staleProjectDaysChanged(value);
}

void Preferences::setDryRun(bool value) {
    write(kDryRun, value);
    if (assignIfChanged(dryRun_, value)) emit dryRunChanged(value);
}

void Preferences::setAlwaysTrash(bool value) {
    write(kAlwaysTrash, value);
    if (assignIfChanged(alwaysTrash_, value)) emit alwaysTrashChanged(value);
}

void Preferences::setMenuBarMetrics(const QList<MenuBarMetric>& value) {
    std::vector<std::string> raws;
    raws.reserve(static_cast<size_t>(value.size()));
    for (MenuBarMetric m : value) raws.push_back(fromQString(rawValue(m)));
    write(kMenuBarMetrics, UserDefaults::Value::stringArray(raws));
    if (assignIfChanged(menuBarMetrics_, value)) emit menuBarMetricsChanged(value);
}

void Preferences::setSounds(bool value) {
    write(kSounds, value);
    if (assignIfChanged(sounds_, value)) emit soundsChanged(value);
}

void Preferences::setPinnedProcesses(const QStringList& value) {
    write(kPinnedProcesses, UserDefaults::Value::stringArray(fromQStringList(value)));
    if (assignIfChanged(pinnedProcesses_, value)) emit pinnedProcessesChanged(value);
}

std::vector<fs::path> Preferences::projectRootURLs() const {
    const fs::path home = Platform::Locations::home();
    std::vector<fs::path> out;
    for (const auto& entry : projectRoots_) {
        // Example: "~/code" with home /Users/al gives /Users/al/code.
        fs::path p = expandTilde(entry, home);
        // A relative entry would mean "relative to wherever we were started": never scan that.
        if (!p.is_absolute()) continue;
        std::error_code ec;
        // The error_code overload makes an unreadable path count as absent instead of throwing.
        if (fs::exists(p, ec)) out.push_back(std::move(p));
    }
    return out;
}

SafetyGuard Preferences::safetyGuard(const std::vector<fs::path>& extraRoots) const {
    // Home is resolved and standardized, while the protected paths go in unexpanded, "~" included.
    const std::string home = SafetyGuard::standardized(Platform::Locations::resolvedHome().string());
    return SafetyGuard(home, fromQStringList(protectedPaths_), extraRoots);
}
