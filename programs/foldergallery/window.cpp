// The gallery window: the shell's folder browse dialog rebuilt, from its callback, into a window
// with a menu, a toolbar with the folder and filter combos, tooltips, a status bar, a splitter
// and an overview control in folder mode.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "frame_host.h"
#include "gallery.h"
#include "module_folder.h"
#include "thumbgrid_commands.h"  // the control's command ids (IDM_*)
#include "uikit.h"

namespace gallery {

const std::string& CommandFolder();  // start.cpp

namespace {

constexpr char kAppPathsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE";
// Ini section in which SaveState keeps the last folder, under the key BrowseFolder.
constexpr char kEnv[] = "OVCTLENV";
// Ini section for the window's place and the tree width. Place and OnCreate read it. SaveState
// writes it as a whole, so each key kept here has to be part of the text SaveState builds.
constexpr char kPos[] = "OVBRSPOS";

// One entry of the filter combo: the text shown and the filter value the control takes.
// MakeToolbar stores the value as the entry's item data, because the position in the list does not
// equal the value.
struct FilterChoice {
  const char* text;
  int filter;
};
// The order here is the order in the combo, which is filled from first to last and has no sort
// style. FilterEntry relies on this when it uses an array index as a combo index. Filter 12, for
// example, stands at index 14, after the entries for 20, 21 and 22.
const FilterChoice kFilters[] = {
    {"(ﾌｨﾙﾀｰなし)", 0}, {"ﾓﾉｸﾛ", 1},        {"冷たいﾓﾉｸﾛ", 2},     {"暖かいﾓﾉｸﾛ", 3},
    {"ｾﾋﾟｱ", 4},        {"ﾓﾉﾄｰﾝﾚｯﾄﾞ", 5},   {"ﾓﾉﾄｰﾝｸﾞﾘｰﾝ", 6},     {"ﾓﾉﾄｰﾝﾌﾞﾙｰ", 7},
    {"ﾓﾉﾄｰﾝｼｱﾝ", 8},    {"ﾓﾉﾄｰﾝﾏｾﾞﾝﾀﾞ", 9}, {"ﾓﾉﾄｰﾝｲｴﾛｰ", 10},     {"ｱｰﾄｶﾗｰﾊﾟﾝｸ", 20},
    {"ｱｰﾄｶﾗｰﾒﾀﾙ", 21},  {"ｱｰﾄｶﾗｰｱｰｽ", 22},  {"ｴﾝﾎﾞｽ", 12},         {"ｴﾝﾎﾞｽｺﾞｰﾙﾄﾞ", 13},
    {"ｴﾝﾎﾞｽｼﾙﾊﾞｰ", 14}, {"ｴﾝﾎﾞｽｺｯﾊﾟｰ", 15}, {"ｶﾝﾊﾞｽ(滑らか)", 25}, {"ｶﾝﾊﾞｽ(粗い)", 26},
};

// Toolbar buttons (image, command); command 0 is a separator.
const int kButtons[][2] = {{0, 0},
                           {1001, IDM_OPENITEM},
                           {1018, FRAMECMD_CLOSE},
                           {0, 0},
                           {1016, IDM_SELECTALL},
                           {1008, IDM_DELETEFILES},
                           {1, IDM_COPYFILES},
                           {2, IDM_PASTE},
                           {10, IDM_PROPERTIES},
                           {0, 0},
                           {1034, GALLERYCMD_REBUILDTREE},
                           {1037, IDM_DEMOLOCK},
                           {1021, IDM_SLIDESHOW},
                           {0, 0},
                           {1005, IDM_FIND},
                           {1006, IDM_FINDNEXT},
                           {1007, IDM_FINDPREV},
                           {104, IDM_SORTBYNAME},
                           {105, IDM_SORTBYSIZE},
                           {106, IDM_SORTBYDATE},
                           {107, IDM_SORTBYTYPE},
                           {0, 0},
                           {1044, FRAMECMD_FOLDERGALLERY},
                           {1030, IDM_SHELLFIND},
                           {1014, IDM_EXPLORE}};

// The single gallery record of the process. It is null until Initialize stores it and again after
// OnDestroy frees it, so the callback and the dialog procedure test it before using it.
FolderGalleryData* Record() { return State().record; }

// Joins whole into a field; false when the result does not fit.
bool Join(LPSTR out, size_t size, const std::string& a, const std::string& b = {}) {
  const std::string joined = a + b;
  // The terminating null needs a byte too, so a field of 8 bytes takes at most 7 characters. On
  // failure the field is left as it was.
  if (joined.size() >= size) return false;
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return true;
}

// Walks by whole characters, because in a double-byte code page such as 932 the second byte of a
// character can be 0x5C, the code of the backslash. Looking only at the last byte would take such
// a folder name for one that already ends in a separator.
bool EndsWithBackslash(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = CharNextA(p)) last = p;
  return last && *last == '\\';
}

std::string WithBackslash(const char* text) {
  std::string s = text;
  // An empty path stays empty. With a backslash added it would name the root of the current drive.
  if (!s.empty() && !EndsWithBackslash(text)) s += '\\';
  return s;
}

// The process's preparation by its first gallery; false when the install folder's paths do not
// fit the design's fields.
bool PrepareProcess(HWND window) {
  Process& s = State();
  s.msgIsWindow = RegisterWindowMessageA("IPI_IsWindow");
  s.msgProgress = RegisterWindowMessageA("IPI_Progress");
  s.msgChangeFile = RegisterWindowMessageA("IPI_ChangeFile");
  s.msgWheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  char install[FRAME_PATH_SIZE] = {};
  // The window is asked for the install path first. When the buffer comes back empty, the folder
  // of the running module takes its place.
  SendMessageA(window, SDM_GETINSTALLPATH, reinterpret_cast<WPARAM>(kAppPathsKey),
               reinterpret_cast<LPARAM>(install));
  if (install[0] == '\0') Join(install, sizeof install, basekit::ModuleFolder(nullptr));
  // install + "foldergallery.INI", + "SYS\foldergallery.INI", + "ALBUM\" ... each fits.
  if (!Join(s.installFolder, sizeof s.installFolder, WithBackslash(install)) ||
      !Join(s.iniFile, FRAME_PATH_SIZE - 4, s.installFolder, GALLERY_INI_NAME))
    return false;
  IPI_SetIniFile(s.iniFile);
  // installFolder already ends in a backslash, so the names of the subfolders and files are joined
  // to it directly.
  for (LPCSTR sub : {"SYS", "ALBUM", "PLUG"})
    framehost::CreateFolder(std::string(s.installFolder) + sub);
  const std::string sys = std::string(s.installFolder) + "SYS\\";
  // A first start without an ini gets a copy of the one in SYS. The TRUE makes CopyFileA fail
  // rather than overwrite, so settings the user already has stay even if the file appears between
  // the test and the copy.
  if (GetFileAttributesA(s.iniFile) == INVALID_FILE_ATTRIBUTES)
    CopyFileA((sys + GALLERY_INI_NAME).c_str(), s.iniFile, TRUE);

  // The design holds pointers into the process state, not copies. The gallery count, the frame
  // list, the palette and the menu images are therefore shared: a change made through either side
  // is seen by the other.
  FrameDesign& d = s.design;
  d.size = FRAMEDESIGN_SIZE;
  d.albumType = IMGTYPE_ALBUM;
  d.frameExStyle = &s.frameExStyle;
  d.installFolder = s.installFolder;
  d.iniFile = s.iniFile;
  // Static, because the design keeps the pointers after this function has returned.
  static char backName[] = "BRSBKGND.BMP", itemBackName[] = "BRSITEMBK.BMP";
  d.backPictureName = backName;
  d.itemBackPictureName = itemBackName;
  d.frameCount = &s.galleryCount;
  d.frameList = &s.frameList;
  d.palette = &s.palette;
  d.menuImages = &s.menuImages;
  d.menuImages2 = &s.menuImages2;
  d.hostKind = PLGHOST_EXPLORER;
  // The gallery works without its environment keys (another start writes them again), so a
  // failed write of them does not keep it from opening.
  framehost::LoadDesign(window, d, true);
  return true;
}

HFONT DialogFont(HWND window) {
  return reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
}

// The height passed at creation is that of the combo with its list dropped down, not of the closed
// field. Item height index -1 sets the closed field and index 0 the rows of the list. Both are 16
// pixels, the height WM_MEASUREITEM gives for the folder combo.
HWND MakeCombo(HWND toolbar, int id, int x, int width, int listHeight, HFONT font) {
  HWND combo = CreateWindowExA(
      0, "COMBOBOX", "",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
      x, 2, width, listHeight, toolbar, reinterpret_cast<HMENU>(INT_PTR(id)), State().instance,
      nullptr);
  if (combo == nullptr) return nullptr;
  SendMessageA(combo, CB_SETITEMHEIGHT, WPARAM(-1), 16);
  SendMessageA(combo, CB_SETITEMHEIGHT, 0, 16);
  SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  return combo;
}

// Loads three image strips into the toolbar and turns kButtons into button records. TB_ADDBITMAP
// returns the index of a strip's first image, and a button's image number is mapped to its strip
// from there.
void AddButtons(HWND toolbar) {
  int counts[3] = {};
  HBITMAP strips[3] = {kqImage_CreateMappedBitmap(0, 0, nullptr, 0, &counts[0]),
                       kqImage_CreateMappedBitmap(4, 0, nullptr, 0, &counts[1]),
                       kqImage_CreateMappedBitmap(1000, 0, nullptr, 0, &counts[2])};
  int first[3] = {};
  for (int i = 0; i < 3; ++i) {
    TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(strips[i])};
    first[i] = int(SendMessageA(toolbar, TB_ADDBITMAP, counts[i], reinterpret_cast<LPARAM>(&ab)));
  }
  std::vector<TBBUTTON> list;
  for (const auto& b : kButtons) {
    TBBUTTON t{};
    if (b[1] == 0) {
      t.fsStyle = TBSTYLE_SEP;
    } else {
      // The image number selects the strip: below 100 the first, below 1000 the second, otherwise
      // the third. The strip's base is then taken off. Image 10 becomes first[0] + 10, image 104
      // becomes first[1] + 4 and image 1018 becomes first[2] + 18.
      const int strip = b[0] < 100 ? 0 : b[0] < 1000 ? 1 : 2;
      t.iBitmap = first[strip] + b[0] - (strip == 0 ? 0 : strip == 1 ? 100 : 1000);
      t.idCommand = b[1];
      t.fsState = TBSTATE_ENABLED;
      t.fsStyle = TBSTYLE_BUTTON;
    }
    list.push_back(t);
  }
  SendMessageA(toolbar, TB_ADDBUTTONS, list.size(), reinterpret_cast<LPARAM>(list.data()));
}

// Builds the toolbar with the two combos as its children, then adds the buttons. MakeTooltips
// needs the combos and the buttons in place, so this runs before it. On failure the windows made
// so far stay recorded in data.
bool MakeToolbar(HWND window, FolderGalleryData* data) {
  Process& s = State();
  HWND toolbar = CreateWindowExA(
      0, TOOLBARCLASSNAMEA, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, 0, 0, 0,
      0, window, reinterpret_cast<HMENU>(INT_PTR(GALLERY_ID_TOOLBAR)), s.instance, nullptr);
  if (toolbar == nullptr) return false;
  data->frame.toolbar = toolbar;
  // The toolbar must know the size of TBBUTTON before bitmaps or buttons are added to it.
  SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // The indent leaves room for the combos left of the first button: the folder combo covers 0 to
  // 180, and the filter combo starts at 184 and is 120 wide, which ends at 304. A changed combo
  // width needs a changed indent.
  SendMessageA(toolbar, TB_SETINDENT, 304, 0);
  HFONT font = DialogFont(window);
  data->folderCombo = MakeCombo(toolbar, GALLERY_ID_FOLDERCOMBO, 0, 180, 210, font);
  data->filterCombo = MakeCombo(toolbar, GALLERY_ID_FILTERCOMBO, 184, 120, 400, font);
  if (!data->folderCombo || !data->filterCombo) return false;
  for (const FilterChoice& f : kFilters) {
    LRESULT i = SendMessageA(data->filterCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.text));
    SendMessageA(data->filterCombo, CB_SETITEMDATA, i, f.filter);
  }
  data->filterComboIndex = FilterEntry(s.design.Filter);
  SendMessageA(data->filterCombo, CB_SETCURSEL, data->filterComboIndex, 0);
  AddButtons(toolbar);
  return true;
}

// One tooltip window serves the combos and the toolbar buttons. A combo is registered by its
// window handle, a button by its command id and rectangle. OnNotify tells the two apart by the
// size of the id when a tip is shown.
bool MakeTooltips(HWND window, FolderGalleryData* data) {
  HWND tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                              window, nullptr, State().instance, nullptr);
  if (tips == nullptr) return false;
  data->frame.tooltips = tips;
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hinst = State().instance;
  for (HWND combo : {data->folderCombo, data->filterCombo}) {
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = window;
    ti.uId = reinterpret_cast<UINT_PTR>(combo);
    // The text is a string resource whose number is the control id. For the buttons below it is
    // the command id, so a new button needs a string with its own command number.
    ti.lpszText = MAKEINTRESOURCEA(GetDlgCtrlID(combo));
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  HWND toolbar = data->frame.toolbar;
  const int count = int(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    // Separators have no command and get no tip.
    if (!SendMessageA(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)) ||
        (b.fsStyle & TBSTYLE_SEP))
      continue;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = toolbar;
    ti.uId = UINT_PTR(b.idCommand);
    SendMessageA(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&ti.rect));
    ti.lpszText = MAKEINTRESOURCEA(b.idCommand);
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  // Makes the toolbar use this tooltip window in place of the one that TBSTYLE_TOOLTIPS gave it.
  SendMessageA(toolbar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(tips), 0);
  return true;
}

// Creates the overview control and passes the design's settings to it. The status bar must exist
// by now, since it is the parent of the progress window, and dupOption must be set in the frame,
// since it is sent from there.
bool MakeControl(HWND window, FolderGalleryData* data) {
  Process& s = State();
  FrameDesign& d = s.design;
  HWND control = CreateWindowExA(
      s.frameExStyle | WS_EX_CLIENTEDGE, "kqImageOverView", "",
      d.Style | 0xA842 | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0, 0, 0, window,
      reinterpret_cast<HMENU>(INT_PTR(GALLERY_ID_CONTROL)), s.instance, nullptr);
  if (control == nullptr) return false;
  data->frame.control = control;
  SendMessageA(control, OVM_SETCACHELIMIT, d.MaxDIB, 0);
  SendMessageA(control, OVM_SETMOVIEPARAM, d.MoviePos, 0);
  SendMessageA(control, OVM_SETUSERVALUE, d.UIMode, 0);
  SendMessageA(control, OVM_SETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&d.saveOptions));
  data->frame.progressWindow =
      CreateWindowExA(WS_EX_TRANSPARENT, "kqImageProgress", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                      data->frame.statusBar, nullptr, s.instance, nullptr);
  SendMessageA(control, OVM_SETATTACHEDWINDOW, 0,
               reinterpret_cast<LPARAM>(data->frame.progressWindow));
  SendMessageA(control, OVM_ENABLEESCAPE, 0, 0);
  SendMessageA(window, OVM_SETAPPINSTANCE, 0, reinterpret_cast<LPARAM>(s.instance));
  SendMessageA(control, OVM_SETIMAGESPERFILE, d.ImageCount, 0);
  SendMessageA(control, OVM_SETDUPCHECK, data->frame.dupOption, 0);
  SendMessageA(control, OVM_SETIMAGETYPES, d.typeCount, reinterpret_cast<LPARAM>(d.types));
  SendMessageA(control, OVM_SETFILTER, d.Filter, 0);
  SendMessageA(control, OVM_SETDBLCLKCMD, d.DblClkCmd, 0);
  SendMessageA(control, OVM_SETREADFLAGS, d.FileMode, 0);
  SendMessageA(control, OVM_SETLABELCONTENT, 0, d.HintType);
  SendMessageA(control, OVM_SETLABELCONTENT, 1, d.FooterType);
  SendMessageA(control, OVM_SETINIFILE, 0, reinterpret_cast<LPARAM>(s.iniFile));
  SendMessageA(control, OVM_SETINIFILE, 1, reinterpret_cast<LPARAM>("slideprefs.INI"));
  const std::string install(s.installFolder);
  IPI_SetHelpTopic((install + "HELP\\albumwindow.HLP").c_str());
  SendMessageA(control, OVM_SETSOUNDPROGRAM, 0,
               reinterpret_cast<LPARAM>((install + "soundapp.EXE").c_str()));
  return true;
}

// OnCreate has already counted this window, so the list is resized to galleryCount entries and the
// new window goes into the last one, at galleryCount - 1.
bool JoinFrameList(HWND window) {
  Process& s = State();
  if (!kqRealloc(nullptr, int(sizeof(HWND) * s.galleryCount), &s.frameList)) return false;
  s.frameList[s.galleryCount - 1] = window;
  return true;
}

// Closes the gap by moving the later entries down one place, so the order of the others stays.
// With three windows listed, removing the second moves the third to index 1 and leaves a count of
// 2. A window that is not listed changes nothing.
void LeaveFrameList(HWND window) {
  Process& s = State();
  HWND* end = s.frameList + s.galleryCount;
  HWND* at = std::find(s.frameList, end, window);
  if (at == end) return;
  std::copy(at + 1, end, at);
  --s.galleryCount;
}

// Does nothing when the design has no plug-in menu function or the window has no menu. OnCreate
// calls it after SetMenu. The menu bar is redrawn explicitly, because the system does not repaint
// it when its menu is changed.
void AppendPlugInMenus(HWND window) {
  FrameDesign& d = State().design;
  HMENU menu = GetMenu(window);
  if (d.PlugInMenu_AppendMenu == nullptr || menu == nullptr) return;
  if (HMENU file = GetSubMenu(menu, 0))
    d.PlugInMenu_AppendMenu(&d.plugInHost, 1, file, 2, MF_OWNERDRAW, nullptr, 0);
  d.PlugInMenu_AppendMenu(&d.plugInHost, 0, menu, 4, MF_OWNERDRAW | PLUGINMENU_POPUP, nullptr, 0);
  DrawMenuBar(window);
}

// Reads the saved size and position and keeps them on the screen. A negative size falls back to
// 600 by 500, and a larger one is cut to the maximized size.
void Place(HWND window) {
  LPCSTR ini = State().iniFile;
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  int w = int(GetPrivateProfileIntA(kPos, "SDIPos.cx", 600, ini));
  int h = int(GetPrivateProfileIntA(kPos, "SDIPos.cy", 500, ini));
  if (w < 0) w = 600;
  if (h < 0) h = 500;
  w = std::min(w, maxW);
  h = std::min(h, maxH);
  int x = int(GetPrivateProfileIntA(kPos, "SDIPos.x", (maxW - 600) / 2, ini));
  int y = int(GetPrivateProfileIntA(kPos, "SDIPos.y", (maxH - 500) / 2, ini));
  // The size is settled first because the position depends on it. With maxW 1928 and w 600, a
  // saved x of 1800 becomes 1328, so the right edge still fits. The outer max keeps the left edge
  // from going below 0.
  x = std::max(0, std::min(x, maxW - w));
  y = std::max(0, std::min(y, maxH - h));
  MoveWindow(window, x, y, w, h, FALSE);
}

void ShowSplash(HWND window) {
  FrameDesign& d = State().design;
  // This bit of UIMode turns the splash picture off. A missing library or function also just means
  // that no picture is shown.
  if (d.UIMode & 0x1000) return;
  HMODULE splash = LoadLibraryA("splashkit");
  if (splash == nullptr) return;
  using SplashProc = int (*)(HWND, LPCSTR, int, int);
  auto show = reinterpret_cast<SplashProc>(GetProcAddress(splash, "kqImageSplashFile"));
  const std::string path = std::string(d.sysFolder) + d.SplashFile;
  if (show) show(window, path.c_str(), 1000, 2000);
}

void ShowCreationError(HWND window) {
  HMODULE grid = GetModuleHandleA("thumbgrid");
  char text[256] = {}, caption[128] = {};
  LoadStringA(grid, 10026, text, sizeof text);
  LoadStringA(grid, 10112, caption, sizeof caption);
  MessageBoxA(window, text, caption, MB_OK | MB_ICONSTOP);
}

// WM_CREATE of the gallery procedure.
LRESULT OnCreate(HWND window, FolderGalleryData* data) {
  Process& s = State();
  // The first gallery in the process also prepares what all of them share. Later ones find the
  // paths and the design already loaded.
  if (++s.galleryCount == 1) {
    framehost::SweepTemporaryFiles();
    if (!PrepareProcess(window)) {
      ShowCreationError(window);
      return 0;
    }
  }
  FrameDesign& d = s.design;
  data->frame.kind = IPIWND_ALBUMFRAME;
  char title[MAX_PATH] = {};
  // Initialize has already set the caption. It is kept here as the fixed part of the title, to
  // which UpdateTitle adds the folder in brackets. If the allocation fails, the title consists of
  // the brackets alone.
  GetWindowTextA(window, title, sizeof title);
  if (kqAlloc(nullptr, int(std::strlen(title) + 1), &data->frame.titleSuffix))
    std::memcpy(data->frame.titleSuffix, title, std::strlen(title) + 1);
  data->frame.frameCount = &s.galleryCount;
  data->frame.frameList = &s.frameList;
  data->frame.dupOption = d.DupCheck;
  data->frame.resources = s.instance;
  static char helpFile[] = GALLERY_HELP_FILE;
  data->frame.helpFile = helpFile;
  data->frame.fileMenuIndex = 0;
  data->frame.windowMenuIndex = 4;
  data->frame.progressState = 2;
  data->splitterWidth = GALLERY_SPLITTER_WIDTH;
  data->folderComboIndex = -1;
  bool ok = true;
  if (HMENU menu = LoadMenuA(s.instance, GALLERY_MENU)) SetMenu(window, menu);
  HICON icon = LoadIconA(s.instance, GALLERY_ICON);
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  // Shared by the process and made only once. OnDestroy releases it when the last gallery goes.
  if (s.filterImages == nullptr) s.filterImages = kqImage_CreateImageList(1004);
  // The order matters: the tooltips are attached to the combos and buttons that MakeToolbar
  // creates.
  ok = MakeToolbar(window, data) && MakeTooltips(window, data);
  if (ok) {
    data->frame.statusBar =
        CreateWindowExA(0, STATUSCLASSNAMEA, nullptr, WS_CHILD | SBARS_SIZEGRIP, 0, 0, 0, 0, window,
                        reinterpret_cast<HMENU>(INT_PTR(GALLERY_ID_STATUS)), s.instance, nullptr);
    int parts[3] = {260, 310, 360};
    SendMessageA(data->frame.statusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    ShowWindow(data->frame.statusBar, SW_SHOW);
    data->splitter = CreateWindowExA(
        0, GALLERY_SEPARATOR_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
        reinterpret_cast<HMENU>(INT_PTR(GALLERY_ID_SPLITTER)), s.instance, data);
    ok = data->frame.statusBar && data->splitter && MakeControl(window, data);
  }
  if (ok && s.galleryCount == 1) {
    SendMessageA(window, SDM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&d));
    SendMessageA(data->frame.control, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&d.design));
    SendMessageA(data->frame.control, OVM_SETSAVEOPTIONS, 1,
                 reinterpret_cast<LPARAM>(&d.saveOptions));
  }
  if (ok) {
    HWND control = data->frame.control;
    SendMessageA(control, OVM_LOADFRAMEPICTURE, 0, 0);
    ok = JoinFrameList(window);
    if (s.palette == nullptr) s.palette = IPI_GetPalette();
    SendMessageA(control, OVM_SETPALETTE, 0, reinterpret_cast<LPARAM>(s.palette));
    SendMessageA(window, SDM_UPDATETOOLBAR, 0, 0);
    SendMessageA(window, SDM_SETMENUIMAGES, 0, 0);
    AppendPlugInMenus(window);
  }
  if (!ok) {
    ShowCreationError(window);
    return 0;
  }
  Place(window);
  // A damaged width is kept inside the splitter's limits.
  RECT client{};
  GetClientRect(window, &client);
  data->treeWidth = ClampTreeWidth(
      int(GetPrivateProfileIntA(kPos, "TreeView.cx", GALLERY_TREE_WIDTH, s.iniFile)), client.right);
  ShowSplash(window);
  Layout(window, data);
  InvalidateRect(window, nullptr, TRUE);
  char folder[264] = {};
  // The first folder comes from FirstFolder, which gets the command folder and the ini. Failing
  // that, it is the start folder of the caller, and when that is missing or too long for the
  // buffer, the current directory.
  if (!FirstFolder(CommandFolder().c_str(), s.iniFile, folder, sizeof folder)) {
    const char* start = data->startParam ? data->startParam->startFolder : nullptr;
    if (!start || !Join(folder, sizeof folder, start)) GetCurrentDirectoryA(sizeof folder, folder);
  }
  kqModifyFolder(folder, 0);
  std::memcpy(data->folder, folder, sizeof folder);
  return 0;
}

// ---- folder combo --------------------------------------------------------------------------

HTREEITEM TreeNext(HWND tree, UINT code, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// An entry's string is not a name but its depth as a decimal number, and its item data is the tree
// item. DrawFolderEntry reads the name and the icon from the tree when it draws. The entry for the
// selected item also sets folderComboIndex.
void AddEntry(FolderGalleryData* data, HTREEITEM item, int depth, HTREEITEM selected) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", depth);
  LRESULT i = SendMessageA(data->folderCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageA(data->folderCombo, CB_SETITEMDATA, i, reinterpret_cast<LPARAM>(item));
  if (item == selected) data->folderComboIndex = int(i);
}

// ---- status, title, progress ----------------------------------------------------------------

void StatusText(FolderGalleryData* data, int part, const char* text) {
  SendMessageA(data->frame.statusBar, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text));
}

// Follows the progress reports of the control: state 0 starts a task, state 2 ends it, and others
// only move the bar. Tasks may be nested, and only the outermost start and end touch the status
// text and the toolbar. The states 0, 0, 2, 2 take the depth through 1, 2, 1, 0, so the text
// returns at the last one.
void Progress(HWND window, FolderGalleryData* data, WPARAM wParam, const ProgressState* p) {
  // The high word of wParam names the sender and the low word the kind of task. Reports from other
  // senders are ignored.
  if (HIWORD(wParam) != GALLERY_ID_CONTROL || p == nullptr) return;
  data->frame.progressState = p->state;
  if (p->state == 0) {
    if (++data->frame.progressDepth == 1) {
      data->frame.progressKind = LOWORD(wParam);
      ShowStatus(window, 5000 + data->frame.progressKind);
      StatusText(data, 2, "");
      SendMessageA(window, SDM_UPDATETOOLBAR, 0, 0);
    }
    return;
  }
  if (p->state == 2 && data->frame.progressDepth > 0) --data->frame.progressDepth;
  data->frame.progressCurrent = p->current;
  data->frame.progressTotal = p->total;
  if (data->frame.progressWindow == nullptr && data->frame.statusBar) {
    RECT part{};
    SendMessageA(data->frame.statusBar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part));
    kqDrawProgress(data->frame.statusBar, &part, p->current, p->total, 0xFF0000,
                   p->state == 2 ? KQPROGRESS_INVALIDATE : 0);
  }
  if (p->state == 2) {
    // Cleared totals tell OnNotify that no task is running, and it then updates the toolbar again
    // on count and selection changes.
    data->frame.progressCurrent = data->frame.progressTotal = 0;
    if (data->frame.progressDepth == 0) {
      ShowStatus(window, data->frame.helpCommand + 2000);
      SendMessageA(window, SDM_UPDATETOOLBAR, 0, 0);
    }
  }
}

// ---- BFFM_SELCHANGED ----------------------------------------------------------------------

}  // namespace

bool ValidPath(const char* path) {
  if (path[0] == '\0') return false;
  const bool root = std::strlen(path) == 3 && path[1] == ':' && path[2] == '\\';
  if (!root) return true;
  const char letter = char(path[0] & ~0x20);
  return letter >= 'A' && letter <= 'Z' && (GetLogicalDrives() & (1u << (letter - 'A')));
}

namespace {

// Takes over a new tree selection: it refills the folder combo, stores the folder, updates title
// and status through a notification, and then has the control read the folder. With treeState 1,
// while the tree is being rebuilt, selections are ignored.
void SelectionChanged(HWND window, FolderGalleryData* data, LPCITEMIDLIST list) {
  // Until the first paint selects the gallery's first folder, the dialog's own initial
  // selection does not replace it.
  if (data->treeState == 1 || !data->shown) return;
  HWND control = data->frame.control;
  // State 2 means Reinitialize is putting the old selection back after a rebuild. The folder has
  // not changed, so the control is only asked to update and does not browse it anew.
  if (data->treeState == 2) {
    if (control) kqImageOverView_BrowseFolderUpdate(control, 0, nullptr, 0);
    data->treeState = 0;
    return;
  }
  char path[MAX_PATH] = {};
  const bool hasPath = SHGetPathFromIDListA(list, path) != FALSE;
  const bool valid = hasPath && ValidPath(path);
  if (!valid) path[0] = '\0';
  if (control == nullptr) return;
  RebuildFolderCombo(data);
  char folder[264] = {};
  if (valid) {
    // The path has at most MAX_PATH bytes and the buffer has 264, so this join always fits. A path
    // that exists but is not valid leaves the folder empty, and UpdateTitle then shows its text
    // for an invalid folder.
    Join(folder, sizeof folder, path);
  } else if (!hasPath) {
    // A virtual item: its display name stands for the folder.
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = TreeNext(data->tree, TVGN_CARET, nullptr);
    item.pszText = folder;
    item.cchTextMax = 262;
    SendMessageA(data->tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  std::memcpy(data->folder, folder, sizeof folder);
  // A notification as the control would send it. It goes through OnNotify, which builds the title
  // from data->folder, so the folder has to be stored before this.
  OverviewNotify n{{control, GALLERY_ID_CONTROL, OVN_STATECHANGED}, {}};
  SendMessageA(window, WM_NOTIFY, GALLERY_ID_CONTROL, reinterpret_cast<LPARAM>(&n));
  // Paints the new title and combo state before the control starts on the folder.
  UpdateWindow(window);
  kqImageOverView_BrowseFolder(control, 0, valid ? path : nullptr, 0);
}

// ---- the first BFFM_INITIALIZED ----------------------------------------------------------------

LRESULT CALLBACK TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFOCUS) kqImageOV_SetHook(0);
  return CallWindowProcA(State().treeClassProc, tree, message, wParam, lParam);
}

// Turns the shell's dialog into the gallery window: allocates the record, changes the styles,
// removes the dialog's buttons, puts GalleryDialogProc in place and lets OnCreate build the rest.
void Initialize(HWND window, GalleryStartParam* start) {
  Process& s = State();
  FolderGalleryData* data = nullptr;
  if (!kqAlloc(nullptr, sizeof *data, &data)) {
    EndDialog(window, 1);
    return;
  }
  std::memset(data, 0, sizeof *data);
  // The record must be stored before the dialog procedure is replaced. GalleryDialogProc answers
  // FALSE to everything while there is no record, and OnCreate sends messages to this very window.
  s.record = data;
  s.window = window;
  data->frame.resources = s.instance;
  data->treeWidth = GALLERY_TREE_WIDTH;
  data->tree = GetDlgItem(window, GALLERY_ID_TREE);
  data->startParam = start;
  SetWindowLongA(window, GWL_EXSTYLE, 0x10501);
  SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | 0x20F0000);
  SetWindowLongA(data->tree, GWL_STYLE, GetWindowLongA(data->tree, GWL_STYLE) | TVS_LINESATROOT);
  LPCSTR title = start && start->title ? start->title : GALLERY_TITLE;
  SetWindowTextA(window, title);
  SetDlgItemTextA(window, 14147, title);
  ShowWindow(GetDlgItem(window, 14146), SW_HIDE);
  ShowWindow(GetDlgItem(window, 14147), SW_HIDE);
  for (int id : {IDOK, IDCANCEL})
    if (HWND button = GetDlgItem(window, id)) DestroyWindow(button);
  // The shell's own procedure is kept. Messages the gallery does not handle go on to it, and
  // OnDestroy puts it back.
  data->dialogProc = reinterpret_cast<DLGPROC>(
      SetWindowLongPtrA(window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&GalleryDialogProc)));
  if (s.treeClassProc == nullptr && GetClassNameA(data->tree, s.treeClass, 51) > 0) {
    WNDCLASSA wc{};
    // The procedure is taken from the window class and stored for the process, so it is looked up
    // only until it has been found once.
    if (GetClassInfoA(nullptr, s.treeClass, &wc)) s.treeClassProc = wc.lpfnWndProc;
  }
  if (s.treeClassProc)
    SetWindowLongPtrA(data->tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeProc));
  OnCreate(window, data);
}

// BFFM_INITIALIZED after a rebuild of the tree.
void Reinitialize(HWND window, FolderGalleryData* data) {
  // State 2 makes SelectionChanged treat the selection set below as a return to the same folder.
  // It is set back to 0 afterwards in case no selection message came. The combo is refilled
  // because its entries hold items of the old tree, which no longer exist.
  data->treeState = 2;
  Layout(window, data);
  ShowWindow(data->tree, SW_SHOW);
  SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(data->folder));
  data->treeState = 0;
  RebuildFolderCombo(data);
}

// ---- the gallery procedure ---------------------------------------------------------------------

// The window's place, its folder and the filter into the ini; false (the error as the last
// error) when one of them could not be written.
bool SaveState(HWND window, FolderGalleryData* data) {
  Process& s = State();
  LPCSTR ini = s.design.iniFile;
  if (ini == nullptr || ini[0] == '\0') return true;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  // The normal position is saved, not the current one, so a gallery closed while maximized or
  // minimized still keeps the size it has when restored.
  GetWindowPlacement(window, &wp);
  const RECT& r = wp.rcNormalPosition;
  char section[512];
  // A section is passed as strings that each end in a null, with one more null after the last. The
  // %c with 0 ends each entry, and the terminator of snprintf gives the final null. The call
  // replaces the whole section, so a key left out here is lost from the ini.
  std::snprintf(section, sizeof section,
                "SDIPos.x=%ld%cSDIPos.y=%ld%cSDIPos.cx=%ld%cSDIPos.cy=%ld%cSDIShowCmd=%ld%c"
                "TreeView.cx=%ld%c",
                long(r.left), 0, long(r.top), 0, long(r.right - r.left), 0, long(r.bottom - r.top),
                0, long(wp.showCmd), 0, long(data->treeWidth), 0);
  char filter[16];
  std::snprintf(filter, sizeof filter, "%d", s.design.Filter);
  return WritePrivateProfileSectionA(kPos, section, ini) &&
         WritePrivateProfileStringA(kEnv, "BrowseFolder", data->folder, ini) &&
         WritePrivateProfileStringA("GLOBALPARAMS", "Filter", filter, ini);
}

// Runs after the shell's procedure has had WM_DESTROY. It takes the window out of the list, saves
// the state while window and record still exist, and frees the record last.
void OnDestroy(HWND window, FolderGalleryData* data) {
  Process& s = State();
  // The control goes first: its workers are joined before the record they report to is freed.
  if (HWND control = data->frame.control) {
    // Cleared before the window is destroyed, so messages that arrive during the destruction find
    // no control to pass things to.
    data->frame.control = nullptr;
    DestroyWindow(control);
  }
  LeaveFrameList(window);
  // The last gallery ends the message loop and releases the palette and the image lists that all
  // galleries share.
  if (s.galleryCount == 0) {
    PostQuitMessage(0);
    if (s.palette) IPI_ReleasePalette();
    s.palette = nullptr;
    for (HIMAGELIST* list : {&s.menuImages, &s.menuImages2, &s.filterImages}) {
      if (*list) ImageList_Destroy(*list);
      *list = nullptr;
    }
  }
  SaveState(window, data);
  if (HMENU menu = GetMenu(window)) kqDeleteMenuOwnerDraw(menu);
  kqFree(data->frame.titleSuffix);
  for (void* buffer : data->frame.buffers) kqFree(buffer);
  // The window lives on for a few more messages after WM_DESTROY. They go to the shell's procedure
  // again, since the record is about to be freed.
  SetWindowLongPtrA(window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(data->dialogProc));
  // Child windows are destroyed after their parent has handled WM_DESTROY. With its pointer
  // cleared, the splitter passes its last messages to the default procedure and does not touch the
  // freed record.
  if (data->splitter) SetWindowLongPtrA(data->splitter, 0, 0);
  kqFree(data);
  s.record = nullptr;
  s.window = nullptr;
}

// Handles tooltips and the control's notifications, and passes the others to the shell's
// procedure, which still runs the tree. The answer goes back to the sender through
// GalleryDialogProc.
void OnNotify(HWND window, FolderGalleryData* data, const NMHDR* h, INT_PTR* answer) {
  if (h->hwndFrom == data->frame.tooltips) {
    if (h->code == TTN_SHOW) {
      UINT_PTR id = h->idFrom;
      // A combo's tool id is its window handle, a button's is its command. A value above 16 bits
      // is therefore taken as a handle and turned into the control id, so both lead to a status
      // text numbered id + 2000.
      if (id > 0xFFFF) id = UINT_PTR(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
      ShowStatus(window, int(id) + 2000);
    } else if (h->code == TTN_POP) {
      ShowStatus(window, data->frame.helpCommand + 2000);
    }
    return;
  }
  if (h->idFrom != GALLERY_ID_CONTROL) {
    *answer = CallWindowProcA(reinterpret_cast<WNDPROC>(data->dialogProc), window, WM_NOTIFY,
                              h->idFrom, reinterpret_cast<LPARAM>(h));
    return;
  }
  const UINT statusAll = 0;
  switch (h->code) {
    case OVN_COUNTCHANGED:
    case OVN_BUSYCHANGED:
    case OVN_SELCHANGED:
      // After a finished search its result stays in the status bar until the next change of count,
      // selection or busy state. That change brings the normal text back and clears the mark.
      if (data->frame.findShown) {
        data->frame.findShown = 0;
        SendMessageA(window, SDM_SETSTATUS, WPARAM(data->frame.helpCommand + 2000) | statusAll, 0);
      } else {
        SendMessageA(window, SDM_SETSTATUS, (6u << 24), 0);
      }
      // While a task reports progress, the toolbar is not updated on each change. Progress does it
      // when the outermost task ends.
      if (data->frame.progressTotal == 0) SendMessageA(window, SDM_UPDATETOOLBAR, 0, 0);
      return;
    case OVN_FINDDONE:
      data->frame.findShown = 1;
      SendMessageA(window, SDM_SETSTATUS, 2000, 0);
      return;
    case OVN_STATECHANGED:
      UpdateTitle(window, data);
      if (data->frame.progressDepth == 0)
        SendMessageA(window, SDM_SETSTATUS, WPARAM(data->frame.helpCommand + 2000), 0);
      return;
    case OVN_MENUCOMMAND: {
      auto* n = reinterpret_cast<const OverviewNotify*>(h);
      // The control's menu choice is run as if it came from the gallery's own menu, so both take
      // the same path through CommandHandler. The answer 1 tells the control it was handled.
      SendMessageA(window, WM_COMMAND, WPARAM(n->data[0]), 0);
      *answer = 1;
      return;
    }
    case OVN_COMMAND: {
      SendMessageA(window, SDM_UPDATETOOLBAR, 0, 0);
      auto* n = reinterpret_cast<const OverviewNotify*>(h);
      // After this command the filter is read back from the linked view, so the combo shows what
      // is in effect there. A value without an entry in kFilters shows the first one.
      if (n->data[0] == 1030) {
        HWND view = LinkedView(window);
        data->filterComboIndex = FilterEntry(int(kqSendMsg(view, OVM_GETFILTER, 0, 0)));
        SendMessageA(data->filterCombo, CB_SETCURSEL, data->filterComboIndex, 0);
      }
      return;
    }
    default:
      *answer = CallWindowProcA(reinterpret_cast<WNDPROC>(data->dialogProc), window, WM_NOTIFY,
                                h->idFrom, reinterpret_cast<LPARAM>(h));
  }
}

// Draws one row of the folder combo. The depth comes from the entry's string, the name and icon
// from the tree item in its data. When there is no entry, with itemID -1, the tree's selected item
// is drawn.
void DrawFolderEntry(FolderGalleryData* data, const DRAWITEMSTRUCT* di) {
  HDC dc = di->hDC;
  const bool selected = di->itemState & ODS_SELECTED;
  FillRect(dc, &di->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  int index = int(di->itemID);
  int depth = 0;
  HTREEITEM item = nullptr;
  if (index >= 0) {
    char text[16] = {};
    SendMessageA(data->folderCombo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    depth = std::atoi(text);
    item = reinterpret_cast<HTREEITEM>(SendMessageA(data->folderCombo, CB_GETITEMDATA, index, 0));
  }
  // The closed field shows its folder without indentation. In the list each level moves 10 pixels
  // to the right: depth 3 puts the icon at left + 32 and the name at left + 50.
  if (di->itemState & ODS_COMBOBOXEDIT) depth = 0;
  if (item == nullptr) item = TreeNext(data->tree, TVGN_CARET, nullptr);
  if (item == nullptr) return;
  char name[MAX_PATH] = {};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.hItem = item;
  tv.pszText = name;
  tv.cchTextMax = sizeof name;
  SendMessageA(data->tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  const int x = di->rcItem.left + 2 + depth * 10;
  auto images =
      reinterpret_cast<HIMAGELIST>(SendMessageA(data->tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
  // This is the tree's selection, not the highlighted row. The tree's selected folder keeps its
  // selected icon while the highlight moves through the list.
  const bool isSelectedItem = item == TreeNext(data->tree, TVGN_CARET, nullptr);
  if (images)
    ImageList_Draw(images, isSelectedItem ? tv.iSelectedImage : tv.iImage, dc, x, di->rcItem.top,
                   ILD_TRANSPARENT);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  TextOutA(dc, x + 18, di->rcItem.top + 1, name, int(std::strlen(name)));
  if (selected) DrawFocusRect(dc, &di->rcItem);
}

// The wheel goes to the window under the cursor if that is the tree or the control, whichever has
// the focus. Elsewhere the focus decides: the tree if it has it or if there is no control,
// otherwise the control.
void SendWheel(HWND window, FolderGalleryData* data, UINT message, WPARAM wParam, LPARAM lParam) {
  POINT pt{};
  GetCursorPos(&pt);
  HWND under = WindowFromPoint(pt);
  HWND control = data->frame.control;
  HWND target;
  if (under && (under == data->tree || under == control))
    target = under;
  else if (GetFocus() == data->tree || control == nullptr)
    target = data->tree;
  else
    target = control;
  SendMessageA(target, message, wParam, lParam);
  (void)window;
}

// Where the cursor was when a caption or edge press started a move or a size: the system
// command may move the cursor, and it is put back as the move or size begins.
struct {
  bool remembered = false;
  POINT at{};
} g_pressCursor;

// A left press on the frame: the system command it starts, sent to the window itself (1), or
// false for the default handling.
bool FramePress(HWND window, WPARAM hit, LPARAM lParam, INT_PTR* answer) {
  const bool iconic = IsIconic(window), zoomed = IsZoomed(window);
  WPARAM command = 0;
  LPARAM at = lParam;
  POINT cursor{};
  // Read before the corner case below moves the cursor, so that WM_ENTERSIZEMOVE can put it back
  // where the user pressed.
  GetCursorPos(&cursor);
  if (hit == HTCAPTION) {
    if (iconic || zoomed) return false;
    command = SC_MOVE | HTCAPTION;
  } else if (hit == HTMINBUTTON) {
    command = iconic ? SC_RESTORE : SC_MINIMIZE;
  } else if (hit == HTMAXBUTTON) {
    command = zoomed ? SC_RESTORE : SC_MAXIMIZE;
  } else if (hit == HTBOTTOMRIGHT) {
    // The size starts from the very corner.
    RECT r{};
    GetWindowRect(window, &r);
    SetCursorPos(r.right - 1, r.bottom - 1);
    command = SC_SIZE | WMSZ_BOTTOMRIGHT;
    at = MAKELPARAM(r.right - 1, r.bottom - 1);
  } else if (hit == HTSIZE) {
    command = SC_SIZE | WMSZ_BOTTOMRIGHT;
  } else if (hit >= HTLEFT && hit <= HTBOTTOMLEFT) {
    // The hit codes from HTLEFT to HTBOTTOMLEFT and the size directions run in the same order, so
    // a shift converts one to the other. HTTOP is 12, and 12 - 10 + 1 gives 3, which is WMSZ_TOP.
    command = SC_SIZE | (hit - HTLEFT + WMSZ_LEFT);
  } else {
    return false;
  }
  // The low four bits carry the direction or the hit code and are masked off to compare the
  // command itself.
  const WPARAM kind = command & 0xFFF0;
  if (kind == SC_MOVE || kind == SC_SIZE) g_pressCursor = {true, cursor};
  // For a move or size the call returns only when the user has finished. The mark is cleared after
  // it in case WM_ENTERSIZEMOVE never came to use it.
  SendMessageA(window, WM_SYSCOMMAND, command, at);
  g_pressCursor.remembered = false;
  *answer = 1;
  return true;
}

// The gallery's own handling; false passes the message to the shell's procedure.
bool GalleryMessage(HWND window, FolderGalleryData* data, UINT message, WPARAM wParam,
                    LPARAM lParam, INT_PTR* answer) {
  Process& s = State();
  HWND control = data->frame.control;
  // Registered messages get their numbers at run time and cannot be case labels. A failed
  // registration leaves 0, which is also the number of WM_NULL, so 0 is excluded.
  if (message != 0 && message == s.msgProgress) {
    Progress(window, data, wParam, reinterpret_cast<const ProgressState*>(lParam));
    return true;
  }
  if (message != 0 && message == s.msgWheel) {
    SendWheel(window, data, message, wParam, lParam);
    return true;
  }
  switch (message) {
    case WM_SIZE:
      Layout(window, data);
      return true;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE)
        SendMessageA(window, SDM_UPDATETOOLBAR, 0, 0);
      return false;
    case WM_PAINT:
      if (!data->shown) {
        // Set before the message is sent, because SelectionChanged ignores selections until it is
        // set. It also keeps later paints from selecting the folder again. The answer false leaves
        // the painting to the shell's procedure.
        data->shown = 1;
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(data->folder));
      }
      return false;
    case WM_CLOSE:
      // An answer other than zero from the control keeps the gallery open. Otherwise the dialog
      // ends, and WM_DESTROY does the cleaning up.
      if (control && kqSendMsg(control, OVM_CLOSEVIEWERS, 0, 0)) return true;
      EndDialog(window, 1);
      return true;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWHEELSCROLLLINES) kqGetWheelScrollLines(0);
      return false;
    case WM_STYLECHANGING: {
      auto* st = reinterpret_cast<const STYLESTRUCT*>(lParam);
      if (control == nullptr || st == nullptr) return false;
      if (wParam == WPARAM(GWL_STYLE)) {
        DWORD cs = DWORD(GetWindowLongA(control, GWL_STYLE));
        // The low 15 bits of the window's new style go to the control, and its other bits stay.
        // With a control style of 0x5000A842 and a new window style ending in 0x0041, the control
        // gets 0x50008041. Of the extended style only WS_EX_ACCEPTFILES is carried over.
        SetWindowLongA(control, GWL_STYLE, LONG((cs & ~0x7FFFu) | (st->styleNew & 0x7FFFu)));
      } else if (wParam == WPARAM(GWL_EXSTYLE)) {
        DWORD ex = DWORD(GetWindowLongA(control, GWL_EXSTYLE));
        SetWindowLongA(control, GWL_EXSTYLE,
                       LONG((ex & ~DWORD(WS_EX_ACCEPTFILES)) | (st->styleNew & WS_EX_ACCEPTFILES)));
      }
      return false;
    }
    case WM_NCLBUTTONDOWN:
      return FramePress(window, wParam, lParam, answer);
    case WM_ENTERSIZEMOVE:
      if (g_pressCursor.remembered) {
        SetCursorPos(g_pressCursor.at.x, g_pressCursor.at.y);
        g_pressCursor.remembered = false;
      }
      return false;
    case WM_NCLBUTTONDBLCLK:
      if (wParam != HTCAPTION) return false;
      SendMessageA(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, 0);
      *answer = 1;
      return true;
    case WM_KEYDOWN:
      // During a splitter drag Escape goes to the splitter, which cancels the drag. Arrow keys go
      // to the control when it has the focus. All other keys are left to the shell's procedure.
      if (wParam == VK_ESCAPE && GetCapture() == data->splitter) {
        SendMessageA(data->splitter, message, wParam, lParam);
      } else if ((wParam >= VK_LEFT && wParam <= VK_DOWN) && GetFocus() == control) {
        SendMessageA(control, message, wParam, lParam);
      } else {
        return false;
      }
      *answer = 1;
      return true;
    case WM_INITDIALOG: {
      // This procedure is installed only at the first BFFM_INITIALIZED, so WM_INITDIALOG here
      // means that the tree is to be filled again. State 1 keeps SelectionChanged quiet while the
      // items are deleted and the shell's procedure builds new ones.
      data->treeState = 1;
      HWND focus = GetFocus();
      SendMessageA(data->tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
      ShowWindow(data->tree, SW_HIDE);
      CallWindowProcA(reinterpret_cast<WNDPROC>(data->dialogProc), window, message, wParam, lParam);
      // The record is read again, because the shell's procedure may have ended the gallery during
      // the call.
      if ((data = Record()) == nullptr) return true;
      SetFocus(focus);
      // Reinitialize sets the state back to 0 when the shell reports the new tree. If it did not
      // run, its layout and combo steps are done here, without the selection.
      if (data->treeState) {
        data->treeState = 0;
        Layout(window, data);
        ShowWindow(data->tree, SW_SHOW);
        RebuildFolderCombo(data);
      }
      return true;
    }
    case WM_COMMAND:
      *answer = CommandHandler(window, wParam, lParam);
      return true;
    case WM_INITMENUPOPUP: {
      if (HIWORD(lParam)) return false;  // the system menu
      auto menu = reinterpret_cast<HMENU>(wParam);
      const int count = GetMenuItemCount(menu);
      for (int i = 0; i < count; ++i) {
        UINT id = GetMenuItemID(menu, i);
        // Separators have the id 0 and submenus -1. Only real commands are asked for their state,
        // just before the menu shows.
        if (id != 0 && id != UINT(-1))
          kqSendMessage(window, OVM_QUERYCOMMAND, id, reinterpret_cast<LPARAM>(menu));
      }
      return true;
    }
    case WM_MENUSELECT: {
      const UINT flags = HIWORD(wParam);
      if (flags != 0xFFFF && (flags & MF_SYSMENU)) return true;
      // Flags of 0xFFFF mean the menu has closed. Then, and on a submenu, the status bar returns
      // to its standing help text. On a command it shows the string numbered command + 2000.
      const bool item = flags != 0xFFFF && !(flags & MF_POPUP);
      ShowStatus(window, (item ? int(LOWORD(wParam)) : data->frame.helpCommand) + 2000);
      return true;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (wParam == GALLERY_ID_FOLDERCOMBO) {
        DrawFolderEntry(data, di);
      } else if (wParam == GALLERY_ID_FILTERCOMBO) {
        OwnerDrawImages images{16, 0, 0, s.filterImages};
        kqOwnerDrawItem(window, message, lParam, &images);
      } else if (wParam == 0) {
        kqDrawMenuItem(window, message, lParam);
      } else {
        return false;
      }
      *answer = TRUE;
      return true;
    }
    case WM_MEASUREITEM: {
      if (wParam == GALLERY_ID_FOLDERCOMBO) {
        // Decided by the control id, since a combo asks for its item height while it is being
        // created, before its handle is stored in the record.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
      } else if (wParam == GALLERY_ID_FILTERCOMBO) {
        OwnerDrawImages images{16, 0, 0, s.filterImages};
        kqOwnerDrawItem(window, message, lParam, &images);
      } else if (wParam == 0) {
        kqDrawMenuItem(window, message, lParam);
      } else {
        return false;
      }
      *answer = TRUE;
      return true;
    }
    case WM_NOTIFY:
      OnNotify(window, data, reinterpret_cast<const NMHDR*>(lParam), answer);
      return true;
    case WM_QUERYNEWPALETTE:
      if (control) *answer = SendMessageA(control, message, wParam, lParam);
      return true;
    case WM_PALETTECHANGED:
      // A change made by this window itself is not passed on, so the control does not answer the
      // gallery's own palette change with another.
      if (control && HWND(wParam) != window) SendMessageA(control, message, wParam, lParam);
      return true;
    case WM_MOUSEWHEEL:
      SendWheel(window, data, message, wParam, lParam);
      return true;
    default:
      return false;
  }
}

}  // namespace

// Finds a filter's position in the combo. An unknown value gives 0, the entry for no filter.
int FilterEntry(int filter) {
  for (size_t i = 0; i < std::size(kFilters); ++i)
    if (kFilters[i].filter == filter) return int(i);
  return 0;
}

// Leaves half the minimum window width on both sides. With a half of 68 and a client width of 600,
// the result lies between 68 and 532. When the client area is too narrow for both limits, the
// lower one wins and the result is 68.
int ClampTreeWidth(int width, int clientWidth) {
  const int half = GetSystemMetrics(SM_CXMINTRACK) / 2;
  return std::max(half, std::min(width, clientWidth - half));
}

void ShowStatus(HWND window, int id) {
  // Only the low 16 bits of the id are sent, so it cannot run into the flag bits above them.
  SendMessageA(window, SDM_SETSTATUS, WPARAM(LOWORD(id)) | (1u << 16) | (1u << 24), 0);
}

void UpdateTitle(HWND window, FolderGalleryData* data) {
  std::string title = data->frame.titleSuffix ? data->frame.titleSuffix : "";
  title += " [";
  title += data->folder[0] ? data->folder : "無効なﾌｫﾙﾀﾞ";
  title += "]";
  SetWindowTextA(window, title.c_str());
}

// Places the toolbar on top, the status bar at the bottom, and the tree, splitter and control side
// by side between them. Windows that do not exist yet are skipped.
void Layout(HWND window, FolderGalleryData* data) {
  RECT client{};
  GetClientRect(window, &client);
  const int W = client.right;
  int top = 0, bottom = client.bottom;
  if (HWND toolbar = data->frame.toolbar) {
    // On WM_SIZE the toolbar and the status bar compute their own place and height, which are then
    // read from their rectangles.
    SendMessageA(toolbar, WM_SIZE, 0, 0);
    RECT r{};
    GetWindowRect(toolbar, &r);
    top = r.bottom - r.top;
  }
  if (HWND bar = data->frame.statusBar) {
    RECT part{};
    SendMessageA(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
    const int h = std::max(1, int(part.bottom - part.top));
    // The parts are measured from the right in units of the bar's height. At a width of 600 and a
    // height of 20 they end at 380, 480 and 580. A narrow window would give negative edges. They
    // become -1, which extends a part to the right border.
    int parts[3] = {W - 11 * h, W - 6 * h, W - h};
    for (int& p : parts)
      if (p < 0) p = -1;
    SendMessageA(bar, WM_SIZE, 0, 0);
    SendMessageA(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    if (data->frame.progressWindow) {
      RECT r{};
      SendMessageA(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r));
      MoveWindow(data->frame.progressWindow, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 TRUE);
    }
    RECT r{};
    GetWindowRect(bar, &r);
    bottom = client.bottom - (r.bottom - r.top);
  }
  const int height = std::max(0, bottom - top);
  // The limit applies to a local value only. A window made narrow and then wide again gets its
  // tree back at the width in treeWidth.
  const int tree = std::max(0, std::min(data->treeWidth, W));
  if (data->tree) MoveWindow(data->tree, 0, top, tree, height, TRUE);
  if (data->splitter) MoveWindow(data->splitter, tree, top, data->splitterWidth, height, TRUE);
  const int left = tree + data->splitterWidth;
  if (data->frame.control)
    MoveWindow(data->frame.control, left, top, std::max(0, W - left), height, TRUE);
}

// Fills the combo with the tree items of the first three levels, plus the path down to the
// selected item if it lies deeper. Stored items become invalid when the tree is rebuilt, so this
// has to run again after that.
void RebuildFolderCombo(FolderGalleryData* data) {
  HWND combo = data->folderCombo, tree = data->tree;
  if (combo == nullptr || tree == nullptr) return;
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  data->folderComboIndex = -1;
  const HTREEITEM selected = TreeNext(tree, TVGN_CARET, nullptr);
  std::vector<HTREEITEM> chain;  // root first
  for (HTREEITEM i = selected; i; i = TreeNext(tree, TVGN_PARENT, i))
    chain.insert(chain.begin(), i);
  for (HTREEITEM root = TreeNext(tree, TVGN_ROOT, nullptr); root;
       root = TreeNext(tree, TVGN_NEXT, root)) {
    AddEntry(data, root, 0, selected);
    for (HTREEITEM a = TreeNext(tree, TVGN_CHILD, root); a; a = TreeNext(tree, TVGN_NEXT, a)) {
      AddEntry(data, a, 1, selected);
      for (HTREEITEM b = TreeNext(tree, TVGN_CHILD, a); b; b = TreeNext(tree, TVGN_NEXT, b)) {
        AddEntry(data, b, 2, selected);
        // With the selection at depth 4 the chain has five items. Right after chain[2] is listed,
        // chain[3] and chain[4] follow with depths 3 and 4. Their siblings are not listed.
        if (chain.size() > 3 && chain[2] == b)
          for (size_t k = 3; k < chain.size(); ++k) AddEntry(data, chain[k], int(k), selected);
      }
    }
  }
  // Without a selected item the index is still -1, which leaves the closed field empty.
  SendMessageA(combo, CB_SETCURSEL, data->folderComboIndex, 0);
}

// The callback of the shell's folder dialog and the gallery's entry point. The first
// BFFM_INITIALIZED finds no record and builds the gallery from the start parameter. Later ones
// come from a refilled tree and only restore the selection.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM param) {
  FolderGalleryData* data = Record();
  if (message == BFFM_INITIALIZED) {
    if (data == nullptr)
      Initialize(window, reinterpret_cast<GalleryStartParam*>(param));
    else
      Reinitialize(window, data);
  } else if (message == BFFM_SELCHANGED && data != nullptr) {
    SelectionChanged(window, data, reinterpret_cast<LPCITEMIDLIST>(lParam));
  }
  return 1;
}

// The dialog procedure after the takeover. It answers API messages, the window query and the
// gallery's own messages, and gives the rest to the shell's procedure. SendMessage takes a
// dialog's result from DWLP_MSGRESULT, so the answers are stored there.
INT_PTR CALLBACK GalleryDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FolderGalleryData* data = Record();
  if (data == nullptr) return FALSE;
  // API messages are answered directly (kqSendMessage calls dialog procedures) and through the
  // message result (SendMessage).
  if ((message >> 8) == 0x6E || (message >> 8) == 0x6F) {
    const LRESULT answer = ApiHandler(window, message, wParam, lParam);
    // A command may have destroyed the window by now, so it is tested before the result is stored
    // in it.
    if (IsWindow(window)) SetWindowLongPtrA(window, DWLP_MSGRESULT, answer);
    return answer;
  }
  if (message != 0 && message == State().msgIsWindow) {
    SetWindowLongPtrA(window, DWLP_MSGRESULT, IPIWND_ALBUMFRAME);
    return IPIWND_ALBUMFRAME;
  }
  if (message == WM_DESTROY) {
    // The shell's procedure comes first, because OnDestroy frees the record that holds its
    // address.
    INT_PTR r = data->dialogProc(window, message, wParam, lParam);
    OnDestroy(window, data);
    return r;
  }
  INT_PTR answer = 0;
  if (GalleryMessage(window, data, message, wParam, lParam, &answer)) {
    SetWindowLongPtrA(window, DWLP_MSGRESULT, answer);
    // The control's notifications come through kqSendMessage, which calls this procedure
    // directly and takes its return as the answer: "handled" would read as "opened it".
    return message == WM_NOTIFY ? answer : TRUE;
  }
  return data->dialogProc(window, message, wParam, lParam);
}

// ---- splitter ---------------------------------------------------------------------------------

namespace {

// The gallery record in the splitter's window data. It is null before WM_NCCREATE and after
// OnDestroy has cleared it, and SeparatorProc then uses the default handling.
FolderGalleryData* SplitterRecord(HWND splitter) {
  return reinterpret_cast<FolderGalleryData*>(GetWindowLongPtrA(splitter, 0));
}

// The band at the drag's current point, in the gallery window's client coordinates; drawn twice
// it is erased.
void DrawBand(HWND splitter, FolderGalleryData* data, const POINT& at) {
  HWND gallery = GetParent(splitter);
  RECT s{};
  GetWindowRect(splitter, &s);
  MapWindowPoints(nullptr, gallery, reinterpret_cast<POINT*>(&s), 2);
  HDC dc = GetDC(gallery);
  for (int x = at.x; x < at.x + data->splitterWidth; x += 2) {
    // DrawFocusRect inverts the pixels, so a second call at the same place restores them. The band
    // is made of rectangles two pixels wide. Each drawing needs exactly one erasing with the same
    // point, which is why dragDrawn records the last one.
    RECT band{x, s.top, x + 2, s.bottom};
    DrawFocusRect(dc, &band);
  }
  ReleaseDC(gallery, dc);
}

// The band's left edge for a mouse point, kept so the tree width stays in its limits.
POINT BandAt(HWND splitter, FolderGalleryData* data, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  MapWindowPoints(splitter, GetParent(splitter), &p, 1);
  RECT client{};
  GetClientRect(GetParent(splitter), &client);
  // The mouse movement is added to the tree width, limited, and converted back. With a width of
  // 200, a start at 203 and the mouse at 253, the width would be 250. If the limit is 240, the
  // band stays at 203 + 240 - 200 = 243.
  const int width = data->treeWidth + (p.x - data->dragStart.x);
  p.x = data->dragStart.x + ClampTreeWidth(width, client.right) - data->treeWidth;
  return p;
}

}  // namespace

// Drags the border between tree and control. While dragging, only the band moves. The tree width
// changes once, on release, so the folders and pictures are not laid out again at each step.
LRESULT CALLBACK SeparatorProc(HWND splitter, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(splitter, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  FolderGalleryData* data = SplitterRecord(splitter);
  if (data == nullptr) return DefWindowProcA(splitter, message, wParam, lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A drag starts only when no window holds the capture. A second button pressed during a drag
      // cancels it: the band is erased and the tree width stays.
      if (GetCapture() == nullptr) {
        SetCapture(splitter);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        MapWindowPoints(splitter, GetParent(splitter), &p, 1);
        data->dragStart = data->dragNow = data->dragDrawn = p;
        DrawBand(splitter, data, data->dragDrawn);
      } else if (GetCapture() == splitter) {
        ReleaseCapture();
        DrawBand(splitter, data, data->dragDrawn);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() != splitter) break;
      data->dragNow = BandAt(splitter, data, lParam);
      // The old band is erased at the point where it was drawn, before the new one appears.
      DrawBand(splitter, data, data->dragDrawn);
      data->dragDrawn = data->dragNow;
      DrawBand(splitter, data, data->dragDrawn);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      if (GetCapture() != splitter) break;
      // The band is erased before Layout moves the windows beneath it, since inverting moved
      // content would leave traces.
      DrawBand(splitter, data, data->dragDrawn);
      ReleaseCapture();
      // The limited band position is used, not the raw mouse point. A drag from 203 to a band at
      // 243 widens the tree by 40.
      data->treeWidth += data->dragDrawn.x - data->dragStart.x;
      Layout(GetParent(splitter), data);
      return 0;
    }
    case WM_KEYDOWN:
      // Reached through GalleryMessage, which forwards Escape while the splitter holds the
      // capture. The width is left as it was before the drag.
      if (wParam == VK_ESCAPE && GetCapture() == splitter) {
        ReleaseCapture();
        DrawBand(splitter, data, data->dragDrawn);
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      // Asks the dialog's keyboard handling to leave arrow keys and characters to this window.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      break;
  }
  return DefWindowProcA(splitter, message, wParam, lParam);
}

}  // namespace gallery
