// The name changes held with their checks: a rename over a file, a rename away and a delete
// hold the file at the name from their last check through the change (NameChange), and the
// renames that go with them. Defined in namechange.cpp, which tells the protocol. Not part of
// the layer's public interface.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "kernel/files_internal.h"
#include "kernel/holders.h"

namespace pf {

class NameChange;

// rename(from, to) after `change` was acquired on `to`: when no file was there, only while
// still none is (RenameNoReplace: EEXIST when one came meanwhile, acquire again and retry).
// 0 or the errno.
int RenameOver(const std::string& from, const std::string& to, const NameChange& change);
// rename(from, to) that never replaces what is at `to` (EEXIST); on a file system without
// RENAME_NOREPLACE, a plain rename once `to` was seen free. 0 or the errno.
int RenameNoReplace(const std::string& from, const std::string& to);

// A change of the name of a file (a rename over it, a rename away, a delete) held together with
// its last check, as Windows does both at once. While held, on the regular file now at the
// name: the lock an open with delete access takes (an open that denies deleting waits for it
// or is refused, see CreateFileA) and the locks that keep other changes of the file's name
// out (see namechange.cpp, the protocol). Acquire checks, with those held, the opens of the file as
// ReplaceRefused does (the read-only attribute is the caller's) and that the name still names
// the locked file; ERROR_SUCCESS then holds until Release or the end of the object. Nothing
// is held for a name that names no regular file (a missing file, a link, a folder: the rules
// for those are the caller's). A change under way elsewhere is waited for while its process
// runs; a replacement's whose process is stopped is revoked (`temporary`, the number of the
// caller's own temporary beside the name, TemporaryName, tells others which file to delete to
// revoke it; 0 for a change that has none: a delete or a rename cannot be revoked), and a
// holder that cannot be revoked or seen refuses the change with ERROR_SHARING_VIOLATION after
// about a second.
class NameChange {
 public:
  NameChange() = default;
  NameChange(const NameChange&) = delete;
  NameChange& operator=(const NameChange&) = delete;
  ~NameChange() { Release(); }

  // `path` is a Linux path (a final link is not followed); `own` as for ReplaceRefused.
  // `named`, when given, is called once the locks are taken and before the others' are looked
  // for (a replacement names its temporary there); an error it gives is Acquire's.
  DWORD Acquire(const std::string& path, HANDLE own, unsigned temporary = 0,
                const std::function<DWORD()>& named = {});
  void Release();
  // The locked file (device and inode; zero when nothing is held).
  dev_t dev() const { return dev_; }
  ino_t ino() const { return ino_; }
  int fd() const { return fd_; }
  // Whether the locked file is the one Acquire's `own` handle has open.
  bool holdsOwn() const { return fd_ >= 0 && holdsOwn_; }
  // Whether no file was at the name (then nothing is held, and a rename must not replace one
  // that comes meanwhile: RenameOver).
  bool absent() const { return absent_; }

 private:
  // What a step of Acquire found: go on with the next step, look at the name again from the
  // start, or end Acquire with `error`.
  struct Step {
    enum Kind { kGoOn, kAgain, kEnd } kind;
    DWORD error = ERROR_SUCCESS;
  };
  // The steps, in order: taking this process's turn on the file (threads of one process take
  // turns, their record locks do not see each other), opening it, marking it as held (the
  // mark, the change byte, the delete-use byte), then looking at the others that hold it.
  bool TakeTurn(dev_t dev, ino_t ino);
  Step OpenHeld(const std::string& path, dev_t dev, ino_t ino, const OwnOpen& mine);
  DWORD Mark(std::string_view name, unsigned temporary);
  Step WaitForOthers(const std::string& folder, std::string_view name, HolderWait& wait);

  bool absent_ = false;
  bool holdsOwn_ = false;
  int fd_ = -1;
  bool ownFd_ = false;       // fd_ is ours to close (else the caller's handle's)
  bool tookDelete_ = false;  // the delete-access lock was taken here
  bool inTurn_ = false;      // this process's turn on the file (turnDev_, turnIno_) is held
  dev_t turnDev_ = 0;
  ino_t turnIno_ = 0;
  off_t mark_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace pf
