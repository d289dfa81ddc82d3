// The window wrappers against a recording frame and control: what they send the control, the
// registration of views, OLE file drags out of a control, and the main window's hand-over and
// the end of the loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "albumwindow.h"
#include "appframe.h"
#include "message_pump.h"

namespace appframe_test {  // one unity batch may hold several test files

namespace {

using appframe::OverViewApp;

struct Sent {
  HWND window;
  UINT message;
  WPARAM wParam;
};
std::vector<Sent> g_sent;  // what the recording windows were sent
std::string g_offer;       // the DROPFILES list the control offers ("" offers nothing)
LRESULT g_dropAnswer = 1;  // the control's answer to OVM_DROPONWINDOW
std::vector<std::string> g_drops;
std::vector<HWND> g_mainAtDestroy;  // appcore's main window as each frame is destroyed

HWND AppCoreMain() {
  auto get = reinterpret_cast<HWND (*)()>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("appcore"), "IPI_GetMainWindow")));
  return get ? get() : reinterpret_cast<HWND>(-1);
}

HGLOBAL DropBlock(const std::string& list) {
  DROPFILES head{sizeof(DROPFILES), {0, 0}, FALSE, FALSE};
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof head + list.size());
  char* p = static_cast<char*>(GlobalLock(g));
  std::memcpy(p, &head, sizeof head);
  std::memcpy(p + sizeof head, list.data(), list.size());
  GlobalUnlock(g);
  return g;
}

// A control: answers the wrappers' questions and records them. GWLP_USERDATA: its linked view.
LRESULT CALLBACK ControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case OVM_SETEXSTYLE:
    case OVM_SETDRAGMODE:
    case WM_MOUSEMOVE:
      g_sent.push_back({h, m, w});
      return 0;
    case OVM_DROPONWINDOW:
      g_sent.push_back({h, m, w});
      return g_dropAnswer;
    case OVM_GETLINKEDVIEW: {
      auto linked = reinterpret_cast<HWND>(GetWindowLongPtrA(h, GWLP_USERDATA));
      return reinterpret_cast<LRESULT>(linked ? linked : h);
    }
    case OVM_BEGINDRAGFILES:
      g_sent.push_back({h, m, w});
      return g_offer.empty() ? 0 : reinterpret_cast<LRESULT>(DropBlock(g_offer));
    default:
      return DefWindowProcA(h, m, w, l);
  }
}

// A frame: SDM_GETCONTROL names the control kept in GWLP_USERDATA; WM_CLOSE destroys it; it
// takes dropped files.
LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case SDM_GETCONTROL:
      return GetWindowLongPtrA(h, GWLP_USERDATA);
    case WM_NOTIFY:
      g_sent.push_back({h, m, w});  // notifications the wrapper passed on
      return 0;
    case WM_DESTROY:
      g_mainAtDestroy.push_back(AppCoreMain());
      return 0;
    case WM_DROPFILES: {
      HGLOBAL g = reinterpret_cast<HGLOBAL>(w);
      auto* p = static_cast<const char*>(GlobalLock(g));
      g_drops.emplace_back(p + sizeof(DROPFILES), GlobalSize(g) - sizeof(DROPFILES));
      GlobalUnlock(g);
      DragFinish(reinterpret_cast<HDROP>(w));
      return 0;
    }
    default:
      return DefWindowProcA(h, m, w, l);
  }
}

using pftest::Pump;

class AppFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [name, proc] : {std::pair{"AppFrameTestControl", &ControlProc},
                              std::pair{"AppFrameTestFrame", &FrameProc}}) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      RegisterClassA(&wc);
    }
    g_sent.clear();
    g_drops.clear();
    g_mainAtDestroy.clear();
    g_offer.clear();
    g_dropAnswer = 1;
  }
  static HWND Frame(HWND control = nullptr) {
    HWND f = CreateWindowExA(0, "AppFrameTestFrame", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(f, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
    return f;
  }
  static HWND Control(HWND parent, HWND linked = nullptr) {
    HWND c = CreateWindowExA(0, "AppFrameTestControl", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 150,
                             parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(c, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(linked));
    return c;
  }
  static std::vector<Sent> SentOf(UINT message) {
    std::vector<Sent> out;
    for (const Sent& s : g_sent)
      if (s.message == message) out.push_back(s);
    return out;
  }
  static LRESULT Register(HWND frame, HWND control, int created, int* cookie) {
    OverviewNotify n{{control, 0, OVN_REGISTERMAIN}, {created, *cookie, 0, 0}};
    LRESULT r = SendMessageA(frame, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    *cookie = n.data[1];
    return r;
  }
  OverViewApp app_{nullptr};
};

TEST_F(AppFrameTest, AttachingAFrameWrapsItsControlAndDistinctLinkedView) {
  HWND frame = Frame();
  HWND linked = Control(frame);
  HWND control = Control(frame, linked);
  SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  EXPECT_EQ(app_.AttachFrame(nullptr), nullptr);
  appframe::ImageOverViewSDI* wrapper = app_.AttachFrame(frame);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(app_.FrameCount(), 1);
  EXPECT_EQ(wrapper->View().Window(), control);
  EXPECT_EQ(wrapper->LinkedView().Window(), linked);
  auto styles = SentOf(OVM_SETEXSTYLE);
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].window, control);
  EXPECT_EQ(styles[1].window, linked);
  EXPECT_EQ(styles[0].wParam, 0x30000u);
  EXPECT_EQ(styles[1].wParam, 0x30000u);
  // A window is wrapped once.
  EXPECT_EQ(app_.AttachFrame(frame), nullptr);
  EXPECT_EQ(app_.FrameCount(), 1);

  // A control that is its own linked view is wrapped once.
  g_sent.clear();
  HWND frame2 = Frame();
  HWND single = Control(frame2);
  SetWindowLongPtrA(frame2, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(single));
  appframe::ImageOverViewSDI* wrapper2 = app_.AttachFrame(frame2);
  ASSERT_NE(wrapper2, nullptr);
  EXPECT_EQ(wrapper2->LinkedView().Window(), nullptr);
  EXPECT_EQ(SentOf(OVM_SETEXSTYLE).size(), 1u);

  // Destroying a frame that is not the main window detaches it; its wrapper is reused.
  DestroyWindow(frame);
  EXPECT_EQ(app_.FrameCount(), 1);
  EXPECT_EQ(wrapper->Window(), nullptr);
  EXPECT_EQ(wrapper->View().Window(), nullptr);
  HWND frame3 = Frame();
  EXPECT_EQ(app_.AttachFrame(frame3), wrapper);
  DestroyWindow(frame3);
  DestroyWindow(frame2);
  EXPECT_EQ(app_.FrameCount(), 0);
  Pump();
}

TEST_F(AppFrameTest, RegisteredControlsAreWrappedUntilTheyDeregister) {
  HWND frame = Frame();
  ASSERT_NE(app_.AttachFrame(frame), nullptr);
  HWND a = Control(frame), b = Control(frame);
  int cookieA = 0, cookieB = 0;
  EXPECT_EQ(Register(frame, a, 1, &cookieA), 0);
  EXPECT_EQ(Register(frame, b, 1, &cookieB), 0);
  EXPECT_NE(cookieA, 0);
  EXPECT_NE(cookieB, 0);
  EXPECT_NE(cookieA, cookieB);
  EXPECT_EQ(app_.ViewCount(), 2);
  EXPECT_EQ(SentOf(WM_NOTIFY).size(), 0u);  // answered by the wrapper, not passed on
  EXPECT_EQ(SentOf(OVM_SETEXSTYLE).size(), 2u);
  // Other notifications reach the frame.
  NMHDR other{a, 0, 0x6E01};
  SendMessageA(frame, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(SentOf(WM_NOTIFY).size(), 1u);
  // The wrapper sees the control's mouse moves and asks whether a drag starts.
  SendMessageA(a, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 4));
  auto asked = SentOf(OVM_BEGINDRAGFILES);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].wParam, WPARAM(MK_LBUTTON));
  EXPECT_EQ(SentOf(WM_MOUSEMOVE).size(), 1u);
  // Deregistering: the cookie names the wrapper.
  int gone = cookieA;
  EXPECT_EQ(Register(frame, a, 0, &gone), 0);
  EXPECT_EQ(app_.ViewCount(), 1);
  EXPECT_EQ(app_.FindView(cookieA), nullptr);
  ASSERT_NE(app_.FindView(cookieB), nullptr);
  EXPECT_EQ(app_.FindView(cookieB)->Window(), b);
  int unknown = 12345;
  Register(frame, b, 0, &unknown);
  EXPECT_EQ(app_.ViewCount(), 1);
  DestroyWindow(frame);
  Pump();
}

// The hook's part of a drag: move over `target`, then release the button.
HWND g_dragTarget = nullptr;
void CALLBACK DriveDrag(HWND, int kind, void*) {
  if (kind != PF_MODAL_DRAGDROP) return;
  POINT p{20, 20};
  ClientToScreen(g_dragTarget, &p);
  PfInjectMouseMove(p.x, p.y, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
}

TEST_F(AppFrameTest, AControlsFileDragFollowsItsAnswers) {
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  HWND frame = Frame();
  HWND control = Control(frame);
  SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  ASSERT_NE(app_.AttachFrame(frame), nullptr);
  HWND target = Frame();
  SetWindowPos(target, nullptr, 500, 100, 200, 200, SWP_NOZORDER);
  DragAcceptFiles(target, TRUE);
  g_dragTarget = target;
  PfSetModalHook(DriveDrag, nullptr);
  const std::string list("C:\\写真\\a b.jpg\0C:\\c.png\0\0", 26);
  struct Case {
    LRESULT answer;
    size_t drops;
    bool capture;
  } cases[] = {{1, 1, false}, {2, 0, true}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    g_sent.clear();
    g_drops.clear();
    g_offer = list;
    g_dropAnswer = c.answer;
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    Pump();
    SendMessageA(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    Pump();
    ASSERT_EQ(g_drops.size(), c.drops);
    if (c.drops) {
      EXPECT_EQ(g_drops[0], list);
    }
    EXPECT_FALSE(SentOf(OVM_DROPONWINDOW).empty());
    EXPECT_EQ(GetCapture() == control, c.capture);
    // Without the capture hand-back the control's drag mode ends.
    auto modes = SentOf(OVM_SETDRAGMODE);
    EXPECT_EQ(modes.size(), c.capture ? 0u : 1u);
    if (!modes.empty()) {
      EXPECT_EQ(modes[0].wParam, 0u);
    }
    EXPECT_EQ(SentOf(WM_MOUSEMOVE).size(), 1u);  // the move then reaches the control
    ReleaseCapture();
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    Pump();
  }
  PfSetModalHook(nullptr, nullptr);
  DestroyWindow(target);
  DestroyWindow(frame);
  Pump();
  OleUninitialize();
}

// The program's run: the start-up makes a main window with a child and a second frame, then
// closes both frames. The second frame becomes the main window when the first goes; when it
// goes too the loop ends after every window is destroyed.
OverViewApp* g_app = nullptr;
HWND g_frames[2];
int g_startUps = 0;

HWND StartUp(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  ++g_startUps;
  if (std::strcmp(commandLine, "none") == 0) return nullptr;
  g_frames[0] = CreateWindowExA(0, "AppFrameTestFrame", "", WS_POPUP, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
  CreateWindowExA(0, "AppFrameTestFrame", "", WS_CHILD, 0, 0, 10, 10, g_frames[0], nullptr, nullptr,
                  nullptr);
  g_frames[1] = CreateWindowExA(0, "AppFrameTestFrame", "", WS_POPUP, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
  g_app->AttachFrame(g_frames[1]);
  PostMessageA(g_frames[0], WM_CLOSE, 0, 0);
  PostMessageA(g_frames[1], WM_CLOSE, 0, 0);
  return g_frames[0];
}

TEST_F(AppFrameTest, ClosingTheMainWindowHandsOverThenEndsTheLoop) {
  OverViewApp app(StartUp);
  g_app = &app;
  g_startUps = 0;
  char none[] = "none";
  EXPECT_EQ(app.Run(nullptr, nullptr, none, SW_SHOW), 0);
  EXPECT_EQ(g_startUps, 1);
  char text[] = "";
  EXPECT_EQ(app.Run(nullptr, nullptr, text, SW_SHOW), 0);
  EXPECT_FALSE(IsWindow(g_frames[0]));
  EXPECT_FALSE(IsWindow(g_frames[1]));
  // main frame, its child, then the second frame: the first hand-over happened before the
  // main frame's own WM_DESTROY ran.
  ASSERT_EQ(g_mainAtDestroy.size(), 3u);
  EXPECT_EQ(g_mainAtDestroy[0], g_frames[1]);
  EXPECT_EQ(app.MainWrapper(), nullptr);
  EXPECT_EQ(app.FrameCount(), 0);
  g_app = nullptr;
}

}  // namespace

}  // namespace appframe_test
