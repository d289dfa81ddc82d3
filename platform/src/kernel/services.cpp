// Small kernel services: the process error mode, the handle count of old runtimes and the
// time scale of tests.
#include <atomic>

#include "kernel/handles_internal.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/layer.h"
#include "platform/sync.h"

namespace pf {
namespace {
std::atomic<UINT> g_errorMode{0};
std::atomic<DWORD> g_timeScale{1};
}  // namespace

DWORD ScaledMilliseconds(DWORD ms) {
  DWORD scale = g_timeScale.load(std::memory_order_relaxed);
  if (ms == INFINITE || ms == 0 || scale <= 1) return ms;
  return ms / scale ? ms / scale : 1;
}

}  // namespace pf

PF_EXTERN_C PF_API UINT SetErrorMode(UINT uMode) { return pf::g_errorMode.exchange(uMode); }

PF_EXTERN_C PF_API UINT SetHandleCount(UINT uNumber) { return uNumber; }

PF_EXTERN_C PF_API DWORD PfSetTimeScale(DWORD factor) {
  return pf::g_timeScale.exchange(factor ? factor : 1);
}
