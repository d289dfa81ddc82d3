// The modal automation hook: one process-wide callback that modal loops hand their window
// to, and the record of modals that ended at once with their default answer.
#include <cstring>
#include <deque>
#include <mutex>

#include "kernel/codepage_internal.h"
#include "platform/automation.h"
#include "user/automation_internal.h"

namespace pf {
namespace {

struct AutomationState {
  std::mutex lock;
  PfModalHook hook = nullptr;
  void* user = nullptr;
  std::deque<PfModalRecord> records;
};

AutomationState& State() {
  static AutomationState* s = new AutomationState;  // outlives every static destructor
  return *s;
}

// The record keeps the newest entries only, so that a long run without readers stays small.
constexpr size_t kMaxRecords = 1024;

}  // namespace

bool HasModalHook() {
  AutomationState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.hook != nullptr;
}

bool RunModalHook(HWND hwnd, int kind) {
  AutomationState& s = State();
  PfModalHook hook;
  void* user;
  {
    std::lock_guard<std::mutex> g(s.lock);
    hook = s.hook;
    user = s.user;
  }
  if (!hook) return false;
  hook(hwnd, kind, user);
  return true;
}

void RecordDefaultModal(int kind, LONG_PTR result, const char* title) {
  PfModalRecord r{};
  r.kind = kind;
  r.result = result;
  if (title) {
    size_t limit = sizeof r.title - 1;
    size_t i = SjisCutLength({title, strnlen(title, limit)}, limit);
    memcpy(r.title, title, i);
    r.title[i] = '\0';
  }
  AutomationState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.records.push_back(r);
  while (s.records.size() > kMaxRecords) s.records.pop_front();
}

}  // namespace pf

PF_EXTERN_C PF_API void PfSetModalHook(PfModalHook hook, void* user) try {
  pf::AutomationState& s = pf::State();
  std::lock_guard<std::mutex> g(s.lock);
  s.hook = hook;
  s.user = hook ? user : nullptr;
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API int PfGetModalRecords(PfModalRecord* records, int max) try {
  pf::AutomationState& s = pf::State();
  std::lock_guard<std::mutex> g(s.lock);
  // Without a buffer: only the number waiting, nothing is cleared.
  if (!records || max <= 0) return static_cast<int>(s.records.size());
  int count = 0;
  for (const PfModalRecord& r : s.records) {
    if (count == max) break;
    records[count++] = r;
  }
  s.records.clear();
  return count;
}
PF_BOUNDARY(0)
