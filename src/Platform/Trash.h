#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/FileOps.h"

// The freedesktop Trash (files/ and info/), our own code: Qt's moveToTrash
// writes an unencoded Path= and may "trash" into the working folder.
namespace Platform::Trash {
struct Result {
    bool ok = false;
    std::string error;                  // why it could not be trashed
    std::filesystem::path trashedPath;  // where the item now lies
};

// Moves the item into the home Trash, or, when it lies on another file system,
// into that volume's .Trash-<uid>; never copies. The folder holding it is found by
// its path with links resolved.
Result moveToTrash(const std::filesystem::path& item);
// The same for the entry `name` of a folder already open, which stands at `itemPath`
// (written to the .trashinfo): the move happens in that very folder.
Result moveToTrash(int folderFd, const std::string& name, const std::filesystem::path& itemPath);

// Deletes one entry of a Trash files/ folder; its .trashinfo goes only once the entry
// is gone.
bool removeTrashedEntry(const std::filesystem::path& entryInFiles);
// The same for the entry `name` of the files/ folder already open.
FileOps::Status removeTrashedEntry(int filesFd, const std::string& name);

// What a folder was when it was judged.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId&) const = default;
};
// A Trash as judged: where it is, whether it must be the user's own (one outside the
// home), and what its folders were then (those that were there).
struct Judged {
    std::filesystem::path folder;
    bool own = false;
    std::optional<FolderId> trash, files, info;
};
// The user's Trash as Locations::userTrash judges it now; nothing where there is none.
std::optional<Judged> judgeUserTrash();
// Opens a folder of a judged Trash ("" for the Trash itself, "files" or "info") with no
// link anywhere on the way, making the missing ones (0700) when `make`. Not open, with
// errno set, where anything on the way is a link (ELOOP), or where a folder is not the
// one judged or, for one that must be, not the user's own (ESTALE).
FileOps::Descriptor openTrashFolder(const Judged& trash, const char* which, bool make = false);
// The text for a folder of the Trash that failed to open so.
std::string trashUnreachable(int error);

// Deletes the .trashinfo files of that Trash whose entry in files/ is gone.
void removeOrphanedInfo(const Judged& trash);

// Whether the item is an entry of the user's own Trash (its files/ folder),
// whichever way its folders are written.
bool isHomeTrashEntry(const std::filesystem::path& item);
}  // namespace Platform::Trash
