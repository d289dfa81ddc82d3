// The viewer frame window: creation with menu, toolbar, filter combo, tooltips, status bar and
// view control; layout; the view control's notifications; progress; menus; closing and
// destruction.
#include <stdio.h>
#include <string.h>

#include <commctrl.h>

#include "appcore.h"
#include "basekit.h"
#include "picwindow_frames.h"
#include "picwindow_view.h"
#include "uikit.h"

namespace frame {

// A row's position picks its picture in the filter image list, and its code is the value compared
// with the view's IVM_GETFILTER answer. The two differ: row 11 has code 20 and row 14 has code 12.
// A row must therefore move together with its picture, and a new row needs the array size raised.
const FilterRow kFilterRows[20] = {
    {"(ﾌｨﾙﾀｰなし)", 0}, {"ﾓﾉｸﾛ", 1},        {"冷たいﾓﾉｸﾛ", 2},     {"暖かいﾓﾉｸﾛ", 3},
    {"ｾﾋﾟｱ", 4},        {"ﾓﾉﾄｰﾝﾚｯﾄﾞ", 5},   {"ﾓﾉﾄｰﾝｸﾞﾘｰﾝ", 6},     {"ﾓﾉﾄｰﾝﾌﾞﾙｰ", 7},
    {"ﾓﾉﾄｰﾝｼｱﾝ", 8},    {"ﾓﾉﾄｰﾝﾏｾﾞﾝﾀﾞ", 9}, {"ﾓﾉﾄｰﾝｲｴﾛｰ", 10},     {"ｱｰﾄｶﾗｰﾊﾟﾝｸ", 20},
    {"ｱｰﾄｶﾗｰﾒﾀﾙ", 21},  {"ｱｰﾄｶﾗｰｱｰｽ", 22},  {"ｴﾝﾎﾞｽ", 12},         {"ｴﾝﾎﾞｽｺﾞｰﾙﾄﾞ", 13},
    {"ｴﾝﾎﾞｽｼﾙﾊﾞｰ", 14}, {"ｴﾝﾎﾞｽｺｯﾊﾟｰ", 15}, {"ｶﾝﾊﾞｽ(滑らか)", 25}, {"ｶﾝﾊﾞｽ(粗い)", 26},
};

namespace {

// The view's id is how OnNotify and the progress handlers recognise the view as sender; the status
// bar's and combo's ids are matched in OnDrawItem.
constexpr int kViewId = 2, kStatusId = 1, kToolbarId = 3, kComboId = 100;
// A COLORREF holds blue in its high byte, so this is pure blue and not red.
constexpr COLORREF kBarColour = 0xFF0000;
// Messages of the overview control that a frame sends its owner.
constexpr UINT kOvmRemoveViewerWindow = 0x6F09;
constexpr UINT kOvmGetAlbumWindow = 0x6F52;

// A toolbar button: command id and picture ('C' strip of 1002, 'S' strip of 0); id 0 is a
// separator.
struct Button {
  // Also the id of the button's tooltip string, so a new command needs a string of the same
  // number.
  int id;
  char strip;
  int picture;
};
constexpr Button kSep{0, 0, 0};

const Button kSingleButtons[] = {
    kSep,          {1, 'C', 23},  {2, 'C', 12},  {35, 'C', 11}, {4, 'C', 26},  {5, 'C', 16},
    kSep,          {10, 'C', 0},  {20, 'C', 3},  {11, 'C', 10}, kSep,          {54, 'C', 22},
    {23, 'S', 1},  {19, 'S', 10}, kSep,          {58, 'S', 3},  {56, 'C', 24}, {57, 'C', 25},
    {14, 'C', 17}, {15, 'C', 18}, {16, 'C', 19}, {17, 'C', 20}, kSep,          {36, 'C', 13},
    {37, 'C', 14}, {38, 'C', 15},
};
// The navigation commands 26 to 31 stand here in place of the window arrangement commands 36 to 38
// of the other two bars, and "close all" (5) is absent, as in this frame's menu.
const Button kMultiButtons[] = {
    kSep,          {1, 'C', 23},  {2, 'C', 12},  {35, 'C', 11}, {4, 'C', 26},  kSep,
    {10, 'C', 0},  {20, 'C', 3},  {11, 'C', 10}, kSep,          {54, 'C', 22}, {23, 'S', 1},
    {19, 'S', 10}, kSep,          {58, 'S', 3},  {56, 'C', 24}, {57, 'C', 25}, {14, 'C', 17},
    {15, 'C', 18}, {16, 'C', 19}, {17, 'C', 20}, kSep,          {28, 'C', 8},  {30, 'C', 4},
    {26, 'C', 6},  kSep,          {27, 'C', 7},  {31, 'C', 5},  {29, 'C', 9},
};
const Button kWatermarkButtons[] = {
    kSep,          {59, 'C', 27}, {1, 'C', 23},  {3, 'C', 12},  {35, 'C', 11}, {4, 'C', 26},
    {5, 'C', 16},  kSep,          {20, 'C', 3},  {11, 'C', 10}, {10, 'C', 0},  kSep,
    {53, 'C', 21}, {54, 'C', 22}, {23, 'S', 1},  {19, 'S', 10}, kSep,          {58, 'S', 3},
    {56, 'C', 24}, {57, 'C', 25}, {14, 'C', 17}, {15, 'C', 18}, {16, 'C', 19}, {17, 'C', 20},
    kSep,          {36, 'C', 13}, {37, 'C', 14}, {38, 'C', 15},
};

// The column of the resource table a frame takes: its class chooses the watermark column,
// kind 0x10000500 the preview frame.
enum Column { kSingle, kMulti, kWatermark, kPreview };

// The kind is tested before the class, so a preview frame of the watermark class still takes the
// preview column. The result also indexes the tables in OnCreate, whose entries must keep the
// order of the enum.
Column ColumnOf(HWND frame, const FrameData* data) {
  if (data->kind == IPIWND_WATERMARKPREVIEW) return kPreview;
  if (WatermarkClass(frame)) return kWatermark;
  return data->kind == IPIWND_MULTIVIEWER ? kMulti : kSingle;
}

void SetStatusText(FrameData* data, int part, const char* text, UINT flags = 0) {
  if (data->status) SendMessageA(data->status, SB_SETTEXTA, part | flags, (LPARAM)text);
}

// 2000 is the id for which UpdateStatus chooses a text by itself.
void Idle(HWND frame) { SendMessageA(frame, IVM_UPDATESTATUS, 2000, 0); }

// The window the view reports to, or the frame's parent while there is no view or it names none.
HWND Owner(HWND frame, FrameData* data) {
  HWND owner = data->view ? (HWND)SendMessageA(data->view, IVM_GETNOTIFY, 0, 0) : nullptr;
  return owner != nullptr ? owner : GetParent(frame);
}

// Deletes the store files that view and overview controls of processes now gone left in the
// temporary folder, and the scratch files of writers now gone.
void SweepStoreFiles() {
  char folder[MAX_PATH] = {};
  // Without a temporary folder there is nothing to sweep, and an empty path must not be searched.
  if (GetTempPathA(sizeof folder, folder) == 0) return;
  PfRemoveStaleTemporaries(folder, "THV");
}

// plugInitialize doubles as the mark that the plug-in is bound, so a second call does nothing
// until ReleaseShared clears it. Without the library the pointers stay null, and callers test each
// pointer before they use it.
void BindPlugIns(FrameGlobals& g) {
  if (g.plugInitialize != nullptr) return;
  HMODULE lib = LoadLibraryA("addonmenu");
  if (lib == nullptr) return;
  g.plugInitialize = (PlugInInitialize)GetProcAddress(lib, "PlugInMenu_Initialize");
  g.plugRelease = (PlugInRelease)GetProcAddress(lib, "PlugInMenu_Release");
  g.plugAppendMenu = (PlugInAppendMenu)GetProcAddress(lib, "PlugInMenu_AppendMenu");
  g.plugLoadString = (PlugInLoadString)GetProcAddress(lib, "PlugInMenu_LoadString");
  g.plugIsEnabled = (PlugInIsEnabled)GetProcAddress(lib, "PlugInMenu_IsEnabled");
  g.plugExecute = (PlugInExecute)GetProcAddress(lib, "PlugInMenu_Execute");
  if (g.plugInitialize == nullptr) return;
  char folder[MAX_PATH + 1] = {};
  kqImageView_GetSystemParameters(VIEWPARAM_PLUGINPATH, sizeof folder, folder);
  // The final 10000 is the same base that CommandState subtracts from a plug-in command's id;
  // change them together.
  g.plugInitialize(&g.host, g.host.kind, 1000, folder, 10000);
}

// Runs whenever the frame list is empty, so also for a new frame after ReleaseShared has emptied
// everything. The host's kind must be set before BindPlugIns, which passes it to the plug-in.
void FirstFrame(HWND frame, FrameGlobals& g) {
  SweepStoreFiles();
  g.msgProgress = RegisterWindowMessageA("IPI_Progress");
  g.msgDProgress = RegisterWindowMessageA("IPD_Progress");
  g.msgIsWindow = RegisterWindowMessageA("IPI_IsWindow");
  g.msgWheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  ViewSetFrameMessages(g.msgIsWindow, g.msgWheel);
  g.host.kind = WatermarkClass(frame) ? 4 : 3;
  BindPlugIns(g);
}

// The pictures and the font belong to all frames together. Each is made only if missing and is
// destroyed by ReleaseShared with the last frame, so a single frame must not delete them.
void MakeSharedPictures(FrameGlobals& g) {
  if (g.menuIcons == nullptr) g.menuIcons = kqImage_CreateImageList(1002);
  if (g.plainIcons == nullptr) g.plainIcons = kqImage_CreateImageList(0);
  if (g.filterIcons == nullptr) g.filterIcons = kqImage_CreateImageList(1004);
  if (g.comboFont == nullptr)
    g.comboFont = CreateFontA(12, 5, 0, 0, 100, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 8, 0, 0, 0,
                              "ＭＳ Ｐゴシック");
}

void MakeCombo(FrameData* data) {
  // The indent leaves room for the combo inside the toolbar: 4 pixels of margin plus its width of
  // 140.
  SendMessageA(data->toolbar, TB_SETINDENT, 144, 0);
  data->combo = CreateWindowExA(
      0, "COMBOBOX", "",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
      4, 2, 140, 400, data->toolbar, (HMENU)(INT_PTR)kComboId,
      (HINSTANCE)GetWindowLongPtrA(data->toolbar, GWLP_HINSTANCE), nullptr);
  if (data->combo == nullptr) return;
  // Index -1 sets the height of the closed field and index 0 that of the list rows. The 400 given
  // at creation covers the dropped list.
  SendMessageA(data->combo, CB_SETITEMHEIGHT, (WPARAM)-1, 16);
  SendMessageA(data->combo, CB_SETITEMHEIGHT, 0, 16);
  SendMessageA(data->combo, WM_SETFONT, (WPARAM)Globals().comboFont, 0);
  for (const FilterRow& row : kFilterRows) {
    // The combo is not sorted, so a row's index in it equals its index in kFilterRows;
    // DrawFilterRow and SelectFilterRow depend on that.
    LRESULT i = SendMessageA(data->combo, CB_ADDSTRING, 0, (LPARAM)row.text);
    SendMessageA(data->combo, CB_SETITEMDATA, i, row.code);
  }
  SendMessageA(data->combo, CB_SETCURSEL, 0, 0);
  data->filterRow = 0;
}

// Adds both picture strips to the toolbar, then the buttons that refer to them.
void AddButtons(FrameData* data, const Button* buttons, size_t count) {
  int plainCount = 0, mappedCount = 0;
  HBITMAP plain = kqImage_CreateMappedBitmap(0, 0, nullptr, 0, &plainCount);
  HBITMAP mapped = kqImage_CreateMappedBitmap(1002, 0, nullptr, 0, &mappedCount);
  TBADDBITMAP ab{nullptr, (UINT_PTR)plain};
  // The toolbar answers the index of the first picture added, and a button's picture number counts
  // from there: if the 'S' strip starts at 15, its picture 3 is image 18.
  int firstPlain = (int)SendMessageA(data->toolbar, TB_ADDBITMAP, plainCount, (LPARAM)&ab);
  ab.nID = (UINT_PTR)mapped;
  int firstMapped = (int)SendMessageA(data->toolbar, TB_ADDBITMAP, mappedCount, (LPARAM)&ab);
  std::vector<TBBUTTON> list(count);
  for (size_t i = 0; i < count; ++i) {
    TBBUTTON& b = list[i];
    b = TBBUTTON{};
    if (buttons[i].id == 0) {
      b.fsStyle = TBSTYLE_SEP;
      continue;
    }
    b.idCommand = buttons[i].id;
    b.iBitmap = buttons[i].picture + (buttons[i].strip == 'S' ? firstPlain : firstMapped);
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_BUTTON;
  }
  SendMessageA(data->toolbar, TB_ADDBUTTONS, count, (LPARAM)list.data());
}

// Needs the combo and the buttons in place, since it registers the one and reads the rectangles of
// the others. False makes OnCreate give up.
bool MakeTooltips(HWND frame, FrameData* data, const Button* buttons, size_t count) {
  data->tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                  frame, nullptr, nullptr, nullptr);
  if (data->tooltip == nullptr) return false;
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hinst = data->module;
  if (data->combo) {
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = frame;
    ti.uId = (UINT_PTR)data->combo;
    // With hinst set, this is a string id and not a pointer; the tooltip loads the text from the
    // module itself.
    ti.lpszText = MAKEINTRESOURCEA(100);
    SendMessageA(data->tooltip, TTM_ADDTOOLA, 0, (LPARAM)&ti);
  }
  for (size_t i = 0; i < count; ++i) {
    if (buttons[i].id == 0) continue;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = data->toolbar;
    ti.uId = buttons[i].id;
    // The index counts separators too. It fits because AddButtons inserted the same list in the
    // same order.
    SendMessageA(data->toolbar, TB_GETITEMRECT, i, (LPARAM)&ti.rect);
    ti.lpszText = MAKEINTRESOURCEA(buttons[i].id);
    SendMessageA(data->tooltip, TTM_ADDTOOLA, 0, (LPARAM)&ti);
  }
  SendMessageA(data->toolbar, TB_SETTOOLTIPS, (WPARAM)data->tooltip, 0);
  return true;
}

// Builds the frame in order of dependence: shared state, the frame's record, menu and icons,
// toolbar, status bar, view, progress window, plug-in menus. Returning -1 makes the window's
// creation fail; that happens without toolbar, tooltip or view, while a missing status bar is
// tolerated.
LRESULT OnCreate(HWND frame, const CREATESTRUCTA* cs) {
  FrameGlobals& g = Globals();
  // Must come before the frame adds itself to the list, or the list would never be empty here.
  if (g.frames.empty()) FirstFrame(frame, g);
  auto* data = new FrameData;
  // Attach the record at once, because messages that arrive during the rest of the creation look
  // for it. The window class must reserve extra bytes for this pointer.
  SetWindowLongPtrA(frame, 0, (LONG_PTR)data);
  g.frames.push_back(frame);

  const auto* param = static_cast<const ViewerCreateParam*>(cs->lpCreateParams);
  // An explicit kind in the parameter wins; otherwise style bit 0x1 chooses between the multi
  // viewer and the plain one.
  if (param != nullptr && param->kind != 0)
    data->kind = param->kind;
  else
    data->kind = (cs->style & 0x1) ? IPIWND_MULTIVIEWER : IPIWND_VIEWER;
  ViewerCreateParam record{};
  record.size = VIEWERCREATEPARAM_SIZE;
  // Work on a copy: the view gets this record with another kind, and the caller's own stays
  // unchanged.
  if (param != nullptr) record = *param;
  // The slot is taken only from a record of the expected size. OnDestroy writes null through it,
  // so the variable it points to must outlive the frame.
  if (WatermarkClass(frame) && param != nullptr && param->size == VIEWERCREATEPARAM_SIZE)
    data->previewSlot = param->previewSlot;

  data->module = LoadLibraryA("picwindow");
  const Column column = ColumnOf(frame, data);
  // The position of the window popup in the bar, or -1 for the columns without one.
  data->windowMenuPos = column == kSingle ? 3 : column == kWatermark ? 4 : -1;

  // The preview falls through to the single viewer's list, but no toolbar is made for it below, so
  // the choice has no effect there.
  const Button* buttons = column == kMulti       ? kMultiButtons
                          : column == kWatermark ? kWatermarkButtons
                                                 : kSingleButtons;
  const size_t count = column == kMulti       ? std::size(kMultiButtons)
                       : column == kWatermark ? std::size(kWatermarkButtons)
                                              : std::size(kSingleButtons);
  static const char* const kMenus[] = {"kqImageViewSDI", "kqImageViewSDI_1",
                                       "kqImageWaterMarkViewSDI", nullptr};
  if (kMenus[column] != nullptr) SetMenu(frame, LoadMenuA(data->module, kMenus[column]));
  if (column == kSingle) {
    SendMessageA(frame, WM_SETICON, ICON_SMALL,
                 (LPARAM)LoadImageA(data->module, "kqImageViewSDI_1", IMAGE_ICON, 16, 16, 0));
  } else if (column == kWatermark || column == kPreview) {
    SendMessageA(
        frame, WM_SETICON, ICON_SMALL,
        (LPARAM)LoadImageA(data->module, "kqImageWaterMarkViewSDI", IMAGE_ICON, 16, 16, 0));
    SendMessageA(frame, WM_SETICON, ICON_BIG,
                 (LPARAM)LoadIconA(data->module, "kqImageWaterMarkViewSDI"));
  }
  SendMessageA(frame, IVM_SETFILENAME, 0, (LPARAM)(cs->lpszName ? cs->lpszName : ""));
  MakeSharedPictures(g);

  if (column != kPreview) {
    data->toolbar =
        CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, kToolbarId, 0,
                        HINST_COMMCTRL, IDB_STD_SMALL_COLOR, nullptr, 0, 0, 0, 0, 0, 20);
    if (data->toolbar == nullptr) return -1;
    // The combo comes before the tooltips, which register it as a tool, and the multi viewer has
    // none.
    if (column != kMulti) MakeCombo(data);
    AddButtons(data, buttons, count);
    if (!MakeTooltips(frame, data, buttons, count)) return -1;
  }

  data->status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0,
                                 0, 0, 0, frame, (HMENU)(INT_PTR)kStatusId, cs->hInstance, nullptr);
  if (data->status != nullptr) {
    // Starting widths only; OnSize replaces them. Five parts must exist by then, because it
    // measures the one at index 4.
    static const int kParts[5] = {260, 300, 340, 380, 420};
    SendMessageA(data->status, SB_SETPARTS, 5, (LPARAM)kParts);
    if (column == kWatermark || column == kPreview)
      SendMessageA(data->status, SB_SETTEXTA, 1 | SBT_OWNERDRAW, 1002);
    ShowWindow(data->status, SW_SHOW);
  }

  DWORD viewStyle = WS_CHILD | WS_VISIBLE;
  DWORD viewEx = WS_EX_CLIENTEDGE;
  const char* viewClass = "kqImageView";
  // Plain views get kind 0, whatever the caller's record said; the two watermark columns set their
  // own below.
  record.kind = 0;
  if (column == kSingle || column == kMulti) {
    viewStyle |= cs->style & 0x1;
  } else {
    viewClass = "kqImageWaterMarkView";
    if (column == kWatermark) {
      viewStyle |= cs->style & 0x8;
      viewEx |= WS_EX_ACCEPTFILES;
      record.kind = CTLKIND_WATERMARK;
    } else {
      record.kind = CTLKIND_WMPREVIEW;
    }
  }
  // Created without a size; OnSize places it between the toolbar and the status bar.
  data->view = CreateWindowExA(viewEx, viewClass, "", viewStyle, 0, 0, 0, 0, frame,
                               (HMENU)(INT_PTR)kViewId, cs->hInstance, &record);
  if (data->view == nullptr) return -1;

  SendMessageA(data->view, IVM_SETFRAMEWND, (WPARAM)frame, 0);
  // data->tool is the lasting choice, to which OnNotify returns the view after a passing zoom
  // tool.
  data->tool = column == kWatermark ? IVTOOL_SELECT : IVTOOL_HAND;
  SendMessageA(data->view, IVM_SETTOOL, data->tool, 0);
  if (data->status != nullptr) {
    // When this window exists it shows the progress and DrawBar does nothing; if its creation
    // fails, DrawBar paints into the status bar instead.
    data->progress =
        CreateWindowExA(WS_EX_TRANSPARENT, "kqImageProgress", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                        data->status, nullptr, cs->hInstance, nullptr);
    SendMessageA(data->view, IVM_SETPROGRESSWND, (WPARAM)data->progress, 0);
  }
  Idle(frame);
  if (column != kPreview) SendMessageA(frame, IVM_SETMENUICONS, 0, 0);

  HMENU bar = GetMenu(frame);
  if (column != kPreview && g.plugAppendMenu != nullptr && bar != nullptr) {
    // Indexed by column. The file popup of the watermark menu has one more item at the top, hence
    // 2, and its window popup stands at 4.
    static const int kFileAt[] = {1, 1, 2, 0}, kPopupAt[] = {3, 3, 4, 0};
    g.plugAppendMenu(&g.host, 1, GetSubMenu(bar, 0), kFileAt[column], 0, nullptr, 1);
    // The plug-in's popup goes in at the window popup's place, so that one moves on by one: 3
    // becomes 4. For the multi viewer the position stays -1.
    if (g.plugAppendMenu(&g.host, 0, bar, kPopupAt[column], 0x10, "ﾌｨﾙﾀｰ(&P)", 1) &&
        data->windowMenuPos != -1)
      ++data->windowMenuPos;
  }
  return 0;
}

// Lets the bars size themselves first, then gives the view the height that is left.
void OnSize(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam) {
  int top = 0;
  if (data->toolbar) {
    SendMessageA(data->toolbar, WM_SIZE, wParam, lParam);
    RECT r;
    GetWindowRect(data->toolbar, &r);
    top = r.bottom - r.top;
  }
  RECT client;
  GetClientRect(frame, &client);
  int bottom = client.bottom;
  if (data->status) {
    RECT part{};
    // The height of a status part is the unit for the widths below, so they grow with the font.
    const int h =
        SendMessageA(data->status, SB_GETRECT, 4, (LPARAM)&part) ? part.bottom - part.top : 0;
    const int R = client.right;
    int edges[5];
    switch (ColumnOf(frame, data)) {
      case kMulti:
        edges[0] = R - 21 * h;
        break;
      case kSingle:
        edges[0] = R - 17 * h;
        break;
      default:
        edges[0] = R - 17 * h - 108;
    }
    // With R 800 and h 20, the edges 1 to 4 are 460, 540, 660 and 780. Edge 0 is 380 for the multi
    // viewer, which leaves part 1 80 pixels for the number, 460 for the single viewer, which
    // closes part 1, and 352 otherwise, which leaves 108 pixels for the badge.
    edges[1] = R - 17 * h;
    edges[2] = R - 13 * h;
    edges[3] = R - 7 * h;
    edges[4] = R - h;
    // In a narrow window an edge can fall below 0; -1 tells the status bar to run that part to its
    // right border.
    for (int& e : edges)
      if (e < 0) e = -1;
    SendMessageA(data->status, WM_SIZE, wParam, lParam);
    SendMessageA(data->status, SB_SETPARTS, 5, (LPARAM)edges);
    // Ask for the rectangle again, since it is valid for the new width only after the two messages
    // above.
    if (data->progress && SendMessageA(data->status, SB_GETRECT, 4, (LPARAM)&part))
      MoveWindow(data->progress, part.left, part.top, part.right - part.left,
                 part.bottom - part.top, TRUE);
    RECT sr;
    GetWindowRect(data->status, &sr);
    bottom -= sr.bottom - sr.top;
  }
  if (data->view)
    MoveWindow(data->view, 0, top, client.right, bottom > top ? bottom - top : 0, TRUE);
}

void DrawFilterRow(FrameData* data, const DRAWITEMSTRUCT* di) {
  int row = (int)di->itemID;
  const bool edit = (di->itemState & ODS_COMBOBOXEDIT) != 0;
  // For the closed field, or an item id of -1, the current selection is drawn. With no selection
  // that is negative too, and nothing is drawn.
  if (row < 0 || edit) row = (int)SendMessageA(data->combo, CB_GETCURSEL, 0, 0);
  if (row < 0 || row >= (int)std::size(kFilterRows)) return;
  HDC dc = di->hDC;
  const RECT& item = di->rcItem;
  ImageList_Draw(Globals().filterIcons, row, dc, item.left + 2, item.top, ILD_NORMAL);
  int iconW = 16, iconH = 16;
  ImageList_GetIconSize(Globals().filterIcons, &iconW, &iconH);
  const char* text = kFilterRows[row].text;
  SIZE extent{};
  GetTextExtentPoint32A(dc, text, (int)strlen(text), &extent);
  // The text begins 4 pixels plus the icon's width from the left: at 20 for an item at 0 with a 16
  // pixel icon. The highlight covers the measured text, not the icon.
  RECT tr{item.left + 2 + iconW + 2, item.top, 0, item.bottom};
  tr.right = tr.left + extent.cx;
  const int mid = (item.top + item.bottom - extent.cy) / 2;
  RECT fill{tr.left - 1, mid - 1, tr.right, mid + extent.cy + 1};
  // The closed field is lit only when it has the focus, a list row when it is selected or focused.
  const bool lit =
      edit ? (di->itemState & ODS_FOCUS) != 0 : (di->itemState & (ODS_SELECTED | ODS_FOCUS)) != 0;
  FillRect(dc, &fill, GetSysColorBrush(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  DrawTextA(dc, text, -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (di->itemState & ODS_SELECTED) DrawFocusRect(dc, &fill);
}

LRESULT OnDrawItem(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam) {
  const auto* di = (const DRAWITEMSTRUCT*)lParam;
  if (wParam == kComboId && data->combo) {
    DrawFilterRow(data, di);
    return TRUE;
  }
  // A wParam of 0 means that a menu item, not a control, is to be drawn.
  if (wParam == 0) return kqDrawMenuItem(frame, WM_DRAWITEM, lParam);
  if (wParam == kStatusId && WatermarkClass(frame)) {
    // Natural size (100 x 18): LR_DEFAULTSIZE would stretch the badge to the system icon size.
    HICON icon =
        (HICON)LoadImageA(data->module, MAKEINTRESOURCEA(1002), IMAGE_ICON, 0, 0, LR_SHARED);
    const RECT& r = di->rcItem;
    if (icon)
      DrawIconEx(di->hDC, r.left + (r.right - r.left - 100) / 2,
                 r.top + (r.bottom - r.top - 18) / 2, icon, 0, 0, 0, nullptr, DI_NORMAL);
    return TRUE;
  }
  return FALSE;
}

// wParam becomes the frame's own id, while the header still names the view as sender. A frame
// without a parent drops the notification.
void SendToParent(HWND frame, const NMHDR* hdr) {
  HWND parent = GetParent(frame);
  if (parent) SendMessageA(parent, WM_NOTIFY, GetDlgCtrlID(frame), (LPARAM)hdr);
}

// Most notifications count only when they come from the view; IVN_NAVIGATE is passed on and the
// tooltip ones are handled whoever sends them.
LRESULT OnNotify(HWND frame, FrameData* data, const NMHDR* hdr) {
  const bool fromView = hdr->idFrom == kViewId;
  switch (hdr->code) {
    case IVN_NAVIGATE:
      SendToParent(frame, hdr);
      return 0;
    case IVN_PRINTBEGIN:
    case IVN_PRINTEND:
      if (fromView) SendToParent(frame, hdr);
      return 0;
    case IVN_CURSORPOS:
      if (fromView) {
        // The sender must place two ints, x and y, directly behind the header.
        const int* point = reinterpret_cast<const int*>(hdr + 1);
        char text[64];
        snprintf(text, sizeof text, "X=%ld,Y=%ld", (long)point[0], (long)point[1]);
        SetStatusText(data, 3, text);
        SendToParent(frame, hdr);
      }
      return 0;
    case IVN_SIZECHANGED:
    case IVN_IMAGECHANGED:
      if (fromView) {
        SendMessageA(frame, IVM_UPDATETOOLBAR, 0, 0);
        UpdateTitle(frame, data);
        Idle(frame);
        // A change of size alone keeps the filter, so the combo is set again only for a changed
        // image.
        if (hdr->code == IVN_IMAGECHANGED) SelectFilterRow(data);
      }
      return 0;
    case IVN_FILTERCHANGED:
      if (fromView) SelectFilterRow(data);
      return 0;
    case IVN_TRACKEND:
      if (fromView) {
        int tool = (int)SendMessageA(data->view, IVM_GETTOOL, 0, 0);
        // The zoom-in and zoom-out tools last for one tracking; afterwards the view goes back to
        // the frame's own tool.
        if (tool == IVTOOL_ZOOMIN || tool == IVTOOL_ZOOMOUT)
          SendMessageA(data->view, IVM_SETTOOL, data->tool, 0);
        // Clear this before the idle request, or UpdateStatus would choose the old text again.
        data->statusId = 0;
        Idle(frame);
      }
      return 0;
    case IVN_SELCHANGED:
      if (fromView) {
        data->statusId = 0;
        Idle(frame);
      }
      return 0;
    case TTN_SHOW:
      // For a button, idFrom is its command id, so pointing at button 36 asks for help text 2036.
      SendMessageA(frame, IVM_UPDATESTATUS, 2000 + hdr->idFrom, 0);
      return 0;
    case TTN_POP:
      Idle(frame);
      return 0;
  }
  return 0;
}

// Brings the numbered window list at the end of the popup up to date, with the present frame
// checked. Entries left from the last opening are changed in place, so the list does not grow each
// time. Minimised frames are listed too.
void WindowList(HWND frame, FrameData* data, HMENU popup) {
  std::vector<HWND> frames = FramesOfOwnKind(frame, data, 1, false);
  if (frames.empty()) return;
  // The separator is found again by its id 150, so it is added only once.
  if (GetMenuState(popup, 150, MF_BYCOMMAND) == (UINT)-1)
    AppendMenuA(popup, MF_SEPARATOR, 150, nullptr);
  for (size_t i = 0; i < frames.size(); ++i) {
    // 280 characters of title leave 19 of the 299 in text for the ampersand, the number and the
    // space.
    char title[281] = {};
    GetWindowTextA(frames[i], title, sizeof title);
    char text[300];
    snprintf(text, sizeof text, "&%d %s", (int)i + 1, title);
    const UINT id = IVCMD_WINDOWFIRST + (UINT)i;
    const UINT flags = MF_STRING | (frames[i] == frame ? MF_CHECKED : MF_UNCHECKED);
    if (GetMenuState(popup, id, MF_BYCOMMAND) == (UINT)-1)
      AppendMenuA(popup, flags, id, text);
    else
      ModifyMenuA(popup, id, MF_BYCOMMAND | flags, id, text);
  }
  // Drops entries of frames that have since gone. The ids are consecutive, so the first failing
  // delete is the end: with five entries before and three now, offsets 3 and 4 are removed and 5
  // fails.
  for (UINT id = IVCMD_WINDOWFIRST + (UINT)frames.size(); DeleteMenu(popup, id, MF_BYCOMMAND);
       ++id) {
  }
}

LRESULT OnInitMenuPopup(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam) {
  // A nonzero high word marks the system menu, which is left to Windows.
  if (HIWORD(lParam)) return DefWindowProcA(frame, WM_INITMENUPOPUP, wParam, lParam);
  HMENU popup = (HMENU)wParam;
  if (data->windowMenuPos >= 0 && LOWORD(lParam) == data->windowMenuPos) {
    if (FramesOfOwnKind(frame, data, 1, false).empty()) return 0;
    WindowList(frame, data, popup);
  }
  // Counted after WindowList, which may have added or removed items.
  const int count = GetMenuItemCount(popup);
  for (int i = 0; i < count; ++i) {
    UINT id = GetMenuItemID(popup, i);
    // Id 0 is a separator and -1 an item that opens a submenu; neither has a state.
    if (id != 0 && id != (UINT)-1) SendMessageA(frame, IVM_GETCOMMANDSTATE, id, (LPARAM)popup);
  }
  return 0;
}

// Shows the help text of the item under the pointer: 2004 for command 4, 12003 for plug-in command
// 10003. During an operation the progress text stays.
void OnMenuSelect(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam) {
  if (data->progress && SendMessageA(data->progress, PRGM_GETSTATE, 0, 0) != 0) return;
  const UINT flags = HIWORD(wParam);
  // This pair of values means that the menu has closed.
  if (lParam == 0 && flags == 0xFFFF) return Idle(frame);
  if (flags & MF_SYSMENU) return;
  if (flags & MF_POPUP) return Idle(frame);
  SendMessageA(frame, IVM_UPDATESTATUS, 2000 + LOWORD(wParam), 0);
}

// Stands in for the progress window when that could not be created, painting straight into part 4
// of the status bar.
void DrawBar(HWND frame, FrameData* data, bool finishing) {
  if (data->progress || !data->status) return;
  RECT part;
  if (!SendMessageA(data->status, SB_GETRECT, 4, (LPARAM)&part)) return;
  kqDrawProgress(data->status, &part, data->progressCurrent, data->progressTotal, kBarColour,
                 finishing ? KQPROGRESS_INVALIDATE : 0);
}

// The record the sender points to, so the field order must match its own. State 0 opens an
// operation, 2 ends it, and other values only move the bar.
struct ProgressState {
  int state;
  int current;
  int total;
};

// The high word of wParam names the sending control and the low word the operation. Operations can
// nest: only the outermost start sets the text and only the outermost end restores it. The states
// 0, 0, 2, 2 take the count through 1, 2, 1, 0.
void OnProgress(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam) {
  const auto* p = (const ProgressState*)lParam;
  if (HIWORD(wParam) != kViewId || p == nullptr) return;
  data->progressState = p->state;
  if (p->state == 0) {
    if (++data->progressNesting == 1) {
      data->progressOperation = LOWORD(wParam);
      SendMessageA(frame, IVM_UPDATESTATUS, 5000 + data->progressOperation, 0);
    }
    return;
  }
  data->progressCurrent = p->current;
  data->progressTotal = p->total;
  // Draw before the figures are reset below, as DrawBar reads them from the record.
  DrawBar(frame, data, p->state == 2);
  if (p->state == 2) {
    // Lower the count before the idle request, because UpdateStatus ignores it while the count is
    // above 0. The test keeps a stray end from taking the count negative.
    if (data->progressNesting > 0) --data->progressNesting;
    data->progressCurrent = data->progressTotal = 0;
    if (data->progressNesting == 0) Idle(frame);
  }
}

// The second progress message packs its figures into lParam, current in the low word and total in
// the high one, so neither exceeds 65535. It has no nesting: 0 sets the text, and reaching the
// total, also when that is 0, asks for idle.
void OnDProgress(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != kViewId) return;
  const int current = LOWORD(lParam), total = HIWORD(lParam);
  if (current == 0) SendMessageA(frame, IVM_UPDATESTATUS, 5000 + LOWORD(wParam), 0);
  // Repaint only when a figure has changed, since the same values may arrive repeatedly.
  if (current != data->progressCurrent || total != data->progressTotal) {
    data->progressCurrent = current;
    data->progressTotal = total;
    DrawBar(frame, data, true);
  }
  if (current >= total) Idle(frame);
}

LRESULT OnClose(HWND frame, FrameData* data) {
  // The question is asked only for unsaved changes and never for a preview. Any answer but yes
  // keeps the window open.
  if (data->kind != IPIWND_WATERMARKPREVIEW && data->view &&
      SendMessageA(data->view, IVM_GETMODIFIED, 0, 0)) {
    char caption[300] = {};
    GetWindowTextA(frame, caption, sizeof caption);
    if (kqMessageBox(frame, LoadText(data->module, 331).c_str(), caption,
                     MB_YESNO | MB_ICONEXCLAMATION, nullptr, nullptr) != IDYES)
      return 0;
  }
  HWND owner = Owner(frame, data);
  if (owner != nullptr) {
    const LRESULT kind = SendMessageA(owner, Globals().msgIsWindow, 0, 0);
    // An owner that answers with one of these two kinds is replaced by the album window it names.
    // If it names none, no window is activated.
    if (kind == 256 || kind == 0x10000100) {
      HWND album = (HWND)SendMessageA(owner, kOvmGetAlbumWindow, 0, 0);
      owner = album;
    }
    HWND top = owner ? kqGetOverlappedWindow(owner) : nullptr;
    if (top) SetActiveWindow(top);
  }
  // The default handling destroys the window, and OnDestroy then deletes data, so neither may be
  // used after this call.
  return DefWindowProcA(frame, WM_CLOSE, 0, 0);
}

// The window's place into the ini; false (the error as the last error) when it could not be
// written.
bool SavePosition(HWND frame) {
  LPCSTR ini = IPI_GetIniFile();
  // No ini means nothing to write and counts as success.
  if (ini == nullptr) return true;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!GetWindowPlacement(frame, &wp)) return false;
  // The normal position is the restored one, so a minimised or maximised frame does not save its
  // passing size.
  const RECT& r = wp.rcNormalPosition;
  char section[1000];
  // The zeros printed with %c separate the entries, and n counts them, which strlen would not. The
  // call below replaces the whole section, so every key must be in this list.
  const int n = snprintf(section, sizeof section - 1, "%s=%ld%c%s=%ld%c%s=%ld%c%s=%ld%c%s=%ld%c",
                         "ViewerPos.x", (long)r.left, 0, "ViewerPos.y", (long)r.top, 0,
                         "ViewerPos.cx", (long)(r.right - r.left), 0, "ViewerPos.cy",
                         (long)(r.bottom - r.top), 0, "ViewerShowCmd", (long)wp.showCmd, 0);
  section[n] = 0;  // the list ends with an empty entry
  return WritePrivateProfileSectionA("OVCTLVIEWERPOS", section, ini) != FALSE;
}

// Called when the last frame goes. Everything is set back to null so that a later frame can start
// again through FirstFrame. The plug-in must be released while its pointer and host record are
// still filled.
void ReleaseShared(FrameGlobals& g) {
  std::vector<HWND>().swap(g.frames);
  if (g.plugRelease) g.plugRelease(&g.host);
  g.host = PlugInMenuHost{};
  g.plugInitialize = nullptr;
  g.plugRelease = nullptr;
  g.plugAppendMenu = nullptr;
  g.plugLoadString = nullptr;
  g.plugIsEnabled = nullptr;
  g.plugExecute = nullptr;
  for (HIMAGELIST* list : {&g.menuIcons, &g.plainIcons, &g.filterIcons}) {
    if (*list) ImageList_Destroy(*list);
    *list = nullptr;
  }
  if (g.comboFont) DeleteObject(g.comboFont);
  g.comboFont = nullptr;
  if (kqImageView_GetSystemParameters(VIEWPARAM_RUNNING, 0, nullptr) != 0) PostQuitMessage(0);
}

void OnDestroy(HWND frame, FrameData* data) {
  // A parent receives WM_DESTROY before its children, so the view still exists and can name the
  // owner and the id.
  HWND owner = Owner(frame, data);
  int id = 0;
  if (data->view) SendMessageA(data->view, IVM_GETNOTIFY, 0, (LPARAM)&id);
  if (owner != nullptr) {
    if (WatermarkClass(frame)) SendMessageA(owner, kOvmRemoveViewerWindow, 0, (LPARAM)frame);
    SendMessageA(owner, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, id), (LPARAM)frame);
  }
  // Saved while the window still exists; a failure does not hinder the destruction.
  if (data->kind != IPIWND_WATERMARKPREVIEW) SavePosition(frame);
  FrameGlobals& g = Globals();
  for (auto it = g.frames.begin(); it != g.frames.end(); ++it)
    if (*it == frame) {
      // Leave the loop at once, since the erase has invalidated the iterator.
      g.frames.erase(it);
      break;
    }
  if (g.frames.empty()) ReleaseShared(g);
  SendMessageA(frame, IVM_DELETEMENUICONS, 0, 0);
  // Tells the creator, through its own variable, that the frame is gone.
  if (data->previewSlot) *data->previewSlot = nullptr;
  // Further messages, WM_NCDESTROY among them, still arrive, so the pointer goes before the record
  // does.
  SetWindowLongPtrA(frame, 0, 0);
  delete data;
}

}  // namespace

// The class name stays empty if it cannot be read, and the answer is then false.
bool WatermarkClass(HWND frame) {
  char cls[64] = {};
  GetClassNameA(frame, cls, sizeof cls);
  return strcmp(cls, "kqImageWaterMarkViewSDI") == 0;
}

// Setting the selection by message raises no selection notification, so this does not come back as
// a user's choice. A code missing from the table leaves the combo as it was.
void SelectFilterRow(FrameData* data) {
  if (!data->combo || !data->view) return;
  const int code = (int)SendMessageA(data->view, IVM_GETFILTER, 0, 0);
  for (int i = 0; i < (int)std::size(kFilterRows); ++i)
    if (kFilterRows[i].code == code) {
      SendMessageA(data->combo, CB_SETCURSEL, i, 0);
      data->filterRow = i;
      return;
    }
}

// A missing string gives an empty text, which UpdateStatus takes as "keep the present one".
std::string LoadText(HMODULE module, UINT id) {
  char text[256] = {};
  LoadStringA(module, id, text, sizeof text);
  return text;
}

void ShowRestored(HWND window) {
  if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
  // Maximised windows are brought back to normal size too, not just minimised ones.
  if (IsIconic(window) || IsZoomed(window)) ShowWindow(window, SW_RESTORE);
}

LRESULT FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    try {
      return OnCreate(frame, (const CREATESTRUCTA*)lParam);
    } catch (...) {
      // An exception must not leave a window procedure; -1 turns it into a failed creation.
      return -1;
    }
  }
  FrameData* data = Data(frame);
  FrameGlobals& g = Globals();
  // The registered numbers are 0 until FirstFrame has run, and WM_NULL is 0 as well; hence the
  // second test here and below.
  if (message == g.msgIsWindow && message != 0) return data->kind;
  if (message == g.msgProgress && message != 0) {
    OnProgress(frame, data, wParam, lParam);
    return 0;
  }
  if (message == g.msgDProgress && message != 0) {
    OnDProgress(frame, data, wParam, lParam);
    return 0;
  }
  if (message == g.msgWheel && message != 0)
    return data->view ? SendMessageA(data->view, message, wParam, lParam) : 0;
  switch (message) {
    case WM_DESTROY:
      OnDestroy(frame, data);
      return 0;
    case WM_SIZE:
      OnSize(frame, data, wParam, lParam);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        // The view takes the keyboard focus, as the frame handles no keys itself.
        if (data->view) SetFocus(data->view);
        SendMessageA(frame, IVM_UPDATETOOLBAR, 0, 0);
      }
      return 0;
    case WM_CLOSE:
      return OnClose(frame, data);
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWHEELSCROLLLINES) {
        kqGetWheelScrollLines(0);
        return 0;
      }
      break;
    case WM_ACTIVATEAPP:
      return 0;
    case WM_DRAWITEM:
      return OnDrawItem(frame, data, wParam, lParam);
    case WM_MEASUREITEM:
      if (wParam == 0) return kqDrawMenuItem(frame, message, lParam);
      break;
    case WM_NOTIFY:
      return OnNotify(frame, data, (const NMHDR*)lParam);
    case WM_COMMAND:
      return FrameCommand(frame, data, wParam, lParam);
    case WM_INITMENUPOPUP:
      return OnInitMenuPopup(frame, data, wParam, lParam);
    case WM_MENUSELECT:
      OnMenuSelect(frame, data, wParam, lParam);
      return 0;
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      // Breaks instead of returning, so Windows still gets the message.
      if (WatermarkClass(frame)) kqSetMenuLoop(message == WM_ENTERMENULOOP);
      break;
    case WM_DROPFILES:
    case WM_QUERYNEWPALETTE:
      if (data->view) SendMessageA(data->view, message, wParam, lParam);
      return 0;
    case WM_PALETTECHANGED:
      // wParam is the window that changed the palette; answering one's own change could go round
      // in circles.
      if (data->view && (HWND)wParam != frame) SendMessageA(data->view, message, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      return data->view ? SendMessageA(data->view, message, wParam, lParam) : 0;
  }
  return DefWindowProcA(frame, message, wParam, lParam);
}

}  // namespace frame
