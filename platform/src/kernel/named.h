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
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "kernel/handles_internal.h"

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
