// links: thumbgrid uikit
// The overview dialogs as a person feels them, on a control of 10,000 items:
//   BM_ItemListOpen     the thumbnail list opened (every row filled); goal 0.5 s
//   BM_ItemListEcho     5,000 rows selected in the list, echoed to the control; goal 0.1 s
//   BM_PropertyNextItem the property sheet moved to the next item; goal 20 ms
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include <windows.h>

#include "../platform/tests/support/message_pump.h"  // the tests' pump (header only)
#include "thumbgrid.h"

namespace {

// Times three dialog operations against a live control filled with kItems items. Each benchmark
// builds its own Items fixture, drives the windows by sending messages, and calls Pump so that
// posted work is handled before a result is read. A result is checked against the control or the
// list, and a mismatch ends the run through SkipWithError instead of giving a time.
constexpr int kItems = 10000;

using pftest::Pump;

// A shown control of kItems items (names, titles and file times) in a top-level host.
struct Items {
  Items() {
    host = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768,
                           nullptr, nullptr, nullptr, nullptr);
    control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 1000, 700, host,
                              nullptr, nullptr, nullptr);
    kqSendMsg(control, OVM_SETERRORMODE, 1, 0);
    kqSendMsg(control, OVM_SETITEMCOUNT, kItems, 0);
    for (int i = 0; i < kItems; ++i) {
      // Both strings end with this pass of the loop, so the pointers put into info are good only
      // while the OVM_SETITEM send runs.
      const std::string path = "C:\\pictures\\picture" + std::to_string(i) + ".jpg";
      const std::string title = "picture " + std::to_string(i);
      OverviewItemInfo info{};
      info.size = OVERVIEWITEMINFO_SIZE;
      info.mask = ITEMMASK_PATH | ITEMMASK_TEXT | ITEMMASK_DEFERRED | ITEMMASK_FILEINFO;
      info.path = const_cast<LPSTR>(path.c_str());
      info.title = const_cast<LPSTR>(title.c_str());
      // File times count 100 ns units, so 10,000,000 per item sets neighbours one second apart:
      // item 1 gets 127000000010000000. No two items share a time or a size.
      const ULONGLONG ticks = 127000000000000000ull + static_cast<ULONGLONG>(i) * 10000000ull;
      info.fileInfo.ftLastWriteTime = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
      info.fileInfo.nFileSizeLow = 1000 + i;
      kqSendMsg(control, OVM_SETITEM, i, reinterpret_cast<LPARAM>(&info));
    }
    record = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(control, 0));
    // Waits at most 1000 x 10 ms, 10 s, for the builder to go idle, which keeps its background
    // work out of the timed loops.
    for (int i = 0; i < 1000 && !record->workers.builderIdle; ++i) Sleep(10);
    Pump();
  }
  // Destroying the host destroys the child control with it.
  ~Items() { DestroyWindow(host); }
  HWND host = nullptr, control = nullptr;
  OverviewControl* record = nullptr;
};

// The command returns no handle, so the dialog is taken from the control's record once the
// messages are pumped.
HWND OpenList(const Items& items) {
  SendMessageA(items.control, WM_COMMAND, IDM_ITEMLIST, 0);
  Pump();
  return items.record->broadcast[3];
}

void CloseList(HWND dialog) {
  SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  Pump();
}

void BM_ItemListOpen(benchmark::State& state) {
  Items items;
  for (auto _ : state) {
    HWND dialog = OpenList(items);
    const LRESULT rows = SendDlgItemMessageA(dialog, 256, LVM_GETITEMCOUNT, 0, 0);
    // Checking and closing are off the clock; closing also makes the next pass open the list anew.
    state.PauseTiming();
    if (rows != kItems) state.SkipWithError("the list is not complete");
    CloseList(dialog);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ItemListOpen)->Unit(benchmark::kMillisecond);

void SelectRows(HWND list, int count, bool on) {
  LVITEMA item{};
  item.state = on ? LVIS_SELECTED : 0;
  // The mask limits the change to the selected bit, so a state of 0 clears the selection and
  // leaves the focus alone.
  item.stateMask = LVIS_SELECTED;
  for (int row = 0; row < count; ++row)
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void BM_ItemListEcho(benchmark::State& state) {
  Items items;
  HWND dialog = OpenList(items);
  HWND list = GetDlgItem(dialog, 256);
  for (auto _ : state) {
    SelectRows(list, 5000, true);
    Pump();
    state.PauseTiming();
    // Reads the control's own count, not the list's, so it proves that the selection reached the
    // control.
    if (items.record->selection.count != 5000) state.SkipWithError("the selection did not echo");
    // Cleared off the clock, because selecting rows that are already selected would change nothing
    // in the next pass.
    SelectRows(list, 5000, false);
    Pump();
    state.ResumeTiming();
  }
  CloseList(dialog);
}
BENCHMARK(BM_ItemListEcho)->Unit(benchmark::kMillisecond);

void BM_PropertyNextItem(benchmark::State& state) {
  Items items;
  PropertySheetRequest request{};
  request.size = 36;
  request.control = items.control;
  request.firstPage = PROPPAGE_THUMBNAIL;
  HWND sheet = kqImageOV_OpenProperty(&request);
  HWND page = nullptr;
  SendMessageA(sheet, PPM_GETPAGEWINDOW, PROPPAGE_THUMBNAIL, reinterpret_cast<LPARAM>(&page));
  if (page) {
    // A trial step down must bring the focus to item 1; the step up then goes back before timing
    // starts. A null page marks failure from here on.
    SendDlgItemMessageA(page, 10260, WM_KEYDOWN, VK_DOWN, 0);
    if (kqSendMsg(items.control, OVM_GETFOCUSITEM, 0, 0) != 1) page = nullptr;
    SendDlgItemMessageA(page, 10260, WM_KEYDOWN, VK_UP, 0);
  }
  if (!page) state.SkipWithError("the sheet does not move to the next item");
  int key = VK_DOWN;  // the number's range is reversed: down goes to the next item
  for (auto _ : state) {
    if (!page) break;
    SendDlgItemMessageA(page, 10260, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    Pump();
    // Alternating the keys moves between items 0 and 1, so any number of iterations stays within
    // the items.
    key = key == VK_DOWN ? VK_UP : VK_DOWN;
  }
  if (sheet) DestroyWindow(sheet);
}
BENCHMARK(BM_PropertyNextItem)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
