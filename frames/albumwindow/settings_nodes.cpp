// The node pages of the style tree (114-122): each edits part of the design of its tree
// dialog's record and reports changes to the tree.
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "design_dialogs.h"
#include "settings_tree.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Implements the node pages, which copy parts of the tree dialog's design into controls and write
// user input back. NodeProc is the shared frame: a reload message calls the page's reload
// function, while commands and finished slider moves call its command function. A command function
// returns true when the design changed, and NodeProc then notifies the tree. Pages keep no copy of
// the design but fetch it through their parent for each message. While the tree is loading,
// commands are swallowed, so filling controls does not write back into the design.
FrameDesign* DesignOf(HWND page) {
  TreeState* t = TreeOfNode(page);
  return t ? &t->param->design : nullptr;
}

// A page whose parent has no tree state counts as loading, so its input is ignored.
bool Loading(HWND page) {
  TreeState* t = TreeOfNode(page);
  return !t || t->loading;
}

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

// Gives a slider the range 0 to 100 with page steps and tick marks of 10. Both the movie position
// and the JPEG quality rely on this range.
void SetupTrack(HWND page, int id) {
  SendDlgItemMessageA(page, id, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  SendDlgItemMessageA(page, id, TBM_SETPAGESIZE, 0, 10);
  SendDlgItemMessageA(page, id, TBM_SETTICFREQ, 10, 0);
}

// The common frame of a node page: reload and command handlers over the tree's design.
using Reloader = void (*)(HWND page, FrameDesign& d, bool folders);
using Commander = bool (*)(HWND page, FrameDesign& d, int id, int code, bool folders);

INT_PTR NodeProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam, Reloader reload,
                 Commander command) {
  FrameDesign* d = DesignOf(page);
  // Messages that arrive before the tree state is set or after it is cleared fall through to
  // default handling.
  if (!d) return FALSE;
  TreeState* t = TreeOfNode(page);
  bool folders = BrowsesFolders(t->param->owner);
  switch (message) {
    case DSM_RELOADPAGES:
      reload(page, *d, folders);
      return 0;
    case WM_COMMAND:
      // Setting the text of an edit control sends a change command just as typing does. During a
      // reload that would store half-filled controls.
      if (Loading(page)) return TRUE;
      if (command(page, *d, LOWORD(wParam), HIWORD(wParam), folders)) NodeChanged(page);
      return TRUE;
    case WM_HSCROLL:
      // Waits for the end of the slider movement, so a drag counts as one change instead of one
      // per step.
      if (Loading(page) || LOWORD(wParam) != TB_ENDTRACK) return TRUE;
      // The scroll message brings the slider's handle, not its id. Turning it into an id lets
      // sliders share the command functions with buttons and lists.
      if (command(page, *d, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), TB_ENDTRACK, folders))
        NodeChanged(page);
      return TRUE;
    case WM_DRAWITEM:
      return kqOwnerDrawItem(page, message, lParam, nullptr);
  }
  return FALSE;
}

// ---- 114 "ﾌｯﾀｰ､ﾂｰﾙﾋﾝﾄ" ------------------------------------------------------------------
struct LabelChoice {
  const char* text;
  INT value;
};
// Row order matters here and in the hint table: folder frames offer just the first two rows, and
// the selected row is used as the index to the stored value. The value is not the row number; the
// second row stores 6 here and 5 for hints.
const LabelChoice kFooter[6] = {{"ﾌｧｲﾙ名", 0}, {"ｻｲｽﾞ,ﾋﾞｯﾄ数", 6}, {"ﾀｲﾄﾙ", 1},
                                {"ﾘﾝｸ先", 2},  {"ﾒﾓ", 3},          {"ｷｰﾜｰﾄﾞ", 4}};
const LabelChoice kHint[6] = {
    {"ﾌｧｲﾙ名,ｻｲｽﾞ,ﾋﾞｯﾄ数", 0}, {"ﾌﾙﾊﾟｽ", 5}, {"ﾀｲﾄﾙ", 1}, {"ﾘﾝｸ先", 2}, {"ﾒﾓ", 3}, {"ｷｰﾜｰﾄﾞ", 4}};

// The check box, the combo box and the number box must have consecutive ids starting at base. The
// low word of field selects the row and the high word drives the number box. With 0x20003 in an
// image frame, the low word 3 selects row 4 and the high word 2 clears the box.
void ShowLabelNode(HWND page, int base, const LabelChoice* choices, bool shown, INT field,
                   bool folders) {
  CheckDlgButton(page, base, shown ? BST_CHECKED : BST_UNCHECKED);
  HWND combo = GetDlgItem(page, base + 1);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  int count = folders ? 2 : 6, chosen = 0;
  for (int i = 0; i < count; ++i) {
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)choices[i].text);
    // Row 0 is the fallback, so a stored value that this frame does not offer shows as the first
    // row. The design itself keeps its value until the user picks another.
    if (choices[i].value == LOWORD(field) && chosen == 0 && i) chosen = i;
  }
  SendMessageA(combo, CB_SETCURSEL, chosen, 0);
  // Any high word other than 2 shows as checked, including 0.
  CheckDlgButton(page, base + 2, HIWORD(field) == 2 ? BST_UNCHECKED : BST_CHECKED);
  EnableItem(page, base + 1, shown);
  EnableItem(page, base + 2, shown);
}

void ReloadLabels(HWND page, FrameDesign& d, bool folders) {
  // The two flags have opposite senses: 0x20000 set means the footer is shown, while 0x10000 set
  // means the hint is off.
  ShowLabelNode(page, IDC_LABELS_FOOTER, kFooter, d.design.viewFlags & 0x20000, d.FooterType,
                folders);
  ShowLabelNode(page, IDC_LABELS_HINT, kHint, !(d.design.viewFlags & 0x10000), d.HintType, folders);
  // The same control id and the same FileMode bit also appear on the save page, so this page fills
  // it only if its template has it.
  if (GetDlgItem(page, IDC_RELATIVEPATHS)) CheckBit(page, IDC_RELATIVEPATHS, d.FileMode, 0x1);
}

bool LabelsCommand(HWND page, FrameDesign& d, int id, int code, bool folders) {
  switch (id) {
    case IDC_LABELS_FOOTER:
    case IDC_LABELS_HINT: {
      bool on = Checked(page, id);
      if (id == IDC_LABELS_FOOTER)
        SetBit(&d.design.viewFlags, 0x20000, on);
      else
        SetBit(&d.design.viewFlags, 0x10000, !on);
      EnableItem(page, id + 1, on);
      EnableItem(page, id + 2, on);
      return true;
    }
    case IDC_LABELS_FOOTERKIND:
    case IDC_LABELS_HINTKIND: {
      // Combo boxes send other notifications too, such as opening the list or gaining focus, and
      // these change nothing.
      if (code != CBN_SELCHANGE) return false;
      int row = static_cast<int>(SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0));
      // CB_GETCURSEL gives -1 when no row is selected, and the upper limit matches the number of
      // rows filled in for this kind of frame.
      if (row < 0 || row >= (folders ? 2 : 6)) return false;
      INT& field = id == IDC_LABELS_FOOTERKIND ? d.FooterType : d.HintType;
      const LabelChoice* choices = id == IDC_LABELS_FOOTERKIND ? kFooter : kHint;
      // Replaces the low word and keeps the number setting in the high word: 0x20003 with footer
      // row 1 chosen becomes 0x20006.
      field = (field & 0xFFFF0000) | choices[row].value;
      return true;
    }
    case IDC_LABELS_FOOTERNUMBER:
    case IDC_LABELS_HINTNUMBER: {
      INT& field = id == IDC_LABELS_FOOTERNUMBER ? d.FooterType : d.HintType;
      // The reverse case: the high word becomes 1 or 2, and the chosen kind in the low word stays.
      field = (Checked(page, id) ? 0x10000 : 0x20000) | LOWORD(field);
      return true;
    }
    case IDC_RELATIVEPATHS:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x1, Checked(page, IDC_RELATIVEPATHS));
      return true;
  }
  return false;
}

// ---- 116 "ｻﾑﾈｲﾙ" ---------------------------------------------------------------------------
void ReloadThumbs(HWND page, FrameDesign& d, bool) {
  // An ImageCount of 0 stands for all images. Clearing the box stores 1, whatever count was there
  // before.
  CheckDlgButton(page, IDC_THUMBS_ALLIMAGES, d.ImageCount == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckBit(page, IDC_THUMBS_ACTUALSIZE, d.Style, 0x800);
  // The position sits in the high word of MoviePos: slider position 25 is stored as 0x190000 and
  // read back as 25.
  SendDlgItemMessageA(page, IDC_THUMBS_MOVIEPOS, TBM_SETPOS, TRUE, d.MoviePos >> 16);
}

bool ThumbsCommand(HWND page, FrameDesign& d, int id, int, bool) {
  switch (id) {
    case IDC_THUMBS_ALLIMAGES:
      d.ImageCount = Checked(page, IDC_THUMBS_ALLIMAGES) ? 0 : 1;
      return true;
    case IDC_THUMBS_ACTUALSIZE:
      SetBit(&d.Style, 0x800, Checked(page, IDC_THUMBS_ACTUALSIZE));
      return true;
    case IDC_THUMBS_MOVIEPOS:
      d.MoviePos =
          static_cast<INT>(SendDlgItemMessageA(page, IDC_THUMBS_MOVIEPOS, TBM_GETPOS, 0, 0)) << 16;
      return true;
  }
  return false;
}

// ---- 115 "ｲﾒｰｼﾞﾌｧｲﾙ" -------------------------------------------------------------------
int FullTypeList(const FrameDesign& d, INT* types) {
  // The clamp keeps the count usable as a loop limit: a negative result becomes 0, and nothing
  // beyond the 30 entries of the caller's array is read.
  return std::clamp(kqImage_GetImageTypeListEx(d.albumType == 901 ? 1 : 0, 30, types), 0, 30);
}

void ReloadFileTypes(HWND page, FrameDesign& d, bool folders) {
  HWND list = GetDlgItem(page, IDC_TYPES_LIST);
  INT all[30];
  int count = FullTypeList(d, all);
  // The list is filled once and just reselected on later reloads, which would otherwise add every
  // type again.
  if (SendMessageA(list, LB_GETCOUNT, 0, 0) == 0)
    for (int i = 0; i < count; ++i) kqImage_AddImageTypeListBox(list, all[i], 17);
  for (int i = 0; i < count; ++i) {
    bool offered = false;
    // Rows are matched by position, so row i of the list must stand for all[i]. FileTypesCommand
    // depends on the same order.
    for (int j = 0; j < d.typeCount && !offered; ++j) offered = d.types[j] == all[i];
    SendMessageA(list, LB_SETSEL, offered, i);
  }
  // Folder frames show fixed states in both boxes, off here and on below, and disable them. The
  // FileMode bits are left as they are.
  CheckDlgButton(page, IDC_TYPES_SUBFOLDERS,
                 folders               ? BST_UNCHECKED
                 : (d.FileMode & 0x10) ? BST_CHECKED
                                       : BST_UNCHECKED);
  CheckDlgButton(page, IDC_TYPES_BYEXTENSION,
                 folders               ? BST_CHECKED
                 : (d.FileMode & 0x20) ? BST_CHECKED
                                       : BST_UNCHECKED);
  EnableItem(page, IDC_TYPES_SUBFOLDERS, !folders);
  EnableItem(page, IDC_TYPES_BYEXTENSION, !folders);
}

bool FileTypesCommand(HWND page, FrameDesign& d, int id, int code, bool) {
  switch (id) {
    case IDC_TYPES_SELECTALL:
      // An index of -1 selects all rows. List boxes send no selection notice for this message, so
      // the code falls through and collects the selection itself.
      SendDlgItemMessageA(page, IDC_TYPES_LIST, LB_SETSEL, TRUE, -1);
      [[fallthrough]];
    case IDC_TYPES_LIST: {
      if (id == IDC_TYPES_LIST && code != LBN_SELCHANGE) return false;
      INT all[30];
      int count = FullTypeList(d, all), chosen = 0;
      // Rebuilds the type list from scratch in the order of the full list. Types in the design
      // that the full list does not contain are dropped at this point.
      for (int i = 0; i < count; ++i)
        if (SendDlgItemMessageA(page, IDC_TYPES_LIST, LB_GETSEL, i, 0) > 0)
          d.types[chosen++] = all[i];
      d.typeCount = chosen;
      return true;
    }
    case IDC_TYPES_SUBFOLDERS:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x10, Checked(page, IDC_TYPES_SUBFOLDERS));
      return true;
    case IDC_TYPES_BYEXTENSION:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x20, Checked(page, IDC_TYPES_BYEXTENSION));
      return true;
  }
  return false;
}

// ---- 117 "ﾁｪｯｸ" -----------------------------------------------------------------------------
void ReloadCheck(HWND page, FrameDesign& d, bool) { ShowDupCheck(page, d.DupCheck); }

bool CheckCommand(HWND page, FrameDesign& d, int id, int, bool) {
  // The design field is passed by address for the helper to edit, and its result decides whether
  // the tree is notified.
  return DupCheckCommand(page, id, &d.DupCheck);
}

// ---- 118/119 "ﾕｰｻﾞｰｲﾝﾀｰﾌｪｲｽ" ------------------------------------------------------------
void ReloadUI(HWND page, FrameDesign& d, bool folders) {
  CheckBit(page, IDC_UI_WRAPFOCUS, d.Style, 0x20);
  // The bit is stored inverted: 0x4000 set means the box is clear, and UICommand inverts it again.
  CheckDlgButton(page, IDC_UI_AUTOSCROLL, (d.Style & 0x4000) ? BST_UNCHECKED : BST_CHECKED);
  FillDblClkList(page, folders, d.DblClkCmd);
  // This procedure serves two page templates, so the album limit is filled only where its controls
  // exist.
  if (GetDlgItem(page, IDC_ALBUMLIMIT_NONE)) ShowMaxInstance(page, d.MaxInstance);
}

bool UICommand(HWND page, FrameDesign& d, int id, int code, bool folders) {
  switch (id) {
    case IDC_UI_WRAPFOCUS:
      SetBit(&d.Style, 0x20, Checked(page, IDC_UI_WRAPFOCUS));
      return true;
    case IDC_UI_AUTOSCROLL:
      SetBit(&d.Style, 0x4000, !Checked(page, IDC_UI_AUTOSCROLL));
      return true;
    case IDC_DBLCLKCMD:
      // A double click or a focus change in the list also arrives as a command, but leaves the
      // stored choice alone.
      if (code != LBN_SELCHANGE) return false;
      d.DblClkCmd = DblClkFromList(page, folders);
      return true;
    case IDC_ALBUMLIMIT_NONE:
    case IDC_ALBUMLIMIT:
      // The check box and the number field describe one value, so a change to either reads both
      // again.
      d.MaxInstance = MaxInstanceFromControls(page);
      return true;
  }
  return false;
}

// ---- 120 "ﾊﾟﾌｫｰﾏﾝｽ" ---------------------------------------------------------------------
void ReloadPerformance(HWND page, FrameDesign& d, bool) {
  CheckRadioButton(page, IDC_PERF_VISIBLEONLY, IDC_PERF_KEEPCOUNT,
                   d.MaxDIB == 0 ? IDC_PERF_VISIBLEONLY : IDC_PERF_KEEPCOUNT);
  // A MaxDIB of 0 means visible images only. The field then shows 1000 as a starting value, which
  // enters the design once the user selects the keep-count button, since that command reads the
  // field.
  ShowNumber(page, IDC_PERF_COUNT, d.MaxDIB == 0 ? 1000 : d.MaxDIB);
  EnableItem(page, IDC_PERF_COUNT, d.MaxDIB != 0);
  EnableItem(page, IDC_PERF_COUNTSPIN, d.MaxDIB != 0);
}

bool PerformanceCommand(HWND page, FrameDesign& d, int id, int, bool) {
  int value = 0;
  switch (id) {
    case IDC_PERF_VISIBLEONLY:
      d.MaxDIB = 0;
      break;
    case IDC_PERF_KEEPCOUNT:
    case IDC_PERF_COUNT:
      // The number field can send commands while the other button is selected, and they must not
      // replace the 0 stored for it.
      if (!Checked(page, IDC_PERF_KEEPCOUNT)) return false;
      // If no number can be read, or it is negative, 0 is stored, the same value as for visible
      // images only.
      d.MaxDIB = ReadNumber(page, IDC_PERF_COUNT, &value) && value >= 0 ? value : 0;
      break;
    default:
      return false;
  }
  EnableItem(page, IDC_PERF_COUNT, Checked(page, IDC_PERF_KEEPCOUNT));
  EnableItem(page, IDC_PERF_COUNTSPIN, Checked(page, IDC_PERF_KEEPCOUNT));
  return true;
}

// ---- 122 "保存ｵﾌﾟｼｮﾝ" -------------------------------------------------------------------
void ReloadSave(HWND page, FrameDesign& d, bool) {
  CheckBit(page, IDC_RELATIVEPATHS, d.FileMode, 0x1);
  SendDlgItemMessageA(page, IDC_SAVE_JPEGQUALITY, TBM_SETPOS, TRUE, d.saveOptions.jpegQuality);
  CheckDlgButton(page, IDC_SAVE_PROGRESSIVE,
                 d.saveOptions.jpegProgressive ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_SAVE_INTERLACE,
                 d.saveOptions.pngInterlace ? BST_CHECKED : BST_UNCHECKED);
  // The BMP box is optional in the template, unlike the controls above, which are set without a
  // test.
  if (GetDlgItem(page, IDC_SAVE_BMPCOMPRESSION))
    CheckDlgButton(page, IDC_SAVE_BMPCOMPRESSION,
                   d.saveOptions.bmpCompression ? BST_CHECKED : BST_UNCHECKED);
}

bool SaveCommand(HWND page, FrameDesign& d, int id, int, bool) {
  switch (id) {
    case IDC_RELATIVEPATHS:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x1, Checked(page, IDC_RELATIVEPATHS));
      return true;
    case IDC_SAVE_JPEGQUALITY: {
      int position =
          static_cast<int>(SendDlgItemMessageA(page, IDC_SAVE_JPEGQUALITY, TBM_GETPOS, 0, 0));
      // Clamped before narrowing to a byte, so an out-of-range position cannot wrap around to
      // another quality.
      d.saveOptions.jpegQuality = static_cast<BYTE>(std::clamp(position, 0, 100));
      return true;
    }
    case IDC_SAVE_PROGRESSIVE:
      d.saveOptions.jpegProgressive = Checked(page, IDC_SAVE_PROGRESSIVE) ? 1 : 0;
      return true;
    case IDC_SAVE_INTERLACE:
      d.saveOptions.pngInterlace = Checked(page, IDC_SAVE_INTERLACE) ? 1 : 0;
      return true;
    case IDC_SAVE_BMPCOMPRESSION:
      d.saveOptions.bmpCompression = Checked(page, IDC_SAVE_BMPCOMPRESSION) ? 1 : 0;
      return true;
  }
  return false;
}

// ---- 121 "ｽﾌﾟﾗｯｼｭｲﾒｰｼﾞ" -----------------------------------------------------------------
LPCSTR DefaultSplash() {
  static const char kName[] = "splashkit";
  return kName;
}

void ShowSplash(HWND page, const FrameDesign& d) {
  HWND view = GetDlgItem(page, IDC_SPLASH_PREVIEW);
  OverviewItemInfo info = {};
  info.size = OVERVIEWITEMINFO_SIZE;
  char path[MAX_PATH + 1];
  // If no path can be formed from the folder and the file name, the preview is reset instead of
  // keeping the previous picture.
  if (JoinPath(path, sizeof path, d.sysFolder, d.SplashFile)) {
    info.mask = 0x4C;
    info.path = path;
  } else {
    info.mask = ITEMMASK_RESET;
  }
  SendMessageA(view, OVM_SETITEM, 0, (LPARAM)&info);
}

void ReloadSplash(HWND page, FrameDesign& d, bool) {
  CheckBit(page, IDC_SPLASH_HIDE, static_cast<DWORD>(d.UIMode), 0x1000);
  // The button is of use only while another picture is set; the comparison ignores case.
  EnableItem(page, IDC_SPLASH_DEFAULT, lstrcmpiA(d.SplashFile, DefaultSplash()) != 0);
  ShowSplash(page, d);
}

// Lets the user pick a picture, copies it into the system folder under a generated name and stores
// that name in the design. Cancelling the file dialog or failing to copy leaves the design
// unchanged.
void ChangeSplash(HWND page, FrameDesign& d) {
  // Static, so the next call starts with the last filter and file, even after the settings dialog
  // was closed and reopened.
  static INT filterIndex = 0;
  static char lastFile[MAX_PATH + 1] = "";
  INT types[6] = {1, 2, 3, 4, 5, 6};
  ImageFileRequest request = {};
  request.size = IMAGEFILEREQUEST_SIZE;
  request.owner = page;
  request.typeCount = 6;
  request.types = types;
  request.filterIndex = filterIndex;
  request.file = lastFile;
  request.fileSize = sizeof lastFile;
  request.flags = 0x8180C;
  if (!RunImageFileDialog(&request, 0)) return;
  filterIndex = request.filterIndex;
  // The new name: the ini name without its last four characters, then USRSPL1, or USRSPL2
  // when the picture in use already has the first name, then the chosen file's extension.
  LPCSTR ini = d.iniFile ? FileNamePart(d.iniFile) : "albumwindow.INI";
  // With the fallback name of 15 characters the stem is 11, giving albumwindowUSRSPL1. A name of
  // four characters or fewer leaves an empty stem.
  size_t stem = strlen(ini) > 4 ? strlen(ini) - 4 : 0;
  char first[MAX_PATH];
  snprintf(first, sizeof first, "%.*sUSRSPL1", static_cast<int>(stem), ini);
  // Asks the frame for the design in use, not the one being edited. Choosing twice before OK
  // therefore reuses the same target name, while the picture in use is not overwritten.
  const FrameDesign* live = reinterpret_cast<const FrameDesign*>(
      kqSendMessage(TreeOfNode(page)->param->owner, SDM_GETDESIGNDATA, 0, 0));
  char head[MAX_PATH];
  // Cuts the live name to the length of the first name, plus one for the terminator, so that the
  // comparison ignores the extension: albumwindowUSRSPL1.jpg counts as in use.
  lstrcpynA(head, live ? live->SplashFile : "", static_cast<int>(strlen(first)) + 1);
  bool inUse = lstrcmpiA(head, first) == 0;
  LPCSTR dot = strrchr(FileNamePart(lastFile), '.');
  char name[MAX_PATH];
  int length = snprintf(name, sizeof name, "%.*sUSRSPL%d%s", static_cast<int>(stem), ini,
                        inUse ? 2 : 1, dot ? dot : "");
  char target[MAX_PATH + 1];
  // The length snprintf reports is that of the full name even when it was cut, so a name too long
  // for the design field is refused before copying. The copy replaces an existing target file and
  // happens at once, without waiting for OK.
  if (length < 0 || length >= (int)sizeof d.SplashFile ||
      !JoinPath(target, sizeof target, d.sysFolder, name) || !CopyFileA(lastFile, target, FALSE)) {
    MessageBoxA(page, "ｽﾌﾟﾗｯｼｭｲﾒｰｼﾞをｺﾋﾟｰできませんでした。", nullptr, MB_OK | MB_ICONSTOP);
    return;
  }
  lstrcpynA(d.SplashFile, name, sizeof d.SplashFile);
  ReloadSplash(page, d, false);
  NodeChanged(page);
}

bool SplashCommand(HWND page, FrameDesign& d, int id, int, bool) {
  switch (id) {
    case IDC_SPLASH_HIDE:
      SetBit(reinterpret_cast<DWORD*>(&d.UIMode), 0x1000, Checked(page, IDC_SPLASH_HIDE));
      return true;
    case IDC_SPLASH_CHANGE:
      ChangeSplash(page, d);
      // Returns false because ChangeSplash notifies the tree itself, and only when it succeeded.
      // Returning true would report a cancelled choice as a change.
      return false;
    case IDC_SPLASH_DEFAULT:
      lstrcpynA(d.SplashFile, DefaultSplash(), sizeof d.SplashFile);
      ReloadSplash(page, d, false);
      return true;
  }
  return false;
}

// Sets up the preview control once, when the page is created; later reloads through ShowSplash
// just exchange the picture in it.
void PrepareSplashPreview(HWND page) {
  TreeState* t = TreeOfNode(page);
  HWND view = GetDlgItem(page, IDC_SPLASH_PREVIEW);
  if (t) PreparePreview(view, t->param->owner);
  ShowOnePicture(view, 0x102D0, 1);
}

}  // namespace

// Generates an exported page procedure: init runs once at creation, and all other messages go to
// NodeProc with the page's two functions. An init of several calls must be one parenthesized comma
// expression, or its commas would split the macro arguments.
#define NODE_PROC(name, init, reload, command)                                     \
  PF_EXTERN_C PF_API INT_PTR CALLBACK name(HWND page, UINT message, WPARAM wParam, \
                                           LPARAM lParam) try {                    \
    if (message == WM_INITDIALOG) {                                                \
      init;                                                                        \
      return FALSE;                                                                \
    }                                                                              \
    return NodeProc(page, message, wParam, lParam, reload, command);               \
  }                                                                                \
  PF_BOUNDARY(FALSE)

// Pages without setup pass (void)0, an expression that does nothing.
NODE_PROC(kqImageOverViewSDI_StyleNodeDlg, (void)0, ReloadLabels, LabelsCommand)
NODE_PROC(kqImageOverViewSDI_FileTypeNodeDlg, (void)0, ReloadFileTypes, FileTypesCommand)
NODE_PROC(kqImageOverViewSDI_ItemLeaf1Dlg, (void)0, ReloadCheck, CheckCommand)
NODE_PROC(kqImageOverViewSDI_UINodeDlg,
          (SendDlgItemMessageA(page, IDC_ALBUMLIMIT, EM_LIMITTEXT, 2, 0),
           SetUpDownRange(page, IDC_ALBUMLIMIT_SPIN, 1, 16)),
          ReloadUI, UICommand)
NODE_PROC(kqImageOverViewSDI_PerformNodeDlg,
          (SendDlgItemMessageA(page, IDC_PERF_COUNT, EM_LIMITTEXT, 5, 0),
           SetUpDownRange(page, IDC_PERF_COUNTSPIN, 0, 99999)),
          ReloadPerformance, PerformanceCommand)
NODE_PROC(kqImageOverViewSDI_SplashNodeDlg, PrepareSplashPreview(page), ReloadSplash, SplashCommand)
NODE_PROC(kqImageOverViewSDI_SaveNodeDlg, SetupTrack(page, IDC_SAVE_JPEGQUALITY), ReloadSave,
          SaveCommand)

INT_PTR CALLBACK ThumbNodeDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) try {
  // Written out instead of using NODE_PROC, which would also add the export declarations. The
  // slider needs its range before the first reload sets a position, since a trackbar limits
  // positions to its range.
  if (message == WM_INITDIALOG) {
    SetupTrack(page, IDC_THUMBS_MOVIEPOS);
    return FALSE;
  }
  return NodeProc(page, message, wParam, lParam, ReloadThumbs, ThumbsCommand);
}
PF_BOUNDARY(FALSE)
