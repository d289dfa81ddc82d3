// Codec libraries loaded by name, with fake libraries under names of their own.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

#include "formatrouter.h"
#include "formatrouter_testing.h"

namespace loader_test {  // one unity batch may hold several test files

namespace {

// Checks when libraries load and when their services start and end. The fixture's tests rename
// slots to a fake library, or to a missing one, and compare handles, flags and call counts before
// and after. AVI use counts and the fake's counters belong to the process and outlast a test, so
// checks are made against a starting value. Tests that start a service end it themselves where
// later counts depend on it.
template <typename F>
F Stub(const char* name) {
  return reinterpret_cast<F>(GetProcAddress(LoadLibraryA("routerstub"), name));
}

// Puts every renamed slot back as at start when a test ends.
class Loader : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int type : {IMGTYPE_ICON, IMGTYPE_PALETTE, IMGTYPE_AVI, IMGTYPE_QUICKTIME})
      FormatRouterTest_SetLibraryName(type, nullptr);
  }
};

TEST_F(Loader, TypesWithoutALibrary) {
  // None of these has a case in SlotOf, so no load is attempted; the negative and the unknown
  // values take the same path.
  for (int type : {0, 2, 9, 45, 300, 900, 901, 1901, -1}) EXPECT_EQ(DIB_LoadLibrary(type), nullptr);
}

TEST_F(Loader, TheBitmapCodecLoadsOnce) {
  HMODULE m = DIB_LoadLibrary(IMGTYPE_BITMAP);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_BITMAP), m);
  EXPECT_NE(GetProcAddress(m, "BMP_ReadDIB"), nullptr);
  // DIB_SeparateFile on a bitmap gives -1 because of this missing entry.
  EXPECT_EQ(GetProcAddress(m, "BMP_SeparateFile"), nullptr);
}

TEST_F(Loader, FirstUsesFromManyThreads) {
  FormatRouterTest_SetLibraryName(IMGTYPE_AVI, "routerstub");
  LONG uses = PfGetAVIFileUseCount();
  // Sized before the threads start: each thread writes only its own element and nothing is
  // reallocated under them. The joins come before any result is read.
  std::vector<HMODULE> got(8);
  std::vector<int> types(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&got, &types, t] {
      got[t] = DIB_LoadLibrary(IMGTYPE_AVI);
      types[t] = DIB_GetFileType(t % 2 ? "a.GIF" : "b.jpeg");
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(got[t], got[0]);
    EXPECT_EQ(types[t], t % 2 ? IMGTYPE_GIF : IMGTYPE_JPEG);
  }
  EXPECT_NE(got[0], nullptr);
  EXPECT_EQ(PfGetAVIFileUseCount(), uses + 1);  // started once
  // Gives back the one start, so the use count does not carry over into other tests.
  DIB_ExitLibrary(IMGTYPE_AVI);
}

TEST_F(Loader, OneSlotServesSeveralTypes) {
  FormatRouterTest_SetLibraryName(IMGTYPE_ICON, "routerstub");
  HMODULE m = DIB_LoadLibrary(IMGTYPE_ICON);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_DLL), m);
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_EXE), m);
}

TEST_F(Loader, OnlyTheVideoSlotStartsTheAviService) {
  FormatRouterTest_SetLibraryName(IMGTYPE_PALETTE, "routerstub");
  FormatRouterTest_SetLibraryName(IMGTYPE_AVI, "routerstub");
  LONG uses = PfGetAVIFileUseCount();
  HMODULE palette = DIB_LoadLibrary(IMGTYPE_PALETTE);
  // The palette slot has loaded the same library by now, yet the count has not moved: the slot
  // decides, not the library.
  EXPECT_EQ(PfGetAVIFileUseCount(), uses);
  // Two slots with one name get the same handle, since the system keeps a single module per
  // library.
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_AVI), palette);
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_AVI), palette);
  EXPECT_EQ(PfGetAVIFileUseCount(), uses + 1);
  EXPECT_EQ(FormatRouterTest_GetFlags() & 1, 1);
  EXPECT_EQ(DIB_ExitLibrary(IMGTYPE_AVI), 1);
  EXPECT_EQ(PfGetAVIFileUseCount(), uses);
  EXPECT_EQ(FormatRouterTest_GetFlags() & 1, 0);
  // Loaded once: a later use does not start the service again.
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_AVI), palette);
  // Ending the service leaves the slot marked as loaded, and the start happens only on a slot's
  // first load.
  EXPECT_EQ(PfGetAVIFileUseCount(), uses);
}

TEST_F(Loader, AMissingVideoLibraryStillStartsTheService) {
  FormatRouterTest_SetLibraryName(IMGTYPE_AVI, "routerstubmissing");
  LONG uses = PfGetAVIFileUseCount();
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_AVI), nullptr);
  EXPECT_EQ(PfGetAVIFileUseCount(), uses + 1);
  EXPECT_EQ(FormatRouterTest_GetFlags() & 1, 1);
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_AVI), nullptr);  // remembered, not tried again
  EXPECT_EQ(PfGetAVIFileUseCount(), uses + 1);
  // Ending needs the library: without it the service stays started.
  DIB_ExitLibrary(IMGTYPE_AVI);
  EXPECT_EQ(PfGetAVIFileUseCount(), uses + 1);
  // Balances the start by hand, since DIB_ExitLibrary could not reach the library to do it.
  AVIFileExit();
}

TEST_F(Loader, QuickTimeIsHandedOutOnceReady) {
  auto setReady = Stub<void (*)(int)>("RouterStub_SetQtReady");
  auto exits = Stub<int (*)()>("RouterStub_QtExits");
  auto inits = Stub<int (*)()>("RouterStub_QtInits");
  ASSERT_NE(setReady, nullptr);
  // The fake keeps its readiness between tests, so it is set before the slot is first used.
  setReady(0);
  FormatRouterTest_SetLibraryName(IMGTYPE_QUICKTIME, "routerstub");
  int started = inits();
  HMODULE m = DIB_LoadLibrary(IMGTYPE_QUICKTIME);
  ASSERT_NE(m, nullptr);  // the first use hands the library out without asking
  EXPECT_EQ(inits(), started + 1);
  // The mask keeps flags 2 and 4: 2 means started but not yet seen ready, 6 means both.
  EXPECT_EQ(FormatRouterTest_GetFlags() & 6, 2);
  // Another type but the same slot, so this is already a later use and readiness is asked for.
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_PICT), nullptr);  // not ready yet
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_QUICKTIME), nullptr);
  setReady(1);
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_PHOTOSHOP), m);
  EXPECT_EQ(FormatRouterTest_GetFlags() & 6, 6);
  setReady(0);
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_QUICKTIME), m);  // ready once is ready
  EXPECT_EQ(inits(), started + 1);

  int ended = exits();
  EXPECT_EQ(DIB_ExitLibrary(IMGTYPE_PICT), 1);  // 102 ends it like 101
  EXPECT_EQ(exits(), ended + 1);
  EXPECT_EQ(DIB_ExitLibrary(IMGTYPE_QUICKTIME), 1);
  // The first exit cleared the started flag, so QT_Exit is not called again though the answer is
  // still 1.
  EXPECT_EQ(exits(), ended + 1);  // only once
  EXPECT_EQ(DIB_ExitLibrary(IMGTYPE_GIF), 1);
}

TEST_F(Loader, QuickTimeWithoutItsEntriesIsForgotten) {
  // The bitmap codec exports no QT_ entries.
  FormatRouterTest_SetLibraryName(IMGTYPE_QUICKTIME, "bmpcodec");
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_QUICKTIME), nullptr);
  // The first call stored a null handle, and the second returns it without loading again.
  EXPECT_EQ(DIB_LoadLibrary(IMGTYPE_QUICKTIME), nullptr);
  EXPECT_EQ(FormatRouterTest_GetFlags() & 2, 0);
}

}  // namespace

}  // namespace loader_test
