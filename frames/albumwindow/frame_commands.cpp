// The frames' command handler: window commands, new frames with the handed-over file list,
// design, settings and version dialogs, help, program starts, recent files, the window list
// and plug-in commands; every other command goes to the frame's control.
#include <cstdio>
#include <string>
#include <vector>

#include "frame_text.h"
#include "uikit.h"

#include "frame_internal.h"

namespace albumwindow {
namespace {

// Goes through a message, so it works for another frame's handle as well as the caller's own. The
// answer can be null, and callers test it before they send anything on.
HWND Control(HWND frame) {
  return reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
}

// A null view counts as unmodified, so callers need no test of their own.
bool Modified(HWND view) { return view && kqSendMsg(view, OVM_GETMODIFIED, 0, 0) != 0; }

// Serves the three commands for new frames. The hand-over is read by the name the frame gives, the
// same name RecentFile writes under. That is how a recent file reaches the new window without a
// parameter of its own.
void NewFrame(HWND frame, int id) {
  char name[MAX_PATH] = {};
  SendMessageA(frame, SDM_GETINITFILENAME, sizeof name, reinterpret_cast<LPARAM>(name));
  FileNameList list{};
  ReadHandOver(name, &list);
  // The pair selects the kind: NEWWINDOW sends (0, 0), NEWOVERVIEW (1, 0) and NEWALBUM (1,
  // FRAME_ALBUM_STYLE).
  WPARAM wParam = id == FRAMECMD_NEWWINDOW ? 0 : 1;
  LPARAM lParam = id == FRAMECMD_NEWALBUM ? FRAME_ALBUM_STYLE : 0;
  HWND created = reinterpret_cast<HWND>(SendMessageA(frame, SDM_NEWWINDOW, wParam, lParam));
  if (created != nullptr) {
    ShowWindow(created, SW_SHOWNORMAL);
    SetForegroundWindow(created);
    const FrameDesign* design = DesignOf(frame);
    HWND control = Control(created);
    if (list.count > 0 && control != nullptr) {
      // The high word carries the duplicate check in its low byte plus 0x100, the low word carries
      // the number of names. With DupCheck 1 and three files wParam is 0x01010003; without a
      // design it is 0x01000003. The 0xFF mask and LOWORD keep the parts from running into each
      // other.
      const WPARAM options = ((design ? design->DupCheck & 0xFF : 0) + 0x100) << 16;
      kqSendMsg(control, OVM_ADDFILES, WPARAM(LOWORD(list.count)) | options,
                reinterpret_cast<LPARAM>(list.names));
    }
  }
  // Reached on each path, also when no window was created or the list is empty.
  FreeFileNames(&list);
}

// FRAMECMD_SAVECLOSE and FRAMECMD_SAVEALLCLOSE: the save command, then WM_CLOSE when the album is
// no longer modified.
void SaveAndClose(HWND frame, HWND view) {
  if (view == nullptr) return;
  SendMessageA(view, WM_COMMAND, IDM_SAVEALBUM, 0);
  // The save is sent synchronously, so this test sees its outcome. A save that failed or was
  // cancelled leaves the album modified, and the frame stays open.
  if (!Modified(view)) SendMessageA(frame, WM_CLOSE, 0, 0);
}

void Arrange(int id) {
  std::vector<HWND> frames = EnumFrames(0x01010002);
  const int n = int(frames.size());
  // Besides having nothing to arrange, an empty list would make the tiling below divide by zero.
  if (n == 0) return;
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  HWND after = HWND_TOP;
  for (int i = 0; i < n; ++i) {
    HWND w = frames[size_t(i)];
    if (!IsWindowVisible(w)) ShowWindow(w, SW_SHOW);
    // A maximized window has to be restored first, or it would keep its maximized state at the new
    // position and size.
    if (IsZoomed(w)) ShowWindow(w, SW_RESTORE);
    int x = 0, y = 0, cx, cy;
    if (id == FRAMECMD_CASCADE) {
      // Each window gets 70% of the maximized width and 80% of the height, moved right and down by
      // a caption plus a border per index. With a caption of 23 and borders of 4, the third window
      // (i = 2) stands at 54, 54.
      cx = int(0.7 * maxW);
      cy = int(0.8 * maxH);
      x = i * (GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME));
      y = i * (GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
    } else if (id == FRAMECMD_TILEVERT) {
      cx = maxW;
      cy = maxH / n;
      // Counted from the end, so the last frame in the list gets the top strip. With maxH 900 and
      // three frames cy is 300, and frames 0, 1 and 2 go to y 600, 300 and 0. The columns of the
      // other tiling run the same way from left to right.
      y = (n - 1 - i) * cy;
    } else {
      cx = maxW / n;
      cy = maxH;
      x = (n - 1 - i) * cx;
    }
    // In a cascade each window is inserted behind the one placed before it, so the first frame in
    // the list ends on top. Tiling passes SWP_NOZORDER, which makes the null handle ignored and
    // leaves the stacking as it was.
    SetWindowPos(w, id == FRAMECMD_CASCADE ? after : nullptr, x, y, cx, cy,
                 SWP_NOACTIVATE | (id == FRAMECMD_CASCADE ? 0 : SWP_NOZORDER));
    after = w;
  }
}

// Treats the frame list as a ring and activates the neighbour of the given frame. A frame that
// isn't in the list changes nothing.
void NextWindow(HWND frame, bool previous) {
  std::vector<HWND> frames = EnumFrames(2);
  const int n = int(frames.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (frames[size_t(i)] == frame) at = i;
  if (at < 0) return;
  // Adding n before the subtraction keeps the index from going negative: with three frames,
  // previous from 0 gives (0 + 2) % 3 = 2, and next from 2 gives 0.
  HWND target = frames[size_t(previous ? (at + n - 1) % n : (at + 1) % n)];
  // Going back also sends the current frame to the bottom of the stack. A single frame is its own
  // target and must not be pushed down.
  if (previous && target != frame)
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // When the target answers with a nonzero low word, its linked view is brought up in its place;
  // without such a view the frame itself is still used.
  if (LOWORD(SendMessageA(target, OVM_GETDEMOLOCK, 0, 0)) != 0)
    if (HWND view = LinkedView(Control(target))) target = view;
  BringUp(target);
}

// The dialogs' parameter with the remembered values.
DesignDialogParam* NewParam(HWND frame, int page) {
  // The caller owns the returned object; RunDesignDialog deletes it after the dialog.
  const ProcessState& s = State();
  auto* p = new DesignDialogParam{};
  p->size = DESIGNDIALOGPARAM_SIZE;
  p->page = page;
  p->remembered1 = s.remembered1;
  p->remembered2 = s.remembered2;
  p->owner = frame;
  p->design.size = FRAMEDESIGN_SIZE;
  p->design.albumType = IMGTYPE_ALBUM;
  return p;
}

// Page goes in as the page to open and comes back as the one last shown. Null means page 0 and
// nothing handed back. The dialog is modal, so p outlives its use by the dialog procedure.
int RunDesignDialog(HWND frame, int dialog, DLGPROC proc, int* page) {
  DesignDialogParam* p = NewParam(frame, page ? *page : 0);
  INT_PTR result = RunDialog(frame, dialog, proc, reinterpret_cast<LPARAM>(p));
  // Page and remembered values are taken over whatever the dialog returned, so they also survive a
  // cancel.
  ProcessState& s = State();
  if (page) *page = p->page;
  s.remembered1 = p->remembered1;
  s.remembered2 = p->remembered2;
  delete p;
  return int(result);
}

// Takes the thumbnail size before and after the dialog and offers to rebuild the thumbnails only
// if it differs and there are items to rebuild. The dialog runs even without a control.
void ChangeDesign(HWND frame) {
  HWND control = Control(frame);
  INT before[2] = {}, after[2] = {};
  if (control) kqSendMsg(control, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(before));
  RunDesignDialog(frame, 102, kqImageOverViewSDI_CurrentDesignDlg, &State().page102);
  // A read-only control keeps its thumbnails as they are: no question.
  if (control == nullptr || (kqSendMsg(control, OVM_GETBROWSEONLY, 0, 0) & OVS_READONLY)) return;
  kqSendMsg(control, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(after));
  // A change in either dimension counts: 96 x 96 to 96 x 72 asks the question, an unchanged pair
  // doesn't.
  if ((before[0] == after[0] && before[1] == after[1]) ||
      kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0) == 0)
    return;
  if (kqMessageBox(
          frame, "ｻﾑﾈｲﾙのｻｲｽﾞが変更されました。\n登録されているｻﾑﾈｲﾙを新しいｻｲｽﾞで再作成しますか？",
          "ｻﾑﾈｲﾙｻｲｽﾞの確認", MB_YESNO | MB_ICONEXCLAMATION, nullptr, nullptr) == IDYES)
    kqSendMsg(control, OVM_REBUILDTHUMBNAILS, WPARAM(-1), 0);
}

void CopyMove(HWND frame) {
  HWND control = Control(frame);
  if (control == nullptr || kqSendMsg(control, OVM_GETSELITEMS, 0, 0) == 0) return;
  CopyMoveParam p{};
  p.size = COPYMOVEPARAM_SIZE;
  p.source = frame;
  p.position = -1;
  INT_PTR result = RunDialog(frame, 109, CopyMoveDlgProc, reinterpret_cast<LPARAM>(&p));
  // The window list hangs on the parameter and is freed before the result is judged, so the early
  // return below doesn't leak it.
  kqFree(p.windows);
  // Result 1 copies and 10 moves; any other value, including the -1 of a dialog that could not be
  // opened, ends here.
  if ((result != 1 && result != 10) || p.target == nullptr) return;
  // The transfer target of the copy and move commands, kept in the control's record as the
  // drop target window and drop index.
  auto* record = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(control, 0));
  // The tag proves the window's record is an overview's before two of its fields are overwritten.
  // Both must be set before the command at the end is sent, since the command itself carries no
  // target.
  if (record == nullptr || record->tag != IPIWND_OVERVIEW) return;
  record->mouse.timers[1] = reinterpret_cast<UINT_PTR>(LinkedView(Control(p.target)));
  record->dragValues[5] = p.position;
  SetForegroundWindow(p.target);
  SendMessageA(control, WM_COMMAND, result == 1 ? IDM_COPYHERE : IDM_MOVEHERE, 0);
}

void Help(HWND frame, const FrameWindowData* data) {
  const FrameDesign* design = DesignOf(frame);
  if (design == nullptr || design->installFolder == nullptr || data->helpFile == nullptr) return;
  std::string file = std::string(design->installFolder) + "HELP\\" + data->helpFile;
  if (lstrcmpiA(data->helpFile, "KORIMBA.HLP") == 0)
    WinHelpA(frame, file.c_str(), HELP_FORCEFILE, 0);
  else
    WinHelpA(frame, file.c_str(), HELP_CONTEXT, 7);
}

void StartProgram(HWND frame, LPCSTR name) {
  const FrameDesign* design = DesignOf(frame);
  if (design == nullptr || design->installFolder == nullptr) return;
  // Joined without a separator, because Bootstrap stores the install folder with its trailing
  // backslash.
  std::string path = std::string(design->installFolder) + name;
  ShellExecuteA(frame, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void EmptyAlbum(HWND frame) {
  HWND control = Control(frame);
  // ConfirmDiscard has to come first: when it answers false, the album stays as it is.
  if (control == nullptr || !ConfirmDiscard(frame, control)) return;
  kqSendMsg(control, OVM_NEWALBUM, 0, 0);
}

void RecentFile(HWND frame, int id) {
  HWND control = Control(frame);
  char ini[MAX_PATH] = {}, key[32], value[MAX_PATH] = {};
  if (control) kqSendMsg(control, OVM_GETINIFILE, 0, reinterpret_cast<LPARAM>(ini));
  // The ids after the separator map to keys counted from zero: FRAMECMD_RECENTSEP + 1 reads
  // FileList0, and + 10 reads FileList9. An entry with no value does nothing.
  std::snprintf(key, sizeof key, "FileList%d", id - FRAMECMD_RECENTSEP - 1);
  GetPrivateProfileStringA("OVCTLENV", key, "", value, sizeof value, ini);
  if (value[0] == '\0') return;
  char name[MAX_PATH] = {};
  SendMessageA(frame, SDM_GETINITFILENAME, sizeof name, reinterpret_cast<LPARAM>(name));
  // The quotes keep a path with spaces together as one name.
  std::string text = std::string("\"") + value + "\"";
  HANDLE mapping = nullptr;
  if (!WriteHandOver(name, text, &mapping)) return;
  // Runs NewFrame through a nested command, which reads the hand-over before this call returns.
  // The mapping must therefore stay open until afterwards; closed earlier, the text could be gone
  // before it is read.
  SendMessageA(frame, WM_COMMAND, FRAMECMD_NEWWINDOW, 0);
  CloseHandle(mapping);
}

// Runs the command; true when it went to the control.
bool Run(HWND frame, FrameWindowData* data, int id, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  ProcessState& s = State();
  switch (id) {
    case FRAMECMD_NEWWINDOW:
    case FRAMECMD_NEWOVERVIEW:
    case FRAMECMD_NEWALBUM:
      NewFrame(frame, id);
      return false;
    case FRAMECMD_SAVECLOSE:
      SaveAndClose(frame, frame);
      return false;
    case FRAMECMD_SAVEALLCLOSE:
      // Here save and modified test go to each frame's linked view, while WM_CLOSE goes to the
      // frame. A frame without a linked view is skipped by the null test in SaveAndClose and stays
      // open.
      for (HWND f : EnumFrames(1)) SaveAndClose(f, LinkedView(Control(f)));
      return false;
    case FRAMECMD_CLOSE:
      SendMessageA(frame, WM_CLOSE, 0, 0);
      return false;
    case FRAMECMD_CLOSEALL:
      for (HWND f : EnumFrames(1)) SendMessageA(f, WM_CLOSE, 0, 0);
      return false;
    case FRAMECMD_CASCADE:
    case FRAMECMD_TILEVERT:
    case FRAMECMD_TILEHORZ:
      Arrange(id);
      return false;
    case FRAMECMD_MINIMIZEALL:
      for (HWND f : Frames()) ShowWindow(f, SW_MINIMIZE);
      return false;
    case FRAMECMD_RESTOREALL:
      for (HWND f : Frames()) {
        if (!IsWindowVisible(f)) ShowWindow(f, SW_SHOW);
        if (IsIconic(f) || IsZoomed(f)) ShowWindow(f, SW_RESTORE);
      }
      return false;
    case FRAMECMD_NEXTWINDOW:
    case FRAMECMD_PREVWINDOW:
      NextWindow(frame, id == FRAMECMD_PREVWINDOW);
      return false;
    case FRAMECMD_NEWDESIGN:
      RunDesignDialog(frame, 101, kqImageOverViewSDI_InitDesignDlg, &s.page101);
      return false;
    case FRAMECMD_DESIGN:
      ChangeDesign(frame);
      return false;
    case FRAMECMD_COPYMOVE:
      CopyMove(frame);
      return false;
    case FRAMECMD_HELP:
      Help(frame, data);
      return false;
    case FRAMECMD_SETTINGS: {
      // A local page, so this dialog opens on page 0 each time, unlike the two design dialogs,
      // whose pages are kept in the process state.
      int page = 0;
      RunDesignDialog(frame, 113, kqImageOverViewSDI_InitParamsDlgEx, &page);
      return false;
    }
    case FRAMECMD_ALBUMSHELF:
      StartProgram(frame, "albumshelf");
      return false;
    case FRAMECMD_FOLDERGALLERY:
      StartProgram(frame, "foldergallery");
      return false;
    case FRAMECMD_EMPTYALBUM:
      EmptyAlbum(frame);
      return false;
    case FRAMECMD_VERSION: {
      VersionDialogParam param{frame, Module(), MAKEINTRESOURCEA(1000)};
      RunDialog(frame, 108, kqImageOverViewSDI_VersionDlg, reinterpret_cast<LPARAM>(&param));
      return false;
    }
    default:
      break;
  }
  // Ten ids belong to the recent files; the separator's own id is excluded.
  if (id > FRAMECMD_RECENTSEP && id <= FRAMECMD_RECENTSEP + 10) {
    RecentFile(frame, id);
    return false;
  }
  // Window entries count from 1, so FRAMECMD_WINDOWSEP + 3 brings up frames[2]. The enumeration
  // may hold fewer windows than frameCount, hence the second bound; the id is used up either way.
  if (id > FRAMECMD_WINDOWSEP && id <= FRAMECMD_WINDOWSEP + s.frameCount) {
    std::vector<HWND> frames = EnumFrames(1);
    if (size_t(id - FRAMECMD_WINDOWSEP - 1) < frames.size())
      BringUp(frames[size_t(id - FRAMECMD_WINDOWSEP - 1)]);
    return false;
  }
  const FrameDesign* design = DesignOf(frame);
  // Plug-in ids run from FRAME_PLUGIN_FIRSTID up to, but not including, that value plus the host's
  // count. An id in this range never reaches the control, even when there is no execute function.
  if (id >= FRAME_PLUGIN_FIRSTID && design &&
      UINT(id - FRAME_PLUGIN_FIRSTID) < design->plugInHost.count) {
    if (design->PlugInMenu_Execute)
      *result =
          design->PlugInMenu_Execute(const_cast<PlugInMenuHost*>(&design->plugInHost), frame, id);
    return false;
  }
  HWND control = Control(frame);
  // Passes on the whole wParam, so a notification code in its high word reaches the control along
  // with the id.
  if (control) SendMessageA(control, WM_COMMAND, wParam, lParam);
  // CommandHandler refreshes the toolbar only for commands handled here, so this one, which went
  // to the control, needs its own refresh.
  if (id == IDM_SLIDESHOWSETTINGS) SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
  return true;
}

}  // namespace

// Modal: returns the value given to EndDialog, or -1 when the dialog can't be created.
INT_PTR RunDialog(HWND owner, int dialog, DLGPROC proc, LPARAM param) {
  return DialogBoxParamA(Module(), MAKEINTRESOURCEA(dialog), owner, proc, param);
}

// Wraps Run with what each command needs: the control's error mode set to 0, the current command
// noted for help, and its text in the status bar. All three are put back afterwards. The return
// value is nonzero only if a plug-in command set it.
LRESULT CommandHandler(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return 0;
  FrameWindowData* data = Record(frame);
  if (data == nullptr) return 0;
  const int id = LOWORD(wParam);
  HWND control = data->control;
  const LRESULT errorMode = control ? kqSendMsg(control, OVM_SETERRORMODE, 0, 0) : 0;
  // While the control is busy, only the three commands that open another frame get through. The
  // error mode was already changed above and must be restored on this way out too.
  if (control && kqSendMsg(control, OVM_GETBUSY, 0, 0) && id != FRAMECMD_NEWWINDOW &&
      id != FRAMECMD_NEWOVERVIEW && id != FRAMECMD_NEWALBUM) {
    kqSendMsg(control, OVM_SETERRORMODE, WPARAM(errorMode), 0);
    return 0;
  }
  // Kept because commands nest: RecentFile sends a second one from inside the first, and the inner
  // call must put the outer command back.
  const int saved = data->helpCommand;
  data->helpCommand = id;
  // Status texts sit 2000 above their commands, so command 100 shows text 2100.
  ShowStatus(frame, id + 2000);
  LRESULT result = 0;
  const bool passed = Run(frame, data, id, wParam, lParam, &result);
  // The command may have closed this frame and freed its record. Only if the frame still has the
  // same record may data be touched again.
  if (Record(frame) == data) {
    data->helpCommand = saved;
    // A running progress takes the status line back with its own text; otherwise the text of the
    // previous command returns.
    ShowStatus(frame, data->progressDepth > 0 ? 5000 + data->progressKind : saved + 2000);
    if (control) kqSendMsg(control, OVM_SETERRORMODE, WPARAM(errorMode), 0);
    if (!passed) SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
  }
  return result;
}

}  // namespace albumwindow
