// Windows: classes, the creation and destruction sequences, stale handles, geometry, longs,
// styles, subclassing, properties, relations, focus and activation, the virtual screen and the
// bookkeeping of invalid regions.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "window_support.h"
#include "windows.h"

namespace window_test {  // one unity batch may hold several test files

using pftest::MakeWindow;
using pftest::Received;
using pftest::TestWindow;

namespace {

// Supplies a procedure that belongs to no TestWindow, so the class test can compare the address
// stored in the class with one it knows.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcA(h, m, w, l);
}

// Cleans up at scope exit, also when an ASSERT returns early. Declare it after the TestWindow its
// windows use: locals are destroyed in reverse order, and the messages sent during destruction
// still write to that TestWindow's log.
struct Destroyer {
  std::vector<HWND> windows;
  ~Destroyer() {
    // Newest first, so owned windows go before the owners they were created with. The IsWindow
    // check skips handles the test destroyed itself, or that went away with their owner.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
  }
  // Hands the handle back unchanged so that a MakeWindow call can be wrapped in place.
  HWND operator()(HWND h) {
    windows.push_back(h);
    return h;
  }
};

}  // namespace

TEST(Classes, RegisterFindUnregister) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = PlainProc;
  // Exactly one pointer-sized value fits: offset 0 uses bytes 0 to 7, so any larger offset must
  // fail for the 64-bit accessors.
  wc.cbClsExtra = 8;
  wc.cbWndExtra = 12;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(6));
  wc.lpszClassName = "PfClassTest";
  ATOM atom = RegisterClassExA(&wc);
  // Atoms of string names start at 0xC000, so this also rejects the 0 that a failed registration
  // returns.
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  WNDCLASSEXA bad = wc;
  // The new name rules out a duplicate as the cause of failure; what is left is the cbSize that
  // does not match the structure.
  bad.cbSize = 48;
  bad.lpszClassName = "PfClassTest2";
  EXPECT_EQ(RegisterClassExA(&bad), 0);

  WNDCLASSA info{};
  ASSERT_TRUE(GetClassInfoA(nullptr, "pfclasstest", &info));  // case-insensitive, global
  EXPECT_EQ(info.cbWndExtra, 12);
  EXPECT_EQ(info.style, UINT(CS_DBLCLKS | CS_GLOBALCLASS));
  EXPECT_EQ(info.lpfnWndProc, PlainProc);

  // The atom stands in for the class name here, and the name read back below must still be the
  // registered string.
  HWND h = CreateWindowExA(0, MAKEINTRESOURCEA(atom), "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  char name[64];
  // The count leaves out the terminator: "PfClassTest" has 11 characters.
  EXPECT_EQ(GetClassNameA(h, name, sizeof name), 11);
  EXPECT_STREQ(name, "PfClassTest");
  EXPECT_EQ(GetClassLongPtrA(h, GCLP_HBRBACKGROUND), 6u);
  EXPECT_EQ(GetClassLongA(h, GCW_ATOM), atom);
  SetClassLongPtrA(h, 0, 0x1122334455667788LL);
  EXPECT_EQ(GetClassLongPtrA(h, 0), 0x1122334455667788ULL);
  EXPECT_EQ(GetClassLongPtrA(h, 4), 0u);  // out of range: 4 + 8 > 8
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

  // A class cannot go while one of its windows lives. The window is therefore destroyed between
  // the two attempts, and the second one succeeds.
  EXPECT_FALSE(UnregisterClassA("PfClassTest", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassA("PfClassTest", nullptr));
  EXPECT_FALSE(GetClassInfoA(nullptr, "PfClassTest", &info));
  // Once unregistered, the name no longer resolves, for lookup or for creation.
  EXPECT_EQ(
      CreateWindowExA(0, "PfClassTest", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
}

// `watch` stays empty, so the log holds the complete creation sequence. Without WS_VISIBLE no
// show, activation or focus messages mix into it.
TEST(Create, TopLevelSequence) {
  TestWindow t;
  HWND h = MakeWindow(&t, WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
  ASSERT_TRUE(h);
  // WM_GETMINMAXINFO comes before WM_NCCREATE. TestWindowProc attaches the TestWindow on whichever
  // message arrives first, which is why this early one is logged too.
  EXPECT_EQ(t.Messages(), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE,
                                             WM_CREATE, WM_SIZE, WM_MOVE}));
  auto log = t.Log();
  // With a 4-pixel frame and a 19-pixel caption: 300 - 2*4 = 292 wide and 200 - 2*4 - 19 = 173
  // high. The client origin is 10 + 4 = 14 and 20 + 4 + 19 = 43.
  EXPECT_EQ(log[4].lParam, MAKELPARAM(292, 173));  // client size after frame and caption
  EXPECT_EQ(log[5].lParam, MAKELPARAM(14, 43));    // client origin on the screen
  DestroyWindow(h);
}

TEST(Create, ChildSequenceAndParentNotify) {
  TestWindow t;
  t.watch = {WM_NCCREATE, WM_NCCALCSIZE,   WM_CREATE,    WM_SIZE,
             WM_MOVE,     WM_PARENTNOTIFY, WM_SHOWWINDOW};
  HWND parent = MakeWindow(&t, WS_POPUP, 0, 0, 200, 200);
  // Parent and child share one log, so the order of messages between the two windows can be
  // checked. The parent's own creation is dropped first.
  t.Clear();
  HWND child = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, parent, 77);
  ASSERT_TRUE(child);
  // The first three lParam values are pointers to structures of the creation call and cannot be
  // predicted, so they are copied from the log; for those entries the window, message, wParam and
  // position are what is really tested. WM_PARENTNOTIFY packs the event in the low word and the
  // child id 77 in the high word.
  std::vector<Received> want{
      {child, WM_NCCREATE, 0, t.Log()[0].lParam},
      {child, WM_NCCALCSIZE, FALSE, t.Log()[1].lParam},
      {child, WM_CREATE, 0, t.Log()[2].lParam},
      {child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(50, 40)},
      {child, WM_MOVE, 0, MAKELPARAM(5, 6)},
      {parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 77), reinterpret_cast<LPARAM>(child)},
      {child, WM_SHOWWINDOW, TRUE, 0},
  };
  EXPECT_EQ(t.Log(), want);
  EXPECT_TRUE(IsWindowVisible(child) == FALSE);  // the parent is hidden
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetDlgCtrlID(child), 77);
  EXPECT_EQ(GetDlgItem(parent, 77), child);
  // Destroying the parent takes the child with it, so the child needs no call of its own.
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(child));
}

TEST(Create, FailingCreationsReturnNull) {
  TestWindow refuseNc, refuseCreate;
  // FALSE from WM_NCCREATE ends the creation before WM_CREATE: the window sees WM_NCDESTROY but no
  // WM_DESTROY.
  refuseNc.on = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_NCCREATE) return FALSE;
    return std::nullopt;
  };
  // A -1 from WM_CREATE comes later, when the window is already set up, so it gets the full
  // WM_DESTROY and WM_NCDESTROY pair.
  refuseCreate.on = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  refuseNc.watch = refuseCreate.watch = {WM_CREATE, WM_DESTROY, WM_NCDESTROY};
  EXPECT_EQ(MakeWindow(&refuseNc, WS_POPUP, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(refuseNc.Messages(), (std::vector<UINT>{WM_NCDESTROY}));
  EXPECT_EQ(MakeWindow(&refuseCreate, WS_POPUP, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(refuseCreate.Messages(), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  // WS_CHILD without a parent is an error of the arguments; the last error tells it apart from a
  // refusal by the window.
  EXPECT_EQ(MakeWindow(&refuseNc, WS_CHILD, 0, 0, 10, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TLW_WITH_WSCHILD));
}

TEST(Destroy, ParentFirstForDestroyChildrenFirstForNcDestroy) {
  TestWindow t;
  // WM_PARENTNOTIFY is watched so that its absence shows as well: children that go down with their
  // parent do not announce it, unlike a child destroyed alone.
  t.watch = {WM_DESTROY, WM_NCDESTROY, WM_PARENTNOTIFY};
  HWND p = MakeWindow(&t, WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200);
  HWND c1 = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p, 1);
  HWND c2 = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, p, 2);
  HWND g = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, c1, 3);
  HWND c3 = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 120, 0, 50, 50, p, 4);
  t.Clear();
  // A child alone: its parent hears of it first.
  DestroyWindow(c3);
  EXPECT_EQ(t.Log(), (std::vector<Received>{{p, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, 4),
                                             reinterpret_cast<LPARAM>(c3)},
                                            {c3, WM_DESTROY, 0, 0},
                                            {c3, WM_NCDESTROY, 0, 0}}));
  t.Clear();
  DestroyWindow(p);
  std::vector<std::pair<HWND, UINT>> got;
  // Only window and message are compared here; the parameters are left out.
  for (auto& r : t.Log()) got.push_back({r.hwnd, r.msg});
  // WM_DESTROY travels from parent to child, WM_NCDESTROY back from child to parent. One subtree
  // is finished before the next sibling starts: c1 and its child g are gone before c2 hears
  // anything. c3 is missing because it was destroyed above.
  std::vector<std::pair<HWND, UINT>> want{{p, WM_DESTROY},    {c1, WM_DESTROY},   {g, WM_DESTROY},
                                          {g, WM_NCDESTROY},  {c1, WM_NCDESTROY}, {c2, WM_DESTROY},
                                          {c2, WM_NCDESTROY}, {p, WM_NCDESTROY}};
  EXPECT_EQ(got, want);
}

TEST(Destroy, WhatADestroyedHandleAnswers) {
  TestWindow t;
  bool aliveInNcDestroy = false;
  // During WM_NCDESTROY, the last message, the handle must still count as a window, so that
  // handlers can use it.
  t.on = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_NCDESTROY) aliveInNcDestroy = IsWindow(h) != FALSE;
    return std::nullopt;
  };
  std::set<HWND> seen;
  HWND h = nullptr;
  for (int i = 0; i < 20; i++) {
    h = MakeWindow(&t, WS_POPUP, 0, 0, 10, 10);
    // insert reports false for a value already in the set, so a handle that comes back within the
    // 20 rounds stops the test. A stale handle must not quietly name a newer window.
    ASSERT_TRUE(seen.insert(h).second) << "handle reused";
    // A property, a running timer and the mouse capture are left on the window on purpose:
    // destruction has to clear them, as the checks after the loop confirm.
    SetPropA(h, "p", reinterpret_cast<HANDLE>(1));
    SetTimer(h, 1, 1000, nullptr);
    SetCapture(h);
    DestroyWindow(h);
  }
  EXPECT_TRUE(aliveInNcDestroy);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x12345)));
  // Cleared first, so the error read after SendMessageA must come from that call. Its result of 0
  // alone could also be a normal answer.
  SetLastError(0);
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_EQ(GetPropA(h, "p"), nullptr);
  EXPECT_FALSE(KillTimer(h, 1));
  RECT r;
  EXPECT_FALSE(GetWindowRect(h, &r));
  // The buffer starts out non-empty, so the empty string below proves that the failing call still
  // wrote a terminator.
  char buf[8] = "x";
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(SetFocus(h), nullptr);
}

TEST(Destroy, OnlyByTheOwningThreadAndOwnedWindowsFirst) {
  TestWindow t;
  t.watch = {WM_DESTROY};
  HWND owner = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 100, 100);
  HWND owned = MakeWindow(&t, WS_POPUP, 0, 0, 50, 50, owner);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_EQ(GetParent(owned), owner);  // a popup's parent is its owner
  // Starts as TRUE, so FALSE can only come from the call in the worker. join() ends the worker
  // before the value is read.
  BOOL fromWorker = TRUE;
  std::thread([&] { fromWorker = DestroyWindow(owner); }).join();
  EXPECT_FALSE(fromWorker);
  EXPECT_TRUE(IsWindow(owner));
  t.Clear();
  // Owned windows follow a different order than children: the owned popup receives WM_DESTROY
  // before its owner, while a child receives it after its parent.
  DestroyWindow(owner);
  EXPECT_EQ(t.Log(), (std::vector<Received>{{owned, WM_DESTROY, 0, 0}, {owner, WM_DESTROY, 0, 0}}));
}

TEST(Geometry, FrameClientAndConversions) {
  TestWindow t;
  Destroyer d;
  HWND top = d(MakeWindow(&t, WS_OVERLAPPEDWINDOW, 10, 20, 300, 200));
  RECT r;
  ASSERT_TRUE(GetWindowRect(top, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 310);
  EXPECT_EQ(r.bottom, 220);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 292);
  EXPECT_EQ(r.bottom, 173);
  // The reverse of the calculation above: a 292x173 client area must grow back to the 300x200
  // window.
  RECT adj{0, 0, 292, 173};
  AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(adj.right - adj.left, 300);
  EXPECT_EQ(adj.bottom - adj.top, 200);

  // Each 100x80 child loses its borders on both sides. WS_BORDER takes 1 pixel, the dialog frame
  // 3, the thick frame 4, the client edge 2 and the static edge 1, so a thick frame with a static
  // edge gives 100 - 2*5 = 90. A scroll bar takes another 16, and a tool window's caption 15
  // instead of 19.
  struct Case {
    DWORD style, ex;
    int cx, cy;
  };
  const Case cases[] = {
      {WS_CHILD, 0, 100, 80},
      {WS_CHILD | WS_BORDER, 0, 98, 78},
      {WS_CHILD | WS_BORDER | WS_VSCROLL, WS_EX_CLIENTEDGE, 100 - 6 - 16, 80 - 6},
      {WS_CHILD | WS_DLGFRAME | WS_HSCROLL, 0, 94, 80 - 6 - 16},
      {WS_CHILD | WS_THICKFRAME, WS_EX_STATICEDGE, 90, 70},
      {WS_CHILD | WS_CAPTION, WS_EX_TOOLWINDOW, 94, 80 - 6 - 15},
  };
  for (auto& c : cases) {
    HWND ch = MakeWindow(&t, c.style, 7, 9, 100, 80, top, 1, c.ex);
    GetClientRect(ch, &r);
    EXPECT_EQ(r.right, c.cx) << std::hex << c.style << " " << c.ex;
    EXPECT_EQ(r.bottom, c.cy) << std::hex << c.style << " " << c.ex;
    DestroyWindow(ch);
  }
  HWND child = MakeWindow(&t, WS_CHILD | WS_BORDER, 7, 9, 100, 80, top, 1);
  GetWindowRect(child, &r);
  // Child positions count from the parent's client origin, which lies at 14,43 on the screen.
  EXPECT_EQ(r.left, 14 + 7);
  EXPECT_EQ(r.top, 43 + 9);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 14 + 7 + 1);
  EXPECT_EQ(p.y, 43 + 9 + 1);
  ScreenToClient(top, &p);
  // The point is at 22,53 on the screen; less the client origin 14,43 of `top` that gives 8,10.
  // MapWindowPoints adds the same offset, so 5,5 becomes 13,15.
  EXPECT_EQ(p.x, 8);
  EXPECT_EQ(p.y, 10);
  POINT pts[2] = {{0, 0}, {5, 5}};
  MapWindowPoints(child, top, pts, 2);
  EXPECT_EQ(pts[1].x, 13);
  EXPECT_EQ(pts[1].y, 15);
  // Moving sends WM_MOVE/WM_SIZE through WM_WINDOWPOSCHANGED.
  t.watch = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
  t.Clear();
  MoveWindow(child, 20, 30, 60, 50, TRUE);
  EXPECT_EQ(t.Messages(),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  // WM_MOVE and WM_SIZE describe the client area, not the window: the 1-pixel border shifts 20,30
  // to 21,31 and shrinks 60x50 to 58x48.
  EXPECT_EQ(t.Log()[2].lParam, MAKELPARAM(21, 31));
  EXPECT_EQ(t.Log()[3].lParam, MAKELPARAM(58, 48));
  // Sizeable top-level windows keep the minimum tracking size.
  MoveWindow(top, 0, 0, 10, 10, FALSE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYMINTRACK));
}

TEST(Geometry, MaximiseMinimiseRestore) {
  TestWindow t;
  t.watch = {WM_SIZE};
  HWND h = MakeWindow(&t, WS_OVERLAPPEDWINDOW, 50, 60, 300, 200);
  t.Clear();
  ShowWindow(h, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(h));
  RECT r;
  GetClientRect(h, &r);
  // The client area spans the full width of the 1024-pixel screen, with nothing taken off for the
  // frame.
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(t.Log().back().wParam, WPARAM(SIZE_MAXIMIZED));
  WINDOWPLACEMENT wp{};
  // The length must be set before the first call. The same structure is reused to the end of the
  // test, and later steps change only some of its fields.
  wp.length = sizeof wp;
  ASSERT_TRUE(GetWindowPlacement(h, &wp));
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
  EXPECT_EQ(wp.rcNormalPosition.left, 50);
  // The normal rectangle is kept while the window is maximised: 60 + 200 = 260.
  EXPECT_EQ(wp.rcNormalPosition.bottom, 260);
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_EQ(t.Log().back().wParam, WPARAM(SIZE_MINIMIZED));
  ASSERT_TRUE(GetWindowPlacement(h, &wp));
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMINIMIZED));
  // This flag is how the window remembers that it was maximised before; the restore below depends
  // on it.
  EXPECT_EQ(wp.flags, UINT(WPF_RESTORETOMAXIMIZED));
  EXPECT_EQ(wp.rcNormalPosition.left, 50);
  // Minimised from maximised: the restore maximises again, the next one restores.
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(IsZoomed(h));
  GetClientRect(h, &r);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(t.Log().back().wParam, WPARAM(SIZE_MAXIMIZED));
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right, 350);
  EXPECT_EQ(t.Log().back().wParam, WPARAM(SIZE_RESTORED));
  // A placement restores a rectangle and a show state.
  wp.rcNormalPosition = RECT{5, 6, 405, 306};
  wp.showCmd = SW_SHOWMAXIMIZED;
  ASSERT_TRUE(SetWindowPlacement(h, &wp));
  EXPECT_TRUE(IsZoomed(h));
  ShowWindow(h, SW_RESTORE);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 306);
  ASSERT_TRUE(GetWindowPlacement(h, &wp));
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWNORMAL));
  // Minimised from its normal rectangle, it comes back there.
  ShowWindow(h, SW_MINIMIZE);
  ASSERT_TRUE(GetWindowPlacement(h, &wp));
  // Minimised from the normal state, the flag is clear, so the same kind of restore now leads to
  // the normal rectangle.
  EXPECT_EQ(wp.flags, 0u);
  ShowWindow(h, SW_SHOWNORMAL);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_FALSE(IsZoomed(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 5);
  // A minimised placement that asks for it is maximised by the next restore.
  wp.showCmd = SW_SHOWMINIMIZED;
  // The rectangle is still the one read while the window was minimised, so the flag is what makes
  // SW_SHOWNORMAL maximise here, where it restored a moment ago.
  wp.flags = WPF_RESTORETOMAXIMIZED;
  ASSERT_TRUE(SetWindowPlacement(h, &wp));
  EXPECT_TRUE(IsIconic(h));
  ShowWindow(h, SW_SHOWNORMAL);
  EXPECT_TRUE(IsZoomed(h));
  DestroyWindow(h);
}

TEST(Longs, ExtraBytesUserDataAndStyles) {
  TestWindow t;
  t.watch = {WM_STYLECHANGING, WM_STYLECHANGED};
  // WM_STYLECHANGING passes a pointer to a STYLESTRUCT, and what the handler writes to styleNew is
  // what gets stored. The wParam check leaves the extended style alone, so its later change must
  // read back exactly as set.
  t.on = [](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_STYLECHANGING && w == WPARAM(GWL_STYLE))
      reinterpret_cast<STYLESTRUCT*>(l)->styleNew |= 0x0004;  // the window adds a bit
    return std::nullopt;
  };
  HWND h = MakeWindow(&t, WS_POPUP | 0x0010, 0, 0, 10, 10);
  // 16 extra bytes.
  EXPECT_EQ(SetWindowLongPtrA(h, 0, 0x123456789ALL), 0);
  EXPECT_EQ(GetWindowLongPtrA(h, 0), 0x123456789ALL);
  // The 32-bit read at the same offset sees the low half of the 64-bit value.
  EXPECT_EQ(GetWindowLongA(h, 0), 0x3456789A);
  // The last valid place for a 32-bit value: 12 + 4 = 16. The setter returns the previous content,
  // 0 for bytes not yet written.
  EXPECT_EQ(SetWindowLongA(h, 12, -5), 0);
  EXPECT_EQ(GetWindowLongA(h, 12), -5);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrA(h, 9), 0);  // 9 + 8 > 16
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongA(h, -100), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongA(h, GWLP_WNDPROC), 0);  // pointer-valued: 64-bit forms only
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(pftest::TestWindowProc));
  t.Clear();
  LONG old = SetWindowLongA(h, GWL_STYLE, WS_POPUP | 0x0001);
  // The return value is the old style. The new one holds the requested 0x0001 plus the 0x0004
  // added by the handler, hence 0x0005.
  EXPECT_EQ(old, LONG(WS_POPUP | 0x0010));
  EXPECT_EQ(GetWindowLongA(h, GWL_STYLE), LONG(WS_POPUP | 0x0005));
  auto log = t.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].msg, UINT(WM_STYLECHANGING));
  EXPECT_EQ(log[0].wParam, WPARAM(GWL_STYLE));
  EXPECT_EQ(log[1].msg, UINT(WM_STYLECHANGED));
  SetWindowLongA(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongA(h, GWL_EXSTYLE), LONG(WS_EX_TOOLWINDOW));
  DestroyWindow(h);
}

namespace {
// Globals, because a window procedure is a plain function that cannot capture the test's locals.
// The test resets the counter and sets g_oldProc before sending its message.
WNDPROC g_oldProc = nullptr;
int g_subclassed = 0;
// Changes both the way in and the way out, so the result shows that the call really passed through
// here and on to the old procedure. Other messages go through untouched.
LRESULT CALLBACK Subclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 9) {
    g_subclassed++;
    return CallWindowProcA(g_oldProc, h, m, w + 1, l) * 2;
  }
  return CallWindowProcA(g_oldProc, h, m, w, l);
}
}  // namespace

TEST(Longs, SubclassingThroughTheWindowProcedure) {
  TestWindow t;
  t.on = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 9) return static_cast<LRESULT>(w);
    return std::nullopt;
  };
  HWND h = MakeWindow(&t, WS_POPUP, 0, 0, 10, 10);
  g_subclassed = 0;
  // g_oldProc is filled only once SetWindowLongPtrA returns, while Subclass is already installed;
  // Subclass forwards through it, so messages must not be sent before this statement is complete.
  g_oldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
  EXPECT_EQ(g_oldProc, pftest::TestWindowProc);
  // Subclass raises 10 to 11, the window's handler returns 11, and Subclass doubles it to 22. With
  // the old procedure put back, the same message gives a plain 10.
  EXPECT_EQ(SendMessageA(h, WM_USER + 9, 10, 0), 22);
  EXPECT_EQ(g_subclassed, 1);
  SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldProc));
  EXPECT_EQ(SendMessageA(h, WM_USER + 9, 10, 0), 10);
  EXPECT_EQ(CallWindowProcA(nullptr, h, WM_USER + 9, 1, 0), 0);
  DestroyWindow(h);
}

TEST(WindowText, SetGetAndOtherThreads) {
  TestWindow t;
  HWND h = MakeWindow(&t, WS_POPUP, 0, 0, 10, 10, nullptr, 0, 0, "PfTestWnd", "最初");
  char buf[64];
  // Lengths count bytes, not characters: two characters of two bytes each make 4, and the three
  // characters set below make 6.
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "最初");
  EXPECT_TRUE(SetWindowTextA(h, "日本語"));
  EXPECT_EQ(GetWindowTextLengthA(h), 6);
  // A double-byte character is never split.
  EXPECT_EQ(GetWindowTextA(h, buf, 4), 2);
  EXPECT_STREQ(buf, "日");
  // From another thread the stored text is read without a message (this thread is not
  // pumping).
  std::string fromWorker;
  int len = -1;
  // This thread is blocked in join() and cannot answer messages; if reading the text needed one,
  // the test would hang instead of finishing.
  std::thread([&] {
    char b[64];
    len = GetWindowTextA(h, b, sizeof b);
    fromWorker = b;
  }).join();
  EXPECT_EQ(len, 6);
  EXPECT_EQ(fromWorker, "日本語");
  DestroyWindow(h);
}

TEST(Properties, SetGetRemove) {
  TestWindow t;
  HWND h = MakeWindow(&t, WS_POPUP, 0, 0, 10, 10);
  HANDLE v1 = reinterpret_cast<HANDLE>(0x11), v2 = reinterpret_cast<HANDLE>(0x22);
  EXPECT_TRUE(SetPropA(h, "Record", v1));
  // A property can also be keyed by an atom number instead of a string. The two entries stay
  // separate, while string keys ignore case.
  EXPECT_TRUE(SetPropA(h, MAKEINTRESOURCEA(0xC123), v2));
  EXPECT_EQ(GetPropA(h, "RECORD"), v1);
  EXPECT_EQ(GetPropA(h, MAKEINTRESOURCEA(0xC123)), v2);
  EXPECT_EQ(GetPropA(h, "other"), nullptr);
  // Removal returns the stored value so the caller can release it; a second removal finds nothing
  // and returns null.
  EXPECT_EQ(RemovePropA(h, "record"), v1);
  EXPECT_EQ(GetPropA(h, "Record"), nullptr);
  EXPECT_EQ(RemovePropA(h, "Record"), nullptr);
  DestroyWindow(h);
}

TEST(Relations, ZOrderEnumerationAndFinding) {
  TestWindow t;
  Destroyer d;
  // Only the parent uses PfTestPlain here, so a search by class among top-level windows can find
  // it without meeting its PfTestWnd children. They go away with it and are not handed to `d`.
  HWND p = d(
      MakeWindow(&t, WS_OVERLAPPED, 0, 0, 100, 100, nullptr, 0, 0, "PfTestPlain", "Parent Title"));
  HWND c1 = MakeWindow(&t, WS_CHILD, 0, 0, 5, 5, p, 1);
  HWND c2 = MakeWindow(&t, WS_CHILD, 0, 0, 5, 5, p, 2, 0, "PfTestWnd", "two");
  HWND c3 = MakeWindow(&t, WS_CHILD, 0, 0, 5, 5, p, 3);
  HWND g = MakeWindow(&t, WS_CHILD, 0, 0, 5, 5, c1, 4);
  // Children go below their elder siblings: creation order is z-order.
  EXPECT_EQ(GetWindow(p, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c3, GW_HWNDPREV), c2);
  EXPECT_EQ(GetWindow(c1, GW_HWNDLAST), c3);
  std::vector<HWND> order;
  // The callback has no captures, so the vector travels through the LPARAM. The walk goes down
  // into each child before moving to its next sibling, which puts g between c1 and c2.
  EnumChildWindows(
      p,
      [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&order));
  EXPECT_EQ(order, (std::vector<HWND>{c1, g, c2, c3}));
  // The order of the children is now c3, c1, c2; the searches that start after a given child below
  // rely on it.
  BringWindowToTop(c3);
  EXPECT_EQ(GetWindow(p, GW_CHILD), c3);
  EXPECT_TRUE(IsChild(p, g));
  EXPECT_FALSE(IsChild(c2, g));
  EXPECT_EQ(GetAncestor(g, GA_ROOT), p);
  EXPECT_EQ(GetAncestor(p, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(FindWindowA("pftestplain", nullptr), p);
  EXPECT_EQ(FindWindowA(nullptr, "parent title"), p);
  EXPECT_EQ(FindWindowA("PfTestPlain", "other"), nullptr);
  EXPECT_EQ(FindWindowExA(p, nullptr, "PfTestWnd", "two"), c2);
  EXPECT_EQ(FindWindowExA(p, c3, "PfTestWnd", nullptr), c1);   // next after c3: c1
  EXPECT_EQ(FindWindowExA(p, c2, nullptr, nullptr), nullptr);  // c2 is last
  bool found = false;
  std::pair<HWND, bool*> ctx{p, &found};
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* c = reinterpret_cast<std::pair<HWND, bool*>*>(l);
        if (h == c->first) *c->second = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  EXPECT_TRUE(found);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(g, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  // A new parent keeps the window where it is on the screen.
  RECT before, after;
  GetWindowRect(g, &before);
  // SetParent returns the previous parent, not the new one.
  EXPECT_EQ(SetParent(g, c2), c1);
  GetWindowRect(g, &after);
  EXPECT_EQ(before.left, after.left);
  EXPECT_TRUE(IsChild(c2, g));
}

TEST(Relations, TopmostWindowsStayAbove) {
  TestWindow t;
  HWND topmost = MakeWindow(&t, WS_POPUP, 0, 0, 10, 10);
  ASSERT_TRUE(
      SetWindowPos(topmost, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_TRUE(GetWindowLongA(topmost, GWL_EXSTYLE) & WS_EX_TOPMOST);
  HWND later = MakeWindow(&t, WS_POPUP, 0, 0, 10, 10);
  // A new ordinary window goes in directly below the topmost group, not at the very top.
  EXPECT_EQ(GetWindow(later, GW_HWNDPREV), topmost);
  BringWindowToTop(later);
  // BringWindowToTop raises a window within its own group only. Once the other window gives up its
  // topmost state, the same call puts `later` in first place.
  EXPECT_EQ(GetTopWindow(nullptr), topmost);
  SetWindowPos(topmost, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongA(topmost, GWL_EXSTYLE) & WS_EX_TOPMOST);
  BringWindowToTop(later);
  EXPECT_EQ(GetTopWindow(nullptr), later);
  DestroyWindow(later);
  DestroyWindow(topmost);
}

TEST(Focus, ActivationAndFocusMessages) {
  TestWindow t;
  t.watch = {WM_ACTIVATE, WM_NCACTIVATE, WM_SETFOCUS, WM_KILLFOCUS};
  // Creating a visible top-level window also activates it and gives it the focus, without a
  // further call.
  HWND a = MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  HWND e = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, a, 5);
  t.Clear();
  // SetFocus returns the window that had the focus. In both messages wParam names the other side:
  // who gets it, then who lost it.
  EXPECT_EQ(SetFocus(e), a);
  EXPECT_EQ(t.Log(), (std::vector<Received>{{a, WM_KILLFOCUS, reinterpret_cast<WPARAM>(e), 0},
                                            {e, WM_SETFOCUS, reinterpret_cast<WPARAM>(a), 0}}));
  t.Clear();
  HWND b = MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 200);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  // Activation is settled first, the old window before the new one, and the focus moves after
  // that. WM_KILLFOCUS goes to the child e, which held the focus, not to its top-level window a.
  EXPECT_EQ(t.Log(),
            (std::vector<Received>{{a, WM_NCACTIVATE, FALSE, 0},
                                   {a, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(b)},
                                   {b, WM_NCACTIVATE, TRUE, 0},
                                   {b, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(a)},
                                   {e, WM_KILLFOCUS, reinterpret_cast<WPARAM>(b), 0},
                                   {b, WM_SETFOCUS, reinterpret_cast<WPARAM>(e), 0}}));
  // The active window going away activates the next one.
  DestroyWindow(b);
  EXPECT_EQ(GetActiveWindow(), a);
  // The focus lands on the top-level window itself, not on the child e that had it earlier.
  EXPECT_EQ(GetFocus(), a);
  // Disabling the window with the focus takes the focus away.
  SetFocus(e);
  EnableWindow(e, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(e));
  // EnableWindow returns whether the window was disabled before, hence TRUE. Enabling does not
  // bring the focus back, so it is set again for the next step.
  EXPECT_TRUE(EnableWindow(e, TRUE));
  // Hiding a child with the focus hands it to the parent.
  SetFocus(e);
  ShowWindow(e, SW_HIDE);
  EXPECT_EQ(GetFocus(), a);
  // Focus is per thread: another thread cannot take this one's window.
  HWND other = reinterpret_cast<HWND>(1);
  std::thread([&] { other = SetFocus(a); }).join();
  EXPECT_EQ(other, nullptr);
  DestroyWindow(a);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST(Focus, OnlyTheActiveWindowHandsOnActivation) {
  // Three ways for a window to stop being usable must give the same activation result. Each round
  // builds fresh windows, and Destroyer skips those the case already destroyed.
  struct Case {
    const char* name;
    void (*go)(HWND);
  } cases[] = {
      {"hide", [](HWND h) { ShowWindow(h, SW_HIDE); }},
      {"minimise", [](HWND h) { ShowWindow(h, SW_MINIMIZE); }},
      {"destroy", [](HWND h) { DestroyWindow(h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow t;
    Destroyer d;
    t.watch = {WM_ACTIVATE};
    HWND a = d(MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200));
    HWND b = d(MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, a));  // owned
    // Created last, so it is the active window; b, owned by a, stays inactive.
    HWND c2 = d(MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200));
    ASSERT_EQ(GetActiveWindow(), c2);
    t.Clear();
    c.go(b);  // not active: nothing changes (its owner is not activated)
    EXPECT_EQ(GetActiveWindow(), c2);
    EXPECT_TRUE(t.Log().empty());
    // By now b is hidden, minimised or gone, so a is the next window that can be activated.
    c.go(c2);  // active: the next usable window takes over
    EXPECT_EQ(GetActiveWindow(), a);
  }
}

TEST(Relations, DescendantsCountAsInside) {
  TestWindow t;
  Destroyer d;
  t.watch = {WM_CAPTURECHANGED};
  HWND top = d(MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200));
  HWND mid = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, 1);
  HWND leaf = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, mid, 2);
  HWND other = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, top, 3);
  // No window goes under itself or one of its descendants.
  SetLastError(0);
  // The tree would become a loop if this succeeded. GetParent below shows that the refused calls
  // changed nothing.
  EXPECT_EQ(SetParent(top, leaf), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SetParent(mid, mid), nullptr);
  EXPECT_EQ(GetParent(leaf), mid);
  // A window filter takes the messages of the window's descendants, not of its siblings.
  PostMessageA(leaf, WM_USER, 0, 0);
  MSG m;
  // Limiting the range to WM_USER keeps other pending messages, such as paints, out of the answer.
  // The failed look at the sibling leaves the message queued for the next call.
  EXPECT_FALSE(PeekMessageA(&m, other, WM_USER, WM_USER, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&m, top, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, leaf);
  // Focus deep inside: hiding `mid` hands it to `top`, disabling `mid` takes it away.
  SetFocus(leaf);
  ShowWindow(mid, SW_HIDE);
  EXPECT_EQ(GetFocus(), top);
  // `mid` must be visible again before `leaf` can serve for the next case.
  ShowWindow(mid, SW_SHOW);
  SetFocus(leaf);
  EnableWindow(mid, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EnableWindow(mid, TRUE);
  // Destroying `mid` releases the capture held inside it (with WM_CAPTURECHANGED).
  SetCapture(leaf);
  t.Clear();
  DestroyWindow(mid);
  EXPECT_EQ(GetCapture(), nullptr);
  // The lParam of 0 says that no other window takes over the capture.
  EXPECT_EQ(t.Log(), (std::vector<Received>{{leaf, WM_CAPTURECHANGED, 0, 0}}));
}

TEST(Screen, MetricsFollowTheVirtualScreen) {
  PfScreenInfo s;
  PfGetScreen(&s);
  EXPECT_EQ(s.width, 1024);
  EXPECT_EQ(s.height, 768);
  EXPECT_EQ(s.bitsPerPixel, 24);
  EXPECT_FALSE(s.paletteDisplay);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  // Other tests count on these metrics in their fixed numbers, for example 173 for a client height
  // and 43 for a client origin.
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
  EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 1);
  // The screen is shared by the whole process. The last line of this test has to put 1024x768
  // back, since other tests expect that size.
  ASSERT_TRUE(PfSetScreen(800, 600, 8, TRUE));
  PfGetScreen(&s);
  EXPECT_EQ(s.bitsPerPixel, 8);
  EXPECT_TRUE(s.paletteDisplay);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  RECT r;
  GetWindowRect(GetDesktopWindow(), &r);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  // Refused settings are tested while 800x600 is in force: first too many bits for a palette, then
  // a width of zero.
  EXPECT_FALSE(PfSetScreen(800, 600, 24, TRUE));  // a palette display has 8 bits or fewer
  EXPECT_FALSE(PfSetScreen(0, 600, 24, FALSE));
  ASSERT_TRUE(PfSetScreen(1024, 768, 24, FALSE));
}

TEST(Points, WindowFromPointAndChildWindowFromPoint) {
  TestWindow t;
  HWND top = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 600, 500, 200, 150);
  HWND child = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, 1);
  // The popup has no frame, so screen point 615,515 is client point 15,15, inside the child that
  // covers 10 to 59 in both directions.
  EXPECT_EQ(WindowFromPoint(POINT{615, 515}), child);
  EXPECT_EQ(WindowFromPoint(POINT{700, 600}), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{15, 15}), child);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{150, 100}), top);
  // A point outside the parent's client area gives null, while one inside that hits no child gives
  // the parent itself.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{-5, 5}), nullptr);
  EnableWindow(child, FALSE);
  // WindowFromPoint passes over disabled windows. ChildWindowFromPoint does not, unless
  // CWP_SKIPDISABLED asks for it.
  EXPECT_EQ(WindowFromPoint(POINT{615, 515}), top);
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{15, 15}, CWP_SKIPDISABLED), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{15, 15}), child);
  EnableWindow(child, TRUE);
  ShowWindow(child, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(POINT{615, 515}), top);
  DestroyWindow(top);
}

TEST(Points, DefaultHitTestFollowsTheFrame) {
  TestWindow t;
  Destroyer d;
  HWND sizeable = d(MakeWindow(&t, WS_OVERLAPPEDWINDOW, 100, 100, 300, 200));
  HWND dialog = d(MakeWindow(&t, WS_POPUP | WS_DLGFRAME, 500, 100, 100, 100));
  HWND thin = d(MakeWindow(&t, WS_POPUP | WS_BORDER, 700, 100, 100, 100));
  int f = GetSystemMetrics(SM_CXFRAME), dlg = GetSystemMetrics(SM_CXDLGFRAME);
  // The middle of the caption: 100 + 4 + 19/2 = 113.
  int inCaption = 100 + f + GetSystemMetrics(SM_CYCAPTION) / 2;
  // Coordinates are screen positions, and the right and bottom edges are exclusive: 100 + 300 =
  // 400, so 399 is the last column of the frame and 99 is already outside. The cases at f - 1, dlg
  // - 1 and dlg probe the last frame pixel and the first client pixel.
  struct Case {
    HWND h;
    int x, y;
    LRESULT want;
  } cases[] = {
      {sizeable, 100, 100, HTTOPLEFT},
      {sizeable, 399, 100, HTTOPRIGHT},
      {sizeable, 100, 299, HTBOTTOMLEFT},
      {sizeable, 399, 299, HTBOTTOMRIGHT},
      {sizeable, 100 + f - 1, 200, HTLEFT},
      {sizeable, 399, 200, HTRIGHT},
      {sizeable, 250, 100, HTTOP},
      {sizeable, 250, 299, HTBOTTOM},
      {sizeable, 250, inCaption, HTCAPTION},
      {sizeable, 399 - f - 5, inCaption, HTCLOSE},
      {sizeable, 100 + f + 5, inCaption, HTSYSMENU},
      {sizeable, 250, 200, HTCLIENT},
      {sizeable, 99, 200, HTNOWHERE},
      {dialog, 500, 150, HTBORDER},
      {dialog, 500 + dlg - 1, 150, HTBORDER},
      {dialog, 500 + dlg, 150, HTCLIENT},
      {thin, 700, 150, HTBORDER},
      {thin, 701, 150, HTCLIENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // The message is sent straight to the window, so it need not be visible or on top at that
    // point.
    EXPECT_EQ(SendMessageA(c.h, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.want);
  }
}

TEST(Geometry, SizeableWindowsKeepToTheirTrackingLimits) {
  TestWindow t;
  Destroyer d;
  // Only the maximum is replaced, and returning 0 keeps the message from DefWindowProcA. The
  // minimum is left as it arrived, so the structure must come filled in for the small window to
  // get its usual minimum.
  t.on = [](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (msg != WM_GETMINMAXINFO) return std::nullopt;
    reinterpret_cast<MINMAXINFO*>(lp)->ptMaxTrackSize = POINT{300, 200};
    return 0;
  };
  auto size = [](HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return std::pair<LONG, LONG>(r.right - r.left, r.bottom - r.top);
  };
  const LONG minX = GetSystemMetrics(SM_CXMINTRACK), minY = GetSystemMetrics(SM_CYMINTRACK);
  HWND small = d(MakeWindow(&t, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10));
  EXPECT_EQ(size(small), std::make_pair(minX, minY));
  HWND big = d(MakeWindow(&t, WS_OVERLAPPEDWINDOW, 0, 0, 500, 500));
  EXPECT_EQ(size(big), std::make_pair(LONG{300}, LONG{200}));
  // Width and height are limited separately: 400x150 becomes 300x150 and 200x999 becomes 200x200,
  // while 250x100 lies within both limits and stays.
  struct Case {
    int cx, cy;
    LONG wantX, wantY;
  } cases[] = {
      {50, 20, minX, minY}, {400, 150, 300, 150}, {200, 999, 200, 200}, {250, 100, 250, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
    SetWindowPos(small, nullptr, 0, 0, c.cx, c.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(size(small), std::make_pair(c.wantX, c.wantY));
  }
  // Without a sizing frame there are no limits.
  HWND popup = d(MakeWindow(&t, WS_POPUP, 0, 0, 10, 10));
  // The handler with its 300x200 maximum is the same, so only the missing sizing frame explains
  // why 500x5 is accepted.
  EXPECT_EQ(size(popup), std::make_pair(LONG{10}, LONG{10}));
  SetWindowPos(popup, nullptr, 0, 0, 500, 5, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(size(popup), std::make_pair(LONG{500}, LONG{5}));
}

TEST(Paint, InvalidRegionsAndWmPaint) {
  TestWindow t;
  std::vector<RECT> painted;
  std::vector<BOOL> erase;
  t.watch = {WM_PAINT, WM_ERASEBKGND, WM_NCPAINT};
  t.on = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // BeginPaint is what validates the region; without it the window would keep getting WM_PAINT
    // and DrainQueue would not end. `painted` and `erase` gain one entry per paint, at the same
    // index.
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      painted.push_back(ps.rcPaint);
      erase.push_back(ps.fErase);
      EndPaint(h, &ps);
      return 0;
    }
    return std::nullopt;
  };
  HWND h = MakeWindow(&t, WS_POPUP, 0, 0, 100, 80);
  HWND clipped = MakeWindow(&t, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 100, 80);
  pftest::DrainQueue();
  RECT r;
  // Hidden: nothing to paint.
  InvalidateRect(h, nullptr, TRUE);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  // Showing paints the whole client area once, erasing first.
  ShowWindow(h, SW_SHOWNA);
  EXPECT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.right, 100);
  pftest::DrainQueue();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].right, 100);
  EXPECT_EQ(painted[0].bottom, 80);
  // The frame is drawn as the window appears; the client area when WM_PAINT comes.
  EXPECT_EQ(t.Messages(), (std::vector<UINT>{WM_NCPAINT, WM_PAINT, WM_ERASEBKGND}));
  EXPECT_TRUE(erase[0]);  // no class brush: the window must erase itself
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // Two rectangles paint as their bounding rectangle; a validated part is left out.
  RECT a{10, 10, 20, 20}, b{40, 30, 50, 60}, v{40, 30, 50, 60};
  // The update rectangle first covers both parts, 10,10 to 50,60. Validating the second part
  // leaves only the first, so right and bottom fall back to 20.
  InvalidateRect(h, &a, FALSE);
  InvalidateRect(h, &b, FALSE);
  GetUpdateRect(h, &r, FALSE);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 60);
  ValidateRect(h, &v);
  GetUpdateRect(h, &r, FALSE);
  EXPECT_EQ(r.right, 20);
  EXPECT_EQ(r.bottom, 20);
  // Retrieved after posted messages, and painted at once by UpdateWindow.
  PostMessageA(h, WM_USER, 0, 0);
  // The window still has an invalid region here, yet the posted message is returned first.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER));
  painted.clear();
  UpdateWindow(h);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].left, 10);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  // Children under the rectangle are invalidated too unless the parent clips them.
  ShowWindow(clipped, SW_SHOWNA);
  HWND c1 = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 50, 40, 30, 30, h, 1);
  HWND c2 = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 50, 40, 30, 30, clipped, 1);
  // Paints caused by showing and creating the windows must be gone, or they would be mistaken for
  // the effect of the next calls.
  pftest::DrainQueue();
  RECT part{0, 0, 60, 50};
  InvalidateRect(h, &part, FALSE);
  InvalidateRect(clipped, &part, FALSE);
  EXPECT_TRUE(GetUpdateRect(c1, &r, FALSE));
  // The rectangle ends at 60,50 and the child starts at 50,40, so 10x10 pixels of the child are
  // covered, given in its own coordinates.
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 10);
  EXPECT_FALSE(GetUpdateRect(c2, &r, FALSE));
  pftest::DrainQueue();
  // A clipping parent that appears brings its children with it, painted whole.
  ShowWindow(clipped, SW_HIDE);
  pftest::DrainQueue();
  ShowWindow(clipped, SW_SHOWNA);
  EXPECT_TRUE(GetUpdateRect(c2, &r, FALSE));
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 30);
  pftest::DrainQueue();
  // The handler refers to `painted` and `erase`, so the windows are destroyed while those locals
  // still exist.
  DestroyWindow(h);
  DestroyWindow(clipped);
}

// A top-level window's menu goes with the window; a child's "menu" is only its id.
TEST(Destroy, WindowDestroysItsMenuBar) {
  TestWindow t;
  HMENU bar = CreateMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 1, "開く"));
  // As a popup item, `sub` now belongs to `bar` and must disappear together with it.
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "ファイル"));
  HWND top = MakeWindow(&t, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  ASSERT_TRUE(SetMenu(top, bar));
  // A child whose id has the value of a live menu handle leaves that menu alone.
  HMENU other = CreateMenu();
  // Created directly, because MakeWindow takes an int id and the point is to pass a full handle
  // value. The class is already registered by the MakeWindow call above.
  HWND child =
      CreateWindowExA(0, "PfTestWnd", "", WS_CHILD, 0, 0, 10, 10, top, other, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(DestroyWindow(child));
  EXPECT_TRUE(IsMenu(other));
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(sub));
  // A count of -1 marks an invalid handle, unlike 0 for an empty menu.
  EXPECT_EQ(GetMenuItemCount(bar), -1);
  // A menu taken off its window first survives it.
  HWND second = MakeWindow(&t, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  ASSERT_TRUE(SetMenu(second, other));
  ASSERT_TRUE(SetMenu(second, nullptr));
  EXPECT_TRUE(DestroyWindow(second));
  EXPECT_TRUE(IsMenu(other));
  // A window whose menu its owner already destroyed still goes away cleanly.
  HWND third = MakeWindow(&t, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  // The window keeps the handle of a menu that dies on the next line, so its destruction has to
  // cope with a stale handle.
  ASSERT_TRUE(SetMenu(third, other));
  ASSERT_TRUE(DestroyMenu(other));
  EXPECT_TRUE(DestroyWindow(third));
  EXPECT_FALSE(IsWindow(third));
}

}  // namespace window_test
