// The file page of the property sheet: the shown item's image facts, its folder, file name,
// image number, file size and times, and (in a caller's template) the cursor hot spot.
// Changes of the folder, file, image number and hot spot go into the item's pending copy.
#include <string.h>

#include <string>

#include "appcore.h"
#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "propsheet.h"
#include "uikit.h"

namespace {

// The process-wide folders and filter index of the two buttons.
char g_browseFolder[MAX_PATH + 1] = "";
char g_openFolder[MAX_PATH + 1] = "";
// Goes to the file dialog as request.options and is read back even after a cancel, so the choice
// lasts until the next call.
DWORD g_openFilter = 0;

using FolderBrowseProc = int (*)(HWND, LPCSTR, LPCSTR, LPSTR);

// Returns null for a page of another kind or one without a record, which FilePageProc relies on to
// ignore early messages.
PageRecord* FileOf(HWND page) {
  PageRecord* r = PageRecordOf(page);
  return r && r->kind == PROPPAGE_FILE ? r : nullptr;
}

// Works on r->itemIndex, so that has to be set before the call. The result may be null, and
// callers fetch it anew after an edit instead of keeping the pointer.
OverviewItem* WorkItem(PageRecord* r) {
  return reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(r->page, PPM_GETWORKITEM, static_cast<WPARAM>(r->itemIndex), 0));
}

void Enable(HWND page, int first, int last, bool on) {
  for (int id = first; id <= last; ++id) EnableWindow(GetDlgItem(page, id), on);
}

void SetNumber(HWND page, int id, int value) {
  char text[16];
  wsprintfA(text, "%d", value);
  ShowText(page, id, text);
}

// The folder part (with its trailing backslash) of the item's path.
std::string FolderOf(const OverviewItem* item) {
  if (!item->path) return "";
  // name points into the path's own buffer, so the difference is the folder's length: for
  // C:\a\b.jpg it is 5, giving "C:\a\". Without a name the folder is empty.
  return std::string(item->path, item->name ? static_cast<size_t>(item->name - item->path) : 0);
}

// On success GetFullPathNameA returns the length without the NUL; when the buffer is too small it
// returns the size needed. Both 0 and n >= size therefore mean that nothing usable was written,
// and the path comes back as given.
std::string Absolute(const std::string& path, size_t size) {
  std::string out(size, '\0');
  const DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(size), out.data(), nullptr);
  if (!n || n >= size) return path;
  out.resize(n);
  return out;
}

// The hot spot controls are optional in the template; the presence of control 10410 decides
// whether ShowHotSpot does anything.
bool HasHotSpot(HWND page) { return GetDlgItem(page, 10410) != nullptr; }

// Two sets of controls share the place: 10280 and 10281 show the values on a read-only sheet,
// 10282 to 10285 are the edit fields with their up-down controls. An item without ext shows 0, 0.
void ShowHotSpot(PageRecord* r, const OverviewItem* item) {
  HWND page = r->page;
  if (!HasHotSpot(page)) return;
  const bool readOnly = r->state->readOnly;
  for (int id : {10280, 10281}) ShowWindow(GetDlgItem(page, id), readOnly ? SW_SHOW : SW_HIDE);
  for (int id = 10282; id <= 10285; ++id)
    ShowWindow(GetDlgItem(page, id), readOnly ? SW_HIDE : SW_SHOW);
  for (int id : {410, 411}) EnableWindow(GetDlgItem(page, id), item != nullptr);
  Enable(page, 10280, 10285, item != nullptr);
  if (!item) {
    for (int id = 10280; id <= 10283; ++id) ShowText(page, id, "");
    return;
  }
  const int x = item->ext ? item->ext->hotX : 0, y = item->ext ? item->ext->hotY : 0;
  if (readOnly) {
    SetNumber(page, 10280, x);
    SetNumber(page, 10281, y);
  } else {
    // The highest coordinate is one less than the size: a width of 32 gives 0 to 31. An unknown
    // size gives the range 0 to 0.
    SendDlgItemMessageA(page, 10284, UDM_SETRANGE32, 0,
                        item->imageWidth > 0 ? item->imageWidth - 1 : 0);
    SendDlgItemMessageA(page, 10285, UDM_SETRANGE32, 0,
                        item->imageHeight > 0 ? item->imageHeight - 1 : 0);
    SetNumber(page, 10282, x);
    SetNumber(page, 10283, y);
  }
}

void ShowItem(PageRecord* r, WPARAM wParam) {
  HWND page = r->page;
  PropertySheetState* state = r->state;
  const int index = static_cast<int>(wParam);
  // Fetched with the old itemIndex, so this pointer serves only the test below and is not used for
  // the new item.
  OverviewItem* shown = WorkItem(r);
  // Comparing shownIndex too makes the page refill when the item under the same index is no longer
  // the one last shown there.
  if (shown && r->itemIndex == index && shown->shownIndex == index) return;
  r->itemIndex = index;
  // Marks that the controls are being filled by the page and not by the user. Each way out below
  // has to clear it again.
  r->showing = 1;
  if (CallPageHook(r, PPM_SHOWITEM, wParam, 0)) {
    r->showing = 0;
    return;
  }
  // The control's error mode is switched only around the thumbnail load; the returned value is
  // sent back afterwards to restore it.
  const LRESULT mode = kqSendMsg(state->control, OVM_SETERRORMODE, 1, 0);
  kqSendMsg(state->control, OVM_LOADITEMTHUMB, wParam, 0);
  kqSendMsg(state->control, OVM_SETERRORMODE, static_cast<WPARAM>(mode), 0);
  // Asked for after the load and with the new index, so the facts shown below are those of the
  // loaded item.
  OverviewItem* item = WorkItem(r);
  const bool readOnly = state->readOnly;
  ShowHotSpot(r, item);
  if (!item) {
    Enable(page, 10260, 10263, false);
    Enable(page, 10270, 10276, false);
    Enable(page, 10400, 10409, false);
    for (int id = 10260; id <= 10263; ++id) ShowText(page, id, "");
    for (int id = 10270; id <= 10276; ++id) ShowText(page, id, "");
    r->showing = 0;
    return;
  }
  char text[MAX_PATH + 64];
  const char* type = kqImage_GetImageTypeNameEx(
      item->imageType, item->containerType, item->ext ? static_cast<int>(item->ext->kind) : 0, 0);
  ShowText(page, 10260, type ? type : "");
  EnableWindow(GetDlgItem(page, 10260), type != nullptr);
  EnableWindow(GetDlgItem(page, 10400), type != nullptr);
  // Takes the height before the width, in the order of the text. The line is blank and its label
  // disabled only if both are 0.
  auto sizeText = [&](int id, int label, int height, int width) {
    const bool any = height || width;
    if (any) wsprintfA(text, "縦= %dﾋﾟｸｾﾙ, 横= %dﾋﾟｸｾﾙ", height, width);
    ShowText(page, id, any ? text : "");
    EnableWindow(GetDlgItem(page, id), any);
    EnableWindow(GetDlgItem(page, label), any);
  };
  sizeText(10261, 10401, item->imageHeight, item->imageWidth);
  if (item->thumbBits) wsprintfA(text, "%d ﾋﾞｯﾄ", item->thumbBits);
  ShowText(page, 10262, item->thumbBits ? text : "");
  EnableWindow(GetDlgItem(page, 10262), item->thumbBits != 0);
  EnableWindow(GetDlgItem(page, 10402), item->thumbBits != 0);
  int width = 0, height = 0;
  ItemThumbSize(state->control, index, &width, &height);
  sizeText(10263, 10403, height, width);

  SendDlgItemMessageA(page, 10271, EM_SETREADONLY, TRUE, 0);
  SendDlgItemMessageA(page, 10276, EM_SETREADONLY, TRUE, 0);
  SendDlgItemMessageA(page, 10272, EM_SETREADONLY, readOnly, 0);
  Enable(page, 10404, 10406, true);
  ShowWindow(GetDlgItem(page, 10270), readOnly ? SW_HIDE : SW_SHOW);
  EnableWindow(GetDlgItem(page, 10270), !readOnly);
  ShowWindow(GetDlgItem(page, 10276), readOnly ? SW_SHOW : SW_HIDE);
  EnableWindow(GetDlgItem(page, 10276), readOnly);
  // This range includes 10270, which the next line has to disable again on a read-only sheet,
  // where 10276 stands in for it.
  Enable(page, 10270, 10272, true);
  if (readOnly) EnableWindow(GetDlgItem(page, 10270), FALSE);
  EnableWindow(GetDlgItem(page, 10405), !readOnly);
  EnableWindow(GetDlgItem(page, 10406), !readOnly);
  // Stored from 0 but shown from 1; NumberChanged takes the 1 off again.
  SetNumber(page, 10272, item->imageIndex + 1);
  // With state->folder set, the folder and name fields are not filled here, and Create puts the
  // focus on the image number instead.
  if (!state->folder) {
    if (item->path) {
      const std::string full = Absolute(item->path, 261);
      const char* name = full.c_str();
      // Steps by characters, because the second byte of a Shift-JIS character can have the value
      // of a backslash. The p[1] test keeps a lone lead byte at the end from carrying the walk
      // past the NUL. C:\pics\a.jpg gives the name "a.jpg" and the folder "C:\pics\".
      for (const char* p = name; *p; p += IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] ? 2 : 1)
        if (*p == '\\') name = p + 1;
      const std::string folder(full.c_str(), static_cast<size_t>(name - full.c_str()));
      ShowText(page, 10271, name);
      ShowText(page, 10270, folder.c_str());
      ShowText(page, 10276, folder.c_str());
    } else {
      for (int id : {10270, 10271, 10276}) ShowText(page, id, "");
    }
  }
  static const BY_HANDLE_FILE_INFORMATION kNone{};
  // A file record of nothing but zero bytes counts as not known, so the size and time fields are
  // disabled instead of showing zero values.
  const bool info = item->name && memcmp(&item->fileInfo, &kNone, sizeof kNone) != 0;
  Enable(page, 10273, 10275, info);
  Enable(page, 10407, 10409, info);
  if (info) {
    FormatByteSize(item->fileInfo.nFileSizeLow, text);
    ShowText(page, 10273, text);
    FormatLocalFileTime(item->fileInfo.ftCreationTime, true, text);
    ShowText(page, 10274, text);
    FormatLocalFileTime(item->fileInfo.ftLastWriteTime, true, text);
    ShowText(page, 10275, text);
  } else {
    for (int id = 10273; id <= 10275; ++id) ShowText(page, id, "");
  }
  r->showing = 0;
}

// ReplaceText gets the address of the path pointer and may change it, so name has to be computed
// again from the offset afterwards. path, nameOffset and name must stay in step, since FolderOf
// subtracts one pointer from the other.
void SetPath(OverviewItem* copy, const std::string& path, size_t nameOffset) {
  ReplaceText(&copy->path, &copy->pathLength, path);
  copy->nameOffset = static_cast<DWORD>(copy->path ? nameOffset : 0);
  copy->name = copy->path ? copy->path + copy->nameOffset : nullptr;
}

// The new path for a folder text: the folder (absolute, with a trailing backslash) followed
// by the item's file name.
void FolderChanged(PageRecord* r, const std::string& typed) {
  OverviewItem* work = WorkItem(r);
  if (!work) return;
  // Copied, so that it does not depend on the item's buffer while the path is replaced below.
  const std::string name = work->name ? work->name : "";
  std::string path;
  size_t offset = 0;
  if (!typed.empty()) {
    std::string folder = Absolute(CutOnCharBoundary(typed, 260), 520);
    // Ends at the start of the last character, so a two-byte character whose second byte equals a
    // backslash is not taken for a separator. "C:\pics" becomes "C:\pics\" with offset 8, and the
    // name "a.jpg" is put behind it.
    const char* last = nullptr;
    for (const char* p = folder.c_str(); *p;
         p += IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] ? 2 : 1)
      last = p;
    if (!last || *last != '\\') folder += '\\';
    offset = folder.size();
    path = folder + name;
  } else if (!name.empty()) {
    // With the folder text emptied, the bare name is resolved against the current directory, and
    // the offset is set behind the last backslash found.
    path = Absolute(name, 520);
    const char* base = path.c_str();
    for (const char* p = base; *p; p += IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] ? 2 : 1)
      if (*p == '\\') offset = static_cast<size_t>(p + 1 - base);
  }
  // The first function tells whether an item differs from the new value, the second writes it into
  // the copy. The comparison ignores case, so a path that differs only in capitals counts as
  // unchanged.
  RecordEdit(
      r, r->itemIndex,
      [&](const OverviewItem* item) {
        return lstrcmpiA(path.c_str(), item->path ? item->path : "") != 0;
      },
      [&](OverviewItem* copy) { SetPath(copy, path, offset); });
}

// Keeps the folder as it is and replaces what follows, so the folder's length is also the new name
// offset.
void NameChanged(PageRecord* r, const std::string& typed) {
  OverviewItem* work = WorkItem(r);
  if (!work) return;
  const std::string folder = FolderOf(work);
  const std::string path = folder + CutOnCharBoundary(typed, 260);
  RecordEdit(
      r, r->itemIndex,
      [&](const OverviewItem* item) {
        return lstrcmpiA(path.c_str(), item->path ? item->path : "") != 0;
      },
      [&](OverviewItem* copy) { SetPath(copy, path, folder.size()); });
}

void NumberChanged(PageRecord* r, const std::string& typed) {
  // Numbers below 1 count as 1, and the index stops at 0xFFFF because it is stored in a WORD: "0"
  // gives index 0, "5" gives 4, "70000" gives 65535.
  long long value = ParseDecimal(typed.c_str());
  if (value < 1) value = 1;
  const WORD index = static_cast<WORD>(value - 1 > 0xFFFF ? 0xFFFF : value - 1);
  RecordEdit(
      r, r->itemIndex, [&](const OverviewItem* item) { return item->imageIndex != index; },
      [&](OverviewItem* copy) { copy->imageIndex = index; });
}

// Typed hot-spot coordinates are clamped to the picture.
void HotSpotChanged(PageRecord* r, int id, const std::string& typed) {
  OverviewItem* work = WorkItem(r);
  if (!work || !work->ext) return;
  // With a width of 32 the limit is 31, so 40 becomes 31 and -5 becomes 0. An image size of 0
  // gives the limit -1, which the clamp below turns into 0.
  const int limit = (id == 10282 ? work->imageWidth : work->imageHeight) - 1;
  long long value = ParseDecimal(typed.c_str());
  value = value < 0 ? 0 : value > limit ? (limit < 0 ? 0 : limit) : value;
  const WORD spot = static_cast<WORD>(value);
  // One accessor serves both the comparison and the write, so they cannot pick different
  // coordinates. The const_cast below is only for reading.
  auto field = [id](OverviewItem* item) -> WORD& {
    return id == 10282 ? item->ext->hotX : item->ext->hotY;
  };
  RecordEdit(
      r, r->itemIndex,
      [&](const OverviewItem* item) {
        return !item->ext || field(const_cast<OverviewItem*>(item)) != spot;
      },
      [&](OverviewItem* copy) {
        if (copy->ext) field(copy) = spot;
      });
}

void AddToFolderList(HWND page, const char* folder) {
  HWND box = GetDlgItem(page, 10270);
  if (box && *folder &&
      SendMessageA(box, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(folder)) ==
          CB_ERR)
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder));
}

// The text has to be in the box first: the message sent next leads through Command to
// FolderChanged, which reads it from there. Code 0 stands for a change made by the program.
// SendMessageA returns only after the edit has been handled.
void PutFolder(PageRecord* r, const char* folder) {
  HWND page = r->page;
  SetDlgItemTextA(page, 10270, folder);
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(10270, 0),
               reinterpret_cast<LPARAM>(GetDlgItem(page, 10270)));
  AddToFolderList(page, folder);
}

void BrowseFolder(PageRecord* r) {
  OverviewItem* work = WorkItem(r);
  auto browse =
      reinterpret_cast<FolderBrowseProc>(PfFindSiblingProc("folderpicker", "kqFolderBrowse"));
  // The folder picker is looked up at run time; without it the button does nothing.
  if (!browse) return;
  // An item with a path sets the starting folder; otherwise the folder of the last choice is kept.
  if (work && work->path) {
    std::string folder = FolderOf(work);
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    lstrcpynA(g_browseFolder, folder.c_str(), sizeof g_browseFolder);
  }
  char result[MAX_PATH + 1] = {};
  if (browse(r->page, "ﾌｫﾙﾀﾞを選択して下さい。", g_browseFolder, result) != 1) return;
  kqModifyFolder(result, 1);
  lstrcpynA(g_browseFolder, result, sizeof g_browseFolder);
  PutFolder(r, result);
}

void BrowseFile(PageRecord* r) {
  OverviewItem* work = WorkItem(r);
  auto open = reinterpret_cast<ImageFileDialogProc>(PictureDialogsProc("kqImage_GetOpenFileName"));
  if (!work || !open) return;
  HWND control = r->state->control;
  INT types[30] = {};
  const int count =
      static_cast<int>(kqSendMsg(control, OVM_GETIMAGETYPES, 30, reinterpret_cast<LPARAM>(types)));
  char file[520] = {}, title[261] = {};
  if (work->path) lstrcpynA(file, Absolute(work->path, 520).c_str(), sizeof file);
  LPSTR part = nullptr;  // the name part, found by characters
  kqGetFullPathName(file, nullptr, 0, nullptr, &part);
  const std::string folder(file, part ? static_cast<size_t>(part - file) : 0);
  if (!folder.empty()) lstrcpynA(g_openFolder, folder.c_str(), sizeof g_openFolder);
  ImageFileDialogRequest request{};
  request.size = 76;
  request.owner = r->page;
  // Kept between 0 and 30, so the dialog is not told of more entries than types holds.
  request.typeCount = count < 0 ? 0 : count > 30 ? 30 : count;
  request.types = types;
  request.file = file;
  request.fileSize = sizeof file;
  request.title = title;
  request.titleSize = sizeof title;
  request.initialFolder = g_openFolder;
  request.flags = 0x8180C;
  request.options = g_openFilter;
  const int chosen = open(&request);
  g_openFilter = request.options;
  if (!chosen) return;
  const LRESULT type = kqSendMsg(control, OVM_GETFILEIMAGETYPE, reinterpret_cast<WPARAM>(file), 0);
  // A file whose image type the control does not report is dropped here, before anything has been
  // changed.
  if (type <= 0) return;
  // The container type goes first where there is one; the image type is compared only without it.
  const int current = work->containerType ? work->containerType : work->imageType;
  const bool same = type == current && work->path && lstrcmpiA(file, work->path) == 0;
  OverviewItem* pending = reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(r->page, PPM_GETEDITCOPY, static_cast<WPARAM>(r->itemIndex), 0));
  // Choosing the present file again is no change, unless a pending copy exists; then the choice
  // still goes through the fields below.
  if (!pending && same) return;
  if (!pending)
    kqImageOverView_PropertyMsg(r->page, PPM_MAKEEDITCOPY, static_cast<WPARAM>(r->itemIndex), 0);
  SendMessageA(r->state->sheet, PPM_CHANGED, 0, 0);
  const char* name = file;
  for (const char* p = file; *p; p += IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] ? 2 : 1)
    if (*p == '\\') name = p + 1;
  const std::string chosenFolder(file, static_cast<size_t>(name - file));
  // The two parts go through the normal edit path one after the other. From C:\a\x.jpg to
  // D:\b\y.jpg the name makes it C:\a\y.jpg, and PutFolder then makes it D:\b\y.jpg.
  SetDlgItemTextA(r->page, 10271, name);
  SendMessageA(r->page, WM_COMMAND, MAKEWPARAM(10271, 0), 0);
  PutFolder(r, chosenFolder.c_str());
}

std::string TextOf(HWND page, int id) {
  char text[1024] = {};
  GetDlgItemTextA(page, id, text, sizeof text);
  return text;
}

void Command(PageRecord* r, WPARAM wParam) {
  HWND page = r->page;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  // Code 0 is what PutFolder and BrowseFile send themselves, so their changes take the same way as
  // typing.
  const bool change = code == EN_CHANGE || code == EN_UPDATE || code == 0;
  switch (id) {
    case 10270:
      if (code == CBN_SETFOCUS) SetPageFocus(r, GetDlgItem(page, id));
      if ((code == CBN_EDITCHANGE || code == CBN_SELCHANGE || code == 0) && PageMayEdit(r))
        FolderChanged(r, ComboText(GetDlgItem(page, id), code == CBN_SELCHANGE));
      break;
    // The read-only twin of 10270 can take the focus but has no edit to record.
    case 10276:
      if (code == EN_SETFOCUS) SetPageFocus(r, GetDlgItem(page, id));
      break;
    case 10271:
    case 10272:
      if (code == EN_SETFOCUS) SetPageFocus(r, GetDlgItem(page, id));
      if (change && PageMayEdit(r))
        (id == 10271 ? NameChanged : NumberChanged)(r, TextOf(page, id));
      break;
    case 10282:
    case 10283:
      if (change && PageMayEdit(r)) HotSpotChanged(r, id, TextOf(page, id));
      break;
    case 10405:
      if (code == BN_CLICKED) BrowseFolder(r);
      break;
    case 10406:
      if (code == BN_CLICKED) BrowseFile(r);
      break;
  }
}

void Create(HWND page, LPARAM init) {
  for (int id : {10270, 10276, 10271})
    SendDlgItemMessageA(page, id, id == 10270 ? CB_LIMITTEXT : EM_LIMITTEXT, 256, 0);
  PageRecord* r = MakePageRecord(page, init, sizeof(PageRecord));
  if (!r) return;
  // Sent only once the record exists, because FilePageProc ignores the message without one.
  SendMessageA(page, PPM_SHOWITEM, static_cast<WPARAM>(r->state->currentItem), 0);
  FinishPageInit(r, init, GetDlgItem(page, r->state->folder ? 10272 : 10270), true);
}

}  // namespace

INT_PTR CALLBACK FilePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    Create(page, lParam);
    return FALSE;
  }
  PageRecord* r = FileOf(page);
  if (!r) return FALSE;
  if (message == PPM_SHOWITEM) {
    ShowItem(r, wParam);
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    GenericPageProc(page, message, wParam, lParam);
    // GenericPageProc sees the command first; a nonzero result left in DWLP_MSGRESULT means it is
    // dealt with, and the page's own handling is skipped.
    if (!GetWindowLongPtrA(page, DWLP_MSGRESULT)) Command(r, wParam);
    return TRUE;
  }
  return GenericPageProc(page, message, wParam, lParam);
}
