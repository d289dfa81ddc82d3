// Views of the common controls: a report list of 100,000 rows x 17 columns (filling it, walking
// its selection with LVM_GETNEXTITEM, repainting a 1024 x 768 window of it against a list of
// 100 rows: the cost follows the window, not the rows) and a tree of 10,000 expanded children
// repainted.
#include <benchmark/benchmark.h>
#include <commctrl.h>
#include <windows.h>

#include <string>

namespace {

// Column 0 is the item's own text and the other 16 are subitems, so Fill sends 17 messages a row,
// 1.7 million for 100,000 rows.
constexpr int kColumns = 17;

// The one parent of the lists and the tree, made on the first call. It must be visible, since
// Windows sends no paint messages to the children of a hidden window.
HWND Frame() {
  static HWND frame = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ViewsBenchFrame";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                           nullptr, nullptr, nullptr);
  }();
  return frame;
}

HWND NewList() {
  HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 1024,
                            768, Frame(), nullptr, nullptr, nullptr);
  for (int c = 0; c < kColumns; ++c) {
    std::string head = "列" + std::to_string(c);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = head.data();
    col.cx = 60;
    SendMessageA(lv, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
  }
  return lv;
}

// Expects an empty list: row i is inserted at index i and its subitems are then set at that index.
// `it.pszText` goes on pointing at `text`, so rewriting the buffer is enough for the next cell.
void Fill(HWND lv, int rows) {
  char text[32];
  for (int i = 0; i < rows; ++i) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    snprintf(text, sizeof text, "ﾌｧｲﾙ%06d.jpg", i);
    it.pszText = text;
    SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    for (int c = 1; c < kColumns; ++c) {
      snprintf(text, sizeof text, "値%06d-%02d", i, c);  // one length for every row
      it.iSubItem = c;
      SendMessageA(lv, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
    }
  }
}

// UpdateWindow sends WM_PAINT straight to the window procedure, so the drawing falls inside the
// timed pass; no message loop runs here to do it later.
void Repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
}

void BM_ListInsert100kRows17Columns(benchmark::State& state) {
  for (auto _ : state) {
    HWND lv = NewList();
    Fill(lv, 100000);
    // The list is destroyed with the clock stopped, so a pass times only creating and filling it.
    state.PauseTiming();
    DestroyWindow(lv);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListInsert100kRows17Columns)->Unit(benchmark::kMillisecond)->Iterations(3);

// `rows` picks the slot (100 gives 0, 100,000 gives 1) and fills it on its first use only, so
// another count above 100 would get the list already there.
HWND FilledList(int rows) {
  static HWND lists[2] = {};
  HWND& lv = lists[rows > 100 ? 1 : 0];
  if (!lv) {
    lv = NewList();
    Fill(lv, rows);
  }
  return lv;
}

void BM_ListWalkSelection(benchmark::State& state) {
  HWND lv = FilledList(100000);
  LVITEMA sel{};
  sel.state = sel.stateMask = LVIS_SELECTED;
  for (int i = 0; i < 100000; i += 10)
    SendMessageA(lv, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&sel));
  for (auto _ : state) {
    int n = 0;
    // The search begins after the index passed, so -1 includes row 0, and the -1 returned after
    // the last selected row ends the loop.
    for (LRESULT i = -1; (i = SendMessageA(lv, LVM_GETNEXTITEM, i, LVNI_SELECTED)) >= 0;) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ListWalkSelection)->Unit(benchmark::kMillisecond);

// A full repaint of the 1024 x 768 report list with `rows` rows, scrolled to the middle.
void BM_ListRepaint(benchmark::State& state) {
  int rows = static_cast<int>(state.range(0));
  HWND lv = FilledList(rows);
  SendMessageA(lv, LVM_ENSUREVISIBLE, rows / 2, FALSE);
  ShowWindow(lv, SW_SHOW);
  for (auto _ : state) Repaint(lv);
  // Both cached lists share one place in the frame, so each is hidden when its run is over.
  ShowWindow(lv, SW_HIDE);
}
BENCHMARK(BM_ListRepaint)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_TreeRepaint10kExpandedChildren(benchmark::State& state) {
  HWND tv = CreateWindowExA(0, WC_TREEVIEWA, "",
                            WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                            0, 0, 1024, 768, Frame(), nullptr, nullptr, nullptr);
  TVINSERTSTRUCTA ins{};
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<char*>("ﾏｲ ｺﾝﾋﾟｭｰﾀ");
  HTREEITEM root = reinterpret_cast<HTREEITEM>(
      SendMessageA(tv, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  char text[32];
  ins.hParent = root;
  ins.item.pszText = text;
  for (int i = 0; i < 10000; ++i) {
    snprintf(text, sizeof text, "ﾌｫﾙﾀﾞ%05d", i);
    SendMessageA(tv, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins));
  }
  // Comes after the children are inserted, since an item without children cannot be expanded.
  SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  for (auto _ : state) Repaint(tv);
  DestroyWindow(tv);
}
BENCHMARK(BM_TreeRepaint10kExpandedChildren)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
