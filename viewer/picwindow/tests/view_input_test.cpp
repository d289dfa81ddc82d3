// The view control's input: zoom-tool clicks, the wheel, a selection dragged with the select
// tool, the popup menu's commands (and its "ｷｬﾝｾﾙ"), the keys of a multi-image control and
// the tools' cursors.
#include <gtest/gtest.h>

#include <vector>

#include "view_support.h"

namespace view_input_test {  // one unity batch may hold several test files

namespace {

// These are globals because a plain window procedure cannot reach the Input object. Each new Input
// empties them, so they hold only what arrived since the latest one was built.
std::vector<UINT> g_commands;
std::vector<UINT> g_notes;
LRESULT CALLBACK Owner(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
  // The notification header is only borrowed while the message runs, so its code is copied and the
  // pointer is not kept.
  if (message == WM_NOTIFY) g_notes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A recording top-level window with a view control filling it.
struct Input {
  HWND owner = nullptr, view = nullptr;
  explicit Input(DWORD style = 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Owner;
    wc.lpszClassName = "ViewInputOwner";
    // From the second Input on, the class already exists and this call fails; the result is
    // ignored because the first registration, with the same procedure, still serves.
    RegisterClassA(&wc);
    owner = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr,
                            nullptr, nullptr, nullptr);
    // For a child window the menu argument is the control id, here 7.
    view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 150,
                           owner, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    // Cleared after both windows exist, so messages sent during creation do not count.
    g_commands.clear();
    g_notes.clear();
  }
  ~Input() {
    DestroyWindow(view);
    DestroyWindow(owner);
  }
  ViewControlState* State() const { return ViewGetState(view); }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageA(view, message, wParam, lParam);
  }
  void Show(int width, int height) const {
    // This picture ends with the function, so whatever a test does after Show runs without the
    // source header and bits.
    dibtest::Dib d(width, height, 24);
    ViewImageInfo info{};
    info.size = VIEWIMAGEINFO_SIZE;
    info.sourceKind = VIEWSOURCE_DIB;
    info.source = d.header;
    info.sourceBits = d.bits;
    Send(IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info));
    Send(IVM_RENDER);
    Send(IVM_UPDATE);
  }
  // The message converts in place, with the number of points in wParam; p is a copy, so the
  // caller's numbers stay. The result holds for the zoom and scroll of the moment.
  POINT ImagePoint(int x, int y) const {
    POINT p{x, y};
    Send(IVM_CLIENTTOIMAGE, 1, reinterpret_cast<LPARAM>(&p));
    return p;
  }
};

TEST(ViewInput, ZoomToolClicksScaleByAQuarterAndCentreThePoint) {
  // Zoom is 16.16 fixed point, with 0x10000 as one to one. Zooming in multiplies by 5/4, giving
  // 81920 or 0x14000; zooming out by 4/5, giving 52428.8, cut to 0xCCCC. Shift turns the plain
  // zoom tool round.
  const struct {
    int tool;
    WPARAM keys;
    LONG zoom;
  } cases[] = {{IVTOOL_ZOOMIN, 0, 0x14000},
               {IVTOOL_ZOOM, MK_SHIFT, 0xCCCC},
               {IVTOOL_ZOOM, 0, 0x14000},
               {IVTOOL_ZOOMOUT, 0, 0xCCCC}};
  for (const auto& c : cases) {
    Input in;
    in.Show(800, 600);
    in.Send(IVM_SETTOOL, WPARAM(c.tool));
    // Taken before the click, which changes both zoom and scroll and so the meaning of the client
    // point.
    const POINT clicked = in.ImagePoint(150, 100);
    in.Send(WM_LBUTTONDOWN, MK_LBUTTON | c.keys, MAKELPARAM(150, 100));
    EXPECT_EQ(in.State()->zoom.x, c.zoom) << c.tool;
    EXPECT_EQ(in.State()->zoom.y, c.zoom) << c.tool;
    const ViewControlState* s = in.State();  // the middle of the visible part
    const POINT centre =
        in.ImagePoint(s->origin.x + s->visible.cx / 2, s->origin.y + s->visible.cy / 2);
    // Halving the visible size and converting through the zoom both round, hence the tolerance of
    // two pixels.
    EXPECT_NEAR(centre.x, clicked.x, 2) << c.tool;
    EXPECT_NEAR(centre.y, clicked.y, 2) << c.tool;
    EXPECT_EQ(g_notes.back(), UINT(IVN_TRACKEND));
  }
}

TEST(ViewInput, ZoomClickOutsideThePictureChangesNothing) {
  Input in;
  in.Show(50, 40);  // centred in the window: its corner is outside
  in.Send(IVM_SETTOOL, IVTOOL_ZOOMIN);
  g_notes.clear();
  // The picture covers x from 75 to 125 and y from 55 to 95, so (2, 2) misses it.
  in.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(in.State()->zoom.x, 0x10000);
  for (UINT code : g_notes) EXPECT_NE(code, UINT(IVN_TRACKEND));
}

TEST(ViewInput, AWheelNotchScrollsUpByThreeLines) {
  Input in;
  in.Show(200, 2000);
  POINT start{0, 500};
  in.Send(IVM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&start));
  // 120 in the high word is one notch away from the user. A line is 30 pixels, so three lines take
  // 500 to 410.
  in.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  POINT now{};
  in.Send(IVM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&now));
  EXPECT_EQ(now.y, 500 - 90);
}

TEST(ViewInput, SelectToolDragsANormalisedSelection) {
  Input in;
  in.Show(800, 600);
  in.Send(IVM_SETTOOL, IVTOOL_SELECT);
  // The drag runs from lower right to upper left, so the normalised rectangle takes left and top
  // from b, right and bottom from a.
  const POINT a = in.ImagePoint(120, 90), b = in.ImagePoint(30, 20);
  in.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 90));
  // The capture keeps mouse messages coming when the pointer leaves the window during the drag;
  // releasing the button must give it up.
  EXPECT_EQ(GetCapture(), in.view);
  in.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 20));
  in.Send(WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
  EXPECT_EQ(GetCapture(), nullptr);
  RECT r{};
  ASSERT_EQ(in.Send(IVM_GETSELECTION, 0, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_EQ(r.left, b.x);
  EXPECT_EQ(r.top, b.y);
  EXPECT_EQ(r.right, a.x);
  EXPECT_EQ(r.bottom, a.y);
  EXPECT_EQ(in.State()->tracking, 0);
}

UINT g_choice = 0;
// The popup is answered from this hook while the WM_RBUTTONDOWN is still being handled, so
// g_choice has to be set before each click.
void CALLBACK ChooseFromPopup(HWND window, int kind, void*) {
  if (kind == PF_MODAL_POPUPMENU) PfChooseMenuItem(window, g_choice);
}

TEST(ViewInput, PopupCommandsGoToTheOwnerAndCancelIsNotKept) {
  Input in;
  in.Show(300, 200);
  PfSetModalHook(ChooseFromPopup, nullptr);
  g_choice = IVCMD_ZOOM2;
  in.Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 40));
  g_choice = IVCMD_POPUPCANCEL;
  in.Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 40));
  PfSetModalHook(nullptr, nullptr);
  // Two clicks give one command: the cancel item neither reaches the owner nor replaces the
  // remembered command.
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], UINT(IVCMD_ZOOM2));
  EXPECT_EQ(in.State()->lastPopupCommand, IVCMD_ZOOM2);
}

TEST(ViewInput, ArrowKeysOfAMultiImageControlBecomeNavigationCommands) {
  Input multi(IVS_MULTI);
  const UINT keys[] = {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_LEFT, VK_RIGHT};
  for (UINT key : keys) multi.Send(WM_KEYDOWN, key);
  ASSERT_EQ(g_commands.size(), 8u);
  // The navigation commands are consecutive numbers in the order of keys[], from VK_UP at 0 to
  // VK_RIGHT at 7. Reordering either side breaks the match.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(g_commands[i], UINT(IVCMD_NAV_UP + i));
  // Building this Input empties g_commands, so the check below sees only the single-image
  // control's key.
  Input single;
  single.Send(WM_KEYDOWN, VK_DOWN);
  EXPECT_TRUE(g_commands.empty());
}

TEST(ViewInput, ToolCursorsAreResourcesOfTheLibrary) {
  // The cursors are looked up by number in the library's own module; a null module would search
  // the system's cursors instead.
  for (int id : {10001, 10003, 10004, 10005})
    EXPECT_NE(LoadCursorA(ViewModule(), MAKEINTRESOURCEA(id)), nullptr) << id;
}

}  // namespace

namespace {

TEST(ViewInput, ASelectionDraggedPastAnEdgeKeepsScrollingByALine) {
  Input in;
  in.Show(2000, 600);
  in.Send(IVM_SETTOOL, IVTOOL_SELECT);
  in.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  // Read after Show, because the scroll bars of the 2000 by 600 picture narrow the client area.
  RECT client;
  GetClientRect(in.view, &client);
  POINT beyond{client.right + 3, 50};  // past the right edge (the clip allows 5 pixels)
  ClientToScreen(in.view, &beyond);
  // A timer message carries no mouse position, so the real cursor is moved outside as well, in
  // screen coordinates.
  SetCursorPos(beyond.x, beyond.y);
  const LONG start = in.State()->scroll.x;
  in.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right + 3, 50));
  // The move itself scrolls one line of 30 pixels and starts the timer; each tick adds another 30
  // until the button is released.
  EXPECT_EQ(in.State()->scroll.x, start + 30);
  EXPECT_NE(in.State()->scrollTimer, 0u);
  in.Send(WM_TIMER, 2);  // the scroll timer: the mouse is still outside
  EXPECT_EQ(in.State()->scroll.x, start + 60);
  in.Send(WM_LBUTTONUP, 0, MAKELPARAM(client.right + 3, 50));
  EXPECT_EQ(in.State()->scrollTimer, 0u);
}

}  // namespace

}  // namespace view_input_test
