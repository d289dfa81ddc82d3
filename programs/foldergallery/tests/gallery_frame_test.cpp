// The gallery window's frame, in the whole program opened through its hidden start window with
// the browse dialog answered by the modal hook: presses on the caption, the edges and the boxes
// start their system commands, a caption drag moves the window and a corner drag sizes it; the
// splitter shows the gallery's own cursor and the version dialog its own picture.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appcore.h"
#include "gallery.h"
#include "message_pump.h"
#include "thumbgrid.h"

namespace gallery_frame_test {  // one unity batch may hold several test files

namespace {

std::function<void(HWND)> g_inside;   // run by the hook inside the browse dialog
std::function<void(HWND)> g_version;  // run by the hook inside the version dialog

void CALLBACK Inside(HWND dialog, int kind, void*) {
  if (kind == PF_MODAL_DIALOG && g_version) {
    auto run = std::move(g_version);
    g_version = nullptr;
    run(dialog);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return;
  }
  if (kind != PF_MODAL_COMMONDIALOG || !g_inside) return;
  auto run = std::move(g_inside);
  g_inside = nullptr;
  run(dialog);
  PostMessageA(dialog, WM_CLOSE, 0, 0);
}

// The gallery opened on a folder of an install folder of the test's own; `inside` runs in the
// gallery window, which is closed afterwards.
void RunGallery(const std::function<void(HWND)>& inside) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string install =
      std::string(temp) + "galleryframe" + std::to_string(GetCurrentProcessId());
  const std::string pictures = install + "\\pictures";
  CreateDirectoryA(install.c_str(), nullptr);
  CreateDirectoryA(pictures.c_str(), nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE",
                            0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                 DWORD(install.size() + 1));
  RegCloseKey(key);
  bool ran = false;
  g_inside = [&](HWND window) {
    ran = true;
    inside(window);
  };
  PfSetModalHook(Inside, nullptr);
  std::string line = "\"" + pictures + "\"";
  HWND hidden = gallery::StartUp(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsWindow(hidden); }, 60000));
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PfSetModalHook(nullptr, nullptr);
  g_inside = g_version = nullptr;
  IPI_Exit();
  EXPECT_TRUE(ran);
}

// What the gallery window sends itself as WM_SYSCOMMAND while the recorder is in place (the
// commands are recorded, not run).
struct SysCommand {
  WPARAM command;
  LPARAM at;
  POINT cursor;
};
std::vector<SysCommand> g_commands;
WNDPROC g_galleryProc = nullptr;

LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND) {
    POINT cursor{};
    GetCursorPos(&cursor);
    g_commands.push_back({wParam, lParam, cursor});
    return 0;
  }
  return CallWindowProcA(g_galleryProc, window, message, wParam, lParam);
}

TEST(GalleryFrame, PressesOnTheFrameStartTheirSystemCommands) {
  RunGallery([](HWND window) {
    ShowWindow(window, SW_RESTORE);
    RECT r{};
    GetWindowRect(window, &r);
    const POINT inside{r.left + 100, r.top + 8};
    g_galleryProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recorder)));
    struct Row {
      LRESULT hit;
      WPARAM command;  // 0: left to the default handling (the answer is 0)
    } rows[] = {
        {HTCAPTION, SC_MOVE | HTCAPTION},
        {HTLEFT, SC_SIZE | WMSZ_LEFT},
        {HTRIGHT, SC_SIZE | WMSZ_RIGHT},
        {HTTOP, SC_SIZE | WMSZ_TOP},
        {HTTOPLEFT, SC_SIZE | WMSZ_TOPLEFT},
        {HTTOPRIGHT, SC_SIZE | WMSZ_TOPRIGHT},
        {HTBOTTOM, SC_SIZE | WMSZ_BOTTOM},
        {HTBOTTOMLEFT, SC_SIZE | WMSZ_BOTTOMLEFT},
        {HTSIZE, SC_SIZE | WMSZ_BOTTOMRIGHT},
        {HTMINBUTTON, SC_MINIMIZE},
        {HTMAXBUTTON, SC_MAXIMIZE},
        {HTCLIENT, 0},
        {HTMENU, 0},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.hit);
      g_commands.clear();
      SetCursorPos(inside.x, inside.y);
      const LRESULT answer =
          SendMessageA(window, WM_NCLBUTTONDOWN, WPARAM(row.hit), MAKELPARAM(inside.x, inside.y));
      if (row.command == 0) {
        EXPECT_EQ(answer, 0);
        continue;
      }
      EXPECT_EQ(answer, 1);
      ASSERT_EQ(g_commands.size(), 1u);
      EXPECT_EQ(g_commands[0].command, row.command);
      EXPECT_EQ(g_commands[0].at, MAKELPARAM(inside.x, inside.y));
    }
    // The bottom-right corner: the size starts with the cursor on the corner's last pixel.
    g_commands.clear();
    SetCursorPos(r.right - 3, r.bottom - 2);
    EXPECT_EQ(SendMessageA(window, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT,
                           MAKELPARAM(r.right - 3, r.bottom - 2)),
              1);
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].command, WPARAM(SC_SIZE | WMSZ_BOTTOMRIGHT));
    EXPECT_EQ(g_commands[0].at, MAKELPARAM(r.right - 1, r.bottom - 1));
    EXPECT_EQ(g_commands[0].cursor.x, r.right - 1);
    EXPECT_EQ(g_commands[0].cursor.y, r.bottom - 1);
    // Minimised or maximised, the boxes restore and the caption is left to the default.
    struct State {
      int show;
      LRESULT hit;
      WPARAM command;
    } states[] = {{SW_MINIMIZE, HTMINBUTTON, SC_RESTORE},
                  {SW_MAXIMIZE, HTMAXBUTTON, SC_RESTORE},
                  {SW_MAXIMIZE, HTMINBUTTON, SC_MINIMIZE},
                  {SW_MAXIMIZE, HTCAPTION, 0},
                  {SW_MINIMIZE, HTCAPTION, 0}};
    for (const State& s : states) {
      SCOPED_TRACE(s.show * 100 + s.hit);
      ShowWindow(window, s.show);
      g_commands.clear();
      const LRESULT answer = SendMessageA(window, WM_NCLBUTTONDOWN, WPARAM(s.hit), 0);
      EXPECT_EQ(answer, s.command ? 1 : 0);
      if (s.command) {
        ASSERT_EQ(g_commands.size(), 1u);
        EXPECT_EQ(g_commands[0].command, s.command);
      }
      ShowWindow(window, SW_RESTORE);
    }
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_galleryProc));
  });
}

// The rest of a drag, injected as the moving loop begins: the pointer goes to g_dragTo and the
// left button is released there.
POINT g_dragTo{};
LRESULT CALLBACK FinishDrag(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = CallWindowProcA(g_galleryProc, window, message, wParam, lParam);
  if (message == WM_ENTERSIZEMOVE) {
    PfInjectMouseMove(g_dragTo.x, g_dragTo.y, 0);
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  }
  return answer;
}

TEST(GalleryFrame, DraggingTheCaptionMovesTheWindowAndTheCornerSizesIt) {
  RunGallery([](HWND window) {
    ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, nullptr, 100, 80, 600, 500, SWP_NOZORDER);
    RECT before{};
    GetWindowRect(window, &before);
    g_galleryProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FinishDrag)));
    // A press on the caption, a first step with the button held (a move starts only on a
    // drag), then the move by (40, 30) and the release once the move has begun.
    const POINT caption{before.left + 150, before.top + 8};
    PfInjectMouseMove(caption.x, caption.y, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    PfInjectMouseMove(caption.x + 5, caption.y + 4, 0);
    g_dragTo = POINT{caption.x + 40, caption.y + 30};
    RECT after{};
    EXPECT_TRUE(pftest::PumpMessagesUntil(
        [&] {
          GetWindowRect(window, &after);
          return !(GetAsyncKeyState(VK_LBUTTON) & 0x8000) && after.left != before.left;
        },
        30000));
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top + 30);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);

    // A press inside the bottom-right corner: the size starts from the corner's last pixel, so
    // the corner follows the pointer from there.
    before = after;
    const POINT corner{before.right - 3, before.bottom - 2};
    PfInjectMouseMove(corner.x, corner.y, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    g_dragTo = POINT{corner.x + 50, corner.y + 40};
    EXPECT_TRUE(pftest::PumpMessagesUntil(
        [&] {
          GetWindowRect(window, &after);
          return !(GetAsyncKeyState(VK_LBUTTON) & 0x8000) && after.right != before.right;
        },
        30000));
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, g_dragTo.x + 1);
    EXPECT_EQ(after.bottom, g_dragTo.y + 1);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_galleryProc));
  });
}

TEST(GalleryFrame, SplitterShowsCursor256AndTheVersionDialogBitmap1000) {
  const HINSTANCE self = GetModuleHandleA(nullptr);
  // Cursor 256: 32 x 32 with its hot spot between the two bars; opaque on the bars and the
  // arrows' tips, clear in the corners.
  HCURSOR cursor = LoadCursorA(self, MAKEINTRESOURCEA(GALLERY_CURSOR_SEPARATOR));
  ASSERT_NE(cursor, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 15u);
  EXPECT_EQ(info.yHotspot, 15u);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, 0xFFFFFFu) << "a corner is clear";
  EXPECT_EQ(GetPixel(dc, 13, 10) & 0xFFFFFF, 0u) << "a bar is opaque";
  EXPECT_EQ(GetPixel(dc, 3, 15) & 0xFFFFFF, 0u) << "the left arrow's tip is opaque";
  EXPECT_EQ(GetPixel(dc, 28, 16) & 0xFFFFFF, 0u) << "the right arrow's tip is opaque";
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  HBITMAP bitmap = LoadBitmapA(self, MAKEINTRESOURCEA(GALLERY_BITMAP_VERSION));
  ASSERT_NE(bitmap, nullptr);
  BITMAP shape{};
  GetObjectA(bitmap, sizeof shape, &shape);
  DeleteObject(bitmap);
  EXPECT_EQ(shape.bmWidth, 64);
  EXPECT_EQ(shape.bmHeight, 64);

  bool shown = false;
  OverviewItemQuery query{};
  char path[MAX_PATH] = "unchanged";
  RunGallery([&](HWND window) {
    FolderGalleryData* data = gallery::State().record;
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->splitter, nullptr);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(data->splitter, GCLP_HCURSOR)),
              LoadCursorA(self, MAKEINTRESOURCEA(GALLERY_CURSOR_SEPARATOR)));
    // The version dialog, once the folder is read: its picture is bitmap 1000 of the gallery,
    // not the splash picture.
    HWND control = data->frame.control;
    EXPECT_TRUE(pftest::PumpMessagesUntil(
        [&] { return SendMessageA(control, OVM_GETBUSY, 0, 0) == 0; }, 30000));
    g_version = [&](HWND dialog) {
      shown = true;
      query.size = 108;
      query.pathBufferSize = sizeof path;
      query.pathBuffer = path;
      SendDlgItemMessageA(dialog, 256, OVM_GETITEM, 0, reinterpret_cast<LPARAM>(&query));
    };
    PostMessageA(window, WM_COMMAND, FRAMECMD_VERSION, 0);  // after this hook
  });
  EXPECT_TRUE(shown);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(query.imageWidth, 64);
  EXPECT_EQ(query.imageHeight, 64);
}

}  // namespace

}  // namespace gallery_frame_test
