// The gallery's start: the hidden start window that opens the browse dialog, the handler of the
// gallery's commands and the hosts of albumwindow's design and settings dialogs.
#include <algorithm>
#include <cstring>
#include <string>

#include "appcore.h"
#include "basekit.h"
#include "frame_host.h"
#include "gallery.h"
#include "uikit.h"

namespace gallery {

// The start window, the command handler and the dialog hosts all meet in this one object. It is
// built on the first call, so it can be used whatever order the program's globals start in. Its
// record pointer is null whenever no gallery is open, and code that may run then has to test it.
Process& State() {
  static Process process;
  return process;
}

namespace {

// The folder the command line names (one argument, quoted when it has blanks).
std::string g_commandFolder;

// Only blanks outside the quotes go; those inside stay, so a quoted name with a blank at its end
// keeps it. Null gives "". The length test leaves a lone quote as it is.
std::string Unquoted(LPCSTR text) {
  std::string s = text ? text : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Copies the text whole into the buffer; false (and "") when it does not fit.
bool CopyWhole(LPSTR out, size_t size, const std::string& text) {
  // With no room even for the closing NUL, the buffer is not touched at all.
  if (size == 0) return false;
  // The NUL needs a byte of its own: a buffer of 260 takes 259 bytes of text. A cut path could
  // name another folder, so nothing is kept of one that is too long.
  if (text.size() >= size) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// The path of a special folder, or "".
std::string SpecialFolder(int csidl) {
  LPITEMIDLIST list = nullptr;
  char path[MAX_PATH] = {};
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) return {};
  // The result is not tested: path starts out empty and stays usable as "" for a folder that has
  // no place in the file system.
  SHGetPathFromIDListA(list, path);
  // The shell hands the item list over to the caller, who has to free it with the task allocator.
  CoTaskMemFree(list);
  return path;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes =
      path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
  // out before that bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The user's pictures folder when it exists, else a folder "Pictures" in the user's home when
// that exists, else the home itself ("" when none is known).
std::string PicturesFolder() {
  std::string pictures = SpecialFolder(CSIDL_MYPICTURES);
  if (IsFolder(pictures)) return pictures;
  std::string home = SpecialFolder(CSIDL_PROFILE);
  // Without a home there is nothing to fall back on, so the shell's answer is returned even though
  // it is no existing folder; it may be "".
  if (home.empty()) return pictures;
  pictures = home + (home.back() == '\\' ? "" : "\\") + "Pictures";
  return IsFolder(pictures) ? pictures : home;
}

// Brings the combo in line with the current design. The index is stored as well as shown, because
// FilterComboCommand selects the stored one again when the list closes. CB_SETCURSEL sends no
// notification, so this does not set the filter a second time.
void RememberFilterOfDesign() {
  FolderGalleryData* data = State().record;
  if (data == nullptr || data->filterCombo == nullptr) return;
  data->filterComboIndex = FilterEntry(State().design.Filter);
  SendMessageA(data->filterCombo, CB_SETCURSEL, data->filterComboIndex, 0);
}

// Compares the chosen types without regard to their order: {1, 2} and {2, 1} are the same. The
// clamp keeps both searches within FRAME_TYPES_MAX entries whatever count the design carries.
bool SameTypes(const FrameDesign& a, const FrameDesign& b) {
  if (a.typeCount != b.typeCount) return false;
  const int n = std::clamp(a.typeCount, 0, FRAME_TYPES_MAX);
  for (int i = 0; i < n; ++i)
    if (std::find(b.types, b.types + n, a.types[i]) == b.types + n) return false;
  return true;
}

void ReadAgain(HWND window) {
  if (HWND view = LinkedView(window)) kqImageOverView_BrowseFolderUpdate(view, 0, nullptr, 0);
}

// Returns a copy of the design asked from the window, so callers can change it freely and hand it
// back with SetDesignOrTell. The size tag and album type are filled in before the message goes
// out.
FrameDesign StoredDesign(HWND owner) {
  FrameDesign stored{};
  stored.size = FRAMEDESIGN_SIZE;
  stored.albumType = State().design.albumType;
  kqSendMessage(owner, SDM_GETDESIGN, 1, reinterpret_cast<LPARAM>(&stored));
  return stored;
}

// A picture field that names a file becomes the full path of `homeName` in the SYS folder.
void HomePicture(LPSTR field, size_t size, const FrameDesign& d, LPCSTR homeName) {
  // An empty field means that no picture is chosen and has to stay empty.
  if (field[0] == '\0' || homeName == nullptr) return;
  std::string joined = std::string(d.sysFolder) + homeName;
  char full[MAX_PATH + 1] = {};
  LPSTR part = nullptr;
  DWORD n = GetFullPathNameA(joined.c_str(), sizeof full, full, &part);
  // On success n does not count the NUL, hence the strict comparison and the n + 1 bytes copied.
  // If the call fails with 0, the field keeps its former path.
  if (n > 0 && n < size) std::memcpy(field, full, n + 1);
}

DesignDialogParam* g_designParam = nullptr;  // the parameter of the open design dialog
// The types the folder was last read with. DesignDialog sets them, and DesignHostProc moves them
// on each time it reads the folder again.
FrameDesign g_typesAtStart{};

// Handles only IDOK and command 10 itself and leaves all other messages to albumwindow's
// procedure. For these two the design goes to the window first; then the same message goes on to
// CurrentDesignDlg, whose answer is returned.
INT_PTR CALLBACK DesignHostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (message != WM_COMMAND || (id != IDOK && id != 10) || g_designParam == nullptr)
    return kqImageOverViewSDI_InitDesignDlg(dialog, message, wParam, lParam);
  DesignDialogParam* p = g_designParam;
  FrameDesign& d = p->design;
  HWND owner = p->owner;
  if (SendDlgItemMessageA(dialog, 256, TCM_GETCURSEL, 0, 0) == 3)
    framehost::TakeParameters(d, StoredDesign(owner));
  // Has to come before the design is handed to the window, so that the window receives the paths
  // in the SYS folder.
  HomePictures(d);
  framehost::SetDesignOrTell(dialog, owner, &d);
  p->applied = 1;
  RememberFilterOfDesign();
  // Judged before the dialog's own procedure runs, while the costly reading of the folder waits
  // until that procedure is done.
  const bool typesChanged = !SameTypes(d, g_typesAtStart);
  INT_PTR answer = kqImageOverViewSDI_CurrentDesignDlg(dialog, message, wParam, lParam);
  if (typesChanged) {
    // Moves the comparison base on. If command 10 has applied new types, a following OK with the
    // same types does not read the folder again.
    g_typesAtStart.typeCount = d.typeCount;
    std::memcpy(g_typesAtStart.types, d.types, sizeof d.types);
    ReadAgain(owner);
  }
  return answer;
}

// Answers OK and Cancel itself and leaves the rest to albumwindow's procedure. OK starts from the
// window's stored design and takes over only the settings, then sets them one by one on the linked
// view, if there is one. The folder is read again only when the image types or the images per file
// have changed.
INT_PTR CALLBACK SettingsHostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (message != WM_COMMAND || (id != IDOK && id != IDCANCEL) || g_designParam == nullptr)
    return kqImageOverViewSDI_InitParamsDlgEx(dialog, message, wParam, lParam);
  if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  const FrameDesign& d = g_designParam->design;
  HWND owner = g_designParam->owner;
  FrameDesign stored = StoredDesign(owner);
  framehost::TakeParameters(stored, d);
  // The low 16 bits come from the dialog, the high 16 stay as stored: 0x50004000 with a dialog
  // value of 0x0820 gives 0x50000820.
  stored.Style = (stored.Style & ~0xFFFFu) | (d.Style & 0xFFFFu);
  framehost::SetDesignOrTell(dialog, owner, &stored);
  if (FolderGalleryData* data = State().record) data->frame.dupOption = d.DupCheck;
  HWND view = LinkedView(owner);
  if (view) {
    // The old values must be fetched before the messages below replace them, since they decide
    // whether the folder is read again.
    INT before[20] = {};
    const int beforeCount = int(kqSendMsg(view, OVM_GETIMAGETYPES, 20, LPARAM(before)));
    const int beforeImages = int(kqSendMsg(view, OVM_GETIMAGESPERFILE, 0, 0));
    SendMessageA(view, OVM_SETIMAGESPERFILE, d.ImageCount, 0);
    SendMessageA(view, OVM_SETDUPCHECK, d.DupCheck, 0);
    DWORD style = DWORD(GetWindowLongA(view, GWL_STYLE));
    // Only the bits of 0x4820 follow the dialog. A style of 0x50014020 with 0x0800 from the dialog
    // becomes 0x50010800.
    SetWindowLongA(view, GWL_STYLE, LONG((style & ~0x4820u) | (d.Style & 0x4820u)));
    SendMessageA(view, OVM_SETREADFLAGS, d.FileMode, 0);
    SendMessageA(view, OVM_SETCACHELIMIT, d.MaxDIB, 0);
    SendMessageA(view, OVM_SETMOVIEPARAM, d.MoviePos, 0);
    SendMessageA(view, OVM_SETUSERVALUE, d.UIMode, 0);
    SendMessageA(view, OVM_SETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&d.saveOptions));
    SendMessageA(view, OVM_SETDBLCLKCMD, d.DblClkCmd, 0);
    DWORD flags = DWORD(kqSendMsg(view, OVM_GETVIEWFLAGS, 0, 0));
    // Here the view keeps its low 16 bits and takes the high ones from the dialog: 0x00020005 with
    // 0x00010003 gives 0x00010005.
    SendMessageA(view, OVM_SETVIEWFLAGS, (flags & 0xFFFFu) | (d.design.viewFlags & 0xFFFF0000u), 0);
    SendMessageA(view, OVM_SETLABELCONTENT, 0, d.HintType);
    SendMessageA(view, OVM_SETLABELCONTENT, 1, d.FooterType);
    SendMessageA(view, OVM_SETIMAGETYPES, d.typeCount, reinterpret_cast<LPARAM>(d.types));
    // The new count is capped at 20, the room in before, so that longer lists compare on the same
    // footing. Unlike in SameTypes the order counts here: going from {1, 2} to {2, 1} reads the
    // folder again.
    bool changed = beforeImages != d.ImageCount || beforeCount != std::min(d.typeCount, 20);
    for (int i = 0; !changed && i < beforeCount; ++i) changed = before[i] != d.types[i];
    // EndDialog only marks the dialog for closing, so the code after it still runs and the reading
    // below starts with the dialog already dismissed.
    EndDialog(dialog, IDOK);
    if (changed) kqImageOverView_BrowseFolderUpdate(view, 0, nullptr, 0);
    return TRUE;
  }
  EndDialog(dialog, IDOK);
  return TRUE;
}

// Clears the whole block first, so each field not named here starts at zero. The page is the one
// the caller's dialog was last left on.
void FillDialogParam(HWND window, DesignDialogParam* p, int page) {
  Process& s = State();
  std::memset(p, 0, sizeof *p);
  p->size = DESIGNDIALOGPARAM_SIZE;
  p->page = page;
  p->remembered1 = s.remembered;
  p->owner = window;
  p->design.size = FRAMEDESIGN_SIZE;
  p->design.albumType = s.design.albumType;
}

// The host procedures find their parameter through g_designParam, so only one hosted dialog can be
// open at a time. The pointer is cleared before returning because the callers free the block soon
// after.
INT_PTR RunHosted(HWND window, int dialog, DLGPROC proc, DesignDialogParam* p) {
  g_designParam = p;
  INT_PTR result = DialogBoxParamA(State().instance, MAKEINTRESOURCE(dialog), window, proc,
                                   reinterpret_cast<LPARAM>(p));
  g_designParam = nullptr;
  return result;
}

void DesignDialog(HWND window) {
  Process& s = State();
  DesignDialogParam* p = nullptr;
  if (!kqAlloc(nullptr, sizeof *p, &p)) return;
  FillDialogParam(window, p, s.page101);
  HWND view = LinkedView(window);
  if (view) s.design.Filter = int(kqSendMsg(view, OVM_GETFILTER, 0, 0));
  // The size is compared only across the whole run of the dialog: a size applied and then set back
  // raises no question at the end.
  SIZE before{};
  if (view) kqSendMsg(view, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(&before));
  g_typesAtStart = s.design;
  RunHosted(window, 101, DesignHostProc, p);
  // What the dialog left in the block must be read before kqFree. The page is kept for this dialog
  // alone, while remembered is shared with the settings dialog.
  s.page101 = p->page;
  s.remembered = p->remembered1;
  kqFree(p);
  if (view == nullptr) return;
  SIZE after{};
  kqSendMsg(view, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(&after));
  // Asks only when there are thumbnails to make again; an empty view simply uses the new size from
  // now on.
  if ((after.cx != before.cx || after.cy != before.cy) && kqSendMsg(view, OVM_GETITEMCOUNT, 0, 0) &&
      kqMessageBox(window, "ｻﾑﾈｲﾙのｻｲｽﾞが変更されました。\nｻﾑﾈｲﾙを新しいｻｲｽﾞで再作成しますか？",
                   "ｻﾑﾈｲﾙｻｲｽﾞの確認", MB_YESNO | MB_ICONEXCLAMATION, nullptr, nullptr) == IDYES)
    kqSendMsg(view, OVM_REBUILDTHUMBNAILS, WPARAM(-1), 0);
}

void SettingsDialog(HWND window) {
  Process& s = State();
  DesignDialogParam* p = nullptr;
  if (!kqAlloc(nullptr, sizeof *p, &p)) return;
  FillDialogParam(window, p, s.page113);
  RunHosted(window, 113, SettingsHostProc, p);
  s.page113 = p->page;
  s.remembered = p->remembered1;
  kqFree(p);
}

// Command 43: another foldergallery in this gallery's folder.
void AnotherGallery(FolderGalleryData* data) {
  Process& s = State();
  // The parts are joined without a separator, so the install folder has to end with a backslash. A
  // null one leaves the bare program name.
  std::string program =
      std::string(s.design.installFolder ? s.design.installFolder : "") + "foldergallery.exe";
  char folder[MAX_PATH] = {};
  // The first that gives a path wins: the folder shown, then the ini's AddItemPath, then the
  // current directory.
  if (data->folder[0]) {
    CopyWhole(folder, sizeof folder, data->folder);
  } else if (LPCSTR ini = IPI_GetIniFile()) {
    GetPrivateProfileStringA("OVCTLENV", "AddItemPath", "", folder, sizeof folder, ini);
  }
  if (folder[0] == '\0') GetCurrentDirectoryA(sizeof folder, folder);
  kqModifyFolder(folder, 0);
  // The folder goes along as the working directory of the new program, not as a parameter.
  ShellExecuteA(nullptr, "open", program.c_str(), nullptr, folder, SW_SHOWNORMAL);
}

// Command 42: the album shelf of the install folder, without parameters.
void AlbumShelf(HWND window) {
  const char* install = State().design.installFolder;
  if (install == nullptr) return;
  const std::string program = std::string(install) + "albumshelf";
  ShellExecuteA(window, "open", program.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Help(HWND window) {
  const char* install = State().design.installFolder;
  std::string file = std::string(install ? install : "") + "HELP\\" + GALLERY_HELP_FILE;
  WinHelpA(window, file.c_str(), HELP_CONTEXT, 8);
}

void Version(HWND window) {
  // May live on the stack, because DialogBoxParamA returns only after the dialog has closed.
  VersionDialogParam p{window, State().instance, MAKEINTRESOURCEA(GALLERY_BITMAP_VERSION)};
  DialogBoxParamA(State().instance, MAKEINTRESOURCE(108), window, kqImageOverViewSDI_VersionDlg,
                  reinterpret_cast<LPARAM>(&p));
}

void FolderComboCommand(HWND window, FolderGalleryData* data, int code) {
  HWND combo = data->folderCombo;
  if (code == CBN_SELENDOK) {
    LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    LRESULT item = index >= 0 ? SendMessageA(combo, CB_GETITEMDATA, index, 0) : CB_ERR;
    // The entry data is the tree item itself. Selecting it in the tree is all that happens here,
    // so the change of folder takes the same path as a click in the tree.
    if (item != CB_ERR && item != 0)
      SendMessageA(data->tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
  } else if (code == CBN_CLOSEUP) {
    // Puts back the entry on record, so a list closed without a choice does not go on showing the
    // one last passed over.
    SendMessageA(combo, CB_SETCURSEL, data->folderComboIndex, 0);
    // TRUE moves the focus to the tab stop before the combo; the filter combo passes FALSE and
    // moves on to the one after it.
    SetFocus(GetNextDlgTabItem(window, combo, TRUE));
  }
}

void FilterComboCommand(HWND window, FolderGalleryData* data, int code) {
  HWND combo = data->filterCombo;
  if (code == CBN_SELENDOK) {
    LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index < 0) return;
    // Recorded before the list's closing is handled, which selects this index again; otherwise the
    // old filter would reappear in the combo.
    data->filterComboIndex = int(index);
    const int filter = int(SendMessageA(combo, CB_GETITEMDATA, index, 0));
    State().design.Filter = filter;
    HWND control = data->frame.control;
    // CommandHandler lets the combos through while the control is busy, so that case is met here.
    // The filter is then posted and waits in the queue instead of cutting into the running work;
    // an idle control gets it at once.
    if (kqSendMsg(control, OVM_GETBUSY, 0, 0))
      PostMessageA(control, OVM_SETFILTER, WPARAM(filter), 0);
    else
      SendMessageA(control, OVM_SETFILTER, WPARAM(filter), 0);
  } else if (code == CBN_CLOSEUP) {
    SendMessageA(combo, CB_SETCURSEL, data->filterComboIndex, 0);
    SetFocus(GetNextDlgTabItem(window, combo, FALSE));
    UpdateWindow(window);
  }
}

// Runs one command; `passed` when it went to the control.
LRESULT RunCommand(HWND window, FolderGalleryData* data, WPARAM wParam, LPARAM lParam,
                   bool* passed) {
  HWND control = data->frame.control;
  const int id = LOWORD(wParam);
  switch (id) {
    // The dialog manager turns Enter and Esc into IDOK and IDCANCEL. Both are answered here for
    // the control's text editing, so these keys do not end the browse dialog that the gallery
    // window is made of.
    case IDOK:
      return kqSendMsg(control, OVM_EDITITEMTEXT, 1, 0);
    case IDCANCEL: {
      kqSendMsg(control, OVM_EDITITEMTEXT, 2, 0);
      // Esc has become a command by now, so the key is sent on to the control or the splitter if
      // one of them holds the mouse, as during a drag.
      HWND capture = GetCapture();
      if (capture && (capture == control || capture == data->splitter))
        SendMessageA(capture, WM_KEYDOWN, VK_ESCAPE, 0);
      return 0;
    }
    case FRAMECMD_CLOSE:
      // Posted, so that CommandHandler can restore its state before the window closes.
      PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case FRAMECMD_NEWDESIGN:
      DesignDialog(window);
      return 0;
    case FRAMECMD_HELP:
      Help(window);
      return 0;
    case FRAMECMD_SETTINGS:
      SettingsDialog(window);
      return 0;
    case FRAMECMD_ALBUMSHELF:
      AlbumShelf(window);
      return 0;
    case FRAMECMD_FOLDERGALLERY:
      AnotherGallery(data);
      return 0;
    case GALLERYCMD_REBUILDTREE:
      SendMessageA(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(data->startParam));
      return 0;
    case GALLERY_ID_FOLDERCOMBO:
      FolderComboCommand(window, data, HIWORD(wParam));
      return 0;
    case GALLERY_ID_FILTERCOMBO:
      FilterComboCommand(window, data, HIWORD(wParam));
      return 0;
    case IDM_SLIDESHOWSETTINGS: {
      LRESULT r = SendMessageA(control, WM_COMMAND, wParam, lParam);
      kqSendMessage(window, SDM_UPDATETOOLBAR, 0, 0);
      return r;
    }
    case FRAMECMD_VERSION:
      Version(window);
      return 0;
    default:
      break;
  }
  FrameDesign& d = State().design;
  // The plug-ins own count ids from FRAME_PLUGIN_FIRSTID on: with a count of 3, that id and the
  // next two. The first test keeps smaller ids from turning into huge unsigned numbers.
  if (id >= FRAME_PLUGIN_FIRSTID && UINT(id - FRAME_PLUGIN_FIRSTID) < d.plugInHost.count) {
    return d.PlugInMenu_Execute ? d.PlugInMenu_Execute(&d.plugInHost, window, id) : 0;
  }
  *passed = true;
  return SendMessageA(control, WM_COMMAND, wParam, lParam);
}

LRESULT CALLBACK HiddenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

void HomePictures(FrameDesign& d) {
  HomePicture(d.design.backPictureFile, sizeof d.design.backPictureFile, d, d.backPictureName);
  HomePicture(d.design.frameFile, sizeof d.design.frameFile, d, d.itemBackPictureName);
}

// Tries the sources in order and takes the first that is not empty. A folder from the command line
// or the ini is passed on as written, with no look at the disk; a null iniFile skips that step.
bool FirstFolder(LPCSTR commandLine, LPCSTR iniFile, LPSTR out, size_t size) {
  std::string folder = Unquoted(commandLine);
  char value[MAX_PATH] = {};
  if (folder.empty() && iniFile) {
    GetPrivateProfileStringA("OVCTLENV", "BrowseFolder", "", value, sizeof value, iniFile);
    folder = value;
  }
  if (folder.empty()) folder = PicturesFolder();
  return CopyWhole(out, size, folder);
}

// Wraps each command with the same steps: error mode 0, status help for the command, RunCommand,
// then the former status text and error mode. Calls can nest, so the old values are kept in locals
// and put back, not reset to fixed ones.
LRESULT CommandHandler(HWND window, WPARAM wParam, LPARAM lParam) {
  FolderGalleryData* data = State().record;
  if (data == nullptr || data->frame.control == nullptr) return 0;
  HWND control = data->frame.control;
  const int id = LOWORD(wParam);
  const LRESULT oldMode = kqSendMsg(control, OVM_SETERRORMODE, 0, 0);
  // While the control works, commands other than those of the two combos are dropped, not queued.
  // The error mode has to be put back on this early way out too.
  if (kqSendMsg(control, OVM_GETBUSY, 0, 0) && id != GALLERY_ID_FOLDERCOMBO &&
      id != GALLERY_ID_FILTERCOMBO) {
    kqSendMsg(control, OVM_SETERRORMODE, WPARAM(oldMode), 0);
    return 0;
  }
  const int oldHelp = data->frame.helpCommand;
  data->frame.helpCommand = id;
  kqSendMessage(window, SDM_SETSTATUS, WPARAM(LOWORD(id + 2000)) | (1u << 24), 0);
  bool passed = false;
  LRESULT result = RunCommand(window, data, wParam, lParam, &passed);
  // A command may run a dialog or its own message loop, during which the gallery can close and its
  // record be freed. The pointer is therefore fetched afresh, and nothing of the window is touched
  // if it is gone.
  if ((data = State().record) == nullptr) return result;  // the window went away
  data->frame.helpCommand = oldHelp;
  // Running work takes precedence: kind 102 shows string 5102. Otherwise the text of the outer
  // command returns, or the ready text 2000 when oldHelp is 0.
  const int text = data->frame.progressDepth > 0 ? data->frame.progressKind + 5000 : oldHelp + 2000;
  kqSendMessage(window, SDM_SETSTATUS, WPARAM(LOWORD(text)) | (1u << 24), 0);
  kqSendMsg(control, OVM_SETERRORMODE, WPARAM(oldMode), 0);
  if (!passed) kqSendMessage(window, SDM_UPDATETOOLBAR, 0, 0);
  return result;
}

namespace {

// Command 100: the browse dialog that becomes the gallery window; returns when it closes.
void OpenGallery(HWND hidden) {
  LPMALLOC malloc = nullptr;
  if (FAILED(SHGetMalloc(&malloc)) || malloc == nullptr) return;
  static INT types = 3;
  static char start[MAX_PATH] = {};
  FirstFolder("", nullptr, start, sizeof start);  // the pictures folder
  // The request can be a local because SHBrowseForFolderA does not return until the dialog closes.
  GalleryStartParam param{GALLERY_STARTPARAM_SIZE, 1, &types, 0, start, nullptr};
  char name[261] = {};
  BROWSEINFOA bi{};
  bi.pszDisplayName = name;
  bi.lpszTitle = "ファイルを選択して下さい。";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&param);
  LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
  if (chosen) malloc->Free(chosen);
  malloc->Release();
  // The record is freed only here, after the browse dialog has ended, since its window uses the
  // record until then. The title text hangs on the record and has to go first; the null pointer
  // tells later messages that no gallery is open.
  if (FolderGalleryData* data = State().record) {
    kqFree(data->frame.titleSuffix);
    kqFree(data);
    State().record = nullptr;
  }
  (void)hidden;
}

LRESULT CALLBACK HiddenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Process& s = State();
  // The number is 0 until WM_CREATE registers it. Without the first test, message 0 (WM_NULL)
  // would be taken for it.
  if (s.msgMoveFiles != 0 && message == s.msgMoveFiles) {
    FolderGalleryData* data = s.record;
    HWND control = data ? data->frame.control : nullptr;
    // The control named in wParam is left alone. For another one, a lParam other than 0 reads this
    // gallery's folder again and 0 stops the control's workers.
    if (control && HWND(wParam) != control) {
      if (lParam)
        kqImageOverView_BrowseFolderUpdate(control, 0, nullptr, 0);
      else
        kqSendMsg(control, OVM_STOPWORKERS, 1, 0);
    }
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      s.msgMoveFiles = RegisterWindowMessageA("IPI_MoveFiles");
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) != GALLERYCMD_OPEN) break;
      // Does not return until the gallery is closed. The close posted next destroys this window,
      // and WM_DESTROY then ends the message loop and with it the program.
      OpenGallery(window);
      PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterClasses(HINSTANCE instance) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = HiddenProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, GALLERY_ICON);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = GALLERY_CLASS;
  wc.hIconSm =
      static_cast<HICON>(LoadImageA(instance, GALLERY_ICON, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  // A class that is already registered counts as success, here and for the splitter.
  if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  WNDCLASSA sep{};
  sep.style = CS_HREDRAW | CS_VREDRAW;
  sep.lpfnWndProc = SeparatorProc;
  // Room for one value of pointer size in each splitter window.
  sep.cbWndExtra = sizeof(LONG_PTR);
  sep.hInstance = instance;
  sep.hCursor = LoadCursorA(instance, MAKEINTRESOURCEA(GALLERY_CURSOR_SEPARATOR));
  sep.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  sep.lpszClassName = GALLERY_SEPARATOR_CLASS;
  return RegisterClassA(&sep) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND StartUp(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  Process& s = State();
  s.instance = instance;
  IPI_Initialize(0);
  SetHandleCount(256);
  g_commandFolder = Unquoted(commandLine);
  if (!RegisterClasses(instance)) return nullptr;
  // Other processes' controls tell the gallery of files they moved.
  PfAllowCrossProcessMessage(instance, GALLERY_CLASS, RegisterWindowMessageA("IPI_MoveFiles"));
  HWND hidden = CreateWindowExA(0, GALLERY_CLASS, nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                                nullptr, instance, nullptr);
  if (hidden == nullptr) return nullptr;
  // Posted and not sent: OpenGallery blocks until the gallery closes, and StartUp has to return
  // first so that the application object can enter its message loop.
  PostMessageA(hidden, WM_COMMAND, GALLERYCMD_OPEN, 0);
  return hidden;
}

// The command line's folder for the first folder shown (the gallery window reads it).
const std::string& CommandFolder() { return g_commandFolder; }

}  // namespace gallery
