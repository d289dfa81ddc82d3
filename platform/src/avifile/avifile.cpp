// The AVI file service's use count.
#include <atomic>

#include "platform/vfw.h"

namespace {
std::atomic<LONG> g_uses{0};
}  // namespace

PF_EXTERN_C PF_API void AVIFileInit(void) { g_uses.fetch_add(1); }

PF_EXTERN_C PF_API void AVIFileExit(void) {
  LONG n = g_uses.load();
  while (n > 0 && !g_uses.compare_exchange_weak(n, n - 1)) {
  }
}

PF_EXTERN_C PF_API LONG PfGetAVIFileUseCount(void) { return g_uses.load(); }
