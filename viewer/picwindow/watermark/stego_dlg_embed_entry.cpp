// kqStego_EmbedUI: gathers the items a picture already carries and the items a caller offers,
// runs the embed dialog, embeds the chosen items (through the view control when it shows the
// picture, else into the caller's picture) and shows the embed report.
#include <string.h>

#include <mutex>
#include <string>

#include "picwindow_stego.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "uikit.h"

namespace {

// The settings the embed dialog confirmed last.
struct EmbedTemplate {
  // These values apply until the dialog is first confirmed with OK: automatic method, password
  // mode on, cipher 1. After that they are kept for the process.
  INT method = -1, passwordMode = 1, cipher = 1;
};
// Held just while the three settings are copied in or out and not while the dialog is open, so one
// open dialog does not block another caller.
std::mutex templateLock;
EmbedTemplate embedTemplate;

// The existing items and the offered ones in one list that carries serialised sizes; the
// existing items selected, the offered ones only when there were none.
void GatherItems(StegoFileHeader* existing, StegoFileHeader* offered, StegoFileHeader* out) {
  const int old = existing->count;
  BYTE* stream = nullptr;
  // Both lists go through one stream and are read back from it, which gives the items their
  // serialised sizes. The existing items are packed first, so their indexes in the result lie
  // below old.
  DWORD length = kqStego_AddEmbedData(existing, 0, 0, &stream, nullptr);
  if (stream && (int)length > 0 && offered->count > 0)
    length = kqStego_AddEmbedData(offered, 0, length, &stream, nullptr);
  // The length is unsigned but carries failures as negative values, hence the casts. A failure
  // counts as an empty stream.
  if ((int)length < 0) length = 0;
  kqStego_GetFileHeader(stream, length, out);
  kqFree(stream);
  // With 2 existing and 3 offered items the marks are 1, 1, 0, 0, 0. With no existing items, all
  // offered ones are marked.
  for (int i = 0; i < out->count; ++i) out->items[i].spare = i < old || old == 0 ? 1 : 0;
  // Both input lists are used up here; the caller keeps only out.
  kqStego_FreeFileHeader(existing);
  kqStego_FreeFileHeader(offered);
}

// The report from the given module's template; a view made with a program's own module (the
// watermark viewer's starter creates its frame so) holds none, and the library's own serves.
int ShowReport(HWND owner, HINSTANCE instance, StegoEmbedReport* report,
               HINSTANCE library = nullptr) {
  INT_PTR shown = DialogBoxParamA(instance, MAKEINTRESOURCE(IDD_STEGOREPORT), owner,
                                  EmbedReportDlgProc, (LPARAM)report);
  // DialogBoxParamA returns -1 when it cannot create the dialog. The report itself ends with IDOK
  // or IDCANCEL, so an answer from the user is not taken for a failure and shown twice.
  if (shown == -1 && library && library != instance)
    shown = DialogBoxParamA(library, MAKEINTRESOURCE(IDD_STEGOREPORT), owner, EmbedReportDlgProc,
                            (LPARAM)report);
  return (int)shown;
}

int ResultFor(int embedded, int written, int listed) {
  // Only 1 means success and is refined by the counts; other codes pass through unchanged. Of 3
  // listed items, 3 written gives ALL, 2 gives PARTIAL and 0 gives NOROOM.
  if (embedded != 1) return embedded;
  if (listed == 0) return VIEWEMBED_EMPTY;
  if (written == listed) return VIEWEMBED_ALL;
  return written > 0 ? VIEWEMBED_PARTIAL : VIEWEMBED_NOROOM;
}

}  // namespace

// Returns 1 after embedding, -1 on failure, or the dialog's own end code when it was not
// confirmed. On success, a caller that passed stream gets the embedded data in place of its old
// buffer, which is freed, and owns the new one.
PF_EXTERN_C PF_API int kqStego_EmbedUI(HWND window, BITMAPINFOHEADER** header, BYTE** bits,
                                       DWORD passwordLength, LPCSTR password, const StegoInfo* info,
                                       BYTE** stream, DWORD* streamLength) try {
  if (!header || !*header || !bits || !*bits || (stream && !streamLength)) return -1;
  LoadLibraryA("controlkit");  // the item list's window class
  HWND view = FindViewControl(window);
  EmbedDialogParam p{sizeof(EmbedDialogParam)};
  p.view = view;
  p.instance = ViewModule();
  p.header = *header;
  p.bits = *bits;
  p.currentPasswordLength = passwordLength;
  p.currentPassword = const_cast<LPSTR>(password);
  {
    std::lock_guard<std::mutex> lock(templateLock);
    p.method = embedTemplate.method;
    p.passwordMode = embedTemplate.passwordMode;
    p.cipher = embedTemplate.cipher;
  }
  // Decides the route: when the view shows this very picture, the view embeds and keeps the
  // result; otherwise the caller's picture is changed directly.
  const bool own = ViewShowsDIB(view, *header, *bits) != 0;
  const ViewControlState* state = own ? ViewGetState(view) : nullptr;
  DibImage rendered{};
  const BYTE* ownStream = nullptr;
  DWORD ownLength = 0;
  bool existing = false;
  int method = -1, mode = 0, cipher = 0;
  if (state && state->payload && state->payloadLength) {
    // The dialog then works on the picture as the view renders it. This copy belongs to this
    // function and is freed on both ways out.
    if (SendMessageA(view, IVM_GETDIB, 1, (LPARAM)&rendered) && rendered.header) {
      p.header = rendered.header;
      p.bits = rendered.bits;
    }
    ownStream = state->payload;
    ownLength = state->payloadLength;
    existing = true;
    method = state->stego.method;
    mode = state->stego.passwordMode;
    cipher = state->stego.cipher;
  } else {
    StegoInfo found{};
    int flags = 0;
    if (own) {
      IsEmbeddedExInView(window, *header, *bits, &found, &flags);
      existing = (flags & 1) != 0;
    } else if (info) {
      found = *info;
      existing = true;
    }
    if (existing) {
      // 0xFFFF is the 16-bit form of -1, the automatic method.
      method = found.method == 0xFFFF ? -1 : (int)found.method;
      mode = found.passwordMode;
      cipher = found.cipher;
    }
  }
  if (existing) {
    // The picture's own settings override the remembered ones, and a given password implies
    // password mode.
    p.passwordMode = passwordLength > 0 ? 1 : mode;
    // Methods 0 and 1 have no row in the dialog, and FormatOf would count them as 4-bit.
    p.method = method == 0 || method == 1 ? -1 : method;
    p.cipher = cipher;
  } else if (p.header->biBitCount > 8) {
    // The remembered method may stem from a picture of another depth. After an 8-bit picture with
    // 87, a 24-bit one falls back to automatic.
    if (p.method >= 41 && p.method <= 87) p.method = -1;
  } else {
    int adjusted = 0;
    DIB_GetAdjustBitCount(p.header, (const BYTE*)p.bits, &adjusted);
    // In the same way a remembered 13 becomes 87 for an 8-bit picture and 43 for a smaller depth.
    if (adjusted == 8) {
      if (p.method < 81 || p.method > 87) p.method = 87;
    } else if (p.method < 41 || p.method > 43) {
      p.method = 43;
    }
  }
  StegoFileHeader before{}, offered{};
  if (ownStream) {
    kqStego_GetFileHeader(ownStream, ownLength, &before);
  } else {
    BYTE* payload = nullptr;
    // The view holds no payload, so the existing items are extracted from the picture with the
    // current password. If that yields nothing, the list of existing items stays empty.
    const int got =
        kqStego_Extract(p.header, (const BYTE*)p.bits, passwordLength, password, &payload);
    if (got > 0) kqStego_GetFileHeader(payload, (DWORD)got, &before);
    kqFree(payload);
  }
  if (stream && *stream) kqStego_GetFileHeader(*stream, *streamLength, &offered);
  GatherItems(&before, &offered, &p.list);

  const int ended = (int)DialogBoxParamA(p.instance, MAKEINTRESOURCE(IDD_STEGOEMBED), window,
                                         EmbedDlgProc, (LPARAM)&p);
  int result = -1;
  // Without OK the remembered settings stay as they were, and the list and password are released
  // here.
  if (ended != IDOK) {
    kqStego_FreeFileHeader(&p.list);
    kqFree(p.newPassword);
    DIB_Free(rendered.header, rendered.bits);
    return ended;
  }
  {
    std::lock_guard<std::mutex> lock(templateLock);
    embedTemplate = {p.method, p.passwordMode, p.cipher};
  }
  UpdateWindow(view && GetParent(view) ? GetParent(view) : window);
  if (own) {
    StegoEmbedParam param{STEGOEMBEDPARAM_SIZE,
                          p.method,
                          p.passwordMode,
                          p.newPasswordLength,
                          p.newPassword,
                          p.cipher,
                          1,
                          p.list};
    // A nonzero answer means the view has taken over the list and the password. If it has not,
    // IVM_FREESTEGOPARAM releases them, but only after the report has been shown.
    const bool taken = SendMessageA(view, IVM_SETSTEGOPARAM, 0, (LPARAM)&param) != 0;
    StegoEmbedReport report{STEGOEMBEDREPORT_SIZE};
    SendMessageA(view, IVM_GETSTEGOREPORT, 0, (LPARAM)&report);
    ShowReport(window, kqGetInstance(view), &report, p.instance);
    if (!taken) SendMessageA(view, IVM_FREESTEGOPARAM, 0, (LPARAM)&param);
    result = report.result >= 1 ? 1 : -1;
    if (result == 1 && stream) {
      // The state is fetched again because embedding has changed the payload. The payload stays
      // with the view, so the caller gets a copy, and its old buffer is freed only once that copy
      // exists.
      const ViewControlState* now = ViewGetState(view);
      BYTE* copy = nullptr;
      if (now && now->payload && kqAlloc(nullptr, (int)now->payloadLength, &copy)) {
        memcpy(copy, now->payload, now->payloadLength);
        kqFree(*stream);
        *stream = copy;
        *streamLength = report.dataLength;
      } else {
        result = -1;
      }
    }
  } else {
    int chosen = p.method;
    const int capacity =
        GetMaxEmbedSizeInView(view, *header, *bits, p.newPassword ? 1 : 0, &chosen);
    BYTE* packed = nullptr;
    INT written = 0;
    DWORD length = 0;
    if (capacity > 0) {
      // The capacity limits the packing, and written receives the number of items that went in.
      length = kqStego_AddEmbedData(&p.list, (DWORD)capacity, 0, &packed, &written);
      // When no item fits, an empty stream is packed instead, so the picture still gets a
      // watermark. With written at 0, ResultFor reports NOROOM.
      if ((int)length <= 0 && p.list.count > 0) {
        StegoFileHeader none{};
        kqFree(packed);
        packed = nullptr;
        length = kqStego_AddEmbedData(&none, 0, 0, &packed, nullptr);
      }
      if ((int)length < 0) length = 0;
    }
    // Stays 0 when there is no capacity or nothing was packed; the report then gives the general
    // failure text and the function returns -1.
    int embedded = 0;
    if (length > 0)
      embedded = ResultFor(EmbedInView(view, header, bits, packed, length, p.newPassword ? 1 : 0,
                                       p.newPasswordLength, p.newPassword, p.cipher, &chosen),
                           written, p.list.count);
    kqStego_FreeFileHeader(&p.list);
    kqFree(p.newPassword);
    // Built after embedding, since EmbedInView gets the addresses of header and bits and may
    // replace the picture.
    StegoEmbedReport report{
        STEGOEMBEDREPORT_SIZE, embedded, *header, *bits, chosen, capacity, length, packed};
    ShowReport(window, p.instance, &report);
    result = embedded >= 1 ? 1 : -1;
    if (result == 1 && stream) {
      // The stream changes hands only after the report has closed, because the report reads from
      // it. Without success or without a receiver it is freed here.
      kqFree(*stream);
      *stream = packed;
      *streamLength = length;
    } else {
      kqFree(packed);
    }
  }
  DIB_Free(rendered.header, rendered.bits);
  return result;
}
PF_BOUNDARY(-1)
