// The album frame's window procedure: creation, the album design and the fitting to its back
// picture, size limits, and the command wrapper.
#include <cmath>
#include <string>

#include "frame_text.h"
#include "uikit.h"

#include "frame_internal.h"

namespace albumwindow {
namespace {

// The entries of the widest toolbar, with the groups the narrower screens leave out marked.
enum Group { kAll, kWide, kMedium };  // kWide: only above 800; kMedium: only above 640
// The {0, 0} entries carry a group of their own, so a block left out on a narrow screen takes its
// leading {0, 0} with it and two of them never end up side by side. Keep that pairing when adding
// a block.
struct AlbumButton {
  ToolButton button;
  Group group;
};
const AlbumButton kAlbumButtons[] = {
    {{1000, FRAMECMD_NEWWINDOW}, kAll},
    {{1001, IDM_OPENALBUM}, kAll},
    {{1018, FRAMECMD_CLOSE}, kAll},
    {{1019, FRAMECMD_CLOSEALL}, kAll},
    {{0, 0}, kAll},
    {{1020, IDM_ADDIMAGEFILES}, kAll},
    {{1017, IDM_ADDCAMERAFILES}, kWide},
    {{1032, IDM_TWAININPUT}, kAll},
    {{1016, IDM_SELECTALL}, kAll},
    {{1008, IDM_DELETE}, kAll},
    {{1, IDM_COPYFILES}, kAll},
    {{2, IDM_PASTE}, kAll},
    {{1023, IDM_ALBUM_SHOWVIEW}, kAll},
    {{1021, IDM_SLIDESHOW}, kAll},
    {{10, IDM_PROPERTIES}, kAll},
    {{0, 0}, kWide},
    {{1005, IDM_FIND}, kWide},
    {{1006, IDM_FINDNEXT}, kWide},
    {{1007, IDM_FINDPREV}, kWide},
    {{0, 0}, kAll},
    {{1028, IDM_ALBUM_FIRSTSPREAD}, kAll},
    {{1024, IDM_ALBUM_PREVSPREAD}, kAll},
    {{1026, IDM_ALBUM_BACK3}, kAll},
    {{0, 0}, kAll},
    {{1027, IDM_ALBUM_FORWARD3}, kAll},
    {{1025, IDM_ALBUM_NEXTSPREAD}, kAll},
    {{1029, IDM_ALBUM_LASTSPREAD}, kAll},
    {{0, 0}, kMedium},
    {{1009, FRAMECMD_CASCADE}, kMedium},
    {{1010, FRAMECMD_TILEVERT}, kMedium},
    {{1011, FRAMECMD_TILEHORZ}, kMedium},
    {{1012, FRAMECMD_NEXTWINDOW}, kMedium},
    {{1013, FRAMECMD_PREVWINDOW}, kMedium},
    {{0, 0}, kAll},
    {{1022, FRAMECMD_ALBUMSHELF}, kAll},
    {{1044, FRAMECMD_FOLDERGALLERY}, kMedium},
    {{1030, IDM_SHELLFIND}, kAll},
    {{1014, IDM_EXPLORE}, kAll},
};

// The needed window size for a picture of `picture` pixels under the frame's bars.
SIZE WindowFor(HWND frame, const FrameWindowData* data, SIZE picture) {
  // A bar that does not exist counts as height 0, because the rectangle stays zeroed when there is
  // no window to measure.
  auto height = [](HWND w) {
    RECT r{};
    if (w) GetWindowRect(w, &r);
    return r.bottom - r.top;
  };
  RECT r{0, 0, picture.cx, picture.cy + height(data->toolbar) + height(data->statusBar)};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongA(frame, GWL_STYLE)), TRUE,
                     DWORD(GetWindowLongA(data->control, GWL_EXSTYLE)));
  return {r.right - r.left, r.bottom - r.top};
}

// Asks the control for the picture's current size in pixels. On false, which means no control or
// no answer from it, *size is left untouched, so callers may keep an earlier value.
bool PictureSize(const FrameWindowData* data, SIZE* size) {
  INT cxcy[2] = {};
  if (data->control == nullptr ||
      !kqSendMsg(data->control, OVM_ALBUM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(cxcy)))
    return false;
  *size = {cxcy[0], cxcy[1]};
  return true;
}

// Caps a requested size at what the back picture needs. Requests that already fit, that do not
// change the size, or that come while no picture size is known go to the overview frame's
// handling; a capped one is answered here and goes no further.
LRESULT WindowPosChanging(HWND frame, const FrameWindowData* data, WPARAM wParam, LPARAM lParam) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
  SIZE most;
  if (data == nullptr || (pos->flags & SWP_NOSIZE) || !AlbumMaxSize(frame, data, &most) ||
      (pos->cx <= most.cx && pos->cy <= most.cy))
    return OverviewFrameProc(frame, WM_WINDOWPOSCHANGING, wParam, lParam);
  // Windows puts a maximized window at a slightly negative origin to hide its borders. Once the
  // size is cut down that offset would only push the frame off the screen, so it starts at 0, 0.
  if (IsZoomed(frame)) pos->x = pos->y = 0;
  pos->cx = std::min<int>(pos->cx, most.cx);
  pos->cy = std::min<int>(pos->cy, most.cy);
  return 0;
}

// Applies the same limit as WindowPosChanging to the drag rectangle, width and height separately.
// The result is 1 only if the rectangle was altered, which tells Windows to use the new one.
LRESULT Sizing(HWND frame, const FrameWindowData* data, WPARAM edge, RECT* r) {
  SIZE most;
  if (data == nullptr || !AlbumMaxSize(frame, data, &most)) return 0;
  bool changed = false;
  if (r->right - r->left > most.cx) {
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
      r->right = r->left + most.cx;
    else
      r->left = r->right - most.cx;
    changed = true;
  }
  if (r->bottom - r->top > most.cy) {
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
      r->bottom = r->top + most.cy;
    else
      r->top = r->bottom - most.cy;
    changed = true;
  }
  return changed ? 1 : 0;
}

// Wraps a command with the status text and help id that belong to it: command 14 shows status 2014
// while it runs. The previous help id is kept in a local, so a command started from within another
// one restores the outer one's id when it ends.
LRESULT Command(HWND frame, FrameWindowData* data, WPARAM wParam, LPARAM lParam) {
  HWND control = data->control;
  // A busy control drops the command altogether, before any state has been changed that would need
  // restoring.
  if (control && kqSendMsg(control, OVM_GETBUSY, 0, 0)) return 0;
  const LRESULT errorMode = control ? kqSendMsg(control, OVM_SETERRORMODE, 0, 0) : 0;
  const int saved = data->helpCommand;
  const int id = LOWORD(wParam);
  data->helpCommand = id;
  ShowStatus(frame, id + 2000);
  if (id == FRAMECMD_VERSION) {
    VersionDialogParam param{frame, Module(), MAKEINTRESOURCEA(1001)};
    RunDialog(frame, 256, kqImageOverViewSDI_VersionDlg, reinterpret_cast<LPARAM>(&param));
  } else {
    kqImageOverViewSDI(frame, WM_COMMAND, wParam, lParam);
  }
  // The command may have closed this very frame, so its record is looked up again and touched only
  // if it is still the same one.
  if (WindowData(frame) == data) {
    data->helpCommand = saved;
    // While a progress is under way its own text, 5000 plus the kind, goes back into the status
    // bar instead of the previous command's.
    ShowStatus(frame, data->progressDepth > 0 ? 5000 + data->progressKind : saved + 2000);
    if (control) kqSendMsg(control, OVM_SETERRORMODE, WPARAM(errorMode), 0);
  }
  return 0;
}

}  // namespace

std::vector<ToolButton> AlbumButtons(int screenWidth) {
  std::vector<ToolButton> list;
  for (const AlbumButton& b : kAlbumButtons) {
    // Below 801 pixels the TWAIN input button takes the place of the camera files' one.
    if (b.button.id == IDM_TWAININPUT && screenWidth > 800) continue;
    // The limits are exclusive: a screen exactly 800 wide still loses the kWide entries, and one
    // exactly 640 wide loses the kMedium ones too.
    if (b.group == kWide && screenWidth <= 800) continue;
    if (b.group == kMedium && screenWidth <= 640) continue;
    list.push_back(b.button);
  }
  return list;
}

// Returns the zoom as 16.16 fixed point, 0x10000 being full size; it never enlarges. Borders and
// bars do not shrink with the picture, so their share, needed minus picture, is taken off before
// dividing. With a picture of 2000x1000, a needed size of 2016x1100 and a maximum of 1008x800, the
// width is tighter (0.5 against 0.727), giving (1008 - 16) / 2000 = 0.496, or 32505. Both picture
// sides must be non-zero.
LONG AlbumZoom(SIZE needed, SIZE picture, int maxWidth, int maxHeight) {
  if (needed.cx <= maxWidth && needed.cy <= maxHeight) return 0x10000;
  const double rx = double(maxWidth) / needed.cx, ry = double(maxHeight) / needed.cy;
  const double z = rx < ry ? (std::trunc(needed.cx * rx) - (needed.cx - picture.cx)) / picture.cx
                           : (std::trunc(needed.cy * ry) - (needed.cy - picture.cy)) / picture.cy;
  return LONG(std::trunc(z * 65536));
}

// The limit is worked out anew from the control at each call, so it follows a changed picture size
// without any stored copy to update.
bool AlbumMaxSize(HWND frame, const FrameWindowData* data, SIZE* size) {
  SIZE picture;
  if (!PictureSize(data, &picture)) return false;
  *size = WindowFor(frame, data, picture);
  return true;
}

// Opens the design, zooms it to fit the screen and then fits the frame to it. The zoom has to come
// before the resize, since SetWindowPos passes through WindowPosChanging, which caps the frame at
// the picture size the control reports at that moment.
bool OpenAlbumDesign(HWND frame, FrameWindowData* data) {
  const ProcessState& s = State();
  const bool y = GetPrivateProfileIntA("OVALB", "AlbumForm", 0, s.design.iniFile) != 0;
  // No separator is added before SYS, so installFolder has to end with a backslash.
  const std::string file =
      s.installFolder + "SYS\\" + (y ? FRAME_ALBUMDESIGN_Y : FRAME_ALBUMDESIGN_T);
  SIZE picture;
  if (!kqSendMsg(data->control, OVM_ALBUM_OPEN, 0x20001, reinterpret_cast<LPARAM>(file.c_str())) ||
      !PictureSize(data, &picture) || picture.cx <= 0 || picture.cy <= 0)
    return false;
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  SIZE needed = WindowFor(frame, data, picture);
  kqSendMsg(data->control, OVM_ALBUM_SETZOOM, WPARAM(AlbumZoom(needed, picture, maxW, maxH)), 0);
  // The zoom may have changed the picture, so the window size is computed again from the new one;
  // if the control gives no answer, the size from before the zoom stands.
  if (PictureSize(data, &picture)) needed = WindowFor(frame, data, picture);
  RECT w;
  GetWindowRect(frame, &w);
  int x = w.left, top = w.top;
  // The frame moves only if it would stick out on the right or at the bottom, and never past 0.
  // With maxW 1936, a width of 1000 and a left edge at 1200, it moves to 936.
  if (x + needed.cx > maxW) x = std::max<int>(0, maxW - needed.cx);
  if (top + needed.cy > maxH) top = std::max<int>(0, maxH - needed.cy);
  SetWindowPos(frame, nullptr, x, top, needed.cx, needed.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

// Handles just the messages where an album frame differs and leaves the rest to the overview
// frame's procedure. The record can be null here, so a command is ignored without one and the two
// size handlers test for it themselves.
LRESULT AlbumFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  FrameWindowData* data = WindowData(frame);
  switch (message) {
    case WM_CREATE:
      return CreateFrame(frame, reinterpret_cast<const CREATESTRUCTA*>(lParam), true);
    case WM_COMMAND:
      return data ? Command(frame, data, wParam, lParam) : 0;
    case WM_WINDOWPOSCHANGING:
      return WindowPosChanging(frame, data, wParam, lParam);
    case WM_SIZING:
      return Sizing(frame, data, wParam, reinterpret_cast<RECT*>(lParam));
    default:
      return kqImageOverViewSDI(frame, message, wParam, lParam);
  }
}

}  // namespace albumwindow
