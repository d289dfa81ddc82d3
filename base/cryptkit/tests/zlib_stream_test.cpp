// Compressed streams: round trips, streams read by Python's zlib and made by it, levels, and
// cut, damaged or unwritable streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <string>

#include "cryptkit.h"
#include "python_oracle.h"
#include "stream_support.h"

namespace zlib_stream_test {  // one unity batch may hold several test files

using namespace cryptkit_test;

namespace {

std::vector<BYTE> PictureLike(size_t n, unsigned seed) {
  // Smooth gradients with some noise: compresses, but not to nothing.
  std::mt19937 rng(seed);
  std::vector<BYTE> v(n);
  // The two gradients reach at most 63 each and the noise 7, so the sum stays at or below 133 and
  // never wraps in a byte. Index 1300 gives 20 / 4 + 1 = 6 plus noise.
  for (size_t i = 0; i < n; ++i) v[i] = BYTE((i % 256) / 4 + (i / 1024) % 64 + (rng() % 8));
  return v;
}

// Compresses with a fresh source and destination and returns the whole stream. The default level
// of -1 is zlib's own value for its default compression.
std::vector<BYTE> Compressed(const std::vector<BYTE>& data, int level = -1) {
  GlobalFile src(data), dst;
  EXPECT_EQ(1, ZLIB_Compress(nullptr, src, dst, level));
  return dst.Bytes();
}

// Returns the result code and replaces the vector with whatever reached the destination, on
// failure too. The tests with cut and damaged streams depend on seeing that partial output.
int Expand(const std::vector<BYTE>& stream, std::vector<BYTE>* out) {
  GlobalFile src(stream), dst;
  const int r = ZLIB_Decompress(nullptr, src, dst);
  *out = dst.Bytes();
  return r;
}

// Python's zlib applied to each input, in one python3 run; false when it is missing.
bool PythonZlib(const std::string& code, const std::vector<std::vector<BYTE>>& inputs,
                std::vector<std::vector<BYTE>>* outputs) {
  std::vector<std::string> in;
  for (const auto& v : inputs) in.emplace_back(v.begin(), v.end());
  std::vector<std::optional<std::string>> answers;
  // The import is put in front here, so the callers' code only has to define the function answer.
  if (!suitetest::PythonTable("import zlib\n" + code, in, &answers)) return false;
  outputs->clear();
  for (const auto& a : answers) {
    EXPECT_TRUE(a) << "Python failed on a case";
    // A failed case is reported and then stored as an empty output, which keeps the outputs in
    // step with the inputs for callers that walk both by index.
    const std::string bytes = a.value_or("");
    outputs->emplace_back(bytes.begin(), bytes.end());
  }
  return true;
}

TEST(ZlibStream, RoundTripKeepsSourcePositions) {
  const std::vector<BYTE> data = PictureLike(100000, 1);
  GlobalFile src(data), packed;
  ASSERT_EQ(1, ZLIB_Compress(nullptr, src, packed, 6));
  // The call read all 100000 bytes, yet the source must stand where it stood before. Decompression
  // has to keep the same promise below.
  EXPECT_EQ(0u, src.Position());
  EXPECT_LT(packed.Bytes().size(), data.size());

  // The destination, unlike the source, is left behind the written data, so it must be rewound
  // before it can serve as a source.
  kqSetFilePosMem(packed, 0);
  GlobalFile back;
  ASSERT_EQ(1, ZLIB_Decompress(nullptr, packed, back));
  EXPECT_EQ(0u, packed.Position());
  EXPECT_EQ(data, back.Bytes());
}

// A start at 1000 tells restoring the position apart from a plain rewind to 0. The stream must
// hold only the 8000 bytes from there on, and must follow the two bytes already in the
// destination.
TEST(ZlibStream, ReadsFromTheSourcePositionAndWritesAtTheDestinationPosition) {
  std::vector<BYTE> data = PictureLike(9000, 2);
  GlobalFile src(data);
  kqSetFilePosMem(src, 1000);
  GlobalFile dst({'X', 'Y'});
  kqSetFilePosMem(dst, 2);
  ASSERT_EQ(1, ZLIB_Compress(nullptr, src, dst, 1));
  EXPECT_EQ(1000u, src.Position());
  std::vector<BYTE> bytes = dst.Bytes();
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ('X', bytes[0]);
  std::vector<BYTE> out;
  ASSERT_EQ(1, Expand(std::vector<BYTE>(bytes.begin() + 2, bytes.end()), &out));
  EXPECT_EQ(std::vector<BYTE>(data.begin() + 1000, data.end()), out);
}

TEST(ZlibStream, EmptySourceGivesAValidEmptyStream) {
  const std::vector<BYTE> packed = Compressed({});
  ASSERT_FALSE(packed.empty());
  // Starts with one byte so that the check for an empty result means something.
  std::vector<BYTE> out{1};
  EXPECT_EQ(1, Expand(packed, &out));
  EXPECT_TRUE(out.empty());
  // A source positioned at its end is empty too.
  GlobalFile src({1, 2, 3}), dst;
  kqSetFilePosMem(src, 3);
  ASSERT_EQ(1, ZLIB_Compress(nullptr, src, dst, 9));
  // Only the sizes are compared: the zlib header carries a hint of the level, so streams made with
  // level 9 and with the default differ in their bytes.
  EXPECT_EQ(packed.size(), dst.Bytes().size());
}

TEST(ZlibStream, OutputIsInflatedByPython) {
  const std::vector<BYTE> cases[] = {
      {}, PictureLike(1, 3), PictureLike(4096, 4), PictureLike(70001, 5)};
  const int levels[] = {0, 1, 6, 9, -1};
  std::vector<std::vector<BYTE>> packed, expanded;
  for (const auto& data : cases) {
    // The 4 inputs times 5 levels are queued as 20 streams for a single Python run. The loop at
    // the end must nest data and level in the same order, because a running index is the only link
    // between them.
    for (int level : levels) packed.push_back(Compressed(data, level));
  }
  if (!PythonZlib("def answer(data): return zlib.decompress(data)", packed, &expanded))
    GTEST_SKIP() << "python3 with zlib not installed";
  size_t k = 0;
  for (const auto& data : cases) {
    for (int level : levels) EXPECT_EQ(data, expanded[k++]) << data.size() << " level " << level;
  }
}

TEST(ZlibStream, StreamsMadeByPythonInflate) {
  const std::vector<BYTE> data = PictureLike(50000, 6);
  // The first byte of each input picks the maker.
  const char* makers[] = {"compress level 9", "compress level 0", "Huffman-only compressobj"};
  std::vector<std::vector<BYTE>> inputs, streams;
  for (BYTE maker = 0; maker < 3; ++maker) {
    // Python strips this selector byte again, so the streams hold only the data. The index of a
    // stream is also its maker's index in the names above.
    inputs.push_back({maker});
    inputs.back().insert(inputs.back().end(), data.begin(), data.end());
  }
  if (!PythonZlib("def answer(data):\n"
                  "  maker, data = data[0], data[1:]\n"
                  "  if maker < 2: return zlib.compress(data, 9 if maker == 0 else 0)\n"
                  "  c = zlib.compressobj(1, zlib.DEFLATED, 15, 9, zlib.Z_HUFFMAN_ONLY)\n"
                  "  return c.compress(data) + c.flush()\n",
                  inputs, &streams))
    GTEST_SKIP() << "python3 with zlib not installed";
  for (size_t k = 0; k < streams.size(); ++k) {
    std::vector<BYTE> out;
    EXPECT_EQ(1, Expand(streams[k], &out)) << makers[k];
    EXPECT_EQ(data, out) << makers[k];
  }
}

// These streams are fixed in the source, so block kinds that the compressor might not choose by
// itself are tested even where Python is missing.
TEST(ZlibStream, StoredStreamsStillInflate) {
  struct Case {
    const char* hex;
    std::string text;
  };
  const Case cases[] = {
      {"78dacb48cdc9c957c8402701680308b1", "hello hello hello hello"},
      {"7801010300fcff616263024d0127", "abc"},  // a stored block
      {"78014bcbac484d51c8284d4bcb4dcc5348ce4f492dd65148c3140400302c0ed3",
       "fixed huffman codes, fixed huffman codes"},  // fixed codes
      {"789c4acb2c2a2e5128482c2a5100000000ffff2b4e4dcecf4b5128482c2a0100618a0873",
       "first part second part"},  // a full flush in the middle
  };
  for (const Case& c : cases) {
    std::vector<BYTE> out;
    EXPECT_EQ(1, Expand(FromHex(c.hex), &out)) << c.hex;
    EXPECT_EQ(Bytes(c.text), out) << c.hex;
  }
}

// Levels outside -1 to 9 must give the very stream of the default instead of an error. The last
// check, with level 1, shows that the level does reach zlib; without it, a function that ignored
// the level would pass.
TEST(ZlibStream, OutOfRangeLevelsMeanTheDefault) {
  const std::vector<BYTE> data = PictureLike(30000, 7);
  const std::vector<BYTE> def = Compressed(data, Z_DEFAULT_COMPRESSION);
  EXPECT_EQ(def, Compressed(data, 12));
  EXPECT_EQ(def, Compressed(data, -3));
  EXPECT_NE(def, Compressed(data, 1));
}

TEST(ZlibStream, LevelZeroWritesStoredBlocks) {
  const std::vector<BYTE> data = PictureLike(1000, 8);
  const std::vector<BYTE> packed = Compressed(data, 0);
  ASSERT_GT(packed.size(), data.size());
  EXPECT_EQ(0x78, packed[0]);
  // Byte 2 follows the two-byte zlib header and opens the first deflate block: bit 0 marks the
  // last block, and the next two bits give the block type.
  EXPECT_EQ(0, (packed[2] >> 1) & 3);  // BTYPE 00: stored
  // The data starts at 2 header bytes + 1 block byte + 4 bytes for the length and its complement =
  // 7. 1000 bytes fit into one stored block, so they lie there in one piece.
  EXPECT_EQ(0, memcmp(packed.data() + 7, data.data(), data.size()));
}

TEST(ZlibStream, CutStreamFailsAndKeepsWhatWasExpanded) {
  const std::vector<BYTE> data = PictureLike(60000, 9);
  const std::vector<BYTE> packed = Compressed(data, 6);
  // The last two cuts remove all or one byte of the 4-byte checksum. All the data may be out by
  // then, but the stream was never confirmed, so the call must still fail.
  for (size_t keep :
       {size_t(0), size_t(1), size_t(2), packed.size() / 2, packed.size() - 4, packed.size() - 1}) {
    std::vector<BYTE> out;
    EXPECT_EQ(0, Expand(std::vector<BYTE>(packed.begin(), packed.begin() + keep), &out)) << keep;
    // This has to stop the test, because std::equal below would run past the end of the data if
    // the output were longer.
    ASSERT_LE(out.size(), data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << keep;
  }
}

TEST(ZlibStream, DamagedStreamFails) {
  const std::vector<BYTE> data = PictureLike(60000, 10);
  const std::vector<BYTE> packed = Compressed(data, 6);
  int failures = 0;
  // Offsets 0 and 1 hit the zlib header, 40 and the middle hit the compressed data, and the second
  // byte from the end lies in the checksum.
  for (size_t at : {size_t(0), size_t(1), size_t(40), packed.size() / 2, packed.size() - 2}) {
    std::vector<BYTE> bad = packed;
    bad[at] ^= 0x55;
    std::vector<BYTE> out;
    const int r = Expand(bad, &out);
    // -1 stands for a destination that cannot be written; damage in the input must be reported as
    // 0, so that a caller can tell the two apart.
    EXPECT_NE(-1, r);
    if (r == 0)
      ++failures;
    else
      EXPECT_EQ(data, out);  // a flip that zlib cannot see would still have to give the data
  }
  EXPECT_EQ(5, failures);  // header, checksum and data damage are all caught here
  std::vector<BYTE> out;
  EXPECT_EQ(0, Expand(Bytes("not a zlib stream at all"), &out));
  EXPECT_EQ(0, Expand(FromHex("78bb2ee905d32b44e52aa0f101bcf30bc5"), &out));  // needs a dictionary
}

TEST(ZlibStream, DataAfterTheStreamIsIgnored) {
  const std::vector<BYTE> data = PictureLike(5000, 11);
  std::vector<BYTE> packed = Compressed(data, 9);
  // The stream marks its own end, so the decompressor must stop there and return 1 without
  // treating the rest as damage.
  packed.insert(packed.end(), {'t', 'r', 'a', 'i', 'l'});
  std::vector<BYTE> out;
  EXPECT_EQ(1, Expand(packed, &out));
  EXPECT_EQ(data, out);
}

TEST(ZlibStream, NullFilesGiveZero) {
  GlobalFile src({1, 2, 3});
  // A position other than 0 would reveal a call that rewinds the file as well as one that reads
  // it.
  kqSetFilePosMem(src, 1);
  EXPECT_EQ(0, ZLIB_Compress(nullptr, src, nullptr, 6));
  EXPECT_EQ(0, ZLIB_Compress(nullptr, nullptr, src, 6));
  EXPECT_EQ(0, ZLIB_Decompress(nullptr, src, nullptr));
  EXPECT_EQ(0, ZLIB_Decompress(nullptr, nullptr, src));
  EXPECT_EQ(1u, src.Position());  // nothing was read
}

TEST(ZlibStream, UnwritableDestinationFails) {
  const std::vector<BYTE> data = PictureLike(20000, 12);
  // The room is far larger than either output, so both calls fail because the file is read-only
  // and not because it is full.
  std::vector<BYTE> room(100000);
  GlobalFile src(data);
  BufferFile read_only(room);
  EXPECT_EQ(-1, ZLIB_Compress(nullptr, src, read_only, 6));
  // The source position is restored on the failure path too.
  EXPECT_EQ(0u, src.Position());
  GlobalFile packed(Compressed(data));
  BufferFile read_only2(room);
  EXPECT_EQ(-1, ZLIB_Decompress(nullptr, packed, read_only2));
}

TEST(ZlibStream, BlocksAreReleased) {
  // The allocator's count of live blocks is taken outside the inner scope, so the files and their
  // blocks are gone before it is compared. One good and one bad stream cover both ways out of the
  // decompressor.
  const int before = kqGetMemoryHandleCount();
  {
    const std::vector<BYTE> data = PictureLike(10000, 13);
    std::vector<BYTE> out;
    EXPECT_EQ(1, Expand(Compressed(data), &out));
    EXPECT_EQ(0, Expand(Bytes("garbage"), &out));
  }
  EXPECT_EQ(before, kqGetMemoryHandleCount());
}

// A bomb (16 MiB of zeros from a few KiB: one flushed piece of 1 MiB of zeros repeated; it
// only copies zeros, so any copy may follow any other) into a growable memory file 8 MiB
// before the most it may hold (2 GiB). The file refuses to grow past its bound: the call ends
// with -1, the file keeps its size and block, and every block is released.
TEST(ZlibStream, BombEndsAtTheMemoryFileBound) {
  std::vector<BYTE> zeros(1 << 20), piece(1 << 16);
  z_stream zs{};
  ASSERT_EQ(Z_OK, deflateInit(&zs, 9));
  // Compresses another MiB of zeros in the same deflate stream. The sync flush ends the output on
  // a byte border without closing the stream, which is what lets pieces be joined as plain bytes.
  auto flushed = [&] {
    zs.next_in = zeros.data();
    zs.avail_in = uInt(zeros.size());
    zs.next_out = piece.data();
    zs.avail_out = uInt(piece.size());
    EXPECT_EQ(Z_OK, deflate(&zs, Z_SYNC_FLUSH));
    EXPECT_EQ(0u, zs.avail_in);
    return std::vector<BYTE>(piece.data(), zs.next_out);
  };
  std::vector<BYTE> bomb = flushed();  // the zlib header and the first MiB
  // The second piece has no zlib header, so this is the one to repeat: 1 + 15 pieces give 16 MiB.
  // The stream is never finished, which does not matter, because the destination gives out
  // halfway.
  const std::vector<BYTE> more = flushed();
  deflateEnd(&zs);
  for (int i = 1; i < 16; ++i) bomb.insert(bomb.end(), more.begin(), more.end());
  ASSERT_LT(bomb.size(), size_t(64) << 10);

  const int before = kqGetMemoryHandleCount();
  {
    constexpr DWORD kBound = 0x7FFFFFFF;
    BYTE* block = nullptr;
    ASSERT_EQ(1, kqAlloc(nullptr, int(kBound), &block));  // zero pages: nothing touched yet
    // The file is laid over a block that already has the largest size, so the test need not write
    // 2 GiB to come near the bound.
    MemFile* dst = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
    ASSERT_EQ(kBound, kqGetFileSizeMem(dst, nullptr));
    // Leaves 8 MiB of room for 16 MiB of output. Writes first land inside the existing block; only
    // the one that crosses the bound asks the file to grow.
    ASSERT_EQ(1, kqSetFilePosMem(dst, kBound - (8u << 20)));
    BufferFile src(bomb);
    EXPECT_EQ(-1, ZLIB_Decompress(nullptr, src, dst));
    DWORD pos = 0;
    kqGetFilePosMem(dst, &pos);
    EXPECT_GT(pos, kBound - 4096);  // filled up to the bound
    EXPECT_EQ(kBound, kqGetFileSizeMem(dst, nullptr));
    // Freeing the file does not free the block, so both have to be released, the file first,
    // before the count is compared.
    kqFreeFileMem(dst);
    kqFree(block);
  }
  EXPECT_EQ(before, kqGetMemoryHandleCount());
}

// If the compressor went on reading from where the size query leaves the download, it would see no
// data at all and produce an empty stream. The result code might not show that, so the expanded
// bytes are compared.
TEST(ZlibStream, InternetSourceCompressesFromItsPosition) {
  const std::vector<BYTE> data = PictureLike(12345, 14);
  InternetFile src(data);
  GlobalFile dst;
  ASSERT_EQ(1, ZLIB_Compress(nullptr, src, dst, 6));
  std::vector<BYTE> out;
  ASSERT_EQ(1, Expand(dst.Bytes(), &out));
  EXPECT_EQ(data, out);
}

}  // namespace

}  // namespace zlib_stream_test
