// The colour dialog: basic and custom colours, the hue/saturation area, the luminance bar,
// the HSL and RGB edits and "add to custom colours".
#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

#include "commdlg/commdlg_internal.h"

namespace pf::cdlg {
namespace {

// Lets the user pick a colour in a modal dialog, converting between RGB and a
// hue/luminance/saturation scale. ChooseColorA checks the caller's record, registers the area
// class and hands a ColorDialog to RunFrame; ColorProc attaches that state to the window and
// serves its messages. The area windows hold no state: they send painting and clicks to the
// dialog, which answers in Paint and AreaClicked. A new colour enters through SetColor or SetHls,
// which update `current` and `hls` together and call ShowValues to refresh the edits and the
// dependent areas.
constexpr int kHlsMax = 240, kRgbMax = 255;
constexpr UINT kAreaPaint = WM_APP + 1;  // an area asks the dialog to paint it (wParam HDC)
constexpr UINT kAreaClick = WM_APP + 2;  // an area was clicked (wParam id, lParam point)
constexpr const char* kAreaClass = "PfColorArea";

// Hue runs from 0 to 239, luminance and saturation from 0 to 240. The members stand in the order
// h, l, s, and the brace initialisers in this file rely on it.
struct Hls {
  int h, l, s;
};

// Works in rounded integer arithmetic. RGB(255, 128, 0) has hi 255 and lo 0, so l is 61455 / 510 =
// 120 and s is 61327 / 255 = 240. The hue is delta(0) - delta(128) = 40 - 20 = 20.
Hls ToHls(COLORREF c) {
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  // A grey has no hue of its own, so it reports hue 160 with saturation 0.
  Hls out{kHlsMax * 2 / 3, ((hi + lo) * kHlsMax + kRgbMax) / (2 * kRgbMax), 0};
  // Greys must leave here: the span divides below, and hi + lo is 0 for black just as 510 - hi -
  // lo is 0 for white.
  if (hi == lo) return out;
  int span = hi - lo;
  out.s = out.l <= kHlsMax / 2
              ? (span * kHlsMax + (hi + lo) / 2) / (hi + lo)
              : (span * kHlsMax + (2 * kRgbMax - hi - lo) / 2) / (2 * kRgbMax - hi - lo);
  // How far a channel lies below the strongest one, scaled to a sixth of the hue circle: 0 for the
  // strongest, 40 for the weakest.
  auto delta = [&](int v) { return ((hi - v) * (kHlsMax / 6) + span / 2) / span; };
  // A tie goes to the first match, which gives the same hue either way: yellow is 40 - 0 = 40
  // through red and 80 + 0 - 40 = 40 through green.
  if (r == hi)
    out.h = delta(b) - delta(g);
  else if (g == hi)
    out.h = kHlsMax / 3 + delta(r) - delta(b);
  else
    out.h = 2 * kHlsMax / 3 + delta(g) - delta(r);
  // The red branch goes negative when blue exceeds green: RGB(255, 0, 128) gives 20 - 40 = -20,
  // which becomes 220.
  if (out.h < 0) out.h += kHlsMax;
  if (out.h >= kHlsMax) out.h -= kHlsMax;
  return out;
}

// One channel's level at a hue: it climbs from n1 to n2 over hues 0 to 39, stays at n2 up to 119,
// falls back until 159 and is n1 for the rest. A single wrap each way suffices because ToRgb
// passes hues from -80 to 319.
int HueToChannel(int n1, int n2, int hue) {
  if (hue < 0) hue += kHlsMax;
  // Exactly 240 is left alone; it falls through to n1, the same level that hue 0 gives.
  if (hue > kHlsMax) hue -= kHlsMax;
  // Adding 20, half of the divisor 40, rounds to nearest. With n1 = 0, n2 = 240 and hue 20 this is
  // 4820 / 40 = 120.
  if (hue < kHlsMax / 6) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3)
    return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return n1;
}

// The inverse of ToHls, within rounding. Hue 20, luminance 120, saturation 240 gives m2 = 240 and
// m1 = 0; the channels come out as 240, 120 and 0 on the 240 scale, which is RGB(255, 128, 0).
COLORREF ToRgb(Hls v) {
  if (v.s == 0) {
    // This division truncates, so luminance 120 gives grey 127 although ToHls maps grey 128 to
    // 120. Converting there and back may therefore shift a colour by one.
    int g = v.l * kRgbMax / kHlsMax;
    return RGB(g, g, g);
  }
  // m2 is the strongest channel's level and m1 the weakest's, placed evenly around the luminance:
  // their sum is 2 * l.
  int m2 = v.l <= kHlsMax / 2 ? (v.l * (kHlsMax + v.s) + kHlsMax / 2) / kHlsMax
                              : v.l + v.s - (v.l * v.s + kHlsMax / 2) / kHlsMax;
  int m1 = 2 * v.l - m2;
  auto ch = [&](int hue) {
    return std::clamp((HueToChannel(m1, m2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, 255);
  };
  // Red and blue read the same curve a third of the circle (80) ahead of and behind green.
  return RGB(ch(v.h + kHlsMax / 3), ch(v.h), ch(v.h - kHlsMax / 3));
}

// The 48 basic colours, six rows of eight.
constexpr std::array<COLORREF, 48> kBasic = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255)};

// The control ids tie this table to the code: Paint, AreaClicked and ColorProc choose what to do
// by them. The controls from x = 152 on lie beyond kSmallWidth, so the small dialog cuts them off
// without hiding them. The help button starts without WS_VISIBLE and is shown for CC_SHOWHELP.
const PF_DLGITEM kItems[] = {
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 4, 4, 140, 9, -1, "基本色(&B):"},
    {kAreaClass, WS_VISIBLE | WS_TABSTOP, 0, 4, 14, 140, 86, COLOR_BOX1, nullptr},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 4, 106, 140, 9, -1, "作成した色(&C):"},
    {kAreaClass, WS_VISIBLE | WS_TABSTOP, 0, 4, 116, 140, 28, COLOR_CUSTOM1, nullptr},
    {"BUTTON", BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, 4, 150, 140, 14, COLOR_MIX,
     "色の作成(&D) >>"},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, 4, 168, 44, 14, IDOK, "OK"},
    {"BUTTON", BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, 52, 168, 44, 14, IDCANCEL, "キャンセル"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 100, 168, 44, 14, pshHelp, "ヘルプ(&H)"},
    {kAreaClass, WS_VISIBLE, 0, 152, 4, 118, 116, COLOR_RAINBOW, nullptr},
    {kAreaClass, WS_VISIBLE, 0, 280, 4, 8, 116, COLOR_LUMSCROLL, nullptr},
    {kAreaClass, WS_VISIBLE, 0, 152, 124, 40, 26, COLOR_CURRENT, nullptr},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 152, 152, 40, 9, COLOR_SOLID, "色|純色(&O)"},
    {"STATIC", SS_RIGHT | WS_VISIBLE, 0, 194, 126, 24, 9, -1, "色合(&E):"},
    {"EDIT", ES_NUMBER | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0, 220, 124, 18, 12, COLOR_HUE, ""},
    {"STATIC", SS_RIGHT | WS_VISIBLE, 0, 194, 140, 24, 9, -1, "鮮やかさ(&S):"},
    {"EDIT", ES_NUMBER | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0, 220, 138, 18, 12, COLOR_SAT, ""},
    {"STATIC", SS_RIGHT | WS_VISIBLE, 0, 194, 154, 24, 9, -1, "明るさ(&L):"},
    {"EDIT", ES_NUMBER | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0, 220, 152, 18, 12, COLOR_LUM, ""},
    {"STATIC", SS_RIGHT | WS_VISIBLE, 0, 240, 126, 24, 9, -1, "赤(&R):"},
    {"EDIT", ES_NUMBER | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0, 266, 124, 18, 12, COLOR_RED, ""},
    {"STATIC", SS_RIGHT | WS_VISIBLE, 0, 240, 140, 24, 9, -1, "緑(&G):"},
    {"EDIT", ES_NUMBER | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0, 266, 138, 18, 12, COLOR_GREEN, ""},
    {"STATIC", SS_RIGHT | WS_VISIBLE, 0, 240, 154, 24, 9, -1, "青(&U):"},
    {"EDIT", ES_NUMBER | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0, 266, 152, 18, 12, COLOR_BLUE, ""},
    {"BUTTON", BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, 152, 168, 136, 14, COLOR_ADD,
     "色の追加(&A)"},
};
constexpr int kSmallWidth = 148;  // dialog units of the dialog without its right part
const PF_DLGTEMPLATE kDialog =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 292, 186,
                       "色の設定", 9, "ＭＳ Ｐゴシック", kItems);

// The state of one run. It lives on ChooseColorA's stack, which outlasts the modal dialog, and
// window code reaches it through Attached.
struct ColorDialog {
  // The caller's record, not owned. It must stay the first member, since ChooseColorA initialises
  // the struct with `{lpcc}`.
  CHOOSECOLORA* cc;
  // A working copy of the caller's 16 colours, written back when the dialog has closed.
  std::array<COLORREF, 16> custom{};
  COLORREF current = 0;
  Hls hls{};
  // The framed custom cell, 0 to 15, which "add to custom colours" overwrites next.
  int customSlot = 0;
  // `updating` is set while ShowValues writes the edits, so that their EN_CHANGE is not taken for
  // typing.
  bool full = false, updating = false;
  // Registered message numbers, known only at run time; they therefore cannot be case labels in
  // ColorProc.
  UINT colorOk = 0, setRgb = 0;
  HWND dlg = nullptr;
};

LRESULT CALLBACK AreaProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // The message is sent, not posted, because the device context is valid only until EndPaint.
      SendMessageA(GetParent(h), kAreaPaint, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(h));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // The point in `lp` stays in the area's own client coordinates, which is what CellAt and
      // AreaClicked measure against.
      SendMessageA(GetParent(h), kAreaClick, static_cast<WPARAM>(GetDlgCtrlID(h)), lp);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

void RegisterArea() {
  // The class is registered once per process, however many dialogs are opened and from whichever
  // threads.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // A global class can be found by windows created for another module, so the frame's instance
    // does not matter.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = AreaProc;
    wc.lpszClassName = kAreaClass;
    RegisterClassExA(&wc);
  });
}

// A grid of `cols` columns: the cell under a point, -1 outside.
int CellAt(HWND area, int cols, int rows, POINT p) {
  RECT r;
  GetClientRect(area, &r);
  // The test also covers an empty client area, where the divisions below would be by zero.
  if (p.x < 0 || p.y < 0 || p.x >= r.right || p.y >= r.bottom) return -1;
  // The row must be divided out before it is multiplied by `cols`. In an 80 x 40 area of 8 by 2
  // cells, the point (25, 20) gives 20 * 2 / 40 = 1, times 8, plus 25 * 8 / 80 = 2: cell 10.
  return p.y * rows / r.bottom * cols + p.x * cols / r.right;
}

void FillBox(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Cell edges are computed as size * index / count, so neighbours share an edge and leftover pixels
// are spread out: a width of 100 in 8 columns puts edges at 0, 12, 25 and so on. A `selected` of
// -1 frames no cell.
void PaintCells(HWND area, HDC dc, const COLORREF* colors, int cols, int rows, int selected) {
  RECT all;
  GetClientRect(area, &all);
  for (int i = 0; i < cols * rows; ++i) {
    RECT cell = {all.right * (i % cols) / cols, all.bottom * (i / cols) / rows,
                 all.right * (i % cols + 1) / cols, all.bottom * (i / cols + 1) / rows};
    FillBox(dc, cell, i == selected ? RGB(0, 0, 0) : GetSysColor(COLOR_3DFACE));
    // The colour covers all but a two-pixel rim, which leaves the black or face-coloured box
    // behind it showing as the frame.
    InflateRect(&cell, -2, -2);
    FillBox(dc, cell, colors[i]);
  }
}

void Paint(ColorDialog& d, HWND area, HDC dc) {
  RECT r;
  GetClientRect(area, &r);
  switch (GetDlgCtrlID(area)) {
    case COLOR_BOX1:
      PaintCells(area, dc, kBasic.data(), 8, 6, -1);
      break;
    case COLOR_CUSTOM1:
      PaintCells(area, dc, d.custom.data(), 8, 2, d.customSlot);
      break;
    case COLOR_CURRENT:
      FillBox(dc, r, d.current);
      break;
    case COLOR_RAINBOW:  // hue across, saturation up, at the middle luminance
      // Blocks of 4 x 4 pixels stand for the gradient, as each one costs a brush; the last blocks
      // may run over the edge and are clipped.
      for (int x = 0; x < r.right; x += 4)
        for (int y = 0; y < r.bottom; y += 4) {
          RECT c = {x, y, x + 4, y + 4};
          // The left edge is hue 0 and the top is saturation 240. AreaClicked uses the same
          // formulas, and both must change together or a click would pick another colour than the
          // one shown. The max() keeps a one-pixel area from dividing by zero.
          FillBox(dc, c,
                  ToRgb({x * (kHlsMax - 1) / std::max<LONG>(1, r.right - 1), kHlsMax / 2,
                         kHlsMax - y * kHlsMax / std::max<LONG>(1, r.bottom - 1)}));
        }
      break;
    case COLOR_LUMSCROLL:
      // The bar is drawn with the current hue and saturation, so it must be repainted when either
      // changes; ShowValues sees to that.
      for (int y = 0; y < r.bottom; y += 2) {
        RECT c = {0, y, r.right, y + 2};
        FillBox(dc, c,
                ToRgb({d.hls.h, kHlsMax - y * kHlsMax / std::max<LONG>(1, r.bottom - 1), d.hls.s}));
      }
      break;
  }
}

// Pushes the state out to the controls. Setting an edit's text sends EN_CHANGE at once; without
// `updating`, the first edit written would make EditChanged recompute the colour from a mix of new
// and old numbers.
void ShowValues(ColorDialog& d) {
  d.updating = true;
  const std::pair<int, int> values[] = {{COLOR_HUE, d.hls.h},
                                        {COLOR_SAT, d.hls.s},
                                        {COLOR_LUM, d.hls.l},
                                        {COLOR_RED, GetRValue(d.current)},
                                        {COLOR_GREEN, GetGValue(d.current)},
                                        {COLOR_BLUE, GetBValue(d.current)}};
  for (auto [id, v] : values) SetDlgItemInt(d.dlg, id, static_cast<UINT>(v), FALSE);
  d.updating = false;
  // The hue/saturation area and the basic colours are left out because their pictures do not
  // depend on the current colour.
  for (int id : {COLOR_CURRENT, COLOR_LUMSCROLL, COLOR_CUSTOM1})
    InvalidateRect(GetDlgItem(d.dlg, id), nullptr, TRUE);
}

void SetColor(ColorDialog& d, COLORREF c) {
  // The mask keeps the three colour bytes. `current` holds the given colour itself and is not
  // derived back from `hls`, which could shift it by the rounding.
  d.current = c & 0xFFFFFF;
  d.hls = ToHls(d.current);
  ShowValues(d);
}

// Keeps the requested triple instead of reading it back from the RGB value. At luminance 0 the
// colour is black, and ToHls would answer hue 160 and saturation 0, losing the user's hue when the
// luminance is raised again.
void SetHls(ColorDialog& d, Hls v) {
  d.hls = {std::clamp(v.h, 0, kHlsMax - 1), std::clamp(v.l, 0, kHlsMax),
           std::clamp(v.s, 0, kHlsMax)};
  d.current = ToRgb(d.hls);
  ShowValues(d);
}

int EditValue(HWND dlg, int id, int max) {
  BOOL ok = FALSE;
  int v = static_cast<int>(GetDlgItemInt(dlg, id, &ok, FALSE));
  // An empty or unreadable edit counts as 0 and larger numbers are capped: 300 typed for red is
  // taken as 255, and ShowValues then writes 255 into the edit.
  return ok ? std::min(v, max) : 0;
}

// An edit changed: the other representation follows.
void EditChanged(ColorDialog& d, int id) {
  if (d.updating) return;
  // This relies on the ids of the red, green and blue edits lying above those of hue, saturation
  // and luminance.
  if (id >= COLOR_RED) {
    SetColor(d, RGB(EditValue(d.dlg, COLOR_RED, 255), EditValue(d.dlg, COLOR_GREEN, 255),
                    EditValue(d.dlg, COLOR_BLUE, 255)));
  } else {
    SetHls(d, {EditValue(d.dlg, COLOR_HUE, kHlsMax - 1), EditValue(d.dlg, COLOR_LUM, kHlsMax),
               EditValue(d.dlg, COLOR_SAT, kHlsMax)});
  }
}

// Switches between the small and the whole dialog by changing the window's width; the height stays
// as it is.
void OpenFull(ColorDialog& d, bool full) {
  d.full = full;
  // Sizes are in dialog units, and MapDialogRect turns them into pixels for the dialog's font.
  RECT small = {0, 0, kSmallWidth, 0}, win, client;
  MapDialogRect(d.dlg, &small);
  GetWindowRect(d.dlg, &win);
  GetClientRect(d.dlg, &client);
  RECT whole = {0, 0, kDialog.cx, kDialog.cy};
  MapDialogRect(d.dlg, &whole);
  int width = full ? whole.right : small.right;
  // The client width plus the width of the borders: a window of 450 pixels with a client area of
  // 444 adds 6.
  SetWindowPos(d.dlg, nullptr, 0, 0, width + (win.right - win.left - client.right),
               win.bottom - win.top, SWP_NOMOVE | SWP_NOZORDER);
  // The button is enabled only while the dialog is small and the caller has not forbidden opening
  // it.
  EnableWindow(GetDlgItem(d.dlg, COLOR_MIX), !full && !(d.cc->Flags & CC_PREVENTFULLOPEN));
}

void AreaClicked(ColorDialog& d, int id, POINT p) {
  HWND area = GetDlgItem(d.dlg, id);
  RECT r;
  GetClientRect(area, &r);
  if (id == COLOR_BOX1) {
    int i = CellAt(area, 8, 6, p);
    if (i >= 0) SetColor(d, kBasic[static_cast<size_t>(i)]);
  } else if (id == COLOR_CUSTOM1) {
    int i = CellAt(area, 8, 2, p);
    if (i >= 0) {
      // Clicking a custom cell both picks its colour and makes it the target of the next addition.
      d.customSlot = i;
      SetColor(d, d.custom[static_cast<size_t>(i)]);
    }
  } else if (id == COLOR_RAINBOW) {
    // The luminance is kept, so a hue or saturation picked at luminance 0 still shows as black. In
    // an area 241 pixels high, y = 60 gives saturation 240 - 60 = 180.
    SetHls(d, {static_cast<int>(p.x * (kHlsMax - 1) / std::max<LONG>(1, r.right - 1)), d.hls.l,
               static_cast<int>(kHlsMax - p.y * kHlsMax / std::max<LONG>(1, r.bottom - 1))});
  } else if (id == COLOR_LUMSCROLL) {
    SetHls(d, {d.hls.h, static_cast<int>(kHlsMax - p.y * kHlsMax / std::max<LONG>(1, r.bottom - 1)),
               d.hls.s});
  }
}

INT_PTR CALLBACK ColorProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto& d = *reinterpret_cast<ColorDialog*>(lp);
    d.dlg = dlg;
    // From here on messages find their state; earlier ones get FALSE from the test further down.
    Attach(dlg, &d);
    CHOOSECOLORA& cc = *d.cc;
    // The caller's array must hold 16 entries, as no count comes with it.
    if (cc.lpCustColors) std::copy(cc.lpCustColors, cc.lpCustColors + 16, d.custom.begin());
    if (cc.Flags & CC_SHOWHELP) ShowWindow(GetDlgItem(dlg, pshHelp), SW_SHOWNA);
    // Without CC_RGBINIT the dialog starts at black, whatever rgbResult holds.
    SetColor(d, (cc.Flags & CC_RGBINIT) ? cc.rgbResult : 0);
    OpenFull(d, (cc.Flags & CC_FULLOPEN) && !(cc.Flags & CC_PREVENTFULLOPEN));
    if (cc.Flags & CC_ENABLEHOOK)
      return static_cast<INT_PTR>(cc.lpfnHook(dlg, msg, wp, reinterpret_cast<LPARAM>(&cc)));
    return TRUE;
  }
  auto* dp = Attached<ColorDialog>(dlg);
  if (!dp) return FALSE;
  ColorDialog& d = *dp;
  // The hook sees a message first, and a nonzero answer keeps it from the dialog, including the
  // areas' paint and click messages.
  if ((d.cc->Flags & CC_ENABLEHOOK) && d.cc->lpfnHook(dlg, msg, wp, lp)) return TRUE;
  if (msg == d.setRgb) {
    SetColor(d, static_cast<COLORREF>(lp));
    return TRUE;
  }
  switch (msg) {
    case kAreaPaint:
      Paint(d, reinterpret_cast<HWND>(lp), reinterpret_cast<HDC>(wp));
      return TRUE;
    case kAreaClick:
      AreaClicked(d, static_cast<int>(wp), {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case COLOR_HUE:
        case COLOR_SAT:
        case COLOR_LUM:
        case COLOR_RED:
        case COLOR_GREEN:
        case COLOR_BLUE:
          if (HIWORD(wp) == EN_CHANGE) EditChanged(d, LOWORD(wp));
          return TRUE;
        case COLOR_MIX:
          OpenFull(d, true);
          return TRUE;
        case COLOR_ADD:
          d.custom[static_cast<size_t>(d.customSlot)] = d.current;
          // The target moves on so that repeated additions fill successive cells; after slot 15
          // comes slot 0.
          d.customSlot = (d.customSlot + 1) % 16;
          InvalidateRect(GetDlgItem(dlg, COLOR_CUSTOM1), nullptr, TRUE);
          return TRUE;
        case IDOK:
          // The result is stored before the hook is asked, so the hook can judge the chosen colour
          // in the record. A nonzero answer keeps the dialog open.
          d.cc->rgbResult = d.current;
          if ((d.cc->Flags & CC_ENABLEHOOK) &&
              d.cc->lpfnHook(dlg, d.colorOk, 0, reinterpret_cast<LPARAM>(d.cc)))
            return TRUE;
          EndDialog(dlg, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        case pshHelp:
          if (d.cc->hwndOwner)
            SendMessageA(d.cc->hwndOwner, RegisterWindowMessageA(HELPMSGSTRINGA),
                         reinterpret_cast<WPARAM>(dlg), reinterpret_cast<LPARAM>(d.cc));
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace
}  // namespace pf::cdlg

PF_EXTERN_C PF_API BOOL ChooseColorA(LPCHOOSECOLORA lpcc) try {
  using namespace pf::cdlg;
  SetError(0);
  if (!lpcc) {
    SetError(CDERR_INITIALIZATION);
    return FALSE;
  }
  // 36 is the record's 32-bit size; CheckSize sets the error itself when the tag is not accepted.
  if (!CheckSize(lpcc->lStructSize, 36, sizeof(CHOOSECOLORA))) return FALSE;
  if ((lpcc->Flags & CC_ENABLEHOOK) && !lpcc->lpfnHook) {
    SetError(CDERR_NOHOOK);
    return FALSE;
  }
  // This must precede RunFrame, since the template names the area class and its controls could not
  // be created otherwise.
  RegisterArea();
  ColorDialog d{lpcc};
  // Both numbers must be set before the dialog runs: a `setRgb` left at 0 would match WM_NULL.
  d.colorOk = RegisterWindowMessageA(COLOROKSTRINGA);
  d.setRgb = RegisterWindowMessageA(SETRGBSTRINGA);
  INT_PTR r = RunFrame(kDialog, lpcc->hwndOwner, PF_COMMONDLG_COLOR, ColorProc,
                       reinterpret_cast<LPARAM>(&d));
  // Custom colours go back to the caller after Cancel as well as after OK.
  if (lpcc->lpCustColors) std::copy(d.custom.begin(), d.custom.end(), lpcc->lpCustColors);
  return r == IDOK;
}
PF_BOUNDARY(FALSE)
