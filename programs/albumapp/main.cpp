// albumapp and albumapp2: the outside album programs, stood in for here. albumapp opens
// overview frames, albumapp2 album frames (style 0x8000). The first start creates the first
// frame of its process and opens what its command line names; a further start hands the list
// to the running copy through the frames' hand-over mapping and FRAMECMD_NEWWINDOW, then gives the
// switch's command to the frame that command created.
//
//   albumapp [album]                          open the album (a new one without it)
//   albumapp /CMD_ADDFILES [album]            ... and add image files (1006)
//   albumapp /CMD_ADDJPEGFILES [album]        ... and add camera files (1028)
//   albumapp /CMD_PASTEFILES [album]          ... and paste files (1062)
//   albumapp /PASTEFILES <list file> [album]  add the list file's files (read, then deleted)
//   albumapp /kq <window> <ini>               the screen saver's preview: the slide show of the
//                                             ini's album as a child of the window (decimal)
//   albumapp /s                               as a screen saver: the full-screen slide show of
//                                             the album of the program's screen-saver settings
//   albumapp /c                               as a screen saver: its settings dialog
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "albumwindow.h"
#include "appcore.h"
#include "list_file.h"
#include "picdialogs.h"
#include "platform/program_entry.h"
#include "thumbgrid.h"

#ifndef ALBUMAPP_STYLE
#define ALBUMAPP_STYLE 0
#endif

// The program's own texts: the name of the screen saver made from it (1) and the file name of
// the desktop wallpaper it writes into the Windows folder (2).
#if ALBUMAPP_STYLE
const PF_STRING_ENTRY kProgramStrings[] = {{1, "Pictavoｱﾙﾊﾞﾑ"}, {2, "PictavoAlbum.BMP"}};
#else
const PF_STRING_ENTRY kProgramStrings[] = {{1, "Pictavo"}, {2, "Pictavo.BMP"}};
#endif
PF_STRING_TABLE(kProgramStrings);

namespace {

// How long a start waits for an earlier start's hand-over to be taken.
constexpr DWORD kHandOverWait = 60000;

constexpr char kTitle[] = " - albumapp";
// The frames' own ini (frame_create.cpp), whose screen-saver section a made screen saver reads.
constexpr char kOwnIni[] = "slideprefs.INI";

struct Request {
  UINT command = 0;  // the frame command of a /CMD_ switch
  std::string listFile;
  std::string album;
  HWND previewWindow = nullptr;  // /kq
  std::string previewIni;
  UINT saverCommand = 0;  // /s: IDM_SLIDESHOW, /c: IDM_SCREENSAVER
};

// Whether the argument is the switch (letter case aside).
bool IsSwitch(const std::string& arg, const char* name) {
  return lstrcmpiA(arg.c_str(), name) == 0;
}

// The switches and paths of the command line, split by the platform's rules.
Request Parse(LPCSTR commandLine) {
  Request r;
  FileNameList list{};
  if (!kqImage_GetFileName(GETFILENAME_COMMANDLINE, nullptr, commandLine ? commandLine : "", &list))
    return r;
  std::vector<std::string> args(list.names, list.names + list.count);
  kqImage_FreeFileName(&list);
  size_t at = 0;
  if (at < args.size()) {
    const std::string& sw = args[at];
    if (IsSwitch(sw, "/CMD_ADDFILES"))
      r.command = IDM_ADDIMAGEFILES, ++at;
    else if (IsSwitch(sw, "/CMD_ADDJPEGFILES"))
      r.command = IDM_ADDCAMERAFILES, ++at;
    else if (IsSwitch(sw, "/CMD_PASTEFILES"))
      r.command = IDM_PASTE, ++at;
    else if (IsSwitch(sw, "/PASTEFILES") && at + 1 < args.size())
      r.listFile = args[at + 1], at += 2;
    else if (IsSwitch(sw, "/s") || IsSwitch(sw, "/c")) {
      r.saverCommand = IsSwitch(sw, "/s") ? IDM_SLIDESHOW : IDM_SCREENSAVER;
      return r;
    } else if (IsSwitch(sw, "/kq") && at + 2 < args.size()) {
      char* end = nullptr;
      const unsigned long window = strtoul(args[at + 1].c_str(), &end, 10);
      if (*end == '\0' && window)
        r.previewWindow = reinterpret_cast<HWND>(static_cast<UINT_PTR>(window));
      r.previewIni = args[at + 2];
      return r;
    }
  }
  if (at < args.size()) r.album = args[at];
  return r;
}

// The files of a list file (each name ended by a zero, a zero at the end); the file is deleted.
std::vector<std::string> ReadList(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read) bytes.append(chunk, read);
  CloseHandle(file);
  DeleteFileA(path.c_str());
  return SplitListFile(bytes.data(), bytes.size());
}

LRESULT AddFiles(HWND control, const std::vector<std::string>& files, WPARAM options) {
  if (files.empty()) return 0;
  std::vector<char*> names;
  for (const std::string& f : files) names.push_back(const_cast<char*>(f.c_str()));
  return kqSendMsg(control, OVM_ADDFILES, (names.size() & 0xFFFF) | options,
                   reinterpret_cast<LPARAM>(names.data()));
}

// Opens the album in the frame's control, adds the list's files, gives the switch's command.
void Apply(HWND frame, const Request& r) {
  HWND control = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
  if (!control) return;
  if (!r.album.empty()) AddFiles(control, {r.album}, static_cast<WPARAM>(0x1FF) << 16);
  if (!r.listFile.empty()) AddFiles(control, ReadList(r.listFile), 0);
  if (r.command) PostMessageA(frame, WM_COMMAND, r.command, 0);
}

// A running copy of this program's kind: the album goes through the mapping and FRAMECMD_NEWWINDOW.
// (A /PASTEFILES start always opens a frame of its own.)
bool HandOver(const Request& r) {
  HWND frame = nullptr;
  while ((frame = FindWindowExA(nullptr, frame, FRAME_CLASS, nullptr)) != nullptr)
    if ((GetWindowLongA(frame, GWL_STYLE) & 0x8000) == ALBUMAPP_STYLE) break;
  if (!frame) return false;
  std::string text;
  if (!r.album.empty()) text = "\"" + r.album + "\"";
  char name[MAX_PATH] = "";
  if (!SendMessageA(frame, SDM_GETINITFILENAME, sizeof name, reinterpret_cast<LPARAM>(name)) ||
      !name[0])
    lstrcpyA(name, "kqOverViewInitFile");  // the frames' default (the answer of another process)
  // Every start hands over through the same name. While an earlier start's hand-over is still
  // being taken (the running copy holds it behind the box of an album it could not read whole),
  // the name is taken and its text is that start's, already read: wait for the name to be free.
  // When it stays taken, or no mapping can be had, this start opens a frame of its own rather
  // than have the running copy open an empty one.
  HANDLE mapping = nullptr;
  if (!text.empty()) {
    const DWORD began = GetTickCount();
    for (;;) {
      mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   static_cast<DWORD>(text.size() + 1), name);
      if (!mapping) return false;
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
      CloseHandle(mapping);
      if (GetTickCount() - began > kHandOverWait || !IsWindow(frame)) return false;
      Sleep(100);
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (!view) {
      CloseHandle(mapping);
      return false;
    }
    memcpy(view, text.c_str(), text.size() + 1);
    FlushViewOfFile(view, 0);
    UnmapViewOfFile(view);
  }
  SendMessageA(frame, WM_COMMAND, FRAMECMD_NEWWINDOW, 0);
  if (mapping) CloseHandle(mapping);
  HWND created = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETLASTWINDOW, 0, 0));
  if (created && r.command) PostMessageA(created, WM_COMMAND, r.command, 0);
  return true;
}

// The first frame placed where the last frame of its mode was when it closed. The frames write
// their placement into the design's ini as they close and place the frames they create from it;
// the first one of a process is this program's to place, by the same rules: a missing place
// stays the system's choice, an album frame keeps the size fitted to its album design, and the
// window is moved left and up to end inside the maximized area, but not beyond its top left.
void Place(HWND frame) {
  const auto* design =
      reinterpret_cast<const FrameDesign*>(SendMessageA(frame, SDM_GETDESIGNDATA, 0, 0));
  if (!design || !design->iniFile) return;
  const bool album = ALBUMAPP_STYLE != 0;
  LPCSTR section = album ? "OVALBPOS" : "OVSDIPOS";
  auto read = [&](LPCSTR key) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, CW_USEDEFAULT, design->iniFile));
  };
  const int x = read("SDIPos.x"), y = read("SDIPos.y"), cx = read("SDIPos.cx"),
            cy = read("SDIPos.cy");
  if (x == CW_USEDEFAULT && y == CW_USEDEFAULT && cx == CW_USEDEFAULT && cy == CW_USEDEFAULT)
    return;
  RECT now{};
  GetWindowRect(frame, &now);
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  int w = now.right - now.left, h = now.bottom - now.top;
  if (!album) {
    w = std::min(cx == CW_USEDEFAULT || cx < 0 ? 600 : cx, maxW);
    h = std::min(cy == CW_USEDEFAULT || cy < 0 ? 500 : cy, maxH);
  }
  int left = x == CW_USEDEFAULT ? now.left : x, top = y == CW_USEDEFAULT ? now.top : y;
  if (left + w > maxW) left = std::max(0, maxW - w);
  if (top + h > maxH) top = std::max(0, maxH - h);
  SetWindowPos(frame, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

int RunLoop() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// The screen saver: a hidden control in the screen-saver style (0x1000) with the ini as its own
// runs the command (the slide show of the ini's album, or the screen saver's settings dialog);
// the loop ends with the show or the dialog, or at once when the album or the show cannot be had.
// The preview's show is a child of its window.
int ScreenSaver(HINSTANCE instance, UINT command, LPCSTR ini, HWND previewWindow) {
  IPI_Initialize(0);
  HWND control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP | 0x1000, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, nullptr);
  int status = 1;
  if (control) {
    // The program's instance: its texts name the screen saver, its file is the screen saver.
    kqSendMsg(control, OVM_SETAPPINSTANCE, 0, reinterpret_cast<LPARAM>(instance));
    kqSendMsg(control, OVM_SETINIFILE, 1, reinterpret_cast<LPARAM>(ini));
    if (previewWindow)
      kqSendMsg(control, OVM_SETPREVIEWPARENT, 0, reinterpret_cast<LPARAM>(previewWindow));
    PostMessageA(control, WM_COMMAND, command, 0);
    status = RunLoop();
    DestroyWindow(control);
  }
  IPI_Exit();
  return status;
}

int Preview(HINSTANCE instance, const Request& r) {
  if (!r.previewWindow || r.previewIni.empty()) return 1;
  return ScreenSaver(instance, IDM_SLIDESHOW, r.previewIni.c_str(), r.previewWindow);
}

int WINAPI AlbumAppMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  const Request request = Parse(commandLine);
  if (!request.previewIni.empty()) return Preview(instance, request);
  // The screen saver's settings are in the frames' own ini, where the creation put them.
  if (request.saverCommand) return ScreenSaver(instance, request.saverCommand, kOwnIni, nullptr);
  if (request.listFile.empty() && HandOver(request)) return 0;
  IPI_Initialize(0);
  HWND frame = CreateWindowExA(WS_EX_ACCEPTFILES, FRAME_CLASS, kTitle,
                               WS_OVERLAPPEDWINDOW | ALBUMAPP_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!frame) {
    IPI_Exit();
    return 1;
  }
  // The program's instance: its file is what a screen saver made from a frame copies, and its
  // texts name that screen saver and the wallpaper (the frames hand it to every control).
  SendMessageA(frame, OVM_SETAPPINSTANCE, 0, reinterpret_cast<LPARAM>(instance));
  Place(frame);
  ShowWindow(frame, showCommand);
  UpdateWindow(frame);
  Apply(frame, request);
  const int status = RunLoop();
  IPI_Exit();
  return status;
}

}  // namespace

PF_WINMAIN(AlbumAppMain)
