// Commands that change the thumbnails already in the control: rebuilding them from their
// files (also at another size), the filter and the four quick sorts of a folder view.
#include "cmd_rebuild.h"
#include "sortkey.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "commands.h"
#include "core.h"
#include "picsource.h"
#include "uikit.h"

// Rearranges the item pointers so that place i gets the item formerly at order[i]: {2, 0, 1} turns
// A B C into C A B. The order must hold each index once and cover itemCount items. False means
// nothing moved, and the caller then skips AfterReorder.
bool ApplyOrder(OverviewControl* c, const std::vector<int>& order) {
  bool moved = false;
  // The old pointers are copied first, because the loop overwrites the array it would otherwise
  // read from.
  std::vector<OverviewItem*> before(c->items, c->items + c->itemCount);
  for (int i = 0; i < c->itemCount; ++i) {
    // Only a speed hint for the write to the record's flags eight rounds later; the bound keeps
    // the look-ahead inside the order.
    if (i + 8 < c->itemCount) __builtin_prefetch(before[order[i + 8]]);
    c->items[i] = before[order[i]];
    if (order[i] != i) {
      moved = true;
      // Only items that changed place lose their paint flags; the others keep theirs.
      if (c->items[i]) c->items[i]->paintFlags[0] = c->items[i]->paintFlags[1] = 0;
    }
  }
  if (!moved) return false;
  int n = 0;
  // The selection list holds indices, which are stale after the move, so it is rebuilt from the
  // selected flags in the records. It comes out ascending, and the bound keeps it within its
  // former length.
  for (int i = 0; i < c->itemCount && n < c->selection.count; ++i)
    if (c->items[i] && c->items[i]->selected) c->selection.items[n++] = i;
  c->selection.count = n;
  return true;
}

// Brings the rest of the control in line after ApplyOrder has moved something, and needs the same
// order: the linked viewer, the thumbnails of moved items, the selection, the owner and the focus.
void AfterReorder(OverviewControl* c, HWND window, const std::vector<int>& order) {
  kqSendMsg(window, OVM_SETMODIFIED, 1, 0);
  if (c->linkedViewer && c->viewerItem >= 0) {
    // Finds the new place of the item shown in the viewer: if viewerItem is 4 and order[1] is 4,
    // the item is now at 1. The viewer is told only when the index changed.
    const auto at = std::find(order.begin(), order.end(), c->viewerItem);
    const int now = static_cast<int>(at - order.begin());
    if (at != order.end() && now != c->viewerItem) NotifyLinkedViewer(window, now);
  }
  const int count = static_cast<int>(order.size());
  for (int i = 0; i < count; ++i) {
    // Each reset touches its item's record: ask for the records a few items ahead.
    if (i + 8 < count && i + 8 < c->itemCount) __builtin_prefetch(c->items[i + 8]);
    if (order[i] != i) kqSendMsg(window, OVM_RESETITEMTHUMB, static_cast<WPARAM>(i), 0);
  }
  // Copied because the messages below alter the control's own selection list.
  const std::vector<int> selected(c->selection.items, c->selection.items + c->selection.count);
  if (selected.empty()) {
    kqSendMsg(window, OVM_SELECTALL, MAKELONG(0, 1), 0);
  } else {
    for (size_t k = 0; k < selected.size(); ++k) {
      // The anchor is set on the same index as the range, so each pass selects exactly one item
      // and a scattered selection is kept.
      kqSendMsg(window, OVM_SETANCHOR, static_cast<WPARAM>(selected[k]), 0);
      SelectRange range{selected[k], 0, 1};
      // The high word is 1 only in the last message, so the earlier ones differ from the one that
      // completes the selection.
      const bool last = k + 1 == selected.size();
      kqSendMsg(window, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&range), MAKELONG(1, last));
    }
  }
  OverviewNotify n{{window, static_cast<UINT_PTR>(kqGetWindowID(window)), OVN_SELCHANGED}, {}};
  kqImageOverView_SendOwner(window, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
  kqSendMsg(window, OVM_SETFOCUSITEM, static_cast<WPARAM>(c->focusItem), 0x310001);
  kqImageOV_InvalidateRect(window, nullptr, FALSE);
  kqImageOV_UpdateWindow(window);
}

namespace {

// The quick-sort commands: sort key and the slot of their direction byte in the record.
struct QuickSortKey {
  UINT command;
  int key;
  int directionSlot;  // name, date, size, type
};
// Each row ties a command to its sort key and direction slot, so the order of the rows does not
// matter.
constexpr QuickSortKey kQuickSorts[] = {{IDM_SORTBYNAME, 258, 0},
                                        {IDM_SORTBYDATE, 262, 1},
                                        {IDM_SORTBYSIZE, 263, 2},
                                        {IDM_SORTBYTYPE, 276, 3}};

// Sorts a folder view by one key and flips that key's direction on each use. Each key remembers
// its own direction.
LRESULT RunQuickSort(OverviewControl* c, HWND window, WPARAM wParam, LPARAM) {
  if (!(c->styleCopy & OVS_FOLDER) || c->itemCount < 1) return 0;
  // The result is used without a test for the end: the four commands registered for this handler
  // all have a row in the table, and a new one needs a row too.
  const QuickSortKey* sort =
      std::find_if(std::begin(kQuickSorts), std::end(kQuickSorts),
                   [&](const QuickSortKey& k) { return k.command == LOWORD(wParam); });
  BYTE& direction = c->quickSortDirections[sort->directionSlot];
  // Flipped before sorting, and 1 means ascending: a slot at 0 sorts ascending now and descending
  // the next time.
  direction = direction ? 0 : 1;
  ShowCommandCursor(window, 10003);
  ReportProgress(window, PROGRESS_OP_SORT, PROGRESS_BEGIN);
  std::vector<int> order;
  bool moved = false;
  {
    // The order is worked out and applied under one lock, so the indices still fit the array. The
    // lock is released before AfterReorder sends its messages. Without the lock the order stays
    // empty and nothing is moved.
    ControlLock lock(window, OVMUTEX_IMAGE);
    if (lock) {
      order = QuickSortOrder(window, c->items, c->itemCount, sort->key, direction == 1,
                             CompareItemsBySortKey);
      moved = ApplyOrder(c, order);
    }
  }
  if (moved) AfterReorder(c, window, order);
  ShowCommandCursor(window, 10001);
  ResumeBuilderAtView(c);
  ReportProgress(window, PROGRESS_OP_SORT, PROGRESS_END);
  return 0;
}

// The filter dialog's init record.
struct FilterInit {
  DWORD size;  // 16
  HWND control;
  INT itemFilter;
  INT controlFilter;
};

// Opens the filter dialog with the first selected item's filter and the control's filter, then
// sets the chosen item filter on all selected items.
LRESULT RunFilter(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  if (c->selection.count < 1) return 0;
  auto proc = reinterpret_cast<DLGPROC>(DialogsProc("kqImageOverView_FilterDlg"));
  if (!proc) return 0;
  FilterInit init{16, window,
                  static_cast<INT>(kqSendMsg(window, OVM_GETITEMFILTER,
                                             static_cast<WPARAM>(c->selection.items[0]), 0)),
                  static_cast<INT>(kqSendMsg(window, OVM_GETFILTER, 0, 0))};
  if (DialogBoxParamA(c->resourceInstance, MAKEINTRESOURCEA(10025), CommandAlbumWindow(window),
                      proc, reinterpret_cast<LPARAM>(&init)) != IDOK)
    return 0;
  CommandBuffers buffers(window);
  if (!buffers) return 0;
  kqSendMsg(window, OVM_SETFILTER, static_cast<WPARAM>(init.controlFilter), 0);
  ReportProgress(window, PROGRESS_OP_FILTER, PROGRESS_BEGIN);
  // Copied so that changes to the selection during the painting and messages in the loop do not
  // disturb it.
  const std::vector<int> selected(c->selection.items, c->selection.items + c->selection.count);
  for (int index : selected) {
    kqImageOV_UpdateWindow(window);
    kqSendMsg(window, OVM_SETITEMFILTER, static_cast<WPARAM>(index), init.itemFilter);
  }
  ReportProgress(window, PROGRESS_OP_FILTER, PROGRESS_END);
  kqSendMsg(window, OVM_ENSUREVISIBLE, 0, 0x110001);
  return 0;
}

// The image count of the last file examined: items of one file ask it once.
struct CountCache {
  // The types start at -1, which no file being counted matches, so the first file is always
  // counted.
  std::string name;
  int countType = -1, readType = -1, count = 0;
};

// The type whose images a file is counted by.
int CountingType(int fileType, int itemType) {
  // Programs and libraries can hold both icons and cursors. An item that is a cursor is counted
  // among the cursors, and one of another type among the icons.
  if (fileType == IMGTYPE_EXE || fileType == IMGTYPE_DLL)
    return itemType == IMGTYPE_CURSOR ? IMGTYPE_CURSOR : IMGTYPE_ICON;
  if (fileType == IMGTYPE_ICONLIB && (itemType == IMGTYPE_ICON || itemType == IMGTYPE_CURSOR))
    return itemType;
  return fileType;
}

// kSkip and kRebuilt both let RunRebuild go on with the next item; only kAbort ends its loop.
enum class Check { kRebuilt, kSkip, kAbort };

// Checks that the item's image is in its file and rebuilds it; asks on read errors (Retry
// checks again, Ignore skips the item, Abort ends the command).
Check RebuildItem(HWND window, const OverviewItem* item, int index, int force, CountCache* cache) {
  // Retry starts again from the file type, so a file that was replaced or became readable in the
  // meantime is examined afresh.
  for (;;) {
    const int type = static_cast<int>(
        kqSendMsg(window, OVM_GETFILEIMAGETYPE, reinterpret_cast<WPARAM>(item->path), 0));
    // Type 0 skips the item without asking; a negative type is a read error and leads to the
    // question below.
    if (type == 0) return Check::kSkip;
    DWORD error = type < 0 ? GetLastError() : 0;
    int count = 0;
    if (type > 0) {
      int readType = 0, openError = 0;
      void* handle = nullptr;
      if (kqImage_ReadOpen(item->path, type, &readType, &handle, &openError) > 0) {
        const int countType = CountingType(type, item->imageType);
        // The count is reused only if the name, ignoring case, and both types match. A file
        // holding icons and cursors is counted again when the item type changes.
        if (countType != cache->countType || readType != cache->readType ||
            lstrcmpiA(cache->name.c_str(), item->path)) {
          const int n =
              static_cast<int>(kqSendMsg(window, OVM_GETIMAGECOUNT, MAKELONG(countType, readType),
                                         reinterpret_cast<LPARAM>(handle)));
          *cache = CountCache{item->path, countType, readType, n};
        }
        count = cache->count;
        kqImage_Close(handle, readType);
      } else {
        error = static_cast<DWORD>(openError);
      }
    }
    // Image indices start at 0: with a count of 3, indices 0 to 2 pass and 3 leads to the message.
    // After a failed open the count is 0, so nothing passes.
    if (type > 0 && item->imageIndex < count) {
      kqSendMsg(window, OVM_REFRESHITEM, static_cast<WPARAM>(index), force);
      return Check::kRebuilt;
    }
    const std::string caption = std::string("読み込みエラー: ") + item->path;
    HWND owner = CommandAlbumWindow(window);
    int answer;
    // An error code shows the system's message. Without one the file was read but holds too few
    // images, and the text gives the count.
    if (error) {
      answer = kqErrorMessageBox(owner, error, caption.c_str(), 0x132, nullptr);
    } else {
      const std::string text =
          "イメージ番号のデータがファイルにありません。\nイメージ数 = " + std::to_string(count);
      answer = kqMessageBox(owner, text.c_str(), caption.c_str(), 0x132, nullptr, nullptr);
    }
    if (answer == IDABORT) return Check::kAbort;
    // Ignore, like any answer but Retry and Abort, skips the item.
    if (answer != IDRETRY) return Check::kSkip;
  }
}

// The thumbnail size dialog's init record.
struct SizeInit {
  DWORD size;  // 16
  HWND control;
  INT width, height;
};

// Rebuilds the selected thumbnails from their files, either at a size from the dialog or at the
// present size after a question about which ones to redo.
LRESULT RunRebuild(OverviewControl* c, HWND window, WPARAM wParam, LPARAM) {
  if ((GetWindowLongA(window, GWL_STYLE) & OVS_READONLY) || c->selection.count < 1) return 0;
  CommandBuffers buffers(window);
  if (!buffers) return 0;
  // A size chosen in the dialog applies to the control only while the loop runs; these values are
  // put back afterwards. The early returns all come before the size is changed.
  const INT width = c->thumbWidth, height = c->thumbHeight;
  int force = 1;
  if (LOWORD(wParam) == IDM_THUMBSIZE) {
    auto proc = reinterpret_cast<DLGPROC>(DialogsProc("kqImageOverView_ThumbSizeDlg"));
    SizeInit init{16, window, width, height};
    if (!proc ||
        DialogBoxParamA(c->resourceInstance, MAKEINTRESOURCEA(10021), CommandAlbumWindow(window),
                        proc, reinterpret_cast<LPARAM>(&init)) != IDOK)
      return 0;
    c->thumbWidth = init.width;
    c->thumbHeight = init.height;
  } else {
    const int answer = CommandBox(window,
                                  "元のイメージファイルからサムネイルを作成します。\n更新日時が変更"
                                  "あるもののみ再作成しますか？",
                                  "サムネイル更新の確認", 0x33);
    if (answer != IDYES && answer != IDNO) return 0;
    // Yes limits the work to files whose date has changed and gives force 0; No gives 1 and
    // rebuilds all. A new size keeps the initial 1, and cancelling has already returned.
    force = answer == IDNO;
  }
  const std::vector<int> selected(c->selection.items, c->selection.items + c->selection.count);
  ReportProgress(window, PROGRESS_OP_UPDATETHUMBS, PROGRESS_BEGIN);
  CountCache cache;
  const int total = static_cast<int>(selected.size());
  for (int k = 0; k < total; ++k) {
    ReportProgress(window, PROGRESS_OP_UPDATETHUMBS, PROGRESS_STEP, k + 1, total);
    if (EscapeStops(window)) break;
    const int index = selected[k];
    // The index comes from the copied selection and is tested against the current count in each
    // round, as painting and messages run in between.
    const OverviewItem* item = index < c->itemCount ? c->items[index] : nullptr;
    // An item without a path has no file to be rebuilt from.
    if (!item || !item->path || !item->path[0]) continue;
    kqSendMsg(window, OVM_SCROLLTOITEM, static_cast<WPARAM>(index), 0x30);
    kqImageOV_UpdateWindow(window);
    // Leaves by break so that the saved size is restored and the progress ended below.
    if (RebuildItem(window, item, index, force, &cache) == Check::kAbort) break;
  }
  c->thumbWidth = width;
  c->thumbHeight = height;
  ReportProgress(window, PROGRESS_OP_UPDATETHUMBS, PROGRESS_END);
  kqSendMsg(window, OVM_ENSUREVISIBLE, 0, 0x110001);
  return 0;
}

const OvCommandRegister kCmdRebuildCommands{
    {IDM_SORTBYNAME, &RunQuickSort}, {IDM_SORTBYSIZE, &RunQuickSort},
    {IDM_SORTBYDATE, &RunQuickSort}, {IDM_SORTBYTYPE, &RunQuickSort},
    {IDM_FILTER, &RunFilter},        {IDM_REFRESHTHUMBS, &RunRebuild},
    {IDM_THUMBSIZE, &RunRebuild}};

}  // namespace

// Returns a permutation for ApplyOrder: entry i is the old index of the item that belongs at i.
// The items are not moved here. The standard key comparison is handed to SortOrderByKey, and
// another comparison sorts the indices below.
std::vector<int> QuickSortOrder(HWND control, OverviewItem* const* items, int count, int key,
                                bool ascending, SortCompare compare) {
  if (compare == &CompareItemsBySortKey) return SortOrderByKey(items, count, key, ascending);
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  // The neighbour-swapping sort of the sort command swaps neighbours only on a strict order, so it
  // is stable: a stable sort with the same comparison gives the same permutation.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int r = compare(control, key, items[a], items[b]);
    // Descending reverses the test and not the finished list, so equal items keep their order.
    // Values 5, 3, 5 give 0, 2, 1, whereas turning the ascending result 1, 0, 2 round would give
    // 2, 0, 1.
    return ascending ? r < 0 : r > 0;
  });
  return order;
}
