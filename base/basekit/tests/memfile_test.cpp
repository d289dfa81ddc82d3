// Memory files: cases worked by hand, a model test against std::vector over the growable,
// buffer and file-handle kinds (with allocator faults), and the internet kind's seam.
#include "basekit.h"
#include "internet_seam.h"

#include <uikit.h>
#include <uikit_testing.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>
#include "child_process.h"

namespace memfile_test {  // one unity batch may hold several test files

namespace {

// The failure value of size queries and seeks. It is also a possible DWORD position, which is why
// a seek to exactly this offset is refused.
constexpr DWORD kFail = 0xFFFFFFFFu;

TEST(MemFile, FirstWriteAllocatesWithSlack) {
  BYTE* block = nullptr;
  MemFile* f = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 0u);
  DWORD n = 99;
  EXPECT_EQ(kqWriteFileMem(f, "0123456789", 10, &n, nullptr), 1);
  EXPECT_EQ(n, 10u);
  ASSERT_NE(block, nullptr);
  // A growing write allocates 512 bytes more than it needs: 10 + 512 = 522. The size stays 10, so
  // size and capacity have to be kept apart.
  EXPECT_EQ(GlobalSize(GlobalHandle(block)), 522u);
  EXPECT_EQ(f->capacity, 522u);
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 10u);
  DWORD pos = 0;
  EXPECT_EQ(kqGetFilePosMem(f, &pos), 1);
  EXPECT_EQ(pos, 10u);
  for (int i = 10; i < 522; ++i) ASSERT_EQ(block[i], 0);

  // Within the capacity only the position moves; past it the block grows.
  EXPECT_EQ(kqSetFilePosMem(f, 300), 1);
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 10u);
  // 600 is past the capacity of 522, so the seek itself reallocates, to 600 + 512 = 1112, and
  // raises the size to 600. The earlier seek to 300 stayed within the block and changed neither.
  EXPECT_EQ(kqSetFilePosMem(f, 600), 1);
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 600u);
  EXPECT_EQ(f->capacity, 1112u);
  EXPECT_EQ(kqSetFilePosMem(f, 0), 1);
  // Filled with a non-zero value, so the zeros found below must have come from the file: the gap
  // left by a seek reads as zero.
  std::vector<BYTE> all(600, 0xEE);
  EXPECT_EQ(kqReadFileMem(f, all.data(), 600, &n, nullptr), 1);
  EXPECT_EQ(std::memcmp(all.data(), "0123456789", 10), 0);
  for (int i = 10; i < 600; ++i) ASSERT_EQ(all[i], 0) << i;

  // Truncation at 0 frees the block and nulls the caller's pointer.
  EXPECT_EQ(kqSetFilePosMem(f, 0), 1);
  EXPECT_EQ(kqSetEndOfFileMem(f), 1);
  EXPECT_EQ(block, nullptr);
  // Freeing hands back the source given at creation, here the address of the caller's pointer.
  EXPECT_EQ(kqFreeFileMem(f), &block);
}

TEST(MemFile, ShortReadsReportTheCountWithoutError) {
  char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  char* p = data;
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &p, 10);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(kqSetFilePosMem(f, 6), 1);
  char out[8];
  DWORD n = 0;
  // An arbitrary marker. A short read returns 0 with the count, 10 - 6 = 4, and must leave the
  // last error alone; -1 is kept for real failures.
  SetLastError(1234);
  EXPECT_EQ(kqReadFileMem(f, out, 8, &n, nullptr), 0);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(kqReadFileMem(f, out, 8, &n, nullptr), 0);
  EXPECT_EQ(n, 0u);
  // Buffers refuse writes, truncation and seeks past their size.
  EXPECT_EQ(kqWriteFileMem(f, out, 1, &n, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(kqSetEndOfFileMem(f), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_EQ(kqSetFilePosMem(f, 11), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEEK));
  // The end itself is a valid position; only 11, one past it, was refused.
  EXPECT_EQ(kqSetFilePosMem(f, 10), 1);
  kqFreeFileMem(f);
}

TEST(MemFile, RelativeSeeks) {
  char data[3] = {1, 2, 3};
  char* p = data;
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &p, 3);
  ASSERT_NE(f, nullptr);
  // A target before the start fails for each method, but the error differs: from the end it is
  // ERROR_INVALID_PARAMETER, from the current position or the beginning it is ERROR_SEEK.
  EXPECT_EQ(kqSetFilePointerMem(f, -5, nullptr, FILE_END), kFail);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_EQ(kqSetFilePosMem(f, 3), 1);
  EXPECT_EQ(kqSetFilePointerMem(f, -5, nullptr, FILE_CURRENT), kFail);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEEK));
  EXPECT_EQ(kqSetFilePointerMem(f, -3, nullptr, FILE_CURRENT), 0u);
  EXPECT_EQ(kqSetFilePointerMem(f, -1, nullptr, FILE_BEGIN), kFail);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEEK));
  EXPECT_EQ(kqSetFilePointerMem(f, 0, nullptr, 7), kFail);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(kqSetFilePointerMem(f, -1, nullptr, FILE_END), 2u);
  EXPECT_EQ(kqSetFilePosMem(f, 0xFFFFFFFFu), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEEK));
  kqFreeFileMem(f);
}

TEST(MemFile, CreationAndNullFile) {
  BYTE* block = nullptr;
  SetLastError(0);
  EXPECT_EQ(kqAllocFileMem(MEMFILE_HANDLE, INVALID_HANDLE_VALUE, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(kqAllocFileMem(4, &block, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  for (DWORD kind : {MEMFILE_GLOBAL, MEMFILE_BUFFER, MEMFILE_INTERNET}) {
    EXPECT_EQ(kqAllocFileMem(kind, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  DWORD pos = 7;
  EXPECT_EQ(kqFreeFileMem(nullptr), nullptr);
  // With a null file the caller's variable is left as it was, so pos still holds 7.
  EXPECT_EQ(kqGetFilePosMem(nullptr, &pos), 0);
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(kqReadFileMem(nullptr, &pos, 1, nullptr, nullptr), -1);
  EXPECT_EQ(kqWriteFileMem(nullptr, &pos, 1, nullptr, nullptr), -1);
  EXPECT_EQ(kqGetFileSizeMem(nullptr, nullptr), kFail);
  EXPECT_EQ(kqSetFilePointerMem(nullptr, 0, nullptr, FILE_BEGIN), kFail);
  EXPECT_EQ(kqSetEndOfFileMem(nullptr), 0);
  EXPECT_EQ(kqGetFileTypeMem(nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(kqGetFileHandleMem(nullptr), INVALID_HANDLE_VALUE);

  // A global file over an existing block takes the block's size when none is given.
  ASSERT_EQ(kqAlloc(nullptr, 77, &block), 1);
  MemFile* f = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 77u);
  EXPECT_EQ(kqGetFileTypeMem(f), MEMFILE_GLOBAL);
  EXPECT_EQ(kqGetFilePosMem(f, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Non-zero start values show that the call clears its output although it fails; the file
  // information below is cleared the same way.
  FILETIME t{1, 1};
  EXPECT_EQ(kqGetFileTimeMem(f, &t, nullptr, nullptr), 0);
  EXPECT_EQ(t.dwLowDateTime, 0u);
  EXPECT_EQ(kqGetFileHandleMem(f), INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  info.nFileSizeLow = 9;
  EXPECT_EQ(kqGetFileInformationByHandleMem(f, &info), 0);
  EXPECT_EQ(info.nFileSizeLow, 0u);
  kqFreeFileMem(f);
  kqFree(block);
}

TEST(MemFile, Swap) {
  uint32_t a = 0x11223344, b = 0xAABBCCDD;
  kqSwap(4, &a, &b);
  EXPECT_EQ(a, 0xAABBCCDDu);
  EXPECT_EQ(b, 0x11223344u);
  // A count of zero or less must leave both values alone.
  kqSwap(0, &a, &b);
  kqSwap(-3, &a, &b);
  EXPECT_EQ(a, 0xAABBCCDDu);
}

// ---- allocator faults: a failed growth or shrink loses nothing ----

int g_failNext = 0;
// Called by the allocator on each allocation; a non-zero result makes that one fail. The flag
// clears itself, so exactly one allocation fails after each arming and the following ones work
// again.
int FailWhenArmed(int, int) {
  if (g_failNext) {
    g_failNext = 0;
    return 1;
  }
  return 0;
}

TEST(MemFile, FailedGrowthKeepsEverything) {
  BYTE* block = nullptr;
  MemFile* f = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  ASSERT_NE(f, nullptr);
  std::vector<BYTE> data(600);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 13 + 5);
  ASSERT_EQ(kqWriteFileMem(f, data.data(), 600, nullptr, nullptr), 1);
  BYTE* before = block;

  UIKIT_SetAllocFaultHook(FailWhenArmed);
  g_failNext = 1;
  DWORD n = 5;
  // The first write left a capacity of 600 + 512 = 1112. Writing 2000 bytes at position 600 needs
  // 2600, so the block has to grow and meets the armed fault.
  std::vector<BYTE> more(2000, 0x5A);
  EXPECT_EQ(kqWriteFileMem(f, more.data(), 2000, &n, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(n, 0u);
  // Block, size and position must all be as before, so a caller can go on with the file after a
  // failed write.
  EXPECT_EQ(block, before);
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 600u);
  DWORD pos = 0;
  kqGetFilePosMem(f, &pos);
  EXPECT_EQ(pos, 600u);

  g_failNext = 1;
  EXPECT_EQ(kqSetFilePosMem(f, 100000), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  kqGetFilePosMem(f, &pos);
  EXPECT_EQ(pos, 600u);

  // This seek lies within the capacity and allocates nothing. The fault is armed after it and
  // meets the shrinking that truncation does, which can fail too and must then keep all 600 bytes.
  ASSERT_EQ(kqSetFilePosMem(f, 300), 1);
  g_failNext = 1;
  EXPECT_EQ(kqSetEndOfFileMem(f), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 600u);
  UIKIT_SetAllocFaultHook(nullptr);

  ASSERT_EQ(kqSetFilePosMem(f, 0), 1);
  std::vector<BYTE> back(600);
  EXPECT_EQ(kqReadFileMem(f, back.data(), 600, &n, nullptr), 1);
  EXPECT_EQ(back, data);
  kqFreeFileMem(f);
  kqFree(block);
}

TEST(MemFile, GrowthBeyondTheAllocatorsRangeIsRefused) {
  BYTE* block = nullptr;
  MemFile* f = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(kqWriteFileMem(f, "abc", 3, nullptr, nullptr), 1);
  // Adding the 512 bytes of slack to 0xFFFFFF00 would wrap in 32 bits to 0x100, a tiny block for a
  // huge position. The request must fail before that. The next one, 0x7FFFFF00 plus slack, passes
  // the largest signed 32-bit value.
  EXPECT_EQ(kqSetFilePosMem(f, 0xFFFFFF00u), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(kqSetFilePointerMem(f, 0x7FFFFF00, nullptr, FILE_BEGIN), kFail);
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 3u);
  kqFreeFileMem(f);
  kqFree(block);
}

// ---- the model test ----

enum class Kind { Global, Buffer, Handle };

struct Model {
  Kind kind;
  std::vector<BYTE> data;  // content (global: the block's bytes up to capacity)
  // For a growable file pos may lie between size and cap, but not beyond cap. A buffer has cap
  // equal to its size, and for a file handle cap stays 0 and unused.
  DWORD size = 0, pos = 0, cap = 0;
};

class MemFileModel : public ::testing::TestWithParam<Kind> {};

// Each step does one random operation on the file and on the model, then compares result, last
// error, count, size and, for the growable kind, the block itself. The step number is traced and
// the seed is fixed per kind, so a failing step can be repeated.
TEST_P(MemFileModel, RandomOperationsAgreeWithTheModel) {
  const Kind kind = GetParam();
  std::mt19937 rng(20261214u + static_cast<unsigned>(kind));
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  Model m{kind, {}, 0, 0, 0};
  BYTE* block = nullptr;
  std::vector<BYTE> buffer;
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string path;
  MemFile* f = nullptr;
  if (kind == Kind::Global) {
    f = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  } else if (kind == Kind::Buffer) {
    buffer.resize(3000);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<BYTE>(i * 7);
    m.data = buffer;
    m.size = m.cap = 3000;
    block = buffer.data();
    f = kqAllocFileMem(MEMFILE_BUFFER, &block, 3000);
  } else {
    // mkstemp writes the final name into the pattern, so it needs a writable buffer, and name
    // points into that string for the rest of the test.
    std::string namePattern = pftest::TempPattern("memfile_modelXXXXXX");
    char* name = namePattern.data();
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
    char suite[1024];
    ASSERT_GT(PfFromLinuxPath(name, suite, sizeof suite), 0u);
    h = CreateFileA(suite, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    f = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  }
  ASSERT_NE(f, nullptr);
  UIKIT_SetAllocFaultHook(FailWhenArmed);

  // Absolute seek in the model; returns the expected result and error.
  auto modelSeek = [&](int64_t target, bool fault, int* result, DWORD* err) {
    // Targets are 64-bit, so a seek near the top of the range is seen as too large and does not
    // wrap. 0xFFFFFFFF itself is excluded because it means failure.
    if (target >= 0xFFFFFFFFLL) {
      *result = 0;
      *err = ERROR_SEEK;
      return;
    }
    DWORD t = static_cast<DWORD>(target);
    if (kind == Kind::Buffer) {
      if (t > m.cap) {
        *result = 0;
        *err = ERROR_SEEK;
        return;
      }
      m.pos = t;
    } else if (kind == Kind::Global) {
      // Only a seek past the capacity allocates, so an armed fault matters only here. Success sets
      // the size to the target and leaves 512 bytes of slack.
      if (t > m.cap) {
        if (fault) {
          *result = 0;
          *err = ERROR_NOT_ENOUGH_MEMORY;
          return;
        }
        m.cap = t + 512;
        m.data.resize(m.cap, 0);
        m.size = t;
      }
      m.pos = t;
    } else {
      // A file handle may stand past the end of the file; its size changes only with a later write
      // or truncation.
      m.pos = t;
    }
    *result = 1;
    *err = 0;
  };

  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    bool fault = kind == Kind::Global && pick(8) == 0;
    g_failNext = fault ? 1 : 0;
    int op = pick(6);
    SetLastError(0);
    if (op == 0) {  // write
      // Most writes are small and fit the slack; a quarter go up to 1499 bytes, enough to pass 512
      // and force growth.
      DWORD n = static_cast<DWORD>(pick(4) == 0 ? pick(1500) : pick(40));
      std::vector<BYTE> src(n);
      for (auto& b : src) b = static_cast<BYTE>(rng());
      DWORD put = 77;
      int r = kqWriteFileMem(f, src.data(), n, &put, nullptr);
      if (kind == Kind::Buffer) {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(put, 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
      } else {
        // pos does not exceed cap for this kind, so the unsigned difference cannot wrap. With cap
        // 522 and pos 500, 22 bytes still fit and 23 make the block grow.
        bool grows = kind == Kind::Global && m.cap - m.pos < n;
        if (grows && fault) {
          EXPECT_EQ(r, -1);
          EXPECT_EQ(put, 0u);
          EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        } else {
          if (grows) {
            m.cap = m.pos + n + 512;
            m.data.resize(m.cap, 0);
          }
          // Writing past the end of a real file fills the gap with zeros, which the resize
          // reproduces.
          if (kind == Kind::Handle && m.pos + n > m.data.size()) m.data.resize(m.pos + n, 0);
          std::copy(src.begin(), src.end(), m.data.begin() + m.pos);
          m.pos += n;
          if (m.pos > m.size) m.size = m.pos;
          EXPECT_EQ(r, 1);
          EXPECT_EQ(put, n);
        }
      }
    } else if (op == 1) {  // read
      DWORD n = static_cast<DWORD>(pick(600));
      // The extra byte is a guard: dst[got] must still be 0xCD, so a read may not touch anything
      // behind the bytes it reports.
      std::vector<BYTE> dst(n + 1, 0xCD);
      DWORD got = 77;
      int r = kqReadFileMem(f, dst.data(), n, &got, nullptr);
      // The position can be past the size, so it is tested first and the read gives 0 bytes.
      // Asking for 0 bytes counts as complete and returns 1.
      DWORD expect = m.pos < m.size ? std::min<DWORD>(n, m.size - m.pos) : 0;
      EXPECT_EQ(r, expect == n ? 1 : 0);
      ASSERT_EQ(got, expect);
      EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + got, m.data.begin() + m.pos));
      EXPECT_EQ(dst[got], 0xCD);
      m.pos += got;
      EXPECT_EQ(GetLastError(), 0u);
    } else if (op == 2) {  // absolute seek
      DWORD t = static_cast<DWORD>(pick(5) == 0 ? m.size + pick(2000)
                                                : pick(static_cast<int>(m.size) + 1));
      int expect = 0;
      DWORD err = 0;
      modelSeek(t, fault, &expect, &err);
      EXPECT_EQ(kqSetFilePosMem(f, t), expect);
      if (!expect) {
        EXPECT_EQ(GetLastError(), err);
      }
    } else if (op == 3) {  // relative seek
      DWORD method = static_cast<DWORD>(pick(3));
      // Usually a step of -50 to 49; one in six jumps about 1500 further, beyond the slack, so
      // that relative seeks also cause growth.
      LONG dist = pick(100) - 50 + (pick(6) == 0 ? 1500 : 0);
      DWORD r = kqSetFilePointerMem(f, dist, nullptr, method);
      int64_t base = method == FILE_BEGIN ? 0 : method == FILE_CURRENT ? m.pos : m.size;
      int64_t target = base + dist;
      if (target < 0) {
        EXPECT_EQ(r, kFail);
        // For a real file the error code is the platform's own, so only the failure is checked.
        if (kind != Kind::Handle) {
          DWORD err = method == FILE_END ? ERROR_INVALID_PARAMETER : ERROR_SEEK;
          EXPECT_EQ(GetLastError(), err);
        }
      } else {
        int ok = 0;
        DWORD err = 0;
        modelSeek(target, fault, &ok, &err);
        if (ok) {
          EXPECT_EQ(r, static_cast<DWORD>(target));
        } else {
          EXPECT_EQ(r, kFail);
          EXPECT_EQ(GetLastError(), err);
        }
      }
    } else if (op == 4) {  // truncate
      int r = kqSetEndOfFileMem(f);
      if (kind == Kind::Buffer) {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
      } else if (kind == Kind::Global) {
        // Truncation at 0 frees the block and allocates nothing, so an armed fault has no effect.
        // At other positions the block is cut to exactly pos, without slack, and that reallocation
        // can fail.
        if (m.pos == 0) {
          EXPECT_EQ(r, 1);
          EXPECT_EQ(block, nullptr);
          m.data.clear();
          m.size = m.cap = 0;
        } else if (fault) {
          EXPECT_EQ(r, 0);
          EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        } else {
          EXPECT_EQ(r, 1);
          // pos can stand in the slack above size, so truncating may also raise the size.
          m.size = m.cap = m.pos;
          m.data.resize(m.cap);
        }
      } else {
        EXPECT_EQ(r, 1);
        m.data.resize(m.pos, 0);
        m.size = m.pos;
      }
    } else {  // size and position queries
      EXPECT_EQ(kqGetFileSizeMem(f, nullptr), m.size);
      DWORD pos = 0;
      EXPECT_EQ(kqGetFilePosMem(f, &pos), 1);
      EXPECT_EQ(pos, m.pos);
    }
    // A step that allocated nothing leaves the fault armed; it is cleared here so that it cannot
    // hit anything after this step.
    g_failNext = 0;
    if (kind == Kind::Global) {
      ASSERT_EQ(f->capacity, m.cap);
      if (m.cap == 0) {
        ASSERT_EQ(block, nullptr);
      } else {
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(GlobalSize(GlobalHandle(block)), m.cap);
        // Only the first size bytes are compared; the slack behind them is not part of the
        // content.
        ASSERT_EQ(std::memcmp(block, m.data.data(), m.size), 0);
      }
    }
    ASSERT_EQ(kqGetFileSizeMem(f, nullptr), m.size);
  }
  UIKIT_SetAllocFaultHook(nullptr);

  // Everything written is there, byte for byte.
  ASSERT_EQ(kqSetFilePosMem(f, 0), 1);
  std::vector<BYTE> all(m.size);
  DWORD got = 0;
  EXPECT_EQ(kqReadFileMem(f, all.data(), m.size, &got, nullptr), 1);
  EXPECT_TRUE(std::equal(all.begin(), all.end(), m.data.begin()));
  // The source comes back in the form it was given, the pointer's address or the handle. The file
  // object does not own it, so the block is freed and the handle closed here.
  void* source = kqFreeFileMem(f);
  if (kind == Kind::Global) {
    EXPECT_EQ(source, &block);
    kqFree(block);
  } else if (kind == Kind::Handle) {
    EXPECT_EQ(source, h);
    CloseHandle(h);
    unlink(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemFileModel,
                         ::testing::Values(Kind::Global, Kind::Buffer, Kind::Handle),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Global   ? std::string("Global")
                                  : info.param == Kind::Buffer ? std::string("Buffer")
                                                               : std::string("Handle");
                         });

TEST(MemFile, FileHandleKindPassesThrough) {
  std::string namePattern = pftest::TempPattern("memfile_handleXXXXXX");
  char* name = namePattern.data();
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  char suite[1024];
  ASSERT_GT(PfFromLinuxPath(name, suite, sizeof suite), 0u);
  HANDLE h = CreateFileA(suite, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  MemFile* f = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kqGetFileHandleMem(f), h);
  EXPECT_EQ(kqWriteFileMem(f, "hello", 5, nullptr, nullptr), 1);
  FILETIME c{}, a{}, w{};
  EXPECT_EQ(kqGetFileTimeMem(f, &c, &a, &w), 1);
  EXPECT_NE(w.dwLowDateTime | w.dwHighDateTime, 0u);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_EQ(kqGetFileInformationByHandleMem(f, &info), 1);
  EXPECT_EQ(info.nFileSizeLow, 5u);
  EXPECT_EQ(info.nFileSizeHigh, 0u);
  DWORD pos = 0;
  // The plain function on the handle sees the 5 bytes written through the memory file, because
  // both share the handle's own position.
  EXPECT_EQ(kqGetFilePos(h, &pos), 1);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(kqSetFilePos(h, 0xFFFFFFFFu), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEEK));
  EXPECT_EQ(kqSetFilePos(h, 1), 1);
  char buf[8];
  DWORD n = 0;
  // From position 1 only 4 of the 8 bytes exist. The plain handle function returns 0 like the
  // memory file form, but sets ERROR_READ_FAULT, where the other leaves the last error alone.
  EXPECT_EQ(kqReadFile(h, buf, 8, &n, nullptr), 0);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  EXPECT_EQ(std::memcmp(buf, "ello", 4), 0);
  EXPECT_EQ(kqWriteFile(h, "!", 1, &n, nullptr), 1);
  kqFreeFileMem(f);
  CloseHandle(h);
  EXPECT_EQ(kqReadFile(h, buf, 1, &n, nullptr), -1);
  unlink(name);
}

// ---- the internet kind, through fakes of the internet calls ----

struct FakeNet {
  // Shared by the three fakes below, since the seam's functions get no state of their own. A test
  // has to set both fields before its first read.
  std::vector<BYTE> data;
  LONG pos = 0;
} g_net;

BOOL FakeRead(HINTERNET, LPVOID buffer, DWORD count, LPDWORD read) {
  DWORD left = static_cast<DWORD>(g_net.data.size()) - static_cast<DWORD>(g_net.pos);
  DWORD n = count < left ? count : left;
  std::memcpy(buffer, g_net.data.data() + g_net.pos, n);
  g_net.pos += static_cast<LONG>(n);
  *read = n;
  return TRUE;
}
BOOL FakeWrite(HINTERNET, LPCVOID, DWORD, LPDWORD written) {
  *written = 0;
  // The test expects to see this code again after a failed write, so the caller may not replace it
  // with one of its own.
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
DWORD FakeSeek(HINTERNET, LONG distance, PLONG high, DWORD method, DWORD_PTR) {
  LONG base = method == FILE_BEGIN     ? 0
              : method == FILE_CURRENT ? g_net.pos
                                       : static_cast<LONG>(g_net.data.size());
  // Seeking to the end to learn the size moves the read position too, and it is up to the caller
  // to restore it.
  g_net.pos = base + distance;
  if (high) *high = 0;
  return static_cast<DWORD>(g_net.pos);
}

TEST(MemFile, InternetSizeQueryKeepsTheReadPosition) {
  static const InternetSeam seam{FakeRead, FakeWrite, FakeSeek};
  BASEKIT_SetInternetSeam(&seam);
  g_net.data.assign({10, 20, 30, 40, 50, 60});
  g_net.pos = 0;
  int dummy = 0;
  MemFile* f = kqAllocFileMem(MEMFILE_INTERNET, &dummy, 0);
  ASSERT_NE(f, nullptr);
  BYTE b[4];
  DWORD n = 0;
  EXPECT_EQ(kqReadFileMem(f, b, 2, &n, nullptr), 1);
  // The size is found by seeking to the end, so the old position 2 must be put back. Otherwise the
  // next read would start at 6 and not at the byte 30.
  EXPECT_EQ(kqGetFileSizeMem(f, nullptr), 6u);
  DWORD pos = 0;
  EXPECT_EQ(kqGetFilePosMem(f, &pos), 1);
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(kqReadFileMem(f, b, 4, &n, nullptr), 1);
  EXPECT_EQ(b[0], 30);
  EXPECT_EQ(b[3], 60);
  EXPECT_EQ(kqWriteFileMem(f, b, 1, &n, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Truncation of an internet file is refused outright with ERROR_WRITE_PROTECT; the seam has no
  // function for it.
  EXPECT_EQ(kqSetEndOfFileMem(f), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_EQ(kqSetFilePosMem(f, 1), 1);
  EXPECT_EQ(kqSetFilePointerMem(f, 2, nullptr, FILE_CURRENT), 3u);
  kqFreeFileMem(f);
  // The next test depends on no seam being set.
  BASEKIT_SetInternetSeam(nullptr);
}

TEST(MemFile, InternetWithoutInternetFunctionsFailsCleanly) {
  int dummy = 0;
  MemFile* f = kqAllocFileMem(MEMFILE_INTERNET, &dummy, 0);
  ASSERT_NE(f, nullptr);
  BYTE b[4];
  DWORD n = 9;
  // Creation succeeds without internet functions; their absence shows at first use. If the process
  // does have InternetReadFile, the failure checks are skipped, because the dummy handle would
  // reach the real function.
  if (dlsym(RTLD_DEFAULT, "InternetReadFile") == nullptr) {
    EXPECT_EQ(kqReadFileMem(f, b, 4, &n, nullptr), -1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(kqGetFileSizeMem(f, nullptr), kFail);
    DWORD pos = 0;
    EXPECT_EQ(kqGetFilePosMem(f, &pos), 0);
    // On a failed query of an existing file pos is set to the failure value, unlike the null file
    // case, which leaves it untouched.
    EXPECT_EQ(pos, kFail);
  }
  kqFreeFileMem(f);
}

}  // namespace

}  // namespace memfile_test
