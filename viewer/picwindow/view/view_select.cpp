// Selection and orientation of the view control: the selected rectangle and its marching
// frame drawn into the screen picture, rotation and mirroring with the rectangle mapping
// between orientations, and the command states.
#include <algorithm>
#include <cstring>

#include "picwindow_view.h"
#include "view_dispatch.h"

namespace {

// Keeps the selection in picture pixels and shows it as a moving dashed frame painted straight
// into s->screen. ShowFrame saves the pixels under the frame, AnimateFrame paints dashes over them
// and moves them on at each call, and HideFrame puts the saved pixels back. Code that changes the
// selection or replaces the screen picture therefore has to hide the frame first and show it again
// afterwards. Rotation and mirroring map the selection to the new orientation before the picture
// is refitted, and the command states are derived from the same shared state.
constexpr UINT kFrameTimer = 1;
constexpr UINT kFrameMilliseconds = 100;
constexpr int kDash = 4;

bool Empty(const RECT& r) { return r.left == r.right || r.top == r.bottom; }
bool Equal(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

SIZE PictureSize(const ViewControlState& s) {
  // Without a loaded picture the remembered size stands in for it.
  return s.picture.header ? ViewDibSize(s.picture.header) : s.pictureSize;
}

bool HasPicture(const ViewControlState& s) { return s.picture.header && s.picture.bits; }

// ---- Selection -------------------------------------------------------------------------------
LRESULT GetSelection(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  SIZE size = PictureSize(*s);
  const RECT& sel = s->selection;
  // Both sides must be zero to count as no selection, and the caller then gets the whole picture's
  // rectangle. A line such as {10, 10, 50, 10} is returned as it is, but with result 0.
  bool none = sel.left == sel.right && sel.top == sel.bottom;
  if (lParam) *reinterpret_cast<RECT*>(lParam) = none ? RECT{0, 0, size.cx, size.cy} : sel;
  // Result 2 means the whole picture is selected, 1 a part of it, 0 nothing.
  if (size.cx > 0 && size.cy > 0 && Equal(sel, RECT{0, 0, size.cx, size.cy})) return 2;
  return (sel.left != sel.right && sel.top != sel.bottom) ? 1 : 0;
}

// A null or empty rectangle clears the selection. Returns 1 when nothing changes, and 0 after a
// change as well as without a picture.
LRESULT SetSelection(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  RECT wanted{};
  if (lParam && !Empty(*reinterpret_cast<const RECT*>(lParam)))
    wanted = *reinterpret_cast<const RECT*>(lParam);
  if (Equal(wanted, s->selection)) return 1;
  // Rendering also loads the picture, whose size the clamping needs.
  SendMessageA(hwnd, IVM_RENDER, 0, 0);
  if (!HasPicture(*s)) return 0;
  SIZE size = PictureSize(*s);
  // In a picture 640 wide, -20 becomes 0 and 700 becomes 640; a rectangle wholly outside collapses
  // to an empty one.
  wanted.left = std::clamp(wanted.left, LONG{0}, size.cx);
  wanted.right = std::clamp(wanted.right, LONG{0}, size.cx);
  wanted.top = std::clamp(wanted.top, LONG{0}, size.cy);
  wanted.bottom = std::clamp(wanted.bottom, LONG{0}, size.cy);
  // The old selection must still be in place here: HideFrame does nothing for an empty one and
  // uses it to find the area to repaint.
  SendMessageA(hwnd, IVM_HIDESELFRAME, 0, 0);
  s->selection = wanted;
  SendMessageA(hwnd, IVM_SHOWSELFRAME, 0, 0);
  // The 1 starts the timer; if the selection is now empty, the same call stops it.
  SendMessageA(hwnd, IVM_ANIMATESELFRAME, 1, 0);
  ViewNotifyParent(hwnd, IVN_SELCHANGED);
  return 0;
}

// ---- The selection frame ----------------------------------------------------------------------
// Pixel access to the screen picture in top-down coordinates.
struct ScreenPixels {
  const DibImage& image;
  int width, height, bytes;
  size_t stride;
  explicit ScreenPixels(const DibImage& dib)
      : image(dib),
        width(dib.header->biWidth),
        height(dib.header->biHeight < 0 ? -dib.header->biHeight : dib.header->biHeight),
        bytes(dib.header->biBitCount / 8),
        stride(static_cast<size_t>(DIB_GetLineLength(dib.header, 0))) {}
  BYTE* At(int x, int y) const {
    // A positive height means the rows are stored bottom-up, so with height 100 the top line y = 0
    // is row 99 in memory.
    int row = image.header->biHeight < 0 ? y : height - 1 - y;
    return image.bits + static_cast<size_t>(row) * stride + static_cast<size_t>(x) * bytes;
  }
};

// ScreenPixels addresses whole bytes per pixel and the dashes need plain colours or indices, so
// other depths get no frame.
bool FrameDrawable(const ViewControlState& s) {
  if (!s.screen.header || !s.screen.bits) return false;
  WORD bits = s.screen.header->biBitCount;
  return bits == 8 || bits == 24 || bits == 32;
}

// Calls visit(edge, x, y) for every pixel of the frame's four edges: the left column from top
// to bottom, the top row, the right column and the bottom row, left to right.
template <typename Visit>
void WalkFrame(const RECT& f, Visit visit) {
  // The saved strips hold no coordinates, so saving and restoring rely on this same order. Corners
  // are visited by two edges; both save the original pixel, as nothing is painted during the
  // saving walk.
  for (LONG y = f.top; y <= f.bottom; ++y) visit(0, f.left, y);
  for (LONG x = f.left; x <= f.right; ++x) visit(1, x, f.top);
  for (LONG y = f.top; y <= f.bottom; ++y) visit(2, f.right, y);
  for (LONG x = f.left; x <= f.right; ++x) visit(3, x, f.bottom);
}

// The selection's client rectangle grown by one pixel, for repainting.
void InvalidateSelection(ViewControlState* s, HWND hwnd) {
  POINT corners[2] = {{s->selection.left, s->selection.top},
                      {s->selection.right, s->selection.bottom}};
  SendMessageA(hwnd, IVM_IMAGETOCLIENT, 2, reinterpret_cast<LPARAM>(corners));
  RECT r{corners[0].x - 1, corners[0].y - 1, corners[1].x + 1, corners[1].y + 1};
  InvalidateRect(hwnd, &r, FALSE);
}

// The frame in screen-picture pixels, edges inclusive: the border pixels of the selection.
bool FrameRect(ViewControlState* s, HWND hwnd, RECT* out) {
  POINT corners[2] = {{s->selection.left, s->selection.top},
                      {s->selection.right, s->selection.bottom}};
  SendMessageA(hwnd, IVM_IMAGETOCLIENT, 2, reinterpret_cast<LPARAM>(corners));
  SendMessageA(hwnd, IVM_CLIENTTOZOOMED, 2, reinterpret_cast<LPARAM>(corners));
  ScreenPixels screen(s->screen);
  RECT f{std::clamp(corners[0].x, LONG{0}, LONG(screen.width)),
         std::clamp(corners[0].y, LONG{0}, LONG(screen.height)),
         std::clamp(corners[1].x, LONG{0}, LONG(screen.width)),
         std::clamp(corners[1].y, LONG{0}, LONG(screen.height))};
  // Right and bottom are exclusive up to here and inclusive after the decrements. A selection
  // zoomed down to left = right = 10 is widened to 11 and ends as the single column 10; one
  // squeezed against the right border ends at the width itself and fails the test below.
  if (f.right == f.left) ++f.right;
  if (f.bottom == f.top) ++f.bottom;
  --f.right;
  --f.bottom;
  *out = f;
  return f.left >= 0 && f.top >= 0 && f.right < screen.width && f.bottom < screen.height &&
         f.left <= f.right && f.top <= f.bottom;
}

// Only saves the pixels; the dashes come with AnimateFrame. It must not run while dashes are in
// the picture, or they would be saved as the original. The strips are emptied even if no frame
// follows, which tells the other two handlers that there is nothing to restore or draw.
LRESULT ShowFrame(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  s->frameHidden = 0;
  for (auto& strip : s->frameStrips) strip.clear();
  s->frameRect = {};
  if (!FrameDrawable(*s) || Empty(s->selection)) return 0;
  RECT f;
  if (!FrameRect(s, hwnd, &f)) return 0;
  ViewSettleStore(s);  // the frame is drawn into the screen picture, which may be the picture
  s->frameRect = f;
  ScreenPixels screen(s->screen);
  WalkFrame(f, [&](int edge, LONG x, LONG y) {
    const BYTE* p = screen.At(x, y);
    s->frameStrips[edge].insert(s->frameStrips[edge].end(), p, p + screen.bytes);
  });
  return 1;
}

// Returns the hidden flag as it was before, and leaves it unchanged when there is no frame to
// remove.
LRESULT HideFrame(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  WORD before = s->frameHidden;
  if (!FrameDrawable(*s) || Empty(s->selection) || s->frameStrips[0].empty()) return before;
  ScreenPixels screen(s->screen);
  size_t offsets[4] = {};
  WalkFrame(s->frameRect, [&](int edge, LONG x, LONG y) {
    if (x >= screen.width || y >= screen.height) return;
    const auto& strip = s->frameStrips[edge];
    if (offsets[edge] + screen.bytes <= strip.size())
      std::memcpy(screen.At(x, y), strip.data() + offsets[edge], screen.bytes);
    offsets[edge] += screen.bytes;
  });
  // Keeps timer calls from painting dashes again until ShowFrame resets the flag.
  s->frameHidden = 1;
  InvalidateSelection(s, hwnd);
  return before;
}

// A non-zero wParam starts the timer, or restarts it, since SetTimer replaces a timer of the same
// window and id. Each call with a screen picture moves the pattern by one pixel.
LRESULT AnimateFrame(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  if (Empty(s->selection)) {
    KillTimer(hwnd, kFrameTimer);
    s->frameTimer = 0;
    return 1;
  }
  if (!s->screen.header) return 0;
  if (wParam)
    s->frameTimer = static_cast<UINT>(SetTimer(hwnd, kFrameTimer, kFrameMilliseconds, nullptr));
  ++s->dashPhase;
  if (FrameDrawable(*s) && !s->frameHidden && !s->frameStrips[0].empty()) {
    ScreenPixels screen(s->screen);
    bool palette = screen.bytes == 1;
    int step = 0;
    WalkFrame(s->frameRect, [&](int, LONG x, LONG y) {
      // Pixels are numbered on across all four edges, four white and then four black. At phase 0
      // pixels 0 to 3 are white and 4 to 7 black; at phase 1 white covers 0 to 2 and black 3 to 6.
      bool white = ((step++ + s->dashPhase) / kDash) % 2 == 0;
      BYTE* p = screen.At(x, y);
      // An 8-bit pixel is a palette index, so black and white must be looked up.
      if (palette)
        *p = static_cast<BYTE>(white ? s->whiteIndex : s->blackIndex);
      else
        std::memset(p, white ? 255 : 0, screen.bytes);
    });
  }
  InvalidateSelection(s, hwnd);
  return 1;
}

// ---- Orientation
// --------------------------------------------------------------------------------- Maps the
// selection to a new orientation, hiding the frame first.
void MapSelection(ViewControlState* s, HWND hwnd, int toMirror, int toAngle) {
  RECT r;
  LRESULT kind = SendMessageA(hwnd, IVM_GETSELECTION, 0, reinterpret_cast<LPARAM>(&r));
  if ((kind != 1 && kind != 2) || !HasPicture(*s)) return;
  // The order must match how TransformRect reads its arguments: old mirror, old angle, new mirror,
  // new angle.
  int args[4] = {s->mirror, s->angle, toMirror, toAngle};
  SendMessageA(hwnd, IVM_TRANSFORMRECT, reinterpret_cast<WPARAM>(args),
               reinterpret_cast<LPARAM>(&r));
  SendMessageA(hwnd, IVM_HIDESELFRAME, 0, 0);
  s->selection = r;
}

void Reorient(ViewControlState* s, HWND hwnd, int mirror, int angle) {
  SendMessageA(hwnd, IVM_FREEIMAGE, 2, 0);
  // MapSelection takes s->mirror and s->angle as the old orientation, so they may be overwritten
  // only afterwards.
  MapSelection(s, hwnd, mirror, angle);
  SendMessageA(hwnd, IVM_SETMODIFIED, 1, 0);
  s->mirror = mirror;
  s->angle = angle;
  SendMessageA(hwnd, IVM_FITWINDOW, 0, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT SetRotation(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  int angle = ViewNormalizeAngle(static_cast<int>(wParam));
  if (angle != s->angle) Reorient(s, hwnd, s->mirror, angle);
  return 1;
}

LRESULT GetRotation(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) { return s->angle; }

LRESULT SetMirror(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  int mirror = static_cast<int>(wParam);
  if (mirror != s->mirror) Reorient(s, hwnd, mirror, s->angle);
  return 1;
}

LRESULT GetMirror(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) { return s->mirror; }

// Expects four ints behind wParam and changes the rectangle behind lParam in place. Returns 0 and
// leaves it untouched when a pointer is null or the picture size is unknown.
LRESULT TransformRect(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  if (!wParam || !lParam) return 0;
  const int* args = reinterpret_cast<const int*>(wParam);
  if (s->pictureSize.cx == 0 || s->pictureSize.cy == 0) return 0;
  ViewTransformRect(s->pictureSize, s->builtAngle, static_cast<short>(args[0]),
                    static_cast<short>(args[1]), static_cast<short>(args[2]),
                    static_cast<short>(args[3]), reinterpret_cast<RECT*>(lParam));
  return 1;
}

// ---- Command states ----------------------------------------------------------------------------
// Whether the picture holds hidden data, asked of the watermark container when it is there.
bool HoldsHiddenData(const ViewControlState& s, HWND hwnd) {
  using IsEmbeddedProc = int (*)(HWND, const BITMAPINFOHEADER*, const BYTE*, int*);
  auto isEmbedded =
      reinterpret_cast<IsEmbeddedProc>(PfFindSiblingProc("picwindow", "IsEmbeddedInView"));
  int flags = 0;
  // Without the sibling function the answer is no. Otherwise the call must return 1 and also set
  // bit 0 of the flags.
  return isEmbedded && isEmbedded(hwnd, s.picture.header, s.picture.bits, &flags) == 1 &&
         (flags & 1);
}

// Gives 1 for enabled, 0 for disabled and -1 for an unknown command.
int CommandState(ViewControlState* s, HWND hwnd, int id) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  bool picture = HasPicture(*s);
  auto selection = [&] { return SendMessageA(hwnd, IVM_GETSELECTION, 0, 0); };
  switch (id) {
    case IVCMD_OPEN:
    case IVCMD_CREATEWATERMARK:
      return 1;
    case IVCMD_SAVE:
    case IVCMD_SAVEWATERMARK:
    case IVCMD_TOOL_HAND:
    case IVCMD_TOOL_ZOOM:
    case IVCMD_TOOL_ZOOMIN:
    case IVCMD_TOOL_ZOOMOUT:
    case IVCMD_ROTATELEFT:
    case IVCMD_ROTATERIGHT:
    case IVCMD_MIRRORHORZ:
    case IVCMD_MIRRORVERT:
    case IVCMD_TOOL_SELECT:
    case IVCMD_SELECTALL:
    case IVCMD_PRINT:
    case IVCMD_ZOOMFAST:
    case IVCMD_ZOOMSMOOTH:
    case IVCMD_ZOOM1:
    case IVCMD_ZOOM2:
    case IVCMD_ZOOM3:
    case IVCMD_ZOOM4:
    case IVCMD_ZOOMHALF:
    case IVCMD_ZOOMQUARTER:
    case IVCMD_ZOOMEIGHTH:
    case IVCMD_EMBED:
    case IVCMD_RESIZE:
      return picture;
    case IVCMD_RESETORIENTATION:
      return s->angle != 0 || s->mirror != 0;
    case IVCMD_PROPERTIES:
      return picture && (s->kind == CTLKIND_WMPREVIEW || !s->fileName.empty());
    case IVCMD_SELECTNONE:
    case IVCMD_COPY: {
      LRESULT kind = selection();
      return kind == 1 || kind == 2;
    }
    case IVCMD_CROP:
      // Cropping needs a partial selection, since cropping to the whole picture would change
      // nothing.
      return selection() == 1;
    case IVCMD_NAV_UP:
    case IVCMD_NAV_PAGEUP:
    case IVCMD_NAV_HOME:
    case IVCMD_NAV_LEFT:
      // With no list count the commands stay enabled. In a list of 5 at position 4, moving back is
      // possible and moving on is not.
      return s->listCount == 0 || s->listPosition > 0;
    case IVCMD_NAV_DOWN:
    case IVCMD_NAV_PAGEDOWN:
    case IVCMD_NAV_END:
    case IVCMD_NAV_RIGHT:
      return s->listCount == 0 || s->listPosition < s->listCount - 1;
    case IVCMD_OPTIONS:
      return s->kind != CTLKIND_WMPREVIEW;
    case IVCMD_MAXIMIZE:
      return (style & IVS_FITWINDOW) != 0;
    case IVCMD_KEEPASPECT:
      return (style & IVS_FITWINDOW) && (style & IVS_STRETCH);
    case IVCMD_FITTOWINDOW:
      return (style & IVS_FITWINDOW) && !(style & IVS_STRETCH);
    case IVCMD_EXTRACT:
      // The picture is tested first, so the sibling function is not looked up without one.
      return picture && HoldsHiddenData(*s, hwnd);
    case IVCMD_DISCARDEMBED:
      return s->stego.embedded != 0;
    case IVCMD_UNDO:
      return s->undoAvailable != 0;
    default:
      return -1;
  }
}

LRESULT GetCommandState(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  int state = CommandState(s, hwnd, static_cast<int>(wParam));
  // An unknown command leaves its menu item as it is.
  if (auto menu = reinterpret_cast<HMENU>(lParam); menu && state != -1)
    EnableMenuItem(menu, static_cast<UINT>(wParam),
                   MF_BYCOMMAND | (state ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
  return state;
}

const IvRegister kViewSelectHandlers{
    {IVM_GETCOMMANDSTATE, &GetCommandState},
    {IVM_SETSELECTION, &SetSelection},
    {IVM_GETSELECTION, &GetSelection},
    {IVM_SHOWSELFRAME, &ShowFrame},
    {IVM_HIDESELFRAME, &HideFrame},
    {IVM_ANIMATESELFRAME, &AnimateFrame},
    {IVM_SETROTATION, &SetRotation},
    {IVM_GETROTATION, &GetRotation},
    {IVM_SETMIRROR, &SetMirror},
    {IVM_GETMIRROR, &GetMirror},
    {IVM_TRANSFORMRECT, &TransformRect},
};

}  // namespace

// Turns the rectangle first, by the difference of the angles, and then flips it within the size
// the picture has at the target angle.
void ViewTransformRect(SIZE picture, int builtAngle, int fromMirror, int fromAngle, int toMirror,
                       int toAngle, RECT* rect) {
  auto orientedSize = [&](int angle) {
    // The given size belongs to builtAngle, so a quarter turn away from it swaps the sides: 640 x
    // 480 becomes 480 x 640.
    return ViewNormalizeAngle(angle - builtAngle) % 180 == 0 ? picture
                                                             : SIZE{picture.cy, picture.cx};
  };
  int turn = ViewNormalizeAngle(toAngle - fromAngle);
  SIZE from = orientedSize(fromAngle);
  LONG x = rect->left, y = rect->top;
  LONG cw = rect->right - rect->left, ch = rect->bottom - rect->top;
  switch (turn) {
    // A counterclockwise quarter turn: the old top becomes the left side, and the distance to the
    // right border becomes the new top. In 640 x 480, {10, 20, 110, 70} gives x = 20 and y = 640 -
    // 110 = 530, so {20, 530, 70, 630}.
    case 90:
      x = rect->top;
      y = from.cx - rect->right;
      std::swap(cw, ch);
      break;
    case 180:
      x = from.cx - rect->right;
      y = from.cy - rect->bottom;
      break;
    // The opposite quarter turn: the same rectangle gives x = 480 - 70 = 410 and y = 10, so {410,
    // 10, 460, 110}.
    case 270:
      x = from.cy - rect->bottom;
      y = rect->left;
      std::swap(cw, ch);
      break;
    default:
      break;
  }
  SIZE to = orientedSize(toAngle);
  // Only mirrorings that differ between the two states need a flip; bit 0 flips across the width,
  // bit 1 across the height.
  int flip = ((fromMirror ^ toMirror) & 1) | ((fromMirror ^ toMirror) & 2);
  // At 90 or 270 degrees a single flip moves to the other axis, 1 becoming 2 and 2 becoming 1.
  // Flipping both or neither is the same on either axis, so 0 and 3 stay.
  if (ViewNormalizeAngle(toAngle) % 180 != 0 && (flip == 1 || flip == 2)) flip ^= 3;
  // With a width of 480, x = 20 and a rectangle 50 wide, the flipped left side is 480 - 70 = 410.
  if (flip & 1) x = to.cx - (x + cw);
  if (flip & 2) y = to.cy - (y + ch);
  *rect = {x, y, x + cw, y + ch};
}
