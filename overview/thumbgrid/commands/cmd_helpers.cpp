// Helpers the exporting, adding and slide-show commands share: the common save dialog, the
// overview dialogs, writing image files.
#include "core.h"
#include "export.h"
#include "formatrouter.h"
#include "uikit.h"

// The dialog entry is looked up by name on each call; when it cannot be found the result is 0.
int RunSaveFileDialog(ImageFileDialogRequest* request) {
  auto save = reinterpret_cast<ImageFileDialogProc>(PictureDialogsProc("kqImage_GetSaveFileName"));
  return save ? save(request) : 0;
}

// Gives -1 without a live control or the named procedure, the value DialogBoxParam itself uses for
// failure. The dialog gets init as the lParam of WM_INITDIALOG.
INT_PTR RunOverviewDialog(HWND control, int id, const char* procedure, void* init) {
  OverviewControl* c = LiveControl(control);
  auto proc = reinterpret_cast<DLGPROC>(DialogsProc(procedure));
  if (!c || !proc) return -1;
  return DialogBoxParamA(c->resourceInstance, MAKEINTRESOURCEA(id), CommandAlbumWindow(control),
                         proc, reinterpret_cast<LPARAM>(init));
}

// Starts from the save options the control holds, and falls back to the type's defaults when these
// cannot fill the param.
void InitSaveParam(HWND control, int type, FileParam* param) {
  SaveOptions options{};
  options.size = SAVEOPTIONS_SIZE;
  kqSendMsg(control, OVM_GETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&options));
  if (!kqImageOV_InitFileParam(type, &options, param)) DIB_InitFileParam(type, param);
}

// Writes into memory first and replaces the file only on a positive result, so a failed write
// leaves the old file alone.
int WriteFileReplacing(LPCSTR path, const std::function<int(MemFile*)>& write) {
  BYTE* block = nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  if (!file) return -1;
  int result = write(file);
  // Kept at once, since the clean-up calls can change the last error; it is set again before
  // returning.
  DWORD error = GetLastError();
  // The size must be read before the memory file goes; its block outlives it and is freed
  // separately.
  const DWORD size = kqGetFileSizeMem(file, nullptr);
  kqFreeFileMem(file);
  if (result > 0 && !PfReplaceFileContents(path, block, size, TRUE)) {
    result = -1;
    error = GetLastError();
  }
  kqFree(block);
  SetLastError(error);
  return result;
}

int WriteImageFile(HWND control, HWND window, LPCSTR path, int type, const FileParam* param,
                   const BITMAPINFOHEADER* header, const BYTE* bits, UINT errorStyle) {
  for (;;) {
    const int result = WriteFileReplacing(path, [&](MemFile* mf) {
      return DIB_WriteFile(window, mf, type, 0, nullptr, param, header, bits);
    });
    const DWORD error = GetLastError();
    OverviewControl* c = LiveControl(control);
    // Only a negative result asks the user, and only while the control lives with errorMode off.
    if (result >= 0 || !c || c->errorMode) return result;
    const std::string caption = std::string("書き込みエラー: ") + path;
    HWND owner = CommandAlbumWindow(control);
    if (kqErrorMessageBox(owner, error, caption.c_str(), errorStyle, nullptr) != IDRETRY)
      return result;
  }
}
