// The item table functions and the item messages: counts, setting and reading items, inserting,
// deleting and moving, the modified flag, rotation and flip.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "items.h"
#include "paint_fixture.h"
#include "scratch_folder.h"
#include "platform/layer.h"
#include "uikit.h"

namespace items_test {  // one unity batch may hold several test files

namespace {

using ovpainttest::Control;

// A control of `n` items titled "0", "1", ... (set through OVM_INSERTITEM).
void Fill(const Control& control, int n) {
  // Position -1 appends. The title string dies at the end of each round, yet the tests read the
  // titles later, so the control must keep its own copy.
  for (int i = 0; i < n; ++i) {
    std::string title = std::to_string(i);
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_TEXT;
    info.title = title.data();
    control.Send(OVM_INSERTITEM, static_cast<WPARAM>(-1), &info);
  }
}

// Puts the titles together in slot order, with "-" for an empty slot. One-character titles let a
// single string show the whole order.
std::string Titles(const Control& control) {
  std::string out;
  const OverviewControl* c = control.record();
  for (int i = 0; i < c->itemCount; ++i) out += c->items[i] ? c->items[i]->title : "-";
  return out;
}

TEST(ItemTable, RecordsAreMadeFilledAndFreedOutsideAControl) {
  // The number of live blocks at the start; the test ends by checking that freeing the table
  // returns to it.
  const int handles = kqGetMemoryHandleCount();
  OverviewItem* item = NewItemRecord();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->tag, static_cast<DWORD>(OVERVIEW_ITEM_TAG));
  EXPECT_EQ(item->backColor, -1);
  EXPECT_EQ(item->lookupPos, -1);
  EXPECT_EQ(item->alpha.size, static_cast<DWORD>(ITEMALPHABLOCK_SIZE));
  const char path[] = "C:\\A\\B.BMPjunk";
  // Only the first 10 characters are taken, which cuts off "junk". The stored length is 11 because
  // it counts the null, and the name starts after the 5 characters of "C:\A\".
  ASSERT_TRUE(SetItemPath(item, path, 10));
  EXPECT_STREQ(item->path, "C:\\A\\B.BMP");
  EXPECT_EQ(item->pathLength, 11u);
  EXPECT_EQ(item->nameOffset, 5u);
  EXPECT_STREQ(item->name, "B.BMP");
  // A path without a folder leaves `name` null instead of pointing at the start of the path.
  ASSERT_TRUE(SetItemPath(item, "B.BMP", 5));
  EXPECT_EQ(item->nameOffset, 0u);
  EXPECT_EQ(item->name, nullptr);
  ASSERT_TRUE(SetItemText(&item->title, &item->titleLength, "title", 5));
  EXPECT_EQ(item->titleLength, 6u);
  // An empty text is stored as no text: the old block is released and both pointer and length are
  // cleared.
  ASSERT_TRUE(SetItemText(&item->title, &item->titleLength, "", 0));
  EXPECT_EQ(item->title, nullptr);
  EXPECT_EQ(item->titleLength, 0u);
  // Text and length are separate arguments, so the title's length field can serve here while the
  // memo receives the text.
  ASSERT_TRUE(SetItemText(&item->memo, &item->titleLength, "memo", 4));
  ASSERT_EQ(kqAlloc(nullptr, sizeof(ItemImageExt), &item->ext), 1);
  // The extra data hangs two levels below the record, so freeing the table has to follow both
  // pointers.
  ASSERT_EQ(kqAlloc(nullptr, 40, &item->ext->data), 1);
  OverviewItem** table = nullptr;
  ASSERT_EQ(kqAlloc(nullptr, 3 * sizeof(OverviewItem*), &table), 1);
  table[0] = item;
  table[2] = NewItemRecord();
  // Releases the records with all they own and the table block itself; otherwise the handle count
  // below would stay higher.
  FreeItemTable(table, 3);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
}

TEST(ItemTable, AStagedTableGoesInAtOnePlace) {
  Control control;
  Fill(control, 3);
  control.Send(OVM_SELECTITEM, 2, MAKELONG(1, 0));
  OverviewItem** staged = nullptr;
  ASSERT_EQ(kqAlloc(nullptr, 2 * sizeof(OverviewItem*), &staged), 1);
  for (int i = 0; i < 2; ++i) {
    staged[i] = NewItemRecord();
    SetItemText(&staged[i]->title, &staged[i]->titleLength, i ? "y" : "x", 1);
  }
  // Position 5 lies beyond the three items. The refused call leaves the staged records with the
  // caller, so they can be used again below.
  EXPECT_EQ(InsertItemTable(control.hwnd, 5, staged, 2), 0);  // past the end: nothing changes
  EXPECT_EQ(Titles(control), "012");
  ASSERT_EQ(InsertItemTable(control.hwnd, 1, staged, 2), 1);
  // Only the array of pointers is released; the records themselves now sit in the control's table.
  kqFree(staged);
  EXPECT_EQ(Titles(control), "0xy12");
  EXPECT_EQ(control.record()->selection.count, 1);
  // The selection follows its item here: "2" was in slot 2 and two records went in before it, so
  // it is now in slot 4.
  EXPECT_EQ(control.record()->selection.items[0], 4);
  EXPECT_EQ(control.Send(OVM_GETMODIFIED), 1);
}

TEST(ItemMessages, CountsInsertsAndDeletes) {
  Control control;
  // A negative count is refused.
  EXPECT_EQ(control.Send(OVM_SETITEMCOUNT, static_cast<WPARAM>(-1)), 0);
  EXPECT_EQ(control.Send(OVM_INSERTITEM, static_cast<WPARAM>(-1), 0), 1);  // an empty item
  EXPECT_EQ(control.Send(OVM_GETITEMCOUNT), 1);
  EXPECT_EQ(control.Send(OVM_GETITEMSTATUS, 0), 1);
  EXPECT_EQ(control.Send(OVM_GETITEMSTATUS, 1), 0);
  // The range is cut to the items that exist, so -1 to 7 removes just slot 0.
  EXPECT_EQ(control.Send(OVM_DELETEITEMS, static_cast<WPARAM>(-1), 7), 1);
  EXPECT_EQ(control.Send(OVM_GETITEMCOUNT), 0);

  Fill(control, 5);
  // Cleared first, because filling the control changes it and the check below needs a flag that
  // starts off.
  control.Send(OVM_SETMODIFIED, 0, 1);
  EXPECT_EQ(control.Send(OVM_SETITEMCOUNT, 5), 1);  // the same count changes nothing
  EXPECT_EQ(control.Send(OVM_GETMODIFIED), 0);
  // Cut to slots 2 to 4, which leaves the first two items.
  EXPECT_EQ(control.Send(OVM_DELETEITEMS, 2, 100), 1);
  EXPECT_EQ(Titles(control), "01");
  Fill(control, 3);  // "01012"
  // Removes slots 1 and 2 of "01012", both ends included, which leaves "0", "1" and "2".
  EXPECT_EQ(control.Send(OVM_DELETEITEMS, 1, 2), 1);
  EXPECT_EQ(Titles(control), "012");
  // With three items, 3 is the last place an insert could use, so 4 is refused. Of the negative
  // positions tried, -1 appends but -2 fails.
  EXPECT_EQ(control.Send(OVM_INSERTITEM, 4, 0), 0);
  EXPECT_EQ(control.Send(OVM_INSERTITEM, static_cast<WPARAM>(-2), 0), 0);
}

TEST(ItemMessages, MovesAndSwapsLeaveTheSelectionWithTheSlots) {
  Control control;
  Fill(control, 5);
  control.Send(OVM_SELECTITEM, 0, MAKELONG(1, 0));
  // The item is taken out and put back in slot 3, so items "1" to "3" each move one place down.
  EXPECT_EQ(control.Send(OVM_MOVEITEM, 0, 3), 1);
  EXPECT_EQ(Titles(control), "12304");
  // Unlike an insert, a move leaves the mark on the slot: slot 0 stays selected although it now
  // holds item "1".
  EXPECT_EQ(control.record()->items[0]->selected, 1);
  EXPECT_EQ(control.record()->items[3]->selected, 0);
  EXPECT_EQ(control.Send(OVM_MOVEITEM, 4, -1), 1);  // to the last slot: no change
  EXPECT_EQ(control.Send(OVM_MOVEITEM, 3, 0), 1);
  EXPECT_EQ(Titles(control), "01234");
  // Exchanges the two slots and shifts nothing between them, unlike a move.
  EXPECT_EQ(control.Send(OVM_SWAPITEMS, 1, 4), 1);
  EXPECT_EQ(Titles(control), "04231");
  EXPECT_EQ(control.Send(OVM_SWAPITEMS, 1, 5), 0);
  // A target equal to the count, 5, is still accepted as the place after the last item; 6 is not,
  // and the source must be an existing item.
  EXPECT_EQ(control.Send(OVM_CANMOVEITEM, 4, 5), 1);
  EXPECT_EQ(control.Send(OVM_CANMOVEITEM, 4, 6), 0);
  EXPECT_EQ(control.Send(OVM_CANMOVEITEM, 5, 0), 0);
}

TEST(ItemMessages, SetItemFillsTheRecord) {
  Control control;
  control.Send(OVM_SETITEMCOUNT, 1);
  // Setting the count can raise the modified flag, so it is cleared before the call under test.
  control.Send(OVM_SETMODIFIED, 0, 1);
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  EXPECT_EQ(control.Send(OVM_SETITEM, 0, &info), 0);  // mask 0: nothing to do, yet modified
  EXPECT_EQ(control.Send(OVM_GETMODIFIED), 1);
  info.mask = ITEMMASK_TEXT;
  info.title = const_cast<LPSTR>("Title");
  EXPECT_EQ(control.Send(OVM_SETITEM, 0, &info), 0);  // only fields changed
  EXPECT_STREQ(control.record()->items[0]->title, "Title");
  info.mask = ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO;
  info.imageType = IMGTYPE_GIF;
  info.imageIndex = 2;
  info.readParamCount = 9;  // more than three parameters never exist
  info.fileInfo.nFileSizeLow = 1234;
  control.Send(OVM_SETITEM, 0, &info);
  const OverviewItem* item = control.record()->items[0];
  EXPECT_EQ(item->imageType, IMGTYPE_GIF);
  EXPECT_EQ(item->imageIndex, 2);
  EXPECT_EQ(item->readParamCount, 3u);
  EXPECT_EQ(item->fileInfo.nFileSizeLow, 1234u);
  // The control has one slot, so index 1 is out of range.
  EXPECT_EQ(control.Send(OVM_SETITEM, 1, &info), 0);
  EXPECT_EQ(control.Send(OVM_SETITEM, 0, 0), 1);  // null: the slot is emptied
  EXPECT_EQ(control.record()->items[0], nullptr);
}

TEST(ItemMessages, APathIsMadeFullAndTheHiddenFlagsFollowTheRecordSize) {
  pftest::ScratchFolder folder("ovpaint");
  Control control;
  control.Send(OVM_SETITEMCOUNT, 2);
  // The current folder belongs to the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.LinuxRoot().c_str()));
  // The full record size and one four bytes shorter. Each writes to its own slot, so neither
  // result can hide the other.
  for (DWORD size : {DWORD{OVERVIEWITEMINFO_SIZE}, DWORD{108}}) {
    OverviewItemInfo info{};
    info.size = size;
    info.mask = ITEMMASK_PATH | ITEMMASK_DEFERRED;
    info.path = const_cast<LPSTR>("pic.jpg");
    info.hiddenFlags = 5;
    const int slot = size == OVERVIEWITEMINFO_SIZE ? 0 : 1;
    control.Send(OVM_SETITEM, slot, &info);
    const OverviewItem* item = control.record()->items[slot];
    char full[MAX_PATH];
    // The expected path is formed from the same current folder. The test never creates the
    // picture, so only the name is being resolved.
    GetFullPathNameA("pic.jpg", sizeof full, full, nullptr);
    EXPECT_STREQ(item->path, full);
    EXPECT_STREQ(item->name, "pic.jpg");
    EXPECT_EQ(item->pathLength, strlen(full) + 1);
    // The flags sit in the last four bytes of a 112-byte record: 108 bytes do not hold them.
    EXPECT_EQ(item->hiddenFlags, size == OVERVIEWITEMINFO_SIZE ? 5 : 0);
  }
  SetCurrentDirectoryA(cwd);
}

TEST(ItemMessages, GetItemCopiesWithinTheCallersSizes) {
  Control control;
  Fill(control, 1);
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_TEXT | ITEMMASK_IMAGEREF;
  info.title = const_cast<LPSTR>("Sunset");
  info.imageType = IMGTYPE_PNG;
  info.readParamCount = 2;
  info.readParams[0] = 7;
  info.readParams[1] = 8;
  control.Send(OVM_SETITEM, 0, &info);
  // Written straight into the record, so the query below is tested apart from the way flags are
  // set.
  control.record()->items[0]->hiddenFlags = 9;

  OverviewItemQuery q{};
  q.size = sizeof q;  // 108
  EXPECT_EQ(control.Send(OVM_GETITEM, 0, &q), 1);
  // "Sunset" has 6 characters and the null makes 7.
  EXPECT_EQ(q.titleBufferSize, 7u);  // null buffer: the size
  EXPECT_EQ(q.imageType, static_cast<DWORD>(IMGTYPE_PNG));
  EXPECT_EQ(q.readParamCount, 2u);
  EXPECT_EQ(q.readParams[1], 8);
  EXPECT_EQ(q.hiddenFlags, 9);

  char title[8];
  // The filler shows afterwards exactly how far the control wrote.
  memset(title, 'x', sizeof title);
  q = OverviewItemQuery{};
  q.size = 104;  // too short for the flags
  // A marker that must survive, since the size of 104 says the caller's record ends before this
  // field.
  q.hiddenFlags = -7;
  q.titleBuffer = title;
  q.titleBufferSize = 4;
  EXPECT_EQ(control.Send(OVM_GETITEM, 0, &q), 1);
  // Four bytes hold "Sun" and the null, so the title is cut to fit and the fifth byte keeps its
  // filler.
  EXPECT_EQ(std::string(title, 5), std::string("Sun\0x", 5));
  EXPECT_EQ(q.hiddenFlags, -7);

  memset(title, 'x', sizeof title);
  q.titleBufferSize = 0;  // a buffer of no bytes receives nothing
  EXPECT_EQ(control.Send(OVM_GETITEM, 0, &q), 1);
  EXPECT_EQ(title[0], 'x');
  // An index out of range gives -1, while a slot that exists but is empty gives 0, as checked
  // below.
  EXPECT_EQ(control.Send(OVM_GETITEM, 1, &q), -1);
  control.Send(OVM_SETITEM, 0, 0);
  EXPECT_EQ(control.Send(OVM_GETITEM, 0, &q), 0);
}

TEST(ItemMessages, TheModifiedFlagStaysOffWhereNothingCanBeSaved) {
  Control control;
  EXPECT_EQ(control.Send(OVM_SETMODIFIED, 1, 0), 0);
  EXPECT_EQ(control.Send(OVM_GETMODIFIED), 0);  // empty and clean: stays clean
  // The second argument forces the flag on although the control has no items.
  control.Send(OVM_SETMODIFIED, 1, 1);
  EXPECT_EQ(control.Send(OVM_GETMODIFIED), 1);  // forced
  // The folder style keeps the flag off even when it is forced.
  control.record()->styleCopy |= OVS_FOLDER;
  control.Send(OVM_SETMODIFIED, 1, 1);
  EXPECT_EQ(control.Send(OVM_GETMODIFIED), 0);
  // This extended style bit lifts that rule again, so the same forced call now succeeds.
  control.record()->exStyle |= 0x1;
  control.Send(OVM_SETMODIFIED, 1, 1);
  EXPECT_EQ(control.Send(OVM_GETMODIFIED), 1);
}

TEST(ItemMessages, RotationAndFlipAreReduced) {
  Control control;
  Fill(control, 1);
  // Angles are brought into 0 to 359: -90 becomes 360 - 90 = 270, and below 765 loses two full
  // turns and becomes 45.
  EXPECT_EQ(control.Send(OVM_SETITEMROTATION, 0, -90), 1);
  EXPECT_EQ(control.Send(OVM_GETITEMROTATION, 0), 270);
  EXPECT_EQ(control.Send(OVM_SETITEMROTATION, 0, 720 + 45), 1);
  EXPECT_EQ(control.Send(OVM_GETITEMROTATION, 0), 45);
  // The value 6 is binary 110 and comes back as 2, binary 10, so the bit worth 4 is not kept.
  EXPECT_EQ(control.Send(OVM_SETITEMFLIP, 0, 6), 1);
  EXPECT_EQ(control.Send(OVM_GETITEMFLIP, 0), 2);
  EXPECT_EQ(control.Send(OVM_SETITEMFLIP, 1, 1), 0);
  EXPECT_EQ(control.Send(OVM_SETITEMFILTER, 0, 3), 1);
  EXPECT_EQ(control.Send(OVM_GETITEMFILTER, 0, 0), 3);
  // Returns the setting that was in force before the call: first 1, the starting state, then the 0
  // just set.
  EXPECT_EQ(control.Send(OVM_ENABLEESCAPE, 0), 1);
  EXPECT_EQ(control.Send(OVM_ENABLEESCAPE, 1), 0);
}

// Another thread holds the item fields' mutex past the wait: the messages answer 0 and the
// item, the count and the modified flag stay as they were.
TEST(ItemMessages, ATimedOutWaitChangesNothing) {
  Control control;
  Fill(control, 1);
  control.Send(OVM_SETMODIFIED, 0, 1);
  // A second thread is needed because a Windows mutex lets its owner take it again; held by the
  // test's own thread it would not block the messages.
  struct Holder {
    HWND hwnd;
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    static DWORD WINAPI Run(LPVOID self) {
      auto* h = static_cast<Holder*>(self);
      HANDLE mutex = kqImageOV_OpenMutex(h->hwnd, OVMUTEX_FRAMEBUFFER);
      WaitForSingleObject(mutex, INFINITE);
      // Signalled only once the mutex is owned, so the test cannot send its messages too early.
      SetEvent(h->held);
      WaitForSingleObject(h->release, INFINITE);
      // A mutex can be released only by the thread that owns it, so this happens here and not in
      // the test body.
      ReleaseMutex(mutex);
      kqImageOV_CloseMutex(h->hwnd, mutex);
      return 0;
    }
  } holder{control.hwnd};
  HANDLE thread = CreateThread(nullptr, 0, &Holder::Run, &holder, 0, nullptr);
  WaitForSingleObject(holder.held, INFINITE);
  // Waits run 1000 times faster from here on. The old scale is kept and restored after the timed
  // calls.
  const DWORD scale = PfSetTimeScale(1000);  // the 60-s wait lasts 60 ms
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_TEXT;
  info.title = const_cast<LPSTR>("new");
  EXPECT_EQ(control.Send(OVM_SETITEM, 0, &info), 0);
  EXPECT_EQ(control.Send(OVM_INSERTITEM, static_cast<WPARAM>(-1), &info), 0);
  OverviewItemQuery q{};
  EXPECT_EQ(control.Send(OVM_GETITEM, 0, &q), 0);
  PfSetTimeScale(scale);
  SetEvent(holder.release);
  // The thread uses `holder` on this stack and its two events, so it must have ended before the
  // handles are closed and the function returns.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(holder.held);
  CloseHandle(holder.release);
  // A message that got through would have shown "new" as the title or as a second item.
  EXPECT_EQ(Titles(control), "0");
  EXPECT_EQ(control.Send(OVM_GETMODIFIED), 0);
}

// Shift-JIS characters whose second byte is 0x5C (表 ソ 能 予 十) are no folder separators:
// the name part starts after the last real backslash.
TEST(ItemTable, NameOffsetsStepOverSecondBytes) {
  const struct {
    const char* path;
    const char* name;  // null: no folder part
  } cases[] = {
      {"C:\\ct\\表.bmp", "表.bmp"},
      {"C:\\表\\a.bmp", "a.bmp"},
      {"C:\\ソ能\\表", "表"},
      {"表\\x.bmp", "x.bmp"},
      {"C:\\a\\ソ", "ソ"},
      {"C:\\能十\\予.jpg", "予.jpg"},
      {"C:\\予\\十\\p表ソ.bmp", "p表ソ.bmp"},
      {"表.bmp", nullptr},
      {"ソ能", nullptr},
  };
  // One record serves all cases, so each path replaces the previous one, and the cases without a
  // folder must also clear the name left by an earlier case.
  OverviewItem* item = NewItemRecord();
  ASSERT_NE(item, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(SetItemPath(item, c.path, strlen(c.path)));
    if (c.name == nullptr) {
      EXPECT_EQ(item->nameOffset, 0u);
      EXPECT_EQ(item->name, nullptr);
    } else {
      // Offsets count bytes: in the first case "C:\ct\" takes 6, while a plain byte search for the
      // last 0x5C would stop inside 表 and give 8.
      EXPECT_EQ(item->nameOffset, strlen(c.path) - strlen(c.name));
      EXPECT_STREQ(item->name, c.name);
    }
  }
  FreeItemRecord(item);
}

}  // namespace

}  // namespace items_test
