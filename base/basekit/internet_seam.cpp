// The internet calls of memory files, resolved by name at first use.
#include "internet_seam.h"
#include "internet_seam_internal.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace basekit {

namespace {

BOOL MissingRead(HINTERNET, LPVOID, DWORD, LPDWORD read) {
  if (read) *read = 0;
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

BOOL MissingWrite(HINTERNET, LPCVOID, DWORD, LPDWORD written) {
  if (written) *written = 0;
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

DWORD MissingSeek(HINTERNET, LONG, PLONG, DWORD, DWORD_PTR) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return 0xFFFFFFFFu;
}

InternetSeam g_byName;
std::once_flag g_lookup;
std::atomic<const InternetSeam*> g_override{nullptr};

template <typename F>
F Lookup(const char* name, F fallback) {
  // This searches what the process has already loaded and loads no library itself.
  void* sym = dlsym(RTLD_DEFAULT, name);
  return sym != nullptr ? reinterpret_cast<F>(sym) : fallback;
}

}  // namespace

const InternetSeam& Internet() {
  if (const InternetSeam* seam = g_override.load(std::memory_order_acquire)) return *seam;
  // The lookup runs once, so a library loaded after it is not noticed and the stubs stay in force.
  // An installed override returns before this point and leaves the lookup for later.
  std::call_once(g_lookup, [] {
    g_byName.readFile = Lookup("InternetReadFile", &MissingRead);
    g_byName.writeFile = Lookup("InternetWriteFile", &MissingWrite);
    g_byName.setFilePointer = Lookup("InternetSetFilePointer", &MissingSeek);
  });
  return g_byName;
}

}  // namespace basekit

PF_EXTERN_C PF_API void BASEKIT_SetInternetSeam(const InternetSeam* seam) {
  // The release store pairs with the acquire load in Internet(), so fields filled in before this
  // call are visible there. Just the pointer is kept: the seam must outlive its use.
  basekit::g_override.store(seam, std::memory_order_release);
}
