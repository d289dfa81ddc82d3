// Input of the control: injected mouse and key input, the drag state messages, the cursors,
// the menus through the automation hook, the message hooks and dropped files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "input.h"
#include "message_pump.h"
#include "scratch_folder.h"
#include "platform/automation.h"
#include "platform/layer.h"
#include "view_support.h"

namespace input_test {  // one unity batch may hold several test files

namespace {

using ovtest::ItemModel;
using ovtest::Ptr;
using ovtest::Send;

using pftest::Pump;

// Records what reaches a control after the item model: commands, menu and item messages the
// command scripts and the album side answer, with answers a test chooses.
struct Recorder {
  // Pairs are kept in order of arrival. The second value is the wParam, except for
  // OVM_ISDIALOGMESSAGE, where it is the number of the offered message, so
  // Count(OVM_ISDIALOGMESSAGE, WM_KEYDOWN) tells how often a key press was offered.
  std::vector<std::pair<UINT, WPARAM>> seen;
  std::map<UINT, LRESULT> answers;               // messages answered here instead of by the control
  std::vector<std::string> added;                // the names of an add message
  std::vector<std::pair<WPARAM, LPARAM>> moves;  // OVM_MOVEITEM
  // The procedure that was in place before the recorder. Messages with no answer here go on to it
  // through CallWindowProcA.
  WNDPROC next = nullptr;
  UINT customMessage = 0;  // answered by `custom`
  std::function<LRESULT(WPARAM, LPARAM)> custom;

  // Proc is a plain window procedure with no user pointer, so it finds its recorder by window
  // handle. The entry must exist for as long as the window can receive messages.
  static std::map<HWND, Recorder*>& All() {
    static std::map<HWND, Recorder*> all;
    return all;
  }
  // The map entry comes first, because Proc dereferences it for the first message that arrives
  // after the subclassing.
  void Attach(HWND w) {
    All()[w] = this;
    next = kqImageOV_Subclass(w, &Proc);
  }
  int Count(UINT message, WPARAM wParam) const {
    return static_cast<int>(std::count(seen.begin(), seen.end(), std::make_pair(message, wParam)));
  }
  // Records first, then answers: `custom` comes before the fixed `answers`, and only what neither
  // takes reaches the control. A test can therefore see a command arrive and still keep the
  // control from running it.
  static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorder* r = All()[w];
    if (message == WM_COMMAND || message == OVM_QUERYCOMMAND || message == OVM_SETINSERTPOS ||
        message == OVM_ISDIALOGMESSAGE || message == OVM_ADDFILESASYNC)
      r->seen.emplace_back(message, message == OVM_ISDIALOGMESSAGE
                                        ? reinterpret_cast<MSG*>(lParam)->message
                                        : wParam);
    if (message == OVM_MOVEITEM) r->moves.emplace_back(wParam, lParam);
    if (message == OVM_ADDFILESASYNC) {
      // lParam is an array of name pointers and the low word of wParam is its length. The names
      // are copied into strings so that a test can compare them after the call.
      auto** names = reinterpret_cast<LPSTR*>(lParam);
      for (int i = 0; i < LOWORD(wParam); ++i) r->added.emplace_back(names[i]);
    }
    if (r->custom && message == r->customMessage) return r->custom(wParam, lParam);
    auto it = r->answers.find(message);
    if (it != r->answers.end()) return it->second;
    return CallWindowProcA(r->next, w, message, wParam, lParam);
  }
};

// A model of `count` items, shown, with the recorder in front.
struct Shown {
  // The window is placed, shown, focused and laid out before the recorder goes in front, so
  // messages sent during that setup are not in `seen`. The final Pump already runs with the
  // recorder attached.
  explicit Shown(int count, int perLine = 4, int width = 1024, int height = 768)
      : model(count, 2, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW, nullptr, width, height) {
    w = model.window();
    SetWindowPos(w, nullptr, 100, 150, width, height, SWP_NOZORDER);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    SetFocus(w);
    ovtest::SetPerLine(w, perLine);
    recorder.Attach(w);
    Pump();
  }
  // The window goes first: its destruction messages still pass through Recorder::Proc. With the
  // entry erased earlier, the lookup there would insert a null recorder and dereference it.
  ~Shown() {
    DestroyWindow(w);
    Recorder::All().erase(w);
  }
  // A client point of `w` (client coordinates) on the screen.
  POINT Screen(POINT client) const {
    ClientToScreen(w, &client);
    return client;
  }
  // The screen point at the middle of an item's thumbnail.
  POINT OnThumb(int item) const {
    // The middle is computed in view coordinates and then taken through client to screen
    // coordinates, because the injected mouse input uses screen points. Ask again after scrolling
    // or a new layout; the result is a snapshot.
    RECT r{};
    Send(w, OVM_GETTHUMBRECT, static_cast<WPARAM>(item), Ptr(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    Send(w, OVM_VIEWTOCLIENT, 1, Ptr(&p));
    return Screen(p);
  }
  POINT View(POINT viewPoint) const {
    Send(w, OVM_VIEWTOCLIENT, 1, Ptr(&viewPoint));
    return Screen(viewPoint);
  }
  // The first send has no buffer and returns the number of selected items; the second fills a
  // vector of exactly that size.
  std::vector<int> Selection() const {
    std::vector<int> items(static_cast<size_t>(Send(w, OVM_GETSELITEMS)));
    Send(w, OVM_GETSELITEMS, items.size(), Ptr(items.data()));
    return items;
  }
  // The first item is sent with 0 in the high word and the later ones with 0x12, which adds them
  // to the selection: Select({1, 2, 3}) leaves all three selected. After a single item, that item
  // is both the focus and the anchor, which the key tests start from.
  void Select(std::initializer_list<int> items) {
    bool first = true;
    for (int i : items) {
      Send(w, OVM_SETFOCUSITEM, static_cast<WPARAM>(i), MAKELONG(1, first ? 0 : 0x12));
      first = false;
    }
  }
  ItemModel model;
  HWND w = nullptr;
  Recorder recorder;
};

// The clock of the injected events, shared by all tests. Each event moves it on by 10, so times
// keep rising from one event to the next, across tests as well.
DWORD g_time = 100000;
// The mouse helpers pump after injecting, so a test can check the control's state on the next
// line.
void MoveTo(POINT p) { PfInjectMouseMove(p.x, p.y, g_time += 10), Pump(); }
void Button(int button, bool down) { PfInjectMouseButton(button, down, g_time += 10), Pump(); }
// Does not pump, unlike the mouse helpers. The key tests use it to hold modifiers down and send
// WM_KEYDOWN themselves, then pump at the end.
void Key(BYTE vk, bool down) { PfInjectKey(vk, down, g_time += 10); }

// Answers popup menus through the automation hook: `choose` gets the menu and returns the id
// to choose (0 dismisses).
struct MenuAnswer {
  std::function<UINT(HMENU)> choose;
  int shown = 0;
  // The hook is set for the lifetime of this object, and the destructor clears it instead of
  // restoring an earlier one. Two answers must therefore not overlap; tests that need several put
  // each in its own scope.
  explicit MenuAnswer(std::function<UINT(HMENU)> f) : choose(std::move(f)) {
    PfSetModalHook(&Hook, this);
  }
  ~MenuAnswer() { PfSetModalHook(nullptr, nullptr); }
  // Runs while the menu or message box is open, inside the call that opened it. `choose` can
  // therefore inspect the menu and the control's state at that moment, before the choice takes
  // effect.
  static void CALLBACK Hook(HWND hwnd, int kind, void* user) {
    auto* self = static_cast<MenuAnswer*>(user);
    if (kind == PF_MODAL_POPUPMENU) {
      ++self->shown;
      PfChooseMenuItem(hwnd, self->choose(PfGetMenuOfWindow(hwnd)));
    } else if (kind == PF_MODAL_MESSAGEBOX) {
      // Message boxes are answered with No, so a question about replacing a file leaves the
      // existing file alone.
      SendDlgItemMessageA(hwnd, IDNO, BM_CLICK, 0, 0);
    }
  }
};

// GetMenuItemID returns 0 for a separator, which is why the expected lists in the tests contain
// zeros.
std::vector<UINT> Ids(HMENU menu) {
  std::vector<UINT> ids;
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) ids.push_back(GetMenuItemID(menu, i));
  return ids;
}
// GetMenuState returns -1 for an id that is not in the menu, and that value has the grayed bit set
// too. A true result says nothing about the item's presence, so the tests compare the Ids list as
// well.
bool Grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

// ---- Mouse ----------------------------------------------------------------------------------

TEST(OverviewInput, AClickOnASelectedItemWithoutMovingLeavesOnlyThatItem) {
  Shown s(12);
  s.Select({1, 2, 3});
  ASSERT_EQ(s.Selection(), (std::vector<int>{1, 2, 3}));
  // Pressing on an item that is already selected must leave the selection alone, since the press
  // may begin a drag of the whole group. Only the release without movement reduces it to item 2.
  MoveTo(s.OnThumb(2));
  Button(VK_LBUTTON, true);
  // The drag modes seen in these tests are 0 for none, 1 after a press on an item and 2 for a
  // rubber band begun on empty space.
  EXPECT_EQ(Send(s.w, OVM_GETDRAGMODE), 1);
  EXPECT_EQ(s.Selection(), (std::vector<int>{1, 2, 3}));  // a drag would move all three
  Button(VK_LBUTTON, false);
  EXPECT_EQ(Send(s.w, OVM_GETDRAGMODE), 0);
  EXPECT_EQ(s.Selection(), (std::vector<int>{2}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(OverviewInput, ARubberBandDrawnRightToLeftAnchorsAtTheLeftTopCell) {
  Shown s(12);
  // From beyond the last column (empty space) of row 1 up and left into the gap of row 0.
  RECT cell{};
  // With four items to a line, item 7 is row 1, column 3 (7 = 1 * 4 + 3), the last cell of its
  // row. The band starts 20 to the right of it and 2 above its lower edge.
  Send(s.w, OVM_GETCELLRECT, 7, Ptr(&cell));
  MoveTo(s.View(POINT{cell.right + 20, cell.bottom - 2}));
  Button(VK_LBUTTON, true);
  EXPECT_EQ(Send(s.w, OVM_GETDRAGMODE), 2);
  // Item 1 is row 0, column 1. The band ends 2 to the left of that cell, in the gap, so column 0
  // stays outside, and 1 below its top, so row 0 is touched.
  Send(s.w, OVM_GETCELLRECT, 1, Ptr(&cell));
  MoveTo(s.View(POINT{cell.left - 3, cell.top + 2}));
  MoveTo(s.View(POINT{cell.left - 2, cell.top + 1}));
  Button(VK_LBUTTON, false);
  // Columns 1-3 of rows 0 and 1: the anchor is the left-top cell, item 1.
  EXPECT_EQ(s.Selection(), (std::vector<int>{1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(Send(s.w, OVM_GETANCHOR), 1);
}

// The drag menu's move runs the command script, which reads the drag through OVM_GETDRAGINFO
// (OVM_MOVEITEM is recorded).
TEST(OverviewInput, DraggingSelectedItemsOntoAnItemMovesThemThere) {
  using Moves = std::vector<std::pair<WPARAM, LPARAM>>;
  // `moves` holds the expected source and target of each OVM_MOVEITEM. Dragging {2, 3} onto 6
  // moves item 2 to 6; the old item 3 then sits at 2, so the second move is 2 to 6 again and the
  // pair ends at {5, 6}. Dragging {7, 8} onto 2 goes the other way: 7 to 2 leaves item 8 where it
  // was, and it follows to 3.
  struct {
    std::initializer_list<int> selected;
    int pressed, dropOn;
    Moves moves;
    std::vector<int> after;
  } cases[] = {{{2, 3}, 2, 6, {{2, 6}, {2, 6}}, {5, 6}}, {{7, 8}, 7, 2, {{7, 2}, {8, 3}}, {2, 3}}};
  for (const auto& c : cases) {
    Shown s(12);
    OverviewControl* record = s.model.control();
    // The recorder reports success and the control never sees the move message. The items stay in
    // place, while the script still goes through all its moves and sets the final selection.
    s.recorder.answers[OVM_MOVEITEM] = 1;
    s.Select(c.selected);
    std::vector<UINT> offered;
    DragInfo during{};
    MenuAnswer answer([&](HMENU menu) {
      offered = Ids(menu);
      // Read while the menu is open, the only time in this test when the drag is expected to be
      // readable; the same message answers 0 before the press.
      EXPECT_EQ(Send(s.w, OVM_GETDRAGINFO, 0, Ptr(&during)), 1);
      return IDM_MOVEHERE;
    });
    EXPECT_EQ(Send(s.w, OVM_GETDRAGINFO, 0, Ptr(&during)), 0);  // no drag yet
    const POINT pressed = s.OnThumb(c.pressed);
    MoveTo(pressed);
    Button(VK_LBUTTON, true);
    POINT to = s.OnThumb(c.dropOn);
    // The pointer first stops 8 short of the target and then goes onto it, so the control gets
    // more than one move before the drop index is checked.
    MoveTo(POINT{to.x - 8, to.y});
    MoveTo(to);
    EXPECT_EQ(record->dragValues[5], c.dropOn);  // the drop index
    Button(VK_LBUTTON, false);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_MOVEHERE, IDM_MOVETOEND, 0, IDM_COPYHERE,
                                          IDM_COPYTOEND, 0, IDM_CANCEL}));
    // The drag information holds the point of the press, not of the drop, in client coordinates,
    // so the screen point is converted on a copy.
    POINT down = pressed;
    ScreenToClient(s.w, &down);
    EXPECT_EQ(during.source, s.w);
    EXPECT_EQ(during.target, s.w);
    EXPECT_EQ(during.position, c.dropOn);
    EXPECT_EQ(during.x, down.x);
    EXPECT_EQ(during.y, down.y);
    EXPECT_EQ(during.keys, MK_LBUTTON);
    // `during` was filled before the hook returned its choice, so this is the command the drag
    // already carried while the menu was open.
    EXPECT_EQ(during.command, IDM_MOVEHERE);
    EXPECT_EQ(s.recorder.moves, c.moves);
    EXPECT_EQ(s.Selection(), c.after);
    EXPECT_EQ(record->dragCommands[0], IDM_MOVEHERE);  // the next default
    EXPECT_EQ(Send(s.w, OVM_GETDROPMARK), 0);
    // A drop onto the pressed item itself does nothing.
    const POINT on = s.OnThumb(c.after[0]);
    // The pointer moves only 6 to the right and stays on the same thumbnail. The menu counter must
    // remain at 1, because the drop target is the dragged item.
    MoveTo(on);
    Button(VK_LBUTTON, true);
    MoveTo(POINT{on.x + 6, on.y});
    Button(VK_LBUTTON, false);
    EXPECT_EQ(answer.shown, 1);
  }
}

// The frame is fixed at cells of 100 with gaps of 10 so that the distance can be calculated: three
// lines of 100 + 10 make 330. The two assertions stop the test early if the cell height or the
// system's wheel setting would make that number wrong.
TEST(OverviewInput, OneWheelNotchScrollsThreeLinesOfCellsAndGaps) {
  Shown s(100);
  ovtest::SetFrame(s.w, 100, 100, 10, 10);
  ASSERT_EQ(s.model.control()->metrics.cellHeight, 100);
  ASSERT_EQ(kqGetWheelScrollLines(0), 3);
  MoveTo(s.Screen(POINT{200, 200}));
  PfInjectMouseWheel(-WHEEL_DELTA, g_time += 10);
  Pump();
  EXPECT_EQ(thumbgrid::Origin(s.model.control()).y, 330);
  PfInjectMouseWheel(WHEEL_DELTA, g_time += 10);
  Pump();
  // The notch back covers the same 330 and ends exactly at the top.
  EXPECT_EQ(thumbgrid::Origin(s.model.control()).y, 0);
}

// The scroll timer's interval depends on how far the pointer is beyond the view's edge: at 60
// above the top it is 32, at 30 above it is 64, so half the distance doubles the interval. Back
// inside the view no timer runs.
TEST(OverviewInput, TheBandScrollsFasterFurtherOutsideTheView) {
  Shown s(100);
  RECT view{};
  Send(s.w, OVM_GETVIEWRECT, 0, Ptr(&view));
  MoveTo(s.Screen(POINT{view.right - 5, view.top + 40}));  // right of the last column
  Button(VK_LBUTTON, true);
  ASSERT_EQ(Send(s.w, OVM_GETDRAGMODE), 2);
  MoveTo(s.Screen(POINT{view.right - 8, view.top - 60}));
  EXPECT_EQ(ovinput::RunningTimer(s.model.control()), ovinput::kTimerBandScroll);
  EXPECT_EQ(ovinput::RunningTimerInterval(s.model.control()), 32);
  MoveTo(s.Screen(POINT{view.right - 8, view.top - 30}));
  EXPECT_EQ(ovinput::RunningTimerInterval(s.model.control()), 64);
  MoveTo(s.Screen(POINT{view.right - 8, view.top + 30}));
  EXPECT_EQ(ovinput::RunningTimer(s.model.control()), 0u);
  Button(VK_LBUTTON, false);
}

// A right press during a left drag abandons the drag, so the move command must not arrive. No
// MenuAnswer is installed here: a menu opened by either release would have nobody to close it.
TEST(OverviewInput, ASecondButtonEndsTheDrag) {
  Shown s(12);
  MoveTo(s.OnThumb(1));
  Button(VK_LBUTTON, true);
  ASSERT_EQ(Send(s.w, OVM_GETDRAGMODE), 1);
  MoveTo(s.OnThumb(5));
  Button(VK_RBUTTON, true);
  EXPECT_EQ(Send(s.w, OVM_GETDRAGMODE), 0);
  EXPECT_EQ(s.recorder.Count(WM_COMMAND, IDM_MOVEHERE), 0);
  Button(VK_RBUTTON, false);
  Button(VK_LBUTTON, false);
}

TEST(OverviewInput, ARightClickShowsTheContextMenuWithItsStatesAndRunsTheChoice) {
  Shown s(12);
  // WM_COMMAND is answered by the recorder, so Select All is recorded but not carried out. That is
  // why the selection checked at the end is still just item 3.
  s.recorder.answers[WM_COMMAND] = 0;
  s.model.control()->styleCopy |= OVS_FOLDER;  // the folder-mode context menu, 10106
  UINT defaultItem = 0;
  std::vector<UINT> ids;
  MenuAnswer answer([&](HMENU menu) {
    ids = Ids(menu);
    defaultItem = GetMenuDefaultItem(menu, FALSE, 0);
    return IDM_SELECTALL;
  });
  MoveTo(s.OnThumb(3));
  Button(VK_RBUTTON, true);
  Button(VK_RBUTTON, false);
  ASSERT_EQ(answer.shown, 1);
  EXPECT_EQ(defaultItem, static_cast<UINT>(IDM_PROPERTIES));
  EXPECT_EQ(ids, (std::vector<UINT>{IDM_VIEWITEM, IDM_VIEWSLIDES, IDM_OPENITEM,
                                    IDM_EXTRACTWATERMARK, 0, IDM_SELECTALL, IDM_EXPORTTHUMBS,
                                    IDM_DELETEFILES, 0, IDM_FILTER, IDM_WALLPAPER, 0, IDM_COPYFILES,
                                    IDM_PASTE, IDM_COPYTHUMB, 0, IDM_PROPERTIES}));
  // The control must ask about each entry exactly once before showing the menu; separators have id
  // 0 and are skipped.
  for (UINT id : ids) {
    if (id) {
      EXPECT_EQ(s.recorder.Count(OVM_QUERYCOMMAND, id), 1) << id;
    }
  }
  EXPECT_EQ(s.recorder.Count(WM_COMMAND, IDM_SELECTALL), 1);
  // The choice is remembered as the next default. The first menu, opened before any choice, had
  // Properties as its default.
  EXPECT_EQ(s.model.control()->dragCommands[1], IDM_SELECTALL);
  EXPECT_EQ(s.Selection(), (std::vector<int>{3}));  // the press selected the item
  // With the demonstration lock's "no menus" options nothing is shown.
  s.model.control()->demoLock.flags = 1;
  s.model.control()->demoLock.value = 0xFF00;
  Button(VK_RBUTTON, true);
  Button(VK_RBUTTON, false);
  EXPECT_EQ(answer.shown, 1);
  s.model.control()->demoLock = DemoLockState{};
}

// A top-level window of the process that accepts files and records the drops it gets.
struct Sink {
  HWND window = nullptr;
  std::vector<std::string> names;
  POINT point{-1, -1};
  Sink(int x, int y) {
    // The static's initializer registers the window class once for the process, however many sinks
    // the tests create.
    static ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = "OvInputSink";
      return RegisterClassA(&wc);
    }();
    (void)atom;
    // A popup without a border, 120 on each side: its client area begins at the window corner, so
    // Middle() is the client point (60, 60) that the drop tests expect.
    window = CreateWindowExA(WS_EX_ACCEPTFILES, "OvInputSink", "", WS_POPUP | WS_VISIBLE, x, y, 120,
                             120, nullptr, nullptr, nullptr, nullptr);
    // Messages sent during CreateWindowExA arrive before this line and find a null user pointer,
    // which is why Proc checks `self` first.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Sink() { DestroyWindow(window); }
  POINT Middle() const { return POINT{GetWindowLeft() + 60, GetWindowTop() + 60}; }
  LONG GetWindowLeft() const {
    RECT r;
    GetWindowRect(window, &r);
    return r.left;
  }
  LONG GetWindowTop() const {
    RECT r;
    GetWindowRect(window, &r);
    return r.top;
  }
  // The receiver of WM_DROPFILES owns the drop handle, so the names and the point are copied out
  // before DragFinish frees it. Index 0xFFFFFFFF asks DragQueryFileA for the number of files
  // instead of a name.
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Sink*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (self && m == WM_DROPFILES) {
      HDROP drop = reinterpret_cast<HDROP>(wp);
      char name[MAX_PATH];
      for (UINT i = 0, n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
        DragQueryFileA(drop, i, name, sizeof name);
        self->names.emplace_back(name);
      }
      DragQueryPoint(drop, &self->point);
      DragFinish(drop);
      return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
  }
};

TEST(OverviewInput, ADragOntoAWindowThatAcceptsFilesDropsTheSelectedFiles) {
  Shown s(12, 4, 600, 500);
  // The control is at x = 100 and 600 wide, so it ends at 700. The sink starts at 760 and does not
  // overlap it.
  Sink sink(760, 200);
  // A host that subclasses the control allows drops into other windows.
  s.recorder.customMessage = WM_NOTIFY;
  // Only the question whether a drag may leave the control is answered here; other notifications
  // continue to the control's own procedure, as they would without the recorder.
  s.recorder.custom = [&](WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<NMHDR*>(lParam)->code == OVN_QUERYDRAG) return LRESULT{1};
    return CallWindowProcA(s.recorder.next, s.w, WM_NOTIFY, wParam, lParam);
  };
  // Three selected items must give only two names in the drop: a file shown by several items is
  // listed once.
  s.Select({1, 2, 3});  // items 1 and 3 show the same file
  MoveTo(s.OnThumb(1));
  Button(VK_LBUTTON, true);
  MoveTo(POINT{sink.Middle().x - 10, sink.Middle().y});
  MoveTo(sink.Middle());
  EXPECT_EQ(ovinput::AcceptingWindow(s.model.control()), sink.window);
  Button(VK_LBUTTON, false);
  EXPECT_EQ(sink.names, (std::vector<std::string>{s.model.file(s.model.PictureOf(1)),
                                                  s.model.file(s.model.PictureOf(2))}));
  EXPECT_EQ(sink.point.x, 60);
  EXPECT_EQ(sink.point.y, 60);
  // After the drop the control must no longer hold any drag data.
  EXPECT_EQ(ovinput::DragData(s.model.control()), nullptr);
}

TEST(OverviewInput, AHostsOwnDragGetsTheFileListAndTheKindOfDrop) {
  Shown s(12, 4, 600, 500);
  Sink sink(760, 200);
  OverviewControl* c = s.model.control();
  c->exStyle |= 0x10000 | 0x20000;  // registered with the main window; drags for the host
  // The answers checked below are 1 over another window, 2 over the control itself and 0 when the
  // drop is not allowed.
  EXPECT_EQ(Send(s.w, OVM_DROPONWINDOW, 0, 0), 1);
  EXPECT_EQ(Send(s.w, OVM_BEGINDRAGFILES, MK_LBUTTON), 0);  // no drag
  s.Select({2, 3});
  MoveTo(s.OnThumb(2));
  Button(VK_LBUTTON, true);
  MoveTo(POINT{sink.Middle().x - 10, sink.Middle().y});
  MoveTo(sink.Middle());
  // The caller owns the returned list; this test frees it with GlobalFree.
  HDROP list = reinterpret_cast<HDROP>(Send(s.w, OVM_BEGINDRAGFILES, MK_LBUTTON));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(DragQueryFileA(list, 0xFFFFFFFF, nullptr, 0), 2u);
  POINT at{};
  DragQueryPoint(list, &at);
  EXPECT_EQ(at.x, 60);
  GlobalFree(list);
  // The drag began with the left button alone. A key state with another button added yields no
  // list, in line with a second button ending a drag.
  EXPECT_EQ(Send(s.w, OVM_BEGINDRAGFILES, MK_LBUTTON | MK_RBUTTON), 0);  // a new button
  EXPECT_EQ(Send(s.w, OVM_DROPONWINDOW, 0, MK_LBUTTON), 1);
  MoveTo(s.OnThumb(9));
  EXPECT_EQ(Send(s.w, OVM_DROPONWINDOW, 0, MK_LBUTTON), 2);
  EXPECT_EQ(Send(s.w, OVM_BEGINDRAGFILES, MK_LBUTTON), 0);  // onto itself
  c->exStyle &= ~0x20000u;  // the drag question is no longer answered 2: no drop now
  EXPECT_EQ(Send(s.w, OVM_DROPONWINDOW, 0, MK_LBUTTON), 0);
  c->exStyle |= 0x20000u;
  // The pointer is back over the control, so releasing the button opens the control's own drop
  // menu. Without this answer the test would wait in that menu.
  MenuAnswer cancel([](HMENU) { return UINT(IDM_CANCEL); });
  Button(VK_LBUTTON, false);
  EXPECT_EQ(cancel.shown, 1);
  c->exStyle &= ~(0x10000u | 0x20000u);
}

// ---- Keys -----------------------------------------------------------------------------------

TEST(OverviewInput, TheKeyMapRunsCommandsThroughTheFrame) {
  Shown s(12);
  s.Select({4});
  SendMessageA(s.w, WM_COMMAND, IDM_COPYFILES, 0);  // files on the clipboard: paste applies
  s.recorder.answers[WM_COMMAND] = 0;               // what reaches the dispatcher, not what it does
  // The modifier keys that are down while `key` is sent. In the row with both Ctrl and Shift,
  // Insert copies, so Ctrl takes precedence.
  struct Row {
    std::vector<BYTE> held;
    WPARAM key;
    bool folder;
    int command;  // 0 none
  } rows[] = {
      {{}, VK_INSERT, false, 0},
      {{VK_CONTROL}, VK_INSERT, false, IDM_COPYFILES},
      {{VK_SHIFT}, VK_INSERT, false, IDM_PASTE},
      {{VK_CONTROL, VK_SHIFT}, VK_INSERT, false, IDM_COPYFILES},
      {{}, 'C', false, 0},
      {{VK_CONTROL}, 'C', false, IDM_COPYFILES},
      {{VK_SHIFT}, 'C', false, 0},
      {{}, 'V', false, 0},
      {{VK_CONTROL}, 'V', false, IDM_PASTE},
      {{}, VK_DELETE, false, IDM_DELETE},
      {{}, VK_DELETE, true, IDM_DELETEFILES},
      {{}, VK_RETURN, false, IDM_VIEWITEM},
  };
  for (const Row& row : rows) {
    s.recorder.seen.clear();
    // WM_KEYDOWN carries no modifier state, so the held keys are injected for the control to find
    // them down, and released after the row so that they do not affect the next one.
    for (BYTE k : row.held) Key(k, true);
    // Exclusive-or switches folder mode on for this key only, and the same expression after the
    // send switches it back. Rows without `folder` use 0 and change nothing.
    s.model.control()->styleCopy ^= row.folder ? OVS_FOLDER : 0;
    EXPECT_EQ(SendMessageA(s.w, WM_KEYDOWN, row.key, 0), 0);
    s.model.control()->styleCopy ^= row.folder ? OVS_FOLDER : 0;
    for (BYTE k : row.held) Key(k, false);
    // A mapped key must first ask whether its command is allowed and then send it, in that order.
    // A row with command 0 expects neither message.
    std::vector<std::pair<UINT, WPARAM>> want;
    if (row.command) want = {{OVM_QUERYCOMMAND, row.command}, {WM_COMMAND, row.command}};
    EXPECT_EQ(s.recorder.seen, want) << row.key << " held " << row.held.size();
  }
  // A command the frame refuses does not run: the lock's no-delete option.
  s.recorder.seen.clear();
  s.model.control()->demoLock.flags = 1;
  s.model.control()->demoLock.value = DEMOLOCK_NODELETE;
  SendMessageA(s.w, WM_KEYDOWN, VK_DELETE, 0);
  s.model.control()->demoLock = DemoLockState{};
  EXPECT_EQ(s.recorder.seen,
            (std::vector<std::pair<UINT, WPARAM>>{{OVM_QUERYCOMMAND, IDM_DELETE}}));
  // The injected keys are still waiting, as Key does not pump; they are handled here while the
  // window exists.
  Pump();
}

TEST(OverviewInput, CtrlWinsOverShiftAndSpaceToggles) {
  Shown s(12);
  s.Select({1});
  Key(VK_CONTROL, true);
  Key(VK_SHIFT, true);
  // With four items to a line, Down goes from 1 to 5. Had Shift won over Ctrl, the selection would
  // have grown along with the focus.
  SendMessageA(s.w, WM_KEYDOWN, VK_DOWN, 0);
  Key(VK_SHIFT, false);
  EXPECT_EQ(Send(s.w, OVM_GETFOCUSITEM), 5);
  EXPECT_EQ(s.Selection(), (std::vector<int>{1}));  // the focus moved, the selection stayed
  SendMessageA(s.w, WM_KEYDOWN, VK_SPACE, 0);       // Ctrl+Space toggles the focus item
  EXPECT_EQ(s.Selection(), (std::vector<int>{1, 5}));
  Key(VK_CONTROL, false);
  Key(VK_SHIFT, true);
  // The toggle with Space made item 5 the anchor, so the run starts there and not at item 1, which
  // was selected first.
  SendMessageA(s.w, WM_KEYDOWN, VK_RIGHT, 0);  // Shift extends from the anchor
  Key(VK_SHIFT, false);
  EXPECT_EQ(Send(s.w, OVM_GETFOCUSITEM), 6);
  EXPECT_EQ(Send(s.w, OVM_GETANCHOR), 5);
  // Without a modifier the key drops the earlier selection and leaves just the last item, 11.
  SendMessageA(s.w, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(s.Selection(), (std::vector<int>{11}));
  Pump();
}

// Shift with the keys extends the selection from the anchor in list order, in both orders of
// the grid: Shift+End from the first item selects every item, not only those of its column.
TEST(OverviewInput, ShiftWithKeysSelectsARunOfItemsInListOrder) {
  // Ten items, three to a line. By rows, Down from 4 reaches 7, so the run is 4 to 7; Down, Up, Up
  // goes 7, 4, 1 and leaves 1 to 4, since the run turns round at the anchor. End, Up from 1 goes
  // 9, 6 and leaves 1 to 6. By columns, Right from 1 reaches 4, one column of three further on.
  struct Row {
    bool byColumns;
    int start;
    std::vector<WPARAM> keys;
    int first, last;  // the run selected afterwards
  } rows[] = {
      {false, 0, {VK_END}, 0, 9},        {false, 9, {VK_HOME}, 0, 9},
      {false, 4, {VK_DOWN}, 4, 7},       {false, 4, {VK_DOWN, VK_UP, VK_UP}, 1, 4},
      {false, 1, {VK_END, VK_UP}, 1, 6}, {true, 0, {VK_END}, 0, 9},
      {true, 1, {VK_RIGHT}, 1, 4},       {true, 8, {VK_LEFT, VK_HOME}, 0, 8},
  };
  for (const Row& row : rows) {
    Shown s(10, 3);
    if (row.byColumns)
      SetWindowLongA(s.w, GWL_STYLE, GetWindowLongA(s.w, GWL_STYLE) | OVS_COLUMNMAJOR);
    // Set again because the style may just have changed, so both orders are laid out with three
    // items to a line.
    ovtest::SetPerLine(s.w, 3);
    s.Select({row.start});
    Key(VK_SHIFT, true);
    for (WPARAM k : row.keys) SendMessageA(s.w, WM_KEYDOWN, k, 0);
    Key(VK_SHIFT, false);
    std::vector<int> want;
    for (int i = row.first; i <= row.last; ++i) want.push_back(i);
    EXPECT_EQ(s.Selection(), want) << (row.byColumns ? "by columns" : "by rows") << " from "
                                   << row.start << ", " << row.keys.size() << " keys";
    // The anchor stays at the starting item, whichever way and however often the focus moved.
    EXPECT_EQ(Send(s.w, OVM_GETANCHOR), row.start);
    Pump();
  }
}

TEST(OverviewInput, CtrlASelectsEveryItemUnlessTheControlSelectsOne) {
  for (bool single : {false, true}) {
    Shown s(7, 3);
    // Bit 0x8 limits the control to one selected item; Ctrl+A must then leave item 2 as it is.
    if (single) s.model.control()->styleCopy |= 0x8;
    s.Select({2});
    Key(VK_CONTROL, true);
    SendMessageA(s.w, WM_KEYDOWN, 'A', 0);
    Key(VK_CONTROL, false);
    const std::vector<int> want =
        single ? std::vector<int>{2} : std::vector<int>{0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(s.Selection(), want);
    SendMessageA(s.w, WM_KEYDOWN, 'A', 0);  // without Ctrl: nothing
    s.model.control()->styleCopy &= ~0x8u;
    Pump();
  }
}

TEST(OverviewInput, PageDownOnAShortLastLineLandsOnItsLastCell) {
  // Ten items four to a line (rows 0-2, the last holding 8 and 9), one row and a bit shown.
  Shown s(10, 4, 600, 200);
  s.Select({1});
  // Item 1 is in column 1, whose cells are 1, 5 and 9. Four presses are more than the two row
  // steps need, so the extra ones also show that the focus stays on 9; on the way back they show
  // it staying on 1.
  for (int i = 0; i < 4; ++i) SendMessageA(s.w, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(Send(s.w, OVM_GETFOCUSITEM), 9);
  EXPECT_EQ(s.Selection(), (std::vector<int>{9}));
  for (int i = 0; i < 4; ++i) SendMessageA(s.w, WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(Send(s.w, OVM_GETFOCUSITEM), 1);
}

TEST(OverviewInput, EscapeWhileBusyCancelsAndEndsADrag) {
  Shown s(12);
  MoveTo(s.OnThumb(1));
  Button(VK_LBUTTON, true);
  ASSERT_EQ(Send(s.w, OVM_GETDRAGMODE), 1);
  SendMessageA(s.w, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(Send(s.w, OVM_GETDRAGMODE), 0);
  EXPECT_EQ(s.model.control()->cancelFlag.load(), 1);
  // Cleared so that the next check proves the second Escape sets it again.
  s.model.control()->cancelFlag = 0;
  // While the control is busy, Delete must not even get as far as the OVM_QUERYCOMMAND question,
  // but Escape still has to raise the cancel flag.
  s.model.control()->busy = 1;
  SendMessageA(s.w, WM_KEYDOWN, VK_DELETE, 0);  // swallowed
  SendMessageA(s.w, WM_KEYDOWN, VK_ESCAPE, 0);
  s.model.control()->busy = 0;
  EXPECT_EQ(s.recorder.Count(OVM_QUERYCOMMAND, IDM_DELETE), 0);
  EXPECT_EQ(s.model.control()->cancelFlag.load(), 1);
  Button(VK_LBUTTON, false);
}

// ---- Drag state and cursors -----------------------------------------------------------------

TEST(OverviewInput, DragModeAndDropMark) {
  Shown s(12);
  // The message returns the previous mode, here 0. The value 5 reads back as 1, and setting the
  // mode also captures the mouse.
  EXPECT_EQ(Send(s.w, OVM_SETDRAGMODE, 5), 0);
  EXPECT_EQ(Send(s.w, OVM_GETDRAGMODE), 1);
  EXPECT_EQ(GetCapture(), s.w);
  // Returns the current mode and leaves it alone: the following call still reports 1 as the
  // previous mode. That call sets 0 and releases the capture.
  EXPECT_EQ(Send(s.w, OVM_SETDRAGMODE, 0x8000), 1);
  EXPECT_EQ(Send(s.w, OVM_SETDRAGMODE, 0, 1), 1);
  EXPECT_EQ(GetCapture(), nullptr);
  // Setting a mark while one is already set keeps the first. A new value needs a 0 in between.
  EXPECT_EQ(Send(s.w, OVM_SETDROPMARK, 1), 1);
  EXPECT_EQ(Send(s.w, OVM_SETDROPMARK, 2), 1);
  EXPECT_EQ(Send(s.w, OVM_GETDROPMARK), 1);  // the first value stays
  Send(s.w, OVM_SETDROPMARK, 0);
  EXPECT_EQ(Send(s.w, OVM_GETDROPMARK), 0);
  int flags = 0;
  // There is no point to test here, so no cell is hit.
  EXPECT_EQ(Send(s.w, OVM_HITTESTDROP, 0, Ptr(&flags)), -1);
}

TEST(OverviewInput, TheDropHitTestAsksToScrollNearTheFirstVisibleColumn) {
  Shown s(40, 20, 700, 500);
  ovtest::SetFrame(s.w, 100, 100, 10, 10);
  // A cell of 100 and a gap of 10 make 110, so this scrolls by exactly one column and leaves
  // something to the left to scroll back to.
  int d[2] = {110, 0};
  Send(s.w, OVM_SCROLLBY, 0, Ptr(d));
  RECT view{};
  Send(s.w, OVM_GETVIEWRECT, 0, Ptr(&view));
  CellPos left{0, 0};
  const LRESULT column0 = Send(s.w, OVM_CELLTOINDEX, 0, Ptr(&left));
  // The two points lie on either side of the limit: 20 from the left edge still hits the cell and
  // sets the scroll flag 0x20, while 30 from it hits nothing and leaves the flags at 0.
  struct {
    int dx;
    LRESULT cell;
    int flags;
  } cases[] = {{20, column0, 0x20}, {30, -1, 0}};
  for (const auto& c : cases) {
    POINT p{view.left + c.dx, view.top + 50};
    int flags = 0;
    EXPECT_EQ(Send(s.w, OVM_HITTESTDROP, reinterpret_cast<WPARAM>(&p), Ptr(&flags)), c.cell)
        << c.dx;
    EXPECT_EQ(flags, c.flags) << c.dx;
  }
}

TEST(OverviewInput, CursorsCarryTheirHotSpots) {
  Shown s(1);
  // Indexed by the cursor id minus 10001: id 10006 uses entry 5, which is {15, 24}.
  const POINT hot[16] = {{15, 10}, {0, 0},   {15, 16}, {0, 0},   {0, 0},  {15, 24},
                         {15, 8},  {8, 16},  {23, 15}, {22, 22}, {9, 22}, {22, 9},
                         {9, 8},   {16, 16}, {6, 7},   {15, 15}};
  for (int id = 10001; id <= 10016; ++id) {
    HCURSOR cursor = reinterpret_cast<HCURSOR>(Send(s.w, OVM_GETCURSOR, id));
    ASSERT_NE(cursor, nullptr) << id;
    // The same handle must come back the second time, so repeated requests do not create new
    // cursors, and the test does not destroy the one it gets.
    EXPECT_EQ(reinterpret_cast<HCURSOR>(Send(s.w, OVM_GETCURSOR, id)), cursor);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info)) << id;
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(static_cast<LONG>(info.xHotspot), hot[id - 10001].x) << id;
    EXPECT_EQ(static_cast<LONG>(info.yHotspot), hot[id - 10001].y) << id;
    // GetIconInfo hands out bitmaps that the caller must delete. The colour bitmap is null for a
    // monochrome cursor.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  // The ids just outside 10001 to 10016 give no cursor.
  EXPECT_EQ(Send(s.w, OVM_GETCURSOR, 10000), 0);
  EXPECT_EQ(Send(s.w, OVM_GETCURSOR, 10017), 0);
}

// ---- Menus and hooks ------------------------------------------------------------------------

// The overview controls among the children of `w`.
int ChildControls(HWND w) {
  // Looks at direct children only and adds one for each that LiveControl recognises; other child
  // windows do not count.
  int n = 0;
  for (HWND child = GetWindow(w, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    n += LiveControl(child) != nullptr;
  return n;
}

TEST(OverviewInput, TrackingReadsCancelAsMinusOne) {
  Shown s(1);
  HMENU menu = kqImageOV_LoadMenu(s.w, s.model.control()->resourceInstance, MAKEINTRESOURCE(10103));
  ASSERT_NE(menu, nullptr);
  HMENU popup = GetSubMenu(menu, 0);
  // Three outcomes must stay distinct: the Cancel entry becomes -1, an ordinary entry returns its
  // own id, and dismissing the menu without a choice returns 0.
  for (UINT id : {UINT(IDM_CANCEL), UINT(IDM_DROPADDTOEND), 0u}) {
    MenuAnswer answer([id](HMENU) { return id; });
    const int want = id == IDM_CANCEL ? -1 : static_cast<int>(id);
    EXPECT_EQ(kqImageOV_TrackPopupMenu(popup, 10, 10, s.w), want);
  }
  // A control registered with the main window tracks through a hidden control of its own.
  s.model.control()->exStyle |= 0x10000;
  {
    int hidden = 0;
    MenuAnswer answer([&](HMENU) {
      // Counted while the menu is open, since the hidden control exists only during tracking; the
      // later check finds none left.
      hidden = ChildControls(s.w);
      return UINT(IDM_DROPADDHERE);
    });
    EXPECT_EQ(kqImageOV_TrackPopupMenu(popup, 10, 10, s.w), IDM_DROPADDHERE);
    EXPECT_EQ(hidden, 1);
  }
  s.model.control()->exStyle &= ~0x10000u;
  EXPECT_EQ(ChildControls(s.w), 0);
  EXPECT_TRUE(kqImageOV_DestroyMenu(menu));
  EXPECT_EQ(kqImageOV_LoadMenu(s.w, s.model.control()->resourceInstance, MAKEINTRESOURCE(10109)),
            nullptr);
}

TEST(OverviewInput, TheMessageHookOffersKeysButNeverCharactersToTheDialogs) {
  Shown s(1);
  s.recorder.answers[OVM_ISDIALOGMESSAGE] = 1;  // a modeless dialog takes every offer
  // Setting the hook twice succeeds both times and does not nest: one call with 0 at the end of
  // the test removes it.
  EXPECT_EQ(kqImageOV_SetHook(1), 1);
  EXPECT_EQ(kqImageOV_SetHook(1), 1);
  // A key that a dialog has taken comes out of the queue as this message instead. Registering the
  // same text gives the same number throughout the system, so the test can compare it with what it
  // receives.
  const UINT dummy = RegisterWindowMessageA("IPI_Dummy");
  PostMessageA(s.w, WM_KEYDOWN, 'A', 0);
  PostMessageA(s.w, WM_CHAR, 'a', 0);
  PostMessageA(s.w, WM_SYSKEYDOWN, 'B', 0);
  std::vector<UINT> got;
  MSG m;
  while (PeekMessageA(&m, s.w, 0, 0, PM_REMOVE)) got.push_back(m.message);
  // Both key messages were taken and replaced, while the character between them came through
  // unchanged and in its place.
  EXPECT_EQ(got, (std::vector<UINT>{dummy, WM_CHAR, dummy}));
  EXPECT_EQ(s.recorder.Count(OVM_ISDIALOGMESSAGE, WM_KEYDOWN), 1);  // offered once
  EXPECT_EQ(s.recorder.Count(OVM_ISDIALOGMESSAGE, WM_CHAR), 0);
  // Peeking without removing changes nothing.
  PostMessageA(s.w, WM_KEYDOWN, 'A', 0);
  // The hook leaves a message that is only peeked at alone. The same key press is still in the
  // queue for the next PeekMessageA.
  ASSERT_TRUE(PeekMessageA(&m, s.w, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  // While a menu is open the keys go to the menu.
  kqSetMenuLoop(1);
  // The recorder would still accept every offer, so receiving the unchanged key press shows that
  // nothing was offered during the menu loop.
  ASSERT_TRUE(PeekMessageA(&m, s.w, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  kqSetMenuLoop(0);
  // The filter hook follows the menu loop: a menu that closes ends it, any other selection
  // keeps it on.
  MSG select{s.w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0, 0, {}};
  kqSetMenuLoop(1);
  // A WM_MENUSELECT with 0xFFFF in the high word and no menu handle is how Windows reports that a
  // menu has closed.
  CallMsgFilterA(&select, MSGF_MENU);
  EXPECT_EQ(kqIsMenuLoop(), 0);
  select.wParam = MAKEWPARAM(IDM_COPYFILES, 0);
  select.lParam = 1;
  // The state is 0 at this point, so an ordinary selection does not merely keep the menu loop but
  // also switches it on.
  CallMsgFilterA(&select, MSGF_MENU);
  EXPECT_EQ(kqIsMenuLoop(), 1);
  kqSetMenuLoop(0);
  kqImageOV_SetHook(0);
  // The menu loop is off and the recorder still takes every offer, so an unchanged key press here
  // proves that the hook itself is gone.
  PostMessageA(s.w, WM_KEYDOWN, 'A', 0);
  ASSERT_TRUE(PeekMessageA(&m, s.w, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
}

// ---- Dropped files --------------------------------------------------------------------------

// A DROPFILES block of the names (the receiver frees it with DragFinish).
HDROP MakeDrop(const std::vector<std::string>& names) {
  // Each name needs its own terminating null, and the list ends with one more, hence the extra 1.
  // For the single name C:\x.jpg, 8 characters long, that is the header plus 1 plus 9 bytes.
  size_t size = sizeof(DROPFILES) + 1;
  for (const auto& n : names) size += n.size() + 1;
  // Zeroed memory supplies the closing null of the list and leaves the wide-character flag at 0,
  // which marks the names as single-byte strings.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  char* p = reinterpret_cast<char*>(drop + 1);
  for (const auto& n : names) {
    memcpy(p, n.c_str(), n.size() + 1);
    p += n.size() + 1;
  }
  GlobalUnlock(block);
  return static_cast<HDROP>(block);
}

TEST(OverviewInput, DropMenusOfferTheirItemsAndAddAtTheChosenPlace) {
  Shown s(6);
  const std::vector<std::string> files{"C:\\tmp\\a.jpg", "C:\\tmp\\b.jpg"};
  struct {
    // The first point lies in cell 0, so adding at the cursor inserts at 0. The last one has y = 3
    // * 124 + 50 = 422, beneath the two lines that six items fill, so there is no place to add
    // "here" and that entry is gray.
    POINT view;  // where the cursor is
    UINT choose;
    bool hereGrayed;
    // The expected wParam of OVM_SETINSERTPOS: an item index, or -1 for the end. The -2 is this
    // test's own marker and is not sent.
    LRESULT insert;  // -2: nothing added
  } cases[] = {
      {{10, 10}, IDM_DROPADDHERE, false, 0},
      {{10, 10}, IDM_CANCEL, false, -2},
      {{10, 3 * 124 + 50}, IDM_DROPADDTOEND, true, -1},  // below the last line
  };
  for (const auto& c : cases) {
    s.recorder.seen.clear();
    s.recorder.added.clear();
    std::vector<UINT> ids;
    bool hereGrayed = false;
    MenuAnswer answer([&](HMENU menu) {
      ids = Ids(menu);
      hereGrayed = Grayed(menu, IDM_DROPADDHERE);
      return c.choose;
    });
    MoveTo(s.View(c.view));
    // Sent, not posted, so the menu, the choice and the adding are all over when the call returns.
    // The receiver frees the block.
    SendMessageA(s.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(files)), 0);
    EXPECT_EQ(ids, (std::vector<UINT>{IDM_DROPADDHERE, IDM_DROPADDTOEND, 0, IDM_CANCEL}));
    EXPECT_EQ(hereGrayed, c.hereGrayed);
    if (c.insert == -2) {
      EXPECT_TRUE(s.recorder.added.empty());
    } else {
      EXPECT_EQ(s.recorder.Count(OVM_SETINSERTPOS, static_cast<WPARAM>(c.insert)), 1);
      EXPECT_EQ(s.recorder.added, files);
    }
    // The pending list must be released after a cancelled menu too, or the next drop would be
    // taken for one that arrives during an add.
    EXPECT_EQ(s.model.control()->pendingDrops, nullptr);
  }
}

TEST(OverviewInput, AnAlbumPageDropMenuAndAnEmptyAlbum) {
  Shown page(3), view(3);
  // These answers make the control behave as an album page with a linked view. The menu then gains
  // the entry for the next spread, which is gray because 3 of the 8 places are filled.
  page.recorder.answers[OVM_GETLINKEDVIEW] = reinterpret_cast<LRESULT>(view.w);
  page.recorder.answers[OVM_ALBUM_GETITEMSPERSPREAD] = 8;
  page.recorder.answers[OVM_ALBUM_GETSPREADITEMCOUNT] = 3;
  bool nextGrayed = false;
  std::vector<UINT> ids;
  {
    MenuAnswer answer([&](HMENU menu) {
      ids = Ids(menu);
      nextGrayed = Grayed(menu, IDM_DROPADDTONEXTSPREAD);
      return IDM_CANCEL;
    });
    SendMessageA(page.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\x.jpg"})), 0);
  }
  EXPECT_EQ(ids, (std::vector<UINT>{IDM_DROPADDHERE, IDM_DROPADDTONEXTSPREAD, IDM_DROPADDTOEND, 0,
                                    IDM_CANCEL}));
  EXPECT_TRUE(nextGrayed);  // the spread is not full
  // An empty album adds at the end without a menu; a read-only view ignores the drop.
  Shown empty(0);
  // Installed only to count: a menu that did appear would be dismissed and then fail the check
  // below. The earlier answer has already gone out of scope, so its destructor cannot clear this
  // hook.
  MenuAnswer none([](HMENU) { return 0u; });
  SendMessageA(empty.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\x.jpg"})), 0);
  EXPECT_EQ(none.shown, 0);
  EXPECT_EQ(empty.recorder.Count(OVM_SETINSERTPOS, static_cast<WPARAM>(-1)), 1);
  EXPECT_EQ(empty.recorder.added, (std::vector<std::string>{"C:\\x.jpg"}));
  SetWindowLongA(empty.w, GWL_STYLE, GetWindowLongA(empty.w, GWL_STYLE) | OVS_READONLY);
  // Emptied so that any name found afterwards must come from the drop on the read-only view.
  empty.recorder.added.clear();
  SendMessageA(empty.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\x.jpg"})), 0);
  EXPECT_TRUE(empty.recorder.added.empty());
}

TEST(OverviewInput, ADropWhileTheLastIsStillBeingAddedIsIgnored) {
  Shown s(0);
  int adds = 0;
  s.recorder.customMessage = OVM_ADDFILESASYNC;
  s.recorder.custom = [&](WPARAM, LPARAM) {
    // The second drop is sent from inside the handling of the first. If the control accepted it,
    // this function would run again and `adds` would become 2. The album is empty, so no menu gets
    // in the way.
    if (++adds == 1)  // a second drop arrives while the first is added
      SendMessageA(s.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\y.jpg"})), 0);
    return LRESULT{1};
  };
  SendMessageA(s.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\x.jpg"})), 0);
  EXPECT_EQ(adds, 1);
  EXPECT_EQ(s.model.control()->pendingDrops, nullptr);
  // With the first add finished, the same control must accept drops again.
  SendMessageA(s.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\z.jpg"})), 0);
  EXPECT_EQ(adds, 2);
}

TEST(OverviewInput, FoldersCompareWholeAndDoubleByteAware) {
  // Neither path may match as a mere beginning of the other. A trailing backslash, letter case and
  // ".." make no difference, but the trail bytes 0x61 and 0x41 do: folding them as the letters a
  // and A would wrongly join two different names.
  struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"C:\\A", "C:\\AB", false},
      {"C:\\AB", "C:\\A", false},
      {"C:\\a\\", "C:\\A", true},
      {"C:\\A\\B\\..", "c:\\a", true},
      {"C:\\\x83\x61", "C:\\\x83\x41", false},  // two katakana whose trail bytes differ by case
      {"C:\\\x83\x61", "C:\\\x83\x61", true},
      {"", "C:\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ovinput::SameFolder(c.a, c.b), c.same) << c.a << " " << c.b;
  // The folder part of the file's path is compared as a whole, so a file in "AB" does not count as
  // lying in "A".
  EXPECT_TRUE(ovinput::FileLiesInFolder("C:\\A\\f.txt", "c:\\a\\"));
  EXPECT_FALSE(ovinput::FileLiesInFolder("C:\\AB\\f.txt", "C:\\A"));
}

TEST(OverviewInput, FolderDropsCopyIntoTheFolderRenamingOnlyCopiesOfItsOwnFiles) {
  pftest::ScratchFolder root("ovinput");
  ASSERT_TRUE(root.MakeFolder("A"));
  ASSERT_TRUE(root.MakeFolder("AB"));
  const std::string folder = root.S("A");
  // Both files have the same name, and the second folder's name begins with the first's, so a
  // comparison by prefix would mistake the file in AB for one of A's own.
  root.Write("A/f.txt", "old");
  root.Write("AB/f.txt", "new");
  const std::string own = root.S("A/f.txt"), other = root.S("AB/f.txt");
  Shown s(1);
  OverviewControl* c = s.model.control();
  c->styleCopy |= OVS_FOLDER;
  // The folder string is allocated with room for its null and stored in the control directly. The
  // test frees it and resets the pointer before the control is destroyed.
  kqAlloc(nullptr, static_cast<int>(folder.size()) + 1, &c->workers.folder);
  strcpy(c->workers.folder, folder.c_str());
  UINT defaultItem = 0;
  std::vector<UINT> ids;
  MenuAnswer answer([&](HMENU menu) {
    // Read before the choice is returned, so it shows the default left by the previous drop: Move
    // the first time, Copy after Copy has been chosen.
    defaultItem = GetMenuDefaultItem(menu, FALSE, 0);
    ids = Ids(menu);
    return IDM_COPYTOFOLDER;
  });
  // A file of the folder itself: the copy gets a new name.
  SendMessageA(s.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({own})), 0);
  EXPECT_EQ(defaultItem, static_cast<UINT>(IDM_MOVETOFOLDER));
  EXPECT_EQ(ids, (std::vector<UINT>{IDM_MOVETOFOLDER, IDM_COPYTOFOLDER, 0, IDM_CANCEL}));
  EXPECT_TRUE(root.Has("A/f (2).txt"));
  // A file of the folder "AB" beside it is no copy of the folder's own: the shell asks before
  // replacing (answered No) and no renamed copy appears.
  SendMessageA(s.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({other})), 0);
  EXPECT_EQ(defaultItem, static_cast<UINT>(IDM_COPYTOFOLDER));  // the last choice
  EXPECT_FALSE(root.Has("A/f (3).txt"));
  // Each copy re-reads the folder on the folder thread: it ends before the folder is freed.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !c->workerThread; }));
  kqFree(c->workers.folder);
  c->workers.folder = nullptr;
  c->styleCopy &= ~OVS_FOLDER;
}

// A top-level window on a thread of its own that answers IPI_IsWindow and records
// IPI_MoveFiles, or stops answering altogether.
struct Listener {
  HANDLE thread = nullptr;
  // Both events are manual-reset and start unsignalled, so once set they stay set and it does not
  // matter whether the waiting thread gets there first.
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  bool suite, hung;
  // Filled by Proc on the listener's thread; the test reads it after its drop message has
  // returned.
  std::vector<LPARAM> phases;
  // Waits until the thread has created its window, so the control can find the listener as soon as
  // the constructor returns.
  Listener(bool isSuite, bool isHung) : suite(isSuite), hung(isHung) {
    thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    WaitForSingleObject(ready, INFINITE);
  }
  // `release` is set first, since a hung thread begins reading messages only then and could not
  // otherwise see WM_CLOSE. The handles are closed after the thread has ended, because it may
  // still be using them.
  ~Listener() {
    SetEvent(release);
    PostMessageA(window, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(ready);
    CloseHandle(release);
  }
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Listener*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    // The answer to this question decides who is told about a move: 1 identifies a window of the
    // suite, 0 a stranger.
    if (self && m == RegisterWindowMessageA("IPI_IsWindow")) return self->suite ? 1 : 0;
    if (self && m == RegisterWindowMessageA("IPI_MoveFiles")) self->phases.push_back(lp);
    if (m == WM_CLOSE) PostQuitMessage(0);
    return DefWindowProcA(w, m, wp, lp);
  }
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<Listener*>(p);
    static ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = "OvInputListener";
      return RegisterClassA(&wc);
    }();
    (void)atom;
    // Created on this thread on purpose: a window's messages are handled by the thread that
    // created it, so the listener can answer, or fail to, independently of the test.
    self->window = CreateWindowExA(0, "OvInputListener", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
    // Must come before `ready` is set; otherwise a message could arrive while Proc still has no
    // listener to record it in.
    SetWindowLongPtrA(self->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    SetEvent(self->ready);
    // The window already exists but its thread reads no messages, so a sender from another thread
    // gets no answer until the destructor sets `release`.
    if (self->hung) WaitForSingleObject(self->release, INFINITE);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    DestroyWindow(self->window);
    return 0;
  }
};

TEST(OverviewInput, AMoveIntoTheFolderTellsOnlyTheSuitesWindowsAndNeverWaitsForAHungOne) {
  pftest::ScratchFolder root("ovmove");
  ASSERT_TRUE(root.MakeFolder("from"));
  ASSERT_TRUE(root.MakeFolder("to"));
  const std::string folder = root.S("to");
  root.Write("from/g.txt", "g");
  const std::string file = root.S("from/g.txt");
  // The hung window costs the sender its whole timeout for each message; a quarter of it
  // (500 ms) still leaves a busy machine's listener thread time to answer.
  const DWORD scale = PfSetTimeScale(4);
  // One window that belongs to the suite and answers, one that answers but does not belong, and
  // one that never replies during the drop.
  Listener suite(true, false), plain(false, false), hung(true, true);
  Shown s(1);
  OverviewControl* c = s.model.control();
  c->styleCopy |= OVS_FOLDER;
  kqAlloc(nullptr, static_cast<int>(folder.size()) + 1, &c->workers.folder);
  strcpy(c->workers.folder, folder.c_str());
  {
    MenuAnswer answer([](HMENU) { return UINT(IDM_MOVETOFOLDER); });
    SendMessageA(s.w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({file})), 0);
  }
  // Puts back the scale returned by the earlier call, so the shortened timeouts do not carry over
  // into other tests.
  PfSetTimeScale(scale);
  EXPECT_TRUE(root.Has("to/g.txt"));
  EXPECT_FALSE(root.Has("from/g.txt"));
  // The suite's window is told twice, with lParam 0 and then 1. The plain window answered 0 to the
  // question and must hear of neither.
  EXPECT_EQ(suite.phases, (std::vector<LPARAM>{0, 1}));
  EXPECT_TRUE(plain.phases.empty());
  kqFree(c->workers.folder);
  c->workers.folder = nullptr;
  c->styleCopy &= ~OVS_FOLDER;
}

}  // namespace

}  // namespace input_test
