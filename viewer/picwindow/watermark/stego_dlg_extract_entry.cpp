// kqStego_ExtractUI: extracts a picture's hidden items, runs the extract dialog and opens the
// chosen items: a picture in a new watermark viewer frame or through the given program, any
// other data item through `scratchrun`, the shell's "open" or the open-with chooser.
// Executable content is never opened: it is saved only, or skipped with a word to the user.
// Items opened from memory are written into a new private folder of this call.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>
#include <string>

#include "appcore.h"
#include "basekit.h"
#include "picsource.h"
#include "picwindow_stego.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "uikit.h"

namespace {

// Takes a picture from hidden payload to opened items in one call. kqStego_ExtractUI reads title,
// palette and background from the calling window, obtains the password, extracts and parses the
// payload, and runs ExtractDlgProc on a parameter block held on its stack. The dialog returns the
// action, folder and chosen indices; the first two are kept for the next call under
// rememberedLock. OpenItem then decides for each chosen item between a viewer frame and Launch,
// sharing one temporary folder and one anchor window across the loop. The parsed list must outlive
// that loop, and the payload is either handed to the caller or freed.
constexpr char kDefaultTitle[] = "透かしの抽出";

// The action and folder the dialog returned last.
std::mutex rememberedLock;
INT rememberedAction = EXTRACT_OPEN;
// An empty string means that no folder has been remembered, which sends StartFolder to the ini
// file.
char rememberedFolder[MAX_PATH + 1] = {};

// What the calling window tells about the source.
struct Source {
  // The initial values stay in force when the window has no view control, or when its frame has no
  // title.
  HWND window = nullptr, view = nullptr;
  std::string title = kDefaultTitle;
  HPALETTE palette = nullptr;
  COLORREF background = GetSysColor(COLOR_WINDOW);
  std::string fileName;
};

Source SourceOf(HWND window) {
  Source s;
  s.window = window;
  s.view = FindViewControl(window);
  if (!s.view) return s;
  HWND frame = (HWND)SendMessageA(s.view, IVM_GETFRAMEWND, 0, 0);
  char text[257] = {};
  if (frame) GetWindowTextA(frame, text, sizeof text);
  if (text[0]) s.title = text;
  SendMessageA(s.view, IVM_GETPALETTE, 0, (LPARAM)&s.palette);
  s.background = (COLORREF)SendMessageA(s.view, IVM_GETCOLOR, 0, 0);
  char name[128] = {};
  // wParam carries the buffer size; the zeroed buffer leaves an empty name if nothing is written.
  if (frame) SendMessageA(frame, IVM_GETFILENAME, sizeof name, (LPARAM)name);
  s.fileName = name;
  return s;
}

// A new folder of this call's own under the temporary folder (mode 0700), in the suite's form
// with a trailing backslash; empty when none could be made.
std::string PrivateTempFolder() {
  char temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof temp, temp);
  char linux[4096];
  // GetTempPathA returns the needed size when the buffer is too small, so a result of sizeof temp
  // or more is a failure, as is 0.
  if (n == 0 || n >= sizeof temp || !PfToLinuxPath(temp, linux, sizeof linux - 16)) return {};
  std::string pattern = std::string(linux) + "/THVXXXXXX";  // mkdtemp: exclusive, 0700
  // mkdtemp replaces the six X characters in the string itself, so pattern holds the real folder
  // name afterwards.
  if (!mkdtemp(pattern.data())) return {};
  char suite[MAX_PATH + 1];
  const DWORD m = PfFromLinuxPath(pattern.c_str(), suite, sizeof suite);
  if (m == 0 || m >= sizeof suite) return {};
  // The trailing backslash lets OpenItem append the item name directly.
  return std::string(suite) + "\\";
}

// Quotes keep a path with spaces together as one argument.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Opens a file: ShellExecute as the action asks, the open-with chooser when that fails.
void Launch(HWND window, int action, bool handOver, const char* program, const std::string& path) {
  // Saved files go straight to the program or to the shell's "open"; files written from memory go
  // to scratchrun.exe, with the program as first argument if there is one. For program C:\v.exe
  // and file D:\a b.bmp the arguments are "C:\v.exe" "D:\a b.bmp".
  INT_PTR started;
  if (action == EXTRACT_SAVEOPEN)
    started = handOver ? (INT_PTR)ShellExecuteA(window, nullptr, program, Quoted(path).c_str(),
                                                nullptr, SW_SHOWNORMAL)
                       : (INT_PTR)ShellExecuteA(window, "open", path.c_str(), nullptr, nullptr,
                                                SW_SHOWNORMAL);
  else
    started = (INT_PTR)ShellExecuteA(
        window, nullptr, "scratchrun.exe",
        (handOver ? Quoted(program) + " " + Quoted(path) : Quoted(path)).c_str(), nullptr,
        SW_SHOWNORMAL);
  // ShellExecuteA signals success by a value above 32; 32 and below are error codes.
  if (started <= 32) PfOpenWithChooser(window, path.c_str());
}

// Shows a picture item in a new watermark viewer frame placed after the anchor.
void ShowInFrame(const Source& src, HWND* anchor, const std::string& fileName, int type,
                 BITMAPINFOHEADER* header, BYTE* bits, int readResult) {
  RECT r{};
  const int frameW = GetSystemMetrics(SM_CXFRAME), frameH = GetSystemMetrics(SM_CYFRAME),
            caption = GetSystemMetrics(SM_CYCAPTION);
  int x, y, w, h;
  // The new frame takes the anchor's size and is shifted by frame plus caption: an anchor at left
  // 100 with a frame of 4 and a caption of 20 gives x = 124.
  if (*anchor && GetWindowRect(*anchor, &r)) {
    w = r.right - r.left;
    h = r.bottom - r.top;
    x = r.left + frameW + caption;
    y = r.top + frameH + caption;
  } else {
    // Without an anchor the frame gets half the full-screen size at a quarter offset: a width of
    // 1920 gives w = 960 and x = 480.
    w = GetSystemMetrics(SM_CXFULLSCREEN) / 2;
    h = GetSystemMetrics(SM_CYFULLSCREEN) / 2;
    x = w / 2;
    y = h / 2;
  }
  HWND frame =
      CreateWindowExA(0, WATERMARKVIEWSDI_CLASS, src.fileName.c_str(), WS_OVERLAPPEDWINDOW | 8, x,
                      y, w, h, nullptr, nullptr, ViewModule(), nullptr);
  // On failure the anchor stays as it was; on success the next picture is cascaded from this
  // frame.
  if (!frame) return;
  *anchor = frame;
  if (src.palette) SendMessageA(frame, IVM_SETPALETTE, 0, (LPARAM)src.palette);
  ShowWindow(frame, SW_SHOWNORMAL);
  // The structure borrows the name, header and bits. SendMessageA returns after the frame has
  // handled the message, and OpenItem frees the bitmap soon after that.
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileType = type;
  info.readType = type;
  info.fileName = const_cast<LPSTR>(fileName.c_str());
  info.sourceKind = VIEWSOURCE_DIB;
  info.source = header;
  info.sourceBits = bits;
  info.bitCount = readResult;
  SendMessageA(frame, IVM_OPENIMAGE, 0, (LPARAM)&info);
}

// Opens one chosen item.
void OpenItem(const Source& src, const char* program, const ExtractDialogParam& p, int index,
              const std::string& name, std::string* tempFolder, HWND* anchor) {
  const StegoFileInfo& item = p.list.items[index];
  INT type = 0;
  if (kqStego_GetFileName(index, &p.list, &type, nullptr) <= 0) return;
  // This test stands before both ways of opening, so neither the viewer nor Launch is reached for
  // such an item. With EXTRACT_SAVEOPEN it returns without a message.
  if (kqStego_IsExecutableItem(item.type, name.c_str(), item.dataLength, item.data)) {
    // Saved only (EXTRACT_SAVEOPEN wrote it); never opened or run.
    if (p.action == EXTRACT_OPEN)
      kqMessageBox(src.window,
                   ("このファイルは実行ファイルのため、開きませんでした。\n\n" + name).c_str(),
                   src.title.c_str(), 0x30, nullptr, nullptr);
    return;
  }
  // Types 1 to 99 are treated as pictures. A program is used for those alone, so handOver stays
  // false for other items even when a program is given.
  const bool picture = type >= 1 && type <= 99;
  const bool handOver = picture && program && *program;
  // A picture with neither a program nor a view control falls through to the file route below.
  if (picture && !handOver && src.view) {
    BYTE* block = (BYTE*)item.data;
    MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &block, item.dataLength);
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    // If no memory file could be made, read is 0 and no frame is shown, the same as for a picture
    // that cannot be decoded.
    const int read = file ? kqImage_ReadFile(nullptr, type, type, file, 0, 0, nullptr, nullptr,
                                             src.background, &header, &bits)
                          : 0;
    if (file) kqFreeFileMem(file);
    if (read > 0) {
      // A saved picture is shown under its full path, one opened from memory under its bare name.
      const std::string shown =
          p.action == EXTRACT_SAVEOPEN ? std::string(p.folder) + "\\" + name : name;
      ShowInFrame(src, anchor, shown, type, header, bits, read);
    }
    // Runs after a failed read too, so whatever the reader left in the two pointers is released.
    DIB_Free(header, bits);
    return;
  }
  std::string path;
  if (p.action == EXTRACT_OPEN) {
    // The folder is created for the first item that needs it and kept in the caller's string, so
    // later items share it. If creation fails, this item is skipped and the next one tries again.
    if (tempFolder->empty()) *tempFolder = PrivateTempFolder();
    if (tempFolder->empty()) return;
    path = *tempFolder + name;
    if (path.size() >= MAX_PATH) {
      kqErrorMessageBox(src.window, ERROR_FILENAME_EXCED_RANGE, path.c_str(), 0x30, nullptr);
      return;
    }
    const void* data = item.data ? item.data : "";
    while (kqStego_SaveDecodeData((DWORD)type, path.c_str(), item.dataLength, data) != 1)
      if (kqErrorMessageBox(src.window, GetLastError(), path.c_str(), 0x35, nullptr) != IDRETRY)
        return;
    // The attributes follow the write because a read-only file could not be written again by a
    // retry.
    SetFileAttributesA(path.c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY);
  } else {
    path = std::string(p.folder) + "\\" + name;
  }
  // An item the user declined to save, or whose write failed, may have no file. Requiring 1 also
  // rules out a folder, which ConfirmFolder recognises by 2.
  if (path.size() >= MAX_PATH || kqFileExist(path.data()) != 1) return;
  Launch(src.window, p.action, handOver, program, path);
}

// The remembered folder, or the ini file's when none is remembered yet.
std::string StartFolder() {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(rememberedLock);
    folder = rememberedFolder;
  }
  // The remembered folder comes first, then IVCTLENV, then OVCTLENV; each is consulted just when
  // the previous one was empty.
  if (folder.empty()) folder = stegodlg::IniText("IVCTLENV", "SavePath");
  if (folder.empty()) folder = stegodlg::IniText("OVCTLENV", "SaveItemPath");
  // Two zero bytes are added as room for kqModifyFolder, which works in place. Returning c_str()
  // ends the result at the first zero and drops the padding.
  folder.resize(folder.size() + 2);
  kqModifyFolder(folder.data(), 0);
  return folder.c_str();
}

}  // namespace

// Returns 1 once the dialog has been run, even if it was cancelled; 2 when the user declines a
// partial extraction; -1 for bad arguments or no readable items. A password dialog result other
// than 1 is passed through.
PF_EXTERN_C PF_API int kqStego_ExtractUI(HWND window, LPCSTR program, BITMAPINFOHEADER* header,
                                         void* bits, DWORD passwordLength, LPCSTR password,
                                         void** stream, DWORD* streamLength) try {
  // The outputs are cleared before the arguments are checked, so an early return leaves them null
  // and 0.
  if (stream) *stream = nullptr;
  if (streamLength) *streamLength = 0;
  if ((stream && !streamLength) || !header || !bits) return -1;
  LoadLibraryA("controlkit");  // the item list's window class
  const Source src = SourceOf(window);
  LPSTR asked = nullptr;
  // Also selects the failure text below: a password error is mentioned just when the caller
  // supplied the password.
  const bool ask = passwordLength == 0;
  if (ask) {
    const int got = kqStego_GetPassWordUI(window, 0, header, (BYTE*)bits, &passwordLength, &asked);
    if (got != 1) return got;
    password = asked;
  }
  BYTE* payload = nullptr;
  const int length =
      ExtractInView(window, header, (const BYTE*)bits, passwordLength, password, &payload);
  // password may point to this buffer, so it must not be used from this point on.
  kqFree(asked);
  ExtractDialogParam p{sizeof(ExtractDialogParam)};
  p.view = src.view;
  const int read = length > 0 ? kqStego_GetFileHeader(payload, (DWORD)length, &p.list) : 0;
  int result = 1;
  if (read <= 0) {
    kqMessageBox(
        window,
        ask ? "透かしデータが抽出できません。\n錯乱イメージが加工されている可能性があります。"
            : "透かしデータが抽出できません。\nパスワードエラーまたは錯乱イメージが加工さ"
              "れている可能性があります。",
        src.title.c_str(), 0x30, nullptr, nullptr);
    result = -1;
  } else if (read == 2 &&
             kqMessageBox(
                 window, "透かしデータが途中までしか抽出できませんでした。\n処理を続けますか？",
                 src.title.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr, nullptr) != IDYES) {
    result = 2;
  } else {
    {
      // The lock ends with this block because StartFolder takes the same non-recursive mutex, and
      // it must not be held while the modal dialog runs.
      std::lock_guard<std::mutex> lock(rememberedLock);
      p.action = rememberedAction;
    }
    lstrcpynA(p.folder, StartFolder().c_str(), sizeof p.folder);
    if (DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_STEGOEXTRACT), window, ExtractDlgProc,
                        (LPARAM)&p) == IDOK) {
      {
        std::lock_guard<std::mutex> lock(rememberedLock);
        rememberedAction = p.action;
        // With EXTRACT_OPEN the dialog does not read the folder field back, so the starting folder
        // is what gets remembered.
        lstrcpynA(rememberedFolder, p.folder, sizeof rememberedFolder);
      }
      if (p.action != EXTRACT_SAVE) {
        HWND anchor = window ? kqGetOverlappedWindow(window) : nullptr;
        std::string tempFolder;
        // These are the names the dialog saved under, so folder plus name leads to the file it
        // wrote.
        const std::vector<std::string> names = stegodlg::ItemNames(p.list);
        for (int k = 0; k < p.selectedCount; ++k)
          OpenItem(src, program, p, p.selected[k], names[(size_t)p.selected[k]], &tempFolder,
                   &anchor);
      }
    }
  }
  kqStego_FreeFileHeader(&p.list);
  kqFree(p.selected);
  // With result 1 the payload passes to a caller that asked for it, even after a cancelled dialog;
  // otherwise it is freed.
  if (result == 1 && stream) {
    *stream = payload;
    *streamLength = (DWORD)length;
  } else {
    kqFree(payload);
  }
  return result;
}
PF_BOUNDARY(-1)
