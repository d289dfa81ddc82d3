// The view control's commands that run the viewer's dialogs: properties, print, options and
// resize.
#include <cstdio>
#include <cstring>
#include <memory>

#include "appcore.h"
#include "picwindow_dialogs.h"
#include "picwindow_view.h"
#include "pixgeometry.h"
#include "pixops.h"
#include "uikit.h"
#include "view_commands.h"

namespace {

// Runs the view control's dialogs and carries their results back. Each command copies what its
// dialog needs out of ViewControlState into a parameter record and runs the dialog. Options and
// resize then apply an accepted answer to the control, mostly by sending it messages, while print
// hands a picture to the dialog and cleans up afterwards. Commands that need a picture first have
// it loaded through IVM_LOADIMAGE and stop if there still is none. The print request lives in the
// control's state between prints, so pointers lent to it for one run have to be cleared again.
// Options and the print folder are also kept in the ini.
constexpr DWORD kPrintRequestSize = 504;

// The print request of the common dialogs' print dialog, kept by the control between prints.
// Its fields are those of the dialog's request, in the same order: the dialog reads and
// writes the whole record.
struct ViewPrintRequest {
  DWORD size;  // kPrintRequestSize
  HWND owner;
  HGLOBAL devMode;  // printer settings, kept between prints
  HGLOBAL devNames;
  DWORD flags;  // 0x11 at creation; 0x2 cleared before every print
  POINT paperSize;
  RECT minMargins;
  RECT margins;  // 1000 (10 mm) at creation
  WORD copies;   // 1 at creation
  INT mirror;
  INT angle;
  LPCSTR fileName;
  INT fileType;
  INT readType;
  INT imageIndex;
  INT readParamCount;
  INT readParams[3];
  INT filter;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  WORD sourceKind;  // 0: header and bits are a DIB
  WORD bitCount;
  BITMAPINFOHEADER* header;
  BYTE* bits;
  // Points at a local of ViewPrint while the dialog runs, and is null outside that call.
  const RECT* selection;
  HPALETTE palette;
  // Starts as the folder read from the ini. After a print that reports success, its folder part is
  // what goes back there.
  char folder[264];
  RECT printArea;
  POINT printPos;
  SIZE imageSize;
  SIZE printSize;
  HDC printerDC;
  POINT clippedPos;
  BITMAPINFOHEADER* leftHeader;  // a picture the dialog may leave behind
  BYTE* leftBits;

  // Releases the two handles that outlive a print. The left-behind picture is not freed here
  // because ViewPrint frees it after every run.
  ~ViewPrintRequest() {
    if (devMode) GlobalFree(devMode);
    if (devNames) GlobalFree(devNames);
  }
};

// The control's ini section: "IVPRVENV" for a preview, "IVCTLENV" otherwise.
const char* IniSection(HWND hwnd) {
  return (GetWindowLongA(hwnd, GWL_STYLE) & IVS_FITWINDOW) ? "IVPRVENV" : "IVCTLENV";
}

// Writes a key of the ini; one that cannot be written is told (the write-error box with the
// ini's path, Retry writes again). False when the user gave up.
bool WriteKeyOrTell(HWND owner, LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR ini) {
  while (!WritePrivateProfileStringA(section, key, value, ini)) {
    const std::string caption = std::string("書き込みエラー: ") + ini;
    if (kqErrorMessageBox(owner, GetLastError(), caption.c_str(),
                          MB_RETRYCANCEL | MB_ICONEXCLAMATION, nullptr) != IDRETRY)
      return false;
  }
  return true;
}

// Sends rather than posts, so the receiver has finished with the notification before printing goes
// on, and the header can live on the stack. The sender named in it is the frame window when there
// is one, else the control itself.
void NotifyPrint(ViewControlState* s, HWND hwnd, UINT code) {
  NMHDR header{s->frameWindow ? s->frameWindow : hwnd, UINT_PTR(s->notifyId), code};
  HWND target = s->notifyWindow ? s->notifyWindow : GetParent(hwnd);
  SendMessageA(target, WM_NOTIFY, WPARAM(s->notifyId), reinterpret_cast<LPARAM>(&header));
}

// Creates the request at the first print and returns the same one later, so the printer handles
// and the dialog's other changes carry over. The control's state owns it; callers must not free
// it. make_shared zeroes the record, so fields not set here start as 0 or null.
ViewPrintRequest* PrintRequest(ViewControlState* s, HWND hwnd) {
  if (!s->printSettings) {
    auto request = std::make_shared<ViewPrintRequest>();
    request->size = kPrintRequestSize;
    request->flags = 0x11;
    request->margins = RECT{1000, 1000, 1000, 1000};
    request->copies = 1;
    if (LPCSTR ini = IPI_GetIniFile()) {
      GetPrivateProfileStringA("IVCTLENV", "SavePath", "", request->folder, sizeof request->folder,
                               ini);
      // An absent key and an empty one look the same here; both fall back to the other section's
      // folder.
      if (!request->folder[0])
        GetPrivateProfileStringA("OVCTLENV", "SaveItemPath", "", request->folder,
                                 sizeof request->folder, ini);
    }
    s->printSettings = request;
  }
  auto* request = static_cast<ViewPrintRequest*>(s->printSettings.get());
  request->owner = hwnd;
  return request;
}

}  // namespace

void ViewShowProperties(ViewControlState* s, HWND hwnd) {
  // The dialog is modeless, so a second command brings the open one forward instead of creating
  // another.
  if (s->propertiesDialog) {
    ShowWindow(s->propertiesDialog, SW_SHOWNORMAL);
    SetActiveWindow(s->propertiesDialog);
    return;
  }
  if (!s->picture.header) SendMessageA(hwnd, IVM_LOADIMAGE, 0, 0);
  if (!s->picture.header) return;
  // This record is gone once the function returns, while the dialog stays open. The dialog
  // procedure can use the pointer only during WM_INITDIALOG, which is sent before
  // CreateDialogParamA returns.
  ViewPropertiesParam param{VIEWPROPERTIESPARAM_SIZE, hwnd};
  s->propertiesDialog =
      CreateDialogParamA(s->resourceModule, MAKEINTRESOURCEA(IDD_VIEWPROPERTIES), hwnd,
                         ViewPropertiesDialogProc, reinterpret_cast<LPARAM>(&param));
  if (s->propertiesDialog) ShowWindow(s->propertiesDialog, SW_SHOW);
}

void ViewPrint(ViewControlState* s, HWND hwnd) {
  if (!s->picture.header) SendMessageA(hwnd, IVM_LOADIMAGE, 0, 0);
  if (!s->picture.header) return;
  ViewPrintRequest* request = PrintRequest(s, hwnd);
  // The dialog writes to the kept flags, so a request left at 0x13 goes in again as 0x11.
  request->flags &= ~0x2u;
  request->mirror = s->mirror;
  request->angle = s->angle;
  request->fileName = s->fileName.empty() ? nullptr : s->fileName.c_str();
  request->fileType = s->fileType;
  request->readType = s->readType;
  request->readParamCount = s->readParamCount;
  std::memcpy(request->readParams, s->readParams, sizeof request->readParams);
  request->filter = (s->options & IVOPT_NOFILTER) ? 0 : s->filter;
  request->fileInfo = s->fileInfo;
  int needed = 0;
  DIB_GetAdjustBitCount(s->picture.header, s->picture.bits, &needed);
  request->bitCount = WORD(needed);
  request->palette = s->palette;

  RECT selection{};
  request->selection = nullptr;
  // The selection is given in the picture as shown. The mirror and angle map takes it to the
  // unturned, unmirrored picture, as UnturnedSelection does for cropping.
  if (SendMessageA(hwnd, IVM_GETSELECTION, 0, reinterpret_cast<LPARAM>(&selection)) == 1) {
    int map[4] = {s->mirror, s->angle, 0, 0};
    SendMessageA(hwnd, IVM_TRANSFORMRECT, reinterpret_cast<WPARAM>(map),
                 reinterpret_cast<LPARAM>(&selection));
    request->selection = &selection;
  }
  DibImage copy{};
  SendMessageA(hwnd, IVM_GETDIB, 0x180002, reinterpret_cast<LPARAM>(&copy));
  request->header = copy.header;
  request->bits = copy.bits;

  // Sent even when the dialog library turns out to be absent, so each begin is matched by the end
  // below.
  NotifyPrint(s, hwnd, IVN_PRINTBEGIN);
  // Bound by name in the common dialogs; while they are absent nothing is printed.
  using PrintProc = int (*)(ViewPrintRequest*);
  HMODULE dialogs = LoadLibraryA("picdialogs");
  auto print =
      dialogs ? reinterpret_cast<PrintProc>(GetProcAddress(dialogs, "kqImage_PrintDlg")) : nullptr;
  const int printed = print ? print(request) : 0;
  ViewFreeDib(&copy);
  // The request survives this call, but the copy has just been freed and the selection is a local,
  // so none of these pointers may stay in it.
  request->header = nullptr;
  request->bits = nullptr;
  request->selection = nullptr;
  NotifyPrint(s, hwnd, IVN_PRINTEND);

  LPCSTR ini = IPI_GetIniFile();
  if (printed && ini) {
    std::string folder = request->folder;
    LPSTR name = nullptr;  // the name part, found by characters
    kqGetFullPathName(folder.c_str(), nullptr, 0, nullptr, &name);
    // The name part points into the folder string itself, so the difference is a length: for
    // D:\pics\a.bmp it is 8, which leaves D:\pics\. A name at the very start means there is no
    // folder part to cut at, and the text is kept whole.
    if (name && name != folder.c_str()) folder.resize(static_cast<size_t>(name - folder.c_str()));
    WriteKeyOrTell(hwnd, "IVCTLENV", "SavePath", folder.c_str(), ini);
  }
  DibImage left{request->leftHeader, request->leftBits};
  ViewFreeDib(&left);
  // Cleared after the release, or the next print would free the same picture again.
  request->leftHeader = nullptr;
  request->leftBits = nullptr;
}

void ViewRunOptions(ViewControlState* s, HWND hwnd) {
  ViewerOptionsParam param{};
  param.size = VIEWEROPTIONSPARAM_SIZE;
  param.view = hwnd;
  const int dialog = s->kind == CTLKIND_WATERMARK ? IDD_WATERMARKOPTIONS : IDD_VIEWOPTIONS;
  if (DialogBoxParamA(s->resourceModule, MAKEINTRESOURCEA(dialog), hwnd, ViewOptionsDialogProc,
                      reinterpret_cast<LPARAM>(&param)) != IDOK)
    return;
  if (HWND parent = GetParent(hwnd)) InvalidateRect(parent, nullptr, TRUE);
  // The answers go through the control's own messages first. The ini is then filled from the
  // control's state, not from the dialog's record, so it stores what the control holds afterwards.
  SIZE limit{param.limitWidth, param.limitHeight};
  SendMessageA(hwnd, IVM_SETZOOMLIMIT, 0, reinterpret_cast<LPARAM>(&limit));
  SendMessageA(hwnd, IVM_SETOPTIONS, param.options, 0);
  SendMessageA(hwnd, IVM_SETCOLOR, 2, LPARAM(param.colors[2]));
  SendMessageA(hwnd, IVM_SETCOLOR, 1, LPARAM(param.colors[1]));
  SendMessageA(hwnd, IVM_SETCOLOR, 0, LPARAM(param.colors[0]));
  LPCSTR ini = IPI_GetIniFile();
  // Without an ini the new settings still apply to this control; they are just not stored.
  if (!ini) return;
  const struct {
    const char* key;
    long value;
  } keys[] = {{"Option", long(s->options)},
              {"Limit.cx", s->zoomLimit.cx},
              {"Limit.cy", s->zoomLimit.cy},
              {"ProgressColor", long(s->progressColor)},
              {"BkgndColor", long(s->backgroundColor)},
              {"FgndColor", long(s->foregroundColor)}};
  for (const auto& k : keys) {
    char text[16];
    // A 32-bit value takes at most 11 characters, as in -2147483648, so it fits with its
    // terminator.
    std::snprintf(text, sizeof text, "%ld", k.value);
    // Giving up on one key skips the rest. Keys already written stay, and so do the settings in
    // the control.
    if (!WriteKeyOrTell(hwnd, IniSection(hwnd), k.key, text, ini)) return;
  }
}

void ViewResize(ViewControlState* s, HWND hwnd) {
  if (!s->picture.header) SendMessageA(hwnd, IVM_LOADIMAGE, 0, 0);
  if (!s->picture.header || !s->zoomed.header) return;
  ResizeParam* param = ViewResizeParam();
  param->size = RESIZEPARAM_SIZE;
  param->width = s->picture.header->biWidth;
  param->height = s->picture.header->biHeight;
  // The dialog opens with the size at the current zoom as its proposal and returns the chosen size
  // in the same two fields.
  param->newWidth = s->zoomed.header->biWidth;
  param->newHeight = s->zoomed.header->biHeight;
  param->limitWidth = s->zoomLimit.cx;
  param->limitHeight = s->zoomLimit.cy;
  if (DialogBoxParamA(s->resourceModule, MAKEINTRESOURCEA(IDD_VIEWRESIZE), hwnd,
                      ViewResizeDialogProc, reinterpret_cast<LPARAM>(param)) != IDOK)
    return;
  if (HWND parent = GetParent(hwnd)) InvalidateRect(parent, nullptr, TRUE);
  // An unchanged size ends here, before an undo state is recorded or the picture is marked
  // modified.
  if (param->newWidth == param->width && param->newHeight == param->height) return;
  LONG width = param->newWidth, height = param->newHeight;
  // At 90 degrees a requested 300 x 200 is therefore made as 200 x 300. Turning right gives
  // negative angles, and -90 % 180 is -90, so those swap too.
  if (s->angle % 180 != 0) std::swap(width, height);  // the stored picture stays unturned

  DibImage plain{}, colour{}, mask{}, resized{};
  if (!SendMessageA(hwnd, IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&plain))) return;
  // Colour and alpha are scaled separately and joined again below. When no colour part comes back,
  // the picture is scaled as it is.
  SplitAlphaChannel(plain.header, plain.bits, &colour.header, &colour.bits, &mask.header,
                    &mask.bits);
  const DibImage& source = colour.header ? colour : plain;
  BITMAPINFOHEADER tmpl{};
  DIB_GetHeader(source.header, &tmpl);
  tmpl.biWidth = width;
  tmpl.biHeight = height;
  bool ok = DIB_Alloc(&tmpl, DIBALLOC_FORCE24, &resized.header, &resized.bits) != 0;
  if (ok) {
    // Both sides must shrink to use the reducing filter, which ignores the method chosen in the
    // dialog. From 800 x 600, 400 x 300 is filtered, but 400 x 600 goes through DIB_Zoom with that
    // method.
    const bool smaller = width < source.header->biWidth && height < source.header->biHeight;
    ViewReportProgress(hwnd, smaller ? PROGRESS_OP_REDUCE : PROGRESS_OP_ZOOM, PROGRESS_BEGIN);
    ok = smaller ? DIB_ZoomFilter(hwnd, ZOOMFILTER_MODE_MITCHELL, source.header, source.bits,
                                  resized.header, resized.bits) != 0
                 : DIB_Zoom(hwnd, source.header, source.bits, param->method, resized.header,
                            resized.bits) != 0;
    if (ok && mask.header) {
      SIZE size{width, height};
      DibImage zoomedMask{};
      // The scaled colours are 24-bit, so they are widened to 32 bits before the mask is laid in.
      // If either step fails, the whole resize is dropped and the old picture stays.
      ok = DIB_ZoomAlphaChannel(&size, -1, mask.header, mask.bits, &zoomedMask.header,
                                &zoomedMask.bits) > 0 &&
           DIB_ConvertBitCount(&resized.header, &resized.bits, 32) > 0;
      if (ok)
        DIB_OverlapTransparentColor(zoomedMask.header, zoomedMask.bits, resized.header,
                                    resized.bits, 0);
      ViewFreeDib(&zoomedMask);
    }
    ViewReportProgress(hwnd, smaller ? PROGRESS_OP_REDUCE : PROGRESS_OP_ZOOM, PROGRESS_END);
  }
  if (ok) {
    // The selection was measured on the old size, so it is removed before the picture changes.
    // ViewReplacePicture then records the undo state and marks the picture modified.
    SendMessageA(hwnd, IVM_SETSELECTION, 0, 0);
    ViewReplacePicture(s, hwnd, &resized);
  }
  // Reached on success and failure alike; pictures that were never filled are still zeroed from
  // their declaration.
  for (DibImage* d : {&plain, &colour, &mask, &resized}) ViewFreeDib(d);
}
