// The desktop session across processes: a second process of the test (--pf-child) owns
// windows that this one finds, queries and drives, and the other way round.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kernel/file_io.h"
#include "modal_support.h"
#include "message_pump.h"
#include "wait_until.h"
#include "session/session_internal.h"
#include "windows.h"

namespace session_test {  // one unity batch may hold several test files

using pftest::ChildProcess;
using pftest::PumpMessagesUntil;
using pftest::WaitUntil;

namespace {

constexpr const char* kViewerClass = "kqImageWaterMarkViewSDI";
constexpr WPARAM kNewWindow = 59;           // IVCMD_NEWWINDOW
constexpr UINT kGetNewViewer = 0x7148;      // IVM_GETNEWVIEWER
constexpr UINT kPosted = WM_USER + 40;      // allowed: counts posts in order
constexpr UINT kPostedDone = WM_USER + 41;  // allowed: the title tells the count
constexpr UINT kAskForeground = WM_USER + 42;
constexpr UINT kAskRegistered = WM_USER + 43;
constexpr UINT kAskRefused = WM_USER + 44;  // how many refused messages got through
constexpr UINT kPointer = WM_USER + 45;     // never allowed: carries a pointer

struct ViewerState {
  HWND lastNew = nullptr;
  int windows = 0;
  int inOrder = 0;
  bool disorder = false;
  int refusedSeen = 0;
} g_viewer;

LRESULT CALLBACK ViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      g_viewer.windows++;
      return 0;
    case WM_DESTROY:
      if (--g_viewer.windows == 0) PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kNewWindow) {
        // The starter's hand-over: the command line waits in a named mapping.
        std::string text;
        if (HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, "kqImageViewInitFile")) {
          if (auto* p = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0))) {
            text = p;
            UnmapViewOfFile(p);
          }
          CloseHandle(m);
        }
        g_viewer.lastNew = CreateWindowExA(WS_EX_ACCEPTFILES, kViewerClass, text.c_str(),
                                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 50, 320, 240,
                                           nullptr, nullptr, nullptr, nullptr);
      }
      return 0;
    case kGetNewViewer:
      return reinterpret_cast<LRESULT>(g_viewer.lastNew);
    case kPosted:
      if (static_cast<int>(wParam) == g_viewer.inOrder + 1)
        g_viewer.inOrder++;
      else
        g_viewer.disorder = true;
      return 0;
    case kPostedDone: {
      std::string t =
          g_viewer.disorder ? "disorder" : "in order " + std::to_string(g_viewer.inOrder);
      SetWindowTextA(hwnd, t.c_str());
      return 0;
    }
    case kAskForeground:
      return reinterpret_cast<LRESULT>(GetForegroundWindow());
    case kAskRegistered:
      return RegisterWindowMessageA("IPI_IsWindow");
    case kAskRefused:
      return g_viewer.refusedSeen;
    case kPointer:
      g_viewer.refusedSeen++;
      return 1;
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      std::string names;
      UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; i++) {
        char name[MAX_PATH];
        DragQueryFileA(drop, i, name, sizeof name);
        names += (i ? "|" : "") + std::string(name);
      }
      DragFinish(drop);
      SetWindowTextA(hwnd, names.c_str());
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void RegisterViewer() {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ViewerProc;
  wc.lpszClassName = kViewerClass;
  RegisterClassExA(&wc);
  for (UINT m : {kGetNewViewer, kPosted, kPostedDone, kAskForeground, kAskRegistered, kAskRefused})
    PfAllowCrossProcessMessage(nullptr, kViewerClass, m);
}

// A running viewer: one frame, a message loop until its last frame is gone.
PF_CHILD(viewer) {
  RegisterViewer();
  HWND frame = CreateWindowExA(WS_EX_ACCEPTFILES, kViewerClass, " - ｶｸﾚﾝﾎﾞ",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
  if (!frame) return 2;
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

// A viewer whose thread stops looking at its queue once its frame exists.
PF_CHILD(hung_viewer) {
  RegisterViewer();
  if (!CreateWindowExA(0, kViewerClass, "hung", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                       nullptr, nullptr, nullptr))
    return 2;
  for (;;) pause();
}

// The screen saver's preview: a child window of another process's window.
PF_CHILD(preview) {
  RegisterViewer();
  HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(args[0])));
  HWND child = CreateWindowExA(0, kViewerClass, "preview", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40,
                               parent, nullptr, nullptr, nullptr);
  if (!child) return 2;
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

HWND WaitForViewer() {
  HWND frame = nullptr;
  WaitUntil([&] { return (frame = FindWindowA(kViewerClass, nullptr)) != nullptr; },
            "the other process's viewer frame");
  return frame;
}

HWND MakeLocalWindow(const char* title) {
  return CreateWindowExA(0, "STATIC", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr,
                         nullptr, nullptr);
}

}  // namespace

// The starter's hand-over to a running viewer, as the starter does it.
TEST(Session, StarterHandsItsCommandLineToARunningViewer) {
  HWND mine = MakeLocalWindow("starter");
  ChildProcess viewer = ChildProcess::Start("viewer");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "hidestarter1256");
  ASSERT_EQ(WaitForSingleObject(mutex, 60000), WAIT_OBJECT_0);
  HWND frame = WaitForViewer();
  ASSERT_TRUE(frame);
  // The frame is found from its creation on; WS_VISIBLE takes effect once its WM_CREATE is done.
  WaitUntil([&] { return IsWindowVisible(frame) != FALSE; }, "the viewer frame shown");

  // Read-only queries answer from the registry.
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(frame, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(viewer.pid()));
  char cls[64];
  EXPECT_EQ(GetClassNameA(frame, cls, sizeof cls), static_cast<int>(strlen(kViewerClass)));
  EXPECT_STREQ(cls, kViewerClass);
  EXPECT_EQ(pftest::WindowText(frame), " - ｶｸﾚﾝﾎﾞ");
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(frame, GWL_STYLE)) & WS_CAPTION, DWORD(WS_CAPTION));
  EXPECT_EQ(GetWindowLongA(frame, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, WS_EX_ACCEPTFILES);
  RECT r;
  ASSERT_TRUE(GetWindowRect(frame, &r));
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(GetWindowLongA(frame, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  std::string line = "C:\\写真\\a b.jpg";
  HANDLE map = nullptr;
  for (int attempt = 0; attempt < 60 && !map; attempt++) {
    map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                             static_cast<DWORD>(line.size() + 1), "kqImageViewInitFile");
    if (map && GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(map);
      map = nullptr;
      Sleep(1000);
    }
  }
  ASSERT_TRUE(map);
  auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_TRUE(view);
  memcpy(view, line.c_str(), line.size() + 1);
  FlushViewOfFile(view, line.size());
  UnmapViewOfFile(view);
  SendMessageA(frame, WM_COMMAND, kNewWindow, 0);
  CloseHandle(map);  // the viewer has read it: the send returned after it was handled
  HWND fresh = reinterpret_cast<HWND>(SendMessageA(frame, kGetNewViewer, 0, 0));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(pftest::WindowText(fresh), line);
  EXPECT_TRUE(SetForegroundWindow(fresh));
  EXPECT_EQ(GetForegroundWindow(), fresh);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(frame, kAskForeground, 0, 0)), fresh);
  EXPECT_EQ(GetWindow(mine, GW_HWNDFIRST), fresh);  // the session's z-order
  ReleaseMutex(mutex);
  CloseHandle(mutex);

  // Handles are unique in the session and keep the core's form; registered ids agree.
  const std::set<HWND> seen = pftest::TopLevelWindows();
  EXPECT_EQ(seen, (std::set<HWND>{mine, frame, fresh}));
  for (HWND h : seen) {
    auto v = reinterpret_cast<uintptr_t>(h);
    EXPECT_EQ(v % 2, 0u);
    EXPECT_LT(v, 0x80000000u);
  }
  EXPECT_EQ(static_cast<UINT>(SendMessageA(frame, kAskRegistered, 0, 0)),
            RegisterWindowMessageA("IPI_IsWindow"));

  // The owning process carries out ShowWindow and SetWindowPos.
  EXPECT_TRUE(SetWindowPos(fresh, nullptr, 10, 20, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(GetWindowRect(fresh, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 220);
  ShowWindow(fresh, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(fresh));
  ShowWindow(fresh, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(fresh));
  EXPECT_FALSE(IsIconic(fresh));
  ShowWindow(fresh, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(fresh));

  EXPECT_TRUE(PostMessageA(fresh, WM_CLOSE, 0, 0));
  EXPECT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_EQ(viewer.Wait(), 0);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(FindWindowA(kViewerClass, nullptr), nullptr);
  DestroyWindow(mine);
}

TEST(Session, PostsArriveInOrderAndBroadcastsReachOtherProcesses) {
  ChildProcess viewer = ChildProcess::Start("viewer");
  HWND frame = WaitForViewer();
  ASSERT_TRUE(frame);
  for (int i = 1; i <= 200; i++) ASSERT_TRUE(PostMessageA(frame, kPosted, i, 0));
  EXPECT_TRUE(PostMessageA(HWND_BROADCAST, kPostedDone, 0, 0));
  EXPECT_TRUE(WaitUntil([&] { return pftest::WindowText(frame) == "in order 200"; }, "the posts"));
  DWORD_PTR answer = 1;
  EXPECT_TRUE(SendMessageTimeoutA(HWND_BROADCAST, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
  EXPECT_EQ(viewer.Wait(), 0);
}

TEST(Session, PointerMessagesOfOtherProcessesAreRefused) {
  ChildProcess viewer = ChildProcess::Start("viewer");
  HWND frame = WaitForViewer();
  ASSERT_TRUE(frame);
  char text[] = "a pointer";
  DWORD_PTR answer = 7;
  EXPECT_FALSE(SendMessageTimeoutA(frame, kPointer, 0, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                                   5000, &answer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(answer, 0u);
  EXPECT_FALSE(PostMessageA(frame, kPointer, 0, reinterpret_cast<LPARAM>(text)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SendMessageA(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)), 0);
  EXPECT_EQ(SendMessageA(frame, kAskRefused, 0, 0), 0);
  EXPECT_EQ(pftest::WindowText(frame), " - ｶｸﾚﾝﾎﾞ");
  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.Wait(), 0);
}

namespace {
HGLOBAL DropBlock(const std::string& names, DWORD pFiles = sizeof(DROPFILES)) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size() + 1);
  auto* d = static_cast<DROPFILES*>(GlobalLock(h));
  d->pFiles = pFiles;
  memcpy(reinterpret_cast<char*>(d + 1), names.data(), names.size());
  GlobalUnlock(h);
  return h;
}
}  // namespace

TEST(Session, DroppedFilesReachAnotherProcessAsItsOwnCopy) {
  ChildProcess viewer = ChildProcess::Start("viewer");
  HWND frame = WaitForViewer();
  ASSERT_TRUE(frame);
  static const char kNames[] = "C:\\a.jpg\0C:\\写真\\b.png\0";
  HGLOBAL drop = DropBlock(std::string(kNames, sizeof kNames - 1));
  SendMessageA(frame, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(pftest::WindowText(frame), "C:\\a.jpg|C:\\写真\\b.png");
  EXPECT_EQ(GlobalSize(drop), 0u);  // the sender's block was freed after the send

  HGLOBAL bad = DropBlock(std::string("C:\\x", 4), 4000);  // list outside the block
  DWORD_PTR answer;
  EXPECT_FALSE(SendMessageTimeoutA(frame, WM_DROPFILES, reinterpret_cast<WPARAM>(bad), 0,
                                   SMTO_NORMAL, 5000, &answer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_NE(GlobalSize(bad), 0u);  // not delivered: still the sender's
  GlobalFree(bad);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.Wait(), 0);
}

TEST(Session, HungAndKilledReceivers) {
  ChildProcess hung = ChildProcess::Start("hung_viewer");
  HWND frame = WaitForViewer();
  ASSERT_TRUE(frame);
  DWORD_PTR answer = 7;
  EXPECT_FALSE(SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 200, &answer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // Not a look at its queue for 5 s: hung, given up at once whatever the time-out.
  Sleep(5200);
  EXPECT_FALSE(SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 60000, &answer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));

  // Killed during a send: the sender is answered 0 at once, and the windows are gone.
  std::atomic<bool> sending{false};
  std::thread killer([&] {
    WaitUntil([&] { return sending.load(); }, "the send");
    Sleep(100);
    hung.Kill();
  });
  sending = true;
  EXPECT_EQ(SendMessageA(frame, WM_COMMAND, 1, 0), 0);
  killer.join();
  EXPECT_EQ(hung.Wait(), 128 + SIGKILL);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(SendMessageA(frame, WM_COMMAND, 1, 0), 0);
  EXPECT_EQ(FindWindowA(kViewerClass, nullptr), nullptr);
}

TEST(Session, AWindowBecomesTheChildOfAnotherProcessesWindow) {
  HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
  HWND preview = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 17, 19, 152,
                                 111, host, nullptr, nullptr, nullptr);
  ChildProcess child =
      ChildProcess::Start("preview", {std::to_string(reinterpret_cast<uintptr_t>(preview))});
  // The other process's window joins the host's children before its WM_NCCREATE gives it its
  // text: wait for the text too, for as long as the other process lives (a busy machine may
  // take many seconds to start it; the case's own time limit still ends a hang).
  HWND inside = nullptr;
  const auto ended = [&] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child.pid();
  };
  EXPECT_TRUE(PumpMessagesUntil(
      [&] {
        return ((inside = GetWindow(preview, GW_CHILD)) != nullptr &&
                pftest::WindowText(inside) == "preview") ||
               ended();
      },
      100000));
  ASSERT_TRUE(inside);
  EXPECT_EQ(pftest::WindowText(inside), "preview");
  RECT pr, cr;
  GetWindowRect(preview, &pr);
  GetWindowRect(inside, &cr);
  EXPECT_EQ(cr.left, pr.left + 5);
  EXPECT_EQ(cr.top, pr.top + 6);
  EXPECT_EQ(cr.right - cr.left, 50);
  // Its client area, as its process made it (a preview sizes itself so to fill the window).
  RECT client{-1, -1, -1, -1};
  EXPECT_TRUE(GetClientRect(inside, &client));
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.top, 0);
  EXPECT_EQ(client.right, 50);
  EXPECT_EQ(client.bottom, 40);
  EXPECT_EQ(FindWindowExA(preview, nullptr, nullptr, nullptr), inside);
  EXPECT_NE(FindWindowA(kViewerClass, nullptr), inside);  // not a top-level window
  SendMessageA(inside, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(GetWindow(preview, GW_CHILD), nullptr);
  DestroyWindow(host);
}

namespace {
HGLOBAL TextBlock(const char* text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
  strcpy(static_cast<char*>(GlobalLock(h)), text);
  GlobalUnlock(h);
  return h;
}
}  // namespace

// Reads the text and the picture another process put on the clipboard, then puts its own text.
PF_CHILD(clipboard_peer) {
  HWND peer = MakeLocalWindow("peer");
  if (!OpenClipboard(peer)) return 2;
  auto* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  if (!text || args[0] != text) return 3;
  auto* dib = static_cast<const BITMAPINFOHEADER*>(GlobalLock(GetClipboardData(CF_DIB)));
  if (!dib || dib->biWidth != 3 || dib->biHeight != 2) return 4;
  EmptyClipboard();
  SetClipboardData(CF_TEXT, TextBlock("返事"));
  CloseClipboard();
  DestroyWindow(peer);
  return 0;
}

// Reads the text another process put on the clipboard: 0 when it is args[0].
PF_CHILD(clipboard_text) {
  if (!OpenClipboard(nullptr)) return 2;
  auto* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  const bool same = text && args[0] == text;
  CloseClipboard();
  return same ? 0 : 3;
}

TEST(Session, TheClipboardIsTheSessions) {
  HWND owner = MakeLocalWindow("owner");
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, TextBlock("画像を渡す"));
  HDC screen = GetDC(nullptr);
  SetClipboardData(CF_BITMAP, CreateCompatibleBitmap(screen, 3, 2));
  ReleaseDC(nullptr, screen);
  CloseClipboard();
  EXPECT_EQ(ChildProcess::Start("clipboard_peer", {"画像を渡す"}).Wait(), 0);
  EXPECT_EQ(GetClipboardOwner(), nullptr);  // the other process's window is gone
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(owner));
  auto* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  ASSERT_TRUE(text);
  EXPECT_STREQ(text, "返事");
  CloseClipboard();
  DestroyWindow(owner);
}

// The names in the session's folder.
std::vector<std::string> SessionNames() {
  std::vector<std::string> names;
  if (DIR* d = opendir(pf::session::Folder().c_str())) {
    while (const dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Whether a replacement of this process stood before its rename with the clipboard's
// temporary named beside it (the one replacement's name, which the sweep knows).
std::atomic<bool> g_clipboardReplaced{false};
void SeeClipboardTemporary(pf::ReplaceStage stage) {
  if (stage != pf::ReplaceStage::kBeforeRename) return;
  const std::string prefix = ".clipboard." + std::to_string(getpid()) + "-";
  for (const std::string& name : SessionNames())
    if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size() + 5 &&
        name.compare(name.size() - 5, 5, ".tmp~") == 0)
      g_clipboardReplaced = true;
}

// The session's clipboard file is written through the one replacement: its new file is named
// as the replacement names them, and nothing else is left beside it.
TEST(Session, TheClipboardFileIsWrittenThroughTheOneReplacement) {
  HWND owner = MakeLocalWindow("owner");
  g_clipboardReplaced = false;
  pf::SetReplaceHook(&SeeClipboardTemporary);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, TextBlock("置き換え"));
  CloseClipboard();
  pf::SetReplaceHook(nullptr);
  EXPECT_TRUE(g_clipboardReplaced);
  for (const std::string& name : SessionNames())
    EXPECT_EQ(name.find("clipboard."), std::string::npos) << name;
  EXPECT_EQ(ChildProcess::Start("clipboard_text", {"置き換え"}).Wait(), 0);
  DestroyWindow(owner);
}

}  // namespace session_test
