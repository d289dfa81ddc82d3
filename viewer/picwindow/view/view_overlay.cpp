// The view control's overlay (the selected part that a plug-in edits while the control
// previews it), its watermark settings with the automatic embedding of every build, and the
// embedding report.
#include <cstring>

#include "picwindow_stego.h"
#include "picwindow_store.h"
#include "picwindow_view.h"
#include "uikit.h"
#include "view_commands.h"
#include "view_dispatch.h"

namespace {

// The selection (the whole picture without one) in the unturned, unmirrored picture.
RECT UnturnedSelection(ViewControlState* s, HWND hwnd, const BITMAPINFOHEADER* picture) {
  // Preset to the whole picture, so the rectangle is usable even when the selection message writes
  // nothing into it.
  RECT r{0, 0, picture->biWidth, picture->biHeight};
  SendMessageA(hwnd, IVM_GETSELECTION, 0, reinterpret_cast<LPARAM>(&r));
  // The first pair is the orientation the selection is given in, the second the one wanted: no
  // mirroring and no rotation.
  int map[4] = {s->mirror, s->angle, 0, 0};
  SendMessageA(hwnd, IVM_TRANSFORMRECT, reinterpret_cast<WPARAM>(map),
               reinterpret_cast<LPARAM>(&r));
  return r;
}

// Pastes the overlay over the mapped selection of the picture (turned to 24 bits first). The
// overlay went out to a plug-in, which may have resized it or changed its depth, and the
// selection may have moved since: it is taken as 24 bits and pasted only when its size is the
// selection's, clipped to the picture. 1 pasted; 0 the picture is left unchanged.
int PasteOverlay(ViewControlState* s, HWND hwnd, DibImage* picture) {
  const DibImage& overlay = s->overlay;
  if (!overlay.header || !picture->header) return 0;
  DibImage converted{};
  // A converted overlay goes into a temporary copy; the control's own overlay keeps its depth.
  const DibImage* source = &overlay;
  if (overlay.header->biBitCount != 24) {
    if (DIB_ConvertBitCount1(overlay.header, overlay.bits, 24, &converted.header,
                             &converted.bits) <= 0)
      return 0;
    source = &converted;
  }
  int pasted = 0;
  if (picture->header->biBitCount == 24 ||
      DIB_ConvertBitCount(&picture->header, &picture->bits, 24) > 0) {
    // Taken after the conversion above, which may have replaced the picture's header and bits.
    const RECT r = UnturnedSelection(s, hwnd, picture->header);
    const int w = source->header->biWidth, h = source->header->biHeight;
    if (w == r.right - r.left && h == r.bottom - r.top) {
      const int pw = picture->header->biWidth, ph = picture->header->biHeight;
      // Columns x0 up to but not including x1 of the overlay fall inside the picture. With r.left
      // = -10, w = 50 and pw = 30, x0 is 10 and x1 is 40, so 30 pixels go to picture columns 0 to
      // 29.
      const int x0 = r.left < 0 ? -r.left : 0, x1 = r.right > pw ? pw - r.left : w;
      const int64_t srcStride = pixview::RowBytes(24, w), dstStride = pixview::RowBytes(24, pw);
      // When the selection lies wholly beside the picture, x0 is not below x1 and the loop ends
      // before a negative width could reach memcpy.
      for (int y = 0; y < h && x0 < x1; ++y) {
        const int py = r.top + y;
        if (py < 0 || py >= ph) continue;
        // Rows are stored bottom-up: with h = 50, the top row (y = 0) is row 49 in memory. The
        // same holds for the target row.
        const BYTE* from = source->bits + (h - 1 - y) * srcStride + 3 * x0;
        BYTE* to = picture->bits + (ph - 1 - py) * dstStride + 3 * (r.left + x0);
        std::memcpy(to, from, size_t(3 * (x1 - x0)));
      }
      pasted = 1;
    }
  }
  ViewFreeDib(&converted);
  return pasted;
}

// BuildPicture runs this step before it mirrors and rotates, which is why the selection is mapped
// back to the unturned picture. The caller's DibImage is changed in place, as the conversion to 24
// bits may replace its memory.
LRESULT PasteStep(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  return PasteOverlay(s, hwnd, reinterpret_cast<DibImage*>(wParam));
}

// Cuts the selection out of the stored picture and keeps it twice, in memory and packed in the
// overlay file. It succeeds only when both exist, because GetOverlay reads the file once the copy
// in memory was handed out.
LRESULT BeginOverlay(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  ViewFreeDib(&s->overlay);
  s->overlayFlags = 0;
  // The file is reused by later overlays until IVM_FREEIMAGE with 3 closes it.
  if (!s->overlayFile.file && !s->overlayFile.Create()) return 0;
  DibImage whole{};
  if (!SendMessageA(hwnd, IVM_GETDIB, 0x180000, reinterpret_cast<LPARAM>(&whole))) return 0;
  const RECT r = UnturnedSelection(s, hwnd, whole.header);
  DIB_Cut(whole.header, whole.bits, r.left, r.top, r.right - r.left, r.bottom - r.top,
          &s->overlay.header, &s->overlay.bits);
  ViewFreeDib(&whole);
  if (s->overlay.header &&
      picstore::WritePacked(s->overlayFile.file, s->overlay.header, s->overlay.bits, nullptr))
    return 1;
  ViewFreeDib(&s->overlay);
  return 0;
}

// The first call hands out the overlay in memory; a later one frees it and reads it again from the
// file, so a pointer to the earlier header or bits is then stale. The result points at the
// control's own field and must not be freed by the caller.
LRESULT GetOverlay(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) {
  if (!s->overlay.header || (s->overlayFlags & OVERLAY_HANDEDOUT)) {
    ViewFreeDib(&s->overlay);
    s->overlayFlags = OVERLAY_HANDEDOUT;
    if (!s->overlayFile.file ||
        !picstore::ReadPacked(s->overlayFile.file, &s->overlay.header, &s->overlay.bits))
      return 0;
  } else {
    // Assigned, not added: this also clears OVERLAY_SHOWN, so builds leave the overlay out until
    // IVM_OVERLAYCHANGED.
    s->overlayFlags = OVERLAY_HANDEDOUT;
  }
  return reinterpret_cast<LRESULT>(&s->overlay);
}

// wParam 0: the plug-in changed the overlay, which every build now pastes into the picture;
// not 0: the picture is to be shown unchanged (the overlay is kept but not pasted).
LRESULT OverlayChanged(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  const DWORD before = s->overlayFlags;
  // Shown and changed exclude each other; the other flags, such as OVERLAY_HANDEDOUT, are kept.
  s->overlayFlags = (before & ~DWORD(OVERLAY_SHOWN | OVERLAY_CHANGED)) |
                    (wParam ? OVERLAY_CHANGED : OVERLAY_SHOWN);
  if ((before & OVERLAY_SHOWN) || !(before & OVERLAY_CHANGED)) {
    // LoadPicture takes this flag at the next render and builds from the store again, although
    // neither filter nor orientation changed.
    s->overlayFlags |= OVERLAY_REBUILD;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  return 1;
}

// With wParam 1 the overlay becomes part of the stored picture; with another value it is dropped,
// and a picture that showed it is built again without it.
LRESULT EndOverlay(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  if (wParam == 1) {
    // Cleared first, so that a build started from here on does not paste the overlay a second
    // time.
    s->overlayFlags = 0;
    DibImage picture{};
    if (s->overlay.header &&
        SendMessageA(hwnd, IVM_GETDIB, 0x180000, reinterpret_cast<LPARAM>(&picture)) &&
        PasteOverlay(s, hwnd, &picture)) {
      if (s->alphaMask.header && DIB_ConvertBitCount(&picture.header, &picture.bits, 32) > 0)
        DIB_OverlapTransparentColor(s->alphaMask.header, s->alphaMask.bits, picture.header,
                                    picture.bits, 0);
      ViewReplacePicture(s, hwnd, &picture);
    }
    ViewFreeDib(&picture);
  } else if (s->overlayFlags & (OVERLAY_REBUILD | OVERLAY_SHOWN)) {
    // OVERLAY_REBUILD cannot carry this request, because IVM_FREEIMAGE below sets all overlay
    // flags to 0.
    s->rebuildForced = 1;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  // Comes last, as the paste above still needs the overlay that this frees.
  SendMessageA(hwnd, IVM_FREEIMAGE, 3, 0);
  return 1;
}

// ---- Watermark settings ----------------------------------------------------------------------
LRESULT FreeStegoParam(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  // Without lParam the control's own settings are freed; otherwise the caller's structure is
  // emptied and the control's state stays as it is.
  auto* param = lParam ? reinterpret_cast<StegoEmbedParam*>(lParam) : &s->stego;
  kqStego_FreeFileHeader(&param->list);
  kqFree(param->password);
  *param = StegoEmbedParam{};
  if (param == &s->stego) {
    s->embeddableSize = -1;
    kqFree(s->payload);
    s->payload = nullptr;
    s->payloadLength = 0;
    s->embedResult = 0;
    // Makes the next load build the picture from the store again, without the embedded data.
    s->pictureCurrent = 0;
  }
  return 1;
}

LRESULT SetStegoParam(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  const auto* param = reinterpret_cast<const StegoEmbedParam*>(lParam);
  if (!param) return 0;
  SendMessageA(hwnd, IVM_FREESTEGOPARAM, 0, 0);
  // The list and password are taken over, not duplicated: FreeStegoParam frees them later, so the
  // caller must not. lParam must not point at the control's own settings, which were emptied just
  // before.
  s->stego = *param;
  s->embedResult = 0;
  s->pictureCurrent = 0;
  s->embeddableSize = 0;
  // Lets AutoEmbed run even when the list has no items.
  s->stego.embedded = 1;
  SendMessageA(hwnd, IVM_SETMODIFIED, 1, 0);
  // Renders at once instead of waiting for a paint, so the embedding result of a picture already
  // read can be asked for on return.
  SendMessageA(hwnd, IVM_RENDER, 0, 0);
  return 1;
}

// The picture and payload pointers are lent: the next build or IVM_FREESTEGOPARAM frees what they
// point at.
LRESULT GetStegoReport(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  auto* report = reinterpret_cast<StegoEmbedReport*>(lParam);
  if (!report) return 0;
  report->size = STEGOEMBEDREPORT_SIZE;
  report->result = s->embedResult;
  report->header = s->picture.header;
  report->bits = s->picture.bits;
  report->method = s->stego.method;
  report->capacity = s->embeddableSize;
  report->dataLength = s->payloadLength;
  report->data = s->payload;
  return 1;
}

LRESULT SetReportDlg(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  HWND previous = s->reportDialog;
  s->reportDialog = reinterpret_cast<HWND>(wParam);
  return reinterpret_cast<LRESULT>(previous);
}

// The last step of every build: embeds the watermark settings' items into the picture.
LRESULT AutoEmbed(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  auto* picture = reinterpret_cast<DibImage*>(wParam);
  StegoEmbedParam& w = s->stego;
  if (!picture || !picture->header || (!w.embedded && w.list.count <= 0)) return 0;
  s->modified = 1;
  // Each build starts from the stored picture, so the payload is made anew and the previous one is
  // released.
  kqFree(s->payload);
  s->payload = nullptr;
  s->payloadLength = 0;

  int method = w.method;  // the calls may settle the method; the settings keep theirs
  ViewReportProgress(hwnd, PROGRESS_OP_EMBEDSIZE, PROGRESS_BEGIN);
  // The method settled here is passed on to kqStego_Embed, so the size and the embedding rest on
  // the same one.
  s->embeddableSize =
      kqStego_GetMaxEmbedSize(picture->header, picture->bits, w.passwordMode, &method);
  ViewReportProgress(hwnd, PROGRESS_OP_EMBEDSIZE, PROGRESS_END);

  ViewReportProgress(hwnd, PROGRESS_OP_EMBED, PROGRESS_BEGIN);
  INT packed = 0;
  s->payloadLength =
      kqStego_AddEmbedData(&w.list, DWORD(s->embeddableSize), 0, &s->payload, &packed);
  // No item fitted: a payload without items is embedded instead, and `packed` stays 0 so that the
  // result below becomes VIEWEMBED_NOROOM.
  if (s->payloadLength == 0 && w.list.count > 0) {
    packed = 0;
    s->payloadLength = kqStego_AddEmbedData(nullptr, 0, 0, &s->payload, nullptr);
  }
  if (s->payloadLength != 0)
    s->embedResult =
        kqStego_Embed(&picture->header, &picture->bits, s->payload, s->payloadLength,
                      w.passwordMode, w.passwordLength, w.password, w.cipher, &method, 1);
  // Only success is refined; other results are kept. With 3 items, packed 3 gives VIEWEMBED_ALL, 2
  // gives VIEWEMBED_PARTIAL and 0 gives VIEWEMBED_NOROOM; an empty list gives VIEWEMBED_EMPTY.
  if (s->embedResult == 1) {
    const bool all = int(packed) >= w.list.count;
    s->embedResult = all ? (packed > 0 ? VIEWEMBED_ALL : VIEWEMBED_EMPTY)
                         : (packed > 0 ? VIEWEMBED_PARTIAL : VIEWEMBED_NOROOM);
  }
  ViewReportProgress(hwnd, PROGRESS_OP_EMBED, PROGRESS_END);
  return 1;
}

// The two IVX_ entries are build steps that BuildPicture reaches through IvCall, with the address
// of a DibImage in wParam.
const IvRegister kViewOverlayHandlers{
    {IVM_BEGINOVERLAY, &BeginOverlay},     {IVM_GETOVERLAY, &GetOverlay},
    {IVM_OVERLAYCHANGED, &OverlayChanged}, {IVM_ENDOVERLAY, &EndOverlay},
    {IVM_SETSTEGOPARAM, &SetStegoParam},   {IVM_FREESTEGOPARAM, &FreeStegoParam},
    {IVM_GETSTEGOREPORT, &GetStegoReport}, {IVM_SETREPORTDLG, &SetReportDlg},
    {IVX_PASTEOVERLAY, &PasteStep},        {IVX_AUTOEMBED, &AutoEmbed},
};

}  // namespace
