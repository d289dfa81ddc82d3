// Helpers shared by the design dialogs: file and colour dialogs, number edits, picture lists,
// previews, help and the wheel.
#include <commctrl.h>
#include <commdlg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "appcore.h"
#include "basekit.h"
#include "design_dialogs.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// COLORREF keeps red in the low byte, so 0x0000FF is red and 0xFF0000 blue. The table is not const
// because the colour dialog writes the user's custom colours back into it, which keeps them for
// the life of the process.
COLORREF g_customColors[16] = {0x000000, 0x404040, 0x808080, 0xFFFFFF, 0x0000FF, 0x000080,
                               0x00FF00, 0x008000, 0xFF0000, 0x800000, 0xFFFF00, 0x808000,
                               0xFF00FF, 0x800080, 0x00FFFF, 0x008080};

// The copy belongs to the caller and is released with kqFree. Copies stored as item data are
// released by ClearBoxStrings.
LPSTR CopyString(LPCSTR text) {
  LPSTR copy = nullptr;
  size_t length = strlen(text) + 1;
  if (!kqAlloc(nullptr, static_cast<int>(length), &copy)) return nullptr;
  memcpy(copy, text, length);
  return copy;
}

// Combo and list boxes number the same operations differently but take the same parameters, so
// callers pass both message ids.
LRESULT BoxMessage(HWND box, int combo, UINT comboMessage, UINT listMessage, WPARAM wParam,
                   LPARAM lParam) {
  return SendMessageA(box, combo ? comboMessage : listMessage, wParam, lParam);
}

// The folder part of a path with its last separator.
size_t FolderLength(LPCSTR path) { return static_cast<size_t>(FileNamePart(path) - path); }

// The folder `folder` (with its separator) begins `path`, compared without regard to case.
bool SameFolder(LPCSTR folder, LPCSTR path) {
  char part[MAX_PATH + 1];
  size_t length = strlen(folder);
  if (length >= sizeof part) return false;
  memcpy(part, path, length);
  part[length] = 0;
  return lstrcmpiA(part, folder) == 0;
}

}  // namespace

int RunImageFileDialog(ImageFileRequest* request, int save) {
  using Proc = decltype(&kqImage_GetOpenFileName);
  // The function is looked up by name at each call. A failed lookup gives 0, which callers cannot
  // tell from a cancelled dialog.
  auto proc = reinterpret_cast<Proc>(PfFindSiblingProc(
      "picdialogs", save ? "kqImage_GetSaveFileName" : "kqImage_GetOpenFileName"));
  return proc ? proc(request) : 0;
}

int ChooseDesignColor(HWND owner, COLORREF* colour) {
  CHOOSECOLORA choose = {};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = owner;
  choose.rgbResult = *colour;
  choose.lpCustColors = g_customColors;
  // CC_RGBINIT makes the dialog start on rgbResult, the caller's present colour. On cancel that
  // colour stays untouched.
  choose.Flags = CC_RGBINIT;
  if (!ChooseColorA(&choose)) return 0;
  *colour = choose.rgbResult;
  return 1;
}

int ReadNumber(HWND page, int id, int* value) {
  // Ten characters and the terminator. Longer text is cut before it is parsed.
  char text[11] = "";
  GetDlgItemTextA(page, id, text, sizeof text);
  char* end = nullptr;
  long number = strtol(text, &end, 10);
  // strtol stops at the first character that is no digit: "12px" gives 12, while "" or "px" leaves
  // `end` at the start and counts as no number. `*value` is then left as it was.
  if (end == text) return 0;
  *value = static_cast<int>(number);
  return 1;
}

void ShowNumber(HWND page, int id, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  SetDlgItemTextA(page, id, text);
}

void SetUpDownRange(HWND page, int id, int low, int high) {
  // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so a range of
  // 1 to 100 is sent as MAKELPARAM(100, 1). Both limits must fit in a signed 16-bit value.
  SendDlgItemMessageA(page, id, UDM_SETRANGE, 0, MAKELPARAM(high, low));
}

int JoinPath(LPSTR out, size_t size, LPCSTR a, LPCSTR b) {
  size_t la = strlen(a), lb = strlen(b);
  // The terminator counts too: with size 260, lengths 200 and 59 just fit, and 200 and 60 do not.
  if (la + lb + 1 > size) {
    if (size) out[0] = 0;
    return 0;
  }
  // memmove lets `a` be `out` itself, which appends in place. `b` must not lie in the first `la`
  // bytes of `out`, since they are written before `b` is read.
  memmove(out, a, la);
  memmove(out + la, b, lb + 1);
  return 1;
}

// Answers a pointer into `path`, not a copy. A path that ends in a separator gives an empty name,
// and "C:a.bmp" gives "a.bmp".
LPCSTR FileNamePart(LPCSTR path) {
  LPCSTR name = path;
  // CharNextA steps over double-byte characters whole. In Japanese text the second byte can equal
  // a backslash, and a bytewise scan would split the name there.
  for (LPCSTR p = path; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

void ClearBoxStrings(HWND box, int combo) {
  int count = static_cast<int>(BoxMessage(box, combo, CB_GETCOUNT, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    LRESULT data = BoxMessage(box, combo, CB_GETITEMDATA, LB_GETITEMDATA, i, 0);
    // Entries without item data hold 0 and own nothing. CB_ERR and LB_ERR are both -1, so one test
    // serves both kinds of box.
    if (data && data != CB_ERR) kqFree(reinterpret_cast<void*>(data));
  }
  BoxMessage(box, combo, CB_RESETCONTENT, LB_RESETCONTENT, 0, 0);
}

int FillPictureBox(HWND combo, int fixed, PreviewPicture* picture, LPCSTR designName, LPCSTR folder,
                   const int* types, int typeCount) {
  picture->current[0] = 0;
  int chosen = -1;
  LPCSTR currentName = "";
  if (designName[0]) {
    LPSTR part = nullptr;
    // When the buffer is too small, GetFullPathNameA answers the size it needs, so a result of
    // this size or more means that no path was stored.
    if (GetFullPathNameA(designName, sizeof picture->current, picture->current, &part) >=
        sizeof picture->current)
      picture->current[0] = 0;
    currentName = FileNamePart(designName);
    chosen = static_cast<int>(SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)currentName));
    // The data is the temporary copy's path if there is one, otherwise the full path.
    // TakePictureEntry and BrowseStart tell the two apart by comparing with tempName.
    LPSTR data = CopyString(picture->tempName[0] ? picture->tempName : picture->current);
    SendMessageA(combo, CB_SETITEMDATA, chosen, (LPARAM)data);
  }
  (void)fixed;
  for (int t = 0; t < typeCount; ++t) {
    if (types[t] >= 100) continue;
    LPCSTR extension = kqImage_GetImageTypeName(types[t], 2);
    if (!extension || !extension[0]) continue;
    char pattern[MAX_PATH + 8];
    // With folder "C:\Album\" and extension ".bmp" the pattern is "C:\Album\*.bmp". A pattern that
    // would be cut is skipped, as it would search for something else.
    if (snprintf(pattern, sizeof pattern, "%s*%s", folder, extension) >= (int)sizeof pattern)
      continue;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      // In this do-while loop `continue` still runs FindNextFileA, so a skipped file does not
      // stall the search.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (lstrcmpiA(found.cFileName, currentName) == 0) continue;
      // Patterns of different types can find the same file, for example when two types share an
      // extension, so each name is added once.
      if (SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)found.cFileName) != CB_ERR)
        continue;
      // These entries get no item data. That marks them as files of `folder`, whose path is
      // rebuilt from folder and text when one is chosen.
      SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  return chosen;
}

void TakePictureEntry(HWND combo, int index, PreviewPicture* picture, LPSTR designName,
                      LPCSTR folder) {
  picture->selected[0] = 0;
  LRESULT data = SendMessageA(combo, CB_GETITEMDATA, index, 0);
  if (data && data != CB_ERR) {
    LPCSTR path = reinterpret_cast<LPCSTR>(data);
    lstrcpynA(picture->selected, path, sizeof picture->selected);
    // The picture is read from the temporary copy, but the design must name the real file, so
    // designName gets `current` while `selected` keeps the temporary path.
    bool temp = picture->tempName[0] && lstrcmpiA(path, picture->tempName) == 0;
    lstrcpynA(designName, temp ? picture->current : path, 260);
    return;
  }
  char text[MAX_PATH] = "";
  if (SendMessageA(combo, CB_GETLBTEXTLEN, index, 0) < (LRESULT)sizeof text)
    SendMessageA(combo, CB_GETLBTEXT, index, (LPARAM)text);
  char path[261];
  // The limit is 260, the size of designName, although the buffer has one byte more. A path that
  // does not fit becomes empty instead of being cut to another file's name.
  if (!JoinPath(path, 260, folder, text)) path[0] = 0;
  lstrcpynA(designName, path, 260);
  lstrcpynA(picture->selected, path, sizeof picture->selected);
}

// Answers the index of the entry found or added, or -1 on failure. The same file name may be
// listed several times for different folders, so the name alone does not settle a match.
int AddFileEntry(HWND box, int combo, LPCSTR file, LPCSTR folder) {
  char full[MAX_PATH + 1];
  LPSTR part = nullptr;
  DWORD length = GetFullPathNameA(file, sizeof full, full, &part);
  if (!length || length >= sizeof full) return -1;
  LPSTR copy = CopyString(full);
  if (!copy) return -1;
  LPCSTR name = FileNamePart(full);
  size_t folderLength = FolderLength(full);
  int first = -1, index = -1;
  for (;;) {
    // The search starts after `index` and wraps at the end of the list. With hits at 2 and 5 it
    // yields 2, 5, then 2 again, and the test for `first` ends the loop.
    int found = static_cast<int>(
        BoxMessage(box, combo, CB_FINDSTRING, LB_FINDSTRING, (WPARAM)index, (LPARAM)name));
    if (found < 0 || found == first || (first >= 0 && found <= index)) break;
    if (first < 0) first = found;
    index = found;
    LRESULT data = BoxMessage(box, combo, CB_GETITEMDATA, LB_GETITEMDATA, found, 0);
    // An entry with data is compared by its full path. One without data stands for a file in
    // `folder`, so there the folders are compared, lengths first.
    bool match = data && data != CB_ERR
                     ? lstrcmpiA(reinterpret_cast<LPCSTR>(data), full) == 0
                     : strlen(folder) == folderLength && SameFolder(folder, full);
    if (match) {
      kqFree(copy);
      return found;
    }
  }
  int added = static_cast<int>(BoxMessage(box, combo, CB_ADDSTRING, LB_ADDSTRING, 0, (LPARAM)name));
  // Both CB_ERR and CB_ERRSPACE are negative. The copy has no owner yet and must be freed here.
  if (added < 0) {
    kqFree(copy);
    return -1;
  }
  // From here the box's item data owns the copy, and ClearBoxStrings frees it.
  BoxMessage(box, combo, CB_SETITEMDATA, LB_SETITEMDATA, added, (LPARAM)copy);
  return added;
}

void BrowseStart(HWND combo, int index, int first, const PreviewPicture* picture, LPCSTR folder,
                 LPCSTR sysFolder, LPSTR name, LPSTR initialFolder) {
  name[0] = 0;
  lstrcpynA(initialFolder, folder, MAX_PATH);
  // A fixed entry, or -1 for no selection, leaves the name empty and starts in the design's
  // folder.
  if (index < first) return;
  char text[MAX_PATH] = "";
  if (SendMessageA(combo, CB_GETLBTEXTLEN, index, 0) < (LRESULT)sizeof text)
    SendMessageA(combo, CB_GETLBTEXT, index, (LPARAM)text);
  lstrcpynA(name, text, MAX_PATH);
  LRESULT data = SendMessageA(combo, CB_GETITEMDATA, index, 0);
  if (!data || data == CB_ERR) return;
  LPCSTR path = reinterpret_cast<LPCSTR>(data);
  if (picture->tempName[0] && lstrcmpiA(path, picture->tempName) == 0) {
    // The temporary copy's own folder would mean nothing to the user, so browsing starts in
    // sysFolder, with the entry's text still proposed as the name.
    lstrcpynA(initialFolder, sysFolder, MAX_PATH);
    return;
  }
  size_t length = FolderLength(path);
  // lstrcpynA counts the terminator, hence the + 1: for "C:\a\b.bmp" the folder length is 5, and
  // "C:\a\" is copied with its separator.
  if (length < MAX_PATH) lstrcpynA(initialFolder, path, static_cast<int>(length) + 1);
}

HWND PageOfKind(HWND page, int kind) {
  HWND found = nullptr;
  // The answer comes back through the pointer in lParam. `found` stays null if nothing fills it
  // in.
  kqSendOwner(page, DSM_GETPAGE, kind, (LPARAM)&found);
  return found;
}

void* OpenDesignPage(HWND page, LPARAM lParam, int size) {
  auto* param = reinterpret_cast<const DesignPageParam*>(lParam);
  void* state = nullptr;
  if (!param || !kqAlloc(nullptr, size, &state)) {
    DestroyWindow(page);
    return nullptr;
  }
  *static_cast<DesignPageParam*>(state) = *param;
  // The state must begin with a DesignPageParam, and `size` must cover at least that record.
  // CloseDesignPage later frees this pointer.
  SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
  return state;
}

INT_PTR FinishDesignPage(HWND page, const DesignPageParam* param) {
  SendMessageA(page, DSM_RELOADPAGES, 1, 0);
  if (param->focusSlot && *param->focusSlot) SetFocus(*param->focusSlot);
  // FALSE tells the dialog manager not to set the default focus, which would undo the SetFocus
  // above.
  return FALSE;
}

BOOL RefusePreviewMenu(HWND page, const NMHDR* header) {
  if (header->idFrom != IDC_PAGE_PREVIEW || header->code != (UINT)OVN_CONTEXTMENU) return FALSE;
  // A dialog procedure returns a notification's result through DWLP_MSGRESULT. The TRUE below only
  // says that the message was handled.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
  return TRUE;
}

void CloseDesignPage(HWND page, void* state) {
  // At WM_DESTROY the child controls still exist, so the list can still hand over its item data.
  // Later the strings could no longer be reached.
  ClearBoxStrings(GetDlgItem(page, IDC_PAGE_PICTURE), 1);
  kqFree(state);
  SetWindowLongPtrA(page, DWLP_USER, 0);
}

int AskDesignPicture(HWND page, const FrameDesign& d, LPCSTR title, INT* filterIndex, LPSTR name,
                     DWORD nameSize, LPCSTR folder) {
  ImageFileRequest request = {};
  request.size = IMAGEFILEREQUEST_SIZE;
  request.owner = page;
  request.typeCount = d.typeCount;
  request.types = const_cast<INT*>(d.types);
  request.filterIndex = *filterIndex;
  request.file = name;
  request.fileSize = nameSize;
  request.initialFolder = folder;
  request.title = title;
  request.flags = 0x8180C;
  // On cancel the caller's filter index keeps its value, since it is written back only after a
  // choice.
  if (!RunImageFileDialog(&request, 0)) return 0;
  *filterIndex = request.filterIndex;
  return 1;
}

void BrowseBackPicture(HWND page, const FrameDesign& d, const PreviewPicture* back, int otherKind) {
  // Static, so the last chosen filter is shared by the pages that call this and outlives them.
  static INT filterIndex = 0;
  HWND combo = GetDlgItem(page, IDC_PAGE_PICTURE);
  const int index = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  char name[MAX_PATH + 1], folder[MAX_PATH + 1];
  BrowseStart(combo, index, 1, back, d.ImagePath, d.sysFolder, name, folder);
  if (!AskDesignPicture(page, d, "アルバム台紙の選択", &filterIndex, name, sizeof name, folder))
    return;
  // Stays -1 if the page reports no entry, and the selection is then left alone. The other page's
  // list gets the file too, but its index is not needed.
  int added = -1;
  SendMessageA(page, DPM_ADDFILE, (WPARAM)name, (LPARAM)&added);
  if (HWND other = PageOfKind(page, otherKind)) SendMessageA(other, DPM_ADDFILE, (WPARAM)name, 0);
  if (added < 0) return;
  SendMessageA(combo, CB_SETCURSEL, added, 0);
  // CB_SETCURSEL sends no selection notification, so the page is sent the command itself to make
  // it act on the new entry.
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_PAGE_PICTURE, 0), (LPARAM)combo);
}

void PreparePreview(HWND preview, HWND owner) {
  HPALETTE palette = reinterpret_cast<HPALETTE>(kqSendMessage(owner, OVM_GETPALETTE, 0, 0));
  if (palette) SendMessageA(preview, OVM_SETPALETTE, 0, (LPARAM)palette);
  SendMessageA(preview, OVM_ENABLEESCAPE, 0, 0);
}

void ShowOnePicture(HWND view, DWORD viewFlags, int cellsPerLine) {
  RECT client;
  GetClientRect(view, &client);
  OverviewDesign look = {};
  look.size = OVERVIEWDESIGN_SIZE;
  // The control's present design is read first, so that fields not set below keep their values.
  SendMessageA(view, OVM_GETDESIGN, 0, (LPARAM)&look);
  look.viewFlags = viewFlags;
  look.frameKind = 2;
  look.frameFile[0] = 0;
  if (cellsPerLine) look.cellsPerLine = cellsPerLine;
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

void SetSampleItem(HWND preview, const FrameDesign* design, DWORD mask) {
  char path[MAX_PATH + 1];
  // Nothing is sent when the joined path is too long. `path` and `info` are locals, valid only
  // during the synchronous send.
  if (!JoinPath(path, sizeof path, design->sysFolder, design->SplashFile)) return;
  OverviewItemInfo info = {};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = mask;
  info.path = path;
  SendMessageA(preview, OVM_SETITEM, 0, (LPARAM)&info);
}

void RefreshDesignPreview(HWND page, HWND preview, const FrameDesign* design) {
  LONG style = GetWindowLongA(preview, GWL_STYLE);
  // Only the bits of 0x115 are taken from the design. The preview's other window styles stay as
  // they are.
  SetWindowLongA(preview, GWL_STYLE, (style & ~0x115) | (design->Style & 0x115));
  SendMessageA(preview, OVM_SETFILTER, design->Filter, 0);
  OverviewDesign look = design->design;
  RECT client;
  GetClientRect(preview, &client);
  // Centres the one cell: a client width of 300 and a frame of 200 give a left margin of 50. A
  // frame of 400 would give -50, which is raised to 0. `look` is a copy, so the design's own
  // margins do not change.
  look.margins.left = (client.right - look.frameWidth) / 2;
  look.margins.top = (client.bottom - look.frameHeight) / 2;
  if (look.margins.left < 0) look.margins.left = 0;
  if (look.margins.top < 0) look.margins.top = 0;
  look.margins.right = look.margins.bottom = 0;
  char* backName = nullptr;
  char* frameName = nullptr;
  kqSendMessage(page, DSM_GETPICTURENAMES, (WPARAM)&backName, (LPARAM)&frameName);
  lstrcpynA(look.backPictureFile, backName ? backName : "", sizeof look.backPictureFile);
  lstrcpynA(look.frameFile, frameName ? frameName : "", sizeof look.frameFile);
  // Keeps the low 16 bits and replaces the upper ones with 0x10000: 0x30005 becomes 0x10005.
  look.viewFlags = (look.viewFlags & 0xFFFF) | 0x10000;
  OverviewDesign shown = {};
  shown.size = OVERVIEWDESIGN_SIZE;
  // Must be read before OVM_SETDESIGN, or the comparison below would see the new sizes on both
  // sides. The sample item is set again only when the thumbnail size changes.
  SendMessageA(preview, OVM_GETDESIGN, 0, (LPARAM)&shown);
  SendMessageA(preview, OVM_SETDESIGN, 0, (LPARAM)&look);
  if (shown.thumbWidth != look.thumbWidth || shown.thumbHeight != look.thumbHeight)
    SetSampleItem(preview, design, 0x4C);
}

HWND LinkedView(HWND frame) {
  return reinterpret_cast<HWND>(kqSendMessage(frame, OVM_GETLINKEDVIEW, 0, 0));
}

void ShowContextHelp(const HELPINFO* info) {
  LPCSTR topic = IPI_GetHelpTopic();
  // A context id of 0 means the control has no help, so no popup is opened.
  if (!topic || !topic[0] || !info || !info->dwContextId) return;
  WinHelpA(static_cast<HWND>(info->hItemHandle), topic, HELP_CONTEXTPOPUP, info->dwContextId);
}

int ForwardWheel(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* answer) {
  // The registered message of older wheel drivers. Its number is set at run time, so it is fetched
  // once and kept.
  static UINT wheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  if (message != WM_MOUSEWHEEL && message != wheel) return 0;
  HWND focus = GetFocus();
  // Sending to the dialog itself would bring the message straight back here. With 0 the caller
  // goes on with its own handling, and `*answer` is not set.
  if (!focus || focus == dialog) return 0;
  *answer = SendMessageA(focus, message, wParam, lParam);
  return 1;
}

void EnableItem(HWND dialog, int id, BOOL enable) { EnableWindow(GetDlgItem(dialog, id), enable); }
