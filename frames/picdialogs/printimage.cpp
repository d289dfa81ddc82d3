// The printing stage: the printer's copies and DC, the progress dialog 260 with its worker
// thread (read, turn, lay out, print or build the print image) and the print to file.
#include <string.h>

#include <atomic>
#include <string>

#include <commctrl.h>

#include "appcore.h"
#include "basekit.h"
#include "cryptkit.h"
#include "formatrouter.h"
#include "picsource.h"
#include "pixcore.h"
#include "pixgeometry.h"
#include "pixops.h"
#include "print_internal.h"
#include "uikit.h"

namespace {

const char kCancelZoom[] = "CancelZoom";
const char kCancelledTitle[] = "中断されました . . .";
const char kMakingTitle[] = "ﾌﾟﾘﾝﾄｲﾒｰｼﾞの作成中 .  .  .";
const char kPrintingTitle[] = "ﾌﾟﾘﾝﾀｰ出力中 .  .  .";
const char kReadingTitle[] = "ｲﾒｰｼﾞの読み込み中 .  .  .";
const char kSaveTitle[] = "印刷ｲﾒｰｼﾞの保存";

// The save dialog's filter index for print to file, kept for the process.
int g_fileFilterIndex = 1;

// One progress dialog. The dialog's thread owns the worker's handle: it alone joins and
// closes it. `cancelled` is written by the dialog and read by the worker and the progress
// window at every progress step.
struct PrintProgressData {
  HWND dialog = nullptr;
  PrintRequest* request = nullptr;
  std::atomic<bool> cancelled{false};
  HANDLE thread = nullptr;
  HWND progress = nullptr;
  bool direct = false;
};

// A picture made here, freed with it.
struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() { DIB_Free(header, bits); }
  void Reset(BITMAPINFOHEADER* h, BYTE* b) {
    DIB_Free(header, bits);
    header = h;
    bits = b;
  }
};

// ---- the worker ---------------------------------------------------------------------------

// Reads image imageIndex of the request's file as a 24-bit picture.
bool ReadSource(PrintProgressData* d, Picture* out) {
  const PrintRequest* r = d->request;
  if (!r->fileName) return false;
  const int readType = r->readType ? r->readType : r->imageType;
  void* source = nullptr;
  int containerType = 0, error = 0;
  if (kqImage_ReadOpen(r->fileName, readType, &containerType, &source, &error) <= 0) return false;
  if (!containerType) containerType = readType;
  int count = r->paramCount;
  int params[3];
  memcpy(params, r->params, sizeof params);
  const int got = kqImage_ReadFileEx(d->progress, r->imageType, containerType, source,
                                     r->imageIndex, &count, params, DIBALLOC_FORCE24, nullptr,
                                     nullptr, 0xFFFFFF, &out->header, &out->bits);
  kqImage_Close(source, containerType);
  return got > 0 && out->header;
}

// Inflates the request's compressed picture, the whole memory file, into `*block` (freed by
// the caller with kqFree).
bool Inflate(const PrintRequest* r, void** block) {
  auto* source = static_cast<MemFile*>(r->sourceHeader);
  MemFile* target = kqAllocFileMem(MEMFILE_GLOBAL, block, 0);
  if (!target) return false;
  const bool ok = kqSetFilePosMem(source, 0) && ZLIB_Decompress(nullptr, source, target) == 1;
  kqFreeFileMem(target);
  return ok && *block;
}

// Applies an operation of kqImage_Operation: a new picture replaces the current one.
bool Turn(int operation, LONG value, Picture* own, const BITMAPINFOHEADER** header,
          const BYTE** bits) {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  const int result = kqImage_Operation(operation, value, *header, *bits, &h, &b);
  if (result < 0) return false;
  if (result == 1) {
    own->Reset(h, b);
    *header = h;
    *bits = b;
  }
  return true;
}

// Prints the visible part onto the printer, zoomed row by row: one document of one page,
// aborted when drawing fails or is cancelled.
bool PrintDirect(PrintProgressData* d, const BITMAPINFOHEADER* header, const BYTE* bits) {
  PrintRequest* r = d->request;
  const BOOL highQuality = (r->flags & PRINTREQ_HIGHQUALITY) != 0;
  SIZE visible{};
  Picture crop;
  PrintLayoutOut out{&r->clippedPos, nullptr, nullptr, &visible, &crop.header, &crop.bits};
  if (!PrintLayout(d->progress, highQuality, r->filter, &r->printArea, &r->printPos, &r->imageSize,
                   &r->printSize, header, bits, &out)) {
    return false;
  }
  if (crop.header) {
    header = crop.header;
    bits = crop.bits;
  }
  HDC dc = r->printerDC;
  DOCINFOA doc{sizeof(DOCINFOA), r->fileName, nullptr, nullptr, 0};
  if (!dc || StartDocA(dc, &doc) <= 0) return false;
  bool drawn = StartPage(dc) > 0;
  if (drawn) {
    const bool smaller = visible.cx < header->biWidth && visible.cy < header->biHeight;
    ZoomReadRequest zoom{};
    zoom.width = visible.cx;
    zoom.height = visible.cy;
    zoom.flags = ZOOMREAD_EXACTSIZE;
    zoom.mode = smaller ? ZOOMREAD_FILTERED : 0;
    zoom.smooth = !smaller && highQuality ? ZOOMREAD_SMOOTH : 0;
    zoom.x = r->clippedPos.x;
    zoom.y = r->clippedPos.y;
    ReadProcSource source{const_cast<BITMAPINFOHEADER*>(header), const_cast<BYTE*>(bits),
                          READPROC_KIND_DIB, nullptr};
    drawn = DIB_ZoomReadDC(d->progress, dc, &zoom, BUF_ReadProcDIB, &source) > 0;
    drawn = EndPage(dc) > 0 && drawn && !d->cancelled;
  }
  if (!drawn) {
    AbortDoc(dc);
    return false;
  }
  return EndDoc(dc) > 0;
}

bool Work(PrintProgressData* d) {
  Sleep(500);
  PrintRequest* r = d->request;
  Picture own;
  void* inflated = nullptr;
  const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(r->sourceHeader);
  const BYTE* bits = static_cast<const BYTE*>(r->sourceBits);
  bool ok = true;
  if (!r->sourceHeader) {
    ok = ReadSource(d, &own);
    header = own.header;
    bits = own.bits;
  } else if (r->sourceKind) {
    ok = Inflate(r, &inflated);
    header = static_cast<const BITMAPINFOHEADER*>(inflated);
    bits = ok ? DIB_GetBitsPtr(header) : nullptr;
  }
  ok = ok && header && bits && !d->cancelled;
  ok = ok && Turn(DIBOP_MIRROR, r->mirror, &own, &header, &bits) &&
       Turn(DIBOP_ROTATE, static_cast<LONG>(static_cast<DWORD>(r->angle) << 16), &own, &header,
            &bits);
  if (ok && d->direct) {
    ok = PrintDirect(d, header, bits);
  } else if (ok) {
    PrintLayoutOut out{&r->clippedPos, &r->printHeader, &r->printBits, nullptr, nullptr, nullptr};
    ok = PrintLayout(d->progress, (r->flags & PRINTREQ_HIGHQUALITY) != 0, r->filter, &r->printArea,
                     &r->printPos, &r->imageSize, &r->printSize, header, bits, &out) != 0;
  }
  kqFree(inflated);
  return ok && !d->cancelled;
}

unsigned WINAPI Worker(void* argument) {
  auto* d = static_cast<PrintProgressData*>(argument);
  if (!Work(d)) d->cancelled = true;
  PostMessageA(d->dialog, PRINTPROGRESS_DONE, 0, 0);
  return 0;
}

// ---- the progress dialog -------------------------------------------------------------------

// Answers IPD_Progress from the reading and zooming libraries: 1 asks them to stop.
LRESULT CALLBACK CancelZoomProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static const UINT progressMessage = RegisterWindowMessageA(IPD_PROGRESS_NAME);
  if (message == WM_CREATE) {
    SetWindowLongPtrA(
        window, 0,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams));
    return 0;
  }
  if (message != progressMessage) return DefWindowProcA(window, message, wParam, lParam);
  auto* d = reinterpret_cast<PrintProgressData*>(GetWindowLongPtrA(window, 0));
  if (!d) return 0;
  if (d->cancelled) return 1;
  HWND bar = GetDlgItem(d->dialog, IDC_PRINTPROGRESS_BAR);
  if (LOWORD(lParam) == 0) {
    const char* title = wParam != PROGRESS_OP_GEOMETRY ? kReadingTitle
                        : d->direct                    ? kPrintingTitle
                                                       : kMakingTitle;
    SetWindowTextA(d->dialog, title);
    SendMessageA(bar, PBM_SETRANGE32, 0, HIWORD(lParam));
    SendMessageA(bar, PBM_SETPOS, 0, 0);
  } else {
    SendMessageA(bar, PBM_SETPOS, LOWORD(lParam), 0);
  }
  return 0;
}

void RegisterCancelZoom(HINSTANCE instance) {
  WNDCLASSA wc{};
  if (GetClassInfoA(instance, kCancelZoom, &wc)) return;
  wc.lpfnWndProc = CancelZoomProc;
  wc.cbWndExtra = sizeof(void*);
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kCancelZoom;
  RegisterClassA(&wc);
}

// Waits for the thread's end while handling the messages other threads send to this one
// (the worker's progress reports), so that neither waits for the other.
void JoinServingSends(HANDLE thread) {
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) ==
         WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = reinterpret_cast<PrintProgressData*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      d = reinterpret_cast<PrintProgressData*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      d->dialog = dialog;
      const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
      RegisterCancelZoom(instance);
      d->progress = CreateWindowExA(0, kCancelZoom, "", WS_CHILD, 0, 0, 0, 0, dialog,
                                    reinterpret_cast<HMENU>(IDC_PRINTPROGRESS_ZOOM), instance, d);
      kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      unsigned id = 0;
      d->thread =
          reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Worker, d, CREATE_SUSPENDED, &id));
      if (d->thread) {
        ResumeThread(d->thread);
      } else {
        d->cancelled = true;
        EndDialog(dialog, IDCANCEL);
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) != IDCANCEL || !d) return FALSE;
      if (!d->thread) {
        EndDialog(dialog, IDCANCEL);
      } else {
        d->cancelled = true;
        SetWindowTextA(dialog, kCancelledTitle);
      }
      return TRUE;
    case PRINTPROGRESS_DONE:
      if (d) EndDialog(dialog, d->cancelled ? IDCANCEL : IDOK);
      return TRUE;
    case WM_DESTROY:
      if (d && d->thread) {
        d->cancelled = true;
        JoinServingSends(d->thread);
        CloseHandle(d->thread);
        d->thread = nullptr;
      }
      return FALSE;
  }
  return FALSE;
}

// ---- printer settings and print to file ------------------------------------------------------

// Sets the request's copies in the printer settings (collation off) when the driver takes
// copies and they differ, resetting an existing printer DC to them; makes the DC when there
// is none.
void PreparePrinter(PrintRequest* r) {
  auto* mode = r->devMode ? static_cast<DEVMODEA*>(GlobalLock(r->devMode)) : nullptr;
  if (mode && (mode->dmFields & DM_COPIES) && mode->dmCopies != r->copies) {
    mode->dmCopies = static_cast<short>(r->copies);
    mode->dmCollate = DMCOLLATE_FALSE;
    if (r->printerDC) ResetDCA(r->printerDC, mode);
  }
  if (!r->printerDC && mode) {
    r->printerDC =
        CreateDCA("WINSPOOL", reinterpret_cast<LPCSTR>(mode->dmDeviceName), nullptr, mode);
  }
  if (mode) GlobalUnlock(r->devMode);
}

// Encodes the picture in memory and replaces the target with it as a whole (the platform's
// atomic replacement: a synced twin renamed over it; the file keeps its mode, a new one gets the
// user's). The last error tells why not.
bool WriteReplacing(const char* path, int type, const BITMAPINFOHEADER* header, const BYTE* bits) {
  BYTE* block = nullptr;
  MemFile* target = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  if (!target) return false;
  bool ok = DIB_WriteFile(nullptr, target, type, 0, nullptr, nullptr, header, bits) > 0;
  const DWORD size = kqGetFileSizeMem(target, nullptr);
  kqFreeFileMem(target);
  ok = ok && PfReplaceFileContents(path, block, size, TRUE);
  const DWORD error = GetLastError();
  kqFree(block);
  SetLastError(ok ? 0 : error ? error : ERROR_WRITE_FAULT);
  return ok;
}

// Asks for a file and writes the print image into it, Retry/Cancel on failure: 1 written.
int PrintToFile(PrintRequest* r) {
  int types[30];
  const int count = kqImage_GetSaveImageTypeList(0, nullptr, 0, 24, 30, types);
  char name[261] = "";
  char title[256] = "";
  ImageFileRequest f{};
  f.size = IMAGEFILEREQUEST_SIZE;
  f.owner = r->owner;
  f.typeCount = count;
  f.types = types;
  f.filterIndex = g_fileFilterIndex;
  f.file = name;
  f.fileSize = sizeof name;
  f.fileTitle = title;
  f.fileTitleSize = sizeof title;
  f.initialFolder = r->fileFolder;
  f.title = kSaveTitle;
  f.flags = OFN_EXPLORER | OFN_SHAREAWARE | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
            OFN_OVERWRITEPROMPT;
  if (!kqImage_GetSaveFileName(&f)) return 0;
  g_fileFilterIndex = f.filterIndex;
  if (f.filterIndex < 1 || f.filterIndex > f.typeCount || f.fileOffset >= sizeof name) return 0;
  char folder[sizeof name];
  memcpy(folder, name, f.fileOffset);
  folder[f.fileOffset] = '\0';
  kqModifyFolder(folder, 0);
  strncpy(r->fileFolder, folder, sizeof r->fileFolder - 1);
  r->fileFolder[sizeof r->fileFolder - 1] = '\0';
  const int type = f.types[f.filterIndex - 1];
  const std::string caption = std::string(title) + " - " + name;
  while (!WriteReplacing(name, type, r->printHeader, r->printBits)) {
    if (kqErrorMessageBox(r->owner, GetLastError(), caption.c_str(),
                          MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                          nullptr) != IDRETRY) {
      return 0;
    }
  }
  return 1;
}

}  // namespace

int PrintImage(PrintRequest* request) {
  PrintProgressData data;
  data.request = request;
  data.direct = !(request->flags & (PRINTREQ_TOFILE | PRINTREQ_RETURNIMAGE));
  PreparePrinter(request);
  HMODULE self = LoadLibraryA("picdialogs");  // the template
  int result = DialogBoxParamA(self, MAKEINTRESOURCE(IDD_PRINTPROGRESS), request->owner,
                               ProgressDialogProc, reinterpret_cast<LPARAM>(&data)) == IDOK;
  if (self) FreeLibrary(self);
  if (result && (request->flags & PRINTREQ_TOFILE)) result = PrintToFile(request);
  if (!result || !(request->flags & PRINTREQ_RETURNIMAGE)) {
    DIB_Free(request->printHeader, request->printBits);
    request->printHeader = nullptr;
    request->printBits = nullptr;
    if (request->printerDC) DeleteDC(request->printerDC);
    request->printerDC = nullptr;
  }
  return result;
}
