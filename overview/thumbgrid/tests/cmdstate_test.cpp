// Command state: OVM_QUERYCOMMAND under the control's states and the lock's options, the
// context menu by style, the dialogs' keyboard messages and the host's registries.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_support.h"
#include "input.h"
#include "item_model.h"
#include "platform/associations.h"
#include "uikit.h"
#include "wait_until.h"
#include "child_process.h"

namespace cmdstate_test {  // one unity batch may hold several test files

// The scanner library's availability query, bound by name: the test decides its answer.
static int g_scannerAnswer = 1;
// C linkage keeps the symbol's name unmangled and default visibility keeps it exported, both of
// which a lookup by name in the running program needs. A static or hidden function here would not
// be found.
extern "C" __attribute__((visibility("default"))) int ScanKit_IsAvailable(void) {
  return g_scannerAnswer;
}

namespace {

// Queries and setters share this one sender. With the default lp of 0, OVM_QUERYCOMMAND only
// answers; with a menu handle in lp it also sets that menu's item.
LRESULT Send(HWND w, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
  return kqSendMsg(w, message, wp, lp);
}

// A child control of five items whose busy state and folder thread the test chooses.
struct Fixture {
  Fixture()
      : model(5, 5, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window()), rec(model.window()) {
    // The handlers capture this and read the members when a message arrives, so a test changes
    // busy or thread between two queries without registering anything again. They hold the
    // fixture's address, so the fixture must not be moved.
    rec.Handle(OVM_GETBUSY, [this](WPARAM, LPARAM) -> LRESULT { return busy; });
    // Only a question with wParam 2 can get 1; another wParam is answered 0 even while thread is
    // set.
    rec.Handle(OVM_GETWORKERTHREAD,
               [this](WPARAM wp, LPARAM) -> LRESULT { return wp == 2 && thread ? 1 : 0; });
  }
  HWND w() const { return model.window(); }
  OverviewControl* c() const { return model.control(); }
  // The order of these members matters. The model is created as a child of host.window() and the
  // recorder subclasses model.window(), so they must be built in this order; on the way out the
  // recorder goes first and can put the old procedure back while the control still exists.
  cmdtest::Host host;
  ovtest::ItemModel model;
  cmdtest::Recorder rec;
  bool busy = false, thread = false;
};

// Reads a popup as its list of ids, so two menus can be compared by content and order. A separator
// shows up as 0 and an item that opens a submenu as 0xFFFFFFFF. If there is no popup at this
// position the count is -1, the loop does not run and the list is empty.
std::vector<UINT> PopupIds(HMENU menu, int position) {
  std::vector<UINT> ids;
  HMENU popup = GetSubMenu(menu, position);
  for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) ids.push_back(GetMenuItemID(popup, i));
  return ids;
}

TEST(OverviewCommandState, QueryCommandUnderEachStateAndLockOption) {
  // The values are single bits, so a row can combine them: kSelected | kReadOnly is 18 and sets
  // both conditions, while 0 is an idle, writable control without a selection.
  enum : unsigned { kBusy = 1, kReadOnly = 2, kFolder = 4, kThread = 8, kSelected = 16 };
  struct Row {
    const char* what;
    unsigned state;
    WORD lock;  // options of an active lock; 0xFFFF = no lock
    UINT id;
    LRESULT want;
  };
  // The value for "no lock" cannot be 0, because 0 is a case of its own: an active lock with no
  // options. The row "demo lock while locked" uses it and expects 0, where the same command under
  // kOff gives 1.
  constexpr WORD kOff = 0xFFFF;
  const Row rows[] = {
      {"open album", 0, kOff, IDM_OPENALBUM, 1},
      {"open album, folder thread", kThread, kOff, IDM_OPENALBUM, 0},
      {"busy disables everything", kBusy, kOff, IDM_SELECTALL, 0},
      {"select all", 0, kOff, IDM_SELECTALL, 1},
      {"save without a path", 0, kOff, IDM_SAVEALBUM, 0},
      {"save as with items", 0, kOff, IDM_SAVEALBUMAS, 1},
      {"add files", 0, kOff, IDM_ADDIMAGEFILES, 1},
      {"add files, folder thread", kThread, kOff, IDM_ADDIMAGEFILES, 0},
      {"refresh without a selection", 0, kOff, IDM_REFRESHTHUMBS, 0},
      {"refresh", kSelected, kOff, IDM_REFRESHTHUMBS, 1},
      {"refresh, read-only", kSelected | kReadOnly, kOff, IDM_REFRESHTHUMBS, 0},
      {"delete", kSelected, kOff, IDM_DELETE, 1},
      {"delete, lock no-delete", kSelected, DEMOLOCK_NODELETE, IDM_DELETE, 0},
      {"delete files, lock no-edit", kSelected, DEMOLOCK_NOEDIT, IDM_DELETEFILES, 0},
      {"delete, lock no-popup only", kSelected, DEMOLOCK_NOPOPUP, IDM_DELETE, 1},
      {"sort", 0, kOff, IDM_SORT, 1},
      {"sort, read-only", kReadOnly, kOff, IDM_SORT, 0},
      {"sort, read-only folder mode", kReadOnly | kFolder, kOff, IDM_SORT, 1},
      {"sort, lock no-edit", 0, DEMOLOCK_NOEDIT, IDM_SORT, 0},
      {"sort, lock no-edit in folder mode", kFolder, DEMOLOCK_NOEDIT, IDM_SORT, 1},
      {"slide show", 0, kOff, IDM_SLIDESHOW, 1},
      {"slide show, lock no-edit", 0, DEMOLOCK_NOEDIT, IDM_SLIDESHOW, 1},
      {"slide show, no-edit and no-popup", 0, DEMOLOCK_NOEDIT | DEMOLOCK_NOPOPUP, IDM_SLIDESHOW, 0},
      {"filter", kSelected, kOff, IDM_FILTER, 1},
      {"filter, no-edit and no-popup", kSelected, DEMOLOCK_NOEDIT | DEMOLOCK_NOPOPUP, IDM_FILTER,
       0},
      {"about", 0, kOff, IDM_ABOUT, 0},
      {"1080", 0, kOff, 1080, 1},
      {"1080 while locked", 0, DEMOLOCK_NOMENU | DEMOLOCK_NOEDIT, 1080, 1},
      {"an id outside the commands", 0, kOff, 5000, 1},
      {"find", 0, kOff, IDM_FIND, 1},
      {"find, lock no-popup", 0, DEMOLOCK_NOPOPUP, IDM_FIND, 0},
      {"find next without a condition", 0, kOff, IDM_FINDNEXT, 0},
      {"item list, lock no-edit", 0, DEMOLOCK_NOEDIT, IDM_ITEMLIST, 1},
      {"view item", 0, kOff, IDM_VIEWITEM, 1},
      {"view item, lock no-popup", 0, DEMOLOCK_NOPOPUP, IDM_VIEWITEM, 0},
      {"watermark of an untested item", 0, kOff, IDM_EXTRACTWATERMARK, 0},
      {"copy thumbnail", 0, kOff, IDM_COPYTHUMB, 1},
      {"properties, lock no-popup", 0, DEMOLOCK_NOPOPUP, IDM_PROPERTIES, 0},
      {"wallpaper", 0, kOff, IDM_WALLPAPER, 1},
      {"demo lock", 0, kOff, IDM_DEMOLOCK, 1},
      {"demo lock while locked", 0, 0, IDM_DEMOLOCK, 0},
      {"demo unlock", 0, kOff, IDM_DEMOUNLOCK, 0},
      {"demo unlock while locked", 0, DEMOLOCK_NOEDIT, IDM_DEMOUNLOCK, 1},
      {"quick sort outside folder mode", 0, kOff, IDM_SORTBYNAME, 0},
      {"quick sort in folder mode", kFolder, kOff, IDM_SORTBYTYPE, 1},
      {"quick sort, folder thread", kFolder | kThread, kOff, IDM_SORTBYSIZE, 0},
      {"refresh a folder-mode control without a folder", kFolder, kOff, IDM_REFRESH, 0},
      {"album spreads without an album window", 0, kOff, IDM_ALBUM_NEXTSPREAD, 0},
      {"scanner select passes the answer through", 0, kOff, IDM_TWAINSELECT, 7},
      {"scanner input, read-only", kReadOnly, kOff, IDM_TWAININPUT, 0},
      {"scanner input", 0, kOff, IDM_TWAININPUT, 7},
      {"scanner input, lock no-edit", 0, DEMOLOCK_NOEDIT, IDM_TWAININPUT, 0},
      {"drag menu without a drop target", kSelected, kOff, IDM_COPYTOEND, 0},
  };
  Fixture f;
  // With 7 instead of 1 the scanner rows can tell an answer handed through unchanged from one that
  // was reduced to true or false.
  g_scannerAnswer = 7;
  // The starting style is kept so that a row computes its own from it; otherwise the 0x80 of a
  // read-only row would stay on for the rows after it.
  const LONG style = GetWindowLongA(f.w(), GWL_STYLE);
  // The focus is set once, for the whole table. Rows that expect 1 for an item command without a
  // selection, such as IDM_VIEWITEM and IDM_COPYTHUMB, run with item 2 focused.
  Send(f.w(), OVM_SETFOCUSITEM, 2, 0);
  for (const Row& row : rows) {
    f.busy = row.state & kBusy;
    f.thread = row.state & kThread;
    // The read-only bit goes into the window's style, whereas the folder bit below goes into the
    // control's own copy. The drag menu test sets read-only in the copy for the source and in the
    // window style for the target.
    SetWindowLongA(f.w(), GWL_STYLE, style | ((row.state & kReadOnly) ? 0x80 : 0));
    if (row.state & kFolder) f.c()->styleCopy |= OVS_FOLDER;
    // The low word chooses between selecting (1) and deselecting (0). It is sent for rows without
    // kSelected too, because the selection of the row before would otherwise still be there.
    Send(f.w(), OVM_SELECTALL, MAKELONG((row.state & kSelected) ? 1 : 0, 0), 0);
    // The lock has two fields: flags says whether it is active and value holds its options. For
    // lock 0 this gives flags 1 and value 0; for kOff both are 0.
    f.c()->demoLock.flags = row.lock != kOff;
    f.c()->demoLock.value = row.lock == kOff ? 0 : row.lock;
    // The expectation does not stop the test, so one wrong row still lets the others run, and the
    // row's text says which one failed.
    EXPECT_EQ(Send(f.w(), OVM_QUERYCOMMAND, row.id), row.want) << row.what;
    // The lock and the folder bit are taken back before the next row, whose selection message
    // would otherwise reach a control still in this row's state.
    f.c()->demoLock = DemoLockState{};
    f.c()->styleCopy &= ~static_cast<DWORD>(OVS_FOLDER);
  }
  SetWindowLongA(f.w(), GWL_STYLE, style);
  // The answer is a global that outlives the test, so it goes back to its initial 1 for whichever
  // test runs next.
  g_scannerAnswer = 1;
}

// Walks one control through the conditions for pasting: an empty clipboard, a clipboard with
// files, a running folder thread, and folder mode without a folder. After the copy the clipboard
// is left alone, so the later zeros come from the control's state.
TEST(OverviewCommandState, PasteNeedsFilesOnTheClipboard) {
  Fixture f;
  // The clipboard is shared beyond this test, so it is emptied first; files left there by
  // something else would make the first query answer 1.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(Send(f.w(), OVM_QUERYCOMMAND, IDM_PASTE), 0);
  // The control's own copy puts the selected files on the clipboard as a file list.
  Send(f.w(), OVM_SELECTALL, MAKELONG(1, 0), 0);
  cmdtest::Command(f.w(), IDM_COPYFILES);
  EXPECT_EQ(Send(f.w(), OVM_QUERYCOMMAND, IDM_PASTE), 1);
  f.thread = true;
  EXPECT_EQ(Send(f.w(), OVM_QUERYCOMMAND, IDM_PASTE), 0);
  // The thread flag is cleared before folder mode is tried, so that the last 0 has only one
  // possible cause.
  f.thread = false;
  f.c()->styleCopy |= OVS_FOLDER;  // folder mode without a folder
  // The folder bit is set in the window's style as well as in the control's copy, so both agree
  // whichever of them is read.
  SetWindowLongA(f.w(), GWL_STYLE, GetWindowLongA(f.w(), GWL_STYLE) | OVS_FOLDER);
  EXPECT_EQ(Send(f.w(), OVM_QUERYCOMMAND, IDM_PASTE), 0);
}

// Both items start in the opposite of the state they should end in: "about" is enabled though its
// command is unavailable, "all" is grayed though its command is available. A query that left the
// menu alone, or one that could only gray items, would fail here.
TEST(OverviewCommandState, QueryWithAMenuSetsTheItemState) {
  Fixture f;
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, IDM_ABOUT, "about");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, IDM_SELECTALL, "all");
  Send(f.w(), OVM_QUERYCOMMAND, IDM_ABOUT, reinterpret_cast<LPARAM>(menu));
  Send(f.w(), OVM_QUERYCOMMAND, IDM_SELECTALL, reinterpret_cast<LPARAM>(menu));
  // Masking with both flags and comparing with both requires MF_GRAYED and MF_DISABLED together; a
  // test for nonzero would pass with only one of them.
  EXPECT_EQ(GetMenuState(menu, IDM_ABOUT, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED),
            static_cast<UINT>(MF_GRAYED | MF_DISABLED));
  EXPECT_EQ(GetMenuState(menu, IDM_SELECTALL, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u);
  DestroyMenu(menu);
}

// For several style combinations the menu the control loads is compared by its ids with the popup
// loaded straight from the expected resource. The rows show, for example, that 0xC0 gives 10107,
// that 0x310000 in the extended style turns this into 10108, and that a linked view then makes it
// 10111.
TEST(OverviewCommandState, ContextMenuFitsTheStyle) {
  Fixture f;
  HINSTANCE instance = f.c()->resourceInstance;
  // Loads the expected menu through the control's own loader and frees it with the matching
  // kqImageOV_DestroyMenu, just as the menu under test is treated below. Only the ids leave the
  // lambda, so no menu handle outlives it.
  auto idsOf = [&](int id) {
    HMENU menu = kqImageOV_LoadMenu(f.w(), instance, MAKEINTRESOURCEA(id));
    std::vector<UINT> ids = PopupIds(menu, 0);
    kqImageOV_DestroyMenu(menu);
    return ids;
  };
  struct Row {
    DWORD style;
    DWORD exStyle;
    bool linked;
    int menu;
  };
  const Row rows[] = {
      {0, 0, false, 10102},          {0x80, 0, false, 10105},        {0x40, 0, false, 10106},
      {0xC0, 0, false, 10107},       {0xC0, 0x310000, false, 10108}, {0, 0x110000, false, 10102},
      {0xC0, 0x310000, true, 10111},
  };
  HWND other = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  for (const Row& row : rows) {
    const DWORD style = f.c()->styleCopy, exStyle = f.c()->exStyle;
    // Both bits are cleared before the row's are set, so 0x40 really means 0x40 alone and does not
    // pick up a bit the control already had.
    f.c()->styleCopy = (style & ~0xC0u) | row.style;
    f.c()->exStyle = row.exStyle;
    if (row.linked) f.c()->linkedView = other;
    // Starting at -1 makes the later check for 0 prove that the handler wrote the position.
    int position = -1;
    HMENU menu = reinterpret_cast<HMENU>(
        Send(f.w(), OVM_LOADCONTEXTMENU, 0, reinterpret_cast<LPARAM>(&position)));
    // The control's fields are put back before the ASSERT, which leaves the test at once when it
    // fails; the control would then be torn down with a foreign linked view and changed styles.
    f.c()->linkedView = nullptr;
    f.c()->styleCopy = style;
    f.c()->exStyle = exStyle;
    ASSERT_NE(menu, nullptr) << row.menu;
    EXPECT_EQ(position, 0);
    EXPECT_EQ(PopupIds(menu, 0), idsOf(row.menu)) << row.menu;
    kqImageOV_DestroyMenu(menu);
  }
  // The loop only shows that the right resource was chosen. This list fixes what the resource for
  // 0x80 contains, with 0 for the separators, so an edit to that menu has to be made here too.
  EXPECT_EQ(idsOf(10105), (std::vector<UINT>{IDM_OPENLINK, 0, IDM_VIEWITEM, IDM_VIEWSLIDES,
                                             IDM_OPENITEM, IDM_EXTRACTWATERMARK, 0, IDM_SELECTALL,
                                             IDM_EXPORTTHUMBS, IDM_COPYFILES, IDM_COPYTHUMB, 0,
                                             IDM_FILTER, IDM_WALLPAPER, 0, IDM_PROPERTIES}));
  EXPECT_EQ(Send(f.w(), OVM_LOADCONTEXTMENU, 0, 0), 0);  // the position is required
  DestroyWindow(other);
}

// A viewer that leaves the control's lists when it closes, as the viewer frames do.
struct Viewer {
  // On WM_CLOSE the viewer has itself removed from the control while its handle is still valid,
  // and only then destroys the window. Returning 0 without calling DefWindowProcA keeps the
  // default handling from destroying it a second time.
  static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_CLOSE) {
      kqSendMsg(reinterpret_cast<HWND>(GetWindowLongPtrA(w, GWLP_USERDATA)), OVM_REMOVEVIEWERWINDOW,
                0, reinterpret_cast<LPARAM>(w));
      DestroyWindow(w);
      return 0;
    }
    return DefWindowProcA(w, message, wp, lp);
  }
  // Registering the class again fails for the second and later viewers, which does no harm because
  // the first registration stays in force. The control's handle is stored only after creation;
  // that is early enough, since just WM_CLOSE reads it.
  static HWND Make(HWND control) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "OvTestViewer";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "OvTestViewer", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
    return w;
  }
};

TEST(OverviewCommandState, RegistriesOfTheHost) {
  Fixture f;
  // Double-click command, user value.
  EXPECT_EQ(Send(f.w(), OVM_GETDBLCLKCMD), IDM_VIEWITEM);
  EXPECT_EQ(Send(f.w(), OVM_SETDBLCLKCMD, IDM_OPENLINK), 1);
  EXPECT_EQ(Send(f.w(), OVM_GETDBLCLKCMD), IDM_OPENLINK);
  // The setter returns the value it replaces: 0 at first, then 42 when 7 is stored. The
  // double-click setter above differs, returning 1 rather than the old command.
  EXPECT_EQ(Send(f.w(), OVM_SETUSERVALUE, 42), 0);
  EXPECT_EQ(Send(f.w(), OVM_SETUSERVALUE, 7), 42);
  EXPECT_EQ(Send(f.w(), OVM_GETUSERVALUE), 7);
  // Child titles: slots 100-104 only; a copy is kept.
  std::string title = "ﾀｲﾄﾙ";
  // 99 and 105 are the ids just outside the range on either side, and both are refused with 0.
  EXPECT_EQ(Send(f.w(), OVM_SETCHILDTITLE, 99, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(Send(f.w(), OVM_SETCHILDTITLE, 105, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(Send(f.w(), OVM_SETCHILDTITLE, 102, reinterpret_cast<LPARAM>(title.c_str())), 1);
  // Changing the caller's buffer after the call shows whether the control kept its own copy: had
  // it kept the pointer, the text below would now begin with X. Id 102 is found at index 2, that
  // is the id less 100.
  title[0] = 'X';
  ASSERT_NE(f.c()->childTitles[2], nullptr);
  EXPECT_STREQ(f.c()->childTitles[2], "ﾀｲﾄﾙ");
  // A null text is accepted with 1 and empties the slot.
  EXPECT_EQ(Send(f.w(), OVM_SETCHILDTITLE, 102, 0), 1);
  EXPECT_EQ(f.c()->childTitles[2], nullptr);
  // Child windows: the linked viewer and the first three dialog slots.
  HWND a = Viewer::Make(f.w()), b = Viewer::Make(f.w()), c = Viewer::Make(f.w());
  // These slots are asked for by id 102 and up: broadcast[0] is 102 and broadcast[2] is 104. Id
  // 101 answers 0 because nothing is linked in this test, and 105 lies past the end.
  f.c()->broadcast[0] = a;
  f.c()->broadcast[2] = b;
  EXPECT_EQ(reinterpret_cast<HWND>(Send(f.w(), OVM_GETCHILDWINDOW, 102)), a);
  EXPECT_EQ(reinterpret_cast<HWND>(Send(f.w(), OVM_GETCHILDWINDOW, 104)), b);
  EXPECT_EQ(Send(f.w(), OVM_GETCHILDWINDOW, 101), 0);
  EXPECT_EQ(Send(f.w(), OVM_GETCHILDWINDOW, 105), 0);
  // The slots are emptied because the same windows are closed further down, and the control would
  // be left with handles of destroyed windows.
  f.c()->broadcast[0] = f.c()->broadcast[2] = nullptr;
  // The attached window is told its colour at once.
  std::vector<std::pair<WPARAM, LPARAM>> colours;
  // A lambda used as a window procedure cannot capture, so it reaches the local vector through
  // this static pointer. The pointer is assigned separately, since an initializer would run only
  // once and leave it on a dead vector if the test were repeated in the same process.
  static std::vector<std::pair<WPARAM, LPARAM>>* seen;
  seen = &colours;
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == PRGM_SETCOLOR) seen->emplace_back(wp, lp);
    return DefWindowProcA(w, m, wp, lp);
  };
  wc.lpszClassName = "OvTestAttached";
  RegisterClassA(&wc);
  HWND attached = CreateWindowExA(0, "OvTestAttached", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
  f.c()->attachedColor = RGB(1, 2, 3);
  // The return value is the window attached before: 0 the first time, then the attached window
  // when it is replaced by 0 below. Detaching sends no colour, so the count stays at 1.
  EXPECT_EQ(Send(f.w(), OVM_SETATTACHEDWINDOW, reinterpret_cast<WPARAM>(attached)), 0);
  EXPECT_EQ(colours, (std::vector<std::pair<WPARAM, LPARAM>>{{RGB(1, 2, 3), 0}}));
  EXPECT_EQ(reinterpret_cast<HWND>(Send(f.w(), OVM_GETATTACHEDWINDOW)), attached);
  EXPECT_EQ(reinterpret_cast<HWND>(Send(f.w(), OVM_SETATTACHEDWINDOW, 0)), attached);
  EXPECT_EQ(colours.size(), 1u);
  DestroyWindow(attached);
  // Viewer windows: two lists, counted together; closing removes them.
  EXPECT_EQ(Send(f.w(), OVM_ADDVIEWERWINDOW, 0, reinterpret_cast<LPARAM>(a)), 1);
  // wParam selects the list and the result counts both, so the window in list 1 brings the total
  // to 2 and the third window, back in list 0, to 3.
  EXPECT_EQ(Send(f.w(), OVM_ADDVIEWERWINDOW, 1, reinterpret_cast<LPARAM>(b)), 2);
  EXPECT_EQ(Send(f.w(), OVM_ADDVIEWERWINDOW, 0, reinterpret_cast<LPARAM>(c)), 3);
  // lParam narrows the closing to one window. A window in neither list closes nothing and leaves
  // 3, viewer c leaves 2, and the call without a window further down closes the remaining two and
  // returns 0.
  EXPECT_EQ(Send(f.w(), OVM_CLOSEVIEWERS, 0, reinterpret_cast<LPARAM>(f.w())), 3);  // in neither
  EXPECT_TRUE(IsWindow(a) && IsWindow(b) && IsWindow(c));
  EXPECT_EQ(Send(f.w(), OVM_CLOSEVIEWERS, 0, reinterpret_cast<LPARAM>(c)), 2);
  EXPECT_FALSE(IsWindow(c));
  // The viewer took itself out when it closed, so removing it again finds nothing and just reports
  // the count, still 2.
  EXPECT_EQ(Send(f.w(), OVM_REMOVEVIEWERWINDOW, 0, reinterpret_cast<LPARAM>(c)), 2);
  EXPECT_EQ(Send(f.w(), OVM_CLOSEVIEWERS), 0);
  EXPECT_FALSE(IsWindow(a) || IsWindow(b));
  EXPECT_EQ(f.c()->singleViewers, nullptr);  // an emptied single list is freed
}

TEST(OverviewCommandState, DialogMessagesGoToTheFirstDialogThatTakesThem) {
  Fixture f;
  HWND dialog = CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 20,
                              dialog, reinterpret_cast<HMENU>(100), nullptr, nullptr);
  // A Tab key press aimed at a child of the dialog is a message that dialog keyboard handling
  // takes. It needs no real input, as the structure is handed over directly.
  MSG msg{edit, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_EQ(Send(f.w(), OVM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg)), 0);
  f.c()->broadcast[1] = dialog;
  EXPECT_NE(Send(f.w(), OVM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg)), 0);
  f.c()->broadcast[1] = nullptr;
  // An album page offers it to its linked view's dialogs.
  ovtest::ItemModel view(1);
  LiveControl(view.window())->broadcast[0] = dialog;
  // The control's own dialog slots are empty by now, so a nonzero result can only come through the
  // linked view.
  f.c()->linkedView = view.window();
  EXPECT_NE(Send(f.w(), OVM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg)), 0);
  // The links are undone by hand because view is destroyed before f, and the dialog before both;
  // neither control may keep a handle to a window that is gone.
  f.c()->linkedView = nullptr;
  LiveControl(view.window())->broadcast[0] = nullptr;
  DestroyWindow(dialog);
}

// The source control is asked about the six drag commands while the target's size, styles and
// album state vary. Moving needs a writable source, copying does not, and a read-only target or a
// grid album refuses all six.
TEST(OverviewCommandState, DragMenuFollowsTheDropTarget) {
  Fixture f;  // the source: five items
  ovtest::ItemModel target(3), page(3);
  // This recorder sits on the target, not on the source, because that is where the questions about
  // the album spread are answered.
  cmdtest::Recorder rec(target.window());
  // The handlers refer to these variables, so a row changes the answers by assigning to them. With
  // 3 of 4 places taken the spread is not full; the last row raises onSpread to 4.
  LRESULT perSpread = 4, onSpread = 3;
  rec.Handle(OVM_ALBUM_GETITEMSPERSPREAD, [&](WPARAM, LPARAM) { return perSpread; });
  rec.Handle(OVM_ALBUM_GETSPREADITEMCOUNT, [&](WPARAM, LPARAM) { return onSpread; });
  const UINT ids[] = {IDM_MOVEHERE, IDM_MOVETOEND, IDM_MOVETONEXTSPREAD,
                      IDM_COPYHERE, IDM_COPYTOEND, IDM_COPYTONEXTSPREAD};
  struct Row {
    const char* what;
    int position;
    bool selected, sourceReadOnly, targetReadOnly, gridTarget, fullSpread;
    std::vector<LRESULT> want;  // in the order of `ids`
  };
  // The target has three items, so position 3 is the place after the last one and still counts for
  // "here". Position 4 and -1 do not, which leaves only the commands that go to the end.
  const Row rows[] = {
      {"inside", 1, true, false, false, false, false, {1, 1, 0, 1, 1, 0}},
      {"at the end", 3, true, false, false, false, false, {1, 1, 0, 1, 1, 0}},
      {"beyond the end", 4, true, false, false, false, false, {0, 1, 0, 0, 1, 0}},
      {"no position", -1, true, false, false, false, false, {0, 1, 0, 0, 1, 0}},
      {"nothing selected", 1, false, false, false, false, false, {0, 0, 0, 0, 0, 0}},
      {"read-only source copies", 1, true, true, false, false, false, {0, 0, 0, 1, 1, 0}},
      {"read-only target", 1, true, false, true, false, false, {0, 0, 0, 0, 0, 0}},
      {"grid album target", 1, true, false, false, true, false, {0, 0, 0, 0, 0, 0}},
      {"album page with a full spread", 1, true, false, false, false, true, {1, 1, 1, 1, 1, 1}},
  };
  ovinput::SetDropTarget(f.c(), target.window());
  for (const Row& row : rows) {
    // The drop position is read from this slot of the source control, so the test needs no mouse
    // movement to set it.
    f.c()->dragValues[5] = row.position;
    Send(f.w(), OVM_SELECTALL, MAKELONG(row.selected ? 1 : 0, 0), 0);
    f.c()->styleCopy = (f.c()->styleCopy & ~0x80u) | (row.sourceReadOnly ? 0x80 : 0);
    const LONG style = GetWindowLongA(target.window(), GWL_STYLE);
    if (row.targetReadOnly) SetWindowLongA(target.window(), GWL_STYLE, style | 0x80);
    const WORD mode = target.control()->contentMode;
    if (row.gridTarget) target.control()->contentMode = OVMODE_GRIDALBUM;
    // The next-spread commands are expected only in this row, where the target has a linked view
    // and its spread is full, 4 items of 4.
    if (row.fullSpread) {
      target.control()->linkedView = page.window();
      onSpread = 4;
    }
    std::vector<LRESULT> got;
    for (UINT id : ids) got.push_back(Send(f.w(), OVM_QUERYCOMMAND, id));
    EXPECT_EQ(got, row.want) << row.what;
    target.control()->linkedView = nullptr;
    onSpread = 3;
    target.control()->contentMode = mode;
    SetWindowLongA(target.window(), GWL_STYLE, style);
  }
  f.c()->styleCopy &= ~0x80u;
  // The last row left the items selected and the position at 1, so the 0 expected here is due to
  // the target alone.
  ovinput::SetDropTarget(f.c(), f.host.window());  // not an overview control
  EXPECT_EQ(Send(f.w(), OVM_QUERYCOMMAND, IDM_COPYTOEND), 0);
  // The target control is destroyed before f, so the source must stop referring to it first.
  ovinput::SetDropTarget(f.c(), nullptr);
}

// The open-with item names the associated program (desktop entries of a fixture
// $XDG_DATA_HOME, `xdg-mime` a stand-in on PATH that logs its runs and knows the association
// the fixture's $XDG_CONFIG_HOME/mimeapps.list names).
class OpenWith : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so it needs a writable buffer; the
    // string must therefore live in a variable.
    std::string patternPattern = pftest::TempPattern("ovopenwithXXXXXX");
    char* pattern = patternPattern.data();
    root_ = mkdtemp(pattern);
    for (const char* d : {"bin", "xdg/applications", "config"})
      std::filesystem::create_directories(L(d));
    // Each run of the script appends one line with its first two arguments to the file "runs" in
    // the root folder. It names a default program only while mimeapps.list holds the exact line
    // for image/jpeg, so Associate controls its answer without touching the script.
    Write("bin/xdg-mime",
          "#!/bin/sh\n"
          "echo \"$1 $2\" >> \"$(dirname \"$0\")/../runs\"\n"
          "case \"$1 $2\" in\n"
          "  'query filetype') echo image/jpeg ;;\n"
          "  'query default') grep -q '^image/jpeg=viewer.desktop$' "
          "\"$XDG_CONFIG_HOME/mimeapps.list\" 2>/dev/null && echo viewer.desktop ;;\n"
          "esac\nexit 0\n",
          0755);
    Write("bin/viewer", "#!/bin/sh\nexit 0\n", 0755);
    // Desktop entries are UTF-8 (the test's own literals are Shift-JIS).
    Write("xdg/applications/viewer.desktop",
          reinterpret_cast<const char*>(u8"[Desktop Entry]\nType=Application\nName=Viewer\n"
                                        u8"Name[ja]=画像ビューア\nExec=viewer %f\n"
                                        u8"MimeType=image/jpeg;\n"),
          0644);
    // The fixture's bin folder comes first so that its xdg-mime is found before an installed one.
    // The old path stays behind it because the script itself needs dirname and grep.
    Save("PATH", L("bin") + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
    Save("XDG_DATA_HOME", L("xdg"));
    // The folder "none" is never created, so desktop entries and associations installed on the
    // machine cannot affect the result.
    Save("XDG_DATA_DIRS", L("none"));
    Save("XDG_CONFIG_HOME", L("config"));
    Save("XDG_CONFIG_DIRS", L("none"));
  }
  // Puts every saved variable back. One that did not exist before is removed instead of being set
  // to an empty text, which programs may treat differently.
  void TearDown() override {
    for (const auto& [name, value, had] : saved_)
      had ? setenv(name.c_str(), value.c_str(), 1) : unsetenv(name.c_str());
    std::filesystem::remove_all(root_);
  }
  std::string L(const std::string& relative) const { return root_ + "/" + relative; }
  // The stream is a temporary, so it is flushed and closed at the end of its statement; the file
  // is complete before its mode is changed and before a script can be run.
  void Write(const std::string& relative, const std::string& text, mode_t mode) {
    std::ofstream(L(relative), std::ios::binary) << text;
    chmod(L(relative).c_str(), mode);
  }
  // The person's default for JPEG pictures set or taken away, as a desktop's settings do.
  void Associate(bool on) {
    Write("config/mimeapps.list",
          on ? "[Default Applications]\nimage/jpeg=viewer.desktop\n" : "[Default Applications]\n",
          0644);
  }
  // Waits until the layer's lookup of the document's program has ended (the menus never wait
  // for it).
  bool LookedUp(const char* document) {
    return pftest::WaitUntil(
        [&] {
          char program[MAX_PATH];
          return PfFindExecutableNoWait(document, program) || GetLastError() != ERROR_IO_PENDING;
        },
        "the lookup of the document's program");
  }
  // How many times the desktop's helper has run.
  size_t Runs() const {
    std::ifstream in(L("runs"));
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

 private:
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned.
  void Save(const char* name, const std::string& value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    setenv(name, value.c_str(), 1);
  }
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::string root_;
  std::vector<Saved> saved_;
};

TEST_F(OpenWith, TheItemNamesTheProgramAndFallsBackToItsFirstText) {
  Fixture f;
  Send(f.w(), OVM_SETFOCUSITEM, 1, 0);
  const char* document = f.c()->items[1]->path;
  HMENU menu = kqImageOV_LoadMenu(f.w(), f.c()->resourceInstance, MAKEINTRESOURCEA(10102));
  HMENU popup = GetSubMenu(menu, 0);
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  // The item's data field leads to the record with its text and icon. The queries change that
  // record in place, so the one pointer shows the state after each of them.
  info.fMask = MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoA(popup, IDM_OPENITEM, FALSE, &info));
  const auto* record = reinterpret_cast<const MenuOwnerDraw*>(info.dwItemData);
  ASSERT_NE(record, nullptr);
  // This has to be a copy, since the record's text is replaced once the program is known.
  const std::string first = record->text;
  EXPECT_EQ(first, "ｲﾒｰｼﾞを開く(&O)");
  auto query = [&] {
    return Send(f.w(), OVM_QUERYCOMMAND, IDM_OPENITEM, reinterpret_cast<LPARAM>(popup));
  };
  Associate(true);
  // The first open does not wait for the desktop's helper: the item keeps its first text
  // while the program is looked up; the next open names it.
  EXPECT_EQ(query(), 1);
  EXPECT_EQ(record->text, first);
  ASSERT_TRUE(LookedUp(document));
  EXPECT_EQ(query(), 1);
  // The name is the entry's Name[ja], not its plain Name, followed by the words for opening with
  // it.
  EXPECT_STREQ(record->text, "画像ビューアで開く(&O)");
  EXPECT_NE(record->icon, nullptr);
  // Disabled by the lock: the first text comes back, without an icon.
  f.c()->demoLock.flags = 1;
  f.c()->demoLock.value = DEMOLOCK_NOPOPUP;
  EXPECT_EQ(query(), 0);
  // The lock is lifted before the checks, but they still see what the locked query left behind,
  // because only the next query updates the item again.
  f.c()->demoLock = DemoLockState{};
  EXPECT_EQ(record->text, first);
  EXPECT_EQ(record->icon, nullptr);
  EXPECT_NE(GetMenuState(popup, IDM_OPENITEM, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(query(), 1);
  EXPECT_STREQ(record->text, "画像ビューアで開く(&O)");
  // The answer is kept: more opens, and another document of the same kind, run no helper.
  const size_t runs = Runs();
  EXPECT_GT(runs, 0u);
  Send(f.w(), OVM_SETFOCUSITEM, 2, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(query(), 1);
    EXPECT_STREQ(record->text, "画像ビューアで開く(&O)");
  }
  EXPECT_EQ(Runs(), runs);
  Send(f.w(), OVM_SETFOCUSITEM, 1, 0);
  // No program for the file any more: the change shows once it has been looked up again.
  Associate(false);
  // This query's result is not checked, because the new lookup may still be under way. The test
  // waits for it and judges the query that follows.
  query();
  ASSERT_TRUE(LookedUp(document));
  EXPECT_EQ(query(), 1);
  EXPECT_EQ(record->text, first);
  EXPECT_EQ(record->icon, nullptr);
  // The higher count shows that the helper was asked again after the association changed, so the
  // first text did not come from the kept answer.
  EXPECT_GT(Runs(), runs);
  // And back.
  Associate(true);
  query();
  ASSERT_TRUE(LookedUp(document));
  EXPECT_EQ(query(), 1);
  EXPECT_STREQ(record->text, "画像ビューアで開く(&O)");
  kqImageOV_DestroyMenu(menu);
}

}  // namespace

}  // namespace cmdstate_test
