// Helpers the exporting, adding and slide-show commands share: message boxes, the ini keys,
// the common save dialog, the overview dialogs, writing image files and progress.
#include <string.h>

#include "appcore.h"
#include "core.h"
#include "export.h"
#include "formatrouter.h"
#include "uikit.h"

namespace {

// Gives commands a small set of shared steps that all start from the control's window handle.
// Boxes, dialogs and write errors are owned by the album window, which the control itself names by
// message, and settings go through one section of the process ini file. A save runs as a chain:
// the file dialog, then the parameters for the chosen type, then the write with its retry box. A
// missing library, ini file or dialog procedure becomes an ordinary return value, so callers need
// no separate check.
constexpr char kSection[] = "OVCTLENV";

}  // namespace

HWND AlbumWindowOf(HWND control) {
  return reinterpret_cast<HWND>(SendMessageA(control, OVM_GETALBUMWINDOW, 0, 0));
}

// A null caption is replaced by the title of the album's owner window, or by an empty title when
// there is no owner.
int CommandBox(HWND control, LPCSTR text, LPCSTR caption, UINT style) {
  HWND album = AlbumWindowOf(control);
  char ownerText[256] = {};
  if (!caption) {
    if (HWND owner = kqImageOverView_GetOwner(album)) GetWindowTextA(owner, ownerText, 256);
    caption = ownerText;
  }
  return kqMessageBox(album, text, caption, style, nullptr, nullptr);
}

bool EscapeStop(HWND control) {
  // Asks only when the control reports a cancel, so a long loop can call this on each step; any
  // answer but Yes lets the work go on.
  if (!SendMessageA(control, OVM_GETCANCEL, 0, 0)) return false;
  return CommandBox(control, "ＥＳＣキーが押されました。\n処理を中止しますか？", "中止の確認",
                    0x34) == IDYES;
}

void ReportProgress(HWND target, int kind, int state, int current, int total) {
  // The record can live on the stack because SendMessage returns only after the receiver has
  // handled it; a receiver must not keep the pointer.
  ProgressState progress{state, current, total};
  SendMessageA(target, RegisteredMessageId(RM_PROGRESS), static_cast<WPARAM>(kind),
               reinterpret_cast<LPARAM>(&progress));
}

std::string ReadCommandKey(LPCSTR key) {
  // Holds 260 characters and the terminator; a longer value is cut, and without an ini file the
  // result is an empty string.
  char value[261] = {};
  if (LPCSTR ini = IPI_GetIniFile())
    GetPrivateProfileStringA(kSection, key, "", value, sizeof value, ini);
  return value;
}

void WriteCommandKey(LPCSTR key, LPCSTR value) {
  if (LPCSTR ini = IPI_GetIniFile()) WritePrivateProfileStringA(kSection, key, value, ini);
}

std::string FolderOf(LPCSTR path) {
  std::string folder(path ? path : "");
  // The last separator that is not the trail byte of a double-byte character.
  size_t cut = 0;
  // Goes forward from the start, since a lead byte can only be told from a trail byte in that
  // direction. In Shift-JIS a trail byte may equal the backslash. "C:\a\b.jpg" gives "C:\a\",
  // "C:b.jpg" gives "C:", and a bare name gives an empty string.
  for (size_t i = 0; i < folder.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(folder[i])) && i + 1 < folder.size()) {
      ++i;
      continue;
    }
    if (folder[i] == '\\' || folder[i] == '/' || folder[i] == ':') cut = i + 1;
  }
  return folder.substr(0, cut);
}

void WriteFolderKey(LPCSTR key, LPCSTR path) { WriteCommandKey(key, FolderOf(path).c_str()); }

int RunSaveFileDialog(ImageFileDialogRequest* request) {
  using Proc = int (*)(ImageFileDialogRequest*);
  HMODULE dialogs = LoadLibraryA("picdialogs");
  auto save = dialogs ? reinterpret_cast<Proc>(GetProcAddress(dialogs, "kqImage_GetSaveFileName"))
                      : nullptr;
  // A missing library or export gives 0, which callers handle like a dialog that was not
  // confirmed.
  return save ? save(request) : 0;
}

INT_PTR RunOverviewDialog(HWND control, int id, void* init) {
  OverviewControl* c = LiveControl(control);
  DLGPROC procedure = OverviewDialogProcedure(id);
  // The control must still be live and the id must have a procedure; otherwise the answer is -1,
  // the value DialogBoxParam itself uses for failure.
  if (!c || !procedure) return -1;
  return DialogBoxParamA(c->resourceInstance ? c->resourceInstance : ThumbgridModule(),
                         MAKEINTRESOURCEA(id), AlbumWindowOf(control), procedure,
                         reinterpret_cast<LPARAM>(init));
}

// STAND-IN until the overview dialog library is linked: no dialog procedures (the dialogs
// answer -1, as a dialog that cannot be made).
__attribute__((weak)) DLGPROC OverviewDialogProcedure(int) { return nullptr; }

void InitSaveParam(HWND control, int type, FileParam* param) {
  SaveOptions options{};
  // The size is filled in before the message so that the control receives an initialised record.
  options.size = SAVEOPTIONS_SIZE;
  SendMessageA(control, OVM_GETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&options));
  // The control's options are tried first; the general defaults for the type apply only when that
  // call answers 0.
  if (!kqImageOV_InitFileParam(type, &options, param)) DIB_InitFileParam(type, param);
}

int WriteImageFile(HWND control, HWND window, LPCSTR path, int type, const FileParam* param,
                   const BITMAPINFOHEADER* header, const BYTE* bits, UINT errorStyle) {
  // Each Retry starts over with CREATE_ALWAYS, so a partly written file is emptied before the next
  // attempt.
  for (;;) {
    // Stays -1 when the file cannot be created or the memory file cannot be allocated, so both
    // count as write errors below.
    int result = -1;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, file, 0)) {
        result = DIB_WriteFile(window, mf, type, 0, nullptr, param, header, bits);
        kqFreeFileMem(mf);
      }
      // Closing the handle may change the last error, so the value is kept across it for the error
      // box.
      const DWORD error = GetLastError();
      CloseHandle(file);
      SetLastError(error);
    }
    // The control is looked up again after the write; if it is gone, or its error mode is set, the
    // result goes back without a box. A result of 0 also returns here, so callers wanting a
    // written file must test for at least 1.
    OverviewControl* c = LiveControl(control);
    if (result >= 0 || !c || c->errorMode) return result;
    const std::string caption = std::string("書き込みエラー: ") + path;
    if (kqErrorMessageBox(AlbumWindowOf(control), GetLastError(), caption.c_str(), errorStyle,
                          nullptr) != IDRETRY)
      return result;
  }
}
