// The gallery and an album frame in this process on an X server of the test's own with openbox,
// driven as a person drives them, by xdotool's clicks and keys:
//   - the gallery's thumbnail view scrolled by clicks on its scroll bar (the down arrow, then
//     the track below the thumb), the first visible item read after each click;
//   - the sort dialog driven by the mouse only (a radio inside its group box, a sort button,
//     the close button), the items then in the chosen order;
//   - the gallery maximised, restored and minimised by its caption buttons (the layer's state and
//     the window manager's);
//   - every menu of the gallery's and the album frame's menu bars opened, the first by a click,
//     the others by their Alt mnemonics, the time from the menu loop's start until the popup is
//     painted printed to the log (never asserted);
//   - files dropped on the album frame by another program (XDND from a source client of the
//     test's own): the drop menu opens at the drop point with "add here" available, and the file
//     becomes the item at the place dropped on.
// Where PF_TEST_SHOTS names a folder, pictures of the screen at each step are kept there as PNG.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "albumwindow.h"
#include "appcore.h"
#include "bmp_file.h"
#include "child_process.h"
#include "core.h"
#include "gallery.h"
#include "message_pump.h"
#include "thumbgrid.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace desktop_x11_test {  // one unity batch may hold several test files

namespace {

using walktest::Output;
using walktest::Quoted;

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// A picture of the whole screen as <PF_TEST_SHOTS>/<name>.png, when that folder is named.
void Shot(const std::string& name) {
  const char* folder = getenv("PF_TEST_SHOTS");
  if (!folder || !*folder) return;
  mkdir(folder, 0755);
  Output("xwd -silent -root 2>/dev/null | convert xwd:- " +
         Quoted(std::string(folder) + "/" + name + ".png") + " 2>/dev/null");
}

void ClickAt(POINT p, int button = 1) {
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) +
                    " click " + std::to_string(button))
                       .c_str()),
            0);
}

void Keys(const std::string& keys) {
  ASSERT_EQ(system(("xdotool key --clearmodifiers " + keys).c_str()), 0) << keys;
}

void Settle(DWORD ms = 300) {
  pftest::PumpMessagesUntil([] { return false; }, ms);
}

// The first point of the window's rectangle (screen) where WM_NCHITTEST answers `hit`, scanning
// from the right; {-1, -1} when there is none.
POINT FindHit(HWND w, const RECT& area, LRESULT hit) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.right - 1; x >= area.left; --x)
      if (SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) {
        // The middle of the run of such points on this row.
        int left = x;
        while (left > area.left && SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == hit)
          --left;
        return POINT{(left + x) / 2, y + 4};
      }
  return POINT{-1, -1};
}

// ---- popup menus -----------------------------------------------------------------------------

// The modal hook: the popup menus to the test's function, the browse dialog (the gallery) to
// the walk.
std::function<void(HWND)> g_popup, g_gallery;

void CALLBACK Hook(HWND hwnd, int kind, void*) {
  if (kind == PF_MODAL_POPUPMENU) {
    if (g_popup)
      g_popup(hwnd);
    else
      EndMenu();  // a menu the test did not ask for (nobody would end it)
  } else if (kind == PF_MODAL_COMMONDIALOG && g_gallery) {
    auto run = std::move(g_gallery);
    g_gallery = nullptr;
    run(hwnd);
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
  } else if (kind == PF_MODAL_MESSAGEBOX) {  // keep nothing ("save the album?": no)
    if (GetDlgItem(hwnd, IDNO))
      PostMessageA(hwnd, WM_COMMAND, IDNO, 0);
    else
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
  } else if (kind == PF_MODAL_DIALOG) {
    PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
  }
}

// The menus' windows on the screen, the last opened last.
std::vector<HWND> MenuWindows() {
  std::vector<HWND> out;
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w;
       w = FindWindowExA(nullptr, w, "#32768", nullptr))
    if (IsWindowVisible(w)) out.push_back(w);
  return out;
}

// Times of the menu loops of one window: from WM_INITMENU (the loop's start) until the hook
// (the popup painted and presented), and the owner's own WM_INITMENUPOPUP handling.
struct MenuClock {
  static inline WNDPROC previous = nullptr;
  static inline double loopStart = 0, initPopup = 0;
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_INITMENU) {
      loopStart = NowMs();
      initPopup = 0;
    }
    if (m != WM_INITMENUPOPUP) return CallWindowProcA(previous, w, m, wp, lp);
    const double start = NowMs();
    LRESULT r = CallWindowProcA(previous, w, m, wp, lp);
    initPopup += NowMs() - start;
    return r;
  }
  explicit MenuClock(HWND w) : window(w) {
    previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~MenuClock() {
    if (IsWindow(window))
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  HWND window;
};

// The mnemonic letter of a menu text ("ﾌｧｲﾙ(&F)" -> 'f').
char Mnemonic(const std::string& text) {
  size_t amp = text.find('&');
  return amp == std::string::npos || amp + 1 >= text.size()
             ? 0
             : static_cast<char>(tolower(static_cast<unsigned char>(text[amp + 1])));
}

// Opens every menu of the window's bar, the first with a click on the bar and the others with
// their Alt mnemonics; each popup must be the bar item's own menu. Prints the times.
void OpenEveryMenu(HWND w, const std::string& who) {
  HMENU bar = GetMenu(w);
  ASSERT_NE(bar, nullptr);
  MenuClock clock(w);
  const int count = GetMenuItemCount(bar);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    char text[128] = {};
    GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
    HMENU expected = GetSubMenu(bar, i);
    HMENU shown = nullptr;
    double toShown = -1, inInit = -1;
    bool opened = false;
    g_popup = [&](HWND) {
      toShown = NowMs() - MenuClock::loopStart;
      inInit = MenuClock::initPopup;
      std::vector<HWND> menus = MenuWindows();
      if (!menus.empty()) shown = PfGetMenuOfWindow(menus.back());
      Shot(who + "_menu" + std::to_string(i));
      opened = true;
      EndMenu();
    };
    if (i == 0) {
      // A click on the bar's first item (left of its text, the bar just above the client area).
      POINT at{0, 0};
      ClientToScreen(w, &at);
      at.x += 10;
      at.y -=
          GetSystemMetrics(SM_CYMENU) / 2 +
          ((GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0);
      ASSERT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), HTMENU);
      ClickAt(at);
    } else {
      ASSERT_NE(Mnemonic(text), 0) << text;
      Keys(std::string("alt+") + Mnemonic(text));
    }
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return opened && MenuWindows().empty(); }, 20000))
        << who << " menu " << i;
    EXPECT_EQ(shown, expected) << who << " menu " << i;
    printf("[menu] %s %d: loop start to painted %.1f ms (WM_INITMENUPOPUP %.1f ms)\n", who.c_str(),
           i, toShown, inInit);
    fflush(stdout);
    g_popup = nullptr;
    Settle(150);
  }
}

// ---- the install folder and the pictures -------------------------------------------------------

std::string Suite(const std::string& linuxPath) {
  char buffer[MAX_PATH] = {};
  return PfFromLinuxPath(linuxPath.c_str(), buffer, sizeof buffer) ? buffer : "";
}

std::string LinuxOf(const char* suitePath) {
  char buffer[4096] = {};
  return PfToLinuxPath(suitePath, buffer, sizeof buffer) ? buffer : "";
}

// The programs' install folder (App Paths of the album program), a fresh one per process.
const std::string& Install() {
  static std::string install = [] {
    const std::string folder = pftest::TestDataFolder() + "/install";
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/SYS").c_str(), 0700);
    FILE* ini = fopen((folder + "/SYS/" FRAME_INI_NAME).c_str(), "w");
    if (ini) fclose(ini);
    const std::string suite = Suite(folder) + "\\";
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE", 0,
                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(suite.c_str()),
                   DWORD(suite.size() + 1));
    RegCloseKey(key);
    return folder;
  }();
  return install;
}

// `count` BMP pictures of different sizes; the n-th name's size rank is (n * 37) % count, so
// that the order of names is not the order of sizes.
void MakePictures(const std::string& folder, int count) {
  mkdir(folder.c_str(), 0700);
  for (int n = 0; n < count; ++n) {
    char name[32];
    snprintf(name, sizeof name, "/p%03d.bmp", n);
    const int rank = (n * 37) % count;
    testbmp::WriteBmp24(folder + name, 16 + 4 * rank, 12, [n](int x, int y) {
      return uint32_t(0x203040 + n * 0x010203 + ((x + y) % 8 == 0 ? 0x808080 : 0));
    });
  }
}

OverviewControl* Record(HWND control) {
  return reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(control, 0));
}

int FirstVisible(HWND control) {
  const int count = int(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (kqSendMsg(control, OVM_ISITEMVISIBLE, WPARAM(i), 0)) return i;
  return -1;
}

long long FileSize(const char* suitePath) {
  struct stat st {};
  return stat(LinuxOf(suitePath).c_str(), &st) == 0 ? st.st_size : -1;
}

// The window manager's state atoms of the X window (xprop's line).
std::string WmState(const std::string& xid) {
  return Output("xprop -id " + xid + " _NET_WM_STATE WM_STATE 2>/dev/null");
}

// The layer chooses its display when the first library that uses it loads (the overview
// control's registration asks for the screen's metrics): before any test can start a server.
// So each test starts the server and openbox, then runs its own body again in a child of this
// executable started with DISPLAY naming that server.
bool InChild() { return getenv("PF_DESKTOP_CHILD") != nullptr; }

void RunInChild(const char* test) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  setenv("PF_DESKTOP_CHILD", "1", 1);
  const std::string report =
      Output(Quoted(self) + " --gtest_filter=DesktopOnX11." + test + " 2>&1; echo status $?");
  unsetenv("PF_DESKTOP_CHILD");
  printf("%s", report.c_str());
  fflush(stdout);
  EXPECT_NE(report.find("[  PASSED  ] 1 test"), std::string::npos);
  EXPECT_NE(report.find("\nstatus 0\n"), std::string::npos);
}

class DesktopOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InChild()) return;
    ASSERT_FALSE(Install().empty());
    PfSetModalHook(Hook, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    g_popup = g_gallery = nullptr;
  }
};

// ---- the gallery -------------------------------------------------------------------------------

TEST_F(DesktopOnX11, TheGalleryScrollsSortsAndSizesByTheMouseAndOpensEveryMenu) {
  if (!InChild()) return RunInChild("TheGalleryScrollsSortsAndSizesByTheMouseAndOpensEveryMenu");
  constexpr int kPictures = 60;
  const std::string pictures = pftest::TestDataFolder() + "/pictures";
  MakePictures(pictures, kPictures);
  bool ran = false;
  g_gallery = [&](HWND window) {
    ran = true;
    FolderGalleryData* data = gallery::State().record;
    ASSERT_NE(data, nullptr);
    HWND control = data->frame.control;
    ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, nullptr, 80, 60, 640, 520, SWP_NOZORDER);
    ASSERT_TRUE(pftest::PumpMessagesUntil(
        [&] {
          return !Record(control)->workerThread &&
                 kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0) == kPictures;
        },
        30000));
    Settle();
    Shot("gallery_start");

    // 1. The scroll bar: the down arrow scrolls by a line, the track below the thumb by a page.
    const int top = FirstVisible(control);
    EXPECT_EQ(top, 0);
    RECT client{};
    GetClientRect(control, &client);
    POINT corner{client.right, client.bottom};
    ClientToScreen(control, &corner);
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    const POINT down{corner.x + GetSystemMetrics(SM_CXVSCROLL) / 2, corner.y - arrow / 2};
    const POINT track{down.x, corner.y - arrow - 12};
    ASSERT_EQ(SendMessageA(control, WM_NCHITTEST, 0, MAKELPARAM(down.x, down.y)), HTVSCROLL);
    ASSERT_EQ(SendMessageA(control, WM_NCHITTEST, 0, MAKELPARAM(track.x, track.y)), HTVSCROLL);
    const int before = GetScrollPos(control, SB_VERT);
    ClickAt(down);
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return GetScrollPos(control, SB_VERT) > before; }));
    Settle();
    const int afterArrow = FirstVisible(control);
    const int lineStep = GetScrollPos(control, SB_VERT) - before;
    ClickAt(track);
    EXPECT_TRUE(pftest::PumpMessagesUntil(
        [&] { return GetScrollPos(control, SB_VERT) > before + lineStep; }));
    Settle();
    const int afterTrack = FirstVisible(control);
    const int pageStep = GetScrollPos(control, SB_VERT) - before - lineStep;
    printf("[scroll] first visible %d, after the arrow %d (+%d), after the track %d (+%d)\n", top,
           afterArrow, lineStep, afterTrack, pageStep);
    EXPECT_GT(pageStep, lineStep);
    EXPECT_GT(afterTrack, afterArrow);
    EXPECT_GE(afterArrow, top);
    EXPECT_GT(afterTrack, 0);
    Shot("gallery_scrolled");

    // 2. The sort dialog by the mouse only: "file size" (inside its group box), descending,
    // closed by its button.
    PostMessageA(control, WM_COMMAND, IDM_SORT, 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(pftest::PumpMessagesUntil([&] {
      for (HWND w = FindWindowExA(nullptr, nullptr, nullptr, nullptr); w;
           w = FindWindowExA(nullptr, w, nullptr, nullptr))
        if (IsWindowVisible(w) && GetDlgItem(w, 263) && GetDlgItem(w, 10) && GetDlgItem(w, 2))
          dialog = w;
      return dialog != nullptr;
    }));
    Settle();
    auto centreLeft = [](HWND item) {
      RECT r{};
      GetWindowRect(item, &r);
      return POINT{r.left + 6, (r.top + r.bottom) / 2};
    };
    auto centre = [](HWND item) {
      RECT r{};
      GetWindowRect(item, &r);
      return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    HWND bySize = GetDlgItem(dialog, 263);
    ClickAt(centreLeft(bySize));
    EXPECT_TRUE(
        pftest::PumpMessagesUntil([&] { return SendMessageA(bySize, BM_GETCHECK, 0, 0) != 0; }));
    Settle();
    Shot("sort_dialog_size_chosen");
    ClickAt(centre(GetDlgItem(dialog, 10)));
    auto bySizeDescending = [&] {
      ControlLock lock(control, OVMUTEX_IMAGE);
      const OverviewControl* c = Record(control);
      if (c->itemCount != kPictures) return false;
      for (int i = 1; i < c->itemCount; ++i)
        if (FileSize(c->items[i - 1]->path) <= FileSize(c->items[i]->path)) return false;
      return true;
    };
    EXPECT_TRUE(pftest::PumpMessagesUntil(bySizeDescending, 20000));
    ClickAt(centre(GetDlgItem(dialog, 2)));
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsWindow(dialog); }));
    Settle();
    Shot("gallery_sorted");

    // 3. The caption buttons: maximise, restore, minimise; the window manager agrees.
    RECT wr{};
    GetWindowRect(window, &wr);
    const RECT captionRow{wr.right - 160, wr.top, wr.right, wr.top + 40};
    const POINT maxButton = FindHit(window, captionRow, HTMAXBUTTON);
    const POINT minButton = FindHit(window, captionRow, HTMINBUTTON);
    ASSERT_GE(maxButton.x, 0);
    ASSERT_GE(minButton.x, 0);
    const POINT caption{wr.left + 120, wr.top + 10};  // in front, with the focus
    ASSERT_EQ(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
    ClickAt(caption);
    Settle();
    std::string xid = Output("xdotool getactivewindow 2>/dev/null");
    while (!xid.empty() && !isdigit(static_cast<unsigned char>(xid.back()))) xid.pop_back();
    ASSERT_FALSE(xid.empty());
    RECT normal{};
    GetWindowRect(window, &normal);
    ClickAt(maxButton);
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return IsZoomed(window) != FALSE; }));
    std::string state;
    EXPECT_TRUE(pftest::WaitUntil(
        [&] {
          return (state = WmState(xid)).find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
        },
        "the manager's maximised state", 10000))
        << state;
    Settle();
    Shot("gallery_maximised");
    GetWindowRect(window, &wr);
    const POINT restoreButton =
        FindHit(window, RECT{wr.right - 160, wr.top, wr.right, wr.top + 40}, HTMAXBUTTON);
    ASSERT_GE(restoreButton.x, 0);
    ClickAt(restoreButton);
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsZoomed(window); }));
    EXPECT_TRUE(pftest::WaitUntil(
        [&] { return (state = WmState(xid)).find("MAXIMIZED") == std::string::npos; },
        "the manager's restored state", 10000))
        << state;
    Settle();
    GetWindowRect(window, &wr);
    EXPECT_EQ(wr.right - wr.left, normal.right - normal.left);
    EXPECT_EQ(wr.bottom - wr.top, normal.bottom - normal.top);
    Shot("gallery_restored");
    GetWindowRect(window, &wr);
    const POINT minimise =
        FindHit(window, RECT{wr.right - 160, wr.top, wr.right, wr.top + 40}, HTMINBUTTON);
    ASSERT_GE(minimise.x, 0);
    ClickAt(minimise);
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return IsIconic(window) != FALSE; }));
    EXPECT_TRUE(pftest::WaitUntil(
        [&] { return (state = WmState(xid)).find("Iconic") != std::string::npos; },
        "the manager's iconic state", 10000))
        << state;
    Settle();
    Shot("gallery_minimised");
    Output("xdotool windowactivate --sync " + xid + " 2>/dev/null");
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsIconic(window); }));
    Settle();
    EXPECT_FALSE(IsZoomed(window));
    GetWindowRect(window, &wr);
    EXPECT_EQ(wr.right - wr.left, normal.right - normal.left);
    Shot("gallery_shown_again");

    // 4. Every menu of the bar.
    OpenEveryMenu(window, "gallery");
  };
  std::string line = "\"" + Suite(pictures) + "\"";
  HWND hidden = gallery::StartUp(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsWindow(hidden); }, 120000));
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  IPI_Exit();
  EXPECT_TRUE(ran);
}

// ---- the album frame
// -----------------------------------------------------------------------------

// A source of XDND drops on a connection and thread of its own: it offers one text/uri-list,
// drags to (x, y) and drops there, and answers the receiver's request for the list.
class DropSource {
 public:
  DropSource(std::string list, POINT at) : list_(std::move(list)), at_(at) {
    thread_ = std::thread([this] { Run(); });
  }
  ~DropSource() { thread_.join(); }
  bool finished() const { return finished_; }
  bool accepted() const { return accepted_; }

 private:
  Atom A(const char* name) { return XInternAtom(d_, name, False); }

  // The deepest window under the point that takes XDND drops.
  Window TargetAt(int x, int y) {
    Window root = DefaultRootWindow(d_), w = root, child = None;
    Atom aware = A("XdndAware");
    for (int depth = 0; depth < 16; ++depth) {
      int cx, cy;
      if (!XTranslateCoordinates(d_, root, w, x, y, &cx, &cy, &child) || child == None) break;
      w = child;
      Atom type;
      int format;
      unsigned long n = 0, after;
      unsigned char* data = nullptr;
      const bool has = XGetWindowProperty(d_, w, aware, 0, 1, False, AnyPropertyType, &type,
                                          &format, &n, &after, &data) == Success &&
                       n > 0;
      if (data) XFree(data);
      if (has) return w;
    }
    return None;
  }

  void Send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d_, target, False, NoEventMask, &e);
    XFlush(d_);
  }

  // Handles the connection's events until `done` or the time is up.
  bool Loop(const std::function<bool(XEvent&)>& done, double ms) {
    const double end = NowMs() + ms;
    while (NowMs() < end) {
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == SelectionRequest) Answer(e.xselectionrequest);
        if (done(e)) return true;
      }
      usleep(2000);
    }
    return false;
  }

  void Answer(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    if (r.target == A("TARGETS")) {
      const Atom property = r.property != None ? r.property : r.target;
      const Atom targets[] = {A("TARGETS"), A("text/uri-list")};
      XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 2);
      reply.xselection.property = property;
    } else if (r.target == A("text/uri-list")) {
      const Atom property = r.property != None ? r.property : r.target;
      XChangeProperty(d_, r.requestor, property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list_.data()), int(list_.size()));
      reply.xselection.property = property;
    }
    XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
    XFlush(d_);
  }

  void Run() {
    d_ = XOpenDisplay(nullptr);  // DISPLAY: the parent's server
    if (!d_) return;
    Window source = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d_, A("XdndSelection"), source, CurrentTime);
    const Window target = TargetAt(at_.x, at_.y);
    if (target != None) {
      Send(target, A("XdndEnter"), long(source), 5L << 24, long(A("text/uri-list")), 0, 0);
      Send(target, A("XdndPosition"), long(source), 0, (long(at_.x) << 16) | at_.y, CurrentTime,
           long(A("XdndActionCopy")));
      Loop(
          [&](XEvent& e) {
            if (e.type != ClientMessage || e.xclient.message_type != A("XdndStatus")) return false;
            accepted_ = (e.xclient.data.l[1] & 1) != 0;
            return true;
          },
          10000);
      Send(target, A("XdndDrop"), long(source), 0, CurrentTime, 0, 0);
      finished_ = Loop(
          [&](XEvent& e) {
            return e.type == ClientMessage && e.xclient.message_type == A("XdndFinished");
          },
          20000);
    }
    XDestroyWindow(d_, source);
    XCloseDisplay(d_);
  }

  std::string list_;
  POINT at_;
  Display* d_ = nullptr;
  std::atomic<bool> finished_{false}, accepted_{false};
  std::thread thread_;
};

TEST_F(DesktopOnX11, TheAlbumFrameOpensEveryMenuAndTakesAnOutsideDropWhereItFalls) {
  if (!InChild()) return RunInChild("TheAlbumFrameOpensEveryMenuAndTakesAnOutsideDropWhereItFalls");
  LoadLibraryA("albumwindow");  // registers the frame class
  constexpr int kItems = 12;
  const std::string pictures = pftest::TestDataFolder() + "/album pictures";
  MakePictures(pictures, kItems);
  HWND frame = CreateWindowExA(WS_EX_ACCEPTFILES, FRAME_CLASS, " - Pictavo", WS_OVERLAPPEDWINDOW,
                               120, 80, 640, 520, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  HWND control = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
  ASSERT_NE(control, nullptr);
  std::vector<std::string> names;
  for (int n = 0; n < kItems; ++n) {
    char name[32];
    snprintf(name, sizeof name, "\\p%03d.bmp", n);
    names.push_back(Suite(pictures) + name);
  }
  std::vector<LPSTR> list;
  for (auto& n : names) list.push_back(n.data());
  kqSendMsg(control, OVM_ADDFILES, MAKELONG(kItems, 0), reinterpret_cast<LPARAM>(list.data()));
  ASSERT_TRUE(pftest::PumpMessagesUntil(
      [&] { return kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0) == kItems; }, 30000));
  Settle();
  Shot("album_frame");

  OpenEveryMenu(frame, "album");

  // A file dropped by another program on the fifth item: the drop menu at the drop point with
  // "add here" available; chosen, the file becomes the fifth item.
  constexpr int kOn = 4;
  RECT cell{};
  ASSERT_EQ(kqSendMsg(control, OVM_GETCELLRECT, kOn, reinterpret_cast<LPARAM>(&cell)), 1);
  kqSendMsg(control, OVM_VIEWTOCLIENT, 2, reinterpret_cast<LPARAM>(&cell));
  POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  ClientToScreen(control, &at);
  const std::string dropped = pictures + "/dropped.bmp";
  testbmp::WriteBmp24(dropped, 40, 30, [](int, int) { return 0xC84B32u; });
  RECT menuRect{};
  POINT cursor{};
  UINT addHere = MF_GRAYED;
  bool menuShown = false;
  g_popup = [&](HWND menuWindow) {
    menuShown = true;
    GetWindowRect(menuWindow, &menuRect);
    GetCursorPos(&cursor);
    addHere = GetMenuState(PfGetMenuOfWindow(menuWindow), IDM_DROPADDHERE, MF_BYCOMMAND);
    Shot("album_drop_menu");
    PfChooseMenuItem(menuWindow, IDM_DROPADDHERE);
  };
  {
    DropSource source("file://" + dropped + "\r\n", at);
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return source.finished() && menuShown; }, 30000));
    EXPECT_TRUE(source.accepted());
  }
  g_popup = nullptr;
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(menuRect.left, at.x);
  EXPECT_EQ(menuRect.top, at.y);
  EXPECT_EQ(cursor.x, at.x);
  EXPECT_EQ(cursor.y, at.y);
  EXPECT_EQ(addHere & (MF_GRAYED | MF_DISABLED), 0u);
  // (The item takes its place at once and its name once the file has been read.)
  EXPECT_TRUE(pftest::PumpMessagesUntil(
      [&] {
        ControlLock lock(control, OVMUTEX_IMAGE);
        const OverviewControl* c = Record(control);
        return c->itemCount == kItems + 1 &&
               std::all_of(c->items, c->items + c->itemCount,
                           [](const OverviewItem* item) { return item && item->path; });
      },
      30000));
  {
    ControlLock lock(control, OVMUTEX_IMAGE);
    const OverviewControl* c = Record(control);
    ASSERT_EQ(c->itemCount, kItems + 1);
    int index = -1;
    for (int i = 0; i < c->itemCount; ++i)
      if (LinuxOf(c->items[i]->path) == dropped) index = i;
    printf("[drop] at %d,%d on item %d: the menu at %d,%d, the file became item %d\n", int(at.x),
           int(at.y), kOn, int(menuRect.left), int(menuRect.top), index);
    EXPECT_EQ(index, kOn);
  }
  Settle();
  Shot("album_after_drop");
  DestroyWindow(frame);
}

}  // namespace

}  // namespace desktop_x11_test
