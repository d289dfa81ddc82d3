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

FrameDesign* DesignOf(HWND page) {
  TreeState* t = TreeOfNode(page);
  return t ? &t->param->design : nullptr;
}

bool Loading(HWND page) {
  TreeState* t = TreeOfNode(page);
  return !t || t->loading;
}

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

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
  if (!d) return FALSE;
  TreeState* t = TreeOfNode(page);
  bool folders = BrowsesFolders(t->param->owner);
  switch (message) {
    case DSM_RELOADPAGES:
      reload(page, *d, folders);
      return 0;
    case WM_COMMAND:
      if (Loading(page)) return TRUE;
      if (command(page, *d, LOWORD(wParam), HIWORD(wParam), folders)) NodeChanged(page);
      return TRUE;
    case WM_HSCROLL:
      if (Loading(page) || LOWORD(wParam) != TB_ENDTRACK) return TRUE;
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
const LabelChoice kFooter[6] = {{"ﾌｧｲﾙ名", 0}, {"ｻｲｽﾞ,ﾋﾞｯﾄ数", 6}, {"ﾀｲﾄﾙ", 1},
                                {"ﾘﾝｸ先", 2},  {"ﾒﾓ", 3},          {"ｷｰﾜｰﾄﾞ", 4}};
const LabelChoice kHint[6] = {
    {"ﾌｧｲﾙ名,ｻｲｽﾞ,ﾋﾞｯﾄ数", 0}, {"ﾌﾙﾊﾟｽ", 5}, {"ﾀｲﾄﾙ", 1}, {"ﾘﾝｸ先", 2}, {"ﾒﾓ", 3}, {"ｷｰﾜｰﾄﾞ", 4}};

void ShowLabelNode(HWND page, int base, const LabelChoice* choices, bool shown, INT field,
                   bool folders) {
  CheckDlgButton(page, base, shown ? BST_CHECKED : BST_UNCHECKED);
  HWND combo = GetDlgItem(page, base + 1);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  int count = folders ? 2 : 6, chosen = 0;
  for (int i = 0; i < count; ++i) {
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)choices[i].text);
    if (choices[i].value == LOWORD(field) && chosen == 0 && i) chosen = i;
  }
  SendMessageA(combo, CB_SETCURSEL, chosen, 0);
  CheckDlgButton(page, base + 2, HIWORD(field) == 2 ? BST_UNCHECKED : BST_CHECKED);
  EnableItem(page, base + 1, shown);
  EnableItem(page, base + 2, shown);
}

void ReloadLabels(HWND page, FrameDesign& d, bool folders) {
  ShowLabelNode(page, 290, kFooter, d.design.viewFlags & 0x20000, d.FooterType, folders);
  ShowLabelNode(page, 300, kHint, !(d.design.viewFlags & 0x10000), d.HintType, folders);
  if (GetDlgItem(page, 320)) CheckBit(page, 320, d.FileMode, 0x1);
}

bool LabelsCommand(HWND page, FrameDesign& d, int id, int code, bool folders) {
  switch (id) {
    case 290:
    case 300: {
      bool on = Checked(page, id);
      if (id == 290)
        SetBit(&d.design.viewFlags, 0x20000, on);
      else
        SetBit(&d.design.viewFlags, 0x10000, !on);
      EnableItem(page, id + 1, on);
      EnableItem(page, id + 2, on);
      return true;
    }
    case 291:
    case 301: {
      if (code != CBN_SELCHANGE) return false;
      int row = static_cast<int>(SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0));
      if (row < 0 || row >= (folders ? 2 : 6)) return false;
      INT& field = id == 291 ? d.FooterType : d.HintType;
      const LabelChoice* choices = id == 291 ? kFooter : kHint;
      field = (field & 0xFFFF0000) | choices[row].value;
      return true;
    }
    case 292:
    case 302: {
      INT& field = id == 292 ? d.FooterType : d.HintType;
      field = (Checked(page, id) ? 0x10000 : 0x20000) | LOWORD(field);
      return true;
    }
    case 320:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x1, Checked(page, 320));
      return true;
  }
  return false;
}

// ---- 116 "ｻﾑﾈｲﾙ" ---------------------------------------------------------------------------
void ReloadThumbs(HWND page, FrameDesign& d, bool) {
  CheckDlgButton(page, 256, d.ImageCount == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckBit(page, 257, d.Style, 0x800);
  SendDlgItemMessageA(page, 260, TBM_SETPOS, TRUE, d.MoviePos >> 16);
}

bool ThumbsCommand(HWND page, FrameDesign& d, int id, int, bool) {
  switch (id) {
    case 256:
      d.ImageCount = Checked(page, 256) ? 0 : 1;
      return true;
    case 257:
      SetBit(&d.Style, 0x800, Checked(page, 257));
      return true;
    case 260:
      d.MoviePos = static_cast<INT>(SendDlgItemMessageA(page, 260, TBM_GETPOS, 0, 0)) << 16;
      return true;
  }
  return false;
}

// ---- 115 "ｲﾒｰｼﾞﾌｧｲﾙ" -------------------------------------------------------------------
int FullTypeList(const FrameDesign& d, INT* types) {
  return std::clamp(kqImage_GetImageTypeListEx(d.albumType == 901 ? 1 : 0, 30, types), 0, 30);
}

void ReloadFileTypes(HWND page, FrameDesign& d, bool folders) {
  HWND list = GetDlgItem(page, 256);
  INT all[30];
  int count = FullTypeList(d, all);
  if (SendMessageA(list, LB_GETCOUNT, 0, 0) == 0)
    for (int i = 0; i < count; ++i) kqImage_AddImageTypeListBox(list, all[i], 17);
  for (int i = 0; i < count; ++i) {
    bool offered = false;
    for (int j = 0; j < d.typeCount && !offered; ++j) offered = d.types[j] == all[i];
    SendMessageA(list, LB_SETSEL, offered, i);
  }
  CheckDlgButton(page, 258,
                 folders               ? BST_UNCHECKED
                 : (d.FileMode & 0x10) ? BST_CHECKED
                                       : BST_UNCHECKED);
  CheckDlgButton(page, 259,
                 folders               ? BST_CHECKED
                 : (d.FileMode & 0x20) ? BST_CHECKED
                                       : BST_UNCHECKED);
  EnableItem(page, 258, !folders);
  EnableItem(page, 259, !folders);
}

bool FileTypesCommand(HWND page, FrameDesign& d, int id, int code, bool) {
  switch (id) {
    case 257:
      SendDlgItemMessageA(page, 256, LB_SETSEL, TRUE, -1);
      [[fallthrough]];
    case 256: {
      if (id == 256 && code != LBN_SELCHANGE) return false;
      INT all[30];
      int count = FullTypeList(d, all), chosen = 0;
      for (int i = 0; i < count; ++i)
        if (SendDlgItemMessageA(page, 256, LB_GETSEL, i, 0) > 0) d.types[chosen++] = all[i];
      d.typeCount = chosen;
      return true;
    }
    case 258:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x10, Checked(page, 258));
      return true;
    case 259:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x20, Checked(page, 259));
      return true;
  }
  return false;
}

// ---- 117 "ﾁｪｯｸ" -----------------------------------------------------------------------------
void ReloadCheck(HWND page, FrameDesign& d, bool) { ShowDupCheck(page, d.DupCheck); }

bool CheckCommand(HWND page, FrameDesign& d, int id, int, bool) {
  return DupCheckCommand(page, id, &d.DupCheck);
}

// ---- 118/119 "ﾕｰｻﾞｰｲﾝﾀｰﾌｪｲｽ" ------------------------------------------------------------
void ReloadUI(HWND page, FrameDesign& d, bool folders) {
  CheckBit(page, 260, d.Style, 0x20);
  CheckDlgButton(page, 261, (d.Style & 0x4000) ? BST_UNCHECKED : BST_CHECKED);
  FillDblClkList(page, folders, d.DblClkCmd);
  if (GetDlgItem(page, 270)) ShowMaxInstance(page, d.MaxInstance);
}

bool UICommand(HWND page, FrameDesign& d, int id, int code, bool folders) {
  switch (id) {
    case 260:
      SetBit(&d.Style, 0x20, Checked(page, 260));
      return true;
    case 261:
      SetBit(&d.Style, 0x4000, !Checked(page, 261));
      return true;
    case 280:
      if (code != LBN_SELCHANGE) return false;
      d.DblClkCmd = DblClkFromList(page, folders);
      return true;
    case 270:
    case 272:
      d.MaxInstance = MaxInstanceFromControls(page);
      return true;
  }
  return false;
}

// ---- 120 "ﾊﾟﾌｫｰﾏﾝｽ" ---------------------------------------------------------------------
void ReloadPerformance(HWND page, FrameDesign& d, bool) {
  CheckRadioButton(page, 256, 257, d.MaxDIB == 0 ? 256 : 257);
  ShowNumber(page, 260, d.MaxDIB == 0 ? 1000 : d.MaxDIB);
  EnableItem(page, 260, d.MaxDIB != 0);
  EnableItem(page, 261, d.MaxDIB != 0);
}

bool PerformanceCommand(HWND page, FrameDesign& d, int id, int, bool) {
  int value = 0;
  switch (id) {
    case 256:
      d.MaxDIB = 0;
      break;
    case 257:
    case 260:
      if (!Checked(page, 257)) return false;
      d.MaxDIB = ReadNumber(page, 260, &value) && value >= 0 ? value : 0;
      break;
    default:
      return false;
  }
  EnableItem(page, 260, Checked(page, 257));
  EnableItem(page, 261, Checked(page, 257));
  return true;
}

// ---- 122 "保存ｵﾌﾟｼｮﾝ" -------------------------------------------------------------------
void ReloadSave(HWND page, FrameDesign& d, bool) {
  CheckBit(page, 320, d.FileMode, 0x1);
  SendDlgItemMessageA(page, 261, TBM_SETPOS, TRUE, d.saveOptions.jpegQuality);
  CheckDlgButton(page, 260, d.saveOptions.jpegProgressive ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, 270, d.saveOptions.pngInterlace ? BST_CHECKED : BST_UNCHECKED);
  if (GetDlgItem(page, 256))
    CheckDlgButton(page, 256, d.saveOptions.bmpCompression ? BST_CHECKED : BST_UNCHECKED);
}

bool SaveCommand(HWND page, FrameDesign& d, int id, int, bool) {
  switch (id) {
    case 320:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x1, Checked(page, 320));
      return true;
    case 261: {
      int position = static_cast<int>(SendDlgItemMessageA(page, 261, TBM_GETPOS, 0, 0));
      d.saveOptions.jpegQuality = static_cast<BYTE>(std::clamp(position, 0, 100));
      return true;
    }
    case 260:
      d.saveOptions.jpegProgressive = Checked(page, 260) ? 1 : 0;
      return true;
    case 270:
      d.saveOptions.pngInterlace = Checked(page, 270) ? 1 : 0;
      return true;
    case 256:
      d.saveOptions.bmpCompression = Checked(page, 256) ? 1 : 0;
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
  HWND view = GetDlgItem(page, 300);
  OverviewItemInfo info = {};
  info.size = OVERVIEWITEMINFO_SIZE;
  char path[MAX_PATH + 1];
  if (JoinPath(path, sizeof path, d.sysFolder, d.SplashFile)) {
    info.mask = 0x4C;
    info.path = path;
  } else {
    info.mask = ITEMMASK_RESET;
  }
  SendMessageA(view, OVM_SETITEM, 0, (LPARAM)&info);
}

void ReloadSplash(HWND page, FrameDesign& d, bool) {
  CheckBit(page, 256, static_cast<DWORD>(d.UIMode), 0x1000);
  EnableItem(page, 258, lstrcmpiA(d.SplashFile, DefaultSplash()) != 0);
  ShowSplash(page, d);
}

void ChangeSplash(HWND page, FrameDesign& d) {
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
  size_t stem = strlen(ini) > 4 ? strlen(ini) - 4 : 0;
  char first[MAX_PATH];
  snprintf(first, sizeof first, "%.*sUSRSPL1", static_cast<int>(stem), ini);
  const FrameDesign* live = reinterpret_cast<const FrameDesign*>(
      kqSendMessage(TreeOfNode(page)->param->owner, SDM_GETDESIGNDATA, 0, 0));
  char head[MAX_PATH];
  lstrcpynA(head, live ? live->SplashFile : "", static_cast<int>(strlen(first)) + 1);
  bool inUse = lstrcmpiA(head, first) == 0;
  LPCSTR dot = strrchr(FileNamePart(lastFile), '.');
  char name[MAX_PATH];
  int length = snprintf(name, sizeof name, "%.*sUSRSPL%d%s", static_cast<int>(stem), ini,
                        inUse ? 2 : 1, dot ? dot : "");
  char target[MAX_PATH + 1];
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
    case 256:
      SetBit(reinterpret_cast<DWORD*>(&d.UIMode), 0x1000, Checked(page, 256));
      return true;
    case 257:
      ChangeSplash(page, d);
      return false;
    case 258:
      lstrcpynA(d.SplashFile, DefaultSplash(), sizeof d.SplashFile);
      ReloadSplash(page, d, false);
      return true;
  }
  return false;
}

void PrepareSplashPreview(HWND page) {
  TreeState* t = TreeOfNode(page);
  HWND view = GetDlgItem(page, 300);
  if (t) PreparePreview(view, t->param->owner);
  RECT client;
  GetClientRect(view, &client);
  OverviewDesign look = {};
  look.size = OVERVIEWDESIGN_SIZE;
  SendMessageA(view, OVM_GETDESIGN, 0, (LPARAM)&look);
  look.viewFlags = 0x102D0;
  look.frameKind = 2;
  look.frameFile[0] = 0;
  look.cellsPerLine = 1;
  look.frameWidth = look.thumbWidth = client.right;
  look.frameHeight = look.thumbHeight = client.bottom;
  look.frameImageRect = {0, 0, client.right, client.bottom};
  look.gapX = look.gapY = 0;
  look.margins = {};
  look.cellColor = GetSysColor(COLOR_BTNFACE);
  look.backPictureFile[0] = 0;
  SendMessageA(view, OVM_SETDESIGN, 0, (LPARAM)&look);
  SendMessageA(view, OVM_SETITEMCOUNT, 1, 0);
  SendMessageA(view, OVM_SETMAXITEMS, 1, 0);
}

}  // namespace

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

NODE_PROC(kqImageOverViewSDI_StyleNodeDlg, (void)0, ReloadLabels, LabelsCommand)
NODE_PROC(kqImageOverViewSDI_FileTypeNodeDlg, (void)0, ReloadFileTypes, FileTypesCommand)
NODE_PROC(kqImageOverViewSDI_ItemLeaf1Dlg, (void)0, ReloadCheck, CheckCommand)
NODE_PROC(kqImageOverViewSDI_UINodeDlg,
          (SendDlgItemMessageA(page, 272, EM_LIMITTEXT, 2, 0), SetUpDownRange(page, 273, 1, 16)),
          ReloadUI, UICommand)
NODE_PROC(kqImageOverViewSDI_PerformNodeDlg,
          (SendDlgItemMessageA(page, 260, EM_LIMITTEXT, 5, 0), SetUpDownRange(page, 261, 0, 99999)),
          ReloadPerformance, PerformanceCommand)
NODE_PROC(kqImageOverViewSDI_SplashNodeDlg, PrepareSplashPreview(page), ReloadSplash, SplashCommand)
NODE_PROC(kqImageOverViewSDI_SaveNodeDlg, SetupTrack(page, 261), ReloadSave, SaveCommand)

INT_PTR CALLBACK ThumbNodeDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) try {
  if (message == WM_INITDIALOG) {
    SetupTrack(page, 260);
    return FALSE;
  }
  return NodeProc(page, message, wParam, lParam, ReloadThumbs, ThumbsCommand);
}
PF_BOUNDARY(FALSE)
