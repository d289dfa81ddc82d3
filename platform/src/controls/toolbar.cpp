// The toolbar ("ToolbarWindow32"): a row of picture buttons after the indent, docked at the
// top of its parent. Pictures are kept as one strip of bmpW x bmpH cells; a disabled button
// shows its picture embossed (the picture's ink in the highlight colour one pixel down and
// right, then in the shadow colour). A click on an enabled button sends WM_COMMAND to the
// parent; with TBSTYLE_TOOLTIPS the toolbar keeps a tooltip with one tool per button and its
// requests (idFrom = the command id) go on to the parent, as do the notifications of child
// windows placed over the indent.
#include <algorithm>
#include <cstring>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// A separator takes this width whatever bitmap value its record carries.
constexpr int kSeparator = 8;
constexpr int kTop = 2;  // the gap above the buttons

// The toolbar's own copy of a TBBUTTON, so the caller's list is not needed after AddButtons.
// `string` is kept just to be handed back by TB_GETBUTTON; Paint draws no text.
struct Button {
  int bitmap;
  int command;
  BYTE state;
  BYTE style;
  DWORD_PTR data;
  INT_PTR string;
};

// The defaults fit together: a 16 x 15 picture plus 7 pixels each way gives the 23 x 22 button,
// the same margin CreateToolbarEx adds for other picture sizes.
struct Bar : CommonState {
  // While this is 0 AddButtons refuses, so TB_BUTTONSTRUCTSIZE has to come before TB_ADDBUTTONSA.
  UINT structSize = 0;  // 0 until a known tag is given
  std::vector<Button> buttons;
  std::vector<uint32_t> pictures;  // cell i at rows i*bmpH .. (i+1)*bmpH-1
  int bmpW = 16, bmpH = 15;
  int btnW = 23, btnH = 22;
  int indent = 0;
  HWND tips = nullptr;
  // True just for the tooltip made in WM_CREATE. It decides whether tools are added and moved and
  // whether the toolbar destroys the window; one given by TB_SETTOOLTIPS is stored and handed
  // back.
  bool ownTips = false;
  int held = -1;  // the button under a pressed mouse button
  // Set while Dock resizes the window, because SetWindowPos can send WM_SIZE, which calls Dock
  // again.
  bool docking = false;
  // A 16 x 15 cell is 240 pixels, so 480 stored pixels make 2 pictures. The cell size must stay
  // above zero and must not change once pictures are stored, or the strip would be cut in the
  // wrong places.
  int PictureCount() const { return static_cast<int>(pictures.size()) / (bmpW * bmpH); }
};

bool KnownTag(UINT size) { return size == TBBUTTON_V1_TAG || size == sizeof(TBBUTTON); }

// With the default button this is 22 + 4 = 26, and 28 when the two-pixel divider is drawn on top.
int Height(HWND hwnd, const Bar* b) {
  return b->btnH + 2 * kTop + ((Style(hwnd) & CCS_NODIVIDER) ? 0 : 2);
}

// Positions are not stored but summed from the indent on every call, so a change of state, indent
// or size needs no layout step. With indent 0 and a divider, button, separator, button puts the
// third item at x 31 to 54 and y 4 to 26. An index past the end gives an empty rectangle.
RECT ItemRect(HWND hwnd, const Bar* b, size_t index) {
  int x = b->indent;
  int top = kTop + ((Style(hwnd) & CCS_NODIVIDER) ? 0 : 2);
  for (size_t i = 0; i < b->buttons.size(); ++i) {
    const Button& bt = b->buttons[i];
    // Hidden is tested first, so a hidden separator takes no room either.
    int w = (bt.state & TBSTATE_HIDDEN) ? 0 : (bt.style & TBSTYLE_SEP) ? kSeparator : b->btnW;
    if (i == index) return RECT{x, top, x + w, top + b->btnH};
    x += w;
  }
  return RECT{0, 0, 0, 0};
}

// Separators are passed over, as their command value may equal a real button's. With duplicate
// commands the first button wins.
int IndexOfCommand(const Bar* b, WPARAM command) {
  for (size_t i = 0; i < b->buttons.size(); ++i)
    if (!(b->buttons[i].style & TBSTYLE_SEP) && b->buttons[i].command == static_cast<int>(command))
      return static_cast<int>(i);
  return -1;
}

// A hidden button has a rectangle of zero width, which PtInRect never hits. Disabled buttons are
// found too, so the caller has to test TBSTATE_ENABLED.
int ButtonAt(HWND hwnd, const Bar* b, POINT pt) {
  for (size_t i = 0; i < b->buttons.size(); ++i) {
    RECT rc = ItemRect(hwnd, b, i);
    if (!(b->buttons[i].style & TBSTYLE_SEP) && PtInRect(&rc, pt)) return static_cast<int>(i);
  }
  return -1;
}

// Places the toolbar along the top of its parent's client area (CCS_* decide what moves).
void Dock(HWND hwnd, Bar* b) {
  DWORD style = Style(hwnd);
  HWND parent = GetParent(hwnd);
  if ((style & CCS_NORESIZE) || !parent || b->docking) return;
  b->docking = true;
  RECT pc;
  GetClientRect(parent, &pc);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // Either style keeps the toolbar where it is; its width and height are still set.
  if (style & (CCS_NOPARENTALIGN | CCS_NOMOVEY)) flags |= SWP_NOMOVE;
  SetWindowPos(hwnd, nullptr, 0, 0, pc.right, Height(hwnd, b), flags);
  b->docking = false;
}

// The tooltip's tool rectangles follow the buttons.
void UpdateToolRects(HWND hwnd, const Bar* b) {
  if (!b->ownTips || !b->tips) return;
  for (size_t i = 0; i < b->buttons.size(); ++i) {
    if (b->buttons[i].style & TBSTYLE_SEP) continue;
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = hwnd;
    // The tooltip finds a tool by window and id together, so this pair must match the one
    // AddButtons registered.
    ti.uId = static_cast<UINT_PTR>(b->buttons[i].command);
    ti.rect = ItemRect(hwnd, b, i);
    SendMessageA(b->tips, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// Appends `count` pictures from `px` (w x h, pictures side by side) to the strip; answers the
// index of the first.
int AddPictures(Bar* b, const std::vector<uint32_t>& px, int w, int h, int count) {
  // Taken before anything is appended, so it is the index the first new picture will have.
  int first = b->PictureCount();
  // Without a count, as many whole pictures as the width holds: 70 pixels at 16 each give 4.
  if (count <= 0) count = w / b->bmpW;
  for (int i = 0; i < count; ++i)
    for (int y = 0; y < b->bmpH; ++y)
      for (int x = 0; x < b->bmpW; ++x) {
        // The column in the source: x 5 of picture 2 at width 16 is column 37. Places outside the
        // source are filled with the button face so that each cell is complete, and source rows
        // below the cell height are dropped, as with a 16-row picture in a 15-row cell.
        int sx = i * b->bmpW + x;
        b->pictures.push_back(sx < w && y < h ? px[static_cast<size_t>(y) * w + sx]
                                              : DibPixel(GetSysColor(COLOR_BTNFACE)));
      }
  return first;
}

// Three sources end in the same pixel array: the standard set, a bitmap handle carried in nID, or
// a resource of hInst. Answers the index of the first new picture, or -1 when nothing was added.
LRESULT AddBitmap(Bar* b, WPARAM count, const TBADDBITMAP* ab) {
  if (!ab) return -1;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (ab->hInst == HINST_COMMCTRL) {
    if (ab->nID != IDB_STD_SMALL_COLOR) return -1;
    px = StandardPictures();
    w = 16 * kStandardPictures;
    h = 16;
    for (auto& p : px)  // the light-grey ground is the button face
      if (p == 0xC0C0C0) p = DibPixel(GetSysColor(COLOR_BTNFACE));
  } else if (!ab->hInst) {
    // The pixels are read out and the handle is not deleted here; it stays the caller's.
    if (!ReadBitmapPixels(reinterpret_cast<HBITMAP>(ab->nID), px, w, h)) return -1;
  } else {
    // This bitmap is made here, so it is deleted as soon as its pixels are read, whether or not
    // the reading worked.
    HBITMAP bmp = CreateMappedBitmap(ab->hInst, static_cast<INT_PTR>(ab->nID), 0, nullptr, 0);
    bool ok = bmp && ReadBitmapPixels(bmp, px, w, h);
    if (bmp) DeleteObject(bmp);
    if (!ok) return -1;
  }
  return AddPictures(b, px, w, h, static_cast<int>(count));
}

LRESULT AddButtons(HWND hwnd, Bar* b, WPARAM count, const TBBUTTON* list) {
  // A null list is accepted when the count is zero; that call adds nothing and answers TRUE.
  if (!KnownTag(b->structSize) || (!list && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (WPARAM i = 0; i < count; ++i) {
    const TBBUTTON& tb = list[i];
    b->buttons.push_back(
        Button{tb.iBitmap, tb.idCommand, tb.fsState, tb.fsStyle, tb.dwData, tb.iString});
    // A separator has no command to ask about, so it gets no tool.
    if (b->ownTips && b->tips && !(tb.fsStyle & TBSTYLE_SEP)) {
      TTTOOLINFOA ti{};
      ti.cbSize = sizeof ti;
      // The tooltip subclasses the toolbar to follow the mouse, so the toolbar relays no mouse
      // messages itself.
      ti.uFlags = TTF_SUBCLASS;
      ti.hwnd = hwnd;
      ti.uId = static_cast<UINT_PTR>(tb.idCommand);
      // The text is asked for when a tip is about to show. The request reaches the toolbar as
      // WM_NOTIFY, which ToolbarProc passes to the parent.
      ti.lpszText = LPSTR_TEXTCALLBACKA;
      SendMessageA(b->tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }
  // The new tools were added with empty rectangles and can't be hit until this call places them.
  UpdateToolRects(hwnd, b);
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

// Ink: the pixels of a picture that are neither the button face nor white.
bool Ink(uint32_t p, uint32_t face) { return p != face && p != 0xFFFFFF; }

void DrawPicture(HDC dc, const Bar* b, int index, int x, int y, bool enabled) {
  // An index without a picture draws nothing, so the button appears as a bare edge.
  if (index < 0 || index >= b->PictureCount()) return;
  const uint32_t* cell = b->pictures.data() + static_cast<size_t>(index) * b->bmpW * b->bmpH;
  uint32_t face = DibPixel(GetSysColor(COLOR_BTNFACE));
  if (enabled) {
    // The strip holds its rows from the top down, so the header has to describe a top-down bitmap
    // or the picture would appear upside down.
    BITMAPINFO bi = TopDownInfo(b->bmpW, b->bmpH);
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(b->bmpW), static_cast<DWORD>(b->bmpH), 0, 0, 0,
                      static_cast<UINT>(b->bmpH), cell, &bi, DIB_RGB_COLORS);
    return;
  }
  const COLORREF light = GetSysColor(COLOR_3DHILIGHT), shadow = GetSysColor(COLOR_3DSHADOW);
  // The highlight pass must come first: where the two shapes overlap, the shadow has to lie on
  // top.
  for (int pass = 0; pass < 2; ++pass)
    for (int yy = 0; yy < b->bmpH; ++yy)
      for (int xx = 0; xx < b->bmpW; ++xx)
        if (Ink(cell[yy * b->bmpW + xx], face)) {
          if (pass == 0)
            SetPixelV(dc, x + xx + 1, y + yy + 1, light);
          else
            SetPixelV(dc, x + xx, y + yy, shadow);
        }
}

void Paint(HWND hwnd, Bar* b) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The whole client area is filled here, which is why WM_ERASEBKGND can answer 1 without drawing.
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  if (!(Style(hwnd) & CCS_NODIVIDER)) {
    RECT line{0, 0, rc.right, 2};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
  }
  for (size_t i = 0; i < b->buttons.size(); ++i) {
    const Button& bt = b->buttons[i];
    if ((bt.style & TBSTYLE_SEP) || (bt.state & TBSTATE_HIDDEN)) continue;
    RECT r = ItemRect(hwnd, b, i);
    bool down = (bt.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
    if (bt.state & TBSTATE_CHECKED) FillRect(dc, &r, GetSysColorBrush(COLOR_3DHILIGHT));
    RECT edge = r;
    DrawEdge(dc, &edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // A sunken button moves its picture one pixel right and down. The picture is centred first:
    // (23 - 16) / 2 gives 3 pixels at the left.
    int off = down ? 1 : 0;
    DrawPicture(dc, b, bt.bitmap, r.left + (b->btnW - b->bmpW) / 2 + off,
                r.top + (b->btnH - b->bmpH) / 2 + off,
                (bt.state & TBSTATE_ENABLED) && IsWindowEnabled(hwnd));
  }
  EndPaint(hwnd, &ps);
}

// A click released on button `i`: check buttons toggle (a group keeps one checked), then the
// parent gets the command.
void Click(HWND hwnd, Bar* b, int i) {
  Button& bt = b->buttons[static_cast<size_t>(i)];
  if (bt.style & TBSTYLE_CHECK) {
    if (bt.style & TBSTYLE_GROUP) {
      // The group is the unbroken run of TBSTYLE_GROUP buttons around `i`. With buttons 3 to 5
      // grouped and 4 clicked, this loop clears 3, the next clears 5, and 4 is then checked. `k--`
      // runs before the body, so `i` is skipped and index 0 ends the walk.
      for (size_t k = static_cast<size_t>(i); k-- > 0 && (b->buttons[k].style & TBSTYLE_GROUP);)
        b->buttons[k].state &= ~TBSTATE_CHECKED;
      for (size_t k = static_cast<size_t>(i) + 1;
           k < b->buttons.size() && (b->buttons[k].style & TBSTYLE_GROUP); ++k)
        b->buttons[k].state &= ~TBSTATE_CHECKED;
      // Set rather than toggled, so clicking the checked button of a group leaves it checked.
      bt.state |= TBSTATE_CHECKED;
    } else {
      bt.state ^= TBSTATE_CHECKED;
    }
  }
  // The check state is settled by now, so a parent that asks TB_ISBUTTONCHECKED while handling the
  // command gets the new state.
  int command = bt.command;
  InvalidateRect(hwnd, nullptr, TRUE);
  SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
               reinterpret_cast<LPARAM>(hwnd));
}

// Changes one state bit of the button with this command. The parent is not told, unlike after a
// click; an unknown command answers FALSE.
LRESULT SetState(HWND hwnd, Bar* b, WPARAM command, BYTE flag, bool on) {
  int i = IndexOfCommand(b, command);
  if (i < 0) return FALSE;
  BYTE& state = b->buttons[static_cast<size_t>(i)].state;
  state = on ? (state | flag) : (state & ~flag);
  // A button disabled while it is held down must not stay drawn as pressed.
  if (!(state & TBSTATE_ENABLED)) state &= ~TBSTATE_PRESSED;
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Bar* b = Record<Bar>(hwnd);
  LRESULT lifetime = 0;
  if (RecordLifetime(hwnd, msg, wp, lp, b, &lifetime)) return lifetime;
  LRESULT result = 0;
  // The shared handler goes first; a message it answers does not reach the cases below.
  if (b && CommonMessage(hwnd, *b, msg, wp, lp, &result)) return result;
  switch (msg) {
    case WM_CREATE:
      // The tooltip is made before there are buttons, so AddButtons can register each one as it
      // arrives. If creation fails, ownTips stays false and the toolbar works without tips.
      if (Style(hwnd) & TBSTYLE_TOOLTIPS) {
        b->tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd,
                                  nullptr, nullptr, nullptr);
        b->ownTips = b->tips != nullptr;
      }
      Dock(hwnd, b);
      return 0;
    case WM_DESTROY:
      if (b->ownTips && IsWindow(b->tips)) DestroyWindow(b->tips);
      return 0;
    case WM_SIZE:  // from the parent, whose size changed
    case TB_AUTOSIZE:
      Dock(hwnd, b);
      return 0;
    case TB_BUTTONSTRUCTSIZE:
      // An unknown size resets the tag to 0, which also undoes an earlier good one.
      b->structSize = KnownTag(static_cast<UINT>(wp)) ? static_cast<UINT>(wp) : 0;
      return 0;
    case TB_ADDBITMAP: {
      LRESULT first = AddBitmap(b, wp, reinterpret_cast<const TBADDBITMAP*>(lp));
      // Buttons may have been added before their pictures, so they are drawn again now.
      InvalidateRect(hwnd, nullptr, TRUE);
      return first;
    }
    case TB_ADDBUTTONSA:
      return AddButtons(hwnd, b, wp, reinterpret_cast<const TBBUTTON*>(lp));
    case TB_ENABLEBUTTON:
      return SetState(hwnd, b, wp, TBSTATE_ENABLED, LOWORD(lp) != 0);
    case TB_CHECKBUTTON:
      return SetState(hwnd, b, wp, TBSTATE_CHECKED, LOWORD(lp) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
      int i = IndexOfCommand(b, wp);
      BYTE flag = msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED;
      return i >= 0 && (b->buttons[static_cast<size_t>(i)].state & flag) ? TRUE : FALSE;
    }
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(b->buttons.size());
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(lp);
      // `wp` is unsigned, so a negative index arrives as a huge one and is refused by the same
      // test.
      if (!out || wp >= b->buttons.size()) return FALSE;
      const Button& bt = b->buttons[wp];
      *out = TBBUTTON{};
      out->iBitmap = bt.bitmap;
      out->idCommand = bt.command;
      out->fsState = bt.state;
      out->fsStyle = bt.style;
      out->dwData = bt.data;
      out->iString = bt.string;
      return TRUE;
    }
    case TB_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lp);
      if (!out || wp >= b->buttons.size()) return FALSE;
      *out = ItemRect(hwnd, b, wp);
      return TRUE;
    }
    case TB_SETINDENT:
      b->indent = static_cast<int>(wp);
      UpdateToolRects(hwnd, b);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TB_SETTOOLTIPS:
      // A tooltip made by the toolbar is destroyed when replaced. Given back its own window, the
      // toolbar keeps it but gives up ownership, so it no longer adds tools, moves them or
      // destroys it.
      if (b->ownTips && b->tips != reinterpret_cast<HWND>(wp)) DestroyWindow(b->tips);
      b->tips = reinterpret_cast<HWND>(wp);
      b->ownTips = false;
      return 0;
    case TB_GETTOOLTIPS:
      return reinterpret_cast<LRESULT>(b->tips);
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:  // from the tooltip and the children over the indent
      // Passed on unchanged, and the parent's answer goes back to the sender.
      return SendMessageA(GetParent(hwnd), msg, wp, lp);
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click; it
    // must press the button like the first.
    case WM_LBUTTONDBLCLK: {
      int i = ButtonAt(hwnd, b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (i < 0 || !(b->buttons[static_cast<size_t>(i)].state & TBSTATE_ENABLED)) return 0;
      b->held = i;
      b->buttons[static_cast<size_t>(i)].state |= TBSTATE_PRESSED;
      // With the capture, the release arrives here even when the mouse has left the toolbar.
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (b->held >= 0) {
        // The held button looks pressed just while the mouse is over it; sliding off and back
        // changes the look without losing the press.
        bool inside = ButtonAt(hwnd, b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) == b->held;
        BYTE& state = b->buttons[static_cast<size_t>(b->held)].state;
        BYTE want = inside ? (state | TBSTATE_PRESSED) : (state & ~TBSTATE_PRESSED);
        if (want != state) {
          state = want;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      int i = b->held;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case then finds
      // nothing held. The index lives on in `i`.
      b->held = -1;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (i < 0 || static_cast<size_t>(i) >= b->buttons.size()) return 0;
      b->buttons[static_cast<size_t>(i)].state &= ~TBSTATE_PRESSED;
      InvalidateRect(hwnd, nullptr, TRUE);
      // A release elsewhere cancels the click. Click comes last because the parent's handler may
      // destroy the toolbar, and the record is not touched after it.
      if (ButtonAt(hwnd, b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) == i) Click(hwnd, b, i);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The capture was lost before the release, so the press is dropped without a command.
      if (b->held >= 0 && static_cast<size_t>(b->held) < b->buttons.size())
        b->buttons[static_cast<size_t>(b->held)].state &= ~TBSTATE_PRESSED;
      b->held = -1;
      return 0;
    case WM_PAINT:
      Paint(hwnd, b);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void RegisterToolbarClass() { RegisterCommonClass(TOOLBARCLASSNAMEA, ToolbarProc, CS_DBLCLKS); }

}  // namespace ctl
}  // namespace pf

using namespace pf::ctl;

PF_EXTERN_C PF_API HWND CreateToolbarEx(HWND hwnd, DWORD ws, UINT wID, int nBitmaps,
                                        HINSTANCE hBMInst, UINT_PTR wBMID, LPCTBBUTTON lpButtons,
                                        int iNumButtons, int dxButton, int dyButton, int dxBitmap,
                                        int dyBitmap, UINT uStructSize) try {
  // Checked before the window exists, so a refusal leaves nothing to undo.
  if (!KnownTag(uStructSize) || iNumButtons < 0 || (iNumButtons > 0 && !lpButtons)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The size is provisional: Dock replaces it during WM_CREATE unless CCS_NORESIZE is set.
  HWND bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr, ws, 0, 0, 100, 30, hwnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(wID)), nullptr, nullptr);
  if (!bar) return nullptr;
  Bar* b = Record<Bar>(bar);
  // The picture size must be set before TB_ADDBITMAP, since AddPictures cuts the source into cells
  // of this size.
  if (dxBitmap > 0 && dyBitmap > 0) {
    b->bmpW = dxBitmap;
    b->bmpH = dyBitmap;
    b->btnW = dxBitmap + 7;
    b->btnH = dyBitmap + 7;
  }
  // A given button size replaces the derived one but never falls below the picture: 10 asked for
  // with 16-pixel pictures gives 16.
  if (dxButton > 0) b->btnW = std::max(dxButton, b->bmpW);
  if (dyButton > 0) b->btnH = std::max(dyButton, b->bmpH);
  SendMessageA(bar, TB_BUTTONSTRUCTSIZE, uStructSize, 0);
  if (nBitmaps > 0) {
    TBADDBITMAP ab{hBMInst, wBMID};
    SendMessageA(bar, TB_ADDBITMAP, static_cast<WPARAM>(nBitmaps), reinterpret_cast<LPARAM>(&ab));
  }
  if (iNumButtons > 0)
    SendMessageA(bar, TB_ADDBUTTONSA, static_cast<WPARAM>(iNumButtons),
                 reinterpret_cast<LPARAM>(lpButtons));
  // The toolbar docked during creation with the default button height, so it docks again now that
  // the real one is known.
  SendMessageA(bar, TB_AUTOSIZE, 0, 0);
  return bar;
}
PF_BOUNDARY(nullptr)
