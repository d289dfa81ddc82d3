// The display backend's use of Xlib's input method from its threads: every call on an input
// context (made, destroyed, focused, its spot moved, a key looked up) and every event filter
// runs on the one thread that reads the events, whichever thread makes, edits and destroys the
// windows. The calls are seen through stand-ins of those Xlib functions defined here, which the
// backend's library binds to (the executable's definitions come first) and which hand each call
// on to Xlib's own function.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdarg.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "display/x11_internal.h"
#include "message_pump.h"
#include "windows.h"
#include "xvfb.h"

namespace im_threads_test {  // one unity batch may hold several test files

namespace {

struct ImCall {
  std::string function;
  std::thread::id thread;
};
std::mutex g_callLock;
std::vector<ImCall> g_calls;

void Note(const char* function) {
  std::lock_guard<std::mutex> l(g_callLock);
  g_calls.push_back({function, std::this_thread::get_id()});
}

std::vector<ImCall> Calls() {
  std::lock_guard<std::mutex> l(g_callLock);
  return g_calls;
}

void ClearCalls() {
  std::lock_guard<std::mutex> l(g_callLock);
  g_calls.clear();
}

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The name/value pairs of a variadic input-method call (null-ended), at most eight: the
// backend passes four at most.
struct ValueList {
  void* v[17] = {};
};
ValueList ReadValues(va_list args) {
  ValueList list;
  for (int i = 0; i < 16; i += 2) {
    list.v[i] = va_arg(args, void*);
    if (!list.v[i]) break;
    list.v[i + 1] = va_arg(args, void*);
  }
  return list;
}

}  // namespace

extern "C" {

XIC XCreateIC(XIM im, ...) {
  Note("XCreateIC");
  va_list args;
  va_start(args, im);
  ValueList l = ReadValues(args);
  va_end(args);
  using F = XIC (*)(XIM, ...);
  static F real = Real<F>("XCreateIC");
  return real(im, l.v[0], l.v[1], l.v[2], l.v[3], l.v[4], l.v[5], l.v[6], l.v[7], l.v[8], l.v[9],
              l.v[10], l.v[11], l.v[12], l.v[13], l.v[14], l.v[15], nullptr);
}

char* XSetICValues(XIC ic, ...) {
  Note("XSetICValues");
  va_list args;
  va_start(args, ic);
  ValueList l = ReadValues(args);
  va_end(args);
  using F = char* (*)(XIC, ...);
  static F real = Real<F>("XSetICValues");
  return real(ic, l.v[0], l.v[1], l.v[2], l.v[3], l.v[4], l.v[5], l.v[6], l.v[7], l.v[8], l.v[9],
              l.v[10], l.v[11], l.v[12], l.v[13], l.v[14], l.v[15], nullptr);
}

void XDestroyIC(XIC ic) {
  Note("XDestroyIC");
  static auto real = Real<void (*)(XIC)>("XDestroyIC");
  real(ic);
}

void XSetICFocus(XIC ic) {
  Note("XSetICFocus");
  static auto real = Real<void (*)(XIC)>("XSetICFocus");
  real(ic);
}

void XUnsetICFocus(XIC ic) {
  Note("XUnsetICFocus");
  static auto real = Real<void (*)(XIC)>("XUnsetICFocus");
  real(ic);
}

int Xutf8LookupString(XIC ic, XKeyPressedEvent* event, char* buffer, int size, KeySym* sym,
                      Status* status) {
  Note("Xutf8LookupString");
  static auto real =
      Real<int (*)(XIC, XKeyPressedEvent*, char*, int, KeySym*, Status*)>("Xutf8LookupString");
  return real(ic, event, buffer, size, sym, status);
}

Bool XFilterEvent(XEvent* event, Window window) {
  Note("XFilterEvent");
  static auto real = Real<Bool (*)(XEvent*, Window)>("XFilterEvent");
  return real(event, window);
}

}  // extern "C"

namespace {

using pftest::PumpMessagesUntil;

LRESULT CALLBACK EditHostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcA(h, m, w, l);
}

int Count(const std::vector<ImCall>& calls, const std::string& function) {
  int n = 0;
  for (const ImCall& c : calls) n += c.function == function;
  return n;
}

TEST(X11InputMethod, ContextsAreMadeUsedAndDestroyedOnTheEventThreadOnly) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  WNDCLASSA wc{};
  wc.lpfnWndProc = EditHostProc;
  wc.lpszClassName = "ImThreadsHost";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ASSERT_TRUE(RegisterClassA(&wc));
  ClearCalls();
  // Windows made, typed into and destroyed by this thread, which is not the event thread.
  const int kWindows = 3;
  for (int i = 0; i < kWindows; ++i) {
    HWND host = CreateWindowExA(0, "ImThreadsHost", "im", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                60 + 20 * i, 60, 300, 120, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, host,
                                nullptr, nullptr, nullptr);
    SetForegroundWindow(host);
    SetFocus(edit);
    const Window xid = pfx::xwindow_of(host);
    ASSERT_NE(xid, 0u);
    EXPECT_TRUE(PumpMessagesUntil([&] { return Count(Calls(), "XCreateIC") > i; }));
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("abc"));  // the caret moves
    // A key the server hands to the window: filtered and looked up.
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = x.connection();
    key.xkey.window = xid;
    key.xkey.root = DefaultRootWindow(x.connection());
    key.xkey.keycode = XKeysymToKeycode(x.connection(), 'a');
    key.xkey.same_screen = True;
    XSendEvent(x.connection(), xid, False, KeyPressMask, &key);
    XFlush(x.connection());
    EXPECT_TRUE(PumpMessagesUntil([&] { return Count(Calls(), "XFilterEvent") > 0; }));
    PumpMessagesUntil([] { return false; }, 50);
    DestroyWindow(host);
  }
  UnregisterClassA("ImThreadsHost", nullptr);
  EXPECT_TRUE(PumpMessagesUntil([&] { return Count(Calls(), "XDestroyIC") >= kWindows; }));

  const std::vector<ImCall> calls = Calls();
  std::set<std::thread::id> threads;
  std::string onThisThread;
  for (const ImCall& c : calls) {
    threads.insert(c.thread);
    if (c.thread == std::this_thread::get_id()) onThisThread += c.function + " ";
  }
  EXPECT_EQ(Count(calls, "XCreateIC"), kWindows);
  EXPECT_EQ(onThisThread, "") << "input-method calls made on the windows' thread";
  EXPECT_EQ(threads.size(), 1u) << "input-method calls made on more than one thread";
}

}  // namespace

}  // namespace im_threads_test
