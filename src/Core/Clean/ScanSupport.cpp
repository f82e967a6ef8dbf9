/*
 * Implements the scanners' shared helpers: time arithmetic that saturates, mapping of
 * home-relative cache locations onto the user cache folder, gate-then-measure sizing, version
 * ordering, extensions, and a Folder that reads directories through descriptors. A child Folder is
 * opened relative to its parent's descriptor with O_NOFOLLOW, so a walk built from chained Folders
 * never steps through a symbolic link and never depends on the working folder. Each Folder owns
 * its DIR stream and closes it when destroyed.
 */
#include "Core/Clean/ScanSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include "Core/Clean/FileSizer.h"
#include "Platform/AsciiText.h"
#include "Platform/Locations.h"

namespace ScanSupport {
namespace {
DIR* openFolder(int at, const char* name) {
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = ::fdopendir(fd);
    // fdopendir takes the descriptor only when it succeeds, so on failure it is closed here.
    if (!d) ::close(fd);
    return d;
}
}  // namespace


Clock::time_point before(Clock::time_point now, int64_t seconds) {
    using std::chrono::duration_cast;
    // Worked out in whole seconds, where the span to the earliest time fits.
    const int64_t nowS = duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const int64_t minS = duration_cast<std::chrono::seconds>(Clock::duration::min()).count();
    // nowS - minS is the span from now back to the earliest representable time; a span that large
    // or larger returns min instead of overflowing the subtraction.
    if (seconds >= nowS - minS - 1) return Clock::time_point::min();
    // A zero or negative span never moves the time forward.
    if (seconds <= 0) return now;
    return now - duration_cast<Clock::duration>(std::chrono::seconds(seconds));
}

std::optional<std::filesystem::path> inHome(std::string_view relative, const std::filesystem::path& home) {
    for (const std::string_view caches : {"Library/Caches", ".cache"}) {
        // Only a whole component matches: ".cached/x" has a rest starting with 'd', so it falls
        // through to the home.
        if (!startsWith(relative, caches)) continue;
        const std::string_view rest = relative.substr(caches.size());
        if (rest.empty()) return Platform::Locations::userCaches();
        if (rest.front() == '/') {
            auto folder = Platform::Locations::userCaches();
            // With no cache folder the empty optional is returned as it is.
            if (folder) *folder /= rest.substr(1);
            return folder;
        }
    }
    return home / relative;
}

std::optional<int64_t> admittedSize(const std::filesystem::path& url, const SafetyGuard& safety, int64_t minimum) {
    if (!safety.check(url).isAllowed()) return std::nullopt;
    const int64_t size = FileSizer::size(url);
    if (size < minimum) return std::nullopt;
    return size;
}

int compareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // Leading zeros were skipped, so the longer digit run is the larger number: "1.10"
            // against "1.9" compares "10" with "9" and returns 1.
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            // Runs of equal length compare character by character, which matches numeric order.
            if (const int c = a.compare(i, ei - i, b, j, ej - j)) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            // Other characters compare as unsigned bytes, so non-ASCII bytes sort after ASCII.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // After a common prefix the longer string sorts later: "1.2" before "1.2.1".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string extension(const std::string& name) {
    const auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0) return {};
    // "archive.tar.gz" gives "gz"; "name." gives "".
    return name.substr(dot + 1);
}

std::string lowercasedExtension(const std::string& name) { return Platform::asciiLowercased(extension(name)); }

Folder::Folder(const std::filesystem::path& path) : dir_(openFolder(AT_FDCWD, path.c_str())) {}

Folder::Folder(const Folder& parent, const char* name)
    : dir_(parent.isOpen() ? openFolder(parent.fd(), name) : nullptr) {}

Folder::~Folder() {
    if (dir_) ::closedir(dir_);
}

int Folder::fd() const { return dir_ ? ::dirfd(dir_) : -1; }

const dirent* Folder::next() {
    if (!dir_) return nullptr;
    while (const dirent* e = ::readdir(dir_)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        return e;
    }
    return nullptr;
}

std::optional<struct ::stat> Folder::status(const char* name) const {
    struct ::stat st;
    if (!dir_ || ::fstatat(fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

std::optional<struct ::stat> Folder::status() const {
    struct ::stat st;
    if (!dir_ || ::fstat(fd(), &st) != 0) return std::nullopt;
    return st;
}

bool Folder::isFolder(const dirent* e) const {
    if (e->d_type == DT_DIR) return true;
    // Only DT_UNKNOWN costs an lstat; any other type, DT_LNK included, is not a folder.
    if (e->d_type != DT_UNKNOWN) return false;
    const auto st = status(e->d_name);
    return st && S_ISDIR(st->st_mode);
}
}  // namespace ScanSupport
