// The buffered file reader: every call answers as the same call on the memory file itself
// does (results, byte counts, bytes and positions), across chunk ends, back and forth and at and
// past the end, and the memory file is left where the reader stands; over memory it answers as
// the same bytes on disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_reader.h"
#include "image_files.h"

namespace file_reader_test {  // one unity batch may hold several test files

using adapt::FileReader;

namespace {

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t v = 12345;
  for (char& c : s) {
    v = v * 1664525u + 1013904223u;
    c = char(v >> 24);
  }
  return s;
}

// One step: read `count` bytes, set the position, or move by a distance.
struct Step {
  enum Kind { kRead, kSet, kMove } kind;
  int64_t value;
};

// Runs the steps through a reader over `file` and straight on `direct` (the same bytes), which
// stand at the same position, comparing every answer.
void Compare(MemFile* file, MemFile* direct, const std::vector<Step>& steps) {
  {
    FileReader reader(file);
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i << " kind " << s.kind << " " << s.value);
      switch (s.kind) {
        case Step::kRead: {
          std::string a(size_t(s.value), '\x11'), b(size_t(s.value), '\x11');
          DWORD gotA = 7, gotB = 7;
          const int ra = reader.Read(a.data(), DWORD(s.value), &gotA);
          const int rb = kqReadFileMem(direct, b.data(), DWORD(s.value), &gotB, nullptr);
          ASSERT_EQ(ra, rb);
          ASSERT_EQ(gotA, gotB);
          ASSERT_TRUE(a == b);
          break;
        }
        case Step::kSet:
          ASSERT_EQ(reader.SetPos(DWORD(s.value)), kqSetFilePosMem(direct, DWORD(s.value)));
          break;
        case Step::kMove:
          ASSERT_EQ(reader.Move(LONG(s.value)),
                    kqSetFilePointerMem(direct, LONG(s.value), nullptr, FILE_CURRENT));
          break;
      }
      DWORD a = 1, b = 2;
      ASSERT_EQ(reader.GetPos(&a), kqGetFilePosMem(direct, &b));
      ASSERT_EQ(a, b);
      ASSERT_EQ(reader.Size(), kqGetFileSizeMem(direct, nullptr));
    }
  }
  // The reader is gone: the memory file stands where it stood, and reads on from there.
  DWORD a = 1, b = 2;
  ASSERT_EQ(kqGetFilePosMem(file, &a), 1);
  ASSERT_EQ(kqGetFilePosMem(direct, &b), 1);
  EXPECT_EQ(a, b);
  std::string x(64, '\0'), y(64, '\0');
  DWORD gotX = 0, gotY = 0;
  EXPECT_EQ(kqReadFileMem(file, x.data(), 64, &gotX, nullptr),
            kqReadFileMem(direct, y.data(), 64, &gotY, nullptr));
  EXPECT_EQ(gotX, gotY);
  EXPECT_TRUE(x == y);
}

}  // namespace

TEST(FileReader, DiskFileAnswersAsTheMemoryFile) {
  const DWORD prefix = 7;
  const std::string data = Bytes(300000);
  const int64_t end = prefix + int64_t(data.size());
  using S = Step;
  const std::vector<Step> edges = {
      {S::kRead, 10},  // inside the first chunk
      {S::kSet, 4090},
      {S::kRead, 20},  // across the first chunk's end
      {S::kMove, -15},
      {S::kRead, 30},  // back into the chunk before
      {S::kRead, 0},
      {S::kRead, 100000},  // nothing; a read larger than a chunk
      {S::kMove, -70000},
      {S::kRead, 5},  // far back
      {S::kSet, DWORD(end - 5)},
      {S::kRead, 10},  // cut short by the end
      {S::kRead, 1},   // at the end
      {S::kSet, DWORD(end + 100)},
      {S::kRead, 4},                 // past the end
      {S::kMove, -LONG(end + 200)},  // before the start: refused
      {S::kSet, 0xFFFFFFFF},         // no position
      {S::kSet, 0x80000000},         // beyond what a position may be
      {S::kMove, -LONG(end + 100)},
      {S::kRead, 3},  // back to the start
      {S::kSet, 65530},
      {S::kRead, 65536 * 2},  // chunk sized reads
  };
  std::vector<Step> steps = edges;
  // Byte by byte over more than the largest chunk, then runs of odd sizes, then a seeded mix.
  steps.push_back({S::kSet, prefix});
  for (int i = 0; i < 70000; ++i) steps.push_back({S::kRead, 1});
  for (int i = 0; i < 300; ++i) steps.push_back({S::kRead, 1 + (i * 37) % 700});
  uint32_t v = 99;
  for (int i = 0; i < 3000; ++i) {
    v = v * 1664525u + 1013904223u;
    const uint32_t r = v >> 8;
    switch (r % 3) {
      case 0:
        steps.push_back({S::kRead, int64_t(r % 9000)});
        break;
      case 1:
        steps.push_back({S::kSet, int64_t(r % uint32_t(end + 10))});
        break;
      default:
        steps.push_back({S::kMove, int64_t(r % 10001) - 5000});
        break;
    }
  }
  suitetest::DiskFile buffered(data, prefix), direct(data, prefix);
  ASSERT_TRUE(buffered.ok() && direct.ok());
  EXPECT_TRUE(FileReader(buffered).buffered());
  Compare(buffered, direct, steps);
  // A memory file (a growable block, a fixed buffer) answers as the same bytes on disk do,
  // past the end too: the block does not grow, the buffer refuses nothing.
  steps.push_back({S::kSet, prefix + 11});  // where a memory file can stand at the end
  suitetest::MemoryFile memory(data, prefix);
  suitetest::DiskFile disk(data, prefix);
  EXPECT_FALSE(FileReader(memory).buffered());
  Compare(memory, disk, steps);
  EXPECT_EQ(kqGetFileSizeMem(memory, nullptr), DWORD(end));
  std::string bytes = std::string(prefix, '\x5A') + data;
  void* view = bytes.data();
  MemFile* buffer = kqAllocFileMem(MEMFILE_BUFFER, &view, DWORD(bytes.size()));
  ASSERT_NE(buffer, nullptr);
  kqSetFilePosMem(buffer, prefix);
  suitetest::DiskFile disk2(data, prefix);
  Compare(buffer, disk2, steps);
  kqFreeFileMem(buffer);
}

TEST(FileReader, LeavesTheFileWhereItStoppedAtEveryStep) {
  // A reader that took a few bytes, a chunk's worth or ran into the end leaves the memory file
  // just after the last byte it handed out, however far ahead it had read.
  const std::string data = Bytes(20000);
  suitetest::DiskFile disk(data, 3);
  ASSERT_TRUE(disk.ok());
  for (DWORD take : {0u, 1u, 4095u, 4096u, 4097u, 12000u, 19999u, 20000u, 25000u}) {
    SCOPED_TRACE(take);
    ASSERT_EQ(kqSetFilePosMem(disk, 3), 1);
    std::string got(take, '\0');
    DWORD n = 0;
    {
      FileReader reader(disk);
      EXPECT_EQ(reader.Read(got.data(), take, &n), take <= data.size() ? 1 : 0);
    }
    EXPECT_EQ(n, std::min<DWORD>(take, DWORD(data.size())));
    EXPECT_TRUE(got.substr(0, n) == data.substr(0, n));
    DWORD at = 0;
    ASSERT_EQ(kqGetFilePosMem(disk, &at), 1);
    EXPECT_EQ(at, 3 + n);
  }
}

}  // namespace file_reader_test
