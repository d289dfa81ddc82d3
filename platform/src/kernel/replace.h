// The one replacement of a file's contents (replace.cpp): written beside the file, synced,
// renamed over it under a name change's hold (namechange.h). Not part of the layer's public
// interface.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace pf {

// The one replacement of a file (Linux path) by new contents, which every writer of the
// layer and the suite goes through (PfReplaceFileContents, PfReplaceFileStream, the ini files
// and the registry): the new file is written beside the target while it has no name (where
// the file system allows; else as ".<name>.<pid>-<n>.tmp~" from the start), synced, given the
// old file's mode (a new file its kind's), named ".<name>.<pid>-<n>.tmp~" and renamed over
// the target under a NameChange on it, then the folder is synced. A final symbolic link is
// followed: the file it names is replaced and the link stays (a dangling link is replaced
// itself; a link that cannot be followed, a loop or a name too long, refuses with the reason).
// The rules of MoveFileExA hold: a read-only file or a folder is refused with
// ERROR_ACCESS_DENIED, a file that an open (of any process) holds without sharing delete with
// ERROR_SHARING_VIOLATION, checked before the write and again under the hold. A writer that
// another revoked while it stood stopped (its temporary's name deleted) checks and renames
// again. The writer keeps its new file locked (the keep lock) until the rename, so no sweep
// takes it; no write lists the folder (PfRemoveStaleTemporaries sweeps what a killed writer
// left). ERROR_SUCCESS, or the error (ERROR_PATH_NOT_FOUND for a missing folder) with the old
// file as it was and no temporary.
enum class FileKind { kUser, kSuite };
struct Replacing {
  FileKind kind =
      FileKind::kSuite;    // a user's file (new ones 0666 minus the umask) or the suite's (0600)
  std::string_view bytes;  // the contents, unless `write` writes them:
  std::function<DWORD(HANDLE)> write;  // through a handle (read and write, others may read)
                                       // on the new file; ERROR_SUCCESS or the error
  HANDLE own = nullptr;          // the caller's handle on the file replaced: its opens do not count
  bool ownFile = false;          // a save in place: the name must still name own's file, else
                                 // ERROR_FILE_INVALID (another program put another file there)
  std::function<DWORD()> check;  // run under the hold just before the rename: ERROR_SUCCESS
                                 // or the error that gives the replacement up
  HANDLE* kept = nullptr;  // a handle (read access, sharing reads) on the new file, made before
                           // it has the name; it stays that file whatever replaces the name
  struct stat* written = nullptr;  // the new file's status
  const mode_t* mode = nullptr;    // the new file's mode (else the old file's, or its kind's)
};
DWORD Replace(const std::string& path, const Replacing& how);
// Replace with bytes in memory.
DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, FileKind kind);
// Tests: a function the replacements call under the hold just before the rename, and just
// after it (a test stops its process there); null for none.
enum class ReplaceStage { kBeforeRename, kAfterRename };
void SetReplaceHook(void (*hook)(ReplaceStage));
}  // namespace pf
