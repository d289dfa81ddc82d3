// The embed dialog's preview: the selected items embedded, with the dialog's settings, into
// the picture shown in a watermark preview frame, then the report of that embedding.
#include <string.h>

#include <string>

#include "basekit.h"
#include "picwindow_stego.h"
#include "picwindow_watermark.h"
#include "uikit.h"

namespace {

// The preview frame, created at the right edge of the screen and kept in the record's slot.
HWND OpenPreviewFrame(HWND dialog, EmbedDialogParam* p) {
  // Stays empty if the view has no frame window, and the preview then opens untitled.
  char title[128] = {};
  if (HWND frame = (HWND)SendMessageA(p->view, IVM_GETFRAMEWND, 0, 0))
    SendMessageA(frame, IVM_GETFILENAME, sizeof title, (LPARAM)title);
  ViewerCreateParam create{VIEWERCREATEPARAM_SIZE, nullptr, 0, IPIWND_WATERMARKPREVIEW,
                           &p->previewFrame};
  // Takes 40% of the maximised width and 60% of the height, so 1920 by 1040 gives 768 by 624. The
  // position 0, 0 is provisional until kqLayoutWindow moves the frame.
  p->previewFrame = CreateWindowExA(
      0, WATERMARKVIEWSDI_CLASS, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
      (int)(GetSystemMetrics(SM_CXMAXIMIZED) * 0.4), (int)(GetSystemMetrics(SM_CYMAXIMIZED) * 0.6),
      GetWindow(dialog, GW_OWNER), nullptr, kqGetInstance(p->view), &create);
  if (p->previewFrame) kqLayoutWindow(p->previewFrame, nullptr, KQLAYOUT_RIGHT, 0);
  return p->previewFrame;
}

}  // namespace

namespace stegodlg {

// Exceeding the capacity brings a warning, not a stop: the embedding is still tried and its report
// shown.
void PreviewEmbed(HWND dialog, EmbedDialogParam* p, long long total, const std::string& password) {
  if (p->capacity < total) {
    char caption[256] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    kqMessageBox(dialog,
                 "データが埋め込み可能なサイズを超えているため、埋め込めないデータがあります。",
                 caption, 0x30, nullptr, nullptr);
  }
  StegoEmbedParam param{STEGOEMBEDPARAM_SIZE, p->method, p->passwordMode, 0, nullptr, p->cipher, 1};
  if (p->passwordMode == 1) {
    // Password mode 1 needs a password; without one the preview ends before any frame is opened.
    if (password.empty() || !kqAlloc(nullptr, (int)password.size() + 1, &param.password)) return;
    memcpy(param.password, password.c_str(), password.size() + 1);
    param.passwordLength = (DWORD)password.size();
  }
  for (int i = 0; i < p->list.count; ++i) {
    // A nonzero `spare` marks an item as selected.
    if (!p->list.items[i].spare) continue;
    StegoFileInfo copy{};
    if (kqStego_CopyFileInfo(&p->list.items[i], &copy) == 1)
      kqStego_AddFileInfo1(param.list.count, &copy, &param.list);
    // Runs whether or not the copy succeeded, so a partly filled record is released too.
    kqStego_FreeFileInfo(&copy);
  }
  HWND frame = p->previewFrame ? p->previewFrame : OpenPreviewFrame(dialog, p);
  bool taken = false;
  if (frame) {
    // View settings and parameters left from an earlier preview are cleared before the new picture
    // is set.
    SendMessageA(frame, IVM_SETROTATION, 0, 0);
    SendMessageA(frame, IVM_SETMIRROR, 0, 0);
    SendMessageA(frame, IVM_SETZOOM, 0, 0);
    SendMessageA(frame, IVM_FREESTEGOPARAM, 0, 0);
    ShowWindow(frame, SW_SHOWNORMAL);
    SetForegroundWindow(frame);
    DibImage picture{p->header, (BYTE*)p->bits};
    if (SendMessageA(frame, IVM_SETDIB, 0, (LPARAM)&picture)) {
      UpdateWindow(frame);
      // A nonzero answer hands the item list and the password over to the frame, so they must not
      // be freed here afterwards.
      taken = SendMessageA(frame, IVM_SETSTEGOPARAM, 0, (LPARAM)&param) != 0;
      if (taken) {
        StegoEmbedReport report{STEGOEMBEDREPORT_SIZE};
        SendMessageA(frame, IVM_GETSTEGOREPORT, 0, (LPARAM)&report);
        DialogBoxParamA(p->instance, MAKEINTRESOURCE(IDD_STEGOREPORT), dialog, EmbedReportDlgProc,
                        (LPARAM)&report);
      }
    }
  }
  // Reached with `taken` false if there is no frame, or if it refused the picture or the
  // parameters; the list and password then still belong to this function.
  if (!taken) {
    kqStego_FreeFileHeader(&param.list);
    kqFree(param.password);
  }
}

}  // namespace stegodlg
