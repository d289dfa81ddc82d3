// The design sheets: dialog 101 (the design of new albums) and dialog 102 (the design of one
// frame window), their tab pages, the temporary picture copies, design files and the change
// test.
#include <commctrl.h>
#include <string.h>

#include "basekit.h"
#include "design_dialogs.h"
#include "frame_host.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// State of one open sheet: allocated in InitSheet, reached through DWLP_USER and freed in
// EndSheet. The pages hold pointers into it, since each pageParams entry points at its pageFocus
// slot and at pictures, so the block must stay at one address until the dialog is destroyed. Index
// 0 of copySource belongs to the back picture, index 1 to the frame picture.
struct DesignSheetState {
  // The caller's own record, not a copy. It is edited in place, so it must outlive the dialog, and
  // Cancel does not put the old values back.
  DesignDialogParam* param;
  // What DesignChanged compares with: the record as it stood when the sheet opened, or at the last
  // Apply of the window sheet.
  DesignDialogParam baseline;
  HWND pages[4];
  // The control to focus when a page is shown again. TabNotify stores it when the page is left,
  // and the page itself can reach its slot through pageParams.
  HWND pageFocus[4];
  // What ShowPage focuses next: the tab control while the user moves with the arrow keys,
  // otherwise an entry of pageFocus. Null leaves the focus where it is.
  HWND focus;
  DesignPageParam pageParams[4];
  PreviewPictures pictures;
  // 0 is the new-album sheet with three pages, 1 the window sheet with four. The value is also the
  // row index into kTabs, kPageIds and kPageProcs, so no other value may be stored.
  INT mode;
  INT pageCount;
  // The file each temporary copy was taken from when the control's picture was copied (empty
  // for copies of a design file's embedded pictures): the ending never copies onto it.
  CHAR copySource[2][261];
};

// Null until InitSheet has stored the state and again after EndSheet. Messages do arrive in both
// phases, so the dialog procedures test the result before using it.
DesignSheetState* Sheet(HWND dialog) {
  return reinterpret_cast<DesignSheetState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

HINSTANCE Resources(HWND owner) {
  auto* data = reinterpret_cast<FrameWindowData*>(kqSendMessage(owner, SDM_GETWINDOWDATA, 0, 0));
  if (data && data->resources) return data->resources;
  return albumwindow::Module();
}

// With four pages the kind is the tab index itself, and a kind outside 0 to 3 gives tab 0. With
// three pages the style page is absent, so the indexes shift: the design page is 0, the album page
// 1, and any other kind ends on tab 2.
int TabOfKind(const DesignSheetState* s, int kind) {
  if (s->pageCount == 4) return kind >= 0 && kind < 4 ? kind : 0;
  return kind == DESIGNPAGE_DESIGN ? 0 : kind == DESIGNPAGE_ALBUM ? 1 : 2;
}

// ---- Reading the window's state (window sheet) ----------------------------------------------
void ReadWindowState(HWND owner, FrameDesign* d) {
  // The values come from the live control and overwrite what SDM_GETDESIGN delivered, because the
  // control may have been changed since. Without a linked view the record stays as it was.
  // ApplyToWindow writes the same set back, so a setting added here needs its counterpart there.
  HWND view = LinkedView(owner);
  if (!view) return;
  d->Style = static_cast<DWORD>(GetWindowLongA(view, GWL_STYLE));
  auto* data = reinterpret_cast<FrameWindowData*>(kqSendMessage(owner, SDM_GETWINDOWDATA, 0, 0));
  if (data) d->DupCheck = data->dupOption;
  d->ImageCount = static_cast<INT>(SendMessageA(view, OVM_GETIMAGESPERFILE, 0, 0));
  d->DblClkCmd = static_cast<INT>(SendMessageA(view, OVM_GETDBLCLKCMD, 0, 0));
  d->HintType = static_cast<INT>(SendMessageA(view, OVM_GETLABELCONTENT, 0, 0));
  d->FooterType = static_cast<INT>(SendMessageA(view, OVM_GETLABELCONTENT, 1, 0));
  d->FileMode = static_cast<INT>(SendMessageA(view, OVM_GETREADFLAGS, 0, 0));
  d->Filter = static_cast<INT>(SendMessageA(view, OVM_GETFILTER, 0, 0));
  d->MaxDIB = static_cast<INT>(SendMessageA(view, OVM_GETCACHELIMIT, 0, 0));
  // The 30 is the capacity passed along with the types array. TypesDiffer stops at the same bound.
  d->typeCount = static_cast<INT>(SendMessageA(view, OVM_GETIMAGETYPES, 30, (LPARAM)d->types));
  d->MoviePos = static_cast<INT>(SendMessageA(view, OVM_GETMOVIEPARAM, 0, 0));
  d->UIMode = static_cast<INT>(SendMessageA(view, OVM_GETUSERVALUE, 0, 0));
  // The size members are filled in before the record is handed over, for the save options here and
  // for the design below.
  d->saveOptions.size = SAVEOPTIONS_SIZE;
  SendMessageA(view, OVM_GETSAVEOPTIONS, 0, (LPARAM)&d->saveOptions);
  d->design.size = OVERVIEWDESIGN_SIZE;
  SendMessageA(view, OVM_GETDESIGN, 0, (LPARAM)&d->design);
}

// ---- The change test ------------------------------------------------------------------------
bool LabelDiffers(INT a, INT b) {
  // The low word has to match exactly, but of the high word only the question whether it is 2
  // counts. So 0x00010005 and 0x00030005 are taken as equal, while 0x00020005 differs from both.
  return LOWORD(a) != LOWORD(b) || ((HIWORD(a) == 2) != (HIWORD(b) == 2));
}

// Compares the lists without regard to order: {1, 2} and {2, 1} are the same choice. Equal counts
// plus finding every entry of a in b is enough as long as a list does not repeat an entry.
bool TypesDiffer(const FrameDesign& a, const FrameDesign& b) {
  if (a.typeCount != b.typeCount) return true;
  for (int i = 0; i < a.typeCount && i < 30; ++i) {
    bool found = false;
    for (int j = 0; j < b.typeCount && j < 30 && !found; ++j) found = a.types[i] == b.types[j];
    if (!found) return true;
  }
  return false;
}

// Decides whether OK and Apply are enabled, so a new design member that the pages can edit must be
// added here, or changing it alone would leave both buttons grey.
bool DesignChanged(const FrameDesign& a, const FrameDesign& b) {
  const OverviewDesign& x = a.design;
  const OverviewDesign& y = b.design;
  // Only the low word of the style holds the control's own bits. The high word carries general
  // window bits such as WS_VISIBLE, which are no design change. File names are compared without
  // regard to case, as the file system treats them.
  return LOWORD(a.Style) != LOWORD(b.Style) || a.DupCheck != b.DupCheck ||
         a.MaxInstance != b.MaxInstance || lstrcmpiA(a.ImagePath, b.ImagePath) != 0 ||
         lstrcmpiA(a.ItemImagePath, b.ItemImagePath) != 0 || TypesDiffer(a, b) ||
         a.ImageCount != b.ImageCount || a.DblClkCmd != b.DblClkCmd ||
         LabelDiffers(a.FooterType, b.FooterType) || LabelDiffers(a.HintType, b.HintType) ||
         a.FileMode != b.FileMode || a.Filter != b.Filter || a.MaxDIB != b.MaxDIB ||
         a.MoviePos != b.MoviePos || a.UIMode != b.UIMode ||
         memcmp(&a.saveOptions, &b.saveOptions, sizeof a.saveOptions) != 0 ||
         lstrcmpiA(a.SplashFile, b.SplashFile) != 0 || x.viewFlags != y.viewFlags ||
         x.cellsPerLine != y.cellsPerLine || x.frameKind != y.frameKind ||
         x.frameWidth != y.frameWidth || x.frameHeight != y.frameHeight ||
         !EqualRect(&x.frameImageRect, &y.frameImageRect) || x.thumbWidth != y.thumbWidth ||
         x.thumbHeight != y.thumbHeight || x.gapX != y.gapX || x.gapY != y.gapY ||
         !EqualRect(&x.margins, &y.margins) || x.imageAreaColor != y.imageAreaColor ||
         x.cellColor != y.cellColor || x.attachedColor != y.attachedColor ||
         x.selFrameColor != y.selFrameColor || x.selFrameWidth != y.selFrameWidth ||
         x.designExtra != y.designExtra || x.backColor != y.backColor ||
         lstrcmpiA(x.frameFile, y.frameFile) != 0 ||
         lstrcmpiA(x.backPictureFile, y.backPictureFile) != 0;
}

// ---- Applying the look to a control (design files and the window sheet) ---------------------
void ApplyLook(HWND view, const FrameDesign& d, const PreviewPictures& pictures) {
  // Works on a copy, so the record keeps its real frame kind and file names. The back picture name
  // is emptied because both callers send it afterwards with OVM_SETBACKPICTURE, together with the
  // selected picture file.
  OverviewDesign look = d.design;
  look.backPictureFile[0] = 0;
  // Kind 0 is a frame drawn from a picture file. The control first gets the look with kind 2 and
  // no file name, and then the picture with its true name, size and rectangle in a message of its
  // own.
  bool fromFile = look.frameKind == 0;
  if (fromFile) {
    look.frameFile[0] = 0;
    look.frameKind = 2;
  }
  SendMessageA(view, OVM_SETDESIGN, 0, (LPARAM)&look);
  if (fromFile) {
    // The length includes the terminating zero, hence the + 1: a name of 10 characters is passed
    // as 11.
    FramePicture frame = {FRAMEPICTURE_SIZE,
                          0,
                          static_cast<INT>(strlen(d.design.frameFile) + 1),
                          const_cast<LPSTR>(d.design.frameFile),
                          d.design.frameWidth,
                          d.design.frameHeight,
                          d.design.frameImageRect};
    SendMessageA(view, OVM_SETFRAMEPICTURE,
                 pictures.frame.selected[0] ? (WPARAM)pictures.frame.selected : 0, (LPARAM)&frame);
  }
}

// ---- Messages --------------------------------------------------------------------------------
void ShowPage(DesignSheetState* s, int index) {
  // The other pages are hidden before the new one appears, and the focus is set last, because a
  // control on a page that is still hidden cannot usefully take it.
  for (int i = 0; i < s->pageCount; ++i)
    if (s->pages[i] && i != index) ShowWindow(s->pages[i], SW_HIDE);
  if (s->pages[index]) ShowWindow(s->pages[index], SW_SHOW);
  if (s->focus) SetFocus(s->focus);
}

LRESULT RefreshPictures(HWND dialog, DesignSheetState* s, WPARAM wParam, LPARAM lParam) {
  // The order back, frame is shared with copySource and with the picture index given to
  // CopyControlPicture, so the three must change together.
  PreviewPicture* both[2] = {&s->pictures.back, &s->pictures.frame};
  // Chooses where the pictures come from. The new-album sheet has no control to copy from and uses
  // the design's file names. The window sheet copies from its control at the start (0, 0) and
  // after Apply (0, 1), but resetting to the frame's design sends (1, 0) and takes the names
  // instead.
  if (lParam == 0 && (s->mode == 0 || wParam)) {
    for (int i = 0; i < 2; ++i) {
      ClearPictureCopy(both[i]);
      s->copySource[i][0] = 0;
    }
    lstrcpynA(s->pictures.frame.selected, s->param->design.design.frameFile, 261);
    return 0;
  }
  HWND view = LinkedView(s->param->owner);
  if (!view || !GetWindowLongPtrA(view, 0)) return 0;
  for (int i = 0; i < 2; ++i) {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    // On success header and bits are new blocks owned by this function, so they are freed as soon
    // as WritePictureCopy has used them. When there is no picture, the old copy and its source
    // name are cleared together, so that neither outlives the other.
    if (CopyControlPicture(view, i, &header, &bits, s->copySource[i], sizeof s->copySource[i])) {
      WritePictureCopy(both[i], header, bits);
      kqFree(header);
      kqFree(bits);
    } else {
      ClearPictureCopy(both[i]);
      s->copySource[i][0] = 0;
    }
  }
  (void)dialog;
  return 0;
}

void PicturesFromHeader(DesignSheetState* s, const AlbumFileHeader* h) {
  PreviewPicture* back = &s->pictures.back;
  PreviewPicture* frame = &s->pictures.frame;
  // Pictures embedded in a design file were not read from a picture file, so there is no source
  // that CopyPictureHome would have to spare.
  s->copySource[0][0] = s->copySource[1][0] = 0;
  // A picture counts only with a name, a header and bits; if one is missing the slot is emptied.
  // The name goes into selected last, so it stands whatever the writing of the copy left there.
  if (h->backName && h->backName[0] && h->picture1.header && h->picture1.bits) {
    WritePictureCopy(back, h->picture1.header, h->picture1.bits);
    lstrcpynA(back->selected, h->backName, sizeof back->selected);
  } else {
    ClearPictureCopy(back);
    back->selected[0] = 0;
  }
  // A frame name of -1 is a marker and not an address, so it has to be ruled out before the first
  // character is read. The order of these three tests matters.
  bool frameFile = h->frameName && h->frameName != reinterpret_cast<LPSTR>(-1) && h->frameName[0];
  if (frameFile && h->picture2.header && h->picture2.bits) {
    WritePictureCopy(frame, h->picture2.header, h->picture2.bits);
    lstrcpynA(frame->selected, h->frameName, sizeof frame->selected);
  } else {
    ClearPictureCopy(frame);
    frame->selected[0] = 0;
  }
}

LRESULT LoadDesignFile(HWND dialog, DesignSheetState* s, LPCSTR name) {
  if (!name) return 0;
  HANDLE handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  AlbumFileHeader header;
  // The memory file only works on the handle. Freeing it does not replace CloseHandle, so both are
  // released here, in this order, whether or not the header could be read.
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  int read = file ? ReadDesignHeader(file, &header) : 0;
  if (file) kqFreeFileMem(file);
  CloseHandle(handle);
  if (!read) return 0;
  int mode = static_cast<int>(kqSendMessage(s->param->owner, OVM_GETMODE, 0, 0));
  // The header owns the names and picture bits until FreeDesignHeader, so the pictures and the
  // design must both be taken over before that call. Only then are the pages reloaded, as they
  // show the finished record, and the buttons checked.
  kqSendMessage(dialog, DSM_PICTURESFROMHEADER, (WPARAM)&header, 0);
  AdoptDesignHeader(&header, &s->param->design, mode);
  FreeDesignHeader(&header);
  kqSendMessage(dialog, DSM_RELOADPAGES, 0, 0);
  kqSendMessage(dialog, DSM_CHECKCHANGED, 0, 0);
  return 1;
}

// Saves by way of a temporary control: a hidden child of the dialog receives the look, the filter
// and the pictures, writes itself out under the given name and is destroyed again. WS_VISIBLE is
// removed from the style so that it does not appear on the sheet.
LRESULT SaveDesignFile(HWND dialog, DesignSheetState* s, LPCSTR name) {
  const FrameDesign& d = s->param->design;
  HWND view =
      CreateWindowExA(0, "kqImageOverView", "", (d.Style & ~WS_VISIBLE) | WS_CHILD, 0, 0, 100, 100,
                      dialog, reinterpret_cast<HMENU>(10000), Resources(s->param->owner), nullptr);
  if (!view) return 0;
  ApplyLook(view, d, s->pictures);
  SendMessageA(view, OVM_SETFILTER, d.Filter, 0);
  // Must follow ApplyLook, which sends the look with an empty back picture name and would wipe out
  // this one.
  SendMessageA(view, OVM_SETBACKPICTURE, (WPARAM)d.design.backPictureFile,
               (LPARAM)s->pictures.back.selected);
  SendMessageA(view, OVM_LOADFRAMEPICTURE, 0, 0);
  SendMessageA(view, OVM_SAVEALBUM, 0, (LPARAM)name);
  DestroyWindow(view);
  return 1;
}

void CheckChanged(HWND dialog, DesignSheetState* s) {
  BOOL changed = DesignChanged(s->param->design, s->baseline.design);
  EnableItem(dialog, IDOK, changed);
  EnableItem(dialog, IDC_SHEET_APPLY, changed);
}

// The ending copies a picture only onto the design's own file in the SYS folder.
void CopyPictureHome(const FrameDesign& d, const PreviewPicture& picture, LPCSTR source,
                     LPCSTR designName, LPCSTR homeName) {
  // Nothing to do without a selected picture, a file name of its own for this design, or a picture
  // name in the design.
  if (!picture.selected[0] || !homeName || !designName[0]) return;
  char joined[MAX_PATH + 1], home[MAX_PATH + 1];
  LPSTR part = nullptr;
  if (!JoinPath(joined, sizeof joined, d.sysFolder, homeName)) return;
  DWORD length = GetFullPathNameA(joined, sizeof home, home, &part);
  // GetFullPathNameA answers the size it needs when the buffer is too small, so a length of sizeof
  // home or more means that home was not filled.
  if (!length || length >= sizeof home) return;
  // Copies only when the design names exactly the file in the SYS folder and the selected picture
  // is a different file. If the design names a picture elsewhere, that file is used where it lies
  // and nothing is copied.
  if (lstrcmpiA(designName, home) != 0 || lstrcmpiA(picture.selected, home) == 0) return;
  // The control's picture was itself read from this file, so copying it back would only replace
  // the original with its own copy.
  if (source[0] && lstrcmpiA(source, home) == 0) return;
  CopyFileA(picture.selected, home, FALSE);
}

void EndSheet(HWND dialog, DesignSheetState* s) {
  PreviewPicture* both[2] = {&s->pictures.back, &s->pictures.frame};
  for (PreviewPicture* p : both)
    if (p->temp) {
      // The handle has to be fetched while the memory file still exists. The temporary files are
      // closed before CopyPictureHome runs and are cleared only after it, since selected may name
      // one of them.
      HANDLE handle = kqGetFileHandleMem(p->temp);
      kqFreeFileMem(p->temp);
      p->temp = nullptr;
      CloseHandle(handle);
    }
  // Set by OK and by Apply. It stays set when the user presses Cancel after an Apply, so the
  // pictures of the applied design still reach the SYS folder.
  if (s->param->applied) {
    const FrameDesign& d = s->param->design;
    CopyPictureHome(d, s->pictures.back, s->copySource[0], d.design.backPictureFile,
                    d.backPictureName);
    CopyPictureHome(d, s->pictures.frame, s->copySource[1], d.design.frameFile,
                    d.itemBackPictureName);
  }
  for (PreviewPicture* p : both) ClearPictureCopy(p);
  kqFree(s);
  // Clears the pointer to the freed block, so that messages arriving later find no state.
  SetWindowLongPtrA(dialog, DWLP_USER, 0);
}

// The columns of kTabs, kPageIds and kPageProcs describe the same page, and row 0 has only three
// used entries, matching pageCount. A page added or moved must be changed in all three tables and
// in TabOfKind.
const char* const kTabs[2][4] = {{"ﾃﾞｻﾞｲﾝ", "台紙ﾃﾞｻﾞｲﾝ", "ｻﾑﾈｲﾙﾃﾞｻﾞｲﾝ", nullptr},
                                 {"ﾃﾞｻﾞｲﾝ", "ｽﾀｲﾙ", "台紙ﾃﾞｻﾞｲﾝ", "ｻﾑﾈｲﾙﾃﾞｻﾞｲﾝ"}};
const int kPageIds[2][4] = {{IDD_DESIGNPAGE, IDD_ALBUMPAGE, IDD_FILMPAGE, 0},
                            {IDD_DESIGNPAGE, IDD_STYLETREE_WINDOW, IDD_ALBUMPAGE, IDD_FILMPAGE}};
const DLGPROC kPageProcs[2][4] = {
    {kqImageOverViewSDI_DesignFileDlg, kqImageOverViewSDI_AlbumDesignDlg,
     kqImageOverViewSDI_FilmDesignDlg, nullptr},
    {kqImageOverViewSDI_DesignFileDlg, kqImageOverViewSDI_StyleDlgEx,
     kqImageOverViewSDI_AlbumDesignDlg, kqImageOverViewSDI_FilmDesignDlg}};

INT_PTR InitSheet(HWND dialog, LPARAM lParam, int mode) {
  auto* param = reinterpret_cast<DesignDialogParam*>(lParam);
  DesignSheetState* s = nullptr;
  // The dialog ends here before any state is stored, so WM_DESTROY finds a null pointer and
  // EndSheet is not run.
  if (!param || !kqAlloc(nullptr, sizeof(DesignSheetState), &s)) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  // SDM_GETDESIGN refuses a record whose size member is not FRAMEDESIGN_SIZE, so it is set first.
  param->design.size = FRAMEDESIGN_SIZE;
  kqSendMessage(param->owner, SDM_GETDESIGN, 0, (LPARAM)&param->design);
  param->applied = 0;
  if (mode == 1) ReadWindowState(param->owner, &param->design);
  s->param = param;
  // Taken after ReadWindowState, so the comparison starts out equal and the control's current
  // values do not count as changes.
  s->baseline = *param;
  s->mode = mode;
  s->pageCount = mode ? 4 : 3;
  for (int i = 0; i < s->pageCount; ++i)
    s->pageParams[i] = {param, &s->pageFocus[i], mode, &s->pictures};
  // Must come before the first sheet message below: DSM_REFRESHPICTURES goes through the dialog
  // procedure, which finds the state only by this pointer.
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  kqLayoutWindow(dialog, mode ? GetParent(dialog) : nullptr, 5, 0);
  HWND tab = GetDlgItem(dialog, IDC_SHEET_TABS);
  for (int i = 0; i < s->pageCount; ++i) {
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(kTabs[mode][i]);
    SendMessageA(tab, TCM_INSERTITEMA, i, (LPARAM)&item);
  }
  kqSendMessage(dialog, DSM_REFRESHPICTURES, 0, 0);
  RECT area;
  GetWindowRect(tab, &area);
  // The pages are children of the dialog, so the tab's screen rectangle is turned into client
  // coordinates first. TCM_ADJUSTRECT with FALSE then shrinks it to the area below the tabs, where
  // each page is placed.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  SendMessageA(tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&area);
  HINSTANCE resources = Resources(param->owner);
  for (int i = 0; i < s->pageCount; ++i) {
    s->pages[i] = CreateDialogParamA(resources, MAKEINTRESOURCE(kPageIds[mode][i]), dialog,
                                     kPageProcs[mode][i], (LPARAM)&s->pageParams[i]);
    if (s->pages[i])
      SetWindowPos(s->pages[i], nullptr, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (mode == 0 && s->pages[0]) {
    ShowWindow(GetDlgItem(s->pages[0], IDC_DESIGN_NOTE), SW_HIDE);
    ShowWindow(GetDlgItem(s->pages[0], IDC_DESIGN_NOTEICON), SW_HIDE);
  }
  // A start page outside the sheet falls back to the first: page 3 is valid with four pages but
  // becomes 0 with three.
  int index = param->page >= 0 && param->page < s->pageCount ? param->page : 0;
  s->focus = s->pageFocus[index];
  SendMessageA(tab, TCM_SETCURSEL, index, 0);
  ShowPage(s, index);
  EnableItem(dialog, IDOK, FALSE);
  EnableItem(dialog, IDC_SHEET_APPLY, FALSE);
  // FALSE tells the dialog manager not to set the default focus, which would undo the one chosen
  // by ShowPage.
  return FALSE;
}

// With grandchild set, a control one level deeper also counts, that is, one inside a child window
// of the page. TabNotify allows this for the window sheet only.
bool IsOnPage(HWND control, HWND page, bool grandchild) {
  if (!control || !page) return false;
  HWND parent = GetParent(control);
  return parent == page || (grandchild && parent && GetParent(parent) == page);
}

INT_PTR TabNotify(HWND dialog, DesignSheetState* s, const NMHDR* header) {
  HWND tab = GetDlgItem(dialog, IDC_SHEET_TABS);
  if (header->hwndFrom != tab) return FALSE;
  int current = s->param->page >= 0 && s->param->page < s->pageCount ? s->param->page : 0;
  if (header->code == (UINT)TCN_SELCHANGING) {
    int shown = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
    if (shown >= 0 && shown < s->pageCount) current = shown;
    HWND focus = GetFocus();
    // The focus is remembered only if it lies on the page being left. When it is on the tab
    // control or a button, the slot keeps its earlier value.
    if (IsOnPage(focus, s->pages[current], s->mode == 1)) s->pageFocus[current] = focus;
    // The high bit tells that a key is down now. When the arrow keys change the tab, the focus
    // stays on the tab control, so that the next arrow press moves on instead of landing in a
    // page.
    bool arrows = (GetAsyncKeyState(VK_LEFT) | GetAsyncKeyState(VK_RIGHT)) & 0x8000;
    s->focus = arrows ? tab : s->pageFocus[current];
    // Zero permits the change; a nonzero result of TCN_SELCHANGING would hold the old tab.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    return TRUE;
  }
  if (header->code == (UINT)TCN_SELCHANGE) {
    int index = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
    if (index < 0 || index >= s->pageCount || index == s->param->page) return TRUE;
    s->param->page = index;
    // TCN_SELCHANGING left the old page's control in focus. It is replaced by the new page's one
    // before ShowPage, unless the arrow keys keep the focus on the tabs.
    if (s->focus != tab) s->focus = s->pageFocus[index];
    ShowPage(s, index);
    return TRUE;
  }
  return FALSE;
}

void ChooseSaveFile(HWND dialog, DesignSheetState* s) {
  char name[261] = "", title[261] = "";
  INT types[1] = {900};
  ImageFileRequest request = {};
  request.size = IMAGEFILEREQUEST_SIZE;
  request.owner = dialog;
  request.typeCount = 1;
  request.types = types;
  request.filterIndex = 1;
  request.file = name;
  request.fileSize = sizeof name;
  request.fileTitle = title;
  request.fileTitleSize = sizeof title;
  request.initialFolder = s->param->design.DesignPath;
  request.title = "ﾃﾞｻﾞｲﾝﾌｧｲﾙの保存";
  request.flags = 0x8480E;
  if (RunImageFileDialog(&request, 1) && name[0])
    kqSendMessage(dialog, DSM_SAVEDESIGNFILE, (WPARAM)name, 0);
}

// OK of the new-album sheet: the settings part comes from the ini file.
void ApplyNewDesign(HWND dialog, DesignSheetState* s) {
  // A reference to the caller's record: the settings taken over and the paths rewritten below stay
  // in it after the dialog has closed.
  FrameDesign& d = s->param->design;
  FrameDesign stored = {};
  stored.size = FRAMEDESIGN_SIZE;
  stored.albumType = d.albumType;
  // wParam 1 asks for the design in the ini file instead of the live one. The size and the album
  // type have to be in the record before the request.
  kqSendMessage(s->param->owner, SDM_GETDESIGN, 1, (LPARAM)&stored);
  framehost::TakeParameters(d, stored);
  char joined[MAX_PATH + 1];
  LPSTR part = nullptr;
  // A chosen picture is renamed to its full path in the SYS folder. EndSheet relies on this:
  // CopyPictureHome copies the selected file only if the design names that very path. An empty
  // name stays empty, meaning no picture.
  if (d.design.backPictureFile[0] && d.backPictureName &&
      JoinPath(joined, sizeof joined, d.sysFolder, d.backPictureName))
    kqGetFullPathName(joined, nullptr, sizeof d.design.backPictureFile, d.design.backPictureFile,
                      &part);
  if (d.design.frameFile[0] && d.itemBackPictureName &&
      JoinPath(joined, sizeof joined, d.sysFolder, d.itemBackPictureName))
    kqGetFullPathName(joined, nullptr, sizeof d.design.frameFile, d.design.frameFile, &part);
  framehost::SetDesignOrTell(dialog, s->param->owner, &d);
  s->param->applied = 1;
  EndDialog(dialog, IDOK);
}

// "ｲﾝｽﾄｰﾙ時の設定": the design delivered in the SYS folder.
void LoadInstallDesign(HWND dialog, DesignSheetState* s) {
  FrameDesign& d = s->param->design;
  char ini[MAX_PATH + 1];
  // The delivered ini file has the same file name as the user's own and differs only by its
  // folder. Without an ini name the design stays as it is.
  if (!d.iniFile || !JoinPath(ini, sizeof ini, d.sysFolder, FileNamePart(d.iniFile))) return;
  albumwindow::ReadDesign(s->param->owner, &d, ini);
  if (kqSendMessage(s->param->owner, OVM_GETMODE, 0, 0) == 902) d.Style &= ~0x2u;
  // The baseline is left alone, so the buttons become active only if the delivered design differs
  // from the one the sheet started with. Pictures come before pages, as the pages show them.
  kqSendMessage(dialog, DSM_REFRESHPICTURES, 0, 0);
  kqSendMessage(dialog, DSM_RELOADPAGES, 0, 0);
  kqSendMessage(dialog, DSM_CHECKCHANGED, 0, 0);
}

// The result of a sheet message: the dialog manager answers a sender with DWLP_MSGRESULT, a
// direct call of the procedure (kqSendMessage) gets the return value.
INT_PTR Answer(HWND dialog, LRESULT result) {
  SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
  return result;
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_InitDesignDlg(HWND dialog, UINT message,
                                                                     WPARAM wParam,
                                                                     LPARAM lParam) try {
  // Handled before Sheet is called, since no state exists yet. The window sheet has its own start
  // with mode 1 and passes here whatever it does not handle itself.
  if (message == WM_INITDIALOG) return InitSheet(dialog, lParam, 0);
  DesignSheetState* s = Sheet(dialog);
  INT_PTR answer = 0;
  if (ForwardWheel(dialog, message, wParam, lParam, &answer)) return answer;
  switch (message) {
    case WM_HELP:
      ShowContextHelp(reinterpret_cast<const HELPINFO*>(lParam));
      return TRUE;
    case WM_DESTROY:
      if (s) EndSheet(dialog, s);
      return FALSE;
  }
  if (!s) return FALSE;
  switch (message) {
    case WM_NOTIFY:
      return TabNotify(dialog, s, reinterpret_cast<const NMHDR*>(lParam));
    case DSM_RELOADPAGES:
      for (int i = 0; i < s->pageCount; ++i)
        if (s->pages[i]) kqSendMessage(s->pages[i], DSM_RELOADPAGES, 0, 0);
      return 0;
    case DSM_GETPAGE:
      if (lParam) *reinterpret_cast<HWND*>(lParam) = s->pages[TabOfKind(s, (int)wParam)];
      return 0;
    case DSM_REFRESHPICTURES:
      return Answer(dialog, RefreshPictures(dialog, s, wParam, lParam));
    case DSM_GETPICTURENAMES:
      // Hands out pointers into the sheet's state, not copies; they end with EndSheet.
      if (wParam) *reinterpret_cast<char**>(wParam) = s->pictures.back.selected;
      if (lParam) *reinterpret_cast<char**>(lParam) = s->pictures.frame.selected;
      return 0;
    case DSM_PICTURESFROMHEADER:
      if (wParam) PicturesFromHeader(s, reinterpret_cast<const AlbumFileHeader*>(wParam));
      return 0;
    case DSM_LOADDESIGNFILE:
      return Answer(dialog, LoadDesignFile(dialog, s, reinterpret_cast<LPCSTR>(wParam)));
    case DSM_SAVEDESIGNFILE:
      return Answer(dialog, SaveDesignFile(dialog, s, reinterpret_cast<LPCSTR>(wParam)));
    case DSM_CHECKCHANGED:
      CheckChanged(dialog, s);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          ApplyNewDesign(dialog, s);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IDC_INSTALLDEFAULTS:
          LoadInstallDesign(dialog, s);
          return TRUE;
        case IDC_DESIGN_SAVEFILE:
          ChooseSaveFile(dialog, s);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
// Supplies the handler that the function's try block needs, so it must follow the body directly.
// An exception must not travel on through the system's window code that called this procedure.
PF_BOUNDARY(FALSE)

namespace {

// OK and Apply of the window sheet: the record goes to the window and its control.
void ApplyToWindow(DesignSheetState* s) {
  const FrameDesign& d = s->param->design;
  HWND owner = s->param->owner;
  HWND view = LinkedView(owner);
  auto* data = reinterpret_cast<FrameWindowData*>(kqSendMessage(owner, SDM_GETWINDOWDATA, 0, 0));
  // The option is kept in the window's own data as well as in the control, so it is stored even
  // when no view is linked.
  if (data) data->dupOption = d.DupCheck;
  if (!view) return;
  SendMessageA(view, OVM_SETIMAGESPERFILE, d.ImageCount, 0);
  SendMessageA(view, OVM_SETDUPCHECK, d.DupCheck, 0);
  DWORD style = static_cast<DWORD>(GetWindowLongA(view, GWL_STYLE));
  // The mask keeps the bits this sheet does not manage and clears those in 0xC937, which then come
  // from the design alone. With a control style of 0x50000005 and a design style of 0x50000002 the
  // 5 is dropped and 0x50000002 remains. Bits kept by the mask can be added by the design but not
  // removed.
  SetWindowLongA(view, GWL_STYLE, static_cast<LONG>((style & 0xFFFF36C8u) | d.Style));
  SendMessageA(view, OVM_SETIMAGETYPES, d.typeCount, (LPARAM)d.types);
  SendMessageA(view, OVM_SETREADFLAGS, d.FileMode, 0);
  SendMessageA(view, OVM_SETCACHELIMIT, d.MaxDIB, 0);
  SendMessageA(view, OVM_SETMOVIEPARAM, d.MoviePos, 0);
  SendMessageA(view, OVM_SETUSERVALUE, d.UIMode, 0);
  SendMessageA(view, OVM_SETSAVEOPTIONS, 0, (LPARAM)&d.saveOptions);
  SendMessageA(view, OVM_SETDBLCLKCMD, d.DblClkCmd, 0);
  SendMessageA(view, OVM_SETLABELCONTENT, 0, d.HintType);
  SendMessageA(view, OVM_SETLABELCONTENT, 1, d.FooterType);
  // The look goes first, because it empties the back picture name; the back picture and the frame
  // picture are then sent.
  ApplyLook(view, d, s->pictures);
  SendMessageA(view, OVM_SETBACKPICTURE, (WPARAM)d.design.backPictureFile,
               (LPARAM)s->pictures.back.selected);
  SendMessageA(view, OVM_LOADFRAMEPICTURE, 0, 0);
  SendMessageA(view, OVM_SETFILTER, d.Filter, 0);
  SendMessageA(view, OVM_SETMODIFIED, 1, 0);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_CurrentDesignDlg(HWND dialog, UINT message,
                                                                        WPARAM wParam,
                                                                        LPARAM lParam) try {
  if (message == WM_INITDIALOG) return InitSheet(dialog, lParam, 1);
  DesignSheetState* s = Sheet(dialog);
  if (s && message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDOK:
      case IDC_SHEET_APPLY:
        ApplyToWindow(s);
        s->param->applied = 1;
        if (LOWORD(wParam) == IDOK) {
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        // What was applied becomes the new starting point, so DSM_CHECKCHANGED below disables both
        // buttons. The pictures are copied again from the control (lParam 1), which now shows the
        // applied ones.
        s->baseline = *s->param;
        kqSendMessage(dialog, DSM_REFRESHPICTURES, 0, 1);
        kqSendMessage(dialog, DSM_RELOADPAGES, 0, 0);
        kqSendMessage(dialog, DSM_CHECKCHANGED, 0, 0);
        return TRUE;
      case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      case IDC_INSTALLDEFAULTS:
        s->param->design.size = FRAMEDESIGN_SIZE;
        // Returns to the frame's live design record without calling ReadWindowState, so the
        // control's own values are not read. The control itself is untouched until OK or Apply.
        kqSendMessage(s->param->owner, SDM_GETDESIGN, 0, (LPARAM)&s->param->design);
        kqSendMessage(dialog, DSM_REFRESHPICTURES, 1, 0);
        kqSendMessage(dialog, DSM_RELOADPAGES, 0, 0);
        kqSendMessage(dialog, DSM_CHECKCHANGED, 0, 0);
        return TRUE;
    }
  }
  // Everything else, including the DSM messages, saving a design file and WM_DESTROY, is shared
  // with the new-album sheet. OK, Cancel and the defaults button must be caught above, since that
  // procedure handles them for a new album.
  return kqImageOverViewSDI_InitDesignDlg(dialog, message, wParam, lParam);
}
PF_BOUNDARY(FALSE)
