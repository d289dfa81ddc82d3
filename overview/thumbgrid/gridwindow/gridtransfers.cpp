// The grid window's drag transfers: the drag menu's enable rules for a grid source, and the
// moves of lines within the grid, of lines or cells to another control, and the copies of lines
// or cells into a grid.
#include <string.h>

#include <algorithm>
#include <vector>

#include "commands.h"
#include "core.h"
#include "gridwindow.h"
#include "input.h"
#include "paint_internal.h"

using namespace gridwin;

namespace {

using ovpaint::Send;

bool ReadOnlyWindow(HWND window) { return GetWindowLongA(window, GWL_STYLE) & OVS_READONLY; }

// Falls back to the window itself, so RunTransfer can compare the result with the window it passed
// in to learn whether a linked view stands behind it.
HWND LinkedView(HWND window) {
  HWND view = reinterpret_cast<HWND>(Send(window, OVM_GETLINKEDVIEW));
  return view ? view : window;
}

// Relies on the ids of the move commands being contiguous, with no copy id between them.
bool IsMove(UINT id) { return id >= IDM_MOVEHERE && id <= IDM_MOVETONEXTSPREAD; }

// The target has a linked view and its current spread is full.
bool NextSpreadPossible(HWND target) {
  const OverviewControl* t = LiveControl(target);
  return t && t->linkedView &&
         Send(target, OVM_ALBUM_GETITEMSPERSPREAD) ==
             Send(target, OVM_ALBUM_GETSPREADITEMCOUNT, static_cast<WPARAM>(-1));
}

int ItemCount(HWND window) { return static_cast<int>(Send(window, OVM_GETITEMCOUNT)); }

const OverviewItem* Record(HWND window, int index) {
  return reinterpret_cast<const OverviewItem*>(
      Send(window, OVM_GETITEMRECORD, static_cast<WPARAM>(index)));
}

bool HasPath(const OverviewItem* item) { return item && item->path && *item->path; }

// The line of an item index (row or column), -1 for none.
int LineOf(HWND window, int index, bool rows) {
  CellPos cell{};
  if (Send(window, OVM_INDEXTOCELL, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell)) <
      0)
    return -1;
  return rows ? cell.row : cell.column;
}

int CellOf(HWND window, bool rows, int line, int i) {
  return rows ? CellIndex(window, i, line) : CellIndex(window, line, i);
}

// Asks twice: without a buffer for the count, then with one for the indices. The second answer is
// clamped to the buffer, so a negative or larger result can't leave the vector with a wrong size.
std::vector<int> SelectedCells(HWND window) {
  std::vector<int> cells(static_cast<size_t>(std::max<LRESULT>(Send(window, OVM_GETSELITEMS), 0)));
  if (cells.empty()) return cells;
  const LRESULT n =
      Send(window, OVM_GETSELITEMS, cells.size(), reinterpret_cast<LPARAM>(cells.data()));
  cells.resize(static_cast<size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(cells.size()))));
  return cells;
}

// kSkip passes over one item and the loop goes on; kStop ends the whole transfer.
enum class Verdict { kPlace, kSkip, kStop };

// One transfer from the grid to a target: progress, Esc, the duplicate and occupied-cell
// questions, and the placing of items.
class Transfer {
 public:
  // The object's lifetime is the transfer: the busy flag and the progress report start here and
  // end in the destructor, so an early return in a transfer function needs no cleanup of its own.
  Transfer(HWND grid, HWND target, bool move, int total)
      : grid_(grid),
        target_(target),
        kind_(move ? PROGRESS_OP_MOVETHUMBS : PROGRESS_OP_COPYTHUMBS),
        total_(total) {
    TransferBusy() = true;
    ReportProgress(target_, kind_, PROGRESS_BEGIN);
  }
  ~Transfer() {
    if (lookup_) Send(target_, OVM_RESETLOOKUP);
    ReportProgress(target_, kind_, PROGRESS_END);
    TransferBusy() = false;
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Before step k: the progress report and the Esc question; false stops.
  bool Next(int k) {
    ReportProgress(target_, kind_, PROGRESS_STEP, k + 1, total_);
    return !EscapeStops(target_);
  }

  // The target's duplicate option and its name index; false when the index cannot be built.
  bool PrepareDuplicates(int position) {
    const WORD option = static_cast<WORD>(Send(target_, OVM_GETDUPCHECK));
    // The low four bits hold the kind of check, with DUPCHECK_ASK as a separate flag. Kind 0 means
    // no check: lookup_ stays false, and Duplicate then lets every item through.
    dupKind_ = option & 0x0F;
    dupAsk_ = (option & DUPCHECK_ASK) != 0;
    if (!dupKind_) return true;
    if (!Send(target_, OVM_BUILDLOOKUP, MAKELONG(dupKind_ + 1, 1), position)) return false;
    lookup_ = true;
    return true;
  }
  // Needs PrepareDuplicates first. A name found in the index is skipped silently, or put to the
  // user when the option asks for it. Answer 10 places this item, 11 places it and ends the
  // checking, 12 skips it, and any other answer stops the transfer.
  Verdict Duplicate(const OverviewItem* item) {
    if (!lookup_ || !HasPath(item)) return Verdict::kPlace;
    // Under DUPCHECK_PATH the index holds full paths, so the full path is looked up.
    const char* key = dupKind_ == DUPCHECK_PATH ? item->path : item->name;
    if (!key || !Send(target_, OVM_LOOKUPNAME, strlen(key), reinterpret_cast<LPARAM>(key)))
      return Verdict::kPlace;
    if (!dupAsk_) return Verdict::kSkip;
    switch (AskDuplicateName(target_, item->name ? item->name : item->path)) {
      case 10:
        return Verdict::kPlace;
      case 11:
        // Dropping the index makes later calls return kPlace at once; clearing lookup_ also keeps
        // the destructor from resetting it a second time.
        Send(target_, OVM_RESETLOOKUP);
        lookup_ = false;
        return Verdict::kPlace;
      case 12:
        return Verdict::kSkip;
      default:
        stopped_ = true;
        return Verdict::kStop;
    }
  }

  // The occupied-cell test from *j on: the cell to use, or false when the target is full or the
  // user stopped.
  bool FreeCell(int* j, int n, bool protect, bool* ask) {
    // *j belongs to the caller and moves past each cell that is passed over, so the next item
    // resumes the search from there. An occupied cell is passed over without a question when *ask
    // is false, and after answer 12 when it is true.
    for (; *j < n; ++*j) {
      if (!protect || !HasPath(Record(target_, *j))) return true;
      if (!*ask) continue;
      Send(target_, OVM_SCROLLTOITEM, static_cast<WPARAM>(*j), 48);
      Send(target_, OVM_SETFOCUSITEM, static_cast<WPARAM>(*j), 0x110001);
      const int answer = AskReplaceCell(target_, *j);
      if (answer == 11) *ask = false;
      if (answer == 10 || answer == 11) return true;
      if (answer != 12) {
        stopped_ = true;
        return false;
      }
    }
    return false;
  }

  // The target's selection cleared before the first placement when `select`.
  void FirstPlacement(bool select) {
    // Runs once per transfer and only when a placement is due, so a transfer that ends earlier
    // leaves the target's selection as it was.
    if (cleared_) return;
    cleared_ = true;
    if (select) Send(target_, OVM_SELECTALL, MAKELONG(0, 1));
  }

  // Copies only; the source item stays, and a move has to remove it afterwards. The slot `at` must
  // already exist in the target.
  void Place(int index, int at, bool select) {
    if (select) Send(target_, OVM_SELECTITEM, static_cast<WPARAM>(at), 0x10001);
    Send(target_, OVM_SCROLLTOITEM, static_cast<WPARAM>(at), 48);
    UpdateWindow(target_);
    CopyItemBetween(grid_, index, target_, at);
  }

  bool stopped() const { return stopped_; }

 private:
  HWND grid_, target_;
  int kind_, total_;
  int dupKind_ = 0;
  bool dupAsk_ = false, lookup_ = false, cleared_ = false, stopped_ = false;
};

// ---- The five transfers ------------------------------------------------------------------------

struct Drop {
  HWND grid;
  HWND target;
  // An item index in the target; negative or past its items means the end.
  int position;
  bool rows;  // the grid's selection unit is rows (else columns, for the line transfers)
};

void MoveLinesWithin(const Drop& d) {
  const std::vector<int> lines = SelectedLines(d.grid, d.rows);
  const int w = static_cast<int>(lines.size());
  if (w == 0) return;
  const int n = ItemCount(d.grid);
  // A position outside the items stands for the last item, hence the last line; an empty grid ends
  // up at 0.
  int p = d.position < 0 || d.position >= n ? n - 1 : d.position;
  if (p < 0) p = 0;
  int k = std::max(LineOf(d.grid, p, d.rows), 0);
  const UINT moveLine = d.rows ? OVM_GRID_MOVEROW : OVM_GRID_MOVECOLUMN;
  int lastFrom = -1, lastTo = -1, fromAbove = 0, first = k;
  Transfer t(d.grid, d.target, true, w);
  for (int step = 0; step < w; ++step) {
    if (!t.Next(step)) break;
    int line = lines[step];
    const bool moved = lastFrom >= 0;
    if (line > k && moved)
      ++k;
    else if (line <= k && moved && lastFrom < lastTo)
      line -= ++fromAbove;
    if (!moved) {
      // Moving items leaves the selection on the slots, so the old marks would end up on other
      // lines. It is cleared here and the moved block is selected after the loop.
      Send(d.grid, OVM_SELECTALL, MAKELONG(0, 1));
      first = k;
    }
    Send(d.grid, moveLine, static_cast<WPARAM>(line), k);
    lastFrom = line;
    lastTo = k;
  }
  std::vector<int> block(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) block[i] = first - fromAbove + i;
  SortedList list{w, block.data(), 0};
  Send(d.grid, d.rows ? OVM_SELECTROWS : OVM_SELECTCOLUMNS, reinterpret_cast<WPARAM>(&list),
       0x10001);
}

// The cells per line of the grid and of the target, and the target line the lines go to.
struct LineTarget {
  int sourceLength;
  int targetLength;
  int line;   // T
  int index;  // the running target index of a target that is not a grid
};

// A position within the target's items gives the line holding that item. Otherwise the lines are
// appended: after the last line of a grid, or at the item count of another control.
LineTarget TargetLines(const Drop& d, bool targetIsGrid) {
  const UINT length = d.rows ? OVM_GETCOLUMNCOUNT : OVM_GETROWCOUNT;
  INT sourceLength = 0, targetLength = 0;
  Send(d.grid, length, 0, reinterpret_cast<LPARAM>(&sourceLength));
  Send(d.target, length, 0, reinterpret_cast<LPARAM>(&targetLength));
  const int n = ItemCount(d.target);
  LineTarget t{sourceLength, targetLength, 0, n};
  if (d.position >= 0 && d.position < n) {
    t.line = LineOf(d.target, d.position, d.rows);
    t.index = d.position;
  } else if (targetIsGrid) {
    const Dimensions size = DimensionsOf(d.target);
    t.line = d.rows ? size.rows : size.columns;
  }
  return t;
}

// The placement's selection condition of a line transfer: the target selects cells or lines of
// the grid's kind.
bool LineSelect(const Drop& d) {
  // Unit 0 is cells, 1 rows and 2 columns, so rows dropped on a target that selects columns are
  // placed without being selected.
  const LRESULT unit = Send(d.target, OVM_GRID_GETSELUNIT);
  return unit == 0 || unit == (d.rows ? 1 : 2);
}

// Each line gets a newly inserted line in a target grid, or one inserted item per occupied cell in
// another control. The source line is then deleted whole.
void MoveLinesOut(const Drop& d) {
  const std::vector<int> lines = SelectedLines(d.grid, d.rows);
  const int w = static_cast<int>(lines.size());
  if (w == 0) return;
  const bool targetIsGrid = Send(d.target, OVM_GETMODE) == OVMODE_GRIDALBUM;
  const bool select = LineSelect(d);
  Transfer t(d.grid, d.target, true, w);
  if (!t.PrepareDuplicates(d.position)) return;
  LineTarget lt = TargetLines(d, targetIsGrid);
  const UINT insertLine = d.rows ? OVM_GRID_INSERTROWS : OVM_GRID_INSERTCOLUMNS;
  const UINT deleteLine = d.rows ? OVM_GRID_DELETEROWS : OVM_GRID_DELETECOLUMNS;
  int deleted = 0, inserted = 0;
  const int start = lt.index;
  for (int k = 0; k < w; ++k) {
    if (!t.Next(k)) break;
    const int s = lines[k] - deleted;
    // A line whose occupied cells do not all fit a target grid's lines stays untouched.
    if (targetIsGrid) {
      bool fits = true;
      // Only source cells beyond the target's line length matter. With 6 cells against 4, cells 4
      // and 5 must be empty.
      for (int i = lt.targetLength; i < lt.sourceLength && fits; ++i)
        fits = !HasPath(Record(d.grid, CellOf(d.grid, d.rows, s, i)));
      if (!fits) continue;
    }
    t.FirstPlacement(select);
    const int targetLine = lt.line + inserted;
    if (targetIsGrid) {
      // If the insertion fails, the source line is neither copied nor deleted.
      if (!Send(d.target, insertLine, static_cast<WPARAM>(targetLine), 1)) continue;
      ++inserted;
    }
    for (int i = 0; i < lt.sourceLength && (!targetIsGrid || i < lt.targetLength); ++i) {
      const int index = CellOf(d.grid, d.rows, s, i);
      const OverviewItem* item = Record(d.grid, index);
      if (!HasPath(item)) continue;
      const Verdict v = t.Duplicate(item);
      if (v == Verdict::kStop) break;
      if (v == Verdict::kSkip) continue;
      int at = lt.index;
      if (targetIsGrid) {
        at = CellOf(d.target, d.rows, targetLine, i);
      } else if (!Send(d.target, OVM_INSERTITEM, static_cast<WPARAM>(at), 0)) {
        continue;
      }
      t.Place(index, at, select);
      // For a grid target this index picks no cell, but it still shows after the loop whether
      // anything was placed.
      ++lt.index;
    }
    // The break on kStop leaves only the inner loop; this test must come before the deletion so
    // that the line being worked on stays in the source.
    if (t.stopped()) break;
    if (Send(d.grid, deleteLine, static_cast<WPARAM>(s), 1)) ++deleted;
  }
  if (lt.index != start) Send(d.target, OVM_ENSUREVISIBLE, 0, 0x110001);
}

// RunTransfer comes here only with a grid as target, possibly the source itself. The selected
// lines are read first because FirstPlacement may clear that same selection.
void CopyLinesIntoGrid(const Drop& d) {
  const std::vector<int> lines = SelectedLines(d.grid, d.rows);
  const int w = static_cast<int>(lines.size());
  if (w == 0) return;
  const bool select = LineSelect(d);
  const bool self = d.grid == d.target;
  Transfer t(d.grid, d.target, false, w);
  const LineTarget lt = TargetLines(d, true);
  const UINT insertLine = d.rows ? OVM_GRID_INSERTROWS : OVM_GRID_INSERTCOLUMNS;
  for (int k = 0; k < w; ++k) {
    if (!t.Next(k)) return;
    t.FirstPlacement(select);
    const int targetLine = lt.line + k;
    if (!Send(d.target, insertLine, static_cast<WPARAM>(targetLine), 1)) return;
    int s = lines[k];
    if (self && s >= lt.line) {
      s += k;
      if (s >= targetLine) ++s;
    }
    // Stops at the shorter of the two lengths; source cells beyond the target's line are not
    // copied.
    for (int i = 0; i < lt.sourceLength && i < lt.targetLength; ++i) {
      const int index = CellOf(d.grid, d.rows, s, i);
      if (HasPath(Record(d.grid, index)))
        t.Place(index, CellOf(d.target, d.rows, targetLine, i), select);
    }
  }
}

// The cell move to another control (move) and the cell copy into a grid (copy).
void TransferCells(const Drop& d, bool move) {
  const std::vector<int> cells = SelectedCells(d.grid);
  const int w = static_cast<int>(cells.size());
  if (w == 0) return;
  const bool targetIsGrid = Send(d.target, OVM_GETMODE) == OVMODE_GRIDALBUM;
  const bool select = Send(d.target, OVM_GRID_GETSELUNIT) == 0;
  const int n = ItemCount(d.target);
  // For a grid target, n means no cell is left, so FreeCell refuses at once; for another control
  // it means appending.
  int j = d.position < 0 || d.position >= n ? n : d.position;
  // A copy asks before replacing an occupied cell; a move asks only if the target's duplicate
  // option has the ask flag, and otherwise looks for the next empty cell.
  bool ask = !move || (Send(d.target, OVM_GETDUPCHECK) & DUPCHECK_ASK) != 0;
  const int start = j;
  Transfer t(d.grid, d.target, move, w);
  if (move && !t.PrepareDuplicates(d.position)) return;
  for (int k = 0; k < w; ++k) {
    if (!t.Next(k)) break;
    const OverviewItem* item = Record(d.grid, cells[k]);
    if (!HasPath(item)) continue;
    if (move) {
      const Verdict v = t.Duplicate(item);
      if (v == Verdict::kStop) break;
      if (v == Verdict::kSkip) continue;
    }
    if (targetIsGrid && !t.FreeCell(&j, ItemCount(d.target), true, &ask)) break;
    t.FirstPlacement(select);
    // A grid's slots already exist and are filled in place, while another control needs a new slot
    // first. If that fails, the source cell keeps its item.
    if (!targetIsGrid && !Send(d.target, OVM_INSERTITEM, static_cast<WPARAM>(j), 0)) continue;
    t.Place(cells[k], j, select);
    ++j;
    if (move) {
      // The source cell is reset, not deleted: the grid keeps its rows x columns slots, and the
      // remaining indices in `cells` stay valid.
      OverviewItemInfo reset{};
      reset.size = OVERVIEWITEMINFO_SIZE;
      reset.mask = ITEMMASK_RESET;
      Send(d.grid, OVM_UPDATEITEM, static_cast<WPARAM>(cells[k]), reinterpret_cast<LPARAM>(&reset));
    }
  }
  if (j != start) Send(d.target, OVM_ENSUREVISIBLE, 0, 0x110001);
}

}  // namespace

namespace gridwin {

bool TransferEnabled(OverviewControl* c, HWND window, UINT id) {
  const HWND target = ovinput::DropTarget(c);
  if (c->selection.count <= 0 || !target || !IsWindow(target) || !ovinput::SameProcess(target) ||
      !ovinput::IsOverview(target) || ReadOnlyWindow(target))
    return false;
  if (IsMove(id) && (c->styleCopy & OVS_READONLY)) return false;
  const int p = c->dragValues[5];
  const int n = ItemCount(target);
  const int unit = c->gridSelUnit;
  // False whenever the target is this window, so the next-spread commands are disabled for a drop
  // on the grid itself.
  const bool nextSpread = target != window && NextSpreadPossible(target);
  if (target == window) {
    switch (id) {
      case IDM_MOVEHERE:
        return p >= 0 && p <= n;
      case IDM_MOVETOEND:
        return true;
      case IDM_COPYHERE:
        // Lines are inserted, so p may equal n, the place after the last item; cells need an
        // existing slot, so p must be below n.
        return unit != 0 ? p >= 0 && p <= n : p >= 0 && p < n;
      case IDM_COPYTOEND:
        return unit != 0;
      default:
        return nextSpread;
    }
  }
  const bool grid = Send(target, OVM_GETMODE) == OVMODE_GRIDALBUM;
  // An empty grid of the other major order takes no whole lines.
  if (unit != 0 && grid && n == 0 &&
      (Send(target, OVM_TESTSTYLE, 0x1) != 0) != ((c->styleCopy & 0x1) != 0))
    return false;
  const bool cellsIntoGrid = unit == 0 && grid;
  switch (id) {
    case IDM_MOVEHERE:
    case IDM_COPYHERE:
      return p >= 0 && (cellsIntoGrid ? p < n : p <= n);
    case IDM_MOVETOEND:
    case IDM_COPYTOEND:
      // Cells fill slots that a grid already has, so there is no end to append them to.
      return !cellsIntoGrid;
    default:
      return nextSpread;
  }
}

// Negative positions serve as codes: -1 is the end and -2 the next spread. The drag info must be
// read successfully before anything else happens.
void RunTransfer(OverviewControl* c, HWND window, UINT id) {
  DragInfo info{};
  if (Send(window, OVM_GETDRAGINFO, 0, reinterpret_cast<LPARAM>(&info)) != 1) return;
  int position = info.position;
  if (id == IDM_MOVETOEND || id == IDM_COPYTOEND) position = -1;
  if (id == IDM_MOVETONEXTSPREAD || id == IDM_COPYTONEXTSPREAD) position = -2;
  const HWND source = LinkedView(window);
  const HWND target = LinkedView(info.target);
  if (target != info.target) {
    // With a linked view, a drop position counts within the spread and is converted to an item
    // index of the linked view. The spread's item count serves as the position for the next
    // spread.
    if (position == -2)
      position = static_cast<int>(
          Send(info.target, OVM_ALBUM_GETSPREADITEMCOUNT, static_cast<WPARAM>(-1)));
    if (position >= 0)
      position = static_cast<int>(
          Send(info.target, OVM_ALBUM_SPREADTOITEM, static_cast<WPARAM>(position), -1));
  } else if (position == -2) {
    // Without a linked view there is no next spread to go to.
    return;
  }
  const bool move = IsMove(id);
  // Tested on the linked views, since those are the windows whose items would change; a copy may
  // still come from a read-only source.
  if (ReadOnlyWindow(target) || (move && ReadOnlyWindow(source))) return;
  const int unit = c->gridSelUnit;
  const bool same = source == target;
  // Moving cells within the grid and copying into a control that is not a grid are the
  // overview control's own transfers (their script alone: the grid's frame notifies).
  if (move ? same && unit == 0 : Send(target, OVM_GETMODE) != OVMODE_GRIDALBUM) {
    if (OvCommand script = FindCommand(id)) script(c, window, id, 0);
    return;
  }
  CommandBuffers buffers(window);
  if (!buffers) return;
  // `rows` is false for unit 0 as well, which does no harm because TransferCells does not read it.
  const Drop drop{window, target, position, unit == 1};
  if (move && same)
    MoveLinesWithin(drop);
  else if (move && unit != 0)
    MoveLinesOut(drop);
  else if (unit != 0)
    CopyLinesIntoGrid(drop);
  else
    TransferCells(drop, move);
}

}  // namespace gridwin
