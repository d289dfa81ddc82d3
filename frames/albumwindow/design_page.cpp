// Page 103 "ﾃﾞｻﾞｲﾝ" of the design sheets: the back picture and colours, the selection line,
// the design files of the design folder, and a preview of the whole design.
#include <commctrl.h>
#include <string.h>

#include "appcore.h"
#include "design_dialogs.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Runs the dialog page that edits the shared design's back picture, colours and selection line and
// loads design files. The dialog procedure finds its state through DWLP_USER and passes control
// events to Command, whose handlers write into the shared record, report to the owner with
// DSM_CHECKCHANGED and bring previews up to date. DSM_RELOADPAGES goes the other way, from the
// record into the controls. Init has to open the state before the preview is refreshed, and
// WM_DESTROY closes it last.
struct DesignPageState {
  // Must stay the first member: OpenDesignPage is told just the size of the block, yet this part
  // is filled in when it returns.
  DesignPageParam page;
  // One slot per swatch, in the order of the control ids: selection, progress, image area. Null
  // means the brush is made at the next paint.
  HBRUSH swatchBrush[3];
  // Full path of the design file last sent to the owner, kept so that the same choice is not
  // loaded twice in a row.
  CHAR lastDesignFile[261];
};

DesignPageState* State(HWND page) {
  return reinterpret_cast<DesignPageState*>(GetWindowLongPtrA(page, DWLP_USER));
}

FrameDesign& Design(DesignPageState* s) { return s->page.param->design; }

// Forgets the cached brushes and repaints the swatches; WM_CTLCOLORSTATIC then makes new ones from
// the colours now in the design. Without this a swatch would keep its old colour after a reload.
void DropBrushes(HWND page, DesignPageState* s) {
  for (int i = 0; i < 3; ++i) {
    if (s->swatchBrush[i]) DeleteObject(s->swatchBrush[i]);
    s->swatchBrush[i] = nullptr;
    InvalidateRect(GetDlgItem(page, IDC_DESIGN_SELSWATCH + i), nullptr, TRUE);
  }
}

void Reload(HWND page, DesignPageState* s, bool first) {
  FrameDesign& d = Design(s);
  HWND combo = GetDlgItem(page, IDC_PAGE_PICTURE);
  ClearBoxStrings(combo, 1);
  // Goes in before the pictures, because ChooseBackPicture reads index 0 as no picture.
  SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "(なし)");
  int chosen = FillPictureBox(combo, 1, &s->page.pictures->back, d.design.backPictureFile,
                              d.ImagePath, d.types, d.typeCount);
  SendMessageA(combo, CB_SETCURSEL, chosen < 0 ? 0 : chosen, 0);
  // CB_SETCURSEL raises no CBN_SELCHANGE, so the choice is announced by hand; Command takes code 0
  // for this case.
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_PAGE_PICTURE, 0), (LPARAM)combo);
  HWND list = GetDlgItem(page, IDC_DESIGN_FILES);
  // Filled just while empty, so entries added through OpenDesignFile and the current selection
  // outlive later reloads.
  if (SendMessageA(list, LB_GETCOUNT, 0, 0) == 0) {
    char pattern[MAX_PATH + 8];
    if (JoinPath(pattern, sizeof pattern, d.DesignPath, "*.ALF")) {
      WIN32_FIND_DATAA found;
      HANDLE find = FindFirstFileA(pattern, &found);
      if (find != INVALID_HANDLE_VALUE) {
        do
          if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)found.cFileName);
        while (FindNextFileA(find, &found));
        FindClose(find);
      }
    }
  }
  ShowNumber(page, IDC_DESIGN_SELWIDTH, static_cast<int>(d.design.selFrameWidth));
  // The caller's focus slot is set on the first load alone; later reloads leave it as it is.
  if (first && s->page.focusSlot) *s->page.focusSlot = combo;
  DropBrushes(page, s);
}

void ChooseBackPicture(HWND page, DesignPageState* s) {
  FrameDesign& d = Design(s);
  PreviewPicture* back = &s->page.pictures->back;
  HWND combo = GetDlgItem(page, IDC_PAGE_PICTURE);
  int index = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  // Covers both the "none" entry (0) and CB_ERR (-1); either one empties the picture name.
  if (index <= 0) {
    back->selected[0] = 0;
    d.design.backPictureFile[0] = 0;
  } else {
    TakePictureEntry(combo, index, back, d.design.backPictureFile, d.ImagePath);
  }
  HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
  char shown[MAX_PATH + 1] = "";
  // The first call asks for the length without a buffer; a name that would not fit is not fetched
  // and `shown` stays empty.
  if (SendMessageA(preview, OVM_GETBACKPICTURE, 0, 0) < (LRESULT)sizeof shown)
    SendMessageA(preview, OVM_GETBACKPICTURE, 0, (LPARAM)shown);
  LPCSTR name = d.design.backPictureFile;
  // The preview already shows this picture. Reload comes through here too, and this return keeps
  // an unchanged design from being reported as changed.
  if (name[0] && lstrcmpiA(shown, name) == 0) return;
  // With no picture on either side the colour decides: a different back colour still goes on to
  // the update below.
  if (!name[0] && !shown[0] &&
      static_cast<COLORREF>(SendMessageA(preview, OVM_GETBACKCOLOR, 0, 0)) == d.design.backColor)
    return;
  kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
  SendMessageA(preview, OVM_SETBACKCOLOR, 0, d.design.backColor);
  SendMessageA(preview, OVM_SETBACKPICTURE, 0, (LPARAM)name);
  if (HWND other = PageOfKind(page, DESIGNPAGE_ALBUM))
    SendDlgItemMessageA(other, IDC_PAGE_PICTURE, CB_SETCURSEL, index < 0 ? 0 : index, 0);
}

void PickBackColor(HWND page, DesignPageState* s) {
  FrameDesign& d = Design(s);
  COLORREF colour = d.design.backColor;
  if (!ChooseDesignColor(page, &colour)) return;
  d.design.backColor = colour;
  SendDlgItemMessageA(page, IDC_PAGE_PREVIEW, OVM_SETBACKCOLOR, 0, colour);
  kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
  // The album page's preview paints the back colour as its image area, so that one field is
  // replaced and the other colours go back as they were read.
  if (HWND album = PageOfKind(page, DESIGNPAGE_ALBUM)) {
    HWND preview = GetDlgItem(album, IDC_PAGE_PREVIEW);
    OverviewColors colours = {};
    colours.size = OVERVIEWCOLORS_SIZE;
    if (SendMessageA(preview, OVM_GETCOLORS, 0, (LPARAM)&colours)) {
      colours.imageAreaColor = colour;
      SendMessageA(preview, OVM_SETCOLORS, 0, (LPARAM)&colours);
    }
  }
  // Setting timer 1 again restarts it, so several quick changes lead to one tick, 300 ms after the
  // last of them.
  if (HWND film = PageOfKind(page, DESIGNPAGE_FILM)) SetTimer(film, 1, 300, nullptr);
}

void PickSwatchColor(HWND page, DesignPageState* s, int id) {
  OverviewDesign& look = Design(s).design;
  COLORREF* field = id == IDC_DESIGN_SELCOLOR        ? &look.selFrameColor
                    : id == IDC_DESIGN_PROGRESSCOLOR ? &look.attachedColor
                                                     : &look.imageAreaColor;
  COLORREF colour = *field;
  if (!ChooseDesignColor(page, &colour)) return;
  *field = colour;
  kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
  // The colour buttons and the swatches must have consecutive ids in the same order, since this
  // difference serves both as brush slot and as offset to the swatch id.
  int slot = id - IDC_DESIGN_SELCOLOR;
  if (s->swatchBrush[slot]) DeleteObject(s->swatchBrush[slot]);
  s->swatchBrush[slot] = nullptr;
  InvalidateRect(GetDlgItem(page, id - IDC_DESIGN_SELCOLOR + IDC_DESIGN_SELSWATCH), nullptr, TRUE);
}

void DesignFileSelected(HWND page, DesignPageState* s) {
  HWND list = GetDlgItem(page, IDC_DESIGN_FILES);
  int index = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  if (index < 0) return;
  char path[261];
  // An entry with item data carries its own full path; one found by the folder scan has none and
  // is joined with DesignPath below.
  LRESULT data = SendMessageA(list, LB_GETITEMDATA, index, 0);
  if (data && data != LB_ERR) {
    lstrcpynA(path, reinterpret_cast<LPCSTR>(data), sizeof path);
  } else {
    char text[MAX_PATH] = "";
    if (SendMessageA(list, LB_GETTEXTLEN, index, 0) >= (LRESULT)sizeof text) return;
    SendMessageA(list, LB_GETTEXT, index, (LPARAM)text);
    if (!JoinPath(path, sizeof path, Design(s).DesignPath, text)) return;
  }
  // Stops a repeated notification for the same file from loading it again over edits made since.
  if (lstrcmpiA(path, s->lastDesignFile) == 0) return;
  lstrcpynA(s->lastDesignFile, path, sizeof s->lastDesignFile);
  kqSendOwner(page, DSM_LOADDESIGNFILE, (WPARAM)path, 0);
}

void OpenDesignFile(HWND page, DesignPageState* s) {
  FrameDesign& d = Design(s);
  HWND list = GetDlgItem(page, IDC_DESIGN_FILES);
  char name[MAX_PATH + 1] = "", folder[MAX_PATH + 1];
  lstrcpynA(folder, d.DesignPath, sizeof folder);
  int index = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  if (index >= 0 && SendMessageA(list, LB_GETTEXTLEN, index, 0) < (LRESULT)sizeof name) {
    SendMessageA(list, LB_GETTEXT, index, (LPARAM)name);
    LRESULT data = SendMessageA(list, LB_GETITEMDATA, index, 0);
    if (data && data != LB_ERR) {
      LPCSTR path = reinterpret_cast<LPCSTR>(data);
      // Length of the folder part with its backslash. For "C:\D\a.ALF" the name starts at 5, and
      // lstrcpynA with 6, which counts the NUL, copies "C:\D\".
      size_t length = static_cast<size_t>(FileNamePart(path) - path);
      if (length < sizeof folder) lstrcpynA(folder, path, static_cast<int>(length) + 1);
    }
  }
  // Offers just album files of type 900, the type that carries designs.
  INT types[1] = {900};
  ImageFileRequest request = {};
  request.size = IMAGEFILEREQUEST_SIZE;
  request.owner = page;
  request.typeCount = 1;
  request.types = types;
  request.filterIndex = 1;
  request.file = name;
  request.fileSize = sizeof name;
  request.initialFolder = folder;
  request.title = "ﾃﾞｻﾞｲﾝﾌｧｲﾙのｵｰﾌﾟﾝ";
  request.flags = 0x8180C;
  if (!RunImageFileDialog(&request, 0)) return;
  int added = AddFileEntry(list, 0, name, d.DesignPath);
  if (added < 0) return;
  SendMessageA(list, LB_SETCURSEL, added, 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the load is started by hand through Command with code
  // 0.
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_DESIGN_FILES, 0), (LPARAM)list);
}

INT_PTR Command(HWND page, DesignPageState* s, int id, int code) {
  switch (id) {
    case IDC_PAGE_PICTURE:
      if (code == 0 || code == CBN_SELCHANGE) ChooseBackPicture(page, s);
      return TRUE;
    case IDC_DESIGN_BROWSE:
      BrowseBackPicture(page, Design(s), &s->page.pictures->back, DESIGNPAGE_ALBUM);
      return TRUE;
    case IDC_DESIGN_BACKCOLOR:
      PickBackColor(page, s);
      return TRUE;
    case IDC_DESIGN_SELCOLOR:
    case IDC_DESIGN_PROGRESSCOLOR:
    case IDC_DESIGN_IMAGEAREACOLOR:
      PickSwatchColor(page, s, id);
      return TRUE;
    case IDC_DESIGN_SELWIDTH: {
      int value = 0;
      // Text that is no number, or a negative one, leaves the old width in place. Two typed digits
      // allow up to 99, although the spin button stops at 10.
      if (ReadNumber(page, IDC_DESIGN_SELWIDTH, &value) && value >= 0) {
        Design(s).design.selFrameWidth = static_cast<DWORD>(value);
        kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
      }
      return TRUE;
    }
    case IDC_DESIGN_FILES:
      if (code == 0 || code == LBN_SELCHANGE) DesignFileSelected(page, s);
      return TRUE;
    case IDC_DESIGN_OPENFILE:
      OpenDesignFile(page, s);
      return TRUE;
    case IDC_DESIGN_SAVEFILE:
      kqSendOwner(page, WM_COMMAND, 13, 0);
      return TRUE;
  }
  return FALSE;
}

INT_PTR Init(HWND page, LPARAM lParam) {
  SendDlgItemMessageA(page, IDC_DESIGN_SELWIDTH, EM_LIMITTEXT, 2, 0);
  SetUpDownRange(page, IDC_DESIGN_SELWIDTHSPIN, 1, 10);
  auto* s = static_cast<DesignPageState*>(OpenDesignPage(page, lParam, sizeof(DesignPageState)));
  if (!s) return FALSE;
  const DesignPageParam* param = &s->page;
  HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
  PreparePreview(preview, param->param->owner);
  // Handled by this same dialog procedure, which needs the state, so it has to come after
  // OpenDesignPage.
  SendMessageA(page, DPM_REFRESHPREVIEW, 0, 0);
  SendMessageA(preview, OVM_SETITEMCOUNT, 1, 0);
  SetSampleItem(preview, &param->param->design, 0x6C);
  return FinishDesignPage(page, param);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_DesignFileDlg(HWND page, UINT message,
                                                                     WPARAM wParam,
                                                                     LPARAM lParam) try {
  // Comes before the state is used, because this message is what creates it.
  if (message == WM_INITDIALOG) return Init(page, lParam);
  DesignPageState* s = State(page);
  if (message == WM_HELP) return kqImageOverViewSDI_InitDesignDlg(page, message, wParam, lParam);
  // Dialogs get messages such as WM_SETFONT before WM_INITDIALOG, when there is no state yet.
  if (!s) return FALSE;
  switch (message) {
    case DSM_RELOADPAGES:
      Reload(page, s, wParam == 1);
      return 0;
    case DSM_GETPICTURENAMES:
      // Hands out the address of the shared buffer, not a copy, so the receiver sees later changes
      // of the selection.
      if (wParam) *reinterpret_cast<char**>(wParam) = s->page.pictures->back.selected;
      if (lParam) *reinterpret_cast<char**>(lParam) = s->page.pictures->frame.selected;
      return 0;
    case DPM_REFRESHPREVIEW:
      RefreshDesignPreview(page, GetDlgItem(page, IDC_PAGE_PREVIEW), &Design(s));
      return 0;
    case DPM_ADDFILE: {
      int index = AddFileEntry(GetDlgItem(page, IDC_PAGE_PICTURE), 1,
                               reinterpret_cast<LPCSTR>(wParam), Design(s).ImagePath);
      // The index goes back through the pointer, since a dialog procedure's return value is not
      // what SendMessage returns for a private message.
      if (lParam) *reinterpret_cast<int*>(lParam) = index;
      return 0;
    }
    case WM_COMMAND:
      return Command(page, s, LOWORD(wParam), HIWORD(wParam));
    case WM_CTLCOLORSTATIC: {
      int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id < IDC_DESIGN_SELSWATCH || id > IDC_DESIGN_IMAGEAREASWATCH) return FALSE;
      const OverviewDesign& look = Design(s).design;
      COLORREF colour = id == IDC_DESIGN_SELSWATCH        ? look.selFrameColor
                        : id == IDC_DESIGN_PROGRESSSWATCH ? look.attachedColor
                                                          : look.imageAreaColor;
      // Cached until the slot is cleared, so code that changes one of these colours must also drop
      // its brush.
      if (!s->swatchBrush[id - IDC_DESIGN_SELSWATCH])
        s->swatchBrush[id - IDC_DESIGN_SELSWATCH] = CreateSolidBrush(colour);
      SetBkColor(reinterpret_cast<HDC>(wParam), colour);
      // For the WM_CTLCOLOR messages the dialog manager takes the returned value itself as the
      // brush; the page keeps ownership and deletes it later.
      return reinterpret_cast<INT_PTR>(s->swatchBrush[id - IDC_DESIGN_SELSWATCH]);
    }
    case WM_DESTROY:
      // The child controls still exist while the parent handles WM_DESTROY, so the list can still
      // be emptied here.
      ClearBoxStrings(GetDlgItem(page, IDC_DESIGN_FILES), 0);
      for (HBRUSH brush : s->swatchBrush)
        if (brush) DeleteObject(brush);
      // Last, because the brushes above are reached through the state that is closed here.
      CloseDesignPage(page, s);
      return FALSE;
  }
  return FALSE;
}
// The function-level try needs its handlers here; the macro supplies them, so that exceptions are
// dealt with at the edge to the system's dialog code.
PF_BOUNDARY(FALSE)
