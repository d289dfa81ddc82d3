// Command state of the control: whether a command can run now (OVM_QUERYCOMMAND, with the
// open-with item of the menus), the context menu that fits the control, the modeless dialogs'
// keyboard messages, and the small registries kept for the host (double-click command, child
// titles and windows, attached window, user value, viewer windows).
#include <string.h>

#include <string>

#include "albumdoc.h"
#include "basekit.h"
#include "cmdstate.h"
#include "commands.h"
#include "core.h"
#include "dispatch.h"
#include "input.h"
#include "paint_internal.h"
#include "platform/associations.h"
#include "uikit.h"

namespace {

// Decides whether a command can run in stages: a busy control or an option of the active lock
// answers 0, and otherwise the command's own rule looks at the selection, the item count, the
// styles and the answers to messages sent to the control. The query handler carries the result
// over to the menu it was given, as an enabled or grayed item and, for the open item, as text and
// icon. The other handlers mostly read or swap fields of the control record; the viewer lists need
// more care, because they can change while they are being walked.
constexpr int kPathBuffer = 261;

using ovpaint::Send;

// Opening, saving, adding, deleting and pasting are refused while this is true; find, sort and the
// slide show do not ask for it.
bool FolderThreadRuns(HWND w) { return Send(w, OVM_GETWORKERTHREAD, 2) != 0; }
using albumdoc::ReadOnly;
// Reads the style copy in the control record, whereas the paste rule reads the window's own style.
bool FolderMode(const OverviewControl* c) { return (c->styleCopy & OVS_FOLDER) != 0; }
// A null pointer and an empty string both count as no folder.
bool HasFolder(const OverviewControl* c) { return c->workers.folder && c->workers.folder[0]; }
// The option word means something only while the flags are nonzero, so its readers here test this
// first.
bool LockOn(const OverviewControl* c) { return c->demoLock.flags != 0; }
bool Lock0x100(const OverviewControl* c) {
  return LockOn(c) && (c->demoLock.value & DEMOLOCK_NOPOPUP);
}
// Both ends belong to the range, so LockedOut depends on the numeric order of the ids: a command
// numbered between two ends falls under the option without being named.
bool Between(int id, int first, int last) { return id >= first && id <= last; }

// True when an option of the active lock disables the command, whatever the others say.
bool LockedOut(const OverviewControl* c, int id) {
  if (!LockOn(c)) return false;
  const WORD options = c->demoLock.value;
  // The low byte is compared as one number, while the two options further down are tested as bits,
  // so one lock can carry several of them.
  if ((options & 0xFF) == DEMOLOCK_NOEDIT) {
    if (Between(id, IDM_CLEARALBUM, IDM_DELETE) || id == IDM_REDO || id == IDM_CHANGEPATH ||
        id == IDM_THUMBSIZE || id == IDM_TWAININPUT || id == IDM_ADDCAMERAFILES ||
        id == IDM_DELETEWITHFILES || id == IDM_DELETEFILES || id == IDM_PASTE ||
        id == IDM_DEMOLOCK || (id == IDM_SORT && !FolderMode(c)))
      return true;
  }
  // An id this option does not list falls through, so the delete option still gets its say.
  if (options & DEMOLOCK_NOPOPUP) {
    if (id == IDM_OPENITEM || Between(id, IDM_FIND, IDM_ITEMLIST) ||
        Between(id, IDM_SLIDESHOW, IDM_ALBUM_SHOWVIEW) || id == IDM_FILTER ||
        Between(id, IDM_ABOUT, IDM_EXTRACTWATERMARK) || id == IDM_PROPERTIES ||
        id == IDM_OPENLINK || id == IDM_WALLPAPER || id == IDM_DEMOLOCK)
      return true;
  }
  if (options & DEMOLOCK_NODELETE)
    return id == IDM_DELETE || id == IDM_DELETEWITHFILES || id == IDM_DELETEFILES;
  return false;
}

// The target item of a command's kind and its path of that kind; -1 when either is missing.
int TargetWithPath(HWND w, int kind, char (&path)[kPathBuffer]) {
  // The same kind goes into both messages, so the item and the path asked for belong together.
  const int target = static_cast<int>(Send(w, OVM_GETTARGETITEM, static_cast<WPARAM>(kind)));
  if (target < 0) return -1;
  ItemTextRequest request{target, kPathBuffer, path};
  // A zero answer means the item has no path of this kind; the caller then gets -1 although an
  // item was targeted.
  return Send(w, OVM_GETITEMPATH, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(&request))
             ? target
             : -1;
}

// Commands without a case, such as IDM_PRINT, use kind 0. OnQueryCommand passes the 1 of
// IDM_OPENITEM as a literal, so the two have to change together.
int OpenKind(int id) {
  switch (id) {
    case IDM_OPENITEM:
      return 1;
    case IDM_OPENLINK:
      return 2;
    case IDM_VIEWSLIDES:
      return 3;
    case IDM_EXTRACTWATERMARK:
      return 4;
    default:
      return 0;
  }
}

// The album window whose spreads the album commands step through: the control itself when it
// is an album page (it has a linked view), else the album window it serves; null for neither.
HWND SpreadWindow(const OverviewControl* c, HWND w) { return c->linkedView ? w : c->albumWindow; }

// An album window whose current spread holds all the items it can.
bool SpreadFull(HWND album) {
  // A null album ends the test before a message is sent. With room for 8 items, 8 on the spread
  // give true and 7 give false.
  return album && Send(album, OVM_ALBUM_GETITEMSPERSPREAD) ==
                      Send(album, OVM_ALBUM_GETSPREADITEMCOUNT, static_cast<WPARAM>(-1));
}

bool ClipboardHasFiles() {
  // The format test comes first, so the clipboard is opened only when it offers files. If another
  // window holds it open, the answer is false.
  if (!IsClipboardFormatAvailable(CF_HDROP) || !OpenClipboard(nullptr)) return false;
  UINT files = 0;
  // The handle stays the clipboard's property and is not freed here; index 0xFFFFFFFF makes
  // DragQueryFileA return the number of files.
  if (HANDLE drop = GetClipboardData(CF_HDROP))
    files = DragQueryFileA(static_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0);
  // Has to run on every path after a successful open, or other programs could not open the
  // clipboard.
  CloseClipboard();
  return files > 0;
}

// Hands on the scanner library's own number, which need not be 0 or 1; a function that is not
// found counts as 0.
int ScannerAnswer() {
  using Query = int (*)();
  auto query = reinterpret_cast<Query>(PfFindSiblingProc("scankit", "ScanKit_IsAvailable"));
  return query ? query() : 0;
}

// The drag menu's commands, shown after a drop onto the drop target.
int DragRule(OverviewControl* c, HWND w, int id) {
  HWND target = ovinput::DropTarget(c);
  // The window tests stand first, so the folder-thread message goes only to an existing overview
  // window of this process.
  if (c->selection.count <= 0 || !target || !IsWindow(target) || !ovinput::SameProcess(target) ||
      !ovinput::IsOverview(target) || ReadOnly(target) || FolderThreadRuns(target))
    return 0;
  const OverviewControl* t = LiveControl(target);
  if (!t || t->contentMode == OVMODE_GRIDALBUM) return 0;
  // The drop position counts as a place between items, so n itself is valid and means behind the
  // last one: with 5 items, 0 to 5 pass while -1 and 6 fail.
  const int p = c->dragValues[5];
  const int n = static_cast<int>(Send(target, OVM_GETITEMCOUNT));
  // A move also takes the items out of the source, so the source's folder thread and style count
  // here; a copy asks for neither.
  const bool moveAllowed = !FolderThreadRuns(w) && !(c->styleCopy & 0x80);
  const bool nextSpread = t->linkedView && SpreadFull(target);
  switch (id) {
    case IDM_MOVEHERE:
      return moveAllowed && p >= 0 && p <= n;
    case IDM_COPYHERE:
      return p >= 0 && p <= n;
    case IDM_MOVETOEND:
      return moveAllowed;
    case IDM_COPYTOEND:
      return 1;
    case IDM_MOVETONEXTSPREAD:
      return moveAllowed && nextSpread;
    // OwnRule sends only the six drag commands here; any other id would get this answer too.
    default:  // IDM_COPYTONEXTSPREAD
      return nextSpread;
  }
}

// The command's own rule, once neither the busy state nor the lock decided.
int OwnRule(OverviewControl* c, HWND w, int id) {
  const bool noThread = !FolderThreadRuns(w);
  const bool readOnly = ReadOnly(w);
  const bool selected = c->selection.count > 0;
  const bool items = c->itemCount > 0;
  const bool folder = FolderMode(c);
  switch (id) {
    case IDM_OPENALBUM:
    case IDM_CLEARALBUM:
      return noThread;
    case IDM_SAVEALBUM:
      // Saving needs a path to write to; IDM_SAVEALBUMAS below is also content with items that
      // have no album path yet.
      return noThread && !readOnly && Send(w, OVM_GETALBUMPATH) != 0;
    case IDM_SAVEALBUMAS:
      return noThread && (Send(w, OVM_GETALBUMPATH) != 0 || items);
    case IDM_ADDIMAGEFILES:
    case IDM_ADDCAMERAFILES:
      return noThread && !Send(w, OVM_GETBROWSEONLY) && c->contentMode != OVMODE_GRIDALBUM;
    case IDM_REPLACEITEM:
      return noThread && selected && !Send(w, OVM_GETBROWSEONLY);
    case IDM_REFRESHTHUMBS:
    case IDM_CHANGEPATH:
    case IDM_THUMBSIZE:
      return noThread && selected && !readOnly;
    case IDM_DELETE:
    case IDM_DELETEWITHFILES:
    case IDM_DELETEFILES:
      return noThread && selected && !readOnly &&
             !(LockOn(c) && (c->demoLock.value & DEMOLOCK_NODELETE));
    case IDM_COPYTHUMB:
      // Asks for a target only, not for a path, unlike the open and view commands below.
      return Send(w, OVM_GETTARGETITEM, 0) >= 0;
    case IDM_REDO:
      return Send(w, OVM_GETMODIFIED) != 0;
    case IDM_EXPORTTHUMBS:
    case IDM_FILTER:
    case 1041:
    case IDM_COPYFILES:
      return selected;
    case IDM_FIND:
      return !Lock0x100(c) && items && c->gridSelUnit == 0;
    case IDM_FINDNEXT:
    case IDM_FINDPREV:
      // Needs the condition of a search already made, on top of what IDM_FIND asks for.
      return !Lock0x100(c) && items && c->gridSelUnit == 0 && c->find.condition != nullptr;
    case IDM_SORT:
      // In folder mode even a read-only control can be sorted; otherwise sorting needs write
      // access.
      return !Lock0x100(c) && items && (folder || !readOnly);
    case IDM_ITEMLIST:
      return !Lock0x100(c);
    case IDM_EXPLORE:
    case IDM_SHELLFIND:
    case IDM_SLIDESHOWSETTINGS:
    case IDM_SCREENSAVER:
      return 1;
    case IDM_TWAINSELECT:
      return ScannerAnswer();
    case IDM_TWAININPUT:
      // The conditional operator keeps the scanner's number as it is; joining the tests with &&
      // would reduce it to 0 or 1.
      return noThread && !readOnly ? ScannerAnswer() : 0;
    case IDM_SLIDESHOW:
      // Only the value -2 makes the show depend on a selection; with other values, having items is
      // enough.
      return items && (c->slideShow.itemFrom != -2 || selected);
    case IDM_OPENITEM:
    case IDM_VIEWITEM:
    case IDM_VIEWITEMALT:
    case IDM_VIEWSLIDES:
    case IDM_PRINT:
    case IDM_EXTRACTWATERMARK:
    case IDM_OPENLINK: {
      if (Lock0x100(c)) return 0;
      char path[kPathBuffer] = "";
      // The path text is not used afterwards: what counts is that the target has a path of the
      // command's kind.
      const int target = TargetWithPath(w, OpenKind(id), path);
      if (target < 0) return 0;
      if (id != IDM_EXTRACTWATERMARK) return 1;
      // The index came back from a message, so it is checked against the item count before the
      // table is read.
      const OverviewItem* item = target < c->itemCount ? c->items[target] : nullptr;
      return item && item->hiddenFlags != 0 && item->hiddenFlags != -1;
    }
    case IDM_ALBUM_SHOWVIEW:
      return !Lock0x100(c) && SpreadWindow(c, w) != nullptr;
    case IDM_ALBUM_PREVSPREAD:
    case IDM_ALBUM_BACK3:
    case IDM_ALBUM_FIRSTSPREAD: {
      HWND album = SpreadWindow(c, w);
      // Spreads count from 0, so there is something before every spread but the first. The step of
      // three shares this rule and is already offered on spread 1.
      return album && Send(album, OVM_ALBUM_GETSPREAD) > 0;
    }
    case IDM_ALBUM_NEXTSPREAD:
    case IDM_ALBUM_FORWARD3:
    case IDM_ALBUM_LASTSPREAD: {
      HWND album = SpreadWindow(c, w);
      // With 4 spreads the last is number 3: on spread 2 the test is 2 < 3 and passes, on spread 3
      // it fails.
      return album && Send(album, OVM_ALBUM_GETSPREAD) < Send(album, OVM_ALBUM_GETSPREADCOUNT) - 1;
    }
    case IDM_ABOUT:
      return 0;
    case IDM_SELECTALL:
      return !(c->styleCopy & (0x200 | 0x8)) && items;
    case IDM_PROPERTIES:
      // An empty folder view has no properties to show, while an album has them even without
      // items.
      return !Lock0x100(c) && (!folder || items);
    case IDM_MOVEHERE:
    case IDM_MOVETOEND:
    case IDM_MOVETONEXTSPREAD:
    case IDM_COPYHERE:
    case IDM_COPYTOEND:
    case IDM_COPYTONEXTSPREAD:
      return DragRule(c, w, id);
    case IDM_WALLPAPER: {
      if (Lock0x100(c)) return 0;
      const int target = static_cast<int>(Send(w, OVM_GETTARGETITEM, 0));
      // Index, table entry and path are tested in this order because each test relies on the one
      // before it.
      return target >= 0 && target < c->itemCount && c->items[target] &&
             c->items[target]->path != nullptr;
    }
    case IDM_PASTE:
      // A folder view without a folder has nowhere to paste to. The clipboard is asked last, so it
      // is not opened when an earlier test already refuses.
      return noThread && !readOnly &&
             !((GetWindowLongA(w, GWL_STYLE) & OVS_FOLDER) && !HasFolder(c)) && ClipboardHasFiles();
    case IDM_DEMOLOCK:
      return !c->linkedView && !LockOn(c);
    case IDM_DEMOUNLOCK:
      return LockOn(c);
    case IDM_SORTBYNAME:
    case IDM_SORTBYSIZE:
    case IDM_SORTBYDATE:
    case IDM_SORTBYTYPE:
      return noThread && items && folder;
    case IDM_REFRESH:
      return folder && HasFolder(c);
    case IDM_COPYTOFOLDER:
    case IDM_MOVETOFOLDER:
      return noThread && folder && HasFolder(c) && !(c->styleCopy & 0x80) && selected;
    // Unknown ids count as runnable, so a new command that has a condition needs its own case
    // above.
    default:  // 1043-1049, 1071-1092 and every id outside the commands
      return 1;
  }
}

// ---- The open-with item ---------------------------------------------------------------------

MenuOwnerDraw* OpenItemRecord(HMENU menu) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  // Expects the item data of IDM_OPENITEM to be 0 or a MenuOwnerDraw record. Data of 0 comes back
  // as null, like a missing item, so the caller needs one test only.
  if (!GetMenuItemInfoA(menu, IDM_OPENITEM, FALSE, &info)) return nullptr;
  return reinterpret_cast<MenuOwnerDraw*>(info.dwItemData);
}

// The record's initial text lives in its owned spare block.
LPSTR& InitialText(MenuOwnerDraw* r) { return reinterpret_cast<LPSTR&>(r->reserved); }

void SetRecordText(MenuOwnerDraw* r, LPCSTR text) {
  if (r->text && strcmp(r->text, text) == 0) return;
  // The copy is made before the old text is freed, so without memory the item keeps the text it
  // had.
  if (LPSTR copy = CopyControlText(text)) {
    kqFree(r->text);
    r->text = copy;
  }
}

// The record owns its icon. Clearing the field prevents a second destroy and tells ShowOpenWith to
// load a new one.
void DropIcon(MenuOwnerDraw* r) {
  if (r->icon) DestroyIcon(r->icon);
  r->icon = nullptr;
}

void RestoreOpenItem(MenuOwnerDraw* r) {
  if (InitialText(r)) SetRecordText(r, InitialText(r));
  DropIcon(r);
}

// The item names the program that opens the path ("<program>で開く(&O)") with its icon: by the
// name its desktop entry gives it, as the file managers do, else by its file name. The
// program is what the layer has found already (menus never wait for the desktop's helpers):
// until it is found, the item keeps its first text.
void ShowOpenWith(OverviewControl* c, MenuOwnerDraw* r, LPCSTR path) {
  char program[MAX_PATH] = "", shown[MAX_PATH] = "";
  // Without a program the item goes back to its first text, so the name found for an earlier path
  // does not stay behind.
  if (!PfFindProgramNoWait(path, program, shown, sizeof shown) || !program[0]) {
    RestoreOpenItem(r);
    return;
  }
  // Without the saved first text the item could not be restored later, so it is left alone.
  if (!InitialText(r)) return;
  LPSTR name = nullptr;
  kqGetFullPathName(program, nullptr, 0, nullptr, &name);
  std::string text = std::string(shown[0] ? shown : name ? name : program) + "で開く";
  // Takes over the access key: a first text of "開く(&O)" gives the marker "&O" and so the ending
  // "(&O)". strnlen stays inside the string when the & is its last character.
  if (LPCSTR marker = kqStrChr(InitialText(r), '&'))
    text += "(" + std::string(marker, strnlen(marker, 2)) + ")";
  // Compares with the text still in the record, so it must run before SetRecordText below. An
  // unchanged text with an icon present skips loading the icon again.
  if (!r->icon || !r->text || text != r->text) {
    DropIcon(r);
    WORD index = 0;
    // LR_COPYDELETEORG deletes the extracted icon once it is copied, leaving the scaled copy as
    // the only one to destroy. If none is extracted, the field stays null and the next query tries
    // again.
    if (HICON icon = ExtractAssociatedIconA(c->resourceInstance, program, &index))
      r->icon = static_cast<HICON>(
          CopyImage(icon, IMAGE_ICON, r->imageWidth, r->imageHeight, LR_COPYDELETEORG));
  }
  SetRecordText(r, text.c_str());
}

LRESULT OnQueryCommand(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  const int id = static_cast<int>(wp);
  HMENU menu = reinterpret_cast<HMENU>(lp);
  MenuOwnerDraw* openItem = menu && id == IDM_OPENITEM ? OpenItemRecord(menu) : nullptr;
  // The first query saves the item's text before ShowOpenWith can replace it, even if the command
  // turns out to be refused.
  if (openItem && !InitialText(openItem) && openItem->text)
    InitialText(openItem) = CopyControlText(openItem->text);
  int result;
  if (Send(w, OVM_GETBUSY) || LockedOut(c, id))
    result = 0;
  else
    result = OwnRule(c, w, id);
  if (openItem) {
    char path[kPathBuffer] = "";
    if (result == 1 && TargetWithPath(w, 1, path) >= 0)
      ShowOpenWith(c, openItem, path);
    else
      RestoreOpenItem(openItem);
  }
  // A scanner answer other than 0 or 1 leaves the menu item as it is and is only returned.
  if (menu && (result == 0 || result == 1))
    EnableMenuItem(menu, static_cast<UINT>(id),
                   MF_BYCOMMAND | (result ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
  return result;
}

// ---- Context menu, dialogs and registries -----------------------------------------------------

int ContextMenuId(const OverviewControl* c) {
  // The order decides: a control that is both read-only and a folder must reach 10107 before the
  // single tests, which would otherwise give it 10105.
  if (c->linkedView) return 10111;
  // The bits of the mask must all be set; a part of them is not enough.
  if ((c->exStyle & 0x310000) == 0x310000) return 10108;
  const bool readOnly = (c->styleCopy & 0x80) != 0, folder = (c->styleCopy & OVS_FOLDER) != 0;
  if (readOnly && folder) return 10107;
  if (readOnly) return 10105;
  if (folder) return 10106;
  return 10102;
}

LRESULT OnLoadContextMenu(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lp) {
  // lParam must point to an int, which is set to 0 before the menu is loaded; with null, nothing
  // is loaded.
  if (!lp) return 0;
  *reinterpret_cast<int*>(lp) = 0;
  return reinterpret_cast<LRESULT>(
      kqImageOV_LoadMenu(w, c->resourceInstance, MAKEINTRESOURCEA(ContextMenuId(c))));
}

LRESULT OnIsDialogMessage(OverviewControl* c, HWND, UINT message, WPARAM wp, LPARAM lp) {
  auto* msg = reinterpret_cast<MSG*>(lp);
  if (!msg) return 0;
  // Entries may be null or belong to closed windows, hence both tests. The first dialog that takes
  // the message ends the search, and the 1 tells the host not to dispatch it again.
  for (HWND dialog : c->broadcast)
    if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, msg)) return 1;
  for (int i = 0; i < c->multiViewerCount; ++i)
    if (IsWindow(c->multiViewers[i]) && IsDialogMessageA(c->multiViewers[i], msg)) return 1;
  // The linked view gets the same message, so its own dialogs have their turn after this
  // control's.
  return c->linkedView ? Send(c->linkedView, message, wp, lp) : 0;
}

LRESULT OnSetDblClkCmd(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM) {
  c->dblClkCommand = static_cast<INT>(wp);
  return 1;
}

LRESULT OnGetDblClkCmd(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->dblClkCommand; }

LRESULT OnSetChildTitle(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  if (wp < 100 || wp > 104) return 0;
  // Ids 100 to 104 map to slots 0 to 4, so 103 sets slot 3. The slot keeps a copy, and a null text
  // clears it.
  LPSTR& slot = c->childTitles[wp - 100];
  kqFree(slot);
  slot = lp ? CopyControlText(reinterpret_cast<LPCSTR>(lp)) : nullptr;
  return 1;
}

LRESULT OnGetChildWindow(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM) {
  // Of the ids that can have a title, 101 has no window here and gives 0.
  if (wp == 100) return reinterpret_cast<LRESULT>(c->linkedViewer);
  if (wp >= 102 && wp <= 104) return reinterpret_cast<LRESULT>(c->broadcast[wp - 102]);
  return 0;
}

LRESULT OnSetAttachedWindow(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM) {
  HWND previous = c->attachedWindow;
  c->attachedWindow = reinterpret_cast<HWND>(wp);
  // A newly attached window gets the current color at once; passing null only detaches. The
  // previous window is returned, so the caller can put it back.
  if (c->attachedWindow) SendMessageA(c->attachedWindow, PRGM_SETCOLOR, c->attachedColor, 0);
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT OnGetAttachedWindow(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(c->attachedWindow);
}

LRESULT OnSetUserValue(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM) {
  const INT previous = c->userValue;
  c->userValue = static_cast<INT>(wp);
  return previous;
}

LRESULT OnGetUserValue(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->userValue; }

// The add, remove and close handlers return this sum, so the host can tell when no viewer is left.
LRESULT ViewerTotal(const OverviewControl* c) { return c->singleViewerCount + c->multiViewerCount; }

LRESULT OnAddViewerWindow(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  // References to the chosen list and its count let the code below grow either one in place.
  HWND*& list = wp ? c->multiViewers : c->singleViewers;
  INT& count = wp ? c->multiViewerCount : c->singleViewerCount;
  const int bytes = (count + 1) * static_cast<int>(sizeof(HWND));
  // The first window allocates the list, later ones enlarge it by one entry. The count rises only
  // on success, so an unchanged total tells the caller that the window was not added.
  if (list ? kqRealloc(nullptr, bytes, &list) : kqAlloc(nullptr, bytes, &list))
    list[count++] = reinterpret_cast<HWND>(lp);
  return ViewerTotal(c);
}

void RemoveFirst(HWND*& list, INT& count, HWND window) {
  for (int i = 0; i < count; ++i)
    if (list[i] == window) {
      // Closes the gap and keeps the order: removing index 1 of 4 moves two entries down. The
      // block keeps its size.
      memmove(list + i, list + i + 1, static_cast<size_t>(count - i - 1) * sizeof(HWND));
      --count;
      return;
    }
}

LRESULT OnRemoveViewerWindow(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lp) {
  HWND window = reinterpret_cast<HWND>(lp);
  RemoveFirst(c->multiViewers, c->multiViewerCount, window);
  RemoveFirst(c->singleViewers, c->singleViewerCount, window);
  if (c->singleViewers && c->singleViewerCount == 0) {
    kqFree(c->singleViewers);
    // Null makes the next add allocate a new block instead of enlarging the freed one.
    c->singleViewers = nullptr;
  }
  return ViewerTotal(c);
}

// Closing a viewer removes it from the lists (it tells the control), so each list is walked
// from its end and re-read after every close.
void CloseList(HWND* const& list, const INT& count, HWND only) {
  // List and count are references because each close can change them, and the single list can even
  // be freed; copies would go stale.
  for (int i = count - 1; i >= 0; --i) {
    // One close may remove several entries. If closing index 3 of 4 leaves 2, index 2 is skipped
    // and the walk goes on at 1.
    if (i >= count) continue;
    HWND viewer = list[i];
    if (!only || viewer == only) SendMessageA(viewer, WM_CLOSE, 0, 0);
  }
}

LRESULT OnCloseViewers(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lp) {
  HWND only = reinterpret_cast<HWND>(lp);
  CloseList(c->multiViewers, c->multiViewerCount, only);
  CloseList(c->singleViewers, c->singleViewerCount, only);
  // Viewers that did not close are still in the lists and therefore still counted.
  return ViewerTotal(c);
}

// The handlers are reached only through this table, so a new one has to be entered here.
const OvRegister kCmdstateHandlers{
    {OVM_ISDIALOGMESSAGE, &OnIsDialogMessage},
    {OVM_QUERYCOMMAND, &OnQueryCommand},
    {OVM_SETDBLCLKCMD, &OnSetDblClkCmd},
    {OVM_GETDBLCLKCMD, &OnGetDblClkCmd},
    {OVM_LOADCONTEXTMENU, &OnLoadContextMenu},
    {OVM_SETCHILDTITLE, &OnSetChildTitle},
    {OVM_GETCHILDWINDOW, &OnGetChildWindow},
    {OVM_SETATTACHEDWINDOW, &OnSetAttachedWindow},
    {OVM_GETATTACHEDWINDOW, &OnGetAttachedWindow},
    {OVM_SETUSERVALUE, &OnSetUserValue},
    {OVM_GETUSERVALUE, &OnGetUserValue},
    {OVM_ADDVIEWERWINDOW, &OnAddViewerWindow},
    {OVM_REMOVEVIEWERWINDOW, &OnRemoveViewerWindow},
    {OVM_CLOSEVIEWERS, &OnCloseViewers},
};

}  // namespace

LPSTR CopyControlText(LPCSTR text) {
  LPSTR copy = nullptr;
  // The length includes the terminating zero; text must not be null, since strlen reads it.
  const int length = static_cast<int>(strlen(text)) + 1;
  if (kqAlloc(nullptr, length, &copy)) memcpy(copy, text, static_cast<size_t>(length));
  return copy;
}
