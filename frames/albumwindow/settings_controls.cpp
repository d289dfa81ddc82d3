// Controls and steps shared by the flat style page (104, 105, 110) and the settings tree
// (111-122): duplicate check, double-click command, album limit, the delivered settings and
// the settings OK.
#include <commctrl.h>
#include <limits.h>
#include <string.h>

#include <algorithm>

#include "design_dialogs.h"
#include "frame_host.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

struct DblClkEntry {
  const char* text;
  INT command;
};
// The order here is the row order of the list box, and both FillDblClkList and DblClkFromList
// depend on it.
const DblClkEntry kDblClk[5] = {{"ｲﾒｰｼﾞﾋﾞｭｰｱｰ", 1024},
                                {"ｽﾗｲﾄﾞｲﾒｰｼﾞﾋﾞｭｰｱｰ", 1039},
                                {"ﾘﾝｸ", 1060},
                                {"ｼｰﾑﾚｽ表示", 1004},
                                {"ﾌﾟﾛﾊﾟﾃｨ", 1051}};
// Index of the entry that can be hidden; it has to move along when the table is reordered.
constexpr int kLinkEntry = 2;

}  // namespace

bool BrowsesFolders(HWND frame) {
  HWND view = LinkedView(frame);
  return view && (GetWindowLongA(view, GWL_STYLE) & 0x40) != 0;
}

// The low four bits choose the comparison and the next four the action: 0x12 shows path and ask.
// Any other low value shows as no check, which also disables the action buttons.
void ShowDupCheck(HWND dialog, DWORD dupCheck) {
  DWORD kind = dupCheck & 0x0F;
  int id = kind == 1 ? IDC_DUP_NAME : kind == 2 ? IDC_DUP_PATH : IDC_DUP_NONE;
  CheckRadioButton(dialog, IDC_DUP_NAME, IDC_DUP_NONE, id);
  CheckRadioButton(dialog, IDC_DUP_ASK, IDC_DUP_SKIP,
                   (dupCheck & 0xF0) == 0x10 ? IDC_DUP_ASK : IDC_DUP_SKIP);
  for (int item : {IDC_DUP_ACTIONGROUP, IDC_DUP_ASK, IDC_DUP_SKIP})
    EnableItem(dialog, item, id != IDC_DUP_NONE);
}

// Each group of buttons changes only its own four bits, so choosing no check turns 0x12 into 0x10
// and the ask choice survives for later. False means the id belongs to neither group and the value
// is untouched.
bool DupCheckCommand(HWND dialog, int id, DWORD* dupCheck) {
  switch (id) {
    case IDC_DUP_NAME:
    case IDC_DUP_PATH:
    case IDC_DUP_NONE:
      *dupCheck = (*dupCheck & ~0x0Fu) | (id == IDC_DUP_NAME ? 1u : id == IDC_DUP_PATH ? 2u : 0u);
      break;
    case IDC_DUP_ASK:
    case IDC_DUP_SKIP:
      *dupCheck = (*dupCheck & ~0xF0u) | (id == IDC_DUP_ASK ? 0x10u : 0u);
      break;
    default:
      return false;
  }
  ShowDupCheck(dialog, *dupCheck);
  return true;
}

void FillDblClkList(HWND dialog, bool hideLink, INT command) {
  HWND list = GetDlgItem(dialog, IDC_DBLCLKCMD);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // Counts the rows really added, not table entries: with the link hidden, command 1004 is in row
  // 2 instead of 3. A command that is not listed selects the first row.
  int chosen = 0, row = 0;
  for (int i = 0; i < 5; ++i) {
    if (hideLink && i == kLinkEntry) continue;
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)kDblClk[i].text);
    if (kDblClk[i].command == command) chosen = row;
    ++row;
  }
  SendMessageA(list, LB_SETCURSEL, chosen, 0);
}

INT DblClkFromList(HWND dialog, bool hideLink) {
  int row = static_cast<int>(SendDlgItemMessageA(dialog, IDC_DBLCLKCMD, LB_GETCURSEL, 0, 0));
  if (row < 0) row = 0;
  // Undoes the shift made by the hidden entry, so row 2 becomes table index 3 and gives 1004.
  if (hideLink && row >= kLinkEntry) ++row;
  return kDblClk[row < 5 ? row : 0].command;
}

// A limit of 0 means none. The disabled field then shows 10, which is the value the user starts
// from when a limit is switched on.
void ShowMaxInstance(HWND dialog, INT maxInstance) {
  CheckDlgButton(dialog, IDC_ALBUMLIMIT_NONE, maxInstance == 0 ? BST_CHECKED : BST_UNCHECKED);
  ShowNumber(dialog, IDC_ALBUMLIMIT, maxInstance == 0 ? 10 : maxInstance);
  for (int id : {IDC_ALBUMLIMIT_LABEL, IDC_ALBUMLIMIT, IDC_ALBUMLIMIT_SPIN})
    EnableItem(dialog, id, maxInstance != 0);
}

// Besides reading the value, this enables or disables the number field to match the check box. An
// unreadable or negative number counts as no limit.
INT MaxInstanceFromControls(HWND dialog) {
  bool unlimited = IsDlgButtonChecked(dialog, IDC_ALBUMLIMIT_NONE) == BST_CHECKED;
  for (int id : {IDC_ALBUMLIMIT_LABEL, IDC_ALBUMLIMIT, IDC_ALBUMLIMIT_SPIN})
    EnableItem(dialog, id, !unlimited);
  int value = 0;
  if (unlimited || !ReadNumber(dialog, IDC_ALBUMLIMIT, &value) || value < 0) return 0;
  return value;
}

void SetBit(DWORD* field, DWORD bit, bool on) { *field = on ? *field | bit : *field & ~bit; }

void CheckBit(HWND dialog, int id, DWORD field, DWORD bit) {
  CheckDlgButton(dialog, id, (field & bit) ? BST_CHECKED : BST_UNCHECKED);
}

void ReadInstallSettings(HWND owner, FrameDesign* design) {
  char ini[MAX_PATH + 1];
  // The delivered file has the same name as the user's ini but lies in the system folder. If the
  // joined path does not fit, the design stays as it is.
  if (!design->iniFile ||
      !JoinPath(ini, sizeof ini, design->sysFolder, FileNamePart(design->iniFile)))
    return;
  // Reading goes into a copy, so only the settings listed below are replaced and the rest of the
  // design, such as its ini path, is kept.
  FrameDesign delivered = *design;
  albumwindow::ReadDesign(owner, &delivered, ini);
  design->Style = delivered.Style;
  design->typeCount = delivered.typeCount;
  memcpy(design->types, delivered.types, sizeof design->types);
  design->DupCheck = delivered.DupCheck;
  design->MaxInstance = delivered.MaxInstance;
  design->ImageCount = delivered.ImageCount;
  design->DblClkCmd = delivered.DblClkCmd;
  design->HintType = delivered.HintType;
  design->FooterType = delivered.FooterType;
  design->FileMode = delivered.FileMode;
  design->MaxDIB = delivered.MaxDIB;
  design->MoviePos = delivered.MoviePos;
  design->UIMode = delivered.UIMode;
  design->saveOptions = delivered.saveOptions;
  memcpy(design->SplashFile, delivered.SplashFile, sizeof design->SplashFile);
  design->design.size = OVERVIEWDESIGN_SIZE;
  design->design.viewFlags = delivered.design.viewFlags;
}

bool ApplySettings(HWND owner, const FrameDesign* d) {
  // The frame list first: nothing is written when it cannot be had.
  LRESULT listed = kqSendMessage(owner, SDM_ENUMWINDOWS, 1, 0);
  // The first call gives only the number of frames, which sizes the array.
  int count = listed > 0 ? static_cast<int>(std::min<LRESULT>(listed, INT_MAX)) : 0;
  HWND* frames = nullptr;
  // The allocation takes its size as an int, so the byte count must not exceed that range.
  if (count && (static_cast<size_t>(count) > INT_MAX / sizeof(HWND) ||
                !kqAlloc(nullptr, count * static_cast<int>(sizeof(HWND)), &frames)))
    return false;
  // The number of frames may differ by the second call; the clamp keeps the loop inside the array
  // and turns a negative answer into 0.
  if (count)
    count = std::clamp(static_cast<int>(kqSendMessage(owner, SDM_ENUMWINDOWS, 1, (LPARAM)frames)),
                       0, count);
  FrameDesign stored = *d;
  stored.size = FRAMEDESIGN_SIZE;
  // Fetches the current design over the copy, so values the dialog does not handle keep their
  // present state when the edited settings are laid over it.
  kqSendMessage(owner, SDM_GETDESIGN, 1, (LPARAM)&stored);
  stored.Style = d->Style;
  stored.DupCheck = d->DupCheck;
  stored.MaxInstance = d->MaxInstance;
  stored.typeCount = d->typeCount;
  memcpy(stored.types, d->types, sizeof stored.types);
  stored.ImageCount = d->ImageCount;
  stored.DblClkCmd = d->DblClkCmd;
  stored.HintType = d->HintType;
  stored.FooterType = d->FooterType;
  stored.FileMode = d->FileMode;
  stored.MaxDIB = d->MaxDIB;
  stored.MoviePos = d->MoviePos;
  stored.UIMode = d->UIMode;
  stored.saveOptions = d->saveOptions;
  memcpy(stored.SplashFile, d->SplashFile, sizeof stored.SplashFile);
  // Only these two bits come from the dialog: stored flags 0x00030005 and edited flags 0x00010000
  // give 0x00010005.
  SetBit(&stored.design.viewFlags, 0x30000, false);
  stored.design.viewFlags |= d->design.viewFlags & 0x30000;
  framehost::SetDesignOrTell(owner, owner, &stored);
  for (int i = 0; i < count; ++i) {
    auto* data =
        reinterpret_cast<FrameWindowData*>(kqSendMessage(frames[i], SDM_GETWINDOWDATA, 0, 0));
    // DropFiles reads the option from the record, so it must change together with the view's own
    // setting, even for a frame without a view.
    if (data) data->dupOption = d->DupCheck;
    HWND view = LinkedView(frames[i]);
    if (!view) continue;
    SendMessageA(view, OVM_SETIMAGESPERFILE, d->ImageCount, 0);
    SendMessageA(view, OVM_SETDUPCHECK, d->DupCheck, 0);
    DWORD style = static_cast<DWORD>(GetWindowLongA(view, GWL_STYLE));
    // Replaces just these style bits; the window bits and other options of each view stay.
    SetWindowLongA(view, GWL_STYLE, static_cast<LONG>((style & ~0x4820u) | (d->Style & 0x4820u)));
    SendMessageA(view, OVM_SETIMAGETYPES, d->typeCount, (LPARAM)d->types);
    SendMessageA(view, OVM_SETREADFLAGS, d->FileMode, 0);
    SendMessageA(view, OVM_SETCACHELIMIT, d->MaxDIB, 0);
    SendMessageA(view, OVM_SETMOVIEPARAM, d->MoviePos, 0);
    SendMessageA(view, OVM_SETUSERVALUE, d->UIMode, 0);
    SendMessageA(view, OVM_SETSAVEOPTIONS, 0, (LPARAM)&d->saveOptions);
    SendMessageA(view, OVM_SETDBLCLKCMD, d->DblClkCmd, 0);
    DWORD flags = static_cast<DWORD>(SendMessageA(view, OVM_GETVIEWFLAGS, 0, 0));
    // The low word stays as each view has it, and the high word comes from the settings.
    SendMessageA(view, OVM_SETVIEWFLAGS, 0, (flags & 0xFFFF) | (d->design.viewFlags & 0xFFFF0000u));
    SendMessageA(view, OVM_SETLABELCONTENT, 0, d->HintType);
    SendMessageA(view, OVM_SETLABELCONTENT, 1, d->FooterType);
  }
  kqFree(frames);
  return true;
}
