// The file pick dialog: the shell's folder browser reshaped after a dialog template of the
// caller. The folder tree stays; a thumbnail grid (a folder-mode overview control), its
// toolbar, an image-type list, a wildcard line, a status bar and the template's option
// controls are added. The files selected in the grid are the result.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "appcore.h"
#include "basekit.h"
#include "core.h"
#include "platform/commctrl.h"
#include "platform/help.h"
#include "platform/shell.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Runs the shell's folder browser modally and rebuilds its dialog from inside the browser's
// callback. Setup measures a template, creates the extra controls and replaces the dialog and tree
// procedures; from then on a folder chosen in the tree is listed in the grid, and the grid's
// notifications drive the status bar and the OK button. One FilePickState on the stack of
// kqImageOV_GetOpenFileName is shared by all of it, reached through a window property. On OK the
// results are written into the caller's request before the grid is destroyed, and the browser then
// closes itself.
constexpr int kTree = 14145, kTitleText = 14146, kStatusText = 14147;
constexpr int kGrid = 256, kToolbar = 257, kTypeCombo = 270, kWildcardLabel = 305;
constexpr int kWildcardButton = 10;
constexpr int kAtEnd = 280, kPositionLabel = 281, kPositionEdit = 282, kPositionUpDown = 283;
constexpr int kCopy = 260, kCopyLabel = 301, kCopyGroup = 302, kCopyFolder = 261;
constexpr int kCopyBrowse = 262, kDatedNames = 263, kSameNames = 264;
// 260 characters plus the terminator, matching the EM_LIMITTEXT of 260 set on the folder and
// wildcard edits.
constexpr int kFolderSize = 261;
constexpr int kStringReady = 10075, kStringMaking = 10076, kStringFiles = 10077;
constexpr int kStringSelected = 10078, kStringFound = 10079, kStringFolderError = 10117;
constexpr int kWildcardDialog = 10045, kWildcardEdit = 256;
constexpr char kStateProperty[] = "kqImageOV_FilePick";

// The controls placed from the template, in order, with their help context ids.
struct Placed {
  int id;
  DWORD help;
};
// PlaceControls keeps its rectangles by index into this table. An id that the template lacks is
// not created, so a template may leave out options.
constexpr Placed kLayout[] = {
    {kTree, 1802},
    {kTitleText, 1803},
    {kStatusText, 0},
    {IDOK, 1816},
    {IDCANCEL, 1817},
    {kGrid, 1804},
    {kTypeCombo, 1811},
    {300, 1801},
    {kCopy, 1805},
    {kCopyLabel, 1806},
    {kCopyGroup, 1808},
    {kCopyFolder, 1806},
    {kCopyBrowse, 1807},
    {kDatedNames, 1809},
    {kSameNames, 1810},
    {310, 1813},
    {kAtEnd, 1814},
    {kPositionLabel, 1815},
    {kPositionEdit, 1815},
    {kPositionUpDown, 1815},
    {kWildcardButton, 1819},
    {303, 1818},
    {304, 1818},
    {kToolbar, 1812},
    {kWildcardLabel, 1819},
};
constexpr int kLayoutCount = sizeof kLayout / sizeof kLayout[0];

// The browser already has these five, so PlaceControls moves them and must not create them a
// second time.
bool BrowserOwn(int id) {
  return id == kTree || id == kTitleText || id == kStatusText || id == IDOK || id == IDCANCEL;
}

// Lives as long as the modal call. A null `dialog` means that Setup has not run yet; the two text
// buffers are allocated and freed by kqImageOV_GetOpenFileName.
struct FilePickState {
  // The caller's structure, written while the dialog is open: filterIndex and insertPos change at
  // once, not first on OK.
  ThumbPickRequest* request = nullptr;
  HWND dialog = nullptr;
  HWND grid = nullptr;
  HWND tree = nullptr;
  bool painted = false;
  LPSTR initialFolder = nullptr;  // kFolderSize bytes
  LPSTR wildcard = nullptr;       // kFolderSize bytes
  HWND status = nullptr;
  HWND toolbar = nullptr;
  HWND progress = nullptr;
  // PROGRESS_END also stands for idle; in another state the last status part belongs to the
  // progress display.
  int progressState = PROGRESS_END;
  int progressPos = 0, progressTotal = 0;
  // While set, the ready message is replaced by the number of items found.
  bool findShown = false;
  DLGPROC dialogProc = nullptr;  // the browser's own dialog procedure
  WNDPROC treeProc = nullptr;
};

// Null before Setup attaches the property and after WM_DESTROY removes it, so the window
// procedures check the result.
FilePickState* StateOf(HWND dialog) {
  return static_cast<FilePickState*>(GetPropA(dialog, kStateProperty));
}

HINSTANCE Strings(const FilePickState* s) {
  return s->request->instance ? s->request->instance : ThumbgridModule();
}

// The caller's module may supply its own wording; a string it lacks is taken from this library.
void LoadText(HINSTANCE module, int id, LPSTR text, int size) {
  if (LoadStringA(module, static_cast<UINT>(id), text, size) <= 0 && module != ThumbgridModule())
    LoadStringA(ThumbgridModule(), static_cast<UINT>(id), text, size);
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Ids without a control are skipped, since a template need not contain all of them.
void EnableItems(HWND dialog, const int* ids, int count, bool enable) {
  for (int i = 0; i < count; ++i)
    if (HWND w = GetDlgItem(dialog, ids[i])) EnableWindow(w, enable);
}

void EnableOk(HWND dialog, bool enable) { EnableWindow(GetDlgItem(dialog, IDOK), enable); }

int SelectedCount(HWND grid) {
  return grid ? static_cast<int>(kqSendMsg(grid, OVM_GETSELITEMS, 0, 0)) : 0;
}

// ---- the thumbnail grid --------------------------------------------------------------------

// Three columns and three rows of square cells in the grid's client area. The cell side s is
// at least 31 so that the frame's image area and the thumbnail keep a positive size.
void SetGridDesign(const FilePickState* s) {
  RECT client{};
  GetClientRect(s->grid, &client);
  const int W = client.right, H = client.bottom;
  // Leaves 10 pixels for the left margin and room for a scroll bar: a width of 400 with a 17-pixel
  // bar gives (400 - 27) / 3 = 124.
  const int columnWidth = (W - 10 - GetSystemMetrics(SM_CXHSCROLL)) / 3;
  // The smaller of width and height decides. With columns of 124 and a height of 420, (420 - 20 -
  // 60) / 3 = 113, so the side is 113.
  const int side = std::max(31, std::min(columnWidth, (H - 20 - 3 * 20) / 3));
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  OverviewDesign d{};
  d.size = OVERVIEWDESIGN_SIZE;
  d.viewFlags = 0x20300;
  d.cellsPerLine = 0;
  d.frameKind = 2;  // no frame picture
  d.frameWidth = d.frameHeight = side;
  d.frameImageRect = RECT{15, 15, side - 15, side - 15};
  // The 15-pixel border on both sides is why 31 is the minimum: it leaves a thumbnail of 1 pixel.
  d.thumbWidth = d.thumbHeight = side - 30;
  // The gap fills the cell up to the column width, 124 - 113 = 11 in the example above.
  d.gapX = columnWidth - side;
  d.gapY = 0;
  // Height left over by three rows is split above and below, the odd pixel going below: 420 - 3 *
  // 133 = 21 becomes 10 and 11.
  const int rest = H - 3 * (side + 20);
  d.margins = RECT{10, rest / 2, 0, rest - rest / 2};
  d.imageAreaColor = d.cellColor = d.attachedColor = d.backColor = window;
  // The attached colour stays the window colour unless the owner answers with its own.
  OverviewColors owner{};
  owner.size = OVERVIEWCOLORS_SIZE;
  if (s->request->owner &&
      kqSendMsg(s->request->owner, OVM_GETCOLORS, 0, reinterpret_cast<LPARAM>(&owner)))
    d.attachedColor = owner.attachedColor;
  // A COLORREF holds red in its low byte, so this is red.
  d.selFrameColor = 0x0000FF;
  d.selFrameWidth = 2;
  kqSendMsg(s->grid, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&d));
}

// The accepted types: the whole list for choice 0, else the chosen type alone.
void SetGridTypes(HWND grid, const ThumbPickRequest* r) {
  // Choice 1 means types[0]. A choice outside the list falls back to the whole list, and a
  // negative count is passed as 0.
  const int choice = r->filterIndex;
  if (choice > 0 && choice <= r->typeCount)
    kqSendMsg(grid, OVM_SETIMAGETYPES, 1, reinterpret_cast<LPARAM>(&r->types[choice - 1]));
  else
    kqSendMsg(grid, OVM_SETIMAGETYPES, static_cast<WPARAM>(std::max(0, r->typeCount)),
              reinterpret_cast<LPARAM>(r->types));
}

// Needs the progress window, so it runs after PlaceControls has created the status bar.
void SetUpGrid(FilePickState* s) {
  HWND grid = s->grid;
  kqSendMsg(grid, OVM_SETATTACHEDWINDOW, reinterpret_cast<WPARAM>(s->progress), 0);
  // The current extended style is read first so that its other bits survive.
  kqSendMsg(grid, OVM_SETEXSTYLE, static_cast<WPARAM>(kqSendMsg(grid, OVM_GETEXSTYLE, 0, 0)) | 0x2,
            0);
  SetGridTypes(grid, s->request);
  kqSendMsg(grid, OVM_SETIMAGESPERFILE, 1, 0);
  kqSendMsg(grid, OVM_SETDBLCLKCMD, IDM_VIEWITEM, 0);
  kqSendMsg(grid, OVM_ENABLEESCAPE, 1, 0);
  SetGridDesign(s);
}

// ---- the status bar ------------------------------------------------------------------------

void SetPart(HWND status, int part, LPCSTR text) {
  // `part` may carry an SBT_ drawing flag above the index in its low byte.
  SendMessageA(status, SB_SETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
}

// "<label><count right-aligned in 5 characters>".
void CountText(HINSTANCE module, int label, int count, LPSTR out, int size) {
  char prefix[64] = "";
  LoadText(module, label, prefix, sizeof prefix);
  // A count of 42 is padded to "   42"; one of more than five digits widens the text and is not
  // cut.
  snprintf(out, static_cast<size_t>(size), "%s%5d", prefix, count);
}

void FoundText(const FilePickState* s, HINSTANCE module, LPSTR out, int size) {
  char suffix[128] = "";
  LoadText(module, kStringFound, suffix, sizeof suffix);
  const auto found = static_cast<int>(kqSendMsg(s->grid, OVM_GETFOUNDITEMS, 0, 0));
  snprintf(out, static_cast<size_t>(size), "%d%s", found, suffix);
}

// FILEPICK_SETSTATUS: wParam low word the message part's string, byte 2 repaint at once,
// byte 3 the parts (1 message, 2 file count, 4 selection count; 0 all).
LRESULT SetStatus(FilePickState* s, WPARAM wParam, LPARAM lParam) {
  if (!s->status) return 0;
  HINSTANCE module = lParam ? reinterpret_cast<HINSTANCE>(lParam) : Strings(s);
  const int id = LOWORD(wParam);
  // For example 0x0100275B asks for part 1 with string 10075 and no immediate repaint.
  int parts = (wParam >> 24) & 0xFF;
  if (!parts) parts = 7;
  char text[256] = "";
  // With string 0 the message part is emptied; to leave it alone, bit 1 must be absent from a
  // non-zero mask.
  if (parts & 1) {
    if (id == kStringReady && s->findShown)
      FoundText(s, module, text, sizeof text);
    else if (id)
      LoadText(module, id, text, sizeof text);
    SetPart(s->status, 1 | SBT_NOBORDERS, text);
  }
  if ((parts & 2) && s->grid) {
    CountText(module, kStringFiles, static_cast<int>(kqSendMsg(s->grid, OVM_GETITEMCOUNT, 0, 0)),
              text, sizeof text);
    SetPart(s->status, 2, text);
  }
  // This part doubles as the progress area, so the selection count waits until progress has ended.
  if ((parts & 4) && s->grid && s->progressState == PROGRESS_END) {
    CountText(module, kStringSelected, SelectedCount(s->grid), text, sizeof text);
    SetPart(s->status, 3, text);
  }
  if ((wParam >> 16) & 0xFF) UpdateWindow(s->status);
  return 1;
}

// Shifting by 8 within the high word puts `parts` in byte 3 and leaves the repaint byte 0. A
// `parts` of 0 refreshes all three.
void Status(FilePickState* s, int id, int parts) { SetStatus(s, MAKELONG(id, parts << 8), 0); }

void LayOutStatus(FilePickState* s) {
  if (!s->status) return;
  // A status bar places itself along its parent's bottom edge on WM_SIZE, whatever sizes are
  // passed.
  SendMessageA(s->status, WM_SIZE, 0, 0);
  RECT client{};
  GetClientRect(s->dialog, &client);
  RECT part3{};
  SendMessageA(s->status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part3));  // every part's height
  const int h = part3.bottom - part3.top;
  const int R = client.right - 10;
  // Right edges of the four parts. With a client width of 510 and a height of 20 they are 10, 300,
  // 400 and 500: a blank strip, the message, the file count and the selection count.
  int edges[4] = {10, R - 10 * h, R - 5 * h, R};
  // An edge of -1 tells the status bar to extend the part to its right border, which covers very
  // narrow dialogs.
  for (int& e : edges)
    if (e < 0) e = -1;
  SendMessageA(s->status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
  SetPart(s->status, 0 | SBT_NOBORDERS, "");
  SetPart(s->status, 1 | SBT_NOBORDERS, "");
  // The progress window is a child of the status bar, so the part's rectangle can be used without
  // conversion. It must be fetched after SB_SETPARTS.
  if (s->progress) {
    SendMessageA(s->status, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&part3));
    MoveWindow(s->progress, part3.left + 1, part3.top + 1, part3.right - part3.left - 2,
               part3.bottom - part3.top - 2, TRUE);
  }
}

// The state is stored first because the SetStatus calls below depend on it.
void OnProgress(FilePickState* s, const ProgressState* p) {
  if (!p) return;
  s->progressState = p->state;
  if (p->state == PROGRESS_BEGIN) {
    Status(s, kStringMaking, 1);
    SetPart(s->status, 3, "");
  }
  if (p->state != PROGRESS_END) {
    s->progressPos = p->current;
    s->progressTotal = p->total;
    // Without a progress window the bar is painted straight into the last part.
    if (!s->progress && s->status) {
      RECT part{};
      SendMessageA(s->status, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&part));
      kqDrawProgress(s->status, &part, p->current, p->total, 0xFF0000, 0);
    }
  } else {
    s->progressPos = s->progressTotal = 0;
    // Refreshes all parts. The selection count comes back too, as progressState is already
    // PROGRESS_END here.
    Status(s, kStringReady, 0);
  }
}

// ---- the reshaped dialog -------------------------------------------------------------------

RECT TemplateRect(HWND templ, int id) {
  RECT r{};
  // A missing template or control gives an empty rectangle.
  HWND control = templ ? GetDlgItem(templ, id) : nullptr;
  if (!control) return r;
  GetWindowRect(control, &r);
  // Turns the screen rectangle into the template's client coordinates; the 2 covers both corners.
  MapWindowPoints(nullptr, templ, reinterpret_cast<POINT*>(&r), 2);
  // A closed combo box reports just its closed height, so 400 pixels are added for the list to
  // drop into.
  if (id == kTypeCombo) r.bottom += 400;
  return r;
}

// The new control keeps the template's id, so GetDlgItem on the browser's dialog finds it.
HWND CreateFromTemplate(FilePickState* s, HWND templ, int id, const RECT& r) {
  HWND source = GetDlgItem(templ, id);
  HINSTANCE instance = s->request->instance;
  HMENU menuId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (id == kGrid) {
    // The grid takes its position from the template but not its style; the toolbar below is
    // treated alike.
    DWORD style = 0xA862 | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    if (!(s->request->flags & 0x200)) style |= 0x8;
    return CreateWindowExA(WS_EX_CLIENTEDGE, OVERVIEW_CLASS, "", style, r.left, r.top, w, h,
                           s->dialog, menuId, instance, nullptr);
  }
  if (id == kToolbar)
    return CreateWindowExA(0, OVTOOLBAR_CLASS, "", WS_CHILD | WS_VISIBLE, r.left, r.top, w, h,
                           s->dialog, menuId, instance, nullptr);
  // Other controls are cloned by class, text and styles. List contents are not copied, which is
  // why FillTypes fills the combo box later.
  char className[64] = "", text[512] = "";
  GetClassNameA(source, className, sizeof className);
  GetWindowTextA(source, text, sizeof text);
  const auto style = static_cast<DWORD>(GetWindowLongA(source, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongA(source, GWL_EXSTYLE));
  return CreateWindowExA(exStyle, className, text, style, r.left, r.top, w, h, s->dialog, menuId,
                         instance, nullptr);
}

// Both windows start with no size; LayOutStatus gives them their place on WM_SIZE.
void CreateStatusBar(FilePickState* s) {
  s->status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, s->dialog,
                              nullptr, ThumbgridModule(), nullptr);
  if (s->status)
    s->progress = CreateWindowExA(WS_EX_TRANSPARENT, "kqImageProgress", "", WS_CHILD | WS_VISIBLE,
                                  0, 0, 0, 0, s->status, nullptr, ThumbgridModule(), nullptr);
}

// Works in two passes: create what the browser lacks, then give browser and new controls alike
// their font, place and help id.
void PlaceControls(FilePickState* s, HWND templ) {
  RECT rects[kLayoutCount];
  for (int i = 0; i < kLayoutCount; ++i) rects[i] = TemplateRect(templ, kLayout[i].id);
  CreateStatusBar(s);
  for (int i = 0; i < kLayoutCount; ++i) {
    const int id = kLayout[i].id;
    if (BrowserOwn(id) || !templ || !GetDlgItem(templ, id)) continue;
    HWND made = CreateFromTemplate(s, templ, id, rects[i]);
    if (id == kGrid) s->grid = made;
    if (id == kToolbar) s->toolbar = made;
  }
  RECT outer{};
  if (templ) {
    GetWindowRect(templ, &outer);
    // The dialog takes over the template's outer size but keeps its position for now; Setup
    // adjusts that at the end.
    SetWindowPos(s->dialog, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const auto font = static_cast<WPARAM>(SendMessageA(s->dialog, WM_GETFONT, 0, 0));
  for (int i = 0; i < kLayoutCount; ++i) {
    HWND w = GetDlgItem(s->dialog, kLayout[i].id);
    if (!w) continue;
    // Controls made with CreateWindowEx start with the system font, so they are given the
    // dialog's.
    SendMessageA(w, WM_SETFONT, font, FALSE);
    const RECT& r = rects[i];
    MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // WM_HELP later receives this id as dwContextId.
    SetWindowContextHelpId(w, kLayout[i].help);
  }
}

// The pattern "*.jpg" shows as "[ﾜｲﾙﾄﾞｶｰﾄﾞ: *.jpg]"; an empty pattern clears the label and
// disables the button.
void ShowWildcard(FilePickState* s) {
  char label[kFolderSize + 32] = "";
  if (s->wildcard[0]) snprintf(label, sizeof label, "[ﾜｲﾙﾄﾞｶｰﾄﾞ: %s]", s->wildcard);
  SetDlgItemTextA(s->dialog, kWildcardLabel, label);
  if (HWND button = GetDlgItem(s->dialog, kWildcardButton))
    EnableWindow(button, s->wildcard[0] != '\0');
}

// The lengths of these two lists are written as 3 and 6 at the EnableItems calls, so change them
// together.
const int kPositionItems[] = {kPositionLabel, kPositionEdit, kPositionUpDown};
const int kCopyItems[] = {kCopyLabel,  kCopyGroup,  kCopyFolder,
                          kCopyBrowse, kDatedNames, kSameNames};

// insertPos counts from 0 with -1 for the end, while the edit counts from 1.
void InitPosition(FilePickState* s) {
  ThumbPickRequest* r = s->request;
  HWND dialog = s->dialog;
  const int n = r->owner ? static_cast<int>(kqSendMsg(r->owner, OVM_GETITEMCOUNT, 0, 0)) : 0;
  SendDlgItemMessageA(dialog, kPositionUpDown, UDM_SETRANGE32, 1, std::max(1, n));
  // With 5 items, 2 is kept and shown as 3, but 5 becomes -1. An empty owner turns any position
  // into -1.
  if (r->insertPos < 0 || r->insertPos > n - 1) r->insertPos = -1;
  int shown = r->insertPos + 1;
  if (r->insertPos == -1) {
    CheckDlgButton(dialog, kAtEnd, BST_CHECKED);
    // When appending, the disabled edit still proposes the owner's focused item, or 1 if there is
    // none.
    const int focus = r->owner ? static_cast<int>(kqSendMsg(r->owner, OVM_GETFOCUSITEM, 0, 0)) : -1;
    shown = focus >= 0 ? focus + 1 : 1;
    EnableItems(dialog, kPositionItems, 3, false);
  }
  // Its EN_CHANGE does not reach PositionChanged, because Setup installs PickDialogProc later.
  SetDlgItemInt(dialog, kPositionEdit, static_cast<UINT>(shown), FALSE);
  // An empty owner has no position to choose, so the checked box is locked.
  if (n < 1) EnableWindow(GetDlgItem(dialog, kAtEnd), FALSE);
}

void InitCopyOptions(FilePickState* s) {
  ThumbPickRequest* r = s->request;
  HWND dialog = s->dialog;
  // Modes are 0 for no copy, 1 for same names and otherwise dated names. In mode 0 dated names are
  // preselected but disabled.
  const bool copy = r->copyMode != 0;
  CheckDlgButton(dialog, kCopy, copy ? BST_CHECKED : BST_UNCHECKED);
  EnableItems(dialog, kCopyItems, 6, copy);
  CheckDlgButton(dialog, kDatedNames, r->copyMode != 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kSameNames, r->copyMode == 1 ? BST_CHECKED : BST_UNCHECKED);
  SendDlgItemMessageA(dialog, kCopyFolder, EM_LIMITTEXT, 260, 0);
  char folder[kFolderSize] = "";
  if (r->copyFolder && r->copyFolder[0])
    lstrcpynA(folder, r->copyFolder, sizeof folder);
  else
    GetCurrentDirectoryA(sizeof folder, folder);
  kqModifyFolder(folder, 0);
  SetDlgItemTextA(dialog, kCopyFolder, folder);
}

void FillTypes(FilePickState* s) {
  HWND combo = GetDlgItem(s->dialog, kTypeCombo);
  if (!combo) return;
  const auto all = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("すべての形式"));
  SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(all), 0);
  for (int i = 0; i < s->request->typeCount; ++i)
    kqImage_AddImageTypeComboBox(combo, s->request->types[i], IMGTYPE_NAME_FILTERALL);
  // filterIndex is used directly as the list index; 0 is the all-types entry, as in SetGridTypes
  // and TypeChosen.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(s->request->filterIndex), 0);
}

// Subclassed just to catch the tree gaining the focus; the message still goes on to the tree.
LRESULT CALLBACK TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  FilePickState* s = StateOf(GetParent(tree));
  if (message == WM_SETFOCUS) kqImageOV_SetHook(0);
  // Null while the old procedure is not stored yet or once the property is gone; the default
  // procedure then steps in.
  WNDPROC previous = s ? s->treeProc : nullptr;
  return previous ? CallWindowProcA(previous, tree, message, wParam, lParam)
                  : DefWindowProcA(tree, message, wParam, lParam);
}

INT_PTR CALLBACK PickDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Called once by BrowseCallback, before the dialog is first painted. The grid must have its types,
// design and pattern before a folder is listed, and the procedures are replaced near the end, when
// the controls exist.
void Setup(FilePickState* s, HWND dialog) {
  ThumbPickRequest* r = s->request;
  s->dialog = dialog;
  SetPropA(dialog, kStateProperty, s);
  s->tree = GetDlgItem(dialog, kTree);
  // Keeps the chosen folder highlighted while the focus is in the grid.
  SetWindowLongA(s->tree, GWL_STYLE, GetWindowLongA(s->tree, GWL_STYLE) | TVS_SHOWSELALWAYS);
  for (int id : {IDOK, IDCANCEL})
    if (HWND b = GetDlgItem(dialog, id))
      SetWindowLongA(b, GWL_STYLE, GetWindowLongA(b, GWL_STYLE) & ~WS_TABSTOP);
  s->progressState = PROGRESS_END;
  // The caller's template wins; otherwise copyMode -1, which asks for an insert position, gets
  // 10042 and the copy modes 10034.
  const int templateId = r->dialogTemplate ? r->dialogTemplate : r->copyMode == -1 ? 10042 : 10034;
  // This window serves as a ruler and source of controls; the user works with the browser's
  // dialog.
  HWND templ = CreateDialogParamA(r->instance ? r->instance : ThumbgridModule(),
                                  MAKEINTRESOURCEA(templateId), dialog, kqImageOV_TempDlgProc, 0);
  if (templ) kqLayoutWindow(templ, dialog, 0, 0);
  PlaceControls(s, templ);
  SetDlgItemTextA(dialog, kTitleText, "ﾌｧｲﾙを選択して下さい。");
  ShowWildcard(s);
  SetWindowTextA(dialog, r->title ? r->title : "デジカメファイルを開く");
  if (r->copyMode == -1)
    InitPosition(s);
  else if (GetDlgItem(dialog, kCopy))
    InitCopyOptions(s);
  if (r->folder && r->folder[0])
    lstrcpynA(s->initialFolder, r->folder, kFolderSize);
  else
    GetCurrentDirectoryA(kFolderSize, s->initialFolder);
  kqModifyFolder(s->initialFolder, 0);
  FillTypes(s);
  if (s->grid) {
    SetUpGrid(s);
    kqSendMsg(s->grid, OVM_SETFOLDERPATTERN, 0, reinterpret_cast<LPARAM>(s->wildcard));
  }
  if (s->toolbar && s->grid)
    SendMessageA(s->toolbar, OVTB_SETCONTROL, reinterpret_cast<WPARAM>(s->grid), 0);
  // No file is selected yet; GridNotify enables OK later.
  EnableOk(dialog, false);
  // The dialog procedure is replaced (not the window procedure): the grid's notifications
  // reach a dialog's procedure directly.
  s->dialogProc = reinterpret_cast<DLGPROC>(
      SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&PickDialogProc)));
  s->treeProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(s->tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeProc)));
  kqAdjustWindowPos(dialog);
  // Posted, so it arrives after Setup and lays out the status bar through the new procedure.
  PostMessageA(dialog, WM_SIZE, 0, 0);
}

// A drive root is used only when the drive exists; a folder without a path never.
bool UsableFolder(LPCSTR path) {
  if (!path[0]) return false;
  // "C:" and "C:\" count as roots; longer paths are accepted without a check here.
  const bool root = strlen(path) <= 3 && path[1] == ':';
  if (!root) return true;
  // Setting bit 0x20 makes the letter lower case: "C" gives 2, and bit 2 of GetLogicalDrives tells
  // whether drive C exists.
  const int letter = (path[0] | 0x20) - 'a';
  return letter >= 0 && letter < 26 && (GetLogicalDrives() >> letter & 1);
}

void FolderChosen(FilePickState* s, LPCITEMIDLIST list) {
  char path[MAX_PATH] = "";
  // Virtual folders have no path, so the buffer is emptied and the grid gets null. The item list
  // belongs to the browser and is not freed here.
  if (!list || !SHGetPathFromIDListA(list, path)) path[0] = '\0';
  // The old selection no longer counts, so OK waits for a new one in the grid.
  EnableOk(s->dialog, false);
  if (s->grid) kqImageOverView_BrowseFolder(s->grid, 0, UsableFolder(path) ? path : nullptr, 0);
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  auto* s = reinterpret_cast<FilePickState*>(data);
  // The null test keeps Setup from running twice. Selection changes before it are ignored, as
  // there is no grid to fill.
  if (message == BFFM_INITIALIZED && !s->dialog) Setup(s, dialog);
  if (message == BFFM_SELCHANGED && s->dialog)
    FolderChosen(s, reinterpret_cast<LPCITEMIDLIST>(lParam));
  return 0;
}

// ---- commands ------------------------------------------------------------------------------

void TypeChosen(FilePickState* s) {
  HWND combo = GetDlgItem(s->dialog, kTypeCombo);
  const auto index = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  ThumbPickRequest* r = s->request;
  // Choosing the current type again must not list the folder anew.
  if (index < 0 || index == r->filterIndex) return;
  r->filterIndex = index;
  EnableOk(s->dialog, false);
  if (index == 0) {
    kqImageOverView_BrowseFolderUpdate(s->grid, r->typeCount, r->types, 0);
  } else {
    INT type = kqImage_GetImageTypeComboBox(combo, index);
    kqImageOverView_BrowseFolderUpdate(s->grid, 1, &type, 0);
  }
}

void PositionChanged(FilePickState* s) {
  ThumbPickRequest* r = s->request;
  const bool atEnd = Checked(s->dialog, kAtEnd);
  EnableItems(s->dialog, kPositionItems, 3, !atEnd);
  if (atEnd) {
    r->insertPos = -1;
    return;
  }
  char text[10] = "";
  GetDlgItemTextA(s->dialog, kPositionEdit, text, sizeof text);
  // Back to counting from 0: "3" gives 2, while "0" or an empty edit gives 0.
  r->insertPos = std::max(0L, atol(text) - 1);
}

void BrowseCopyFolder(FilePickState* s) {
  using Browse = int (*)(HWND, LPCSTR, LPCSTR, LPSTR);
  // The picker is looked up at run time; if it is absent, the button does nothing.
  auto browse = reinterpret_cast<Browse>(PfFindSiblingProc("folderpicker", "kqFolderBrowse"));
  if (!browse) return;
  char start[kFolderSize] = "", chosen[kFolderSize] = "";
  GetDlgItemTextA(s->dialog, kCopyFolder, start, sizeof start);
  if (browse(s->dialog, "ｺﾋﾟｰ先のﾌｫﾙﾀﾞを選択して下さい。", start, chosen) > 0)
    SetDlgItemTextA(s->dialog, kCopyFolder, chosen);
}

INT_PTR CALLBACK WildcardProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the caller's buffer of kFolderSize bytes, so that message uses
  // lParam instead.
  auto* buffer = reinterpret_cast<LPSTR>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
      SendDlgItemMessageA(dialog, kWildcardEdit, EM_LIMITTEXT, 260, 0);
      SetDlgItemTextA(dialog, kWildcardEdit, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_COMMAND:
      // The buffer follows each edit, so it is already current when OK arrives.
      if (LOWORD(wParam) == kWildcardEdit && HIWORD(wParam) == EN_CHANGE && buffer)
        GetDlgItemTextA(dialog, kWildcardEdit, buffer, kFolderSize);
      // An empty pattern becomes "*", so OK never returns an empty one.
      if (LOWORD(wParam) == IDOK && buffer && !buffer[0]) lstrcpyA(buffer, "*");
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

void ChangeWildcard(FilePickState* s) {
  // The dialog edits this copy, so Cancel leaves the active pattern as it was.
  char working[kFolderSize];
  lstrcpynA(working, s->wildcard, sizeof working);
  if (DialogBoxParamA(ThumbgridModule(), MAKEINTRESOURCEA(kWildcardDialog), s->dialog, WildcardProc,
                      reinterpret_cast<LPARAM>(working)) != IDOK)
    return;
  lstrcpynA(s->wildcard, working, kFolderSize);
  ShowWildcard(s);
  if (!s->grid) return;
  kqSendMsg(s->grid, OVM_SETFOLDERPATTERN, 0, reinterpret_cast<LPARAM>(s->wildcard));
  char folder[MAX_PATH] = "";
  // The first call passes no buffer and yields the size to compare; the path is fetched when it
  // fits.
  if (kqSendMsg(s->grid, OVM_GETFOLDERPATH, 0, 0) <= static_cast<LRESULT>(sizeof folder))
    kqSendMsg(s->grid, OVM_GETFOLDERPATH, 0, reinterpret_cast<LPARAM>(folder));
  EnableOk(s->dialog, false);
  kqImageOverView_BrowseFolder(s->grid, 0, folder[0] ? folder : nullptr, 0);
}

// The copy folder: created after the user agrees when it is missing. False keeps the dialog.
bool CopyFolderReady(FilePickState* s) {
  ThumbPickRequest* r = s->request;
  // Without the folder edit or a buffer from the caller there is nothing to check, so OK may
  // proceed.
  if (!GetDlgItem(s->dialog, kCopyFolder) || !r->copyFolder || r->copyFolderSize <= 0) return true;
  GetDlgItemTextA(s->dialog, kCopyFolder, r->copyFolder, r->copyFolderSize);
  // The folder is read back in any mode, but its existence matters only when copying with flag
  // 0x800 set. A kqFileExist result of 2 is taken as an existing folder.
  if (r->copyMode == 0 || !(r->flags & 0x800) || kqFileExist(r->copyFolder) == 2) return true;
  char title[256] = "", question[kFolderSize + 160];
  GetWindowTextA(s->dialog, title, sizeof title);
  snprintf(question, sizeof question, "%s%s%s", "下記の複写先フォルダーが存在しません。\n\n",
           r->copyFolder, "\n\nフォルダーを作成しますか？");
  if (kqMessageBox(s->dialog, question, title, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                   nullptr, nullptr) == IDYES &&
      kqCreateDirectory(nullptr, r->copyFolder, nullptr) != 1) {
    // Read before LoadText and the formatting, which could overwrite the error code.
    const DWORD error = GetLastError();
    char prefix[64] = "", caption[kFolderSize + 64];
    LoadText(Strings(s), kStringFolderError, prefix, sizeof prefix);
    snprintf(caption, sizeof caption, "%s%s", prefix, r->copyFolder);
    kqErrorMessageBox(s->dialog, error, caption, MB_OK | MB_ICONEXCLAMATION, nullptr);
  }
  // Checked anew whatever happened above: a "No" or a failed creation ends here with the focus
  // back in the edit.
  if (kqFileExist(r->copyFolder) == 2) return true;
  SetFocus(GetDlgItem(s->dialog, kCopyFolder));
  return false;
}

// The paths of the selected items that have one, in selection order.
void CollectFiles(FilePickState* s) {
  ThumbPickRequest* r = s->request;
  // Cleared first, so the early returns leave an empty result.
  r->fileCount = 0;
  r->files = nullptr;
  int* items = nullptr;
  const int count = s->grid ? static_cast<int>(kqSendMsg(s->grid, OVM_GETSELCOUNT, 0,
                                                         reinterpret_cast<LPARAM>(&items)))
                            : 0;
  if (count <= 0 || !items) return;
  LPSTR* files = nullptr;
  // Room for the whole selection; fewer slots may be used, as with 5 selected and 1 without a
  // path, which gives a fileCount of 4.
  if (!kqAlloc(nullptr, count * static_cast<int>(sizeof(LPSTR)), &files)) return;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const auto* item =
        reinterpret_cast<const OverviewItem*>(kqSendMsg(s->grid, OVM_GETITEMRECORD, items[i], 0));
    if (!item || !item->path || !item->path[0]) continue;
    const int length = static_cast<int>(strlen(item->path)) + 1;
    // On failure n does not advance, so the next path takes this slot and the list has no holes.
    if (!kqAlloc(nullptr, length, &files[n])) continue;
    memcpy(files[n++], item->path, static_cast<size_t>(length));
  }
  // The array and its strings are handed to the caller through the request.
  r->files = files;
  r->fileCount = n;
}

void CloseGrid(FilePickState* s) {
  if (!s->grid) return;
  // The workers are stopped while the window still exists. Clearing the pointer afterwards makes a
  // second call do nothing and lets the status code skip the grid.
  kqSendMsg(s->grid, OVM_STOPWORKERS, 0, 0);
  DestroyWindow(s->grid);
  s->grid = nullptr;
}

// True when the command was handled and is not passed to the browser.
bool Command(FilePickState* s, WPARAM wParam) {
  ThumbPickRequest* r = s->request;
  HWND dialog = s->dialog;
  switch (LOWORD(wParam)) {
    case kTypeCombo:
      if (HIWORD(wParam) == CBN_SELENDOK) TypeChosen(s);
      if (HIWORD(wParam) == CBN_CLOSEUP) {
        // Shows the accepted type again, which drops a choice abandoned with Esc.
        SendDlgItemMessageA(dialog, kTypeCombo, CB_SETCURSEL, static_cast<WPARAM>(r->filterIndex),
                            0);
        // Posted so that the combo box finishes closing first; 1 with FALSE moves the focus to the
        // previous tab stop.
        PostMessageA(dialog, WM_NEXTDLGCTL, 1, FALSE);
      }
      return true;
    case kAtEnd:
    case kPositionEdit:
      if (r->copyMode == -1) PositionChanged(s);
      return true;
    case kCopy:
      EnableItems(dialog, kCopyItems, 6, Checked(dialog, kCopy));
      return true;
    case kCopyBrowse:
      BrowseCopyFolder(s);
      return true;
    case kWildcardButton:
      ChangeWildcard(s);
      return true;
    case IDOK:
      // Set before CopyFolderReady, which reads it. Without the copy box copyMode keeps its value,
      // such as -1.
      if (GetDlgItem(dialog, kCopy))
        r->copyMode = !Checked(dialog, kCopy) ? 0 : Checked(dialog, kSameNames) ? 1 : 2;
      if (!CopyFolderReady(s)) return true;
      // The selection and its paths live in the grid, so they must be collected before CloseGrid.
      CollectFiles(s);
      if (r->owner)
        r->duplicateOption = static_cast<DWORD>(kqSendMsg(r->owner, OVM_GETDUPCHECK, 0, 0));
      CloseGrid(s);
      // Passing OK on lets the browser close the dialog and return the folder.
      return false;
    case IDCANCEL:
      CloseGrid(s);
      return false;
    default:
      return false;
  }
}

// OK follows the grid's selection; the status bar follows the grid.
bool GridNotify(FilePickState* s, const NMHDR* note) {
  switch (note->code) {
    case OVN_SELCHANGED:
    case OVN_COUNTCHANGED:
    case OVN_BUSYCHANGED: {
      EnableOk(s->dialog, SelectedCount(s->grid) > 0);
      // Mask 6 updates both counts and leaves the message alone.
      Status(s, 0, 2 | 4);
      const bool listing =
          note->code == OVN_COUNTCHANGED && kqSendMsg(s->grid, OVM_GETWORKERTHREAD, 2, 0);
      // The find result survives only count changes that arrive while worker 2 is running; a
      // selection change, for instance, ends it.
      if (s->findShown && !listing) s->findShown = false;
      return true;
    }
    case OVN_FINDDONE:
      // Set before Status, since SetStatus checks it to show the found count in place of the ready
      // text.
      s->findShown = true;
      Status(s, kStringReady, 1);
      return true;
    case OVN_STATECHANGED:
      // During progress the making message must stay.
      if (s->progressState == PROGRESS_END) Status(s, kStringReady, 1);
      return true;
    default:
      // The remaining codes of this range are kept from the browser's procedure.
      return note->code >= 0x6E00 && note->code <= 0x6E06;
  }
}

// The wheel goes to the tree or the grid under the cursor, else to the focused tree, else
// to the grid.
void Wheel(FilePickState* s, UINT message, WPARAM wParam, LPARAM lParam) {
  POINT cursor{};
  GetCursorPos(&cursor);
  HWND under = WindowFromPoint(cursor);
  // Once CloseGrid has cleared the grid, the tree is the fallback.
  HWND target;
  if (under && (under == s->tree || under == s->grid))
    target = under;
  else if (GetFocus() == s->tree || !s->grid)
    target = s->tree;
  else
    target = s->grid;
  if (target) SendMessageA(target, message, wParam, lParam);
}

INT_PTR CALLBACK PickDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FilePickState* s = StateOf(dialog);
  // Until Setup has stored the old procedure there is nothing to pass messages on to.
  if (!s || !s->dialogProc) return FALSE;
  const DLGPROC previous = s->dialogProc;
  // Registered messages get their numbers at run time, so they cannot be case labels. The high
  // word is the sending control's id.
  if (message == RegisteredMessageId(RM_PROGRESS) && HIWORD(wParam) == kGrid) {
    OnProgress(s, reinterpret_cast<const ProgressState*>(lParam));
    return TRUE;
  }
  if (message == RegisteredMessageId(RM_WHEEL) || message == WM_MOUSEWHEEL) {
    Wheel(s, message, wParam, lParam);
    return TRUE;
  }
  switch (message) {
    case BFFM_ENABLEOK:
      EnableOk(dialog, wParam != 0);
      return TRUE;
    case FILEPICK_SETSTATUS:
      return SetStatus(s, wParam, lParam);
    case WM_SIZE:
      LayOutStatus(s);
      return TRUE;
    case WM_PAINT:
      if (!s->painted) {
        // Set before sending, because selecting the folder can cause another paint while the call
        // is still running.
        s->painted = true;
        // TRUE marks lParam as a path. The selection comes back as BFFM_SELCHANGED, and so
        // FolderChosen fills the grid.
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(s->initialFolder));
      }
      break;
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<const NMHDR*>(lParam);
      if (note && note->idFrom == static_cast<UINT_PTR>(kGrid) && GridNotify(s, note)) return TRUE;
      if (note && note->code == TTN_GETDISPINFOA) return TRUE;
      break;
    }
    case WM_COMMAND:
      if (Command(s, wParam)) return TRUE;
      break;
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info) WinHelpA(dialog, IPI_GetHelpTopic(), HELP_CONTEXTPOPUP, info->dwContextId);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      // Stops here, so the browser does not see the message.
      return TRUE;
    case WM_DESTROY:
      // Both old procedures go back before the property is removed; `previous` still receives this
      // WM_DESTROY below.
      SetWindowLongPtrA(s->tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->treeProc));
      SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(previous));
      RemovePropA(dialog, kStateProperty);
      break;
    default:
      break;
  }
  return previous(dialog, message, wParam, lParam);
}

}  // namespace

// Answers 0 to every message, leaving the template window to default processing.
PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOV_TempDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Returns 1 when the browser closes with a folder that has a path, and 0 on Cancel, a null request
// or a failed allocation.
PF_EXTERN_C PF_API int kqImageOV_GetOpenFileName(ThumbPickRequest* request) try {
  if (!request) return 0;
  RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  // May live on the stack because SHBrowseForFolderA returns only after the dialog has closed.
  FilePickState state;
  state.request = request;
  if (!kqAlloc(nullptr, kFolderSize, &state.initialFolder)) return 0;
  if (!kqAlloc(nullptr, kFolderSize, &state.wildcard)) {
    kqFree(state.initialFolder);
    return 0;
  }
  state.initialFolder[0] = '\0';
  // A null pattern means all files; a longer one is cut to 260 characters.
  lstrcpynA(state.wildcard, request->pattern ? request->pattern : "*", kFolderSize);
  char name[MAX_PATH] = "";
  // BIF_NEWDIALOGSTYLE is left out: the reshaping relies on the control ids of the old-style
  // dialog. The state's address comes back as the callback's `data`.
  BROWSEINFOA info{request->owner,
                   nullptr,
                   name,
                   "ファイルを選択して下さい。",
                   BIF_RETURNONLYFSDIRS,
                   &BrowseCallback,
                   reinterpret_cast<LPARAM>(&state),
                   0};
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  kqFree(state.initialFolder);
  kqFree(state.wildcard);
  if (!chosen) return 0;
  char folder[MAX_PATH] = "";
  const BOOL ok = SHGetPathFromIDListA(chosen, folder);
  // The shell allocates the returned item list and the caller must free it.
  CoTaskMemFree(chosen);
  if (!ok) return 0;
  if (request->folder && request->folderSize > 0) {
    // The whole buffer is zeroed, then the path is copied, cut to folderSize - 1 characters if
    // needed.
    memset(request->folder, 0, static_cast<size_t>(request->folderSize));
    lstrcpynA(request->folder, folder, request->folderSize);
  }
  return 1;
}
PF_BOUNDARY(0)
