// COM basics: per-thread initialisation, object creation and the task allocator.
#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "com/com_internal.h"
#include "shell/shell_internal.h"

// Counts COM initialisation per thread, hands out task memory and creates objects by class id.
// CoCreateInstance needs a live initialisation on the calling thread; it tries the built-in class
// table first and otherwise asks CoGetClassObject for a class factory. The CoTaskMem functions and
// the IMalloc object from CoGetMalloc run through the same helpers and block table, guarded by
// g_allocLock, so a block from one route may be resized or freed through the other.
PF_EXTERN_C PF_API const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_IMalloc = {
    0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_IPersist = {
    0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_IPersistFile = {
    0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

// ---- initialisation ------------------------------------------------------------------------

struct ThreadCom {
  int count = 0;       // successful initialisations not yet ended
  bool multi = false;  // the apartment kind of the first one
};
thread_local ThreadCom t_com;

// ---- task allocator ------------------------------------------------------------------------

// Live blocks and their requested sizes, so that GetSize and DidAlloc answer exactly and a
// foreign pointer is never touched.
std::mutex g_allocLock;
std::unordered_map<void*, SIZE_T>& Blocks() {
  static auto* blocks = new std::unordered_map<void*, SIZE_T>;  // outlives static destructors
  return *blocks;
}

// A request for 0 bytes still gets a distinct one-byte block, recorded with size 0, so null means
// only that memory ran out.
void* TaskAlloc(SIZE_T cb) {
  void* p = std::malloc(cb ? cb : 1);
  if (!p) return nullptr;
  std::lock_guard<std::mutex> g(g_allocLock);
  Blocks()[p] = cb;
  return p;
}

void TaskFree(void* pv) {
  if (!pv) return;
  {
    std::lock_guard<std::mutex> g(g_allocLock);
    // The entry goes before the memory does: once freed, the address may be handed to another
    // thread at once, and a later erase would remove that thread's new entry.
    if (Blocks().erase(pv) == 0) return;  // not ours
  }
  std::free(pv);
}

// Null pv allocates and size 0 frees, returning null. A pointer missing from the table is refused
// with null and left alone.
void* TaskRealloc(void* pv, SIZE_T cb) {
  if (!pv) return TaskAlloc(cb);
  if (cb == 0) {
    TaskFree(pv);
    return nullptr;
  }
  // Held across realloc, because a moved block gives up its old address; another thread that
  // receives it must wait to record it until the old entry is gone.
  std::lock_guard<std::mutex> g(g_allocLock);
  auto it = Blocks().find(pv);
  if (it == Blocks().end()) return nullptr;
  void* q = std::realloc(pv, cb);
  if (!q) return nullptr;  // the old block stays valid
  // Erase first: realloc may return the same address, and erasing after the insert would then drop
  // the new entry.
  Blocks().erase(it);
  Blocks()[q] = cb;
  return q;
}

// The IMalloc face of the helpers above. Its one instance is static, so reference counts are
// constant and Release destroys nothing.
struct TaskMalloc final : IMalloc {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMalloc)) {
      *ppv = static_cast<IMalloc*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  void* STDMETHODCALLTYPE Alloc(SIZE_T cb) override { return TaskAlloc(cb); }
  void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) override { return TaskRealloc(pv, cb); }
  void STDMETHODCALLTYPE Free(void* pv) override { TaskFree(pv); }
  SIZE_T STDMETHODCALLTYPE GetSize(void* pv) override {
    if (!pv) return static_cast<SIZE_T>(-1);
    std::lock_guard<std::mutex> g(g_allocLock);
    auto it = Blocks().find(pv);
    // Answers the size asked for, not the room malloc gave: a block from Alloc(0) reports 0. Null
    // and unknown pointers give -1.
    return it == Blocks().end() ? static_cast<SIZE_T>(-1) : it->second;
  }
  int STDMETHODCALLTYPE DidAlloc(void* pv) override {
    // Three answers: -1 for null, 1 for a live block of this allocator, 0 for any other pointer.
    if (!pv) return -1;
    std::lock_guard<std::mutex> g(g_allocLock);
    return Blocks().count(pv) ? 1 : 0;
  }
  void STDMETHODCALLTYPE HeapMinimize() override {}
};
TaskMalloc g_taskMalloc;

// ---- classes the layer provides ------------------------------------------------------------

struct ClassEntry {
  const CLSID* clsid;
  HRESULT (*create)(REFIID riid, void** ppv);
};
const ClassEntry kClasses[] = {
    {&CLSID_ShellLink, pf::shell::CreateShellLink},
};

}  // namespace

bool pf::com::IsComInitialized() { return t_com.count > 0; }

PF_EXTERN_C PF_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) try {
  if (pvReserved) return E_INVALIDARG;
  // Multithreaded is the absence of the apartment bit, so other flags do not affect the kind.
  bool multi = (dwCoInit & COINIT_APARTMENTTHREADED) == 0;
  if (t_com.count > 0) {
    // A refused change of kind is not counted, so it must not be paired with CoUninitialize; the
    // S_FALSE case below is counted and must be.
    if (t_com.multi != multi) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
  }
  t_com.count = 1;
  t_com.multi = multi;
  return S_OK;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT CoInitialize(LPVOID pvReserved) try {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API void CoUninitialize(void) try {
  // Surplus calls are ignored, since a negative count would swallow the next initialisation. At 0
  // the thread may choose either kind anew.
  if (t_com.count > 0) --t_com.count;
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
                                            DWORD dwClsContext, REFIID riid, LPVOID* ppv) try {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (t_com.count <= 0) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  // Built-in classes come before the registry, need no entry there and refuse aggregation.
  for (const auto& c : kClasses)
    if (IsEqualCLSID(rclsid, *c.clsid))
      return pUnkOuter ? CLASS_E_NOAGGREGATION : c.create(riid, ppv);
  // An aggregated object hands out its inner IUnknown only.
  if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory served this one creation; this drops the reference CoGetClassObject returned,
  // whether or not the creation succeeded.
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API LPVOID CoTaskMemAlloc(SIZE_T cb) { return TaskAlloc(cb); }
PF_EXTERN_C PF_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return TaskRealloc(pv, cb); }
PF_EXTERN_C PF_API void CoTaskMemFree(LPVOID pv) { TaskFree(pv); }

PF_EXTERN_C PF_API HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc) try {
  if (!ppMalloc) return E_INVALIDARG;
  if (dwMemContext != MEMCTX_TASK) {
    *ppMalloc = nullptr;
    return E_INVALIDARG;
  }
  *ppMalloc = &g_taskMalloc;
  // No AddRef is needed for the static allocator, and a caller's Release on it is harmless.
  return S_OK;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)
