// The window core's side of the desktop session: handles from the session's counter, the
// records of this process's top-level windows, messages and window operations to and from
// other processes (with the checks on what another process may send), PfAllowCrossProcessMessage.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "shell/shell_internal.h"
#include "user/winsys.h"
#include "windows.h"

namespace pf {
namespace win {

namespace {
constexpr uint32_t kLocalHandles = 0xFFFFFFFF;  // no session: the process counts on its own

// A window handle carried as 32 bits, back to its pointer form (HWND_TOPMOST is -1).
HWND WireHwnd(uint32_t h) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(h)));
}
}  // namespace

uint32_t NewHandle() {
  auto& s = Sys();
  const pid_t self = getpid();
  if (s.handleTaker != self) {  // the rest of a block its parent took is the parent's
    s.handleTaker = self;
    if (s.handleEnd != kLocalHandles) s.handleEnd = 0;
  }
  if (s.handleEnd != kLocalHandles && s.nextHandle >= s.handleEnd) {
    uint32_t first, count;
    if (session::HandleBlock(&first, &count)) {
      s.nextHandle = first;
      s.handleEnd = first + 2 * count;
    } else if (session::Joined() || session::NoRoom()) {
      return 0;  // the session handed out every handle, or has no room for this process
    } else {
      s.handleEnd = kLocalHandles;
    }
  }
  uint32_t h = s.nextHandle;
  s.nextHandle += 2;
  return h;
}

uint32_t NewWindowHandle(bool shared) {
  // A handle passed over is one whose place in the session's index a live window of another
  // handle holds: each holds one place, so the tries end.
  for (size_t tries = 0; tries <= session::kMaxWindowRecords; tries++) {
    const uint32_t h = NewHandle();
    if (!h) break;
    if (!shared) return h;
    const session::Reserved r = session::Reserve(h);
    if (r == session::Reserved::kYes || r == session::Reserved::kNoSession) return h;
    if (r == session::Reserved::kFull) break;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

void PublishWindow(Window* w) {
  if (w->desktop || w->messageOnly) return;
  session::WindowRecord r;
  r.handle = w->handle;
  r.tid = w->tid;
  r.parent = w->foreignParent ? w->foreignParent : w->parent;
  r.owner = w->owner;
  r.style = w->style;
  r.exStyle = w->exStyle;
  r.id = static_cast<int32_t>(w->id);
  r.rect = WindowRectScreen(w);
  r.client = ClientRectScreen(w);
  r.z = w->z;
  if (w->cls) CopyText(w->cls->name, r.cls, sizeof r.cls);
  CopyText(w->text, r.title, sizeof r.title);
  session::Publish(r);
}

void WithdrawWindow(Window* w) { session::Withdraw(w->handle); }

void RestackWindow(Window* w) {
  if (w->parent || w->messageOnly || w->desktop) return;
  auto& list = Sys().topLevel;
  auto it = std::find(list.begin(), list.end(), w->handle);
  if (it == list.end()) return;
  if (it == list.begin()) {
    w->z = session::RaiseZ();
  } else {
    Window* above = Find(ToHwnd(*(it - 1)));
    Window* below = it + 1 != list.end() ? Find(ToHwnd(*(it + 1))) : nullptr;
    double a = above ? above->z : 0;
    w->z = below ? (a + below->z) / 2 : a - 1;
  }
  PublishWindow(w);
}

bool RemoteRecord(HWND hwnd, session::WindowRecord* out) {
  uint32_t h = FromHwnd(hwnd);
  if (h && session::Lookup(h, out)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

std::vector<HWND> SessionTopLevels() {
  Guard g;
  return SessionTopLevelsLocked();
}

std::vector<HWND> SessionTopLevelsLocked() {
  std::vector<HWND> v;
  std::set<uint32_t> listed;
  for (auto& r : session::TopLevels()) {
    v.push_back(ToHwnd(r.handle));
    listed.insert(r.handle);
  }
  for (uint32_t h : Sys().topLevel)  // windows without a record (no session)
    if (Window* w = Find(ToHwnd(h)); w && !w->foreignParent && !listed.count(h))
      v.push_back(ToHwnd(h));
  return v;
}

bool RemoteMessage(const session::WindowRecord& target, session::Op op, UINT msg, WPARAM wParam,
                   LPARAM lParam, UINT flags, DWORD timeout, LRESULT* result) {
  *result = 0;
  session::Request r;
  r.op = op;
  r.hwnd = target.handle;
  r.msg = msg;
  r.wParam = wParam;
  r.lParam = lParam;
  r.flags = flags;
  r.timeout = timeout;
  HGLOBAL drop = nullptr;
  if (msg == WM_DROPFILES) {
    drop = reinterpret_cast<HGLOBAL>(wParam);
    const void* p = GlobalLock(drop);
    size_t n = p ? shell::DropBlockLength(p, GlobalSize(drop)) : 0;
    if (n) r.data.assign(static_cast<const char*>(p), n);
    if (p) GlobalUnlock(drop);
    if (!n) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    r.wParam = 0;
  } else if (msg == WM_SETTINGCHANGE && lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    r.data.assign(text, strnlen(text, session::kMaxData - 1));
    r.lParam = 1;  // text follows
  }
  session::Reply reply;
  bool ok = session::Call(target.member, r, &reply);
  *result = static_cast<LRESULT>(reply.result);
  if (ok && drop) GlobalFree(drop);  // the receiver holds its own copy
  return ok;
}

namespace {

session::Reply Fail(DWORD error) {
  session::Reply r;
  r.error = error;
  return r;
}

session::Reply ServeMessage(pid_t from, session::Request& r) {
  HWND hwnd = ToHwnd(r.hwnd);
  bool allowed;
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w || w->desktop) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    allowed = session::AllowedFromOtherProcess(r.msg, w->cls && w->cls->crossProcess.count(r.msg));
  }
  if (!allowed) {
    // A registered message is how programs ask windows they do not know (the suite's
    // "IPI_IsWindow" sent to every top-level window, tooltips included): refused, it answers 0,
    // which is the answer of a window that does not take it. Only a system message refused is
    // worth telling (a sender that hands another process a message it cannot carry).
    if (r.msg < 0xC000)
      fprintf(stderr, "platform: message 0x%04X from process %d to window 0x%08X refused\n", r.msg,
              static_cast<int>(from), r.hwnd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  WPARAM wParam = static_cast<WPARAM>(r.wParam);
  LPARAM lParam = static_cast<LPARAM>(r.lParam);
  HGLOBAL block = nullptr;
  if (r.msg == WM_DROPFILES) {
    size_t n = shell::DropBlockLength(r.data.data(), r.data.size());
    if (!n) return Fail(ERROR_INVALID_PARAMETER);
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
      GlobalFree(block);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    memcpy(p, r.data.data(), n);
    GlobalUnlock(block);
    wParam = reinterpret_cast<WPARAM>(block);
  } else if (r.msg == WM_SETTINGCHANGE) {
    if (r.lParam && r.op == session::Op::kPost) return Fail(ERROR_MESSAGE_SYNC_ONLY);
    lParam = r.lParam ? reinterpret_cast<LPARAM>(r.data.c_str()) : 0;
  }
  session::Reply reply;
  LRESULT result = 0;
  bool ok;
  if (r.op == session::Op::kPost) {
    ok = PostMessageA(hwnd, r.msg, wParam, lParam) != FALSE;
  } else {
    // A notification is carried out as a send: its sender does not wait, and marshalled data
    // must live until the window has handled it.
    DWORD timeout = r.op == session::Op::kNotify ? INFINITE : r.timeout;
    ok = SendLocal(hwnd, r.msg, wParam, lParam, r.flags, timeout, false, &result);
  }
  if (!ok) {
    reply.error = GetLastError();
    if (block && reply.error != ERROR_TIMEOUT) GlobalFree(block);
    return reply;
  }
  reply.ok = 1;
  reply.result = result;
  return reply;
}

}  // namespace

session::Reply ServeRequest(pid_t from, session::Request& r) {
  if (r.op == session::Op::kSend || r.op == session::Op::kNotify || r.op == session::Op::kPost)
    return ServeMessage(from, r);
  HWND hwnd = ToHwnd(r.hwnd);
  std::function<LRESULT()> task;
  switch (r.op) {
    case session::Op::kShow:
      task = [hwnd, cmd = static_cast<int>(r.flags)] { return LRESULT(ShowWindow(hwnd, cmd)); };
      break;
    case session::Op::kSetPos:
      task = [hwnd, r] {
        return LRESULT(SetWindowPos(hwnd, WireHwnd(r.after), r.x, r.y, r.cx, r.cy, r.flags));
      };
      break;
    default:
      task = [hwnd] { return LRESULT(SetForegroundWindow(hwnd)); };
      break;
  }
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w || w->desktop) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  }
  session::Reply reply;
  LRESULT result = 0;
  if (!RunOnWindowThread(hwnd, std::move(task), r.timeout, &result)) {
    reply.error = GetLastError();
    return reply;
  }
  reply.ok = 1;
  reply.result = result;
  return reply;
}

// Window operations on another process's window: true when `hwnd` is one (the owning process
// answered in `result`, or 0 when it is gone).
bool ForwardToOwner(HWND hwnd, session::Request r, LRESULT* result) {
  *result = 0;
  {
    Guard g;
    if (Find(hwnd)) return false;
  }
  session::WindowRecord rec;
  if (!RemoteRecord(hwnd, &rec)) return false;
  r.hwnd = rec.handle;
  r.timeout = INFINITE;
  session::Reply reply;
  session::Call(rec.member, r, &reply);
  *result = static_cast<LRESULT>(reply.result);
  return true;
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

PF_EXTERN_C PF_API BOOL PfAllowCrossProcessMessage(HINSTANCE hInstance, LPCSTR lpClassName,
                                                   UINT msg) try {
  Guard g;
  auto cls = FindClass(lpClassName, hInstance);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  cls->crossProcess.insert(msg);
  return TRUE;
}
PF_BOUNDARY(FALSE)
