// Page 107 "台紙ﾃﾞｻﾞｲﾝ" of the design sheets: back picture and colour, margins, direction,
// thumbnails per line and the spacing between thumbnails.
#include <commctrl.h>
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "design_dialogs.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Runs the dialog page for the album sheet: back picture and colour, margins, direction,
// thumbnails per line and spacings. Events reach Command, whose handlers change the design record
// shared with the sibling pages, tell the owner with DSM_CHECKCHANGED and, for picture and colour,
// update the preview and start the film page's timer. Reload copies the record back into the
// controls. The preview is a grid of one large cell, set up by Init, in which ChooseBackPicture
// shows the back picture as the item.
DesignPageParam* State(HWND page) {
  return reinterpret_cast<DesignPageParam*>(GetWindowLongPtrA(page, DWLP_USER));
}

void StartFilmTimer(HWND page) {
  // Setting timer 1 again restarts its 300 ms, so a burst of changes ends in one tick. Nothing
  // happens while there is no film page.
  if (HWND film = PageOfKind(page, DESIGNPAGE_FILM)) SetTimer(film, 1, 300, nullptr);
}

bool Vertical(const FrameDesign& d) { return (d.Style & 0x1) != 0; }

// Tells whether the larger spacing lies where OrderSpacings would put it: across for vertical
// direction, down for horizontal. Equal spacings count as ordered both ways.
bool SpacingsOrdered(const FrameDesign& d) {
  return Vertical(d) ? d.design.gapX >= d.design.gapY : d.design.gapY >= d.design.gapX;
}

// Orders the two spacings for the direction; true when that changed them.
bool OrderSpacings(FrameDesign& d) {
  // In horizontal direction 8 across and 2 down become 2 across and 8 down, and the result is
  // true; a second call changes nothing and gives false.
  INT low = std::min(d.design.gapX, d.design.gapY), high = std::max(d.design.gapX, d.design.gapY);
  INT x = Vertical(d) ? high : low, y = Vertical(d) ? low : high;
  if (x == d.design.gapX && y == d.design.gapY) return false;
  d.design.gapX = x;
  d.design.gapY = y;
  return true;
}

void ShowSpacings(HWND page, const FrameDesign& d) {
  ShowNumber(page, IDC_ALBUM_GAPX, d.design.gapX);
  ShowNumber(page, IDC_ALBUM_GAPY, d.design.gapY);
}

// CheckDlgButton raises no BN_CLICKED, so showing the direction does not run Direction again.
void ShowDirection(HWND page, const FrameDesign& d) {
  CheckDlgButton(page, IDC_ALBUM_HORIZONTAL, Vertical(d) ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(page, IDC_ALBUM_VERTICAL, Vertical(d) ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextA(page, IDC_ALBUM_PERLINEGROUP, Vertical(d) ? "一列のｻﾑﾈｲﾙ数" : "一行のｻﾑﾈｲﾙ数");
}

void EnableLineCount(HWND page, const DesignPageParam* s, int albumMode) {
  const FrameDesign& d = s->param->design;
  // The count is locked while Style bit 0x2 (fit to window) is set, and also for a page of mode 1
  // over an album in mode 902.
  BOOL enable = !(d.Style & 0x2) && !(s->mode == 1 && albumMode == 902);
  EnableItem(page, IDC_ALBUM_PERLINELABEL, enable);
  EnableItem(page, IDC_ALBUM_PERLINE, enable);
  EnableItem(page, IDC_ALBUM_PERLINESPIN, enable);
}

void Reload(HWND page, DesignPageParam* s, bool first) {
  FrameDesign& d = s->param->design;
  // Asked from the owner at each reload, since it decides below which controls are enabled.
  int albumMode = static_cast<int>(kqSendMessage(s->param->owner, OVM_GETMODE, 0, 0));
  HWND combo = GetDlgItem(page, IDC_PAGE_PICTURE);
  ClearBoxStrings(combo, 1);
  // Has to be the first entry: ChooseBackPicture takes index 0 for no picture.
  SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "(なし)");
  INT all[64];
  int count = kqImage_GetImageTypeList(64, all);
  // A negative result counts as an empty list, and the min below keeps the count within the array.
  if (count < 0) count = 0;
  int chosen = FillPictureBox(combo, 1, &s->pictures->back, d.design.backPictureFile, d.ImagePath,
                              all, std::min(count, 64));
  SendMessageA(combo, CB_SETCURSEL, chosen < 0 ? 0 : chosen, 0);
  // CB_SETCURSEL sends no notification, so ChooseBackPicture is run by hand with code 0 to bring
  // the preview into line.
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_PAGE_PICTURE, 0), (LPARAM)combo);
  ShowNumber(page, IDC_ALBUM_MARGINLEFT, d.design.margins.left);
  ShowNumber(page, IDC_ALBUM_MARGINRIGHT, d.design.margins.right);
  ShowNumber(page, IDC_ALBUM_MARGINTOP, d.design.margins.top);
  ShowNumber(page, IDC_ALBUM_MARGINBOTTOM, d.design.margins.bottom);
  ShowSpacings(page, d);
  ShowNumber(page, IDC_ALBUM_PERLINE, d.design.cellsPerLine);
  ShowDirection(page, d);
  // The record has no field for this box; its tick is worked out from the spacings, so equal ones
  // show it ticked.
  CheckDlgButton(page, IDC_ALBUM_AUTOGAPS, SpacingsOrdered(d) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_ALBUM_FITWINDOW, (d.Style & 0x2) ? BST_CHECKED : BST_UNCHECKED);
  EnableItem(page, IDC_ALBUM_FITWINDOW, albumMode != 902);
  // Needs the album mode as well as the Style bit, so Command calls it again when that bit
  // changes.
  EnableLineCount(page, s, albumMode);
  if (first && s->focusSlot) *s->focusSlot = combo;
}

void ChooseBackPicture(HWND page, DesignPageParam* s) {
  FrameDesign& d = s->param->design;
  PreviewPicture* back = &s->pictures->back;
  HWND combo = GetDlgItem(page, IDC_PAGE_PICTURE);
  int index = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  // CB_ERR (-1) is treated like the "none" entry.
  if (index <= 0) {
    back->selected[0] = 0;
    d.design.backPictureFile[0] = 0;
  } else {
    TakePictureEntry(combo, index, back, d.design.backPictureFile, d.ImagePath);
  }
  HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
  char path[261] = "";
  OverviewItemQuery query = {};
  query.size = 108;
  query.pathBufferSize = sizeof path;
  query.pathBuffer = path;
  OverviewColors colours = {};
  colours.size = OVERVIEWCOLORS_SIZE;
  // Read before the comparison and sent back further down with one field replaced, so the preview
  // keeps its other colours.
  SendMessageA(preview, OVM_GETCOLORS, 0, (LPARAM)&colours);
  // When the preview returns no item there is nothing to compare with, and the update runs in
  // full.
  if (SendMessageA(preview, OVM_GETITEM, 0, (LPARAM)&query) > 0) {
    LPCSTR name = d.design.backPictureFile;
    if (name[0] && lstrcmpiA(name, path) == 0) return;
    // No picture before or after: the update is needed just when the back colour, drawn here as
    // the image area, differs.
    if (!name[0] && !path[0] && colours.imageAreaColor == d.design.backColor) return;
  }
  kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
  colours.imageAreaColor = d.design.backColor;
  SendMessageA(preview, OVM_SETCOLORS, 0, (LPARAM)&colours);
  OverviewItemInfo info = {};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = 0x6C;
  // A path is given when both the design's name and the selected picture are filled; otherwise the
  // mask turns into a reset, which empties the cell.
  info.path = d.design.backPictureFile[0] && back->selected[0] ? back->selected : nullptr;
  if (!info.path) info.mask = ITEMMASK_RESET;
  SendMessageA(preview, OVM_SETITEM, 0, (LPARAM)&info);
  InvalidateRect(preview, nullptr, TRUE);
  if (HWND other = PageOfKind(page, DESIGNPAGE_DESIGN))
    SendDlgItemMessageA(other, IDC_PAGE_PICTURE, CB_SETCURSEL, index < 0 ? 0 : index, 0);
  StartFilmTimer(page);
}

void Number(HWND page, DesignPageParam* s, int id) {
  int value = 0;
  // Text that is no number, or a negative value, leaves the field as it was, for instance while an
  // edit box is being cleared for typing.
  if (!ReadNumber(page, id, &value) || value < 0) return;
  OverviewDesign& look = s->param->design.design;
  INT* field = nullptr;
  switch (id) {
    case IDC_ALBUM_MARGINLEFT:
      // The margins are a RECT of LONG; on Windows that has the size of INT, so one pointer type
      // serves the whole switch.
      field = reinterpret_cast<INT*>(&look.margins.left);
      break;
    case IDC_ALBUM_MARGINRIGHT:
      field = reinterpret_cast<INT*>(&look.margins.right);
      break;
    case IDC_ALBUM_MARGINTOP:
      field = reinterpret_cast<INT*>(&look.margins.top);
      break;
    case IDC_ALBUM_MARGINBOTTOM:
      field = reinterpret_cast<INT*>(&look.margins.bottom);
      break;
    case IDC_ALBUM_PERLINE:
      field = &look.cellsPerLine;
      break;
    case IDC_ALBUM_GAPX:
      field = &look.gapX;
      break;
    case IDC_ALBUM_GAPY:
      field = &look.gapY;
      break;
  }
  // An equal value ends here, so numbers that Reload writes into the edit boxes do not count as a
  // change by the user.
  if (!field || *field == value) return;
  *field = value;
  kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
}

void Direction(HWND page, DesignPageParam* s, bool vertical) {
  FrameDesign& d = s->param->design;
  if (Vertical(d) == vertical) return;
  // Has to precede the calls below, which take the direction from this bit.
  d.Style = vertical ? d.Style | 0x1 : d.Style & ~0x1u;
  ShowDirection(page, d);
  // With the box ticked the spacings turn with the direction: 2 across and 8 down become 8 across
  // and 2 down. Without it they stay as typed.
  if (IsDlgButtonChecked(page, IDC_ALBUM_AUTOGAPS) == BST_CHECKED) {
    OrderSpacings(d);
    ShowSpacings(page, d);
  }
  kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
}

INT_PTR Command(HWND page, DesignPageParam* s, int id, int code) {
  FrameDesign& d = s->param->design;
  switch (id) {
    case IDC_PAGE_PICTURE:
      if (code == 0 || code == CBN_SELCHANGE) ChooseBackPicture(page, s);
      return TRUE;
    case IDC_ALBUM_COLOR: {
      COLORREF colour = d.design.backColor;
      if (!ChooseDesignColor(page, &colour)) return TRUE;
      d.design.backColor = colour;
      HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
      OverviewColors colours = {};
      colours.size = OVERVIEWCOLORS_SIZE;
      if (SendMessageA(preview, OVM_GETCOLORS, 0, (LPARAM)&colours)) {
        // The one cell's image area stands for the album's back colour, so this field takes the
        // new colour.
        colours.imageAreaColor = colour;
        SendMessageA(preview, OVM_SETCOLORS, 0, (LPARAM)&colours);
      }
      kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
      StartFilmTimer(page);
      return TRUE;
    }
    case IDC_ALBUM_BROWSE:
      BrowseBackPicture(page, s->param->design, &s->pictures->back, DESIGNPAGE_DESIGN);
      return TRUE;
    case IDC_ALBUM_MARGINLEFT:
    case IDC_ALBUM_MARGINRIGHT:
    case IDC_ALBUM_MARGINTOP:
    case IDC_ALBUM_MARGINBOTTOM:
    case IDC_ALBUM_PERLINE:
    case IDC_ALBUM_GAPX:
    case IDC_ALBUM_GAPY:
      Number(page, s, id);
      return TRUE;
    case IDC_ALBUM_HORIZONTAL:
    case IDC_ALBUM_VERTICAL:
      // The button that loses its mark may notify as well; just the marked one sets the direction.
      if (IsDlgButtonChecked(page, id) == BST_CHECKED) Direction(page, s, id == IDC_ALBUM_VERTICAL);
      return TRUE;
    case IDC_ALBUM_AUTOGAPS:
      // Ticking orders the spacings at once and reports a change if they moved; clearing the tick
      // leaves them alone.
      if (IsDlgButtonChecked(page, IDC_ALBUM_AUTOGAPS) == BST_CHECKED && OrderSpacings(d)) {
        ShowSpacings(page, d);
        kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
      }
      return TRUE;
    case IDC_ALBUM_FITWINDOW: {
      // Kept so that the owner is told just when the bit really changed.
      DWORD old = d.Style;
      d.Style = IsDlgButtonChecked(page, IDC_ALBUM_FITWINDOW) == BST_CHECKED ? d.Style | 0x2
                                                                             : d.Style & ~0x2u;
      int albumMode = static_cast<int>(kqSendMessage(s->param->owner, OVM_GETMODE, 0, 0));
      // Reads the Style written above, so it must follow it.
      EnableLineCount(page, s, albumMode);
      if (old != d.Style) kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
      return TRUE;
    }
  }
  return FALSE;
}

INT_PTR Init(HWND page, LPARAM lParam) {
  auto* s = static_cast<DesignPageParam*>(OpenDesignPage(page, lParam, sizeof(DesignPageParam)));
  if (!s) return FALSE;
  const DesignPageParam* param = s;
  static const int kThree[] = {IDC_ALBUM_MARGINLEFT,   IDC_ALBUM_MARGINRIGHT, IDC_ALBUM_MARGINTOP,
                               IDC_ALBUM_MARGINBOTTOM, IDC_ALBUM_GAPX,        IDC_ALBUM_GAPY};
  for (int id : kThree) {
    SendDlgItemMessageA(page, id, EM_LIMITTEXT, 3, 0);
    // The spin button of each of these edits must have the edit's id plus 100. Three digits can be
    // typed, up to 999, while the spin range ends at 100.
    SetUpDownRange(page, id + 100, 0, 100);
  }
  SendDlgItemMessageA(page, IDC_ALBUM_PERLINE, EM_LIMITTEXT, 5, 0);
  SetUpDownRange(page, IDC_ALBUM_PERLINESPIN, 1, 999);
  HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
  PreparePreview(preview, param->param->owner);
  OverviewDesign look = {};
  look.size = OVERVIEWDESIGN_SIZE;
  // Starts from the preview's present design, so fields not set below keep their values.
  SendMessageA(preview, OVM_GETDESIGN, 0, (LPARAM)&look);
  RECT client;
  GetClientRect(preview, &client);
  look.viewFlags = 0x12010;
  look.cellsPerLine = 1;
  look.frameKind = 2;
  look.frameFile[0] = 0;
  // One cell the size of the client area; with the zero gaps and margins below it fills the
  // preview.
  look.frameWidth = client.right;
  look.frameHeight = client.bottom;
  // Leaves a border of 10 pixels: a client area of 200 by 150 gives the rectangle 10, 10, 190,
  // 140.
  look.frameImageRect = {10, 10, client.right - 10, client.bottom - 10};
  // Shows the album's back colour inside the border; ChooseBackPicture and the colour button later
  // change this same field.
  look.imageAreaColor = param->param->design.design.backColor;
  look.cellColor = GetSysColor(COLOR_BTNFACE);
  look.gapX = look.gapY = 0;
  look.margins = {};
  look.backColor = GetSysColor(COLOR_3DLIGHT);
  look.backPictureFile[0] = 0;
  SendMessageA(preview, OVM_SETDESIGN, 0, (LPARAM)&look);
  SendMessageA(preview, OVM_SETTHUMBSIZE, 0, 0);
  SendMessageA(preview, OVM_SETITEMCOUNT, 1, 0);
  // The single item starts empty; a reload puts the chosen picture into it through
  // ChooseBackPicture.
  OverviewItemInfo empty = {};
  empty.size = OVERVIEWITEMINFO_SIZE;
  empty.mask = ITEMMASK_RESET;
  SendMessageA(preview, OVM_SETITEM, 0, (LPARAM)&empty);
  return FinishDesignPage(page, param);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_AlbumDesignDlg(HWND page, UINT message,
                                                                      WPARAM wParam,
                                                                      LPARAM lParam) try {
  if (message == WM_INITDIALOG) return Init(page, lParam);
  // Passed on before the state is looked up, so help works without it.
  if (message == WM_HELP) return kqImageOverViewSDI_InitDesignDlg(page, message, wParam, lParam);
  DesignPageParam* s = State(page);
  // Messages that arrive before WM_INITDIALOG find no state and go to the default handling.
  if (!s) return FALSE;
  switch (message) {
    case DSM_RELOADPAGES:
      Reload(page, s, wParam == 1);
      return 0;
    case DSM_GETPICTURENAMES:
      // This page answers for the back picture alone and leaves the second pointer untouched.
      if (wParam) *reinterpret_cast<char**>(wParam) = s->pictures->back.selected;
      return 0;
    case DPM_ADDFILE: {
      int index = AddFileEntry(GetDlgItem(page, IDC_PAGE_PICTURE), 1,
                               reinterpret_cast<LPCSTR>(wParam), s->param->design.ImagePath);
      // The index is returned through the pointer, because SendMessage does not pass on the dialog
      // procedure's own return value here.
      if (lParam) *reinterpret_cast<int*>(lParam) = index;
      return 0;
    }
    case WM_COMMAND:
      return Command(page, s, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      return RefusePreviewMenu(page, reinterpret_cast<const NMHDR*>(lParam));
    case WM_DESTROY:
      // The state is closed here, so it must not be used by code added after this call.
      CloseDesignPage(page, s);
      return FALSE;
  }
  return FALSE;
}
// Supplies the handlers that the function-level try requires.
PF_BOUNDARY(FALSE)
