// The allocator: zero fill, counts, resize rules, fault hook and the dump file.
#include "uikit.h"
#include "uikit_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "child_process.h"

namespace uikit_test {  // one unity batch may hold several test files

namespace {

TEST(Allocator, ZeroSizeGivesNullAndChangesNoCount) {
  int before = kqGetMemoryHandleCount();
  int failuresBefore = UIKIT_GetFailureCount();
  // A non-null start value proves that kqAlloc itself stores the null.
  char* p = reinterpret_cast<char*>(0x1);
  EXPECT_EQ(kqAlloc(nullptr, 0, &p), 1);
  EXPECT_EQ(p, nullptr);
  // Freeing null reports success and must not lower the count, which is compared just below.
  EXPECT_EQ(kqFree(p), 0);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
  EXPECT_EQ(UIKIT_GetFailureCount(), failuresBefore);
}

TEST(Allocator, BlocksAreZeroFilledAndGrowthKeepsContents) {
  int before = kqGetMemoryHandleCount();
  unsigned char* p = nullptr;
  ASSERT_EQ(kqAlloc(nullptr, 1000, &p), 1);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(kqGetMemoryHandleCount(), before + 1);
  // The factor 7 is odd, so the byte values repeat only after 256 positions, and contents copied
  // to a shifted place would be noticed.
  for (int i = 0; i < 1000; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
  // Growing may move the block, so p is passed by address and any pointer taken earlier must be
  // dropped. The block is still the same one to the count, which stays at before + 1.
  ASSERT_EQ(kqRealloc(nullptr, 100000, &p), 1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7 + 1)) << i;
  for (int i = 1000; i < 100000; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(kqGetMemoryHandleCount(), before + 1);
  ASSERT_EQ(kqRealloc(nullptr, 10, &p), 1);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7 + 1));
  EXPECT_EQ(kqFree(p), 0);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

TEST(Allocator, ReallocOfNullAllocatesAndToZeroReleases) {
  int before = kqGetMemoryHandleCount();
  void* p = nullptr;
  ASSERT_EQ(kqRealloc(nullptr, 64, &p), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(kqGetMemoryHandleCount(), before + 1);
  // Size 0 releases the block and clears p, so the test has nothing left to free.
  EXPECT_EQ(kqRealloc(nullptr, 0, &p), 1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

// The operation that RefuseChosen turns down. The hook gets no context argument, so the test
// passes its choice through this global; -1 stands for none chosen yet.
int g_refuseOp = -1;
// A non-zero answer makes the allocator refuse the request.
int RefuseChosen(int op, int) { return op == g_refuseOp; }

TEST(Allocator, RefusedRequestsCountAsFailuresAndKeepTheOldBlock) {
  int before = kqGetMemoryHandleCount();
  int failures = UIKIT_GetFailureCount();
  unsigned char* p = nullptr;
  ASSERT_EQ(kqAlloc(nullptr, 16, &p), 1);
  std::memset(p, 0xAB, 16);
  unsigned char* old = p;

  g_refuseOp = UIKIT_FAULT_REALLOC;
  UIKIT_SetAllocFaultHook(RefuseChosen);
  // A refused resize leaves p on the old block with its bytes intact, so the caller can go on
  // using it and must still free it.
  EXPECT_EQ(kqRealloc(nullptr, 4096, &p), 0);
  EXPECT_EQ(p, old);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0xAB);
  EXPECT_EQ(UIKIT_GetFailureCount(), failures + 1);

  g_refuseOp = UIKIT_FAULT_ALLOC;
  // Unlike a refused resize, a refused allocation overwrites the pointer variable with null; the
  // 0x1 makes that visible.
  void* q = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(kqAlloc(nullptr, 16, &q), 0);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(UIKIT_GetFailureCount(), failures + 2);
  // The hook is process-wide, so it has to go before other tests allocate.
  UIKIT_SetAllocFaultHook(nullptr);

  // Neither refusal touched the count: the first block is the one still alive.
  EXPECT_EQ(kqGetMemoryHandleCount(), before + 1);
  EXPECT_EQ(kqFree(p), 0);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

TEST(Allocator, NegativeSizeFails) {
  int failures = UIKIT_GetFailureCount();
  void* p = nullptr;
  // A negative size is a counted failure, whereas size 0 succeeds with null.
  EXPECT_EQ(kqAlloc(nullptr, -5, &p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(UIKIT_GetFailureCount(), failures + 1);
}

// Four threads run 500 cycles of allocate, resize and free. A lost update among these 2000 cycles
// would leave the final count off its starting value.
TEST(Allocator, CountsStayExactAcrossThreads) {
  int before = kqGetMemoryHandleCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        void* p = nullptr;
        ASSERT_EQ(kqAlloc(nullptr, 32 + i, &p), 1);
        ASSERT_EQ(kqRealloc(nullptr, 64 + i, &p), 1);
        ASSERT_EQ(kqFree(p), 0);
      }
    });
  }
  // The count is exact only once all threads have finished.
  for (auto& th : threads) th.join();
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

std::string ReadFile(const char* name) {
  // Binary mode keeps the line ends and Shift-JIS bytes as written. A missing file gives an empty
  // string.
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Allocator, DumpFileHoldsTheCounts) {
  std::string dirPattern = pftest::TempPattern("uikit_dumpXXXXXX");
  // mkdtemp replaces the X's in place, so dir points into dirPattern, which must outlive it.
  char* dir = dirPattern.data();
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The dump is written to the current folder, which belongs to the whole process; the old one is
  // kept so it can be put back.
  ASSERT_EQ(chdir(dir), 0);

  int base = kqGetMemoryHandleCount();
  int failures = UIKIT_GetFailureCount();
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  ASSERT_EQ(kqAlloc(nullptr, 8, &a), 1);
  ASSERT_EQ(kqAlloc(nullptr, 8, &b), 1);
  ASSERT_EQ(kqAlloc(nullptr, 8, &c), 1);
  kqFree(b);
  EXPECT_EQ(kqGetMemoryHandleCount(), base + 2);

  // A stale longer dump is replaced, not appended to.
  {
    // The inner block closes the stream, so the 500 bytes are on disk before the dump is written.
    std::ofstream stale("DEBUG_MEMORYHANDLE.TXT", std::ios::binary);
    stale << std::string(500, 'x');
  }
  // 2026-12-13 15:07:51 UTC as a FILETIME (100 ns units since 1601).
  SYSTEMTIME utc{2026, 12, 0, 13, 15, 7, 51, 0};
  FILETIME fixed;
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &fixed));
  PfSetFixedTime(&fixed);
  EXPECT_EQ(kqWriteMemoryHandleCount(), 0);
  std::string text = ReadFile("DEBUG_MEMORYHANDLE.TXT");
  kqFree(a);
  kqFree(c);
  unlink("DEBUG_MEMORYHANDLE.TXT");
  // The order matters: the file is unlinked and the folder left before rmdir, which needs an empty
  // folder. Doing it ahead of the text checks means a failing check cannot strand later tests
  // here.
  ASSERT_EQ(chdir(old), 0);
  rmdir(dir);

  PfSetFixedTime(nullptr);
  // Line 1: the local date and time of the fixed instant, "YYYY/MM/DD hh:mm:ss, ".
  FILETIME local;
  // Converting the same instant makes the check hold in any time zone; at UTC+9, for example, it
  // reads 2026/12/14 00:07:51.
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToLocalFileTime(&fixed, &local));
  ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
  char want1[64];
  snprintf(want1, sizeof want1, "%04d/%02d/%02d %02d:%02d:%02d, ", st.wYear, st.wMonth, st.wDay,
           st.wHour, st.wMinute, st.wSecond);
  size_t e1 = text.find("\r\n");
  ASSERT_NE(e1, std::string::npos);
  std::string line1 = text.substr(0, e1);
  EXPECT_EQ(line1, want1);
  // The literals below are Shift-JIS at run time, as the file's bytes are.
  std::string expected = line1 + "\r\n" + "メモリーハンドル数＝" + std::to_string(base + 2) +
                         "\r\n" + "エラー数＝" + std::to_string(failures) + "\r\n";
  // Comparing the whole text also catches leftover bytes of the stale file.
  EXPECT_EQ(text, expected);
  // "メ" in Shift-JIS is 0x83 0x81.
  EXPECT_EQ(static_cast<unsigned char>(text[e1 + 2]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(text[e1 + 3]), 0x81);
}

}  // namespace

}  // namespace uikit_test
