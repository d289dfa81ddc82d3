// The frame's toolbar driving the view control as a person would: the selection tool chosen
// and a rectangle dragged with the mouse, then crop, turns and mirrors clicked on the toolbar;
// every result read back with IVM_GETDIB equals numpy's slicing, rot90, fliplr and flipud of
// the original picture, and two undos redo the last edit.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dib_images.h"
#include "message_pump.h"
#include "picwindow.h"
#include "python_oracle.h"
#include "windows.h"

namespace frame_toolbar_test {  // one unity batch may hold several test files

namespace {

void Settle() {
  pftest::PumpMessagesUntil([] { return false; }, 30);
}

void ClickAt(POINT screen) {
  PfInjectMouseMove(screen.x, screen.y, 0);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  Settle();
}

void ClickButton(HWND frame, int command) {
  HWND toolbar = GetDlgItem(frame, 3);
  const int count = (int)SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    SendMessageA(toolbar, TB_GETBUTTON, i, (LPARAM)&b);
    if (b.idCommand != command || (b.fsStyle & TBSTYLE_SEP)) continue;
    RECT r;
    SendMessageA(toolbar, TB_GETITEMRECT, i, (LPARAM)&r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(toolbar, &p);
    ClickAt(p);
    return;
  }
  ADD_FAILURE() << "no button " << command;
}

// The shown picture as "w h" and its rows top-down as hexadecimal RGB.
std::string Shown(HWND view) {
  DibImage d{};
  if (SendMessageA(view, IVM_GETDIB, 1, (LPARAM)&d) != 1) return "(none)";
  dibtest::Dib shown(1, 1, 24);
  DIB_Free(shown.header, shown.bits);
  shown.header = d.header;
  shown.bits = d.bits;
  std::ostringstream out;
  out << shown.W() << " " << shown.H();
  char hex[8];
  for (int y = 0; y < shown.H(); ++y)
    for (int x = 0; x < shown.W(); ++x) {
      snprintf(hex, sizeof hex, " %06x", shown.Colour(x, y));
      out << hex;
    }
  return out.str();
}

TEST(FrameToolbar, SelectionCropTurnsMirrorsAndUndoEqualNumpy) {
  struct Frame {
    HWND hwnd = kqImageViewer(nullptr, nullptr, 1, "f", 0, 0, 800, 600);
    ~Frame() { DestroyWindow(hwnd); }
  } owned;
  HWND frame = owned.hwnd;
  ASSERT_NE(frame, nullptr);
  ShowWindow(frame, SW_SHOWNORMAL);
  UpdateWindow(frame);
  HWND view = (HWND)SendMessageA(frame, IVM_GETVIEWWND, 0, 0);
  dibtest::Dib picture(40, 30, 24);
  dibtest::PaintRamps(picture);
  DibImage pair{picture.header, picture.bits};
  ASSERT_EQ(SendMessageA(view, IVM_SETDIB, 0, (LPARAM)&pair), 1);
  const std::string original = Shown(view);
  UpdateWindow(view);
  Settle();

  ClickButton(frame, 20);  // the selection tool
  ASSERT_EQ(SendMessageA(view, IVM_GETTOOL, 0, 0), IVTOOL_SELECT);
  POINT corners[2] = {{6, 5}, {26, 21}};
  ASSERT_TRUE(SendMessageA(view, IVM_IMAGETOCLIENT, 2, (LPARAM)corners));
  for (POINT& p : corners) ClientToScreen(view, &p);
  PfInjectMouseMove(corners[0].x, corners[0].y, 0);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  Settle();
  PfInjectMouseMove((corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2, 0);
  Settle();
  PfInjectMouseMove(corners[1].x, corners[1].y, 0);
  Settle();
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  Settle();
  RECT sel{};
  SendMessageA(view, IVM_GETSELECTION, 0, (LPARAM)&sel);
  ASSERT_FALSE(IsRectEmpty(&sel));

  std::vector<std::string> shown;
  for (int command : {56, 14, 15, 16, 17, 58, 58}) {
    ClickButton(frame, command);
    shown.push_back(Shown(view));
  }
  // numpy: the same steps on the original picture.
  std::ostringstream request;
  request << sel.left << " " << sel.top << " " << sel.right << " " << sel.bottom << " " << original;
  const std::string code =
      "import numpy as np\n"
      "def text(m):\n"
      "    return ' '.join([str(m.shape[1]), str(m.shape[0])] + ['%06x' % v for v in m.flat])\n"
      "def answer(data):\n"
      "    f = data.split()\n"
      "    l, t, r, b, w, h = map(int, f[:6])\n"
      "    m = np.array([int(v, 16) for v in f[6:]]).reshape(h, w)\n"
      "    crop = m[t:b, l:r]\n"
      "    steps = [crop, np.rot90(crop, 1), crop, np.fliplr(crop),\n"
      "             np.flipud(np.fliplr(crop)), np.fliplr(crop), np.flipud(np.fliplr(crop))]\n"
      "    return '\\n'.join(text(s) for s in steps).encode()\n";
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, {request.str()}, &answers)) GTEST_SKIP() << "no numpy";
  ASSERT_TRUE(answers[0].has_value());
  std::istringstream expected(*answers[0]);
  const char* names[] = {
      "crop", "rotate left",      "rotate right", "mirror horizontally", "mirror vertically",
      "undo", "undo again (redo)"};
  for (size_t i = 0; i < shown.size(); ++i) {
    std::string line;
    std::getline(expected, line);
    EXPECT_EQ(shown[i], line) << names[i];
  }
}

}  // namespace

}  // namespace frame_toolbar_test
