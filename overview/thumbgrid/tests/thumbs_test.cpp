// Thumbnail read-back, synchronous builds, copies, read errors, and the linked-window messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "item_model.h"
#include "paint.h"
#include "paint_fixture.h"

namespace thumbs_test {  // one unity batch may hold several test files

namespace {

LRESULT Send(HWND hwnd, UINT msg, WPARAM w = 0, LPARAM l = 0) { return kqSendMsg(hwnd, msg, w, l); }
template <typename T>
LRESULT Send(HWND hwnd, UINT msg, WPARAM w, T* l) {
  // Lets tests pass the address of a structure without a cast. A plain 0 is no pointer for
  // template deduction, so such calls go to the overload above.
  return kqSendMsg(hwnd, msg, w, reinterpret_cast<LPARAM>(l));
}

// Answers every message box with Cancel and counts them.
std::atomic<int> g_boxes{0};
// The modal hook clicks Cancel so that a box cannot block the test waiting for a user. Other kinds
// of modal loop, such as menus, are neither answered nor counted.
void CALLBACK CancelBoxes(HWND hwnd, int kind, void*) {
  if (kind != PF_MODAL_DIALOG && kind != PF_MODAL_MESSAGEBOX) return;
  ++g_boxes;
  SendDlgItemMessageA(hwnd, IDCANCEL, BM_CLICK, 0, 0);
}

TEST(OverviewThumbs, StoredThumbnailsAreReadBackAndDropped) {
  ovtest::ItemModel model(10, 2);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  // Counts are compared with this starting value, so the test does not depend on how many
  // thumbnails the control already keeps.
  const int held = c->keptCount;
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 3, 0), 1);
  ASSERT_NE(c->items[3]->thumb, nullptr);
  EXPECT_EQ(c->items[3]->thumb->biWidth, c->thumbWidth);  // the model's pictures are wider
  EXPECT_EQ(c->keptCount, held + 1);
  DibImage thumb{};
  EXPECT_EQ(Send(hwnd, OVM_GETITEMTHUMB, 3, &thumb), 1);
  // The message hands out the item's own pointer, not a copy: the caller must not free it, and it
  // is stale after OVM_FREEITEMTHUMB.
  EXPECT_EQ(thumb.header, c->items[3]->thumb);
  EXPECT_EQ(Send(hwnd, OVM_FREEITEMTHUMB, 3), 1);
  EXPECT_EQ(c->items[3]->thumb, nullptr);
  EXPECT_EQ(c->keptCount, held);
  EXPECT_EQ(Send(hwnd, OVM_GETITEMTHUMB, 3, &thumb), 0);
  // thumb still held the pointer from the first call, so null here proves that a failing call
  // clears the structure too.
  EXPECT_EQ(thumb.header, nullptr);
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 3, 0), 1);  // read back again
  EXPECT_EQ(c->keptCount, held + 1);
  // Ten items have the indexes 0 to 9, so 10 and -1 lie just outside at either end.
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 10, 0), -1);
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, -1, 0), -1);
  c->progressItem = 5;  // a build with progress refuses reads
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 3, 0), -1);
  c->progressItem = -1;
  EXPECT_EQ(reinterpret_cast<OverviewItem*>(Send(hwnd, OVM_GETITEMRECORD, 4)), c->items[4]);
  // This message returns a pointer, so an index out of range answers null rather than -1.
  EXPECT_EQ(Send(hwnd, OVM_GETITEMRECORD, 11), 0);
}

TEST(OverviewThumbs, AFilterChangeReadsTheThumbnailAgainAndAppliesItOnce) {
  ovtest::ItemModel model(4, 1);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  ASSERT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 1, 0), 1);
  const BITMAPINFOHEADER* plain = c->items[1]->thumb;
  model.SetItemFilter(1, 20);  // negative
  ASSERT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 1, 0), 1);
  // thumbFilter records which filter the pixels in memory already carry; a load compares it with
  // the filter in force to decide whether to read again.
  EXPECT_EQ(c->items[1]->thumbFilter, 20);
  ASSERT_NE(c->items[1]->thumb, nullptr);
  EXPECT_NE(c->items[1]->thumb, plain);
  const BITMAPINFOHEADER* filtered = c->items[1]->thumb;
  // The second load must leave the thumbnail alone: a negative applied twice would give back the
  // original picture.
  ASSERT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 1, 0), 1);
  EXPECT_EQ(c->items[1]->thumb, filtered);  // kept: the filter in force is applied already
}

TEST(OverviewThumbs, CopiesComeFromMemoryOrFromTheStream) {
  ovtest::ItemModel model(3, 1);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  ASSERT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 0, 0), 1);
  c->items[0]->thumbBitsPtr[0] ^= 0xFF;  // tells the copy in memory from the stored image
  const struct {
    short rotation;
    bool fromMemory;
  } cases[] = {{0, true}, {360, true}, {90, false}};
  // A rotation of 360 degrees counts as none and may use the copy in memory; 90 may not, and goes
  // back to the stored image, where the flipped byte is absent.
  for (const auto& k : cases) {
    c->items[0]->rotation = k.rotation;
    DibImage copy{};
    ASSERT_EQ(Send(hwnd, OVM_RELOADITEMIMAGE, 0, &copy), 1) << k.rotation;
    ASSERT_NE(copy.header, nullptr);
    // Unlike OVM_GETITEMTHUMB, this message gives the caller a separate picture, which is freed at
    // the end of each round.
    EXPECT_NE(copy.header, c->items[0]->thumb);
    const size_t bytes =
        static_cast<size_t>(DIB_GetLineLength(copy.header, 0)) * std::abs(copy.header->biHeight);
    const BITMAPINFOHEADER* t = c->items[0]->thumb;
    // The bit depth is compared first, so the memcmp runs only when both pictures have the same
    // pixel format; a 32-bit copy of a 24-bit thumbnail already counts as different.
    const bool same = copy.header->biBitCount == t->biBitCount &&
                      memcmp(copy.bits, c->items[0]->thumbBitsPtr, bytes) == 0;
    EXPECT_EQ(same, k.fromMemory) << k.rotation;  // the stream copy is the 32-bit read-back
    DIB_Free(copy.header, copy.bits);
  }
  c->items[0]->rotation = 0;
  // A size of 0 means no stored place, and item 2 was not loaded in this test, so there is nothing
  // to copy from.
  c->items[2]->storedSize = 0;
  DibImage none{};
  EXPECT_EQ(Send(hwnd, OVM_RELOADITEMIMAGE, 2, &none), 0);
}

TEST(OverviewThumbs, UnbuiltItemsAreBuiltOnceAndStored) {
  ovtest::ItemModel model(3, 3, /*stored=*/false);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  const LRESULT r = Send(hwnd, OVM_LOADITEMTHUMB, 1, 0);
  // A load that had to build the thumbnail first answers 0x10001; the repeated load below, which
  // finds it ready, answers plain 1.
  EXPECT_EQ(r, 0x10001);
  EXPECT_EQ(model.reads(), 1);
  OverviewItem* item = c->items[1];
  EXPECT_EQ(item->needsRead, 0);
  EXPECT_GT(item->storedSize, 0u);
  EXPECT_EQ(item->thumbBits, 24);
  EXPECT_EQ(item->imageWidth, ovtest::kPictureWidth);
  ASSERT_NE(item->thumb, nullptr);
  EXPECT_EQ(Send(hwnd, OVM_BUILDITEMTHUMB, 1, 0), 0);  // already stored
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 1, 0), 1);
  // Still one read: neither the refused build nor the second load went back to the source picture.
  EXPECT_EQ(model.reads(), 1);
  // The stored copy reads back as the same picture.
  Send(hwnd, OVM_FREEITEMTHUMB, 1);
  // The copy in memory was just dropped, so this picture has to come from the stream.
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 1, 0), 1);
  EXPECT_EQ(item->thumb->biWidth, c->thumbWidth);
}

TEST(OverviewThumbs, AReadErrorIsShownOnceOnTheControlsThread) {
  // The box brings the control's window up; style 0x1000 keeps it from painting the other
  // (equally unreadable) items meanwhile.
  ovtest::ItemModel model(4, 1, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | OVS_NOPAINT);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  // Mode 0 lets errors be shown, in contrast to the quiet mode 1.
  c->errorMode = 0;
  c->storedImageType = IMGTYPE_IOCA;  // no reader for it: every read-back fails
  // Installed before the first failing load, because the box is modal and nothing else would close
  // it.
  PfSetModalHook(CancelBoxes, nullptr);
  g_boxes = 0;
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 2, 0), 2);
  EXPECT_EQ(g_boxes, 1);
  EXPECT_EQ(ErrorReported(c->items[2]), 1);
  // The load fails again with 2, but the item is already marked as reported, so no second box
  // appears.
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 2, 0), 2);
  EXPECT_EQ(g_boxes, 1);
  // A worker meets the error: no box on its thread; the control's thread shows it.
  LRESULT fromWorker = 0;
  std::thread worker([&] { fromWorker = Send(hwnd, OVM_LOADITEMTHUMB, 3, 0); });
  // The join blocks the control's thread, so the load must finish on the worker alone; a call that
  // waited for this thread would hang here.
  worker.join();
  EXPECT_EQ(fromWorker, 2);
  EXPECT_EQ(g_boxes, 1);
  // The error stays unreported after the worker's attempt. That lets the draw below, on the
  // control's thread, show it and set the mark.
  EXPECT_EQ(ErrorReported(c->items[3]), 0);
  Send(hwnd, OVM_DRAWITEM, 3, 1);
  EXPECT_EQ(g_boxes, 2);
  EXPECT_EQ(ErrorReported(c->items[3]), 1);
  // The hook is global and would go on answering boxes in later tests.
  PfSetModalHook(nullptr, nullptr);
}

TEST(OverviewThumbs, FreeingAnItemKeepsOrEmptiesItsSlot) {
  ovtest::ItemModel model(3, 1);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  ASSERT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 0, 0), 1);
  // A last argument of 1 empties the item but keeps its record, with a valid tag and no path,
  // thumbnail or stored place; 0, as for item 1 below, leaves a null pointer in the slot.
  EXPECT_EQ(Send(hwnd, OVM_FREEITEM, 0, 1), 1);
  ASSERT_NE(c->items[0], nullptr);
  EXPECT_EQ(c->items[0]->tag, static_cast<DWORD>(OVERVIEW_ITEM_TAG));
  EXPECT_EQ(c->items[0]->path, nullptr);
  EXPECT_EQ(c->items[0]->thumb, nullptr);
  EXPECT_EQ(c->items[0]->storedSize, 0u);
  EXPECT_EQ(Send(hwnd, OVM_FREEITEM, 1, 0), 1);
  EXPECT_EQ(c->items[1], nullptr);
  // An index within range whose slot is null is answered like one out of range.
  EXPECT_EQ(Send(hwnd, OVM_LOADITEMTHUMB, 1, 0), -1);
}

TEST(OverviewLinked, AControlWithoutPartnersAnswersItself) {
  ovpainttest::Control ctl;
  EXPECT_EQ(ctl.Send(OVM_GETLINKEDVIEW), reinterpret_cast<LRESULT>(ctl.hwnd));
  EXPECT_EQ(ctl.Send(OVM_GETALBUMWINDOW), reinterpret_cast<LRESULT>(ctl.hwnd));
  int index = 7;
  for (WPARAM mode : {0, 1, 2}) {
    // Each mode answers the control's own window and leaves the index as it was, so callers need
    // no special case for a control without partners.
    EXPECT_EQ(ctl.Send(OVM_MAPITEMTOALBUM, mode, &index), reinterpret_cast<LRESULT>(ctl.hwnd));
    EXPECT_EQ(index, 7);
  }
  DibImage picture{};
  EXPECT_EQ(ctl.Send(OVM_GETITEMFULLIMAGE, 0, &picture), 0);
  EXPECT_EQ(ctl.Send(OVM_GETWORKERTHREAD, 1), 0);
  EXPECT_EQ(ctl.Send(OVM_GETESCAPEMODE), 1);
}

TEST(OverviewLinked, RenamesReachEveryItemOfTheFile) {
  ovtest::ItemModel model(5, 2);  // items 0, 2 and 4 show picture 0
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  std::string oldPath = model.file(0), newPath = oldPath + ".renamed";
  ChangeFileRecord change{0, 4, oldPath.data(), newPath.data()};
  EXPECT_EQ(Send(hwnd, OVM_CHANGEFILE, 1, &change), 1);
  // Five items share two pictures in turn: the even ones must carry the new path, while the odd
  // ones show the other file and stay untouched.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(std::string(c->items[i]->path), i % 2 ? model.file(1) : newPath) << i;
  // The display name follows the path: it is the part after the last backslash.
  EXPECT_STREQ(c->items[2]->name, newPath.c_str() + newPath.find_last_of('\\') + 1);
  EXPECT_EQ(c->modified, 1);
  ChangeFileRecord missing{0, 4, oldPath.data(), nullptr};
  // After the rename no item carries oldPath, and no new path is given, so nothing changes and the
  // answer is 0.
  EXPECT_EQ(Send(hwnd, OVM_CHANGEFILE, 1, &missing), 0);
}

TEST(OverviewLinked, AlbumSizePicturesGoToTheAlbumPictureStream) {
  ovtest::ItemModel model(2, 2);
  ovpainttest::Control album;
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  HGLOBAL block = nullptr;
  // Pointing the model at a second control makes that control its album window; the stream set
  // next receives the album-size pictures.
  c->albumWindow = album.hwnd;
  c->secondStream = kqAllocFileMem(1, &block, 0);
  ASSERT_NE(c->secondStream, nullptr);
  const MemFile* albumFile = c->albumFile;
  DibImage picture{};
  // The answer tells the source: 1 when the picture is made from the file, and 2 further down,
  // when it comes back from the stream.
  EXPECT_EQ(Send(hwnd, OVM_GETITEMFULLIMAGE, 1, &picture), 1);
  ASSERT_NE(picture.header, nullptr);
  EXPECT_EQ(Send(hwnd, OVM_STOREITEMFULLIMAGE, 1, &picture), 1);
  EXPECT_GT(c->items[1]->albumSize, 0u);
  DIB_Free(picture.header, picture.bits);
  EXPECT_EQ(Send(hwnd, OVM_GETITEMFULLIMAGE, 1, &picture), 2);
  ASSERT_NE(picture.header, nullptr);
  DIB_Free(picture.header, picture.bits);
  EXPECT_EQ(c->albumFile, albumFile);  // the user's album file is never written
  // A single read in total proves that the second request was served from the stored copy.
  EXPECT_EQ(model.reads(), 1);
  // The borrowed window and stream are taken out of the control before they go: album is declared
  // after model and so is destroyed first. The stream is freed before the memory block behind it.
  c->albumWindow = nullptr;
  kqFreeFileMem(c->secondStream);
  c->secondStream = nullptr;
  kqFree(block);
}

TEST(OverviewLinked, CopyingAnItemOntoItselfTakesOnlyTheFilter) {
  ovtest::ItemModel model(2, 1);
  OverviewControl* c = model.control();
  c->items[1]->filter = 3;
  // A snapshot of the raw bytes, so the pointers in the record are compared as addresses. If the
  // copy released the item's own path or thumbnail before taking them over, the memcmp would show
  // it.
  OverviewItem before = *c->items[1];
  EXPECT_EQ(Send(model.window(), OVM_COPYITEMFROM, 1, c->items[1]), 1);
  EXPECT_EQ(memcmp(&before, c->items[1], sizeof before), 0);
}

}  // namespace

}  // namespace thumbs_test
