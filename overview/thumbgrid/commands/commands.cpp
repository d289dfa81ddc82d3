// The command frame (the control's WM_COMMAND handler), the command registry and the services
// the command scripts share.
#include "commands.h"

#include <stdio.h>
#include <stdlib.h>

#include <array>

#include "appcore.h"
#include "basekit.h"
#include "core.h"
#include "dispatch.h"
#include "uikit.h"

namespace {

// Runs a command by looking its id up in a fixed table of script functions, which registrar
// objects fill as they are constructed. OnCommand drops the command while the process-wide flag is
// set or the control is busy, runs the script with the error mode changed around it, and then
// notifies the owner of the album window. The helpers below give scripts message boxes, owner
// notices, progress, buffers and settings; boxes and notices go through the album window if there
// is one.
constexpr UINT kFirstCommand = 1001;
constexpr UINT kLastCommand = 1094;

// A local static is built on first use, so registrars in other source files can fill it whatever
// the order of static initialisation.
std::array<OvCommand, kLastCommand - kFirstCommand + 1>& Commands() {
  static std::array<OvCommand, kLastCommand - kFirstCommand + 1> commands{};
  return commands;
}

// All controls of a process run on its one user-interface thread: a plain flag.
bool g_commandLock = false;

constexpr char kSection[] = "OVCTLENV";

LRESULT OnCommand(OverviewControl* control, HWND window, UINT, WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // The in-place editor's notifications: losing the focus ends the edit.
  if (control && control->editor && reinterpret_cast<HWND>(lParam) == control->editor) {
    // Stands before the lock and busy tests, so an edit can end while commands are held back.
    if (HIWORD(wParam) == EN_KILLFOCUS) kqSendMsg(window, OVM_EDITITEMTEXT, 2, 0);
    return 0;
  }
  if (g_commandLock || kqSendMsg(window, OVM_GETBUSY, 0, 0)) return 0;
  if (!control) return 0;
  const OvCommand script = FindCommand(id);
  if (!script) return 0;
  const LRESULT savedMode = kqSendMsg(window, OVM_SETERRORMODE, 0, 0);
  script(control, window, wParam, lParam);
  if (!LiveControl(window)) return 0;  // the command destroyed the control
  kqSendMsg(window, OVM_SETERRORMODE, static_cast<WPARAM>(savedMode), 0);
  HWND album = CommandAlbumWindow(window);
  // The sender is the control and the id is the command, while wParam below carries the album
  // window's id.
  OverviewNotify n{{window, id, OVN_COMMAND}, {}};
  kqImageOverView_SendOwner(album, WM_NOTIFY, static_cast<WPARAM>(kqGetWindowID(album)),
                            reinterpret_cast<LPARAM>(&n));
  return 0;
}

const OvRegister kCommandsHandlers{{WM_COMMAND, &OnCommand}};

}  // namespace

OvCommandRegister::OvCommandRegister(std::initializer_list<std::pair<UINT, OvCommand>> commands) {
  for (const auto& [id, script] : commands) {
    // Id 1001 is slot 0 and 1094 slot 93; a slot already filled means a clash, which ends the
    // program at once.
    if (id < kFirstCommand || id > kLastCommand || Commands()[id - kFirstCommand]) {
      fprintf(stderr, "thumbgrid: command %u registered twice or out of range\n", id);
      abort();
    }
    Commands()[id - kFirstCommand] = script;
  }
}

OvCommand FindCommand(UINT id) {
  return id >= kFirstCommand && id <= kLastCommand ? Commands()[id - kFirstCommand] : nullptr;
}

// Goes through OnCommand, so the lock, the busy test and the owner's notice apply here too.
void RunCommand(HWND control, UINT id) { kqSendMsg(control, WM_COMMAND, id, 0); }

void* DialogsProc(const char* name) { return PfFindSiblingProc("thumbgrid", name); }

void* PictureDialogsProc(const char* name) { return PfFindSiblingProc("picdialogs", name); }

// A flag and not a count: one clear lifts the lock however often it was set, for every control of
// the process.
void SetCommandLock(bool set) { g_commandLock = set; }
bool CommandLockSet() { return g_commandLock; }

CommandBuffers::CommandBuffers(HWND control)
    : control_(control),
      first_(reinterpret_cast<LPSTR>(kqSendMsg(control, OVM_GETBUFFER, 0, kSize))),
      second_(reinterpret_cast<LPSTR>(kqSendMsg(control, OVM_GETBUFFER, 1, kSize))) {}

// Size 0 gives both buffers back, so their pointers must not outlive this object.
CommandBuffers::~CommandBuffers() {
  kqSendMsg(control_, OVM_GETBUFFER, 0, 0);
  kqSendMsg(control_, OVM_GETBUFFER, 1, 0);
}

HWND CommandAlbumWindow(HWND control) {
  HWND album = reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETALBUMWINDOW, 0, 0));
  return album ? album : control;
}

namespace {

HICON LibraryIcon(int icon) {
  return icon ? LoadIconA(ThumbgridModule(), MAKEINTRESOURCEA(icon)) : nullptr;
}

}  // namespace

int CommandBox(HWND control, LPCSTR text, LPCSTR caption, UINT style, int icon) {
  HWND album = CommandAlbumWindow(control);
  CHAR title[MAX_PATH] = "";
  // Without a caption the owner's title is used. The buffer must live until the box closes,
  // because caption points into it.
  if (!caption) {
    if (HWND owner = kqImageOverView_GetOwner(album)) GetWindowTextA(owner, title, MAX_PATH);
    caption = title;
  }
  return kqMessageBox(album, text, caption, style, LibraryIcon(icon), nullptr);
}

int CommandDialogBox(HWND control, int dialog, LPCSTR text, LPCSTR caption, UINT style, int icon) {
  const MessageBoxTemplate templ{ThumbgridModule(), MAKEINTRESOURCEA(dialog), 257, 256};
  return kqMessageBox(CommandAlbumWindow(control), text, caption, style, LibraryIcon(icon), &templ);
}

bool EscapeStops(HWND view) {
  // Asks only after a cancel was noted; any answer but yes lets the work go on.
  if (!kqSendMsg(view, OVM_GETCANCEL, 0, 0)) return false;
  return kqMessageBox(CommandAlbumWindow(view), "ＥＳＣキーが押されました。\n処理を中止しますか？",
                      "中止の確認", 0x34, nullptr, nullptr) == IDYES;
}

void ReportProgress(HWND view, int kind, int state, int current, int total) {
  // Lives on the stack, so a receiver must not keep the pointer after the message returns.
  ProgressState progress{state, current, total};
  kqSendMsg(view, RegisteredMessageId(RM_PROGRESS), static_cast<WPARAM>(kind),
            reinterpret_cast<LPARAM>(&progress));
}

void NotifyAlbumOwner(HWND control, UINT code, HWND from) {
  HWND album = CommandAlbumWindow(control);
  OverviewNotify n{{from ? from : control, static_cast<UINT_PTR>(kqGetWindowID(album)), code}, {}};
  kqImageOverView_SendOwner(album, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

// The record's first lock word is the active word (OVM_SETDEMOLOCK's low word), the second
// the lock's flag bits (its high word).
bool PopupsLocked(const OverviewControl* control) {
  return control->demoLock.flags && (control->demoLock.value & 0x100);
}

void ShowCommandCursor(HWND control, int cursor) {
  // A null handle is skipped, since SetCursor would then remove the cursor from the screen.
  if (HCURSOR handle = reinterpret_cast<HCURSOR>(kqSendMsg(control, OVM_GETCURSOR, cursor, 0)))
    SetCursor(handle);
}

void ResumeBuilderAtView(OverviewControl* control) {
  // With 12 as the first entry the position becomes 11, with 0 it becomes -1.
  if (control->tooltipItems && control->tooltipCount > 0)
    control->workers.builderPosition = control->tooltipItems[0] - 1;
}

bool ReadCommandKey(LPCSTR key, LPCSTR fallback, LPSTR out, int size) {
  LPCSTR ini = IPI_GetIniFile();
  // Without a settings file `out` stays untouched; a missing key still returns true, with the
  // fallback in `out`.
  if (!ini || !*ini) return false;
  GetPrivateProfileStringA(kSection, key, fallback, out, static_cast<DWORD>(size), ini);
  return true;
}

bool WriteCommandKey(LPCSTR key, LPCSTR value) {
  LPCSTR ini = IPI_GetIniFile();
  if (!ini || !*ini) return false;
  return WritePrivateProfileStringA(kSection, key, value, ini) != FALSE;
}

void FolderOfPath(LPCSTR path, LPSTR out) {
  // `out` must hold MAX_PATH characters; longer paths are cut off.
  lstrcpynA(out, path, MAX_PATH);
  LPSTR cut = out;
  // CharNextA steps over double-byte characters, whose second byte can equal a backslash. The
  // separator is kept: "pics\a.jpg" gives "pics\", and a bare file name gives an empty string.
  for (LPSTR p = out; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/') cut = p + 1;
  *cut = 0;
}
