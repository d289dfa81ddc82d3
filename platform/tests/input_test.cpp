// Input: synthesised mouse and keyboard input delivered as the platform's message sequences
// (hit testing, activation by click, cursor messages, double clicks, non-client clicks,
// capture, keys, characters, key state, hooks).
#include <gtest/gtest.h>

#include "window_support.h"
#include "windows.h"

namespace input_test {  // one unity batch may hold several test files

using pftest::DrainQueue;
using pftest::MakeWindow;
using pftest::Received;
using pftest::TestWindow;

namespace {

// Packs a client position as the mouse messages carry it, x in the low word and y in the high
// word. The first test uses it for client positions and plain MAKELPARAM for screen ones, so the
// two spaces stay apart in its expected list.
constexpr LPARAM Client(int x, int y) { return MAKELPARAM(x, y); }

// The release comes 5 ms after the press, so the gap between two calls is measured from press to
// press: calls at t and t + 500 have presses exactly 500 ms apart.
void Click(int button, DWORD time) {
  PfInjectMouseButton(button, TRUE, time);
  PfInjectMouseButton(button, FALSE, time + 5);
}

}  // namespace

// Follows one button through a move, an activating click, a double click and a third click,
// comparing the whole message log each time so that an extra or misplaced message fails as well.
TEST(Mouse, ClickInAnInactiveWindowThenDoubleClick) {
  TestWindow t;
  t.watch = {WM_NCHITTEST, WM_MOUSEACTIVATE, WM_ACTIVATE,  WM_SETCURSOR,
             WM_MOUSEMOVE, WM_LBUTTONDOWN,   WM_LBUTTONUP, WM_LBUTTONDBLCLK};
  HWND a = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
  TestWindow other;
  // Created second, so it takes the activation from a; the clicks on a below then have something
  // to change. It lies at 600,600, well away from the point being clicked.
  HWND b = MakeWindow(&other, WS_POPUP | WS_VISIBLE, 600, 600, 50, 50);
  ASSERT_EQ(GetActiveWindow(), b);
  // The thread's button state is what it last retrieved: start from a released button, however
  // an earlier press ended.
  PfInjectMouseButton(VK_LBUTTON, FALSE, 990);
  // GetKeyState changes only as input messages are retrieved, so the injected release has no
  // effect on the next check until the queue has been emptied.
  DrainQueue();
  ASSERT_FALSE(GetKeyState(VK_LBUTTON) & 0x8000);
  t.Clear();
  // Window a is a borderless popup at 100,100, so screen 150,130 is client 50,30.
  PfInjectMouseMove(150, 130, 1000);
  DrainQueue();
  LPARAM screen = MAKELPARAM(150, 130);
  // A move asks for the hit test first, then the cursor, and only then delivers WM_MOUSEMOVE.
  // WM_ACTIVATE is watched too, so its absence shows that moving over an inactive window does not
  // activate it.
  EXPECT_EQ(t.Log(), (std::vector<Received>{{a, WM_NCHITTEST, 0, screen},
                                            {a, WM_SETCURSOR, reinterpret_cast<WPARAM>(a),
                                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
                                            {a, WM_MOUSEMOVE, 0, Client(50, 30)}}));
  t.Clear();
  PfInjectMouseButton(VK_LBUTTON, TRUE, 1010);
  // The asynchronous state follows the injection at once, while the thread's own state waits for
  // the message to be retrieved.
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_LBUTTON) & 0x8000);  // not retrieved yet
  DrainQueue();
  EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
  // The presses fall at 1010, 1100 and 1200. The second is 90 ms after the first and makes a
  // double click. The third is only 100 ms after the second, but that pair is used up, so it is a
  // plain press.
  PfInjectMouseButton(VK_LBUTTON, FALSE, 1020);
  Click(VK_LBUTTON, 1100);  // within the double-click time: a double click
  Click(VK_LBUTTON, 1200);  // a third press starts over
  DrainQueue();
  EXPECT_EQ(GetActiveWindow(), a);
  // Only the first press carries WM_MOUSEACTIVATE and WM_ACTIVATE, since a is active from then on;
  // the activation names b as the window losing it and comes before the cursor and button
  // messages. A press reports MK_LBUTTON in wParam, a release 0, because the flags describe the
  // buttons after the event.
  std::vector<Received> want{
      {a, WM_NCHITTEST, 0, screen},
      {a, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(a), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
      {a, WM_ACTIVATE, WA_CLICKACTIVE, reinterpret_cast<LPARAM>(b)},
      {a, WM_SETCURSOR, reinterpret_cast<WPARAM>(a), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
      {a, WM_LBUTTONDOWN, MK_LBUTTON, Client(50, 30)},
      {a, WM_NCHITTEST, 0, screen},
      {a, WM_SETCURSOR, reinterpret_cast<WPARAM>(a), MAKELPARAM(HTCLIENT, WM_LBUTTONUP)},
      {a, WM_LBUTTONUP, 0, Client(50, 30)},
      {a, WM_NCHITTEST, 0, screen},
      {a, WM_SETCURSOR, reinterpret_cast<WPARAM>(a), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
      {a, WM_LBUTTONDBLCLK, MK_LBUTTON, Client(50, 30)},
      {a, WM_NCHITTEST, 0, screen},
      {a, WM_SETCURSOR, reinterpret_cast<WPARAM>(a), MAKELPARAM(HTCLIENT, WM_LBUTTONUP)},
      {a, WM_LBUTTONUP, 0, Client(50, 30)},
      {a, WM_NCHITTEST, 0, screen},
      {a, WM_SETCURSOR, reinterpret_cast<WPARAM>(a), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
      {a, WM_LBUTTONDOWN, MK_LBUTTON, Client(50, 30)},
      {a, WM_NCHITTEST, 0, screen},
      {a, WM_SETCURSOR, reinterpret_cast<WPARAM>(a), MAKELPARAM(HTCLIENT, WM_LBUTTONUP)},
      {a, WM_LBUTTONUP, 0, Client(50, 30)},
  };
  EXPECT_EQ(t.Log(), want);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Mouse, DoubleClickRules) {
  // Two clicks with the same button, gap milliseconds and dx pixels apart, in a window of class
  // cls; second is the message expected for the second press.
  struct Case {
    const char* cls;
    DWORD gap;
    int dx;
    int button;
    UINT second;
  };
  const Case cases[] = {
      {"PfTestWnd", 100, 0, VK_LBUTTON, WM_LBUTTONDBLCLK},
      {"PfTestWnd", 500, 2, VK_RBUTTON, WM_RBUTTONDBLCLK},  // the limits are inclusive
      {"PfTestWnd", 501, 0, VK_LBUTTON, WM_LBUTTONDOWN},    // too late
      {"PfTestWnd", 100, 3, VK_MBUTTON, WM_MBUTTONDOWN},    // too far
      {"PfTestPlain", 100, 0, VK_LBUTTON, WM_LBUTTONDOWN},  // no CS_DBLCLKS
  };
  // Moves on by 10000 after each case, far beyond the 500 ms limit, so the last press of one case
  // cannot pair with the first press of the next.
  DWORD time = 50000;
  for (auto& c : cases) {
    TestWindow t;
    t.watch = {WM_LBUTTONDOWN,   WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
               WM_RBUTTONDBLCLK, WM_MBUTTONDOWN,   WM_MBUTTONDBLCLK};
    HWND h = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, 0, 0, c.cls);
    PfInjectMouseMove(150, 130, time);
    Click(c.button, time);
    // Moves the pointer before the second press: a shift of 2 pixels still counts as the same
    // place, 3 does not.
    PfInjectMouseMove(150 + c.dx, 130, time + c.gap);
    Click(c.button, time + c.gap);
    DrainQueue();
    auto msgs = t.Messages();
    // Releases are not watched, so two clicks leave exactly two entries, and msgs[1] below is the
    // second press.
    ASSERT_EQ(msgs.size(), 2u) << c.cls << " " << c.gap;
    EXPECT_EQ(msgs[1], c.second) << c.cls << " gap " << c.gap << " dx " << c.dx;
    DestroyWindow(h);
    time += 10000;
  }
}

TEST(Mouse, NonClientClicksAndCapture) {
  TestWindow t;
  t.watch = {WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK, WM_NCHITTEST,
             WM_MOUSEMOVE,     WM_LBUTTONUP,       WM_CAPTURECHANGED};
  // The class without CS_DBLCLKS is chosen on purpose: a double click in the caption has to be
  // recognised all the same.
  HWND h = MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 150, nullptr, 0, 0,
                      "PfTestPlain");
  // Parent and child log into the same TestWindow, so the hwnd in each entry tells which of them
  // got the message.
  HWND child = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, h, 1);
  DrainQueue();
  t.Clear();
  PfInjectMouseMove(400, 310, 70000);  // in the caption
  Click(VK_LBUTTON, 70000);
  Click(VK_LBUTTON, 70100);
  DrainQueue();
  std::vector<Received> nc;
  // Hit tests and other watched messages are mixed in between; only the caption presses are
  // compared here.
  for (auto& r : t.Log())
    if (r.msg == WM_NCLBUTTONDOWN || r.msg == WM_NCLBUTTONDBLCLK) nc.push_back(r);
  // Non-client double clicks need no CS_DBLCLKS; coordinates are screen coordinates.
  EXPECT_EQ(nc, (std::vector<Received>{{h, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(400, 310)},
                                       {h, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(400, 310)}}));
  // With the capture, input goes to the capture window in its client coordinates.
  SetCapture(child);
  // Cleared after the capture is set, so the log holds only what the captured input produces.
  t.Clear();
  // The window starts at 300,300, so this point is outside it, to the left and above. The child
  // can get the move only through the capture, and its client coordinates come out negative.
  PfInjectMouseMove(250, 290, 80000);
  // The button is already up after the two clicks, yet the release is still delivered to the
  // capture window.
  PfInjectMouseButton(VK_LBUTTON, FALSE, 80001);
  DrainQueue();
  // The child's origin depends on the frame and caption sizes of the parent, so it is asked for
  // instead of being written as a constant.
  POINT origin{0, 0};
  ClientToScreen(child, &origin);
  // WM_NCHITTEST is watched but must not appear: captured input skips the hit test.
  EXPECT_EQ(t.Log(), (std::vector<Received>{
                         {child, WM_MOUSEMOVE, 0, MAKELPARAM(250 - origin.x, 290 - origin.y)},
                         {child, WM_LBUTTONUP, 0, MAKELPARAM(250 - origin.x, 290 - origin.y)}}));
  // WM_CAPTURECHANGED is sent during this call, so the next check needs no DrainQueue.
  ReleaseCapture();
  EXPECT_EQ(t.Messages().back(), UINT(WM_CAPTURECHANGED));
  DestroyWindow(h);
}

TEST(Mouse, WheelGoesToTheFocusAndUpToTheParent) {
  TestWindow t;
  t.watch = {WM_MOUSEWHEEL};
  HWND top = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND child = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
  // The focus decides where the wheel goes, so it is put on the child while the pointer is moved
  // to 900,700, outside both windows.
  SetFocus(child);
  DrainQueue();
  t.Clear();
  PfInjectMouseMove(900, 700, 0);
  PfInjectMouseWheel(-WHEEL_DELTA, 0);
  DrainQueue();
  auto log = t.Log();
  // One turn of the wheel gives two entries because the child does not consume it and both windows
  // write to the same log.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, child);
  EXPECT_EQ(log[1].hwnd, top);  // the default processing hands it to the parent
  // The distance is a signed high word, so turning towards the user has to read back as negative.
  // The position in lParam is in screen coordinates, unlike that of the button messages.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(log[0].wParam), -WHEEL_DELTA);
  EXPECT_EQ(log[0].lParam, MAKELPARAM(900, 700));
  DestroyWindow(top);
}

// Queues a series of keys first and then retrieves them one by one, so the checks can tell the
// state at injection from the state at retrieval.
TEST(Keyboard, KeysCharactersRepeatAndState) {
  TestWindow t;
  t.watch = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
  HWND h = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  ASSERT_EQ(GetFocus(), h);
  DrainQueue();
  t.Clear();
  PfInjectKey('A', TRUE, 0);
  EXPECT_TRUE(GetAsyncKeyState('A') & 0x8000);
  EXPECT_FALSE(GetKeyState('A') & 0x8000);
  PfInjectKey('A', TRUE, 0);  // held: a repeat
  PfInjectKey('A', FALSE, 0);
  // Shift is held around '2', which gives the double quote on a JIS layout; the character expected
  // below depends on that layout.
  PfInjectKey(VK_SHIFT, TRUE, 0);
  PfInjectKey('2', TRUE, 0);
  PfInjectKey('2', FALSE, 0);
  PfInjectKey(VK_SHIFT, FALSE, 0);
  // Holding Alt turns the X press and release into system key messages, and its character into
  // WM_SYSCHAR.
  PfInjectKey(VK_MENU, TRUE, 0);
  PfInjectKey('X', TRUE, 0);
  PfInjectKey('X', FALSE, 0);
  PfInjectKey(VK_MENU, FALSE, 0);
  PfInjectKey(VK_OEM_1, TRUE, 0);  // ':' on a JIS keyboard
  PfInjectKey(VK_OEM_1, FALSE, 0);
  MSG m;
  bool sawShiftDown = false;
  // A loop written out here instead of DrainQueue, because the Shift state has to be sampled just
  // after '2' is removed. By then Shift has already been released in the injected input, so seeing
  // it down proves that GetKeyState follows the retrieved messages.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_KEYDOWN && m.wParam == '2') sawShiftDown = GetKeyState(VK_SHIFT) < 0;
    // Posts the character message, which is retrieved before the next key. That is why each
    // WM_CHAR directly follows its key press in the expected list.
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  EXPECT_TRUE(sawShiftDown);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  std::vector<std::pair<UINT, WPARAM>> got;
  std::vector<LPARAM> flags;
  for (auto& r : t.Log()) {
    got.push_back({r.msg, r.wParam});
    flags.push_back(r.lParam);
  }
  std::vector<std::pair<UINT, WPARAM>> want{
      {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'},         {WM_KEYDOWN, 'A'},        {WM_CHAR, 'a'},
      {WM_KEYUP, 'A'},   {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, '2'},        {WM_CHAR, '"'},
      {WM_KEYUP, '2'},   {WM_KEYUP, VK_SHIFT},   {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'},
      {WM_SYSCHAR, 'x'}, {WM_SYSKEYUP, 'X'},     {WM_SYSKEYUP, VK_MENU},   {WM_KEYDOWN, VK_OEM_1},
      {WM_CHAR, ':'},    {WM_KEYUP, VK_OEM_1}};
  EXPECT_EQ(got, want);
  // Must stop the test on a mismatch, since the checks below index flags by position: 0 is the
  // first A press, 2 its repeat, 4 its release and 11 the X press under Alt.
  ASSERT_EQ(flags.size(), want.size());
  EXPECT_EQ(flags[0] & 0xFFFF, 1);                           // repeat count
  EXPECT_EQ(flags[0] & (1 << 30), 0);                        // first press
  EXPECT_NE(flags[2] & (1 << 30), 0);                        // repeat: was down
  EXPECT_NE(static_cast<DWORD>(flags[4]) & (1u << 31), 0u);  // release
  EXPECT_NE(flags[11] & (1 << 29), 0);                       // Alt held
  DestroyWindow(h);
}

namespace {
// A hook procedure gets no user pointer, so its handle and what it saw live in globals; the test
// clears both lists before it installs the hooks.
HHOOK g_kb = nullptr, g_mouse = nullptr;
std::vector<WPARAM> g_keysSeen;
std::vector<WPARAM> g_mouseSeen;
// Returning nonzero for Escape drops the key before the window sees it; other keys are recorded
// and passed along the hook chain.
LRESULT CALLBACK EatEscape(int code, WPARAM vk, LPARAM lp) {
  if (code == HC_ACTION) {
    g_keysSeen.push_back(vk);
    if (vk == VK_ESCAPE) return 1;
  }
  return CallNextHookEx(g_kb, code, vk, lp);
}
// Records every mouse message and passes it on, so unlike the keyboard hook it never holds input
// back. The hit-test code is checked for the press only.
LRESULT CALLBACK SeeMouse(int code, WPARAM msg, LPARAM lp) {
  if (code == HC_ACTION) {
    auto* mh = reinterpret_cast<MOUSEHOOKSTRUCT*>(lp);
    if (msg == WM_LBUTTONDOWN) {
      EXPECT_EQ(mh->wHitTestCode, UINT(HTCLIENT));
    }
    g_mouseSeen.push_back(msg);
  }
  return CallNextHookEx(g_mouse, code, msg, lp);
}
}  // namespace

TEST(Keyboard, HooksSeeAndEatInput) {
  TestWindow t;
  t.watch = {WM_KEYDOWN, WM_LBUTTONDOWN};
  HWND h = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  DrainQueue();
  t.Clear();
  g_keysSeen.clear();
  g_mouseSeen.clear();
  // Both hooks are bound to the current thread, the one that empties the queue below.
  g_kb = SetWindowsHookExA(WH_KEYBOARD, EatEscape, nullptr, GetCurrentThreadId());
  g_mouse = SetWindowsHookExA(WH_MOUSE, SeeMouse, nullptr, GetCurrentThreadId());
  PfInjectKey(VK_ESCAPE, TRUE, 0);
  PfInjectKey(VK_RETURN, TRUE, 0);
  PfInjectMouseMove(10, 10, 90000);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 90000);
  // The hooks run as messages are taken from the queue, so this has to happen before they are
  // removed.
  DrainQueue();
  UnhookWindowsHookEx(g_kb);
  UnhookWindowsHookEx(g_mouse);
  // The releases come after unhooking, so they stay out of the recorded lists, and they leave the
  // keys and the button up for the tests that follow.
  PfInjectKey(VK_ESCAPE, FALSE, 0);
  PfInjectKey(VK_RETURN, FALSE, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 90010);
  DrainQueue();
  EXPECT_EQ(g_keysSeen, (std::vector<WPARAM>{VK_ESCAPE, VK_RETURN}));
  EXPECT_EQ(g_mouseSeen, (std::vector<WPARAM>{WM_MOUSEMOVE, WM_LBUTTONDOWN}));
  // Escape is missing because the hook ate it. The lParam of 1 for Return is a repeat count of one
  // with no other bit set.
  EXPECT_EQ(t.Log(), (std::vector<Received>{{h, WM_KEYDOWN, VK_RETURN, 1},
                                            {h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)}}));
  EXPECT_FALSE(GetKeyState(VK_ESCAPE) & 0x8000);
  DestroyWindow(h);
}

TEST(Mouse, CursorFromTheClassAndCursorPosition) {
  // Only an identity to compare with; no cursor is loaded for it.
  HCURSOR cross = reinterpret_cast<HCURSOR>(static_cast<intptr_t>(0x7777));
  WNDCLASSA wc{};
  wc.lpfnWndProc = pftest::TestWindowProc;
  wc.hCursor = cross;
  wc.lpszClassName = "PfCursorClass";
  ASSERT_TRUE(RegisterClassA(&wc));
  TestWindow t;
  t.watch = {WM_MOUSEMOVE};
  HWND h = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, 0, "PfCursorClass");
  DrainQueue();
  // Starts from no cursor, so finding the class cursor later proves that the move set it.
  SetCursor(nullptr);
  EXPECT_TRUE(SetCursorPos(40, 50));
  POINT p;
  // The new position can be read back at once, before the resulting mouse move has been retrieved.
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 40);
  EXPECT_EQ(p.y, 50);
  DrainQueue();
  EXPECT_EQ(GetCursor(), cross);  // the default WM_SETCURSOR set the class cursor
  EXPECT_EQ(t.Log(), (std::vector<Received>{{h, WM_MOUSEMOVE, 0, MAKELPARAM(40, 50)}}));
  // SetCursor returns the cursor it replaces, which checks the class cursor once more and leaves
  // none set.
  EXPECT_EQ(SetCursor(nullptr), cross);
  DestroyWindow(h);
  // A class can be unregistered only once its windows are gone, so the window is destroyed first.
  UnregisterClassA("PfCursorClass", nullptr);
}

// Keyboard input is addressed when it is taken from the queue: a key that moves the focus
// sends the keys queued after it to the new focus.
namespace {

constexpr int kFirstEdit = 201, kSecondEdit = 202;
// Both edits have WS_TABSTOP, so one Tab in the first moves the focus to the second.
const PF_DLGITEM kTwoEditItems[] = {
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 4, 4, 80, 12, kFirstEdit, ""},
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 4, 20, 80, 12, kSecondEdit,
     ""},
};
const PF_DLGTEMPLATE kTwoEdits =
    PF_DIALOG_TEMPLATE(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 40, "", 0, nullptr, kTwoEditItems);

void Press(BYTE vk) {
  PfInjectKey(vk, TRUE, 0);
  PfInjectKey(vk, FALSE, 0);
}

}  // namespace

TEST(Keyboard, KeysAfterTabInADialogGoToTheNewFocus) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kTwoEdits, nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  SetForegroundWindow(dlg);
  SetFocus(GetDlgItem(dlg, kFirstEdit));
  DrainQueue();
  // Everything is queued before the loop runs: Tab moves the focus inside IsDialogMessageA.
  Press(VK_TAB);
  Press('A');
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // IsDialogMessageA translates and dispatches the messages it handles itself; passing those on
    // again would process them twice.
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kSecondEdit));
  // Filled with "?" so that a text call that writes nothing cannot pass for an empty edit.
  char first[16] = "?", second[16] = "?";
  GetDlgItemTextA(dlg, kFirstEdit, first, sizeof first);
  GetDlgItemTextA(dlg, kSecondEdit, second, sizeof second);
  EXPECT_STREQ(first, "");
  EXPECT_STREQ(second, "a");
  DestroyWindow(dlg);
}

// A window that a modal dialog has disabled cannot take the keyboard: bringing it to the front
// (another program's hand-over, or the manager's focus going back to it when a box closes just
// before the next dialog opens) makes the dialog the active window, through a disabled one
// between them; an enabled window is activated itself.
TEST(Keyboard, AWindowUnderAModalDialogGivesTheActivationToTheDialog) {
  pftest::TestWindow t;
  HWND owner = pftest::MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND other = pftest::MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 0, 300, 200);
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(other, nullptr);
  // Owned by the owner window and kept through all the cases; the box, when a case wants one, is
  // owned by this dialog in turn.
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kTwoEdits, owner, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  const struct {
    bool ownerDisabled, dialogDisabled, boxOverDialog;
    int expected;  // 0 owner, 1 dialog, 2 box
  } cases[] = {{false, false, false, 0}, {true, false, false, 1}, {true, true, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    HWND box = c.boxOverDialog ? CreateDialogIndirectParamA(nullptr, &kTwoEdits, dlg, nullptr, 0)
                               : nullptr;
    // Both states are set anew in each case, so nothing carries over from the one before. The
    // flags say disabled while the call takes enabled, hence the negation.
    EnableWindow(owner, !c.ownerDisabled);
    EnableWindow(dlg, !c.dialogDisabled);
    // Puts the activation on an unrelated window first, so that bringing the owner forward is a
    // real change in every case.
    SetForegroundWindow(other);
    SetForegroundWindow(owner);
    DrainQueue();
    // Built inside the loop because the box differs per case; it is null except in the last, the
    // only one that expects index 2.
    const HWND expected[] = {owner, dlg, box};
    EXPECT_EQ(GetActiveWindow(), expected[c.expected]);
    EXPECT_EQ(GetForegroundWindow(), expected[c.expected]);
    if (box) DestroyWindow(box);
  }
  // The owner is enabled before the dialog goes, since a disabled window could not take the
  // activation back.
  EnableWindow(owner, TRUE);
  DestroyWindow(dlg);
  DestroyWindow(owner);
  DestroyWindow(other);
  DrainQueue();
}

TEST(Keyboard, QueuedKeysFollowTheFocusAtRetrieval) {
  TestWindow t;
  t.watch = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP};
  HWND top = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
  HWND a = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
  HWND b = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top, 2);
  // Window a moves the focus to b when it gets Tab.
  t.on = [&](HWND h, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (h == a && msg == WM_KEYDOWN && wp == VK_TAB) SetFocus(b);
    return std::nullopt;
  };
  // Both key pairs below are queued while a has the focus, so anything that reaches b was
  // addressed at retrieval.
  SetFocus(a);
  DrainQueue();
  t.Clear();
  Press(VK_TAB);
  Press('X');
  DrainQueue();
  // The Tab press goes to a, but its release already goes to b, because handling the press moved
  // the focus. In 0xC0000001 bit 31 marks the release, bit 30 that the key was down before, and
  // the low word is the repeat count of 1.
  EXPECT_EQ(t.Log(), (std::vector<Received>{{a, WM_KEYDOWN, VK_TAB, 1},
                                            {b, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC0000001u)},
                                            {b, WM_KEYDOWN, 'X', 1},
                                            {b, WM_KEYUP, 'X', static_cast<LPARAM>(0xC0000001u)}}));
  // No focus when the key is taken: the active window gets it as a system key.
  t.Clear();
  // The press is queued while b still has the focus; the focus is dropped before the key is taken.
  PfInjectKey('Y', TRUE, 0);
  SetFocus(nullptr);
  DrainQueue();
  EXPECT_EQ(t.Log(), (std::vector<Received>{{top, WM_SYSKEYDOWN, 'Y', 1}}));
  // Leaves Y released for later tests; nothing is checked about where this goes.
  PfInjectKey('Y', FALSE, 0);
  DrainQueue();
  DestroyWindow(top);
}

}  // namespace input_test
