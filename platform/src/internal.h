// Shared machinery of the platform layer: the kernel-object handle table, the per-user data
// folder, the mapping between the suite's paths and Linux paths, and Shift-JIS conversion.
// Not part of the layer's public interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pf {

// ---- kernel objects -------------------------------------------------------------------
// Every object behind a HANDLE (files, events, mutexes, semaphores, threads, mappings, find
// searches...) derives from KernelObject. Handle values are multiples of 4 and never reused
// within a process, so a stale handle is always detected.
struct KernelObject {
  virtual ~KernelObject() = default;
  // Called when the last handle to the object is closed; the object may still be
  // referenced by code that holds a shared_ptr.
  virtual void OnLastClose() {}
  // The Linux file descriptor behind the object (an open file), -1 when there is none. File
  // mappings of a file handle map this descriptor.
  virtual int PosixFd() const { return -1; }
  // Open handles to the object; kept by the handle table under its lock.
  size_t handleCount = 0;
};

HANDLE NewHandle(std::shared_ptr<KernelObject> obj);
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> Lookup(HANDLE h) {
  return std::dynamic_pointer_cast<T>(LookupHandle(h));
}
// Removes the handle; false (and ERROR_INVALID_HANDLE) when it is not open.
bool CloseHandleEntry(HANDLE h);
// Number of open kernel handles (tests).
size_t OpenHandleCount();

// Sets the calling thread's last error from an errno value; returns the error code.
DWORD SetErrorFromErrno(int err);
DWORD ErrnoToError(int err);

// ---- folders ---------------------------------------------------------------------------
// The layer's per-user data folder (Linux path, no trailing slash): $IMAGESUITE_DATA when
// set, else $XDG_DATA_HOME/imagesuite, else ~/.local/share/imagesuite. Created on demand.
std::string DataFolder();
// Sub-folder of the data folder (created on demand): "Windows", "Windows/System", "Temp"...
std::string DataSubfolder(std::string_view name);
// Forget cached folders and drive tables (tests that change the environment).
void ResetFolderCache();
// Exclusive lock between processes, held for the object's lifetime, on the file `name` in the
// data folder (a read-modify-write of a shared file). Works unlocked if the file cannot open.
class DataFolderLock {
 public:
  explicit DataFolderLock(std::string_view name);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  int fd_ = -1;
};
// Writes all of `bytes` to fd, retrying short writes and EINTR; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);
// Appends what fd holds from its position to its end to `out`, retrying EINTR. Returns 0, the
// errno of a failed read, or EFBIG when `out` would grow past `cap` bytes.
int ReadAll(int fd, size_t cap, std::string& out);

// ---- code pages -------------------------------------------------------------------------
// Shift-JIS (CP932) <-> UTF-8. Invalid input fails (returns false) in the strict forms.
bool SjisToUtf8(std::string_view sjis, std::string& out);
bool Utf8ToSjis(std::string_view utf8, std::string& out);
std::string SjisToUtf8Lossy(std::string_view sjis);  // '?' for what cannot be converted
std::string Utf8ToSjisLossy(std::string_view utf8);
bool IsSjisLead(unsigned char c);
// ASCII-only case fold of a Shift-JIS string, never touching a trail byte.
std::string SjisFoldCase(std::string_view s);
// The value of a hexadecimal digit (either case), -1 for any other character.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ---- paths -------------------------------------------------------------------------------
// Turns a path of the suite (Shift-JIS, drive letter, '\' or '/') into an absolute, lexically
// normalised Linux path (UTF-8). Relative paths are taken from the current folder; a path
// without a drive is on C:, which is the Linux root unless the drive table says otherwise.
// Fails with ERROR_INVALID_NAME / ERROR_INVALID_DRIVE / ERROR_BAD_PATHNAME set.
bool ToLinuxPath(LPCSTR path, std::string& out);
// As ToLinuxPath, then resolves each existing component case-insensitively (ASCII folding)
// when the exact name is missing. The last component may not exist (it keeps its spelling).
bool ResolvePath(LPCSTR path, std::string& out);
// A Linux path (UTF-8) back to the suite's form: drive letter, backslashes, Shift-JIS.
std::string ToSuitePath(std::string_view linuxPath);
// The components of a Shift-JIS path split at '\\' and '/' (never at a trail byte); empty
// components are kept or dropped.
std::vector<std::string> SplitSjisPath(std::string_view path, bool keepEmpty = true);

}  // namespace pf
