// Private header of the kernel area (files, paths, code pages, handles, sync objects, modules,
// registry, profiles); the other areas of the layer include it too. Not part of the public
// interface. Sections below: handle table and shared machinery, UTF-16 code pages, files,
// modules, named objects, waitables, the ini model, the registry store.
#pragma once

// ==== internal ===================================================================
// Shared machinery of the platform layer: the kernel-object handle table, the per-user data
// folder, the mapping between the suite's paths and Linux paths, and Shift-JIS conversion.
// Not part of the layer's public interface.

#include <sys/stat.h>

#include <functional>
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
  // The object's key in the named table (empty: unnamed); its entry goes with the last handle.
  std::string namedKey;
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
// Open handles to one object (read under the handle table's lock).
size_t HandleCountOf(const KernelObject& obj);

// Sets the calling thread's last error from an errno value; returns the error code.
DWORD SetErrorFromErrno(int err);
// A timeout in milliseconds under the tests' time scale (PfSetTimeScale); INFINITE and 0 stay.
DWORD ScaledMilliseconds(DWORD ms);
DWORD ErrnoToError(int err);

// ---- folders ---------------------------------------------------------------------------
// The layer's per-user data folder (Linux path, no trailing slash): $IMAGESUITE_DATA when
// set, else $XDG_DATA_HOME/imagesuite, else ~/.local/share/imagesuite. Created on demand.
std::string DataFolder();
// Sub-folder of the data folder (created on demand): "Windows", "Windows/System", "Temp"...
std::string DataSubfolder(std::string_view name);
// The writable parts of the install folder (the binaries' folder, where the programs keep
// their albums and settings) live per user in the data folder, under the same relative names:
// the folders ALBUM, IMAGE, ITEMIMAGE and DESIGN, the ini files of SYS and the install
// folder's own ini files (names compared without case). `linuxPath` (absolute, normalised)
// inside one of them becomes the same path in the data folder; any other path is kept. The
// first mapping of a process seeds the user's SYS with the shipped ini files it lacks.
std::string UserDataPath(std::string linuxPath);
// A mounted removable medium: its folder (Linux) and whether it is a disc (iso9660, udf).
struct Medium {
  std::string folder;
  bool cdrom = false;
};
// The media of a mount table (/proc/self/mounts format) mounted under /media/<user>/ or
// /run/media/<user>/, in the table's order; odd lines are skipped.
std::vector<Medium> ParseMounts(std::string_view table, std::string_view user);
// The media of the current mount table (PfSetMountTable).
std::vector<Medium> MountedMedia();
// The removable media with their drive letters: the free letters after the drive table's
// highest (C: at least), in the mount table's order. Re-reads the mount table.
struct MediumDrive {
  char letter;
  Medium medium;
};
std::vector<MediumDrive> RemovableDrives();
// The drive type the drive table gives a letter (PfSetDriveType, $IMAGESUITE_DRIVES); 0 when
// it gives none (a mapped drive is then fixed).
UINT DriveTableType(char letter);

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
// Reads a whole regular file, opened without blocking (a FIFO or a device never hangs the
// caller) and checked on the open descriptor. Returns 0 (and the file's status in *status
// when asked), ENOENT when the path names no regular file (missing, a folder, a FIFO, a
// device), EFBIG for a file larger than `cap`, or the errno of a failed open or read.
int ReadRegularFile(const std::string& path, size_t cap, std::string& out,
                    struct stat* status = nullptr);
// What ReplaceFileContents writes: a user's file (pictures, albums), new ones 0666 minus the
// umask, or one of the suite's own (ini, registry), new ones 0600.
enum class FileKind { kUser, kSuite };
// Replaces the file at `path` (Linux) with `bytes` atomically: a temporary file
// ".<name>.<pid>-<n>.tmp~" beside it (mode 0600), written, synced, given the old file's mode
// (a new file its kind's), renamed over the name, then the folder synced. Temporaries of the
// same name left by writers that no longer run are removed first. ERROR_SUCCESS, or the error
// (ERROR_PATH_NOT_FOUND for a missing folder) with the old file as it was and no temporary.
DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, FileKind kind);
// ReplaceFileContents with the contents written through a handle (read and write, others may
// read) on the temporary: `write` answers ERROR_SUCCESS or the error that gives the
// replacement up. With `kept`, a replacement that succeeds gives there a handle (read access,
// others may read) on the file it put at `path`, at its start; it stays that file whatever
// replaces the name afterwards.
DWORD ReplaceFileStreaming(const std::string& path, FileKind kind,
                           const std::function<DWORD(HANDLE)>& write, HANDLE* kept);
// A handle on a regular file that the layer opened itself: `fd` (opened for reading, and for
// writing when `access` has GENERIC_WRITE) is taken over, and closed on failure. The share
// modes of the file's other handles are checked and `share` is held against later opens, as
// CreateFileA does. INVALID_HANDLE_VALUE with the last error on failure.
HANDLE HandleOfDescriptor(int fd, const std::string& path, DWORD access, DWORD share);

// ---- code pages -------------------------------------------------------------------------
// Shift-JIS (CP932) <-> UTF-8. Invalid input fails (returns false) in the strict forms.
bool SjisToUtf8(std::string_view sjis, std::string& out);
bool Utf8ToSjis(std::string_view utf8, std::string& out);
std::string SjisToUtf8Lossy(std::string_view sjis);  // '?' for what cannot be converted
std::string Utf8ToSjisLossy(std::string_view utf8);
bool IsSjisLead(unsigned char c);
// The length of the longest prefix of `s` of at most maxBytes bytes that does not end inside a
// double-byte character; a lead byte without its trail at the end of `s` is left out too.
size_t SjisCutLength(std::string_view s, size_t maxBytes);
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

// ==== sjis ===================================================================
// UTF-16 level of the code-page conversions (internal).

#include <string>
#include <string_view>

namespace pf {
// Each returns false when the input held something that could not be converted; the strict
// forms stop there, the others substitute (U+30FB / U+FFFD / defaultChar) and go on.
bool SjisDecode(std::string_view in, std::u16string& out, bool strict);
bool SjisEncode(std::u16string_view in, std::string& out, bool strict, char defaultChar);
bool Utf8Decode(std::string_view in, std::u16string& out, bool strict);
bool Utf8Encode(std::u16string_view in, std::string& out, bool strict);
}  // namespace pf

// ==== files_internal ===================================================================
// Shared pieces of the file functions (files.cpp, find.cpp, filetime.cpp). Internal.

#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "platform/handles.h"

namespace pf {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 116444736000000000LL;

inline FILETIME ToFileTime(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}
inline uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
// A Linux time to a FILETIME (times before 1601 clamp to 0).
FILETIME TimespecToFileTime(const struct timespec& ts);
struct timespec FileTimeToTimespec(const FILETIME& ft);

// Creation, access and write times of a file (creation = birth time where known).
void StatTimes(int dirfd, const char* path, const struct stat& st, FILETIME* creation,
               FILETIME* access, FILETIME* write);

// The attributes reported for a Linux file of that name and status.
DWORD AttributesOf(const std::string& name, const struct stat& st);

// The last component of a Linux path.
std::string BaseName(const std::string& linuxPath);

// The error for a path that does not exist: ERROR_FILE_NOT_FOUND when its folder exists,
// else ERROR_PATH_NOT_FOUND.
DWORD MissingError(const std::string& linuxPath);

// The platform's wildcard match of one Shift-JIS name ('*', '?', "*.*", trailing ".*"/".").
bool MatchPattern(std::string_view pattern, std::string_view name);

// True when the suite path ends with a separator ('\' or '/', never a trail byte).
bool EndsWithSeparator(LPCSTR suitePath);

// The one way a file function fails: sets the last error and gives the function's failure
// value (`return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);`, FALSE when none is given).
template <class T = BOOL>
T Fail(DWORD error, T failed = T{}) {
  SetLastError(error);
  return failed;
}
// The same with the error of the current errno.
template <class T = BOOL>
T FailErrno(T failed = T{}) {
  return Fail(ErrnoToError(errno), failed);
}

}  // namespace pf

// ==== modules_internal ===================================================================
// Shared between the module, resource and environment areas of the layer. Not public.

#include <string>

#include "platform/types.h"

namespace pf {

// The identity of a module (its link map): null hModule is the main program. Null (with
// ERROR_INVALID_HANDLE set) for a stale or unknown handle.
const void* ModuleKey(HMODULE hModule);
// The identity of the module whose code or data contains `address`, or null.
const void* ModuleKeyOfAddress(const void* address);

// The process environment, read and written under one lock (UTF-8 names and values).
bool EnvGet(const std::string& name, std::string& value);

}  // namespace pf

// ==== pe images ===================================================================
// Programs and libraries of the platform's own file format (PE32 and PE32+) read as data:
// the headers, the resource tree and the resource section rebuilt (peimage.cpp), the data
// modules that map such files (datamodules.cpp) and the resource updates (resupdate.cpp).
// Every offset read from a file is checked against the bytes given. Not public.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources.h"

namespace pf {

struct PeSection {
  uint32_t virtualSize = 0, rva = 0, rawSize = 0, rawOffset = 0;
  size_t header = 0;  // file offset of the section's 40-byte header
};

struct PeImage {
  size_t optional = 0;  // file offset of the optional header
  uint32_t fileAlignment = 0, sectionAlignment = 0;
  size_t resourceEntry = 0;  // file offset of the resource data-directory entry, 0 when none
  uint32_t resourceRva = 0, resourceSize = 0;
  std::vector<PeSection> sections;
};

// A resource type or name: a number or a text (UTF-16 as the file stores it).
struct PeName {
  bool isInt = true;
  WORD id = 0;
  std::u16string text;
};

struct PeResource {
  PeName type, name;
  WORD language = 0;
  size_t offset = 0;  // file offset of the data
  uint32_t size = 0;
};

// Reads the headers of a PE32 or PE32+ file; false for anything else (NE, ELF, short files).
bool ParsePeImage(std::string_view file, PeImage& out);
// The file offset of [rva, rva + size) when it lies inside one section's bytes in the file,
// else SIZE_MAX.
size_t PeFileOffset(std::string_view file, const PeImage& image, uint32_t rva, uint32_t size);
// The resources of the tree in file order (types, names, languages). Entries that point
// outside the resource section or the file, directories met twice and levels below the
// third are left out.
std::vector<PeResource> ReadPeResources(std::string_view file, const PeImage& image);
// A type or name as the A functions take it (MAKEINTRESOURCE, "#123" or Shift-JIS text) and
// give it (a Shift-JIS copy of a text, '?' for what Shift-JIS lacks).
PeName PeNameFromA(LPCSTR s);
std::string PeNameToA(const PeName& name);
// Equal numbers, or texts equal without regard to ASCII case.
bool SamePeName(const PeName& a, const PeName& b);

// One resource to write: type, name, language and bytes.
struct PeEntry {
  PeName type, name;
  WORD language = 0;
  std::string data;
};
// A resource section holding the entries (sorted as the platform's loader expects: texts
// before numbers, texts without regard to ASCII case, numbers and languages rising), for a
// section placed at `rva`.
std::string BuildResourceSection(std::vector<PeEntry> entries, uint32_t rva);
// The platform's image checksum of the file (its own checksum field left out).
uint32_t PeChecksum(std::string_view file, const PeImage& image);

// Data modules: LoadLibraryExA's LOAD_LIBRARY_AS_DATAFILE of a PE file. Their handles have
// the low bit set (library handles never have).
inline bool IsDataModule(HMODULE h) { return (reinterpret_cast<uintptr_t>(h) & 1) != 0; }
// Maps the file (Linux path) read-only; null with ERROR_BAD_EXE_FORMAT when it is not a PE
// file, or the error of opening it.
HMODULE LoadDataModule(const std::string& path);
BOOL FreeDataModule(HMODULE h);
// Resource handles of data modules are above 32 bits (the registry's are not).
inline bool IsDataResource(HRSRC r) { return reinterpret_cast<uintptr_t>(r) > 0xFFFFFFFFu; }
HRSRC FindDataResource(HMODULE h, LPCSTR type, LPCSTR name, WORD language);
HGLOBAL LoadDataResource(HRSRC r);
DWORD SizeofDataResource(HRSRC r);
BOOL EnumDataResourceTypes(HMODULE h, ENUMRESTYPEPROCA proc, LONG_PTR lParam);
BOOL EnumDataResourceNames(HMODULE h, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR lParam);
BOOL EnumDataResourceLanguages(HMODULE h, LPCSTR type, LPCSTR name, ENUMRESLANGPROCA proc,
                               LONG_PTR lParam);

}  // namespace pf

// ==== named ===================================================================
// Named kernel objects shared between processes: one shared-memory segment per name.
// Not part of the layer's public interface.
//
// The segment (shm_open, name "/imagesuite-<uid>-<hash>", the hash taken over the layer's data
// folder and the object's name) starts with a header page: a robust process-shared guard
// mutex over the state, a robust process-shared owner mutex (held by the thread that owns a
// named mutex, so that the kernel reports the owner's death as EOWNERDEAD), the object's
// kind and full name, its state, and the table of the processes that hold it. A mapping's
// memory follows the header page.
//
// Lifetime: every process that holds the object (a handle or a view) has an entry in the
// holder table (pid + process start time, so a reused pid is not mistaken for the holder).
// The last holder to let go unlinks the name. Holders that died without letting go (killed)
// are pruned whenever the object is opened or closed; a name whose holders are all dead is
// stale and is unlinked and made anew by the next create (open fails with
// ERROR_FILE_NOT_FOUND). A stale segment that nobody opens again stays in /dev/shm until
// then. Processes that end normally let go of their segments at exit.

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pf {

enum class SharedKind : uint32_t { kMutex = 1, kEvent = 2, kSemaphore = 3, kMapping = 4 };

// The state of a named object, in the segment, guarded by the segment's guard mutex.
struct SharedState {
  // mutex
  int32_t ownerPid;
  int32_t ownerTid;
  uint32_t recursion;
  int32_t abandoned;  // the owner died without releasing; the next taker is told
  // event
  int32_t signalled;
  int32_t manualReset;
  uint64_t pulseCount;    // PulseEvent calls so far
  uint64_t pulseClaimed;  // the last pulse an auto-reset waiter took
  // semaphore
  int32_t count;
  int32_t maxCount;
  // mapping
  uint64_t mappingSize;
  uint32_t protect;
};

class SharedSegment {
 public:
  // Creates (create = true; opens it when it exists) or opens the segment of `key` for an
  // object of `kind`. `init` fills the state of a new object (and may take the owner mutex
  // for the calling thread). `dataSize` is the size of a new
  // mapping's memory. Sets *created. Null with the last error set on failure:
  // ERROR_INVALID_HANDLE when the name belongs to an object of another kind,
  // ERROR_FILE_NOT_FOUND when opening a name that does not exist.
  static std::shared_ptr<SharedSegment> Open(
      const std::string& key, const std::string& name, SharedKind kind, bool create,
      uint64_t dataSize, const std::function<void(SharedState&, pthread_mutex_t*)>& init,
      bool* created);
  ~SharedSegment();
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  void Lock();  // the guard mutex (a dead holder's lock is recovered)
  void Unlock();
  SharedState& State();
  pthread_mutex_t* OwnerMutex();  // robust, process-shared: held by a named mutex's owner
  int Fd() const { return fd_; }
  static constexpr uint64_t kDataOffset = 4096;  // where a mapping's memory starts

  // Leaves the holder table (and unlinks the name if this was the last holder). Idempotent;
  // run by the destructor and at process exit.
  void Release();

 private:
  SharedSegment() = default;
  struct Header* header_ = nullptr;
  int fd_ = -1;
  std::string key_;
  bool released_ = false;
};

// The shared-memory key of an object name (Shift-JIS); the "Global\" / "Local\" prefix is
// dropped. Empty when the name is too long (ERROR_FILENAME_EXCED_RANGE set).
std::string SharedKeyForName(const char* name);
// The name without its "Global\" / "Local\" prefix (what the segment records).
std::string_view StripNamespace(const char* name);

// The in-process table of named objects, so that one process has one object per name.
// Hold NamedTableLock() around a look-up and the registration that follows it.
std::mutex& NamedTableLock();
std::shared_ptr<KernelObject> FindNamed(const std::string& key);
void RegisterNamed(const std::string& key, const std::shared_ptr<KernelObject>& obj);
// Drops the object's name after its last handle was closed (a name lives as long as a handle
// to its object), unless a handle was opened to it meanwhile.
void ForgetNamed(KernelObject* obj);
// Number of names in the table (tests).
size_t NamedObjectCount();

// Creates (create = true) or opens the named object `name` of type T: the object this process
// already has under that name, else one made by `make` over the name's segment. Sets the last
// error to ERROR_ALREADY_EXISTS for a create that found the object, 0 otherwise; *created tells
// whether a new object was made. Null with the last error set on failure.
template <class T>
std::shared_ptr<T> CreateOrOpenNamed(
    const char* name, SharedKind kind, bool create, uint64_t dataSize,
    const std::function<void(SharedState&, pthread_mutex_t*)>& init,
    const std::function<std::shared_ptr<T>(std::shared_ptr<SharedSegment>)>& make, bool* created) {
  *created = false;
  std::string key = SharedKeyForName(name);
  if (key.empty()) return nullptr;
  std::lock_guard<std::mutex> g(NamedTableLock());
  if (auto existing = FindNamed(key)) {
    auto obj = std::dynamic_pointer_cast<T>(existing);
    if (!obj) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return obj;
  }
  auto seg = SharedSegment::Open(key, std::string(StripNamespace(name)), kind, create, dataSize,
                                 init, created);
  if (!seg) return nullptr;
  auto obj = make(std::move(seg));
  RegisterNamed(key, obj);
  SetLastError(*created || !create ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return obj;
}

}  // namespace pf

// ==== waitable ===================================================================
// Objects that the wait functions can wait on, and the waiting engine behind
// WaitForSingleObject / WaitForMultipleObjects. Not part of the layer's public interface.
//
// How to make something waitable (for example a thread's message queue, so that
// MsgWaitForMultipleObjects can wait on handles plus the queue):
//   1. Derive from pf::Waitable and implement IsReady / TryAcquire (and Undo if TryAcquire
//      consumes something). They are always called with pf::SyncLock() held, so the object's
//      state must be guarded by that lock (objects of other processes add their own lock).
//   2. Whenever the state changes so that a wait may now succeed, call NotifyWaiters() with
//      pf::SyncLock() held: every thread currently waiting on the object wakes and re-checks.
//   3. Wait with pf::WaitForWaitables(objects, waitAll, timeout): the result is WAIT_OBJECT_0 + i,
//      WAIT_ABANDONED_0 + i or WAIT_TIMEOUT, as WaitForMultipleObjects gives it. Resolve handles
//      with pf::LookupWaitable.
// Objects whose state can change without a NotifyWaiters in this process (shared with other
// processes) return true from NeedsPolling(); a wait that includes one re-checks every
// 1..10 ms (doubling back-off) besides waking on local notifications.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// The one lock that guards the state of every waitable object of this process.
std::mutex& SyncLock();

// A thread blocked in a wait: registered with each object it waits on.
struct Waiter {
  std::condition_variable cv;  // waited on with SyncLock()
  bool woken = false;
};

enum class Grant { kNone, kAcquired, kAbandoned };

// Snapshot value meaning "this wait does not take pulses" (wait-all waits).
constexpr uint64_t kNoPulse = ~uint64_t{0};

class Waitable : public KernelObject {
 public:
  // Called once when a wait starts (SyncLock held); the value comes back to IsReady and
  // TryAcquire (an event records its pulse count so that a later PulseEvent releases it).
  virtual uint64_t BeginWait() { return 0; }
  // Would a wait be satisfied now? Changes nothing visible (SyncLock held).
  virtual bool IsReady(uint64_t snapshot) = 0;
  // Satisfies a wait if possible: consumes an auto-reset signal, a semaphore unit, or takes
  // a mutex (SyncLock held).
  virtual Grant TryAcquire(uint64_t snapshot) = 0;
  // Gives back what TryAcquire took (a wait-all that could not take every object).
  virtual void Undo(Grant) {}
  // True when the object's state may change in another process.
  virtual bool NeedsPolling() const { return false; }

  void AddWaiter(Waiter* w);
  void RemoveWaiter(Waiter* w);
  // Wakes every waiter registered now (SyncLock held).
  void NotifyWaiters();
  // Threads blocked on the object now (SyncLock held; tests).
  size_t WaiterCount() const { return waiters_.size(); }

 private:
  std::vector<Waiter*> waiters_;
};

// The waitable object behind a handle; null (and ERROR_INVALID_HANDLE set) otherwise.
std::shared_ptr<Waitable> LookupWaitable(HANDLE h);

// The engine of the wait functions (the calling thread must not hold SyncLock()).
// WAIT_FAILED with ERROR_INVALID_PARAMETER for no objects, more than MAXIMUM_WAIT_OBJECTS,
// or the same object twice in a wait-all.
DWORD WaitForWaitables(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                       DWORD milliseconds);

// Gives up, as abandoned, every mutex the calling thread still owns (its end is near).
// Threads started by the layer call it before their handle is signalled; other threads do
// it from a thread-local destructor.
void AbandonOwnedMutexes();

}  // namespace pf

// ==== ini_parser ===================================================================
// The ini-file model behind the private-profile functions: a file is kept as its lines, each
// with what it means (section header, entry, comment, blank), so that an edit changes only
// the lines it must and every other line (comments, unknown lines) is written back as it was.
// Pure functions over bytes: no file access, no locking. Not part of the public interface.

#include <string>
#include <string_view>
#include <vector>

namespace pf::ini {

enum class LineKind { Blank, Comment, Section, Entry };

struct Line {
  std::string text;  // the line's bytes as in the file, without its line terminator
  LineKind kind = LineKind::Blank;
  std::string name;    // section name or key name, blanks trimmed, as written
  std::string folded;  // `name` folded for comparison (ASCII only, never inside a DBCS char)
  std::string value;   // entry value, blanks trimmed, quotes kept
};

// How the file's bytes hold its text: Shift-JIS as is, or UTF-8 / UTF-16LE after a byte-order
// mark (read into Shift-JIS, written back in the same form with its mark).
enum class Encoding { kAnsi, kUtf8, kUtf16Le };

struct Document {
  std::vector<Line> lines;
  std::string eol = "\r\n";  // the terminator of the file's first line; CRLF for new files
  Encoding encoding = Encoding::kAnsi;
};

// Largest file the profile functions read (bytes); a larger one is refused.
constexpr size_t kMaxFileSize = 32u << 20;
// How long after its file's last change a parsed copy of a profile file is still checked
// against the file's bytes before it serves (longer than the file systems' timestamp steps;
// tests set 0 to see the copies serve at once). Returns the time it replaces.
int64_t SetSettleTime(int64_t ns);

// Splits bytes into lines (LF or CRLF) and classifies each one, after converting a text
// with a UTF-8 or UTF-16LE byte-order mark to Shift-JIS. Never fails.
Document Parse(std::string_view bytes);
// Classifies one line (its text without terminator).
Line MakeLine(std::string text);
// The document's bytes: every line followed by the document's terminator, in its encoding.
std::string Serialize(const Document& doc);

// Trims blanks (space, tab) on both sides.
std::string_view Trim(std::string_view s);
// A value in matching single or double quotes loses them.
std::string StripQuotes(std::string_view value);
// Comparison form of a section or key name: trimmed and ASCII-folded.
std::string Fold(std::string_view name);

// ---- queries (the first section of a name counts; the first entry of a key in it) ----------
// Section names in file order, each name once (case-insensitively).
std::vector<std::string> SectionNames(const Document& doc);
// Index of the first header of the section, or false.
bool FindSection(const Document& doc, std::string_view section, size_t& header);
// Key names of the section in file order, each once; false when the section is missing.
bool KeyNames(const Document& doc, std::string_view section, std::vector<std::string>& out);
// The entry's trimmed value (quotes kept); false when the section or key is missing.
bool FindValue(const Document& doc, std::string_view section, std::string_view key,
               std::string& value);
// The section's entries as "key=value" strings (keys and values trimmed, comments left out);
// false when the section is missing.
bool SectionEntries(const Document& doc, std::string_view section, std::vector<std::string>& out);

// ---- edits (each returns whether the document changed) --------------------------------------
// Names that can be written without changing the meaning of the file: no line breaks, no ']'
// in a section name, no '=' in a key, no key that would read as a comment or header.
bool ValidSectionName(std::string_view section);
bool ValidKeyName(std::string_view key);
bool ValidText(std::string_view text);  // no line breaks
// Replaces the value of the key, or adds the entry after the section's last entry, or adds
// the section at the end of the file.
bool SetValue(Document& doc, std::string_view section, std::string_view key,
              std::string_view value);
// Removes the key's entries from the section.
bool DeleteKey(Document& doc, std::string_view section, std::string_view key);
// Removes every section of that name with all its lines.
bool DeleteSection(Document& doc, std::string_view section);
// Replaces the section's lines by `entries` (one line each), creating the section if needed.
bool ReplaceSection(Document& doc, std::string_view section,
                    const std::vector<std::string>& entries);

}  // namespace pf::ini

// ==== registry_store ===================================================================
// The registry's tree and its file format (internal). The file is ASCII text:
//
//   IMAGESUITE-REGISTRY 1
//   K "HKEY_CURRENT_USER\Software\Maker" 01DA1234567890AB     a key and its last write time
//   V "Path" 1 "C:%5CProgram%20Files%00"                      a value of that key: name, type,
//                                                              data
//
// Inside quotes every byte below 0x20, from 0x7F up, and '%', '"', '\' is written %XX, so
// Shift-JIS names and binary data survive as bytes and '\' only ever separates key names.
// An empty value name is the key's default value. Keys come before their values and their
// sub-keys; a key line also creates the keys above it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pf::reg {

struct Value {
  std::string name;  // as first set
  DWORD type = 0;
  std::string data;
};

struct Key {
  std::string name;                                      // as created
  uint64_t lastWrite = 0;                                // FILETIME, 100 ns since 1601
  std::map<std::string, std::unique_ptr<Key>> children;  // by folded name
  std::vector<Value> values;                             // in the order first set
};

enum Root { kLocalMachine, kCurrentUser, kUsers, kRootCount };
extern const char* const kRootNames[kRootCount];

struct Store {
  Key roots[kRootCount];
};

// Limits: the longest key name, value name, value data and file the registry keeps, and the
// deepest key.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxValueData = 16u << 20;
constexpr size_t kMaxFileSize = 256u << 20;
constexpr size_t kMaxDepth = 512;

// Reads a registry file. Lines that do not parse are skipped; returns false when the first
// line is not the format's header (the store is then empty).
bool ParseStore(std::string_view bytes, Store& store);
std::string SerializeStore(const Store& store);

// Comparison form of a key or value name (ASCII letters folded, never in a DBCS char).
std::string FoldName(std::string_view name);

}  // namespace pf::reg

// ==== process ===================================================================
// Starting programs (process.cpp), shared with the shell's ShellExecuteA and help. Internal.

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pf {

// The arguments of a command line (UTF-8) by the platform's rules (process.h).
std::vector<std::string> SplitCommandLine(std::string_view utf8);
// The suite program a bare name ("X.EXE", "x") names in the binaries' folder or the module
// search folders (Linux path), or empty.
std::string FindSuiteProgram(const std::string& sjisName);
// The binaries' folder, then the module search folders (modules.cpp).
std::vector<std::string> ModuleSearchFolders();
// The binaries' folder: the layer's own folder (a real path; empty when unknown).
const std::string& LayerFolder();
// True when the Linux file is a suite program (it lies in one of those folders).
bool IsSuiteProgram(const std::string& linuxPath);

struct StartRequest {
  std::string program;            // Linux path, or a bare name looked up in $PATH
  std::vector<std::string> argv;  // argv[0] included (UTF-8)
  std::string folder;             // working folder (Linux), empty: the caller's
  const std::vector<std::string>* environment = nullptr;  // null: the caller's
  bool suiteLibraries = false;  // a program outside the binaries' folder finds them
};
// Starts the program; a process object's handle, or null with the last error set.
HANDLE StartProcess(const StartRequest& request);
// Starts a helper program of the desktop (xdg-open) and lets it run: reaped when it ends.
// 0 or the errno of the start.
int StartDetached(const std::string& program, const std::vector<std::string>& argv);
// Runs a helper program to its end and keeps what it writes to its output (at most 64 KiB).
// Its exit status, or -1 when it could not start.
int RunCaptured(const std::string& program, const std::vector<std::string>& argv,
                std::string& output);

}  // namespace pf

// ==== aliases ===================================================================
// Shift-JIS aliases of Linux names without a Shift-JIS form (aliases.cpp). Internal.

#include <map>
#include <string>
#include <string_view>

namespace pf {

// True when the UTF-8 name converts to Shift-JIS as it is.
bool HasSjisForm(std::string_view utf8);
// The aliases of the folder's names that need one (UTF-8 name -> Shift-JIS alias).
std::map<std::string, std::string> FolderAliases(const std::string& folder);
// The Shift-JIS form of a name of the folder: its conversion, else its alias.
std::string SjisName(const std::string& folder, const std::string& name);
// The name of the folder whose alias is `utf8Alias` (compared without case), or empty.
std::string NameOfAlias(const std::string& folder, std::string_view utf8Alias);
// linuxPath from byte `from` on (components separated by '/') in Shift-JIS, each component
// without a Shift-JIS form as its alias.
std::string SjisPath(std::string_view linuxPath, size_t from);

}  // namespace pf
