// The album shelf's command handler: every button, menu and drop command of the shelf. It
// drives open album frames by their class and title or starts the album program with a
// switch; it never edits an album itself.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "shelf.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

struct Selection {
  int albumType;
  char album[MAX_PATH + 1];
};

Selection Selected(HWND window) {
  Selection s{};
  s.albumType = SendMessageA(window, PSM_GETALBUMTYPE, 0, 0) ? 1 : 0;
  SendMessageA(window, PSM_GETSELALBUM, 0, reinterpret_cast<LPARAM>(s.album));
  return s;
}

}  // namespace

std::string ShelfQuoted(const char* text) {
  std::string out = "\"";
  size_t slashes = 0;
  for (const char* p = text; *p; ++p) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {  // a trail byte is never a backslash
      out.append(p, 2);
      ++p;
      slashes = 0;
      continue;
    }
    if (*p == '\\') {
      ++slashes;
    } else {
      if (*p == '"') out.append(slashes + 1, '\\');
      slashes = 0;
    }
    out += *p;
  }
  out.append(slashes, '\\');
  return out + "\"";
}

namespace {

void StartAlbumProgram(HWND window, int albumType, const std::string& parameters) {
  char program[MAX_PATH + 1];
  if (!ShelfJoinPath(program, sizeof program, g_shelf.installFolder,
                     albumType ? "albumapp.EXE" : "albumapp2.EXE"))
    return;
  ShellExecuteA(window, "open", program, parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

HWND ShowFrames(HWND window, const Selection& s, int viewFilter) {
  return reinterpret_cast<HWND>(SendMessageA(window, PSM_SHOWFRAMES,
                                             MAKELONG(s.albumType + 1, viewFilter),
                                             reinterpret_cast<LPARAM>(s.album)));
}

void OpenAlbum(HWND window) {
  const Selection s = Selected(window);
  if (s.album[0] && ShowFrames(window, s, 0)) return;
  StartAlbumProgram(window, s.albumType, s.album[0] ? ShelfQuoted(s.album) : "");
}

void RunFrameCommand(HWND window, const char* sw, UINT frameCommand) {
  const Selection s = Selected(window);
  std::string parameters = sw;
  if (s.album[0]) {
    if (HWND frame = ShowFrames(window, s, 1)) {
      PostMessageA(frame, WM_COMMAND, frameCommand, 0);
      return;
    }
    parameters += " " + ShelfQuoted(s.album);
  }
  StartAlbumProgram(window, s.albumType, parameters);
}

// The dropped paths into a temporary list file (each with its zero, one more at the end) and
// the album program started with it. Paths are kept at full length.
void Drop(HWND window, UINT command, HDROP drop) {
  const UINT count = drop ? DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) : 0;
  char folder[MAX_PATH + 1], list[MAX_PATH + 1];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (count && GetTempPathA(sizeof folder, folder) && GetTempFileNameA(folder, "ALB", 0, list))
    file = CreateFileA(list, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    bool failed = false;
    std::vector<char> path;
    DWORD written = 0;
    for (UINT i = 0; i < count && !failed; ++i) {
      const UINT length = DragQueryFileA(drop, i, nullptr, 0);
      if (!length) continue;
      path.assign(length + 1, 0);
      DragQueryFileA(drop, i, path.data(), length + 1);
      failed = kqWriteFile(file, path.data(), length + 1, &written, nullptr) != 1;
    }
    const char end = 0;
    failed = failed || kqWriteFile(file, &end, 1, &written, nullptr) != 1;
    CloseHandle(file);
    if (failed) {
      DeleteFileA(list);
    } else {
      const Selection s = Selected(window);
      std::string parameters = "/PASTEFILES " + ShelfQuoted(list);
      if (command == IDC_SHELF_DROPSELECTED && s.album[0]) parameters += " " + ShelfQuoted(s.album);
      StartAlbumProgram(window, s.albumType, parameters);
    }
  }
  if (drop) DragFinish(drop);
}

// The hidden control of command 259 answers the album program's path itself, so that the
// screen saver it writes copies the album program. The answer is installed as the control's
// message procedure: the screen-saver dialog asks through kqSendMsg, which calls that
// procedure, not the window procedure. Everything else goes to the control's own dispatcher.

LRESULT CALLBACK SaverControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == OVM_GETAPPMODULEPATH) {
    char path[MAX_PATH + 1];
    if (!ShelfJoinPath(path, sizeof path, g_shelf.installFolder, "albumapp.EXE")) return 0;
    // The program file is named without the ending here: the copy is made of that file.
    char bare[MAX_PATH + 1];
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES &&
        ShelfJoinPath(bare, sizeof bare, g_shelf.installFolder, "albumapp") &&
        GetFileAttributesA(bare) != INVALID_FILE_ATTRIBUTES)
      lstrcpyA(path, bare);
    if (lParam) lstrcpyA(reinterpret_cast<LPSTR>(lParam), path);
    return lstrlenA(path);
  }
  return kqImageOverView(window, message, wParam, lParam);
}

void SlideShow(HWND window, bool screenSaver) {
  const Selection s = Selected(window);
  if (!s.album[0]) return;
  RECT client;
  GetClientRect(window, &client);
  HWND control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD, 0, 0, client.right, client.bottom,
                                 window, nullptr, g_shelf.instance, nullptr);
  if (!control) return;
  if (screenSaver) kqImageOV_Subclass(control, SaverControlProc);
  if (!kqSendMsg(control, OVM_OPENALBUM, 0, reinterpret_cast<LPARAM>(s.album))) {
    DestroyWindow(control);
    return;
  }
  int types[20];
  const int count = kqImage_GetImageTypeList(20, types);
  kqSendMsg(control, OVM_SETIMAGETYPES, count, reinterpret_cast<LPARAM>(types));
  kqSendMsg(control, OVM_SETINIFILE, 0, reinterpret_cast<LPARAM>(g_shelf.iniPath));
  if (screenSaver)
    kqSendMsg(control, OVM_SETINIFILE, 1, reinterpret_cast<LPARAM>("slideprefs.INI"));
  char sound[MAX_PATH + 1];
  if (ShelfJoinPath(sound, sizeof sound, g_shelf.installFolder, "soundapp.EXE"))
    kqSendMsg(control, OVM_SETSOUNDPROGRAM, 0, reinterpret_cast<LPARAM>(sound));
  kqSendMsg(control, OVM_SETSLIDESHOWFLAGS, 1, 0);
  SendMessageA(control, WM_COMMAND, screenSaver ? 1026 : 1025, 0);
}

void DeleteAlbum(HWND window) {
  const Selection s = Selected(window);
  if (!s.album[0]) return;
  const std::string text = std::string("このファイルを削除してもいいですか？\n\n") + s.album;
  char caption[129] = "";
  GetWindowTextA(window, caption, sizeof caption);
  HICON icon = LoadIconA(g_shelf.instance, MAKEINTRESOURCEA(IDI_SHELF_DELETE));
  if (kqMessageBox(window, text.c_str(), caption, MB_YESNO | MB_ICONEXCLAMATION, icon, 0) != IDYES)
    return;
  if (!kqSHDeleteFile(window, -1, s.album, FOF_ALLOWUNDO | FOF_FILESONLY)) return;
  HWND list = reinterpret_cast<HWND>(SendMessageA(window, SDM_GETCONTROL, 0, 0));
  INT* selected = nullptr;
  if (kqSendMsg(list, OVM_GETSELCOUNT, 0, reinterpret_cast<LPARAM>(&selected)) > 0 && selected)
    kqSendMsg(list, OVM_DELETEITEMS, selected[0], 1);
}

// FRAMECMD_CLOSEALL to one frame of every process that has frames; then the shelf closes.
void CloseAll(HWND window) {
  // The frames are listed first: a frame that closes at once would end the walk.
  std::vector<HWND> frames;
  for (HWND frame = nullptr; (frame = FindWindowExA(nullptr, frame, FRAME_CLASS, nullptr));)
    frames.push_back(frame);
  std::set<DWORD> processes;
  for (HWND frame : frames) {
    DWORD process = 0;
    GetWindowThreadProcessId(frame, &process);
    if (processes.insert(process).second) PostMessageA(frame, WM_COMMAND, FRAMECMD_CLOSEALL, 0);
  }
  PostMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace

LRESULT ShelfCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return 0;
  const UINT command = LOWORD(wParam);
  switch (command) {
    case IDC_SHELF_OPEN:
    case IDC_SHELF_ADDFILES:
    case IDC_SHELF_ADDCAMERA:
    case IDC_SHELF_SCREENSAVER:
    case IDC_SHELF_SLIDESHOW:
    case IDC_SHELF_DROPSELECTED:
    case IDC_SHELF_DROPNEW:
      ShelfSetTipDelay(1000);
      break;
  }
  switch (command) {
    case IDC_SHELF_OPEN:
      OpenAlbum(window);
      break;
    case IDC_SHELF_ADDFILES:
      RunFrameCommand(window, "/CMD_ADDFILES", IDM_ADDIMAGEFILES);
      break;
    case IDC_SHELF_ADDCAMERA:
      RunFrameCommand(window, "/CMD_ADDJPEGFILES", IDM_ADDCAMERAFILES);
      break;
    case IDC_SHELF_PASTE:
      RunFrameCommand(window, "/CMD_PASTEFILES", IDM_PASTE);
      break;
    case IDC_SHELF_SCREENSAVER:
      SlideShow(window, true);
      break;
    case IDC_SHELF_SLIDESHOW:
      SlideShow(window, false);
      break;
    case IDC_SHELF_FOLDERS:
    case IDC_SHELF_SETTINGS:
      ShelfSettings(window, command == IDC_SHELF_SETTINGS);
      break;
    case IDC_SHELF_RELOAD:
      SendMessageA(window, PSM_RELOAD, 0, 0);
      break;
    case IDC_SHELF_DELETE:
      DeleteAlbum(window);
      break;
    case IDC_SHELF_CLOSEALL:
      CloseAll(window);
      break;
    case IDC_SHELF_DROPSELECTED:
    case IDC_SHELF_DROPNEW:
      Drop(window, command, reinterpret_cast<HDROP>(lParam));
      break;
  }
  return 0;
}
