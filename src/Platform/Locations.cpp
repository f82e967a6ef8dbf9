#include "Platform/Locations.h"

#include "Platform/FileOps.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace Platform::Locations {
namespace {
fs::path fromEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v && v[0] == '/') return v;
    return {};
}

// Lexically normal, without a trailing "/" (but "/" itself).
std::string trimmed(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Equal to `folder`, or below it at a "/" boundary; both trimmed.
bool holds(const std::string& folder, const std::string& path) {
    if (folder == "/" || path == folder) return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Relative entries are invalid and ignored, as the base-directory rules say.
std::vector<fs::path> pathList(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    const std::string list = v && *v ? v : fallback;
    std::vector<fs::path> dirs;
    for (size_t start = 0; start <= list.size();) {
        const size_t colon = std::min(list.find(':', start), list.size());
        if (colon > start && list[start] == '/') dirs.emplace_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    return dirs;
}
}  // namespace

fs::path home() {
    if (auto h = fromEnv("HOME"); !h.empty()) return h;
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

fs::path resolvedHome() {
    const fs::path h = home();
    char buf[PATH_MAX];
    if (::realpath(h.c_str(), buf)) return buf;
    return h.lexically_normal();
}

fs::path dataHome() {
    if (auto d = fromEnv("XDG_DATA_HOME"); !d.empty()) return d;
    return home() / ".local/share";
}

fs::path configHome() {
    if (auto d = fromEnv("XDG_CONFIG_HOME"); !d.empty()) return d;
    return home() / ".config";
}

namespace {
enum class Kind { cache, trash };

// Whether `folder` is the home or above it, under either spelling of the home.
bool atOrAboveHome(const fs::path& folder) {
    const std::string envHome = trimmed(home()), realHome = trimmed(resolvedHome());
    for (const auto& f : {std::optional(trimmed(folder)), FileOps::resolvedAsFarAsItExists(folder)})
        if (f && (holds(*f, envHome) || holds(*f, realHome))) return true;
    return false;
}

// Whether `folder` (resolved as the system would) may be the cache folder or the Trash.
// Everything inside either may be removed, so neither is a folder of the user's own:
// none the gate keeps whole (but the one it stands for itself, which holds nothing
// else) nor one holding such a folder, nothing in or around a folder of personal data
// or the config home. The cache folder is not in or around the data home or the Trash;
// the Trash, which lives in the data home, does not hold it, is not in or around where
// the cache folder is meant to be, and lies in none of the home's kept folders.
bool mayBe(Kind kind, const std::string& folder, const std::vector<UserFolder>& userFolders) {
    const auto clashes = [&](std::initializer_list<std::optional<std::string>> spellings, bool inside) {
        for (const auto& f : spellings)
            if (f && (holds(folder, *f) || (inside && holds(*f, folder)))) return true;
        return false;
    };
    // A folder of the home under either spelling of the home, or where its own link leads.
    const fs::path envHome = home(), realHome = resolvedHome();
    const auto clashesInHome = [&](const std::string& e, bool inside) {
        const std::string f = trimmed(realHome / e);
        return clashes({trimmed(envHome / e), f, FileOps::resolvedAsFarAsItExists(f)}, inside);
    };
    const auto clashesWith = [&](const fs::path& f, bool inside) {
        return clashes({trimmed(f), FileOps::resolvedAsFarAsItExists(f)}, inside);
    };
    const char* const itself = kind == Kind::cache ? "Library/Caches" : ".Trash";
    for (const auto& e : keptWhole())
        if (e != itself && clashesInHome(e, kind == Kind::trash && !e.empty())) return false;
    for (const auto& e : personalData())
        if (clashesInHome(e, true)) return false;
    for (const auto& f : userFolders)
        if (clashesWith(f.path, kind == Kind::trash || f.personal)) return false;
    if (clashesWith(dataHome(), kind == Kind::cache) || clashesWith(configHome(), true)) return false;
    if (kind == Kind::cache) return !clashesWith(trash(), true);
    // Refused as the cache folder or not, that folder holds other programs' caches, which
    // emptying a Trash there would delete. A value naming the home or above it is no
    // folder of its own: the home's kept folders already stand for it.
    for (const fs::path& meant : {fromEnv("XDG_CACHE_HOME"), home() / ".cache"})
        if (!meant.empty() && !atOrAboveHome(meant) && clashesWith(meant, true)) return false;
    return true;
}

// The verdict on a folder, as resolved: judging resolves some forty folders, and every
// safety gate made and every move to the Trash asks for it, so the last few verdicts
// are kept for the folder and the environment they were judged in.
bool judged(Kind kind, const std::string& resolved) {
    const auto folders = userFolders();
    std::string judging = resolved;
    judging += '\0';
    judging += kind == Kind::cache ? 'c' : 't';
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const char* v = std::getenv(name);
        judging += '\0';
        judging += v ? std::string("=") + v : std::string("-");
    }
    for (const auto& f : folders) {
        judging += '\0';
        judging += f.path.native();
    }
    static std::mutex lock;
    static std::map<std::string, bool> verdicts;
    {
        std::lock_guard guard(lock);
        if (const auto it = verdicts.find(judging); it != verdicts.end()) return it->second;
    }
    const bool verdict = mayBe(kind, resolved, folders);
    std::lock_guard guard(lock);
    if (verdicts.size() >= 8) verdicts.clear();
    verdicts.emplace(std::move(judging), verdict);
    return verdict;
}

// A folder of the Trash is a real folder, or not made yet; where the Trash must be the
// user's own, one that is there is the user's and writable by no one else.
bool fitForTrash(const std::string& path, bool own) {
    struct ::stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISDIR(st.st_mode) && (!own || isUsersOwn(st));
}
}  // namespace

std::optional<fs::path> cacheHome() {
    // The folder judged is the folder used: what the value resolves to now, links and
    // ".." in order, so a spelling cannot pass as one folder and act on another. A value
    // the kernel cannot resolve, or one refused, leaves ~/.cache, judged the same way.
    for (const fs::path& named : {fromEnv("XDG_CACHE_HOME"), home() / ".cache"}) {
        if (named.empty()) continue;
        const auto resolved = FileOps::resolvedAsFarAsItExists(named);
        if (resolved && judged(Kind::cache, *resolved)) return fs::path(*resolved);
    }
    return std::nullopt;
}

const std::vector<std::string>& keptWhole() {
    static const std::vector<std::string> list = {
        "",
        "Library",
        "Library/Caches",
        "Library/Logs",
        "Library/Application Support",
        "Library/Containers",
        "Library/Group Containers",
        "Library/Preferences",
        "Library/Developer",
        "Library/Developer/Xcode",
        "Library/Developer/Xcode/DerivedData",
        "Library/Developer/Xcode/Archives",
        "Library/Developer/CoreSimulator",
        "Desktop",
        "Documents",
        "Downloads",
        "Pictures",
        "Movies",
        "Music",
        "Public",
        "Applications",
        ".Trash",
        ".ssh",
        ".gnupg",
        ".config",
    };
    return list;
}

const std::vector<std::string>& personalData() {
    static const std::vector<std::string> list = {
        "Library/Keychains",
        "Library/Mobile Documents",
        "Library/CloudStorage",
        "Library/Mail",
        "Library/Messages",
        "Library/Photos",
        "Library/Safari",
        "Library/Calendars",
        "Library/Contacts",
        "Library/Notes",
        "Library/Application Support/AddressBook",
        "Library/Application Support/com.apple.TCC",
        "Library/Group Containers/group.com.apple.notes",
        ".ssh",
        ".gnupg",
        "Pictures",
        "Movies",
        "Music",
    };
    return list;
}

std::vector<fs::path> dataDirs() { return pathList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"); }
std::vector<fs::path> configDirs() { return pathList("XDG_CONFIG_DIRS", "/etc/xdg"); }

fs::path applicationSupport() { return dataHome(); }
std::optional<fs::path> userCaches() { return cacheHome(); }
fs::path trash() { return dataHome() / "Trash"; }
fs::path trashFiles() { return trash() / "files"; }
fs::path trashInfo() { return trash() / "info"; }

std::optional<fs::path> userTrash() {
    const auto resolved = FileOps::resolvedAsFarAsItExists(trash());
    if (!resolved || !judged(Kind::trash, *resolved)) return std::nullopt;
    // As the Trash of another disk must be: what someone else can change could be
    // swapped under a removal, or read what is moved there.
    const bool own = isOutsideHome(*resolved);
    for (const char* part : {"", "/files", "/info"})
        if (!fitForTrash(*resolved + part, own)) return std::nullopt;
    return fs::path(*resolved);
}

bool isOutsideHome(const fs::path& resolved) { return !holds(trimmed(resolvedHome()), trimmed(resolved)); }

bool isUsersOwn(const struct ::stat& folder) { return folder.st_uid == ::getuid() && (folder.st_mode & 022) == 0; }

std::vector<UserFolder> userFolders() {
    const fs::path h = home();
    // GLib reads user-dirs.dirs once; it is read again, and the folders worked out again,
    // only when the file or the environment naming it changes: every gate and every
    // judgement of the Trash or the cache folder asks. (A line taken out keeps its folder
    // until Quelto quits: GLib keeps a value it no longer finds, which only refuses more.)
    std::string key = h.native() + '\0' + configHome().native() + '\0';
    struct ::stat st {};
    if (::stat((configHome() / "user-dirs.dirs").c_str(), &st) == 0)
        key += std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
               std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
    static std::mutex lock;
    static std::string read;
    static std::vector<UserFolder> folders;
    std::lock_guard guard(lock);
    if (key == read) return folders;
    g_reload_user_special_dirs_cache();
    static const struct {
        GUserDirectory kind;
        bool personal;
    } kinds[] = {
        {G_USER_DIRECTORY_DESKTOP, false},   {G_USER_DIRECTORY_DOCUMENTS, false},
        {G_USER_DIRECTORY_DOWNLOAD, false},  {G_USER_DIRECTORY_MUSIC, true},
        {G_USER_DIRECTORY_PICTURES, true},   {G_USER_DIRECTORY_PUBLIC_SHARE, false},
        {G_USER_DIRECTORY_TEMPLATES, false}, {G_USER_DIRECTORY_VIDEOS, true},
    };
    folders = {{h / "Videos", true}, {h / "Templates", false}};
    for (const auto& k : kinds) {
        const char* named = g_get_user_special_dir(k.kind);
        // A line naming the home (or above it) names no folder of its own: the English
        // folder stands for it.
        if (!named || named[0] != '/' || atOrAboveHome(named)) continue;
        folders.push_back({named, k.personal});
    }
    read = std::move(key);
    return folders;
}
}  // namespace Platform::Locations
