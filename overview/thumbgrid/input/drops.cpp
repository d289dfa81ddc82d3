// Dropped files (WM_DROPFILES): in an album they become new items at a place picked from a
// small menu, in folder mode they are copied or moved into the folder with the shell's file
// operation, in list mode they are added at once.
#include <string.h>

#include "core.h"
#include "dispatch.h"
#include "input.h"
#include "paint_internal.h"
#include "platform/layer.h"
#include "uikit.h"

namespace {

// Takes files dropped on the control and adds, copies or moves them. The handler finds the window
// that holds the items, either the linked view or the control itself, refuses a read-only one, and
// picks a route by content mode and folder style. The album route settles an insert position first
// and then shares its adding step with list mode. The folder route gathers all paths into one
// block for the shell and notifies other windows around a move. Whichever route runs, the handler
// releases the drop handle at the end.
constexpr UINT kMoveFilesTimeout = 2000;  // ms a suite window may take to answer IPI_MoveFiles

using ovpaint::Send;

// Folds ASCII letters only. Callers must keep double-byte characters away from it, because a trail
// byte can have the value of a small letter.
char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// The folder as a full path without a trailing separator, in `out` (MAX_PATH bytes).
bool NormalFolder(LPCSTR folder, LPSTR out) {
  LPSTR name = nullptr;
  if (!folder || !*folder || !kqGetFullPathName(folder, nullptr, MAX_PATH, out, &name))
    return false;
  kqModifyFolder(out, 0);
  return true;
}

// Adds the dropped files with the control's add message; a drop that arrives while an
// earlier one is still being added is ignored.
void AddDropped(OverviewControl* c, HWND w, HDROP drop) {
  if (c->pendingDrops) return;
  const int count = static_cast<int>(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
  if (count <= 0) return;
  LPSTR* names = nullptr;
  if (!kqAlloc(w, count * static_cast<int>(sizeof(LPSTR)), &names)) return;
  int read = 0;
  for (; read < count; ++read) {
    // When memory runs out partway, `read` stays at the number of names allocated: if the fourth
    // of five fails, three files are added.
    if (!kqAlloc(w, MAX_PATH, &names[read])) break;
    DragQueryFileA(drop, static_cast<UINT>(read), names[read], MAX_PATH);
  }
  // Stored before the send, so that a drop arriving while the add message runs finds the list and
  // returns at the top.
  c->pendingDrops = names;
  c->pendingDropCount = read;
  kqSendMsg(w, c->addMessage, MAKELONG(read, c->duplicateOption), reinterpret_cast<LPARAM>(names));
  // The add message may end the control's life, so the record is looked up again by window instead
  // of trusting `c`.
  if (OverviewControl* still = LiveControl(w)) {
    for (int i = 0; i < read; ++i) kqFree(names[i]);
    kqFree(names);
    still->pendingDrops = nullptr;
    still->pendingDropCount = 0;
  }
}

void DropIntoAlbum(OverviewControl* c, HWND w, HWND view, HDROP drop) {
  const int count = static_cast<int>(Send(view, OVM_GETITEMCOUNT));
  // These defaults serve the empty album: it skips the menu and appends.
  int command = IDM_DROPADDTOEND, target = -1;
  if (count > 0) {
    POINT cursor{};
    GetCursorPos(&cursor);
    POINT p = cursor;
    ScreenToClient(w, &p);
    Send(w, OVM_CLIENTTOVIEW, 1, reinterpret_cast<LPARAM>(&p));
    RECT r{};
    Send(w, OVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&r));
    Send(w, OVM_CLIENTTOVIEW, 2, reinterpret_cast<LPARAM>(&r));
    // Right and bottom edges are exclusive. A point outside the view leaves the target at -1,
    // which later greys the "add here" command.
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
      target = static_cast<int>(Send(w, OVM_HITTEST, 0x10001, reinterpret_cast<LPARAM>(&p)));
    // With 12 items, targets 0 to 11 get the focus as a preview of the place; 12 is the place
    // after the last item, which has nothing to focus and shows the drop mark instead.
    if (target >= 0 && target < count)
      Send(w, OVM_SETFOCUSITEM, static_cast<WPARAM>(target), 0x110001);
    else if (target == count)
      Send(w, OVM_SETDROPMARK, 1);
    const int id = view != w ? 10112 : 10103;
    HMENU menu = kqImageOV_LoadMenu(w, c->resourceInstance, MAKEINTRESOURCE(id));
    if (!menu) {
      Send(w, OVM_SETDROPMARK, 0);
      return;
    }
    HMENU popup = GetSubMenu(menu, 0);
    if (target < 0 || target > count)
      EnableMenuItem(popup, IDM_DROPADDHERE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    // Adding to the next spread is offered only when both counts agree: with 4 places and 3 items
    // it is greyed.
    if (id == 10112 && Send(w, OVM_ALBUM_GETITEMSPERSPREAD) !=
                           Send(w, OVM_ALBUM_GETSPREADITEMCOUNT, static_cast<WPARAM>(-1)))
      EnableMenuItem(popup, IDM_DROPADDTONEXTSPREAD, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    SetMenuDefaultItem(popup, IDM_DROPADDTOEND, FALSE);
    command = kqImageOV_TrackPopupMenu(popup, cursor.x, cursor.y, w);
    kqImageOV_DestroyMenu(menu);
    Send(w, OVM_SETDROPMARK, 0);
    kqImageOV_UpdateWindow(w);
    // A dismissed menu adds nothing; the mark has already been taken away by then.
    if (command < 1) return;
  }
  // The next spread starts at the number of items per spread, so 4 per spread gives position 4; -1
  // means the end.
  const int position = command == IDM_DROPADDTONEXTSPREAD
                           ? static_cast<int>(Send(w, OVM_ALBUM_GETITEMSPERSPREAD))
                       : command == IDM_DROPADDTOEND ? -1
                                                     : target;
  // The add message carries no position, so it has to be set beforehand.
  Send(w, OVM_SETINSERTPOS, static_cast<WPARAM>(position));
  AddDropped(c, w, drop);
}

// Tells the suite's top-level windows (those answering IPI_IsWindow) that files are moved
// (phase 0) or were moved (phase 1). A window that does not answer in time is skipped.
void NotifyMoveFiles(HWND w, LPARAM phase) {
  const UINT isWindow = RegisteredMessageId(RM_ISWINDOW);
  const UINT moveFiles = RegisteredMessageId(RM_MOVEFILES);
  for (HWND top = FindWindowExA(nullptr, nullptr, nullptr, nullptr); top;
       top = FindWindowExA(nullptr, top, nullptr, nullptr)) {
    DWORD_PTR answer = 0;
    // Both sends have their own time limit, so one slow window can hold up the move by about 4
    // seconds per phase at most.
    if (!SendMessageTimeoutA(top, isWindow, 0, 0, SMTO_ABORTIFHUNG, kMoveFilesTimeout, &answer) ||
        !answer)
      continue;
    SendMessageTimeoutA(top, moveFiles, reinterpret_cast<WPARAM>(w), phase, SMTO_ABORTIFHUNG,
                        kMoveFilesTimeout, &answer);
  }
}

void BrowseFolder(HWND w) {
  using Browse = int (*)(HWND, int, LPCSTR, int);
  // Looked up by name at run time; if it is not found, the refresh is skipped and the file
  // operation stands.
  if (auto browse =
          reinterpret_cast<Browse>(PfFindSiblingProc("thumbgrid", "kqImageOverView_BrowseFolder")))
    browse(w, 1, nullptr, 0);
}

void DropIntoFolder(OverviewControl* c, HWND w, HDROP drop) {
  const LPCSTR folder = c->workers.folder;
  // A missing folder counts as no files, so the code below can rely on `folder`.
  const UINT count = folder ? DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) : 0;
  if (!count) return;
  HMENU menu = kqImageOV_LoadMenu(w, c->resourceInstance, MAKEINTRESOURCE(10104));
  if (!menu) return;
  HMENU popup = GetSubMenu(menu, 0);
  SetMenuDefaultItem(
      popup, c->workers.lastDropCommand ? c->workers.lastDropCommand : IDM_MOVETOFOLDER, FALSE);
  POINT cursor{};
  GetCursorPos(&cursor);
  const int command = kqImageOV_TrackPopupMenu(popup, cursor.x, cursor.y, w);
  kqImageOV_DestroyMenu(menu);
  Send(w, OVM_SETDROPMARK, 0);
  kqImageOV_UpdateWindow(w);
  if (command < 1) return;
  // Remembered only after a real choice, and offered as the default at the next drop; until then
  // moving is the default.
  c->workers.lastDropCommand = command;
  // The paths, each with its terminator, and a final terminator.
  LPSTR block = nullptr;
  int used = 0;
  bool allFromFolder = true;
  for (UINT i = 0; i < count; ++i) {
    char path[MAX_PATH + 1] = {};
    DragQueryFileA(drop, i, path, sizeof path);
    const int length = static_cast<int>(strlen(path)) + 1;
    if (!kqRealloc(w, used + length + 1, &block)) {
      kqFree(block);
      return;
    }
    memcpy(block + used, path, static_cast<size_t>(length));
    used += length;
    // Stays true only if every file already lies in the target folder; after the first stranger
    // the comparison is no longer made.
    allFromFolder = allFromFolder && ovinput::FileLiesInFolder(path, folder);
  }
  // Two bytes longer than the most strncpy copies (262 against 260), so the zero fill always
  // leaves the double terminator the shell needs.
  char to[MAX_PATH + 2] = {};
  strncpy(to, folder, MAX_PATH);
  SHFILEOPSTRUCTA op{};
  op.hwnd = reinterpret_cast<HWND>(Send(w, OVM_GETALBUMWINDOW));
  op.pFrom = block;
  op.pTo = to;
  op.fFlags = FOF_ALLOWUNDO | FOF_FILESONLY;
  if (command == IDM_COPYTOFOLDER) {
    op.wFunc = FO_COPY;
    // Copying files into their own folder would collide with the originals, so the shell gives the
    // copies new names. A mixed drop leaves collisions to the shell's prompt.
    if (allFromFolder) op.fFlags |= FOF_RENAMEONCOLLISION;
    SHFileOperationA(&op);
    BrowseFolder(w);
  } else if (command == IDM_MOVETOFOLDER) {
    op.wFunc = FO_MOVE;
    // Phase 0 must go out before the shell touches a file. Phase 1 follows whatever the shell's
    // result, so the two stay paired.
    NotifyMoveFiles(w, 0);
    SHFileOperationA(&op);
    BrowseFolder(w);
    NotifyMoveFiles(w, 1);
  }
  kqFree(block);
}

LRESULT HandleDroppedFiles(OverviewControl* c, HWND w, UINT, WPARAM wParam, LPARAM) {
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  HWND view = reinterpret_cast<HWND>(Send(w, OVM_GETLINKEDVIEW));
  if (!view) view = w;
  // The style is read from the window that owns the items, which for an album window is its linked
  // view.
  if (!(GetWindowLongA(view, GWL_STYLE) & OVS_READONLY)) {
    HWND top = kqGetOverlappedWindow(w);
    // The drop usually comes from another program, and a popup menu closes properly on an outside
    // click only if its owner is in the foreground.
    SetForegroundWindow(top);
    UpdateWindow(top);
    if (c->contentMode == 902)
      AddDropped(c, w, drop);
    else if (!(c->styleCopy & OVS_FOLDER))
      DropIntoAlbum(c, w, view, drop);
    else
      DropIntoFolder(c, w, drop);
  }
  // Reached on the read-only path too, so the handle is freed in every case. `c` is not used here,
  // as the add may have ended the control.
  DragFinish(drop);
  return 0;
}

const OvRegister kDropsHandlers{{WM_DROPFILES, &HandleDroppedFiles}};

}  // namespace

namespace ovinput {

bool SameFolder(LPCSTR a, LPCSTR b) {
  char x[MAX_PATH] = {}, y[MAX_PATH] = {};
  // An empty or null folder equals nothing, not even another empty one.
  if (!NormalFolder(a, x) || !NormalFolder(b, y)) return false;
  size_t i = 0;
  for (; x[i] && y[i]; ++i) {
    // In Shift-JIS, 0x83 0x41 and 0x83 0x61 are different characters although their trail bytes
    // look like A and a.
    if (IsDBCSLeadByte(static_cast<BYTE>(x[i]))) {
      // A double-byte character matches only itself, its trail byte never folded.
      if (x[i] != y[i] || !x[i + 1] || x[i + 1] != y[i + 1]) return false;
      ++i;
      continue;
    }
    if (Upper(x[i]) != Upper(y[i])) return false;
  }
  // Equal only if both strings ended together: "C:\Pic" against "C:\Pics" stops at a terminator
  // and an s.
  return x[i] == y[i];
}

bool FileLiesInFolder(LPCSTR path, LPCSTR folder) {
  char full[MAX_PATH] = {};
  LPSTR name = nullptr;
  if (!kqGetFullPathName(path, nullptr, MAX_PATH, full, &name) || !name) return false;
  *name = 0;
  // `full` is now cut before the file name: "C:\Pics\a.jpg" leaves "C:\Pics\", whose separator the
  // comparison ignores. A file in a subfolder does not count.
  return SameFolder(full, folder);
}

}  // namespace ovinput
