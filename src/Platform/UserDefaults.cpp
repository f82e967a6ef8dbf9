/*
 * Keeps one settings dictionary per file in memory, read lazily from a property list and written
 * back whole in binary form after each change. Public getters and setters take mutex_ and then
 * call the *Locked helpers, which expect that lock to be held. loadLocked fills values_ once,
 * until reload clears loaded_. changeLocked applies a change to a copy, converts it, swaps it in
 * and has writeLocked replace the file. A file that could not be read sets unreadable_, so the
 * next write first keeps it aside instead of writing over it.
 */
#include "Platform/UserDefaults.h"

#include "Platform/FileOps.h"
#include "Platform/Locations.h"
#include "Platform/PropertyList.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace Platform {
namespace {
using Value = UserDefaults::Value;
using Array = UserDefaults::Array;
using Dictionary = UserDefaults::Dictionary;
using Date = UserDefaults::Date;

// Unreadable files kept aside: Quelto.plist.unreadable, then .unreadable-1 … -99.
constexpr int kAsideNames = 100;
}  // namespace

Value Value::stringArray(const std::vector<std::string>& strings) {
    Array a;
    a.reserve(strings.size());
    for (const auto& s : strings) a.emplace_back(s);
    return Value(std::move(a));
}

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) {}

UserDefaults& UserDefaults::standard() {
    // Created on the first call and never freed, so the reference stays valid to the end of the
    // program.
    static UserDefaults* instance = new UserDefaults(fileFor("Quelto"));
    return *instance;
}

fs::path UserDefaults::fileFor(const std::string& domain) {
    return Locations::configHome() / "Quelto" / (domain + ".plist");
}

void UserDefaults::loadLocked() const {
    if (loaded_) return;
    // Set before reading, so a missing, empty or unreadable file still counts as loaded and is not
    // read again until reload().
    loaded_ = true;
    unreadable_ = false;
    values_.clear();

    std::error_code ec;
    // A missing file leaves no values and unreadable_ false, so the first write simply creates it.
    if (!fs::exists(file_, ec)) return;
    // Past the bounds every property list keeps, it is as unreadable as a broken one.
    const auto bytes = PropertyList::readFile(file_);
    if (!bytes) {
        unreadable_ = true;
        return;
    }
    // An empty file means no settings, not an unreadable one.
    if (bytes->empty()) return;
    const auto root = PropertyList::parse(*bytes);
    // A property list whose top level is no dictionary is treated as unreadable too.
    const auto* dict = root ? root->get<Dictionary>() : nullptr;
    if (!dict) {
        unreadable_ = true;
        return;
    }
    values_ = *dict;
}

bool UserDefaults::writeLocked(std::string_view bytes, std::string* why) {
    const auto failed = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    std::error_code ec;
    // A settings file kept elsewhere through a symbolic link stays there.
    fs::path target = file_;
    if (fs::is_symlink(file_, ec)) {
        // When the link cannot be resolved, the path of the link itself stays the target.
        if (auto resolved = fs::weakly_canonical(file_, ec); !ec) target = resolved;
    }
    const fs::path dir = target.parent_path();
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (ec) return failed(ec.message());
    }
    // A file we could not read may still matter to its owner: keep it aside instead
    // of writing over it. With every name taken it stays, and the settings of this
    // run are not written: a kept file is never lost to them.
    if (unreadable_) {
        const auto aside = [&target](int n) {
            fs::path name = target;
            // For Quelto.plist, n = 0 gives Quelto.plist.unreadable and n = 3 gives
            // Quelto.plist.unreadable-3.
            name += n == 0 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
            return name;
        };
        // ENOENT means the file vanished meanwhile, so there is nothing to keep and the write goes
        // on.
        if (!FileOps::keepAside(target, aside, kAsideNames) && errno != ENOENT)
            return failed(errno == EEXIST ? "the file could not be read, and every name to keep it aside is taken"
                                          : std::strerror(errno));
        // Cleared only once the file is kept aside, so a failed attempt is tried again on the next
        // write.
        unreadable_ = false;
    }
    const FileOps::Status written = FileOps::replaceFile(target, bytes, 0600);
    return written.ok || failed(written.error);
}

// Returns false with the reason in *why; keepUnwritten decides whether the change stays in memory
// after a failed write.
bool UserDefaults::changeLocked(const std::function<void(Dictionary&)>& change, std::string* why,
                                bool keepUnwritten) {
    loadLocked();
    Dictionary changed = values_;
    change(changed);
    // Binary, as the platform writes its defaults: dates keep their fraction of a
    // second there, while the XML form rounds them to whole seconds.
    const auto bytes = PropertyList::binary(Value(changed));
    // Nothing changes in memory or on disk when the dictionary cannot be converted.
    if (!bytes) {
        if (why) *why = "the file cannot hold this value";
        return false;
    }
    // After the swap, `changed` holds the previous values, which a failed write without
    // keepUnwritten restores.
    std::swap(values_, changed);
    if (writeLocked(*bytes, why)) return true;
    if (!keepUnwritten) values_ = std::move(changed);
    return false;
}

std::optional<Value> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

namespace {
template <class T>
std::optional<T> typed(const std::optional<Value>& v) {
    if (!v) return std::nullopt;
    if (auto p = v->get<T>()) return *p;
    return std::nullopt;
}
}  // namespace

std::optional<bool> UserDefaults::boolean(const std::string& key) const { return typed<bool>(object(key)); }
std::optional<int64_t> UserDefaults::integer(const std::string& key) const { return typed<int64_t>(object(key)); }
std::optional<double> UserDefaults::real(const std::string& key) const { return typed<double>(object(key)); }
std::optional<std::string> UserDefaults::string(const std::string& key) const {
    return typed<std::string>(object(key));
}
std::optional<Date> UserDefaults::date(const std::string& key) const { return typed<Date>(object(key)); }
std::optional<Array> UserDefaults::array(const std::string& key) const { return typed<Array>(object(key)); }
std::optional<Dictionary> UserDefaults::dictionary(const std::string& key) const {
    return typed<Dictionary>(object(key));
}

// All or nothing: one element that is not text, as in ["a", 1], makes the whole result absent.
std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto arr = array(key);
    if (!arr) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(arr->size());
    for (const auto& v : *arr) {
        auto s = v.get<std::string>();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    std::vector<std::string> out;
    for (const auto& [k, v] : values_) out.push_back(k);
    return out;
}

bool UserDefaults::set(const std::string& key, Value value, std::string* why) {
    std::lock_guard lock(mutex_);
    // Passes no keepUnwritten, so its default decides whether a failed write keeps the new value
    // in memory; setIfWritten passes false to drop it.
    return changeLocked([&](Dictionary& values) { values[key] = std::move(value); }, why);
}

bool UserDefaults::setIfWritten(const std::string& key, Value value, std::string* why) {
    std::lock_guard lock(mutex_);
    return changeLocked([&](Dictionary& values) { values[key] = std::move(value); }, why, false);
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Removing a key that is not there still rewrites the whole file.
    return changeLocked([&](Dictionary& values) { values.erase(key); });
}

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    // Makes loadLocked read the file again now, which also resets unreadable_ unless the file is
    // still unreadable.
    loaded_ = false;
    loadLocked();
}

}  // namespace Platform
