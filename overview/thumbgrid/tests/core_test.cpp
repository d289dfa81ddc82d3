// The control's window class, record, lifetime and dispatcher.
#include <gtest/gtest.h>

#include <vector>

#include "appcore.h"
#include "core.h"
#include "dispatch.h"
#include "item_model.h"
#include "thumbgrid.h"
#include "uikit.h"
#include "uikit_testing.h"

namespace pf {
// Checks that a control window is built, configured, routed and torn down without residue.
// CreateControl makes the window and LiveControl leads from its handle to the record, whose fields
// the tests read or set directly. After destruction or a failed creation they look for leftovers
// such as memory blocks, named objects and files. The first control builds the shared
// ProcessSettings and the last one removes it, so tests that compare block counts keep another
// control alive meanwhile. The dispatcher tests also call kqImageOverView directly, and the item
// model tests read stored thumbnails back.
size_t NamedObjectCount();  // the platform's table of named objects (its tests' accessor)
}  // namespace pf

namespace core_test {  // one unity batch may hold several test files

namespace {

// Returns null when the control refuses its creation, which the failure tests rely on. The caller
// destroys the window.
HWND CreateControl(DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr) {
  return CreateWindowExA(0, OVERVIEW_CLASS, "", style, 0, 0, 640, 480, parent, nullptr, nullptr,
                         nullptr);
}

TEST(OverviewCore, AnswersTheRegisteredMessagesAndLeavesNoRecordBehind) {
  HWND window = CreateControl();
  ASSERT_NE(window, nullptr);
  OverviewControl* c = LiveControl(window);
  ASSERT_NE(c, nullptr);
  // The record's address sits at offset 0 of the window's extra bytes, and both ways to the record
  // must agree.
  EXPECT_EQ(reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0)), c);
  EXPECT_EQ(kqSendMsg(window, RegisterWindowMessageA("IPI_IsWindow"), 0, 0), 256);
  EXPECT_EQ(SendMessageA(window, RegisterWindowMessageA("IPI_GetOLECode"), 0, 0), 15);
  EXPECT_EQ(SendMessageA(window, RegisterWindowMessageA("IPI_MoveFiles"), 0, 0), 0);
  EXPECT_TRUE(DestroyWindow(window));
  // Looking up a destroyed window has to give null, not a stale pointer.
  EXPECT_EQ(LiveControl(window), nullptr);
}

// Each control names four mutexes after its window; a window handle never comes again, so
// the names must go with the control.
TEST(OverviewCore, DestroyedControlsLeaveNoNamedObjectsBehind) {
  const size_t before = pf::NamedObjectCount();
  size_t alive = 0;  // the names while one control lives
  for (int i = 0; i < 25; ++i) {
    HWND window = CreateControl();
    ASSERT_NE(window, nullptr);
    if (i == 0) alive = pf::NamedObjectCount();
    // A name left by an earlier control would raise the count from the second round on.
    EXPECT_EQ(pf::NamedObjectCount(), alive);
    EXPECT_TRUE(DestroyWindow(window));
  }
  // Other objects may be named while a control lives, so four is a lower bound.
  EXPECT_GE(alive, before + 4);
  EXPECT_EQ(pf::NamedObjectCount(), before);
}

// The record at creation, by style: frame layouts, gaps and layout kind.
TEST(OverviewCore, TakesItsLookFromTheDefaultLayoutOfItsStyle) {
  // The long side of a frame lies vertically for kind 0 and horizontally for kind 1, and the gap
  // changes axis with it. RECT excludes its right and bottom edges: 3 to 93 is the 90-pixel
  // thumbnail, and 96 leaves 3 pixels on either side.
  struct Case {
    DWORD style;
    int kind, frameW, frameH, thumb, gapX, gapY;
    RECT image;
  } cases[] = {
      {0x0000, 0, 96, 120, 90, 0, 4, {3, 15, 93, 105}},
      {0x0001, 1, 120, 96, 90, 4, 0, {15, 3, 105, 93}},
      {0x0101, 1, 98, 78, 72, 4, 0, {13, 3, 85, 75}},
      {0x0100, 0, 78, 98, 72, 0, 4, {3, 13, 75, 85}},
      {0x0005, 0, 96, 120, 90, 0, 4, {3, 15, 93, 105}},  // 0x4 without 0x10: kind 0
      {0x0014, 1, 120, 96, 90, 4, 0, {15, 3, 105, 93}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.style);
    HWND window = CreateControl(WS_OVERLAPPEDWINDOW | k.style);
    ASSERT_NE(window, nullptr);
    OverviewControl* c = LiveControl(window);
    // WS_OVERLAPPEDWINDOW has bits only in the high word, so the copy must hold just the control's
    // own style bits.
    EXPECT_EQ(c->styleCopy, k.style);
    EXPECT_EQ(c->layoutKind, k.kind);
    EXPECT_EQ(c->frameWidth, k.frameW);
    EXPECT_EQ(c->frameHeight, k.frameH);
    EXPECT_EQ(c->thumbWidth, k.thumb);
    EXPECT_EQ(c->thumbHeight, k.thumb);
    EXPECT_EQ(c->gapX, k.gapX);
    EXPECT_EQ(c->gapY, k.gapY);
    EXPECT_TRUE(EqualRect(&c->frameImageRect, &k.image));
    // This follows the process setting, not the window's width: 640 pixels would hold only five
    // frames of 120.
    EXPECT_EQ(c->cellsPerLineInForce, 6);
    DestroyWindow(window);
  }
}

TEST(OverviewCore, FillsTheDefaultValuesAtCreation) {
  HWND window = CreateControl();
  OverviewControl* c = LiveControl(window);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->creatingThread, GetCurrentThreadId());
  EXPECT_EQ(c->storedImageType, IMGTYPE_JPEG);
  EXPECT_EQ(c->viewFlags, 0x6010u);
  EXPECT_EQ(c->focusItem, -1);
  EXPECT_EQ(c->scrollFlags, 9);
  EXPECT_EQ(c->contentMode, 900);
  EXPECT_EQ(c->selection.anchor, -1);
  EXPECT_EQ(c->progressItem, -1);
  EXPECT_EQ(c->viewerItem, -1);
  EXPECT_EQ(c->escapeMode, 1);
  EXPECT_EQ(c->labelContent[0], 0x10000u);
  EXPECT_EQ(c->labelGapAbove, 2);
  EXPECT_EQ(c->dragStep, 100);
  EXPECT_EQ(c->dragCommands[0], 1052);
  EXPECT_EQ(c->dragCommands[1], 1051);
  EXPECT_EQ(c->dblClkCommand, IDM_VIEWITEM);
  EXPECT_EQ(c->addMessage, static_cast<UINT>(OVM_ADDFILESASYNC));
  EXPECT_EQ(c->duplicateOption, 0x11);
  EXPECT_EQ(c->movieParam, 0xA0000u);
  EXPECT_EQ(c->margins.left, 4);
  // This pointer value is a marker and not the address of a string, so it must be compared and
  // never read through.
  EXPECT_EQ(c->framePictureName.text, reinterpret_cast<LPSTR>(-1));
  EXPECT_DOUBLE_EQ(c->zoomX, 1.0);
  // The name ends in the window handle written in decimal, which keeps the mutexes of two controls
  // apart.
  EXPECT_STREQ(c->imageMutex.name,
               ("OVMUTEXDIB_" + std::to_string(reinterpret_cast<LONG_PTR>(window))).c_str());
  EXPECT_NE(c->imageMutex.handle, nullptr);
  EXPECT_NE(c->frameBufferMutex.handle, nullptr);
  EXPECT_EQ(c->processMutex, IPI_OpenMutex(0) ? c->processMutex : nullptr);
  EXPECT_NE(c->streamFile, nullptr);
  EXPECT_GT(c->acceptedTypeCount, 0);
  EXPECT_EQ(c->msgProc.load(), &kqImageOverView);
  // Copied because the record, and the path in it, is gone once the window is destroyed.
  std::string stream = c->streamPath;
  DestroyWindow(window);
  EXPECT_EQ(GetFileAttributesA(stream.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(OverviewCore, TheLastControlTakesTheProcessStateAlongAndTheNextBuildsItAgain) {
  HWND first = CreateControl();
  // Changes the shared settings, not the first control's record; a control created afterwards must
  // start from them.
  ProcessSettings()->viewFlags = 0x1234;
  ProcessSettings()->cellsPerLineRow = 9;
  HWND second = CreateControl();
  EXPECT_EQ(LiveControl(second)->viewFlags, 0x1234u);
  EXPECT_EQ(LiveControl(second)->cellsPerLineInForce, 9);
  DestroyWindow(first);
  DestroyWindow(second);
  // Destroying the first control must leave the settings in place for the second; only the last
  // destruction clears the pointer.
  EXPECT_EQ(ProcessSettings(), nullptr);
  HWND fresh = CreateControl();
  // The 0x1234 set above is forgotten, because the settings are built anew with their defaults.
  EXPECT_EQ(ProcessSettings()->viewFlags, 0x6010u);
  EXPECT_EQ(LiveControl(fresh)->cellsPerLineInForce, 6);
  EXPECT_NE(LiveControl(fresh)->processMutex, nullptr);
  DestroyWindow(fresh);
}

TEST(OverviewCore, DeletesAnEmptyAlbumFileAndKeepsAFullOne) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  for (bool empty : {true, false}) {
    HWND window = CreateControl();
    OverviewControl* c = LiveControl(window);
    // Writes the unique path straight into the record, where the control's teardown looks for it.
    GetTempFileNameA(folder, "ALB", 0, c->albumPath);
    HANDLE file = CreateFileA(c->albumPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (!empty) WriteFile(file, "album", 5, &written, nullptr);
    // The handle passes to the control inside the memory file, and the test does not close it. It
    // was opened without sharing, so it must be closed before the file can be deleted.
    c->albumFile = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
    std::string path = c->albumPath;
    DestroyWindow(window);
    // Both sides are booleans: the file must be missing exactly when it was empty.
    EXPECT_EQ(GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES, empty);
    // Removes the album that was kept; for the empty one, already gone, the call just fails.
    DeleteFileA(path.c_str());
  }
}

// A creation that fails at any allocation leaves no window, no record, no control in the
// list and no block behind.
int g_refusedSize = -1;
// A nonzero answer makes the allocation fail. Blocks are picked by exact size, so each one of that
// size is refused while the hook is set.
int RefuseOneSize(int op, int size) { return op == UIKIT_FAULT_ALLOC && size == g_refusedSize; }

TEST(OverviewCore, AFailedCreationRollsBackEveryStep) {
  HWND keeper = CreateControl();  // keeps the process state, as another control would
  // Counted after the keeper exists, so the shared state is part of the baseline.
  int blocks = kqGetMemoryHandleCount();
  for (int size : {static_cast<int>(sizeof(OverviewControl)), static_cast<int>(sizeof(MemFile))}) {
    SCOPED_TRACE(size);
    g_refusedSize = size;
    UIKIT_SetAllocFaultHook(&RefuseOneSize);
    HWND window = CreateControl();
    // Removed before the checks, so that nothing but the creation runs under the fault.
    UIKIT_SetAllocFaultHook(nullptr);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(kqGetMemoryHandleCount(), blocks);
    EXPECT_NE(ProcessSettings(), nullptr);
  }
  DestroyWindow(keeper);
  // The first control of a process fails cleanly too.
  g_refusedSize = static_cast<int>(sizeof(OverviewSettings));
  UIKIT_SetAllocFaultHook(&RefuseOneSize);
  EXPECT_EQ(CreateControl(), nullptr);
  UIKIT_SetAllocFaultHook(nullptr);
  EXPECT_EQ(ProcessSettings(), nullptr);
  // A creation that succeeds afterwards shows that the failed one left no half-built process
  // state.
  HWND window = CreateControl();
  EXPECT_NE(window, nullptr);
  DestroyWindow(window);
}

// ---- Dispatcher ---------------------------------------------------------------------------------

TEST(OverviewDispatch, AnswersAPrivateMessageNobodyHandlesWithZero) {
  HWND window = CreateControl();
  EXPECT_EQ(kqSendMsg(window, 0x6E2F, 1, 2), 0);  // the look group beeps
  // The album page range reaches DefWindowProcA at a plain control.
  EXPECT_EQ(kqSendMsg(window, OVM_ALBUM_SETSPREAD, 1, 2), 0);
  // Only the low 16 bits route: 0x16F47 reaches the busy handler.
  LiveControl(window)->busy = 5;
  // 0x6F47 with bit 16 added; the direct call hands the procedure the full number.
  EXPECT_EQ(kqImageOverView(window, 0x10000 | OVM_GETBUSY, 0, 0), 5);
  DestroyWindow(window);
}

TEST(OverviewDispatch, AWindowWithoutARecordAnswersPrivateMessagesAtOnce) {
  HWND other =
      CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(kqImageOverView(other, OVM_GETBUSY, 0, 0), 0);
  // The answer without a record depends on the message: this query gets 2, not 0.
  EXPECT_EQ(kqImageOverView(other, OVM_GETCANCEL, 0, 0), 2);
  DestroyWindow(other);
}

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Received> g_received;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Keeps only 0x6E00 to 0x6FFF, so the system messages of the window's own creation do not
  // disturb the counts.
  if (message >= 0x6E00 && message < 0x7000) g_received.push_back({message, wParam, lParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(OverviewDispatch, ResendsTheStateChangingMessagesToTheBroadcastWindows) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "OvRecorder";
  RegisterClassA(&wc);
  HWND window = CreateControl();
  HWND sheet =
      CreateWindowExA(0, "OvRecorder", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Slots 0 to 2 are not filled here, so the resend must not stop at the first empty slot.
  LiveControl(window)->broadcast[3] = sheet;
  g_received.clear();
  kqImageOverView(window, OVM_SETFOCUSITEM, 7, 0x110001);
  kqImageOverView(window, OVM_RESETITEMTHUMB, 3, 0);
  kqImageOverView(window, OVM_GETFOCUSITEM, 0, 0);  // not in the set
  // An assertion, because the entries are indexed below; the query sent third must not appear.
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].message, static_cast<UINT>(OVM_SETFOCUSITEM));
  EXPECT_EQ(g_received[0].wParam, 7u);
  EXPECT_EQ(g_received[0].lParam, 0x110001);
  EXPECT_EQ(g_received[1].message, static_cast<UINT>(OVM_RESETITEMTHUMB));
  EXPECT_EQ(kqImageOV_BroadCastMessage(sheet, OVM_SETFOCUSITEM, 0, 0), 0);  // no record
  // Cleared before the recorder window goes, so the control cannot resend to a destroyed window.
  LiveControl(window)->broadcast[3] = nullptr;
  DestroyWindow(sheet);
  DestroyWindow(window);
}

// A handler that is never run; it only gives the second registration something to register.
LRESULT Twice(OverviewControl*, HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(OverviewDispatchDeathTest, ARegistrationTwiceStopsTheProcess) {
  // In this style the child process runs the test from its start instead of continuing from a
  // fork, which suits a program with threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(OvRegister({{OVM_GETBUSY, &Twice}}), "0x6F47 registered twice");
}

// ---- The test item model ------------------------------------------------------------------------

TEST(OverviewItemModel, GivesAControlItemsWithStoredThumbnails) {
  ovtest::ItemModel model(100);
  ASSERT_NE(model.window(), nullptr);
  OverviewControl* c = model.control();
  EXPECT_EQ(kqSendMsg(model.window(), OVM_GETITEMCOUNT, 0, 0), 100);
  ASSERT_EQ(c->itemCount, 100);
  const OverviewItem* item = c->items[13];
  EXPECT_GT(item->storedSize, 0u);
  // The stored thumbnail reads back as the 400 x 300 picture fitted into 90 x 90.
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  // Reading starts at the stream's current position, so it has to be moved to the item's offset
  // first.
  kqSetFilePosMem(c->streamFile, item->storedOffset);
  ASSERT_GT(
      DIB_ReadFile(nullptr, c->streamFile, IMGTYPE_JPEG, 0, 0, nullptr, nullptr, &header, &bits),
      0);
  EXPECT_EQ(header->biWidth, 90);
  // The width sets the scale: 300 * 90 / 400 = 67.5, rounded up to 68.
  EXPECT_EQ(header->biHeight, 68);
  DIB_Free(header, bits);
}

}  // namespace

namespace {

TEST(OverviewItemModel, HoldsAHundredThousandItemsOnTenStoredPictures) {
  ovtest::ItemModel model(100000);
  OverviewControl* c = model.control();
  ASSERT_EQ(c->itemCount, 100000);
  // Pictures repeat every ten items: 99999 and 9 both have remainder 9, so they share one stored
  // picture, while items 0 and 1 differ.
  EXPECT_EQ(c->items[99999]->storedOffset, c->items[9]->storedOffset);
  EXPECT_NE(c->items[1]->storedOffset, c->items[0]->storedOffset);
  EXPECT_EQ(model.PictureOf(99999), 9);
}

}  // namespace

namespace {

// A named mutex that cannot be created (its name belongs to an event) fails the creation,
// which leaves nothing behind. Window handles are given out in steps of two, so the next
// window's handle, and with it the mutex names, can be foreseen.
TEST(OverviewCore, AMutexThatCannotBeCreatedFailsTheCreation) {
  HWND keeper = CreateControl();
  int blocks = kqGetMemoryHandleCount();
  HWND probe = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(probe);
  // No window may be created between the probe and the control, or the predicted handle would be
  // wrong.
  LONG_PTR next = reinterpret_cast<LONG_PTR>(probe) + 2;
  // Events and mutexes share one namespace, so creating a mutex under this name must fail.
  HANDLE squatter =
      CreateEventA(nullptr, TRUE, FALSE, ("OVMUTEXFB_" + std::to_string(next)).c_str());
  ASSERT_NE(squatter, nullptr);
  HWND window = CreateControl();
  EXPECT_EQ(window, nullptr) << "the next window got another handle than foreseen";
  if (window) DestroyWindow(window);
  EXPECT_EQ(kqGetMemoryHandleCount(), blocks);
  // The mutexes made before the failing one are gone with the record.
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, ("OVMUTEXDIB_" + std::to_string(next)).c_str()),
            nullptr);
  CloseHandle(squatter);
  DestroyWindow(keeper);
}

}  // namespace

}  // namespace core_test
