// Opening items (viewer, associated program, link path, hidden data), item paths, and the
// item-image request that reads an item's picture and fits it into a thumbnail.
#include <string.h>

#include <algorithm>
#include <string>

#include "dispatch.h"
#include "items.h"
#include "paint_internal.h"
#include "pixhide.h"
#include "platform/shellapi.h"
#include "pixops.h"
#include "uikit.h"

using ovpaint::ItemAt;
using ovpaint::Send;

namespace {

LRESULT GetTargetItem(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) {
  const int focus = c->focusItem;
  if (focus < 0) return 0;
  return focus < c->itemCount ? focus : -1;
}

LRESULT GetItemPath(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* request = reinterpret_cast<ItemTextRequest*>(l);
  if (!request || !request->buffer || request->bufferSize <= 0) return 0;
  request->buffer[0] = 0;
  const int index =
      request->index < 0 ? static_cast<int>(Send(hwnd, OVM_GETTARGETITEM)) : request->index;
  ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
  const OverviewItem* item = lock ? ItemAt(c, index) : nullptr;
  if (!item) return 0;
  LPCSTR text = w == 2 ? item->linkPath : item->path;
  if (!text || static_cast<int>(strlen(text)) >= request->bufferSize) return 0;
  strcpy(request->buffer, text);
  return 1;
}

// Opens a file with its associated program; the open-with chooser when the shell fails. The
// path is always one argument: ShellExecuteA hands it on as such and refuses to run a program
// for "open"; the rundll32 form of WinExec takes the whole rest of its text as the one path.
void OpenWithShell(HWND hwnd, LPCSTR path) {
  if (reinterpret_cast<INT_PTR>(
          ShellExecuteA(hwnd, "open", path, nullptr, nullptr, SW_SHOWNORMAL)) > 32)
    return;
  const std::string command = std::string("rundll32 shell32.dll,OpenAs_RunDLL ") + path;
  WinExec(command.c_str(), SW_SHOWNORMAL);
}

// Shows an existing viewer frame in front.
void Bring(HWND frame) {
  ShowWindow(frame, SW_SHOWNORMAL);
  SetActiveWindow(frame);
  UpdateWindow(frame);
}

constexpr UINT kSetViewerPalette = 0x7112;    // IVM_SETPALETTE of the viewer frames
constexpr UINT kAllViewerKinds = 7;           // single, slide and watermark viewers
constexpr UINT kGetViewerView = 0x7141;       // IVM_GETVIEWWND of the viewer frames
constexpr UINT kGetViewerImageSize = 0x7105;  // IVM_GETIMAGESIZE of their view controls

FARPROC ViewerFunction(LPCSTR name) {
  HMODULE viewer = LoadLibraryA("picwindow");  // stays loaded
  return viewer ? GetProcAddress(viewer, name) : nullptr;
}

// Where a new viewer frame goes: the viewer library's own place beside the control's other
// frames, else the ini's OVCTLVIEWERPOS keys over 0.4 x 0.8 of the maximised size, kept inside
// the maximised size.
struct ViewerPlace {
  int x, y, cx, cy, show;
};

using GetNewRect = int (*)(HWND, UINT, RECT*);

ViewerPlace PlaceViewer(HWND hwnd, GetNewRect place) {
  RECT r{};
  if (place(hwnd, kAllViewerKinds, &r))
    return {r.left, r.top, r.right - r.left, r.bottom - r.top, SW_SHOWNORMAL};
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  const int defaultW = static_cast<int>(0.4 * maxW), defaultH = static_cast<int>(0.8 * maxH);
  ViewerPlace p{CW_USEDEFAULT, CW_USEDEFAULT, defaultW, defaultH, SW_SHOWNORMAL};
  if (LPCSTR ini = IPI_GetIniFile()) {
    auto value = [ini](LPCSTR key, int fallback) {
      return static_cast<int>(GetPrivateProfileIntA("OVCTLVIEWERPOS", key, fallback, ini));
    };
    p = {value("ViewerPos.x", p.x), value("ViewerPos.y", p.y), value("ViewerPos.cx", p.cx),
         value("ViewerPos.cy", p.cy), value("ViewerShowCmd", p.show)};
  }
  p.cx = p.cx < 0 ? defaultW : std::min(p.cx, maxW);
  p.cy = p.cy < 0 ? defaultH : std::min(p.cy, maxH);
  if (p.x != CW_USEDEFAULT) p.x = std::max(0, std::min(p.x, maxW - p.cx));
  if (p.y != CW_USEDEFAULT) p.y = std::max(0, std::min(p.y, maxH - p.cy));
  if (p.show != SW_SHOWMAXIMIZED && p.show != SW_SHOWNORMAL) p.show = SW_SHOWNORMAL;
  return p;
}

// A new viewer frame of the viewer library for the item (the control's slide viewer with
// `slides`), shown with the item: 1, or 0 without the library or a frame.
LRESULT OpenNewViewer(OverviewControl* c, HWND hwnd, int target, bool slides) {
  using Create = HWND (*)(HWND, HWND, int, LPCSTR, int, int, int, int);
  auto create =
      reinterpret_cast<Create>(ViewerFunction(slides ? "kqImageMultiViewer" : "kqImageViewer"));
  auto place = reinterpret_cast<GetNewRect>(ViewerFunction("kqImageViewer_GetNewRect"));
  if (!create || !place) return 0;
  const ViewerPlace p = PlaceViewer(hwnd, place);
  const int slot = slides ? 100 : 101;
  LPCSTR title = c->childTitles[slot - 100];
  if (!title) title = slides ? " - ｽﾗｲﾄﾞｲﾒｰｼﾞﾋﾞｭｰｱｰ" : " - ｲﾒｰｼﾞﾋﾞｭｰｱｰ";
  HWND frame = create(nullptr, hwnd, slot, title, p.x, p.y, p.cx, p.cy);
  if (!frame) return 0;
  if (slides) {
    c->linkedViewer = frame;
  } else if (OverviewItem* item = ItemAt(c, target)) {
    item->itemViewer = frame;
  }
  if (c->palette) SendMessageA(frame, kSetViewerPalette, 0, reinterpret_cast<LPARAM>(c->palette));
  ShowWindow(frame, p.show);
  UpdateWindow(frame);
  if (slides) {
    NotifyLinkedViewer(hwnd, target);
    return 1;
  }
  SendItemToViewer(hwnd, target);
  // The picture is read now (the view reads at its first paint otherwise): one that cannot be
  // read leaves no empty frame behind its error box.
  HWND view = reinterpret_cast<HWND>(SendMessageA(frame, kGetViewerView, 0, 0));
  SIZE size{};
  if (view) SendMessageA(view, kGetViewerImageSize, reinterpret_cast<WPARAM>(&size), 0);
  if (view && (size.cx <= 0 || size.cy <= 0) && IsWindow(frame)) DestroyWindow(frame);
  return 1;
}

// The watermark user interface on the item's picture: 1 when the picture was read.
LRESULT ExtractHiddenData(HWND hwnd, int target) {
  using Read = int (*)(HWND, LPCSTR, int, int, int, BITMAPINFOHEADER**, void**);
  using Extract = int (*)(HWND, LPCSTR, BITMAPINFOHEADER*, void*, DWORD, LPCSTR, void**, DWORD*);
  auto read = reinterpret_cast<Read>(ViewerFunction("kqStego_ReadFile"));
  auto extract = reinterpret_cast<Extract>(ViewerFunction("kqStego_ExtractUI"));
  char path[MAX_PATH + 1];
  ItemTextRequest request{target, sizeof path, path};
  if (!read || !extract || !Send(hwnd, OVM_GETITEMPATH, 4, &request)) return 0;
  BITMAPINFOHEADER* header = nullptr;
  void* bits = nullptr;
  if (read(hwnd, path, 0, 0, 0, &header, &bits) != 1) return 0;
  extract(hwnd, "hidestarter.exe", header, bits, 0, nullptr, nullptr, nullptr);
  DIB_Free(header, static_cast<BYTE*>(bits));
  return 1;
}

LRESULT OpenItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM) {
  const int mode = static_cast<int>(w);
  HWND album = reinterpret_cast<HWND>(Send(hwnd, OVM_GETALBUMWINDOW));
  if (!album) album = hwnd;
  OverviewNotify n{{hwnd, static_cast<UINT_PTR>(kqGetWindowID(album)), OVN_OPENITEM}, {mode}};
  if (kqImageOverView_SendOwner(album, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n)))
    return 1;
  const int target = static_cast<int>(Send(hwnd, OVM_GETTARGETITEM));
  const auto* item = reinterpret_cast<const OverviewItem*>(Send(hwnd, OVM_GETITEMRECORD, target));
  if (target < 0 || !item) return 0;
  switch (mode) {
    case 0:
    case 3: {
      HWND frame = mode == 0 ? item->itemViewer : c->linkedViewer;
      if (frame && IsWindow(frame)) {
        Bring(frame);
        if (mode == 3) NotifyLinkedViewer(hwnd, target);
        return 1;
      }
      return OpenNewViewer(c, hwnd, target, mode == 3);
    }
    case 1:
    case 2: {
      char path[MAX_PATH + 1];
      ItemTextRequest request{target, sizeof path, path};
      if (!Send(hwnd, OVM_GETITEMPATH, mode == 2 ? 2 : 1, &request)) return 0;
      OpenWithShell(hwnd, path);
      return 1;
    }
    case 4:
      return ExtractHiddenData(hwnd, target);
    default:
      return 0;
  }
}

// The Photo CD resolution code whose size first exceeds the larger thumbnail side.
int PhotoCdResolution(const INT* thumbSize) {
  const int side = std::max(thumbSize[0], thumbSize[1]);
  int code = 1;
  for (int size = 192; code < 6 && size <= side; size *= 2) ++code;
  return code;
}

LRESULT ReadItemImage(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM l) {
  auto* r = reinterpret_cast<ItemImageRequest*>(l);
  if (!r) return -1;
  r->image = {};
  if (r->extSize) *r->extSize = 0;
  if (r->ext) *r->ext = nullptr;
  if (r->alpha) *r->alpha = ItemAlphaBlock{ITEMALPHABLOCK_SIZE, 0, 0, 0, 0, 0, 0, 0, nullptr};
  if (r->hiddenFlags) *r->hiddenFlags = -1;

  FileParam param{};
  FileParam* fileParam = nullptr;
  if (r->imageType == IMGTYPE_JPEG || r->imageType == IMGTYPE_PHOTOCD ||
      r->imageType == IMGTYPE_GIF) {
    DIB_InitFileParam(r->imageType, &param);
    fileParam = &param;
    if (r->imageType == IMGTYPE_PHOTOCD && r->thumbSize)
      param.pcd.resolution = PhotoCdResolution(r->thumbSize);
  }
  // A JPEG thumbnail is decoded at a reduced scale by the reader, which reports the full size.
  const bool reducedJpeg = r->imageType == IMGTYPE_JPEG && r->thumbSize && (r->options & 0x4) == 0;
  if (reducedJpeg) {
    param.jpegRead.thumbSize[0] = r->thumbSize[0];
    param.jpegRead.thumbSize[1] = r->thumbSize[1];
  }
  const int flags = (r->thumbSize && !reducedJpeg) || r->imageType == IMGTYPE_GIF ? 0 : 0x20;
  const bool movie = r->imageType == IMGTYPE_AVI || r->imageType == IMGTYPE_QUICKTIME ||
                     r->imageType == IMGTYPE_MPEG;
  INT movieCount = 1, movieParam = static_cast<INT>(c->movieParam);
  const COLORREF back =
      r->background == static_cast<COLORREF>(-1) ? c->imageAreaColor : r->background;
  const int read = kqImageOV_ReadImageEx(
      reinterpret_cast<HWND>(w), r->file, r->imageType, r->readType, r->imageIndex,
      movie ? &movieCount : r->paramCount, movie ? &movieParam : r->params, flags, nullptr,
      fileParam, back, &r->image.header, &r->image.bits, r->extSize, r->ext);
  if (read < 1) return read;
  const SIZE full = reducedJpeg
                        ? SIZE{param.jpegRead.fullSize[0], param.jpegRead.fullSize[1]}
                        : SIZE{r->image.header->biWidth, std::abs(r->image.header->biHeight)};
  if (r->fullSize) r->fullSize[0] = full.cx, r->fullSize[1] = full.cy;
  // Hidden data counts when the probe finds a container of this suite's own versions.
  if (r->hiddenFlags && !reducedJpeg) {
    char* tag = nullptr;
    const int found = DIB_IsHidedStego(r->image.header, r->image.bits, &tag);
    if ((found & STEGO_FOUND) && !(found & STEGO_NEWER_VERSION) && StegoIsSuiteTag(tag))
      *r->hiddenFlags = found;
    kqFree(tag);
  }
  const bool gifMask = r->alpha && r->imageType == IMGTYPE_GIF;
  if (gifMask && param.gif.transparentIndex >= 0) {
    r->alpha->screenWidth = param.gif.screenWidth;
    r->alpha->screenHeight = param.gif.screenHeight;
    r->alpha->left = param.gif.left;
    r->alpha->top = param.gif.top;
    r->alpha->width = param.gif.width;
    r->alpha->height = param.gif.height;
  }
  SIZE target = full;
  if (r->thumbSize) {
    const SIZE box{r->thumbSize[0], r->thumbSize[1]};
    DIB_GetZoomSize(&box, (r->options & 0x2) ? ZOOMFIT_NOENLARGE : 0, &target);
  }
  const int mode = (r->options & 0x1) ? ZOOMSIZE_BOX : ZOOMSIZE_FIT;
  BITMAPINFOHEADER* mask = nullptr;
  BYTE* maskBits = nullptr;
  if (DIB_Thumnail(0, mode, &target, 0, THUMBZOOM_AUTO, gifMask, back, 24, 0, nullptr,
                   &r->image.header, &r->image.bits, gifMask ? &mask : nullptr,
                   gifMask ? &maskBits : nullptr) <= 0) {
    ovpaint::FreeDib(&r->image);
    if (r->ext) kqImageOverView_FreeImageExt(r->ext);
    if (r->extSize) *r->extSize = 0;
    if (r->alpha) kqImageOverView_FreeAlpha(r->alpha);
    return -1;
  }
  if (r->alpha) r->alpha->alphaDib = mask;  // one block: header, colour table and bits
  if (r->alpha && r->alpha->screenWidth > 0 && r->alpha->screenHeight > 0) {
    SIZE screen{r->alpha->screenWidth, r->alpha->screenHeight};
    RECT frame{r->alpha->left, r->alpha->top, r->alpha->left + r->alpha->width,
               r->alpha->top + r->alpha->height};
    const SIZE box = target;
    if (DIB_ZoomRectGIF(0, ZOOMSIZE_BOX, &box, &screen, &frame)) {
      r->alpha->screenWidth = static_cast<SHORT>(screen.cx);
      r->alpha->screenHeight = static_cast<SHORT>(screen.cy);
      r->alpha->left = static_cast<SHORT>(frame.left);
      r->alpha->top = static_cast<SHORT>(frame.top);
      r->alpha->width = static_cast<SHORT>(frame.right - frame.left);
      r->alpha->height = static_cast<SHORT>(frame.bottom - frame.top);
    }
  }
  return read;
}

const OvRegister kOpenitemHandlers{
    {OVM_OPENITEM, &OpenItem},
    {OVM_GETTARGETITEM, &GetTargetItem},
    {OVM_GETITEMPATH, &GetItemPath},
    {OVM_READITEMIMAGE, &ReadItemImage},
};

}  // namespace
