// The process-wide progress range.
#include "formatrouter.h"

#include <atomic>

namespace {
// Read by every progress sender of every thread; an atomic keeps the reads whole.
std::atomic<SHORT> g_progressRange{PROGRESS_RANGE_DEFAULT};
}  // namespace

SHORT DIB_GetProgressRange(void) { return g_progressRange.load(std::memory_order_relaxed); }

SHORT DIB_SetProgressRange(SHORT range) {
  if (range == 0) range = PROGRESS_RANGE_DEFAULT;
  return g_progressRange.exchange(range, std::memory_order_relaxed);
}
