// Creation of a frame (both kinds): the bootstrap of the process's first frame, the record, the
// toolbar, tooltips and status bar, the control and its settings, the plug-in menus.
#include <cstring>
#include <string>

#include "appcore.h"
#include "basekit.h"
#include "frame_text.h"
#include "module_folder.h"
#include "uikit.h"

#include "frame_host.h"
#include "frame_internal.h"

namespace albumwindow {
namespace {

// Bootstrap looks up the install folder under this key, and takes the module's own folder when
// that yields nothing.
constexpr char kAppPathsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE";

// Pairs of image number and command in display order; a command of 0 makes a separator. Images
// below 1000 come from the first bitmap, those from 1000 up from the second, counted from 1000.
// The command also serves as the string id of the tooltip, so a new button needs a text under that
// id.
const ToolButton kOverviewButtons[] = {
    {1000, FRAMECMD_NEWWINDOW},
    {1001, IDM_OPENALBUM},
    {1018, FRAMECMD_CLOSE},
    {1019, FRAMECMD_CLOSEALL},
    {0, 0},
    {1020, IDM_ADDIMAGEFILES},
    {1017, IDM_ADDCAMERAFILES},
    {1016, IDM_SELECTALL},
    {1008, IDM_DELETE},
    {1, IDM_COPYFILES},
    {2, IDM_PASTE},
    {1021, IDM_SLIDESHOW},
    {10, IDM_PROPERTIES},
    {0, 0},
    {1005, IDM_FIND},
    {1006, IDM_FINDNEXT},
    {1007, IDM_FINDPREV},
    {0, 0},
    {1009, FRAMECMD_CASCADE},
    {1010, FRAMECMD_TILEVERT},
    {1011, FRAMECMD_TILEHORZ},
    {1012, FRAMECMD_NEXTWINDOW},
    {1013, FRAMECMD_PREVWINDOW},
    {0, 0},
    {1022, FRAMECMD_ALBUMSHELF},
    {1044, FRAMECMD_FOLDERGALLERY},
    {1030, IDM_SHELLFIND},
    {1014, IDM_EXPLORE},
};

void ShowCreationError(HWND owner, int textId) {
  MessageBoxA(owner, GridText(UINT(textId)).c_str(), GridText(10112).c_str(), MB_OK | MB_ICONSTOP);
}

// The bootstrap of the process's first frame; false when the install folder's paths do not fit.
bool Bootstrap(HWND frame, bool album, DWORD exStyle) {
  // Fills the process-wide state and design that later frames reuse, so it must run before Build
  // and only while no frame exists.
  ProcessState& s = State();
  if (album) {
    SendMessageA(frame, SDM_REGISTERMESSAGES, 0, 0);
  } else {
    s.msgIsWindow = RegisterWindowMessageA("IPI_IsWindow");
    s.msgProgress = RegisterWindowMessageA("IPI_Progress");
    s.msgChangeFile = RegisterWindowMessageA("IPI_ChangeFile");
    s.msgWheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  }
  char install[FRAME_PATH_SIZE] = {};
  SendMessageA(frame, SDM_GETINSTALLPATH, reinterpret_cast<WPARAM>(kAppPathsKey),
               reinterpret_cast<LPARAM>(install));
  // An empty answer means the lookup failed; the folder of the running module takes its place.
  if (install[0] == '\0') CopyWhole(install, sizeof install, basekit::ModuleFolder(nullptr));
  s.installFolder = WithBackslash(install);
  s.iniFile = s.installFolder + FRAME_INI_NAME;
  // Every fixed field below holds install folder + a sub-folder or file name.
  if (s.iniFile.size() + 16 >= FRAME_PATH_SIZE) return false;
  // Comes after the length test, so a refused path has no folders created under it.
  for (LPCSTR sub : {"SYS", "ALBUM", "PLUG"}) framehost::CreateFolder(s.installFolder + sub);
  const std::string sys = s.installFolder + "SYS\\";
  // A missing settings file is seeded from the copy in SYS. TRUE makes CopyFileA fail rather than
  // overwrite if the file has appeared meanwhile.
  if (GetFileAttributesA(s.iniFile.c_str()) == INVALID_FILE_ATTRIBUTES)
    CopyFileA((sys + FRAME_INI_NAME).c_str(), s.iniFile.c_str(), TRUE);

  FrameDesign& d = s.design;
  d.size = FRAMEDESIGN_SIZE;
  d.albumType = IMGTYPE_ALBUM;
  // The design points into the strings of the process state instead of holding copies. Assigning
  // to either string later could move its buffer and leave these pointers dangling.
  d.installFolder = s.installFolder.data();
  d.iniFile = s.iniFile.data();
  // Static, because the design keeps the pointers after this call has returned.
  static char backName[] = FRAME_BACKPICTURE_NAME, itemBackName[] = FRAME_ITEMBACKPICTURE_NAME;
  d.backPictureName = backName;
  d.itemBackPictureName = itemBackName;
  // Only the drop-files bit of the first frame's extended style is kept; Build gives it to the
  // control of each frame.
  s.frameExStyle = exStyle & WS_EX_ACCEPTFILES;
  d.frameExStyle = &s.frameExStyle;
  // Addresses rather than values, so whoever reads the design sees the current count, list,
  // palette and menu images.
  d.frameCount = &s.frameCount;
  d.frameList = &s.frameList;
  d.palette = &s.palette;
  d.menuImages = &s.menuImages;
  d.menuImages2 = &s.menuImages2;
  d.hostKind = PLGHOST_ALBUMFRAME;
  // The frame works without its environment keys (another start writes them again), so a
  // failed write of them does not keep it from opening.
  framehost::LoadDesign(frame, d, false);
  return true;
}

// Adds both bitmaps to the toolbar and turns the table into TBBUTTON entries at the same
// positions. MakeTooltips relies on those positions matching.
void AddButtons(HWND toolbar, const std::vector<ToolButton>& buttons) {
  int firstCount = 0, secondCount = 0;
  HBITMAP first = kqImage_CreateMappedBitmap(0, 0, nullptr, 0, &firstCount);
  HBITMAP second = kqImage_CreateMappedBitmap(1000, 0, nullptr, 0, &secondCount);
  // With a null instance, nID is taken as a bitmap handle instead of a resource id. TB_ADDBITMAP
  // answers with the index of the first image it added, which the table's numbers are counted
  // from.
  TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(first)};
  int firstIndex =
      int(SendMessageA(toolbar, TB_ADDBITMAP, firstCount, reinterpret_cast<LPARAM>(&ab)));
  ab.nID = reinterpret_cast<UINT_PTR>(second);
  int secondIndex =
      int(SendMessageA(toolbar, TB_ADDBITMAP, secondCount, reinterpret_cast<LPARAM>(&ab)));
  std::vector<TBBUTTON> list(buttons.size());
  for (size_t i = 0; i < buttons.size(); ++i) {
    TBBUTTON& b = list[i];
    b = TBBUTTON{};
    if (buttons[i].id == 0) {
      b.fsStyle = TBSTYLE_SEP;
      continue;
    }
    b.idCommand = buttons[i].id;
    // With secondIndex 40, image 1018 becomes 40 + 1018 - 1000 = 58; image 10 becomes firstIndex +
    // 10.
    b.iBitmap = buttons[i].image < 1000 ? firstIndex + buttons[i].image
                                        : secondIndex + buttons[i].image - 1000;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_BUTTON;
  }
  SendMessageA(toolbar, TB_ADDBUTTONS, list.size(), reinterpret_cast<LPARAM>(list.data()));
}

// Registers one tool per button. The buttons must already be in the toolbar, since their
// rectangles are read from it by table position; separators take up a position but get no tool.
bool MakeTooltips(HWND frame, FrameWindowData* data, const std::vector<ToolButton>& buttons) {
  data->tooltips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0,
                                   0, frame, nullptr, nullptr, nullptr);
  if (data->tooltips == nullptr) return false;
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hinst = data->resources;
  // Lets the tooltip window watch the toolbar's mouse messages itself, so nothing has to relay
  // them.
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = data->toolbar;
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].id == 0) continue;
    ti.uId = UINT_PTR(buttons[i].id);
    SendMessageA(data->toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&ti.rect));
    // A resource id in place of a text: together with hinst, the tooltip loads the string with the
    // command's number from the resource library.
    ti.lpszText = MAKEINTRESOURCEA(buttons[i].id);
    SendMessageA(data->tooltips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  SendMessageA(data->toolbar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(data->tooltips), 0);
  return true;
}

// The bars: toolbar, tooltips, status bar; false when one cannot be made.
bool MakeBars(HWND frame, FrameWindowData* data, bool album, HINSTANCE instance) {
  // The album's set of buttons depends on the screen width; the overview's table is fixed.
  std::vector<ToolButton> buttons =
      album ? AlbumButtons(GetSystemMetrics(SM_CXSCREEN))
            : std::vector<ToolButton>(std::begin(kOverviewButtons), std::end(kOverviewButtons));
  data->toolbar = CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS,
                                  kToolbarId, 0, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, nullptr, 0, 0,
                                  0, 0, 0, sizeof(TBBUTTON));
  if (data->toolbar == nullptr) return false;
  AddButtons(data->toolbar, buttons);
  if (!MakeTooltips(frame, data, buttons)) return false;
  data->statusBar =
      CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | SBARS_SIZEGRIP, 0, 0, 0, 0, frame,
                      reinterpret_cast<HMENU>(INT_PTR(kStatusId)), instance, nullptr);
  if (data->statusBar == nullptr) return false;
  // Right edges, not widths: the parts are 260, 50, 50 and 40 wide. An overview uses the first
  // three, an album all four.
  static const int kParts[4] = {260, 310, 360, 400};
  SendMessageA(data->statusBar, SB_SETPARTS, album ? 4 : 3, reinterpret_cast<LPARAM>(kParts));
  ShowWindow(data->statusBar, SW_SHOW);
  return true;
}

// The control's settings from the design (both kinds; `album` sends the label lines later).
void ConfigureControl(HWND frame, FrameWindowData* data, bool album) {
  // Needs the status bar, which becomes the progress window's parent, and for an album also the
  // view already linked to the control. Build therefore calls it after both are in place.
  ProcessState& s = State();
  const FrameDesign& d = s.design;
  HWND c = data->control;
  kqSendMsg(c, OVM_SETCACHELIMIT, WPARAM(d.MaxDIB), 0);
  kqSendMsg(c, OVM_SETMOVIEPARAM, WPARAM(d.MoviePos), 0);
  kqSendMsg(c, OVM_SETUSERVALUE, WPARAM(d.UIMode), 0);
  kqSendMsg(c, OVM_SETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&d.saveOptions));
  if (data->progressWindow == nullptr)
    data->progressWindow =
        CreateWindowExA(WS_EX_TRANSPARENT, "kqImageProgress", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                        data->statusBar, nullptr, nullptr, nullptr);
  kqSendMsg(c, OVM_SETATTACHEDWINDOW, reinterpret_cast<WPARAM>(data->progressWindow), 0);
  if (album) {
    // The view shares the control's progress window. LinkedView can answer with the control
    // itself, which has been served already.
    HWND page = LinkedView(c);
    if (page != nullptr && page != c)
      kqSendMsg(page, OVM_SETATTACHEDWINDOW, reinterpret_cast<WPARAM>(data->progressWindow), 0);
  }
  kqSendMsg(c, OVM_SETAPPINSTANCE, 0, reinterpret_cast<LPARAM>(s.appInstance));
  kqSendMsg(c, OVM_SETIMAGESPERFILE, WPARAM(d.ImageCount), 0);
  // Taken from the frame's record, where Build put its own copy of the design's value.
  kqSendMsg(c, OVM_SETDUPCHECK, data->dupOption, 0);
  kqSendMsg(c, OVM_SETIMAGETYPES, WPARAM(d.typeCount), reinterpret_cast<LPARAM>(d.types));
  kqSendMsg(c, OVM_SETFILTER, WPARAM(d.Filter), 0);
  kqSendMsg(c, OVM_SETDBLCLKCMD, WPARAM(d.DblClkCmd), 0);
  kqSendMsg(c, OVM_SETREADFLAGS, WPARAM(d.FileMode), 0);
  if (!album) {
    kqSendMsg(c, OVM_SETLABELCONTENT, 0, d.HintType);
    kqSendMsg(c, OVM_SETLABELCONTENT, 1, d.FooterType);
  }
  kqSendMsg(c, OVM_SETINIFILE, 0, reinterpret_cast<LPARAM>(d.iniFile));
  kqSendMsg(c, OVM_SETINIFILE, 1, reinterpret_cast<LPARAM>("slideprefs.INI"));
  IPI_SetHelpTopic((s.installFolder + "HELP\\albumwindow.HLP").c_str());
  kqSendMsg(c, OVM_SETSOUNDPROGRAM, 0,
            reinterpret_cast<LPARAM>((s.installFolder + "soundapp.EXE").c_str()));
  (void)frame;
}

// Everything after the limit check and the bootstrap: the record, the menu, the bars, the
// control and its settings, the frame list, the album design and the plug-in menus; false on a
// failure that ends the creation with the creation-failure message.
bool Build(HWND frame, const CREATESTRUCTA* cs, bool album, bool first) {
  ProcessState& s = State();
  FrameDesign& d = s.design;
  FrameWindowData* data = nullptr;
  if (!kqAlloc(nullptr, sizeof(FrameWindowData), &data)) return false;
  // The record is attached to the window before anything else is built, since the messages sent to
  // the frame below and the cleanup after a failure depend on it.
  SetWindowLongPtrA(frame, 0, reinterpret_cast<LONG_PTR>(data));
  data->kind = IPIWND_ALBUMFRAME;
  data->frameCount = &s.frameCount;
  data->frameList = &s.frameList;
  data->dupOption = d.DupCheck;
  // Static, as the record keeps the pointer for the life of the frame.
  static char helpFile[] = "VISTRA.HLP";
  data->helpFile = helpFile;
  data->fileMenuIndex = 0;
  data->windowMenuIndex = 4;
  data->progressState = 2;
  data->resources = LoadLibraryA(FRAME_LIBRARY);

  LPCSTR icon = album ? FRAME_ICON_ALBUM : FRAME_ICON_OVERVIEW;
  SendMessageA(frame, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadImageA(Module(), icon, IMAGE_ICON, 16, 16, 0)));
  SendMessageA(frame, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconA(Module(), icon)));
  char title[MAX_PATH] = {};
  GetWindowTextA(frame, title, sizeof title);
  // One more than the length, for the terminating zero that strcpy writes.
  if (!kqAlloc(nullptr, int(std::strlen(title) + 1), &data->titleSuffix)) return false;
  std::strcpy(data->titleSuffix, title);

  // A frame created without a menu gets its kind's menu (the layer does not load class menus).
  if (GetMenu(frame) == nullptr)
    SetMenu(frame, LoadMenuA(Module(), album ? FRAME_MENU_ALBUM : FRAME_MENU_OVERVIEW));
  if (!MakeBars(frame, data, album, cs->hInstance)) return false;

  const LONG style = GetWindowLongA(frame, GWL_STYLE);
  // Keeps the window style bits in the high word and, of the low word, only 0x9000; the rest comes
  // from the design. An album with style 0x14CF9123 and a design style of 0 keeps 0x14CF9000 and
  // ends with 0x14CFB020.
  const DWORD keep = (DWORD(style) & 0xFFFF0000u) | (DWORD(style) & 0x9000u);
  const DWORD frameStyle = keep | d.Style | (album ? 0x2020u : 0x2000u);
  SetWindowLongA(frame, GWL_STYLE, LONG(frameStyle));
  // The frame's low word is handed to the control without 0x8000, and for an album without 0x0800
  // too: 0xB020 passes on 0x3020. The design's style is added unmasked.
  const DWORD controlStyle = d.Style | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN |
                             (frameStyle & (album ? 0x77FFu : 0x7FFFu));
  // Created with no size; the WM_SIZE that CreateFrame sends at the end gives the frame the
  // occasion to lay out its children.
  data->control =
      CreateWindowExA((s.frameExStyle & WS_EX_ACCEPTFILES) | WS_EX_CLIENTEDGE,
                      album ? ALBUM_CLASS : OVERVIEW_CLASS, "", controlStyle, 0, 0, 0, 0, frame,
                      reinterpret_cast<HMENU>(INT_PTR(kControlId)), cs->hInstance, nullptr);
  if (data->control == nullptr) return false;

  // The window that receives the design and the frame picture: the control itself in an overview,
  // the separate viewer window in an album.
  HWND page = data->control;
  if (album) {
    page =
        CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES, OVERVIEW_CLASS, "ｻﾑﾈｲﾙﾋﾞｭｰｱｰ",
                        d.Style | WS_OVERLAPPEDWINDOW | 0x2 | 0x2000, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, frame, nullptr, cs->hInstance, nullptr);
    if (page == nullptr) return false;
    // Must come before ConfigureControl, which finds the viewer through LinkedView.
    kqSendMsg(data->control, OVM_ALBUM_SETVIEW, reinterpret_cast<WPARAM>(page), 0);
  }
  ConfigureControl(frame, data, album);
  // Only the first frame has the design just loaded by Bootstrap applied here; later frames skip
  // this step.
  if (first) {
    SendMessageA(frame, SDM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&d));
    kqSendMsg(page, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&d.design));
    SendMessageA(frame, OVM_SETSAVEOPTIONS, 1, reinterpret_cast<LPARAM>(&d.saveOptions));
  }
  kqSendMsg(page, OVM_LOADFRAMEPICTURE, 0, 0);
  if (album) {
    kqSendMsg(data->control, OVM_SETLABELCONTENT, 0, d.HintType);
    kqSendMsg(data->control, OVM_SETLABELCONTENT, 1, d.FooterType);
    // Reads the flags and adds one bit, so the other view flags stay as they were.
    LRESULT flags = kqSendMsg(data->control, OVM_GETVIEWFLAGS, 0, 0);
    kqSendMsg(data->control, OVM_SETVIEWFLAGS, WPARAM(flags | 0x20000), 0);
  }
  if (!AddFrame(frame)) return false;
  if (album && !OpenAlbumDesign(frame, data)) return false;
  // The design is read into the album page apart from its view, and the page told the frame of
  // the design's state meanwhile: the title is made again from the album, which is the view's.
  if (album) RefreshTitle(frame, data);
  // The palette is made once, by the first frame that gets here, and then shared by the frames of
  // the process.
  if (s.palette == nullptr) s.palette = IPI_GetPalette();
  kqSendMsg(data->control, OVM_SETPALETTE, 0, reinterpret_cast<LPARAM>(s.palette));
  // The creation parameter is the path of the album to open; null or an empty string leaves the
  // new frame without one.
  auto* path = static_cast<LPCSTR>(cs->lpCreateParams);
  if (path != nullptr && path[0] != '\0')
    kqSendMsg(data->control, OVM_OPENALBUM, 0, reinterpret_cast<LPARAM>(path));
  // Sent after the album has been opened, so the buttons match its state.
  SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
  SendMessageA(frame, SDM_SETMENUIMAGES, 0, 0);
  HMENU bar = GetMenu(frame);
  // The plug-in menus are added only if the design has the append function and the frame ended up
  // with a menu bar.
  if (d.PlugInMenu_AppendMenu != nullptr && bar != nullptr) {
    d.PlugInMenu_AppendMenu(&d.plugInHost, 1, GetSubMenu(bar, data->fileMenuIndex), 2, 0, nullptr,
                            1);
    d.PlugInMenu_AppendMenu(&d.plugInHost, 0, bar, 5, PLUGINMENU_POPUP, nullptr, 1);
  }
  return true;
}

}  // namespace

// Prefers the string in the thumbgrid library and falls back to the built-in texts when that one
// is empty. An id unknown to both gives an empty string.
std::string GridText(UINT id) {
  std::string text = LoadText(GetModuleHandleA("thumbgrid"), id);
  if (!text.empty()) return text;
  // The control library's texts, while its string table lacks them.
  switch (id) {
    case 10004:
      return "編集中のデータは破棄されます。\nよろしいですか？";
    case 10026:
      return "ｳｨﾝﾄﾞｳの作成に失敗しました。";
    case 10027:
      return "ｳｨﾝﾄﾞｳの数が、最大 ";
    case 10028:
      return " 個に制限されています。\nこれ以上開くことができません。";
    case 10112:
      return "ウィンドウ作成エラー";
    default:
      return text;
  }
}

void ShowLimitMessage(HWND owner, int maxInstance) {
  // The number goes between two text parts that bring their own spaces: a limit of 8 reads "最大 8
  // 個".
  std::string text = GridText(10027) + std::to_string(maxInstance) + GridText(10028);
  MessageBoxA(owner, text.c_str(), GridText(10112).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

LRESULT CreateFrame(HWND frame, const CREATESTRUCTA* cs, bool album) {
  ProcessState& s = State();
  // Held in a variable, because Build adds this frame to the list and the question must be
  // answered for the time before that.
  const bool first = s.frameCount == 0;
  AllowCrossProcessMessages();
  if (first) framehost::SweepTemporaryFiles();
  const FrameDesign& d = s.design;
  // A limit of 0 means none. With a limit of 4 the fifth frame is refused, as frameCount is
  // already 4. The first frame is exempt, since the design is not loaded until Bootstrap.
  if (!first && d.MaxInstance != 0 && s.frameCount >= d.MaxInstance) {
    ShowLimitMessage(frame, d.MaxInstance);
    return -1;
  }
  // Fails before a record exists, so there is nothing to remove. The -1, as the answer to
  // WM_CREATE, makes the window's creation fail.
  if (first && !Bootstrap(frame, album, DWORD(cs->dwExStyle))) {
    ShowCreationError(frame, 10026);
    return -1;
  }
  if (!Build(frame, cs, album, first)) {
    ShowCreationError(frame, 10026);
    // Build can stop halfway, with the record attached or the frame already listed, so this path
    // has to undo that.
    RemoveFrame(frame);
    return -1;
  }
  RECT client;
  GetClientRect(frame, &client);
  // The bars and the control were created with zero size; this sends the layout message with the
  // present client area once they all exist.
  SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  return 0;
}

}  // namespace albumwindow
