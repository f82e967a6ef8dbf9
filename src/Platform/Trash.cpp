#include "Platform/Trash.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "Platform/FileOps.h"
#include "Platform/Locations.h"

namespace fs = std::filesystem;

namespace Platform::Trash {
namespace {
const char* const kPrefix = "can't move to the Trash: ";
const char* const kNoVolumeTrash = "can't move to the Trash: it lies on another volume that has no Trash";
const char* const kNoUserTrash = "can't move to the Trash: the Trash cannot be reached or leads into other folders";

Result failed(const std::string& why) { return {false, why, {}}; }
Result failedErrno(int err) { return failed(kPrefix + std::string(std::strerror(err))); }

std::string withoutTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Whether `inner` is `outer` or lies inside it (both absolute, without trailing slash).
bool within(const std::string& inner, const std::string& outer) {
    if (outer == "/") return true;
    return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
}

std::optional<dev_t> deviceOf(const std::string& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_dev;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

// The name in files/ for the k-th try: "name", "name.2", "name.3"… cut short so that
// "<name>.trashinfo" still fits a file name.
std::string candidateName(const std::string& name, int k) {
    const std::string suffix = k == 1 ? std::string() : "." + std::to_string(k);
    constexpr size_t kMax = NAME_MAX - (sizeof ".trashinfo" - 1);
    std::string base = name;
    if (base.size() + suffix.size() > kMax) {
        size_t cut = kMax - suffix.size();
        // Don't split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return base + suffix;
}

FileOps::Descriptor failedOpen(int error) {
    errno = error;
    return FileOps::Descriptor();
}

// Opens the folder `name` of `folderFd` without following a link (ELOOP where it is
// one), making it first where it is missing and `make` asks for it.
FileOps::Descriptor openFolderAt(int folderFd, const char* name, bool make) {
    int fd = ::openat(folderFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
        if (::mkdirat(folderFd, name, 0700) != 0 && errno != EEXIST) return failedOpen(errno);
        fd = ::openat(folderFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        const int e = errno;
        struct ::stat st {};
        if (e == ENOTDIR && ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return failedOpen(ELOOP);
        return failedOpen(e);
    }
    return FileOps::Descriptor(fd);
}

// Whether a folder of the Trash, now open, is still what was judged of it.
bool asJudged(int fd, const std::optional<FolderId>& judged, bool own) {
    struct ::stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (judged && *judged != FolderId{st.st_dev, st.st_ino}) return false;
    return !own || Locations::isUsersOwn(st);
}

// "files" or "info" of a Trash already open as judged.
FileOps::Descriptor openTrashChild(const Judged& trash, int trashFd, const char* which, bool make) {
    FileOps::Descriptor folder = openFolderAt(trashFd, which, make);
    if (!folder) return folder;
    const auto& judged = std::strcmp(which, "files") == 0 ? trash.files : trash.info;
    if (!asJudged(folder.get(), judged, trash.own)) return failedOpen(ESTALE);
    return folder;
}

// Every byte but the unreserved ones and "/" as %XX: names need not be UTF-8.
std::string percentEncoded(const std::string& bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const unsigned char c : bytes) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Writes the .trashinfo first (claiming a unique name), then moves the entry `name` of
// `folderFd` into files/, all relative to folders already open: the Trash judged,
// reached with no link on the way, or none.
Result moveInto(const Judged& trash, int folderFd, const std::string& name, const std::string& pathValue) {
    const FileOps::Descriptor trashFd = openTrashFolder(trash, "", true);
    if (!trashFd) return failed(kPrefix + trashUnreachable(errno));
    const FileOps::Descriptor files = openTrashChild(trash, trashFd.get(), "files", true);
    if (!files) return failed(kPrefix + trashUnreachable(errno));
    const FileOps::Descriptor info = openTrashChild(trash, trashFd.get(), "info", true);
    if (!info) return failed(kPrefix + trashUnreachable(errno));
    const std::string content =
        "[Trash Info]\nPath=" + percentEncoded(pathValue) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int k = 1; k <= 100000; ++k) {
        const std::string candidate = candidateName(name, k);
        const std::string infoName = candidate + ".trashinfo";
        const int fd = ::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failedErrno(errno);
        }
        const bool written = FileOps::writeAll(fd, content);
        const int writeErr = errno;
        if (::close(fd) != 0 || !written) {
            ::unlinkat(info.get(), infoName.c_str(), 0);
            return failedErrno(written ? EIO : writeErr);
        }
        // Never replacing an entry another program put there meanwhile.
        if (!FileOps::renameNoReplace(folderFd, name.c_str(), files.get(), candidate.c_str())) {
            const int err = errno;
            ::unlinkat(info.get(), infoName.c_str(), 0);
            if (err == EEXIST) continue;  // a file left without its info
            if (err == EXDEV) return failed(kNoVolumeTrash);
            return failedErrno(err);
        }
        return {true, {}, trash.folder / "files" / candidate};
    }
    return failedErrno(EEXIST);
}

// The highest folder above `folder` on the same volume: that volume's top folder.
std::string topFolder(const std::string& folder, dev_t device) {
    fs::path top = folder;
    while (top.has_relative_path()) {
        const fs::path up = top.parent_path();
        const auto d = deviceOf(up.native());
        if (!d || *d != device) break;
        top = up;
    }
    return top.native();
}

// The volume's Trash for this user, which must be the user's own: a valid shared
// $top/.Trash (sticky, not a link) holding our <uid> folder, otherwise $top/.Trash-<uid>.
std::optional<Judged> volumeTrash(const std::string& top) {
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = fs::path(top) / ".Trash";
    const auto usable = [](const Judged& trash) {
        const FileOps::Descriptor fd = openTrashFolder(trash, "", true);
        return fd && openTrashChild(trash, fd.get(), "files", true) && openTrashChild(trash, fd.get(), "info", true);
    };
    struct ::stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        if (Judged trash{shared / uid, true, {}, {}, {}}; usable(trash)) return trash;
    }
    if (Judged trash{fs::path(top) / (".Trash-" + uid), true, {}, {}, {}}; usable(trash)) return trash;
    return std::nullopt;
}

// Refuses to move a Trash, anything holding it, or what already lies in it.
std::optional<Result> refusedForTrash(const std::string& item, const std::string& trash) {
    if (within(trash, item) || item == trash + "/files" || item == trash + "/info")
        return failed("can't move the Trash to the Trash");
    if (within(item, trash)) return failed(std::string(kPrefix) + "it is already in the Trash");
    return std::nullopt;
}
}  // namespace

Result moveToTrash(const fs::path& item) {
    std::error_code ec;
    const fs::path absolute = item.empty() ? fs::path() : fs::absolute(item, ec);
    if (absolute.empty() || ec) return failedErrno(ENOENT);
    const std::string text = withoutTrailingSlashes(absolute.native());
    const auto slash = text.find_last_of('/');
    const std::string name = text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return failedErrno(EINVAL);

    // The folder holding the item with links resolved; the item itself is never followed.
    char buf[PATH_MAX];
    if (!::realpath(slash == 0 ? "/" : text.substr(0, slash).c_str(), buf)) return failedErrno(errno);
    const std::string folder = buf;
    const FileOps::Descriptor folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) return failedErrno(errno);
    return moveToTrash(folderFd.get(), name, folder == "/" ? "/" + name : folder + "/" + name);
}

Result moveToTrash(int folderFd, const std::string& name, const fs::path& itemPath) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return failedErrno(EINVAL);
    struct ::stat folderSt {}, st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failedErrno(errno);
    if (::fstat(folderFd, &folderSt) != 0) return failedErrno(errno);
    const std::string source = withoutTrailingSlashes(itemPath.native());
    const std::string folder = fs::path(source).parent_path().native();

    // Only the Trash as judged is filled: never one that leads into the user's own folders.
    const auto homeTrash = judgeUserTrash();
    if (!homeTrash) return failed(kNoUserTrash);
    if (auto refused = refusedForTrash(source, homeTrash->folder.native())) return *refused;

    const dev_t folderDevice = folderSt.st_dev;
    // Where the home Trash is (or will be created): its nearest existing folder, as it
    // stands (the judged Trash has no link on the way). One that vanished meanwhile is
    // no sign of another volume: the move fails rather than go to the volume's Trash.
    fs::path existing = homeTrash->folder;
    while (!FileOps::exists(existing) && existing.has_relative_path()) existing = existing.parent_path();
    const auto homeDevice = FileOps::attributes(existing);
    if (!homeDevice) return failedErrno(errno);

    if (homeDevice->st_dev == folderDevice) return moveInto(*homeTrash, folderFd, name, source);

    const std::string top = topFolder(folder, folderDevice);
    const auto trash = volumeTrash(top);
    if (!trash) return failed(kNoVolumeTrash);
    if (auto refused = refusedForTrash(source, trash->folder.native())) return *refused;
    const std::string relative = top == "/" ? source.substr(1) : source.substr(top.size() + 1);
    return moveInto(*trash, folderFd, name, relative);
}

bool removeTrashedEntry(const fs::path& entryInFiles) {
    const fs::path entry = withoutTrailingSlashes(entryInFiles.native());
    const fs::path files = entry.parent_path();
    if (entry.filename().empty() || files.filename() != "files") return false;
    const FileOps::Descriptor filesFd(::open(files.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return filesFd && removeTrashedEntry(filesFd.get(), entry.filename().native()).ok;
}

FileOps::Status removeTrashedEntry(int filesFd, const std::string& name) {
    FileOps::Status status = FileOps::removeAt(filesFd, name);
    struct ::stat st {};
    const bool gone = ::fstatat(filesFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    // The info goes only with its entry: an entry still there keeps it.
    if (gone) {
        const FileOps::Descriptor info(::openat(filesFd, "../info", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (info) ::unlinkat(info.get(), (name + ".trashinfo").c_str(), 0);
        return {};
    }
    if (status.ok) status = {false, FileOps::kChangedWhileRemoving};
    return status;
}

std::optional<Judged> judgeUserTrash() {
    const auto folder = Locations::userTrash();
    if (!folder) return std::nullopt;
    Judged trash{*folder, Locations::isOutsideHome(*folder), {}, {}, {}};
    const auto id = [&](const fs::path& p) -> std::optional<FolderId> {
        struct ::stat st {};
        if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
        return FolderId{st.st_dev, st.st_ino};
    };
    trash.trash = id(*folder);
    trash.files = id(*folder / "files");
    trash.info = id(*folder / "info");
    return trash;
}

FileOps::Descriptor openTrashFolder(const Judged& trash, const char* which, bool make) {
    FileOps::Descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at) return at;
    for (const auto& part : trash.folder.relative_path()) {
        if (part.empty() || part == ".") continue;
        at = openFolderAt(at.get(), part.c_str(), make);
        if (!at) return at;
    }
    if (!asJudged(at.get(), trash.trash, trash.own)) return failedOpen(ESTALE);
    if (!which || !*which) return at;
    return openTrashChild(trash, at.get(), which, make);
}

std::string trashUnreachable(int error) {
    if (error == ELOOP) return "the Trash is reached through a symbolic link";
    if (error == ESTALE) return "the Trash changed since it was checked";
    return std::strerror(error);
}

void removeOrphanedInfo(const Judged& trash) {
    const FileOps::Descriptor folder = openTrashFolder(trash, "");
    if (!folder) return;
    const FileOps::Descriptor files = openTrashChild(trash, folder.get(), "files", false);
    // A files/ folder that is there but not as judged says nothing of what is gone.
    if (!files && errno != ENOENT) return;
    const FileOps::Descriptor info = openTrashChild(trash, folder.get(), "info", false);
    if (!info) return;
    const std::string_view suffix = ".trashinfo";
    for (const auto& child : FileOps::list(info.get())) {
        const std::string& name = child.name;
        if (!S_ISREG(child.status.st_mode) || name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string entry = name.substr(0, name.size() - suffix.size());
        struct ::stat st {};
        const bool gone = !files || (::fstatat(files.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT);
        if (gone) ::unlinkat(info.get(), name.c_str(), 0);
    }
}

bool isHomeTrashEntry(const fs::path& item) {
    const fs::path entry = withoutTrailingSlashes(item.native());
    if (entry.filename().empty()) return false;
    const auto trash = Locations::userTrash();
    if (!trash) return false;
    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(entry.parent_path(), ec);
    return !ec && parent == *trash / "files";
}
}  // namespace Platform::Trash
