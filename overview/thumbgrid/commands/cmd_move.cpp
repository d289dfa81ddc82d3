// The drag menu's commands: moving and copying the dragged thumbnails within a view or into
// another view of the process.
#include <stdio.h>
#include <string.h>

#include <optional>
#include <vector>

#include "albumdoc.h"
#include "commands.h"
#include "core.h"
#include "paint_internal.h"
#include "pixcore.h"

// The duplicate question of one name: 10 add, 11 add all, 12 skip, anything else stops.
int AskDuplicateName(HWND target, LPCSTR name) {
  // The buffer grows with the name and leaves 160 bytes for the fixed text around it.
  std::vector<char> text(strlen(name) + 160);
  snprintf(text.data(), text.size(),
           "ファイル'%s'は既に存在します。\n同じファイル名の場合、新たにサムネイルを追加しますか？",
           name);
  return CommandDialogBox(target, 10005, text.data(), "ファイル名の重複", 0x30, 10002);
}

namespace {

using ovpaint::Send;

// A window without a linked view stands for itself.
HWND LinkedView(HWND window) {
  HWND view = reinterpret_cast<HWND>(Send(window, OVM_GETLINKEDVIEW));
  return view ? view : window;
}

using albumdoc::ReadOnly;

// Asks twice: a call without a buffer gives the count, the second fills the list. The list is then
// cut to the number really written, and a negative number gives an empty list.
std::vector<int> SelectedItems(HWND view) {
  std::vector<int> items(static_cast<size_t>(Send(view, OVM_GETSELITEMS, 0, 0)));
  if (items.empty()) return items;
  const int n = static_cast<int>(
      Send(view, OVM_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data())));
  items.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return items;
}

// The insert position of a copy: the position, or the end when it is negative or past the end.
int InsertPosition(int position, int count) {
  // With 10 items, -1 and 10 both give 10, while 4 stays 4.
  return position < 0 || position >= count ? count : position;
}

}  // namespace

// Has the target copy the source's item record into the slot `at`, which its callers create first
// with InsertBlank. For an item with a filter of 1 or more the source is asked for a reloaded
// image, which stands in for the item's thumbnail during the copy.
bool CopyItemBetween(HWND source, int index, HWND target, int at) {
  auto* item = reinterpret_cast<OverviewItem*>(Send(source, OVM_GETITEMRECORD, index));
  if (!item) return false;
  int filter = static_cast<int>(Send(source, OVM_GETITEMFILTER, index, 1));
  void* copy[2] = {nullptr, nullptr};
  BITMAPINFOHEADER* heldHeader = item->thumb;
  BYTE* heldBits = item->thumbBitsPtr;
  const bool substituted =
      filter >= 1 && Send(source, OVM_RELOADITEMIMAGE, index, reinterpret_cast<LPARAM>(copy)) &&
      copy[0];
  if (substituted) {
    item->thumb = static_cast<BITMAPINFOHEADER*>(copy[0]);
    item->thumbBitsPtr = static_cast<BYTE*>(copy[1]);
  } else {
    Send(source, OVM_LOADITEMTHUMB, index);
  }
  const bool ok = Send(target, OVM_COPYITEMFROM, at, reinterpret_cast<LPARAM>(item)) != 0;
  if (substituted) {
    item->thumb = heldHeader;
    item->thumbBitsPtr = heldBits;
    DIB_Free(static_cast<BITMAPINFOHEADER*>(copy[0]), static_cast<BYTE*>(copy[1]));
  }
  return ok;
}

namespace {

// Inserts one blank item at `at` of the view, selects it with a note and brings it into view.
bool InsertBlank(HWND view, int at) {
  // On failure nothing is selected or scrolled, and the callers go on to the next item.
  if (!Send(view, OVM_INSERTITEM, at, 0)) return false;
  Send(view, OVM_SELECTITEM, at, MAKELONG(1, 1));
  Send(view, OVM_SCROLLTOITEM, at, 0x30);
  kqImageOV_UpdateWindow(view);
  return true;
}

// Moves the items one by one so that they end up side by side in their old order; `selected` must
// be ascending. With A B C D E, items 0 and 1 and position 3, the first move gives B C D A E. The
// second item is now at 0, and moving it to 3 gives C D A B E.
void MoveWithin(HWND view, const std::vector<int>& selected, int position, int count) {
  int t = position < 0 || position >= count ? count - 1 : position;
  if (t < 0) t = 0;
  const int start = t;
  int shifted = 0, placedAfter = 0, lastFrom = -1, lastTo = -1;
  bool moved = false;
  for (int s : selected) {
    // An item from behind the target goes just after the one placed before it. With items 3 and 4
    // and position 1, the moves are 3 to 1 and 4 to 2.
    if (s > t && moved) {
      ++t;
      ++placedAfter;
    } else if (s <= t && moved && lastFrom < lastTo) {
      // Each earlier move from the front to the back has pulled the items between down by one, so
      // the next source index is lowered by the number of such moves.
      ++shifted;
      s -= shifted;
    }
    Send(view, OVM_MOVEITEM, s, t);
    lastFrom = s;
    lastTo = t;
    moved = true;
  }
  Send(view, OVM_RELOADSPREAD);
  // Selects the block just moved. In the first example shifted is 1 and the range is 2 to 3; in
  // the second placedAfter is 1 and the range is 1 to 2.
  Send(view, OVM_SETANCHOR, start - shifted);
  SelectRange range{start + placedAfter, 0, 0};
  Send(view, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&range), MAKELONG(1, 1));
}

void CopyWithin(HWND view, const std::vector<int>& selected, int position, int count) {
  CommandBuffers buffers(view);
  if (!buffers) return;
  // k is the slot of the next copy and advances with each one, while insertAt stays as the mark
  // for which originals have been pushed back.
  int k = InsertPosition(position, count);
  const int insertAt = k;
  int copied = 0, step = 0;
  ReportProgress(view, PROGRESS_OP_COPYTHUMBS, PROGRESS_BEGIN);
  for (int s : selected) {
    ReportProgress(view, PROGRESS_OP_COPYTHUMBS, PROGRESS_STEP, ++step,
                   static_cast<int>(selected.size()));
    // Originals at or behind the insert point have moved up by one for each copy made. With items
    // 1 and 3 and position 2, item 3 is at 4 after the first copy.
    int from = s >= insertAt ? s + copied : s;
    if (EscapeStops(view)) break;
    // The old selection is cleared just before the first copy; `selected` is a separate list and
    // is not affected.
    if (copied == 0) Send(view, OVM_SELECTALL, 0);
    if (!InsertBlank(view, k)) continue;
    // The blank just inserted pushes the original once more: in the example the blank goes to 3
    // and the original from 4 to 5.
    if (from >= k) ++from;
    CopyItemBetween(view, from, view, k);
    ++k;
    ++copied;
  }
  ReportProgress(view, PROGRESS_OP_COPYTHUMBS, PROGRESS_END);
  if (copied) Send(view, OVM_ENSUREVISIBLE, 0, 0x110001);
  if (OverviewControl* c = LiveControl(view)) ResumeBuilderAtView(c);
}

// Whether the two windows show one album (no duplicate test between them).
bool BelongTogether(HWND source, HWND target) {
  auto album = [](HWND w) { return reinterpret_cast<HWND>(Send(w, OVM_GETALBUMWINDOW)); };
  return album(source) == target || LinkedView(source) == target || album(target) == source ||
         LinkedView(target) == source;
}

void Between(HWND control, HWND source, HWND target, bool move, const std::vector<int>& selected,
             int position, int count, bool together) {
  // Windows that belong together get option 0, which turns the duplicate test off. Otherwise the
  // low four bits choose the test and a separate bit says whether to ask.
  const WORD option = together ? 0 : static_cast<WORD>(Send(target, OVM_GETDUPCHECK));
  int check = option & 0x0F;
  const bool ask = option & DUPCHECK_ASK;
  // Held in an optional so the buffers can be released before the closing messages instead of at
  // the end of the function.
  std::optional<CommandBuffers> buffers(std::in_place, control);
  if (!*buffers) return;
  const int p = InsertPosition(position, count);
  int k = p;
  // Comes before the progress begins and the commands are locked, so a failure can simply return.
  if (check && !Send(target, OVM_BUILDLOOKUP, MAKELONG(check + 1, 1), p)) return;
  const int kind = move ? PROGRESS_OP_MOVETHUMBS : PROGRESS_OP_COPYTHUMBS;
  ReportProgress(target, kind, PROGRESS_BEGIN);
  // From here to the unlock the loop is left only by break, never by return; an added return would
  // leave the commands locked.
  SetCommandLock(true);
  int removed = 0, step = 0;
  bool inserted = false;
  OverviewControl* sourceRecord = LiveControl(source);
  for (int s : selected) {
    // In a move, each item already deleted from the source lowers the later indices: with 2 and 5
    // selected, 5 is at 4 once 2 has gone. Skipped items are not counted, as they stay in place.
    const int index = move ? s - removed : s;
    ReportProgress(target, kind, PROGRESS_STEP, ++step, static_cast<int>(selected.size()));
    if (EscapeStops(target)) break;
    auto* item = reinterpret_cast<OverviewItem*>(Send(source, OVM_GETITEMRECORD, index));
    if (!item) continue;
    if (check && item->name && *item->name) {
      LPCSTR key = check == DUPCHECK_PATH ? item->path : item->name;
      if (key && Send(target, OVM_LOOKUPNAME, lstrlenA(key), reinterpret_cast<LPARAM>(key))) {
        // Without the ask bit a duplicate is passed over silently and, in a move, stays in the
        // source.
        if (!ask) continue;
        const int answer = AskDuplicateName(target, item->name);
        if (answer == 12) continue;
        if (answer == 11) {
          Send(target, OVM_RESETLOOKUP);
          // Add all ends the test for the remaining items; check at 0 also keeps the lookup from
          // being reset a second time after the loop.
          check = 0;
        } else if (answer != 10) {
          break;
        }
      }
    }
    if (!inserted) Send(target, OVM_SELECTALL, 0);
    if (!InsertBlank(target, k)) continue;
    inserted = true;
    CopyItemBetween(source, index, target, k);
    ++k;
    if (move) {
      Send(source, OVM_DELETEITEMS, index, 1);
      ++removed;
    } else if (sourceRecord && sourceRecord->keptCount > sourceRecord->keepLimit) {
      Send(source, OVM_FREEITEMTHUMB, index);
    }
  }
  SetCommandLock(false);
  buffers.reset();
  if (check) Send(target, OVM_RESETLOOKUP);
  ReportProgress(target, kind, PROGRESS_END);
  if (inserted) Send(target, OVM_ENSUREVISIBLE, 0, 0x110001);
  if (OverviewControl* c = LiveControl(control)) ResumeBuilderAtView(c);
}

// Works out the source, target and position from the drag, then picks MoveWithin, CopyWithin or
// Between. The selection is taken from the source's linked view, if it has one.
LRESULT RunDragMenu(OverviewControl*, HWND window, WPARAM wParam, LPARAM) {
  const UINT id = LOWORD(wParam);
  const bool move = id == IDM_MOVEHERE || id == IDM_MOVETOEND || id == IDM_MOVETONEXTSPREAD;
  const bool nextSpread = id == IDM_MOVETONEXTSPREAD || id == IDM_COPYTONEXTSPREAD;
  DragInfo info{};
  if (!Send(window, OVM_GETDRAGINFO, 0, reinterpret_cast<LPARAM>(&info)) || !info.target) return 0;
  // -1 stands for the end and -2 for the next spread; the latter is only a mark and must be
  // replaced by a real position below.
  int position = id == IDM_MOVETOEND || id == IDM_COPYTOEND ? -1 : nextSpread ? -2 : info.position;
  const HWND source = LinkedView(info.source ? info.source : window);
  const HWND target = LinkedView(info.target);
  // The drop window has a linked view, so its position counts in spreads and has to be turned into
  // an item index. -1 passes through unchanged.
  if (target != info.target) {
    if (position == -2)
      position = static_cast<int>(Send(info.target, OVM_ALBUM_GETSPREADITEMCOUNT, -1));
    else if (position >= 0)
      position = static_cast<int>(Send(info.target, OVM_ALBUM_SPREADTOITEM, position, -1));
  } else if (nextSpread) {
    // The next spread has no meaning when the target has no separate linked view.
    return 0;
  }
  // A read-only source can still be copied from, but not moved from.
  if (ReadOnly(target) || (move && ReadOnly(source))) return 0;
  const std::vector<int> selected = SelectedItems(source);
  if (selected.empty()) return 0;
  const int count = static_cast<int>(Send(target, OVM_GETITEMCOUNT));
  if (source == target) {
    if (move)
      MoveWithin(source, selected, position, count);
    else
      CopyWithin(source, selected, position, count);
    return 0;
  }
  Between(window, source, target, move, selected, position, count,
          BelongTogether(info.source ? info.source : window, info.target));
  return 0;
}

const OvCommandRegister kCmdMoveCommands{
    {IDM_MOVEHERE, &RunDragMenu},         {IDM_MOVETOEND, &RunDragMenu},
    {IDM_MOVETONEXTSPREAD, &RunDragMenu}, {IDM_COPYHERE, &RunDragMenu},
    {IDM_COPYTOEND, &RunDragMenu},        {IDM_COPYTONEXTSPREAD, &RunDragMenu}};

}  // namespace
