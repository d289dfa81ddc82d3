// The grid window's router (kqImageMetrics), its creation and standard messages, and the grid
// messages that size, insert, delete, move, swap and copy whole rows and columns.
#include "gridwindow.h"

#include <algorithm>

#include "commands.h"
#include "core.h"
#include "uikit.h"

using namespace gridwin;

namespace {

constexpr UINT kGridFirst = OVM_GRID_SETSELUNIT;

LRESULT Own(HWND window, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  return kqImageOverView(window, msg, w, l);
}

// One kind of line of a grid: rows or columns, and whether they are the layout's lines.
struct Kind {
  bool rows;
  bool isLine;  // rows in row-major order, columns in column-major order
  int count;    // lines of the kind (R or C)
  int across;   // lines of the other kind
};

Kind KindOf(HWND window, bool rows) {
  const Dimensions d = DimensionsOf(window);
  return Kind{rows, rows != d.columnMajor, rows ? d.rows : d.columns, rows ? d.columns : d.rows};
}

// The index of line `line`, cell `i` of a kind.
int IndexOf(HWND window, const Kind& k, int line, int i) {
  return k.rows ? CellIndex(window, i, line) : CellIndex(window, line, i);
}

void SetPerLine(HWND window, int perLine) {
  Own(window, OVM_SETITEMSPERLINE, static_cast<WPARAM>(std::max(perLine, 1)), 0);
}

// After an insertion of rows while whole columns are selected (or the reverse), the selected
// lines are selected again so that their new cells join.
void Reselect(OverviewControl* c, HWND window, bool rowsInserted) {
  if (c->gridSelUnit != (rowsInserted ? 2 : 1)) return;
  std::vector<int> lines = SelectedLines(window, !rowsInserted);
  if (lines.empty()) return;
  SortedList list{static_cast<INT>(lines.size()), lines.data(), 0};
  Self(window, rowsInserted ? OVM_SELECTCOLUMNS : OVM_SELECTROWS, reinterpret_cast<WPARAM>(&list),
       0x10001);
}

// OVM_GRID_INSERTROWS / COLUMNS. A line that cannot be completed is taken back (a failed
// OVM_INSERTITEM may still have added its slot, so the item count says what to remove); the
// lines completed before it stay.
LRESULT InsertLines(OverviewControl* c, HWND window, bool rows, int position, int count) {
  const Kind k = KindOf(window, rows);
  if (position < 0) position = k.count;
  if (position > k.count || count <= 0) return 0;
  LRESULT result = 1;
  if (k.isLine) {
    for (int n = 0; n < count; ++n) {
      const int index = IndexOf(window, k, position + n, 0);
      if (index < 0) return 0;
      const int before = c->itemCount;
      for (int i = 0; i < k.across; ++i) {
        result = Self(window, OVM_INSERTITEM, static_cast<WPARAM>(index), 0);
        if (!result) {
          if (c->itemCount > before)
            Self(window, OVM_DELETEITEMS, static_cast<WPARAM>(index), c->itemCount - before);
          return 0;
        }
      }
    }
  } else {
    // Each line of the layout gets one new cell at `position + n`; the cells per line grow by
    // one per new line of the kind, set when the insertion ends.
    int perLine = k.count;
    for (int n = 0; n < count; ++n) {
      const int grown = perLine + 1, before = c->itemCount;
      for (int line = 0; line < k.across; ++line) {
        result = Self(window, OVM_INSERTITEM, static_cast<WPARAM>(position + n + line * grown), 0);
        if (!result) {
          for (int back = c->itemCount - before - 1; back >= 0; --back)
            Self(window, OVM_DELETEITEMS, static_cast<WPARAM>(position + n + back * grown), 1);
          if (n > 0) SetPerLine(window, perLine);
          return 0;
        }
      }
      perLine = grown;
    }
    SetPerLine(window, perLine);
  }
  Reselect(c, window, rows);
  return result;
}

// OVM_GRID_DELETEROWS / COLUMNS. A count past the last line deletes the lines that exist.
// Lines of the layout lie one after another and go in one deletion. Otherwise every line of the
// layout loses its run of cells; when a run cannot be removed, the runs already removed are
// replaced by empty cells, so the grid keeps its size.
LRESULT DeleteLines(HWND window, bool rows, int first, int count) {
  if (first < 0) return Self(window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
  const Kind k = KindOf(window, rows);
  if (first >= k.count || count <= 0) return 0;
  count = std::min(count, k.count - first);
  if (k.isLine) {
    const int index = IndexOf(window, k, first, 0);
    if (index < 0) return 0;
    return Self(window, OVM_DELETEITEMS, static_cast<WPARAM>(index), count * k.across);
  }
  const int shrunk = k.count - count;
  LRESULT result = 1;
  for (int line = 0; line < k.across; ++line) {
    result = Self(window, OVM_DELETEITEMS, static_cast<WPARAM>(first + line * shrunk), count);
    if (!result) {
      for (int back = 0; back < line; ++back)
        for (int i = 0; i < count; ++i)
          Self(window, OVM_INSERTITEM, static_cast<WPARAM>(first + back * k.count), 0);
      return 0;
    }
  }
  SetPerLine(window, shrunk);
  return result;
}

// The checks shared by the swap, move and copy of lines: `a` within the lines of the kind and
// an item table; false refuses.
bool LineArgsValid(const OverviewControl* c, const Kind& k, int a) {
  return a >= 0 && a < k.count && c->items;
}

LRESULT SwapLines(OverviewControl* c, HWND window, bool rows, int a, int b) {
  const Kind k = KindOf(window, rows);
  if (!LineArgsValid(c, k, a)) return 0;
  if (b < 0 || b >= k.count) b = k.count - 1;
  if (a == b) return 1;
  LRESULT result = 1;
  for (int i = 0; i < k.across && result; ++i)
    result = Self(window, OVM_SWAPITEMS, static_cast<WPARAM>(IndexOf(window, k, a, i)),
                  IndexOf(window, k, b, i));
  return result;
}

// The line travels to `to` and every line in between moves one place towards `from`, as by
// swaps of neighbours; each cell of the line is moved with OVM_MOVEITEM, which keeps the
// selection with the slots as OVM_SWAPITEMS does.
LRESULT MoveLine(OverviewControl* c, HWND window, bool rows, int from, int to) {
  const Kind k = KindOf(window, rows);
  if (!LineArgsValid(c, k, from)) return 0;
  if (to < 0 || to >= k.count) to = k.count - 1;
  if (from == to) return 1;
  LRESULT result = 1;
  if (k.isLine) {
    // A run of `across` items: its first (last) item travels to the target line's last (first)
    // slot, `across` times.
    const int last = k.across - 1;
    const int source = IndexOf(window, k, from, from < to ? 0 : last);
    const int target = IndexOf(window, k, to, from < to ? last : 0);
    for (int i = 0; i < k.across && result; ++i)
      result = Self(window, OVM_MOVEITEM, static_cast<WPARAM>(source), target);
  } else {
    for (int line = 0; line < k.across && result; ++line)
      result = Self(window, OVM_MOVEITEM, static_cast<WPARAM>(IndexOf(window, k, from, line)),
                    IndexOf(window, k, to, line));
  }
  return result;
}

LRESULT CopyLine(OverviewControl* c, HWND window, bool rows, int from, int to) {
  const Kind k = KindOf(window, rows);
  if (!LineArgsValid(c, k, from)) return 0;
  if (to < 0 || to >= k.count) to = -1;
  if (!InsertLines(c, window, rows, to, 1)) return 0;
  if (to < 0) to = k.count;
  if (from >= to) ++from;
  for (int i = 0; i < k.across; ++i) {
    const int source = IndexOf(window, k, from, i);
    const auto* item = reinterpret_cast<const OverviewItem*>(
        Self(window, OVM_GETITEMRECORD, static_cast<WPARAM>(source)));
    if (item) CopyItemBetween(window, source, window, IndexOf(window, k, to, i));
  }
  return 1;
}

LRESULT SetSize(HWND window, int rows, int columns) {
  if (rows < 0 || columns < 0) return 0;
  const Dimensions d = DimensionsOf(window);
  if (rows == 0) rows = d.rows;
  if (columns == 0) columns = d.columns;
  LRESULT result = 1;
  auto fit = [&](bool kindRows, int wanted) {
    const int now = kindRows ? DimensionsOf(window).rows : DimensionsOf(window).columns;
    if (wanted > now)
      result = Self(window, kindRows ? OVM_GRID_INSERTROWS : OVM_GRID_INSERTCOLUMNS,
                    static_cast<WPARAM>(-1), wanted - now);
    else if (wanted < now)
      result = Self(window, kindRows ? OVM_GRID_DELETEROWS : OVM_GRID_DELETECOLUMNS,
                    static_cast<WPARAM>(wanted), now - wanted);
  };
  // The lines of the layout first.
  if (d.columnMajor) {
    fit(false, columns);
    fit(true, rows);
  } else {
    fit(true, rows);
    fit(false, columns);
  }
  return result;
}

LRESULT SetSelUnit(OverviewControl* c, HWND window, WPARAM w) {
  const int old = c->gridSelUnit;
  c->gridSelUnit = LOWORD(w);
  if (c->gridSelUnit != old) {
    Self(window, OVM_SELECTALL, MAKELONG(0, 1), 0);
    kqImageOV_BroadCastMessage(window, OVM_GRID_SETSELUNIT, w, 0);
  }
  return old;
}

void WriteInt(LPARAM to, int value) {
  if (to) *reinterpret_cast<INT*>(to) = value;
}

// ---- Creation and standard messages ---------------------------------------------------------

LRESULT Create(HWND window, WPARAM w, LPARAM l) {
  GridSize* size = nullptr;
  if (!kqAlloc(nullptr, sizeof(GridSize), &size)) return -1;
  size->maxRows = 100;
  size->maxColumns = 100;
  SetWindowLongPtrA(window, kSizeSlot, reinterpret_cast<LONG_PTR>(size));
  const LRESULT result = Own(window, WM_CREATE, w, l);
  OverviewControl* c = result != -1 ? LiveControl(window) : nullptr;
  if (!c) {
    SetWindowLongPtrA(window, kSizeSlot, 0);
    kqFree(size);
    return -1;
  }
  c->msgProc = kqImageMetrics;
  c->contentMode = OVMODE_GRIDALBUM;
  c->addMessage = OVM_FILLSELECTEDCELLS;
  c->duplicateOption = DUPCHECK_NAME | DUPCHECK_ASK;
  SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) & ~0x2);
  return result;
}

LRESULT Destroy(HWND window, WPARAM w, LPARAM l) {
  const LRESULT result = Own(window, WM_DESTROY, w, l);
  kqFree(SizeOf(window));
  SetWindowLongPtrA(window, kSizeSlot, 0);
  return result;
}

LRESULT Standard(OverviewControl* c, HWND window, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_DESTROY:
      return Destroy(window, w, l);
    case WM_STYLECHANGING:
      if (static_cast<int>(w) == GWL_EXSTYLE) return 0;
      if (static_cast<int>(w) == GWL_STYLE && l)
        reinterpret_cast<STYLESTRUCT*>(l)->styleNew &= ~0x2u;
      return Own(window, msg, w, l);
    case WM_COMMAND:
      if (c->editor && reinterpret_cast<HWND>(l) == c->editor) {
        if (HIWORD(w) == EN_KILLFOCUS) Self(window, OVM_EDITITEMTEXT, 2, 0);
        return 0;
      }
      return GridCommand(c, window, w, l);
    default:
      return Own(window, msg, w, l);
  }
}

}  // namespace

namespace gridwin {

std::atomic<bool>& TransferBusy() {
  static std::atomic<bool> busy{false};
  return busy;
}

Dimensions DimensionsOf(HWND window) {
  INT rows = 0, columns = 0;
  kqSendMsg(window, OVM_GETROWCOUNT, 0, reinterpret_cast<LPARAM>(&rows));
  kqSendMsg(window, OVM_GETCOLUMNCOUNT, 0, reinterpret_cast<LPARAM>(&columns));
  return Dimensions{rows, columns, kqSendMsg(window, OVM_TESTSTYLE, 0x1, 0) != 0};
}

int CellIndex(HWND window, int column, int row) {
  CellPos cell{column, row};
  return static_cast<int>(kqSendMsg(window, OVM_CELLTOINDEX, 0, reinterpret_cast<LPARAM>(&cell)));
}

std::vector<int> SelectedLines(HWND window, bool rows) {
  const UINT msg = rows ? OVM_GETSELROWS : OVM_GETSELCOLUMNS;
  std::vector<int> lines(static_cast<size_t>(std::max<LRESULT>(kqSendMsg(window, msg, 0, 0), 0)));
  if (lines.empty()) return lines;
  const LRESULT n = kqSendMsg(window, msg, lines.size(), reinterpret_cast<LPARAM>(lines.data()));
  lines.resize(static_cast<size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(lines.size()))));
  return lines;
}

LRESULT GridMessage(OverviewControl* c, HWND window, UINT msg, WPARAM w, LPARAM l) {
  GridSize* size = SizeOf(window);
  const int a = static_cast<int>(w), b = static_cast<int>(l);
  switch (msg) {
    case OVM_GRID_SETSELUNIT:
      return SetSelUnit(c, window, w);
    case OVM_GRID_GETSELUNIT:
      return c->gridSelUnit;
    case OVM_GRID_SETMAXSIZE:
      if (a > 0) size->maxRows = a;
      if (b > 0) size->maxColumns = b;
      return 1;
    case OVM_GRID_GETMAXSIZE:
      WriteInt(static_cast<LPARAM>(w), size->maxRows);
      WriteInt(l, size->maxColumns);
      return 1;
    case OVM_GRID_SETSIZE:
      return SetSize(window, a, b);
    case OVM_GRID_GETSIZE: {
      const Dimensions d = DimensionsOf(window);
      WriteInt(static_cast<LPARAM>(w), d.rows);
      WriteInt(l, d.columns);
      return 1;
    }
    case OVM_GRID_INSERTROWS:
    case OVM_GRID_INSERTCOLUMNS:
      return InsertLines(c, window, msg == OVM_GRID_INSERTROWS, a, b);
    case OVM_GRID_DELETEROWS:
    case OVM_GRID_DELETECOLUMNS:
      return DeleteLines(window, msg == OVM_GRID_DELETEROWS, a, b);
    case OVM_GRID_MOVEROW:
    case OVM_GRID_MOVECOLUMN:
      return MoveLine(c, window, msg == OVM_GRID_MOVEROW, a, b);
    case OVM_GRID_SWAPROWS:
    case OVM_GRID_SWAPCOLUMNS:
      return SwapLines(c, window, msg == OVM_GRID_SWAPROWS, a, b);
    case OVM_GRID_COPYROW:
    case OVM_GRID_COPYCOLUMN:
      return CopyLine(c, window, msg == OVM_GRID_COPYROW, a, b);
    default:
      return Own(window, msg, w, l);
  }
}

void LoadText(const OverviewControl* c, UINT id, LPSTR out, int size) {
  HINSTANCE from = c->resourceInstance ? c->resourceInstance : ThumbgridModule();
  if (LoadStringA(from, id, out, size) <= 0 && from != ThumbgridModule())
    LoadStringA(ThumbgridModule(), id, out, size);
}

}  // namespace gridwin

PF_EXTERN_C PF_API LRESULT kqImageMetrics(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) try {
  const UINT routed = message & 0xFFFF;
  OverviewControl* c = LiveControl(window);
  if (message == WM_CREATE && !c) return Create(window, wParam, lParam);
  const bool overview = (routed >> 8) == 0x6E || (routed >> 8) == 0x6F;
  if (!c || !SizeOf(window)) return overview ? 0 : DefWindowProcA(window, message, wParam, lParam);
  if (!overview) return Standard(c, window, message, wParam, lParam);
  if (routed >= kGridFirst) return GridMessage(c, window, routed, wParam, lParam);
  if (routed == OVM_QUERYCOMMAND) return QueryCommand(c, window, wParam, lParam);
  return Own(window, message, wParam, lParam);
}
PF_BOUNDARY(0)

LRESULT CALLBACK MetricsClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OverviewControl* control = LiveControl(window);
  if (control) return control->msgProc.load()(window, message, wParam, lParam);
  if (message == WM_CREATE) return kqImageMetrics(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}
