// Named kernel objects shared between processes: the shared-memory segments behind them and
// the in-process table of names (see named.h for the design).
#include "kernel/handles_internal.h"
#include "kernel/named.h"
#include "kernel/paths_internal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <unordered_map>

namespace pf {
namespace {

constexpr uint32_t kMagic = 0x50465348;  // "PFSH"
constexpr uint32_t kVersion = 1;
constexpr int kMaxHolders = 96;
constexpr size_t kMaxName = 264;

}  // namespace

// A process holding the name; part of the shared header, so of the layer's own namespace (as
// the header is) rather than this file's.
struct Holder {
  int32_t pid;
  int32_t unused;
  uint64_t startTime;
};

struct Header {
  std::atomic<uint32_t> magic;  // stored last by the creator
  uint32_t version;
  uint32_t kind;
  uint32_t unlinked;  // set (under the guard) by whoever unlinks the name
  pthread_mutex_t guard;
  pthread_mutex_t owner;
  uint32_t nameLength;
  char name[kMaxName];
  SharedState state;
  Holder holders[kMaxHolders];
};
static_assert(sizeof(Header) <= SharedSegment::kDataOffset, "the header fits its page");

namespace {

// The start time of a process (field 22 of /proc/<pid>/stat), 0 when it does not exist.
uint64_t ProcessStartTime(int pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "re");
  if (!f) return 0;
  char buf[1024];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  const char* p = strrchr(buf, ')');  // the command name may hold spaces and parentheses
  if (!p) return 0;
  p++;
  // Fields after the name start at field 3 (state); the start time is field 22.
  for (int field = 3; field < 22; field++) {
    while (*p == ' ') p++;
    while (*p && *p != ' ') p++;
  }
  while (*p == ' ') p++;
  uint64_t v = strtoull(p, nullptr, 10);
  return v ? v : 1;
}

uint64_t SelfStartTime() {
  static const uint64_t t = ProcessStartTime(static_cast<int>(getpid()));
  return t;
}

bool HolderAlive(const Holder& h) {
  if (h.pid <= 0) return false;
  if (h.pid == getpid()) return h.startTime == SelfStartTime();
  return ProcessStartTime(h.pid) == h.startTime;
}

// Removes the entries of processes that no longer exist; returns the number left.
int PruneHolders(Header* hdr) {
  int live = 0;
  for (auto& h : hdr->holders) {
    if (h.pid == 0) continue;
    if (HolderAlive(h)) {
      live++;
    } else {
      h = Holder{};
    }
  }
  return live;
}

bool AddHolder(Header* hdr) {
  for (auto& h : hdr->holders) {
    if (h.pid == 0) {
      h.pid = static_cast<int32_t>(getpid());
      h.startTime = SelfStartTime();
      return true;
    }
  }
  return false;
}

void RemoveHolder(Header* hdr) {
  for (auto& h : hdr->holders) {
    if (h.pid == getpid() && h.startTime == SelfStartTime()) {
      h = Holder{};
      return;
    }
  }
}

void LockRobust(pthread_mutex_t* m) {
  int rc = pthread_mutex_lock(m);
  if (rc == EOWNERDEAD) pthread_mutex_consistent(m);
}

void InitRobust(pthread_mutex_t* m) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(m, &a);
  pthread_mutexattr_destroy(&a);
}

void SleepMs(int ms) {
  struct timespec ts = {0, ms * 1000000L};
  nanosleep(&ts, nullptr);
}

// Segments this process holds, let go at exit.
struct LiveSegments {
  std::mutex lock;
  std::set<SharedSegment*> all;
};
LiveSegments& Live() {
  static LiveSegments* live = [] {
    auto* l = new LiveSegments;  // lives for the whole process
    atexit([] {
      auto& ls = Live();
      std::lock_guard<std::mutex> g(ls.lock);
      for (auto* s : ls.all) s->Release();
    });
    return l;
  }();
  return *live;
}

}  // namespace

std::shared_ptr<SharedSegment> SharedSegment::Open(
    const std::string& key, const std::string& name, SharedKind kind, bool create,
    uint64_t dataSize, const std::function<void(SharedState&, pthread_mutex_t*)>& init,
    bool* created) {
  *created = false;
  if (name.size() >= kMaxName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  Live();  // the exit hook is in place before the first segment exists
  // The segment object over a header this process now holds, let go at exit.
  auto adopt = [&key](Header* hdr, int fd) {
    std::shared_ptr<SharedSegment> seg(new SharedSegment);
    seg->header_ = hdr;
    seg->fd_ = fd;
    seg->key_ = key;
    auto& ls = Live();
    std::lock_guard<std::mutex> g(ls.lock);
    ls.all.insert(seg.get());
    return seg;
  };
  for (int attempt = 0; attempt < 100; attempt++) {
    if (create) {
      int fd = shm_open(key.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        uint64_t total = kDataOffset + (kind == SharedKind::kMapping ? dataSize : 0);
        void* p = MAP_FAILED;
        if (ftruncate(fd, static_cast<off_t>(total)) == 0)
          p = mmap(nullptr, kDataOffset, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
          int err = errno;
          shm_unlink(key.c_str());
          close(fd);
          SetErrorFromErrno(err == EFBIG ? ENOMEM : err);
          return nullptr;
        }
        auto* hdr = static_cast<Header*>(p);
        hdr->version = kVersion;
        hdr->kind = static_cast<uint32_t>(kind);
        hdr->unlinked = 0;
        InitRobust(&hdr->guard);
        InitRobust(&hdr->owner);
        hdr->nameLength = static_cast<uint32_t>(name.size());
        memcpy(hdr->name, name.data(), name.size());
        memset(&hdr->state, 0, sizeof hdr->state);
        if (init) init(hdr->state, &hdr->owner);
        AddHolder(hdr);
        hdr->magic.store(kMagic, std::memory_order_release);
        *created = true;
        return adopt(hdr, fd);
      }
      if (errno != EEXIST) {
        SetErrorFromErrno(errno);
        return nullptr;
      }
    }
    int fd = shm_open(key.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == ENOENT) {
        if (create) continue;  // unlinked meanwhile: try to create it again
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
      }
      SetErrorFromErrno(errno);
      return nullptr;
    }
    // Wait (boundedly) for the creator to finish; a creator that died half-way leaves a
    // segment that is never completed: unlink it and start again.
    Header* hdr = nullptr;
    bool ready = false;
    for (int i = 0; i < 2000 && !ready; i++) {
      struct stat st;
      if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= kDataOffset) {
        if (!hdr) {
          void* p = mmap(nullptr, kDataOffset, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
          if (p != MAP_FAILED) hdr = static_cast<Header*>(p);
        }
        if (hdr && hdr->magic.load(std::memory_order_acquire) == kMagic) ready = true;
      }
      if (!ready) SleepMs(1);
    }
    if (!ready) {
      if (hdr) munmap(hdr, kDataOffset);
      close(fd);
      shm_unlink(key.c_str());
      continue;
    }
    LockRobust(&hdr->guard);
    bool stale = false;
    if (!hdr->unlinked && PruneHolders(hdr) == 0) {
      hdr->unlinked = 1;  // nobody holds it any more: make it anew
      shm_unlink(key.c_str());
      stale = true;
    }
    if (hdr->unlinked || stale) {
      pthread_mutex_unlock(&hdr->guard);
      munmap(hdr, kDataOffset);
      close(fd);
      continue;
    }
    DWORD error = 0;
    if (hdr->version != kVersion || hdr->kind != static_cast<uint32_t>(kind))
      error = ERROR_INVALID_HANDLE;
    else if (hdr->nameLength != name.size() || memcmp(hdr->name, name.data(), name.size()) != 0)
      error = ERROR_INVALID_NAME;  // a hash collision of two names: refused, never merged
    else if (kind == SharedKind::kMapping) {
      struct stat st;
      if (fstat(fd, &st) != 0 ||
          static_cast<uint64_t>(st.st_size) < kDataOffset + hdr->state.mappingSize)
        error = ERROR_INVALID_HANDLE;
    }
    if (!error && !AddHolder(hdr)) error = ERROR_TOO_MANY_OPEN_FILES;
    pthread_mutex_unlock(&hdr->guard);
    if (error) {
      munmap(hdr, kDataOffset);
      close(fd);
      SetLastError(error);
      return nullptr;
    }
    return adopt(hdr, fd);
  }
  SetLastError(ERROR_BUSY);
  return nullptr;
}

void SharedSegment::Release() {
  if (released_ || !header_) return;
  released_ = true;
  LockRobust(&header_->guard);
  RemoveHolder(header_);
  if (!header_->unlinked && PruneHolders(header_) == 0) {
    header_->unlinked = 1;
    shm_unlink(key_.c_str());
  }
  pthread_mutex_unlock(&header_->guard);
}

SharedSegment::~SharedSegment() {
  {
    auto& ls = Live();
    std::lock_guard<std::mutex> g(ls.lock);
    ls.all.erase(this);
    Release();
  }
  if (header_) munmap(header_, kDataOffset);
  if (fd_ >= 0) close(fd_);
}

void SharedSegment::Lock() { LockRobust(&header_->guard); }
void SharedSegment::Unlock() { pthread_mutex_unlock(&header_->guard); }
SharedState& SharedSegment::State() { return header_->state; }
pthread_mutex_t* SharedSegment::OwnerMutex() { return &header_->owner; }

std::string_view StripNamespace(const char* name) {
  std::string_view n(name);
  for (std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
    if (n.substr(0, prefix.size()) == prefix) {
      n.remove_prefix(prefix.size());
      break;
    }
  }
  return n;
}

std::string SharedKeyForName(const char* name) {
  std::string_view n = StripNamespace(name);
  if (n.size() >= kMaxName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }
  // FNV-1a over the data folder and the name: one namespace per user and data folder.
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ull;
    }
  };
  mix(DataFolder());
  mix(std::string_view("\0", 1));
  mix(n);
  char key[96];
  snprintf(key, sizeof key, "/imagesuite-%u-%016llx", static_cast<unsigned>(getuid()),
           static_cast<unsigned long long>(h));
  return key;
}

namespace {
struct NamedTable {
  std::mutex lock;
  std::unordered_map<std::string, std::weak_ptr<KernelObject>> objects;
};
NamedTable& Named() {
  static NamedTable* t = new NamedTable;  // lives for the whole process
  return *t;
}
}  // namespace

std::mutex& NamedTableLock() { return Named().lock; }

std::shared_ptr<KernelObject> FindNamed(const std::string& key) {
  auto& t = Named();
  auto it = t.objects.find(key);
  if (it == t.objects.end()) return nullptr;
  auto obj = it->second.lock();
  if (!obj) t.objects.erase(it);
  return obj;
}

void RegisterNamed(const std::string& key, const std::shared_ptr<KernelObject>& obj) {
  obj->namedKey = key;
  Named().objects[key] = obj;
}

void ForgetNamed(KernelObject* obj) {
  if (obj->namedKey.empty()) return;
  auto& t = Named();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(obj->namedKey);
  if (it == t.objects.end()) return;
  auto current = it->second.lock();
  if (current && current.get() != obj) return;         // the name went to another object since
  if (current && HandleCountOf(*current) > 0) return;  // opened again meanwhile
  t.objects.erase(it);
}

size_t NamedObjectCount() {
  auto& t = Named();
  std::lock_guard<std::mutex> g(t.lock);
  return t.objects.size();
}

}  // namespace pf
