// Animated icons and cursors: files written by ANI_Write read back by the step readers and
// ANI_Read, the pinned sizes, and hand-made files with odd chunk orders and sizes.
#include <gtest/gtest.h>

#include "icon_support.h"

namespace ani_test {  // one unity batch may hold several test files

using namespace icontest;
using suitetest::MemoryFile;

namespace {

std::string Chunk(const std::string& id, const std::string& data) {
  std::string s = id;
  Put32(s, uint32_t(data.size()));
  s += data;
  if (data.size() & 1) s += '\0';
  return s;
}
std::string List(const std::string& type, const std::string& chunks) {
  return Chunk("LIST", type + chunks);
}
std::string Riff(const std::string& chunks) { return Chunk("RIFF", "ACON" + chunks); }
std::string Anih(uint32_t frames, uint32_t steps, uint32_t flags, int size = 36) {
  std::string s;
  for (uint32_t v : {36u, frames, steps, 0u, 0u, 0u, 0u, 10u, flags}) Put32(s, v);
  s.resize(size, '\0');
  return Chunk("anih", s);
}
std::string Table(const std::vector<uint32_t>& v) {
  std::string s;
  for (uint32_t x : v) Put32(s, x);
  return s;
}

// Frame i: an icon file of i + 1 images 16 x 16 at 4 bits whose colours carry the seed i.
std::string FrameFile(int i) {
  std::vector<std::string> images;
  for (int k = 0; k <= i; ++k) images.push_back(ImageData(16, 16, 4, 10 * i + k + 1));
  return IcoFile(images);
}

std::string Frames(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Chunk("icon", FrameFile(i));
  return List("fram", s);
}

std::string ReadIco(MemFile* f, int step, int image, int* result = nullptr) {
  OwnedIcon raw;
  int r = ANI_ReadICO(nullptr, f, step, image, &raw.icon);
  if (result) *result = r;
  if (r <= 0) return "";
  return std::string(reinterpret_cast<const char*>(raw.icon.header), size_t(r));
}

}  // namespace

// ANI_Write of two frames of one 32 x 32 4-bit image: RIFF size 1608, steps 2, rate 10, flags 1,
// frame chunks of 766 bytes; a two-letter title adds an INFO list of 16 and grows the form by
// 24; a sequence table sets the flag and follows the rate table.
TEST(AniFile, WrittenSizesArePinned) {
  OwnedIcon a(ImageData(32, 32, 4, 1)), b(ImageData(32, 32, 4, 2));
  AniWriteFrame frames[] = {{1, nullptr, &a.icon}, {1, nullptr, &b.icon}};
  MemoryFile out;
  ASSERT_EQ(1, ANI_Write(nullptr, out, nullptr, 2, frames));
  const std::string s = out.Contents();
  EXPECT_EQ("RIFF", s.substr(0, 4));
  EXPECT_EQ(1608u, Get32(s, 4));
  EXPECT_EQ(s.size(), 1608u + 8);
  EXPECT_EQ("anih", s.substr(12, 4));
  EXPECT_EQ(2u, Get32(s, 20 + 4));
  EXPECT_EQ(2u, Get32(s, 20 + 8));
  EXPECT_EQ(10u, Get32(s, 20 + 28));
  EXPECT_EQ(1u, Get32(s, 20 + 32));
  EXPECT_EQ("icon", s.substr(68, 4));
  EXPECT_EQ(766u, Get32(s, 72));

  const DWORD rates[] = {5, 6, 7}, sequence[] = {1, 0, 1};
  AniWriteInfo info{"ab", nullptr, 0, 3, rates, sequence};
  MemoryFile titled;
  ASSERT_EQ(1, ANI_Write(nullptr, titled, &info, 2, frames));
  const std::string t = titled.Contents();
  EXPECT_EQ(1608u + 24 + 2 * (8 + 12), Get32(t, 4));
  EXPECT_EQ("LIST", t.substr(12, 4));
  EXPECT_EQ(16u, Get32(t, 16));
  EXPECT_EQ(std::string("INAM\3\0\0\0ab\0\0", 12), t.substr(24, 12));
  EXPECT_EQ(3u, Get32(t, 44 + 8));
  EXPECT_EQ(3u, Get32(t, 44 + 32));
  EXPECT_EQ("rate", t.substr(80, 4));
  EXPECT_EQ("seq ", t.substr(100, 4));
}

// Four frames, six steps, sequence 0 1 2 3 2 1: the step readers find each step's frame, clamp
// the steps, sum the images; ANI_Read gives the tables, the title and every frame's bytes.
TEST(AniFile, StepReadersAndWholeFileReadOfWrittenFile) {
  std::vector<std::unique_ptr<OwnedIcon>> owned;
  std::vector<std::vector<IconImage>> images(4);
  AniWriteFrame frames[4];
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k <= i; ++k) {
      owned.push_back(std::make_unique<OwnedIcon>(ImageData(16 + 16 * k, 16, 4, 10 * i + k)));
      images[i].push_back(owned.back()->icon);
    }
    frames[i] = {DWORD(i + 1), nullptr, images[i].data()};
  }
  const DWORD rates[] = {1, 2, 3, 4, 5, 6}, sequence[] = {0, 1, 2, 3, 2, 1};
  AniWriteInfo info{"title", "someone", 8, 6, rates, sequence};
  MemoryFile out;
  ASSERT_EQ(1, ANI_Write(nullptr, out, &info, 4, frames));
  MemoryFile f(out.Contents(), 3);
  EXPECT_EQ(6, ANI_GetStepCount(f));
  int total = 0;
  for (int step = 0; step < 6; ++step) total += ANI_GetStepImageCount(f, step);
  EXPECT_EQ(1 + 2 + 3 + 4 + 3 + 2, total);
  int type = IMGTYPE_ANIICON;  // the format router reaches the library by name
  EXPECT_EQ(total, DIB_GetImageCount(f, &type));
  EXPECT_EQ(3u, f.Position());
  const int cases[][3] = {{4, 1, 2}, {9, 0, 1}, {-1, 0, 0}, {3, 3, 3}};
  for (const auto& c : cases) {
    const int step = c[0], image = c[1], frame = c[2];
    const IconImage& want = images[frame][image];
    const int w = 16 + 16 * image;
    const size_t size = 40 + 64 + (w / 2 + (w + 31) / 32 * 4) * 16;
    std::string got = ReadIco(f, step, image);
    ASSERT_EQ(size, got.size()) << step;
    got.replace(20, 4, 4, '\0');  // the writer stores the image size there
    EXPECT_TRUE(got == std::string(reinterpret_cast<const char*>(want.header), size)) << step;
    EXPECT_EQ(3u, f.Position());
  }
  Picture colour;
  BYTE* mask = nullptr;
  IconFileParam param{};
  ASSERT_EQ(4, ANI_ReadDIB(nullptr, f, 4, 1, DIBALLOC_FORCE24, nullptr, &param, &colour.header,
                           &colour.bits, &mask));
  EXPECT_EQ(24, colour.header->biBitCount);
  EXPECT_EQ(32, colour.header->biWidth);
  EXPECT_EQ(0, std::memcmp(mask, images[2][1].maskBits, 16 * 4));
  DIB_Free(nullptr, mask);
  EXPECT_EQ(3u, f.Position());

  AniInfo got{};
  AniFrame* table = nullptr;
  ASSERT_EQ(4, ANI_Read(nullptr, f, &got, &table));
  EXPECT_EQ(3u, f.Position());
  EXPECT_STREQ("title", got.title);
  EXPECT_STREQ("someone", got.author);
  EXPECT_EQ(6u, got.sequenceCount);
  EXPECT_EQ(6u, got.rateCount);
  EXPECT_EQ(0, std::memcmp(got.sequence, sequence, sizeof sequence));
  EXPECT_EQ(0, std::memcmp(got.rates, rates, sizeof rates));
  EXPECT_EQ(8u, got.header.displayRate);
  for (int i = 0; i < 4; ++i) {
    MemoryFile frame(std::string(reinterpret_cast<char*>(table[i].data), table[i].size));
    EXPECT_EQ(i + 1, ICO_GetImageCount(frame));
    kqFree(table[i].data);
  }
  kqFree(table);
  kqFree(got.title);
  kqFree(got.author);
  kqFree(got.rates);
  kqFree(got.sequence);
}

// Hand-made files: a "seq " before "anih" is ignored; without the sequence flag the step count
// is the frame count; "anih" and "seq " chunks longer than their tables are read in part;
// counts above 65535, frames that are not icons and a missing icon flag give 0; a sequence
// entry past the frames selects nothing; a frame list cut short gives 0.
TEST(AniFile, HandMadeFilesAndRefusals) {
  const std::string seq = Chunk("seq ", Table({3, 2, 1, 0, 3, 3, 3, 3}));
  struct Case {
    const char* what;
    std::string file;
    int steps, step, frameShown;  // frameShown -1: reading the step gives 0
  };
  const std::vector<Case> cases = {
      {"seq first", Riff(seq + Anih(4, 4, 3) + Frames(4)), 4, 1, 1},
      {"no sequence flag", Riff(Anih(4, 6, 1) + seq + Frames(4)), 4, 5, 3},
      {"long anih, long seq", Riff(Anih(4, 2, 3, 60) + seq + Frames(4)), 2, 1, 2},
      {"short seq keeps identity", Riff(Anih(4, 4, 3) + Chunk("seq ", Table({2})) + Frames(4)), 4,
       3, 3},
      {"entry past frames", Riff(Anih(4, 2, 3) + Chunk("seq ", Table({9, 0})) + Frames(4)), 2, 0,
       -1},
      {"65536 steps", Riff(Anih(4, 65536, 3) + Frames(4)), 0, 0, -1},
      {"raw frames", Riff(Anih(4, 4, 2) + Frames(4)), 0, 0, -1},
      {"no frames", Riff(Anih(0, 4, 3) + Frames(4)), 0, 0, -1},
      {"another form", Chunk("RIFF", "AVI " + Anih(4, 4, 3)), 0, 0, -1},
      {"cut short", Riff(Anih(4, 4, 1) + Frames(4)).substr(0, 300), 4, 2, -1},
  };
  for (const Case& c : cases) {
    MemoryFile f(c.file);
    EXPECT_EQ(c.steps, ANI_GetStepCount(f)) << c.what;
    int r = -5;
    const std::string got = ReadIco(f, c.step, 0, &r);
    if (c.frameShown < 0) {
      EXPECT_EQ(0, r) << c.what;
    } else {
      EXPECT_EQ(ImageData(16, 16, 4, 10 * c.frameShown + 1), got) << c.what;
    }
    EXPECT_EQ(0u, f.Position()) << c.what;
  }

  // ANI_Read: a rate chunk before "anih" gives 0; four icons while the header says three gives
  // 4 and a table of three; 65536 frames are refused before any table is made.
  AniInfo info;
  AniFrame* table = nullptr;
  MemoryFile rateFirst(Riff(Chunk("rate", Table({1, 2})) + Anih(4, 4, 1) + Frames(4)));
  EXPECT_EQ(0, ANI_Read(nullptr, rateFirst, &info, &table));
  EXPECT_EQ(nullptr, table);
  MemoryFile extra(Riff(Anih(3, 3, 1) + Frames(4)));
  ASSERT_EQ(4, ANI_Read(nullptr, extra, &info, &table));
  EXPECT_EQ(3u, info.header.frames);
  EXPECT_EQ(FrameFile(2), std::string(reinterpret_cast<char*>(table[2].data), table[2].size));
  for (int i = 0; i < 3; ++i) kqFree(table[i].data);
  kqFree(table);
  MemoryFile many(Riff(Anih(65536, 1, 1) + Frames(1)));
  EXPECT_EQ(0, ANI_Read(nullptr, many, &info, &table));
  MemoryFile longTitle(Riff(Anih(1, 1, 1) + List("INFO", "INAM" + Table({99}) + "ab")));
  EXPECT_EQ(0, ANI_Read(nullptr, longTitle, &info, &table));
  // A title of 839 MB that its list allows but the 41-byte file cannot hold: refused before any
  // block is made for it.
  MemoryFile hugeTitle(
      std::string("RIFF\x06\x08\0\0ACONLIST\0\0\0\x46INFOINAM\x01\0\x03\x32"
                  "\0\x02\xa1\0\0\x92\x92\0\0",
                  41));
  EXPECT_EQ(0, ANI_Read(nullptr, hugeTitle, &info, &table));
}

// 65535 steps, all showing frame 0 but the last, which shows frame 1: walking every step as the
// image counts do (one call per step) sums 65534 x 1 + 2 images and reads the last step's
// frame. Each call costs the file's chunks, not the header's step count.
TEST(AniFile, EveryStepOfTheLargestSequenceIsWalked) {
  const uint32_t steps = 65535;
  std::vector<uint32_t> sequence(steps, 0);
  sequence.back() = 1;
  MemoryFile f(Riff(Anih(2, steps, 3) + Chunk("seq ", Table(sequence)) + Frames(2)));
  ASSERT_EQ(int(steps), ANI_GetStepCount(f));
  int64_t sum = 0;
  for (int s = 0; s < int(steps); ++s) sum += ANI_GetStepImageCount(f, s);
  EXPECT_EQ(int64_t(steps - 1) + 2, sum);
  EXPECT_EQ(ImageData(16, 16, 4, 10 * 1 + 1), ReadIco(f, int(steps) - 1, 0));
  EXPECT_EQ(ImageData(16, 16, 4, 1), ReadIco(f, int(steps) - 2, 0));
  // A sequence chunk that claims more entries than the file holds gives 0.
  std::string cut = Riff(Anih(2, 4, 3) + Chunk("seq ", Table({1, 1, 1, 1})) + Frames(2));
  cut = cut.substr(0, cut.find("seq ") + 8 + 8);
  MemoryFile shortSeq(cut);
  EXPECT_EQ(0, ANI_GetStepImageCount(shortSeq, 0));
}

// ANI_Write refuses frames without images before writing anything; a 15 x 15 image ends the
// writing with 0 after the earlier frames.
TEST(AniFile, WriterRefusals) {
  OwnedIcon a(ImageData(32, 32, 4)), small(ImageData(15, 15, 4));
  AniWriteFrame empty[] = {{1, nullptr, &a.icon}, {0, nullptr, &a.icon}};
  MemoryFile out;
  EXPECT_EQ(0, ANI_Write(nullptr, out, nullptr, 2, empty));
  EXPECT_EQ(0u, out.Contents().size());
  AniWriteFrame bad[] = {{1, nullptr, &a.icon}, {1, nullptr, &small.icon}};
  MemoryFile partial;
  EXPECT_EQ(0, ANI_Write(nullptr, partial, nullptr, 2, bad));
  EXPECT_GT(partial.Contents().size(), 766u + 56);
}

// Every step reader, the whole-file reader and the icon readers answer the same over a disk file,
// read through a buffer, as over memory, and leave the position where they found it: an
// animation of 40 frames (about 250 KB, so that fields straddle the buffer's chunks) with
// rates, a sequence, a title and chunks of odd sizes.
TEST(AniFile, DiskFileAnswersAsMemory) {
  std::vector<uint32_t> rates, sequence;
  for (uint32_t i = 0; i < 60; ++i) {
    rates.push_back(i + 1);
    sequence.push_back((i * 7) % 40);
  }
  const std::string ani = Riff(Anih(40, 60, 3) + Chunk("odd ", "abc") +
                               Chunk("rate", Table(rates)) + Chunk("seq ", Table(sequence)) +
                               List("INFO", Chunk("INAM", std::string("title\0", 6))) + Frames(40));
  auto at = [](MemFile* f) {
    DWORD p = 0;
    kqGetFilePosMem(f, &p);
    return " at " + std::to_string(p);
  };
  auto answers = [&](MemFile* f) {
    std::vector<std::string> out;
    out.push_back(std::to_string(ANI_GetStepCount(f)) + at(f));
    for (int step = -1; step <= 61; ++step) {
      out.push_back(std::to_string(ANI_GetStepImageCount(f, step)) + at(f));
      int r = 0;
      const std::string ico = ReadIco(f, step, step % 7, &r);
      out.push_back(std::to_string(r) + at(f) + ico);
    }
    Picture colour;
    BYTE* mask = nullptr;
    IconFileParam param{};
    const int r = ANI_ReadDIB(nullptr, f, 10, 2, DIBALLOC_FORCE24, nullptr, &param, &colour.header,
                              &colour.bits, &mask);
    out.push_back(std::to_string(r) + at(f));
    if (r > 0) {
      out.push_back(std::string(reinterpret_cast<char*>(colour.bits),
                                size_t(colour.Stride()) * colour.header->biHeight));
      DIB_Free(nullptr, mask);
    }
    AniInfo info{};
    AniFrame* table = nullptr;
    const int frames = ANI_Read(nullptr, f, &info, &table);
    out.push_back(std::to_string(frames) + at(f) + (info.title ? info.title : "") + " " +
                  std::to_string(info.sequenceCount) + " " + std::to_string(info.rateCount));
    for (int i = 0; i < frames; ++i) {
      out.push_back(std::string(reinterpret_cast<char*>(table[i].data), table[i].size));
      kqFree(table[i].data);
    }
    kqFree(table);
    kqFree(info.title);
    kqFree(info.author);
    kqFree(info.rates);
    kqFree(info.sequence);
    return out;
  };
  MemoryFile memory(ani, 3);
  suitetest::DiskFile disk(ani, 3);
  ASSERT_TRUE(disk.ok());
  const std::vector<std::string> expected = answers(memory);
  EXPECT_EQ(expected.front(), "60 at 3");
  EXPECT_TRUE(answers(disk) == expected);
  // One frame as an icon file of its own.
  const std::string ico = FrameFile(30);
  auto icoAnswers = [&](MemFile* f) {
    std::vector<std::string> out{std::to_string(ICO_GetImageCount(f)) + at(f)};
    for (int image = -1; image <= 32; ++image) {
      OwnedIcon raw;
      const int r = ICO_ReadICO(nullptr, f, image, &raw.icon);
      out.push_back(std::to_string(r) + at(f) +
                    (r > 0 ? std::string(reinterpret_cast<char*>(raw.icon.header), r) : ""));
    }
    return out;
  };
  MemoryFile icoMemory(ico, 5);
  suitetest::DiskFile icoDisk(ico, 5);
  ASSERT_TRUE(icoDisk.ok());
  EXPECT_TRUE(icoAnswers(icoDisk) == icoAnswers(icoMemory));
}

}  // namespace ani_test
