// The view control's store messages: saving the picture for undo, the undo state, and the
// copies handed out (IVM_GETDIB, IVM_LOCKRENDER, IVM_COPYRENDER).
#include "appcore.h"
#include "picwindow_stego.h"
#include "picwindow_store.h"
#include "picwindow_view.h"
#include "view_dispatch.h"

namespace {

bool HasSelection(const ViewControlState& s) {
  const RECT& r = s.selection;
  return r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0;
}

bool SameImage(const DibImage& a, const DibImage& b) { return a.header && a.header == b.header; }

// Replaces the picture by the result of a turn or mirror operation when one was made; false
// when the operation failed.
bool Operate(int operation, LONG parameter, DibImage* d) {
  DibImage out{};
  const int r = kqImage_Operation(operation, parameter, d->header, d->bits, &out.header, &out.bits);
  if (r < 0) return false;
  if (r == 1) {
    ViewFreeDib(d);
    *d = out;
  }
  return true;
}

// Brings the stored picture into the form it is shown in: the shown overlay pasted, mirrored
// and turned, the display filter applied, transparent parts in the foreground colour.
bool ShowAsBuilt(ViewControlState* s, HWND hwnd, DibImage* d) {
  DibImage mask{};
  if (!SplitAlphaChannel(d->header, d->bits, nullptr, nullptr, &mask.header, &mask.bits))
    return false;
  if ((s->overlayFlags & OVERLAY_SHOWN) && s->overlay.header)
    IvCall(s, hwnd, IVX_PASTEOVERLAY, reinterpret_cast<WPARAM>(d), 0);
  bool ok = Operate(1, s->mirror, d) && (!mask.header || Operate(1, s->mirror, &mask)) &&
            Operate(0, LONG(s->angle) << 16, d) &&
            (!mask.header || Operate(0, LONG(s->angle) << 16, &mask));
  if (ok && s->filter != 0 && !(s->options & IVOPT_NOFILTER))
    kqImage_Filter(0, s->filter, &d->header, &d->bits);
  if (ok && mask.header) {
    DIB_SetTransparentColor(s->foregroundColor, mask.header, mask.bits);
    DIB_OverlapTransparentColor(mask.header, mask.bits, d->header, d->bits, 0);
  }
  ViewFreeDib(&mask);
  return ok;
}

// IVM_SAVEUNDO: wParam header, lParam bits.
LRESULT SaveUndo(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  return picstore::Save(*s, reinterpret_cast<const BITMAPINFOHEADER*>(wParam),
                        reinterpret_cast<const BYTE*>(lParam));
}

// IVM_SETUNDOSTATE: lParam {angle, mirror, swap}.
LRESULT SetUndoState(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  const auto* state = reinterpret_cast<const int*>(lParam);
  if (!state) return 0;
  s->undoAvailable = 1;
  for (int i = 0; i < 3; ++i) s->undoState[i] = state[i];
  if (state[2] != 0) {
    ViewSettleStore(s);
    picstore::Swap(*s);
  }
  return 1;
}

LRESULT WaitStore(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) {
  s->store.Wait();
  return 1;
}

LRESULT ClearUndo(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) {
  s->undoAvailable = 0;
  for (int& v : s->undoState) v = 0;
  return 1;
}

// IVM_GETDIB: low word flags (1 as shown, 2 with the payload embedded), high word 24 for a
// 24-bit copy; lParam the caller's {header, bits} pair.
LRESULT GetDib(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  auto* out = reinterpret_cast<DibImage*>(lParam);
  if (!out) return 0;
  *out = DibImage{};
  DibImage d{};
  ViewSettleStore(s);
  if (!picstore::Load(*s, &d.header, &d.bits)) return 0;
  const int flags = LOWORD(wParam);
  if ((flags & 1) && !ShowAsBuilt(s, hwnd, &d)) {
    ViewFreeDib(&d);
    return 0;
  }
  if ((flags & 2) && s->payload && s->payloadLength) {
    int method = s->stego.method;
    ViewReportProgress(hwnd, PROGRESS_OP_EMBED, PROGRESS_BEGIN);
    kqStego_Embed(&d.header, &d.bits, s->payload, s->payloadLength, s->stego.passwordMode,
                  s->stego.passwordLength, s->stego.password, s->stego.cipher, &method, 0);
    ViewReportProgress(hwnd, PROGRESS_OP_EMBED, PROGRESS_END);
  }
  if (HIWORD(wParam) == 24 && d.header->biBitCount != 24 &&
      DIB_ConvertBitCount(&d.header, &d.bits, 24) <= 0) {
    ViewFreeDib(&d);
    return 0;
  }
  *out = d;
  return 1;
}

// Runs `make` with the selection cleared, so that no pixels of the selection frame are
// copied, and restores the selection afterwards.
template <class Make>
void WithoutFrame(ViewControlState* s, HWND hwnd, Make make) {
  if (!HasSelection(*s)) {
    make();
    return;
  }
  RECT saved = s->selection;
  SendMessageA(hwnd, IVM_SETSELECTION, 0, 0);
  make();
  SendMessageA(hwnd, IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&saved));
}

// The selected part of the picture at the picture's bit count, or 24 bits when asked.
DibImage CutSelection(const ViewControlState& s, const RECT& r, int bitCount) {
  DibImage d{};
  if (!DIB_Cut(s.picture.header, s.picture.bits, r.left, r.top, r.right - r.left, r.bottom - r.top,
               &d.header, &d.bits))
    return {};
  if (bitCount == 24 && d.header->biBitCount != 24 &&
      DIB_ConvertBitCount(&d.header, &d.bits, 24) <= 0)
    ViewFreeDib(&d);
  return d;
}

// A copy of the whole picture at its bit count, or 24 bits when asked.
DibImage CopyPicture(const DibImage& picture, int bitCount) {
  DibImage d{};
  const int depth = bitCount == 24 ? 24 : picture.header->biBitCount;
  if (DIB_ConvertBitCount1(picture.header, picture.bits, depth, &d.header, &d.bits) <= 0) return {};
  return d;
}

// IVM_LOCKRENDER: wParam 0 locks (lParam low word flags 1 zoomed, 0x10 selection only; high
// word the bit count 24 or 0), anything else releases.
LRESULT LockRender(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam != 0) {
    SendMessageA(hwnd, IVM_FREEIMAGE, 2, 0);
    s->lockFlags = 0;
    return 1;
  }
  const int flags = LOWORD(lParam);
  const int bitCount = HIWORD(lParam);
  if (flags == s->lockFlags && s->locked.header) return reinterpret_cast<LRESULT>(&s->locked);
  SendMessageA(hwnd, IVM_FREEIMAGE, 2, 0);
  s->lockFlags = flags;
  SendMessageA(hwnd, IVM_RENDER, 0, 0);
  if (!s->picture.header) return 0;

  const bool selected = HasSelection(*s);
  int effective = flags & 0x11;
  if (!selected) effective &= ~0x10;
  if (SameImage(s->screen, s->picture)) effective &= ~1;
  const RECT sel = s->selection;
  DibImage result{};
  switch (effective) {
    case 0:
      if (selected)
        WithoutFrame(s, hwnd, [&] { result = CopyPicture(s->picture, bitCount); });
      else
        result = s->picture;
      break;
    case 1:
      if (!selected && !(bitCount != 0 && s->zoomed.header && s->zoomed.header->biBitCount != 24)) {
        result = s->zoomed;
      } else {
        const SIZE size{LONG(s->picture.header->biWidth * (s->zoom.x / 65536.0) + 0.5),
                        LONG(s->picture.header->biHeight * (s->zoom.y / 65536.0) + 0.5)};
        WithoutFrame(s, hwnd, [&] { ViewZoomPicture(hwnd, *s, s->picture, size, &result); });
      }
      break;
    case 0x10:
      WithoutFrame(s, hwnd, [&] { result = CutSelection(*s, sel, bitCount); });
      break;
    default: {  // 0x11: the selected part zoomed to the frame's size
      const SIZE size{s->frameRect.right - s->frameRect.left,
                      s->frameRect.bottom - s->frameRect.top};
      DibImage part{};
      WithoutFrame(s, hwnd, [&] { part = CutSelection(*s, sel, 24); });
      if (part.header && !ViewZoomPicture(hwnd, *s, part, size, &result)) result = {};
      ViewFreeDib(&part);
      break;
    }
  }
  s->locked = result;
  return s->locked.header ? reinterpret_cast<LRESULT>(&s->locked) : 0;
}

// IVM_COPYRENDER: wParam header** out, lParam bits** out.
LRESULT CopyRender(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  auto** header = reinterpret_cast<BITMAPINFOHEADER**>(wParam);
  auto** bits = reinterpret_cast<BYTE**>(lParam);
  if (!header || !bits) return 0;
  *header = nullptr;
  *bits = nullptr;
  SendMessageA(hwnd, IVM_RENDER, 0, 0);
  if (!s->picture.header) return 0;
  DibImage copy{};
  if (HasSelection(*s)) {
    const RECT sel = s->selection;
    WithoutFrame(s, hwnd, [&] { copy = CutSelection(*s, sel, 0); });
  } else {
    copy = CopyPicture(s->picture, 0);
  }
  if (!copy.header) return 0;
  *header = copy.header;
  *bits = copy.bits;
  return 1;
}

const IvRegister kStoreMessagesHandlers{
    {IVM_SAVEUNDO, &SaveUndo},   {IVM_SETUNDOSTATE, &SetUndoState}, {IVM_CLEARUNDO, &ClearUndo},
    {IVM_GETDIB, &GetDib},       {IVM_LOCKRENDER, &LockRender},     {IVM_COPYRENDER, &CopyRender},
    {IVX_WAITSTORE, &WaitStore},
};

}  // namespace

void ViewSettleStore(ViewControlState* s) {
  if (!s->storeOwed) return;
  s->storeOwed = 0;
  if (s->picture.header && s->picture.bits) picstore::Save(*s, s->picture.header, s->picture.bits);
}
