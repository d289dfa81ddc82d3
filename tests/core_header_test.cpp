// links: formatrouter gifcodec iconcodec pixops pixcore basekit uikit
// Pictures described by a 12-byte core header (BITMAPCOREHEADER, 3-byte table entries): every
// exported function that takes such a header reads only the header and its table, checked by
// placing them right before an unmapped page, and answers as for the same picture described
// by a 40-byte header.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "basekit.h"
#include "formatrouter.h"
#include "gifcodec.h"
#include "iconcodec.h"
#include "pixcore.h"
#include "pixops.h"
#include "uikit.h"

namespace core_header_test {  // one unity batch may hold several test files

namespace {

// A width of 8 keeps rows free of padding at both tested depths: 24 bytes at 24 bits and 8 bytes
// at 8 bits.
constexpr int kWidth = 8, kHeight = 6;

// n bytes that end where an unmapped page begins.
class GuardedBlock {
 public:
  // Maps two pages, takes all access from the second and puts the block at the end of the first.
  // With 4096-byte pages a block of 780 bytes starts at offset 3316. n must not exceed one page. A
  // read past the end faults at once, while a read before the start stays in mapped memory and
  // goes unnoticed.
  explicit GuardedBlock(size_t n) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<BYTE*>(
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) {
      base_ = nullptr;
      return;
    }
    mprotect(base_ + page_, page_, PROT_NONE);
    at_ = base_ + page_ - n;
  }
  ~GuardedBlock() {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }
  BYTE* get() const { return at_; }

 private:
  size_t page_ = 0;
  BYTE* base_ = nullptr;
  BYTE* at_ = nullptr;
};

// One picture twice: a 40-byte header from DIB_Alloc, and a core header with its table
// copied into a guarded block; both describe the same bits.
struct TwoHeaders {
  // The block holds the 12-byte header and 3 bytes for each table entry: 12 + (3 << 8) = 780 bytes
  // at 8 bits, and just 12 at 24 bits, where there is no table.
  explicit TwoHeaders(int depth) : guard(12 + (depth <= 8 ? 3u << depth : 0u)) {
    BITMAPINFOHEADER t{};
    t.biSize = sizeof t;
    t.biWidth = kWidth;
    t.biHeight = kHeight;
    t.biPlanes = 1;
    t.biBitCount = static_cast<WORD>(depth);
    EXPECT_EQ(1, DIB_Alloc(&t, 0, &info, &bits));
    const int stride = DIB_GetLineLength(info, 0);
    // A fixed pattern in which neighbouring bytes differ, so that a shifted row or a wrong stride
    // shows in the results.
    for (int i = 0; i < stride * kHeight; ++i) bits[i] = static_cast<BYTE>(i * 37 % 251);
    if (depth == 8)
      for (int i = 0; i < stride * kHeight; ++i) bits[i] %= 16;  // 16 colours in use
    BYTE* table = reinterpret_cast<BYTE*>(info) + 40;
    if (depth <= 8)
      for (int i = 0; i < (1 << depth); ++i) {
        // The casts wrap for high entries, but the 16 entries in use stay distinct: entry 5 is 80,
        // 215, 15, 0.
        table[4 * i] = static_cast<BYTE>(i * 16);
        table[4 * i + 1] = static_cast<BYTE>(255 - i * 8);
        table[4 * i + 2] = static_cast<BYTE>(i * 3);
        table[4 * i + 3] = 0;
      }
    BITMAPCOREHEADER c{sizeof c, kWidth, kHeight, 1, static_cast<WORD>(depth)};
    std::memcpy(guard.get(), &c, sizeof c);
    if (depth <= 8)
      for (int i = 0; i < (1 << depth); ++i)
        std::memcpy(guard.get() + 12 + 3 * i, table + 4 * i, 3);
    // The cast only fits the functions' parameter type. Just 12 bytes of header are there, so a
    // callee has to look at the size in the first field before it reads any other.
    core = reinterpret_cast<BITMAPINFOHEADER*>(guard.get());
    // One bit per pixel in rows padded to 4 bytes, 24 bytes in all; the values mix set and clear
    // bits, so both mask cases occur.
    mask.assign(4 * kHeight, 0);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<BYTE>(0x5A ^ i);
  }
  // core is not freed here, since it points into guard, which unmaps its own pages.
  ~TwoHeaders() { DIB_Free(info, bits); }
  GuardedBlock guard;
  BITMAPINFOHEADER* info = nullptr;
  BITMAPINFOHEADER* core = nullptr;
  BYTE* bits = nullptr;
  std::vector<BYTE> mask;
};

std::string Bytes(const void* p, size_t n) {
  return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), n);
}

// The result and the rows of a picture a function made; the picture is freed.
std::string Made(int result, BITMAPINFOHEADER* h, BYTE* b) {
  // The result code goes first, so two calls that make no picture still differ if their codes do.
  std::string out = std::to_string(result) + ":";
  if (h != nullptr && b != nullptr) {
    out += std::to_string(h->biWidth) + "x" + std::to_string(h->biHeight) + "x" +
           std::to_string(h->biBitCount) + ":";
    out += Bytes(b, static_cast<size_t>(DIB_GetLineLength(h, 0)) * h->biHeight);
  }
  DIB_Free(h, b);
  return out;
}

// What a writer put into a memory file, with its result.
std::string Written(const std::function<int(MemFile*)>& write) {
  BYTE* block = nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  const int r = write(file);
  // The size has to be asked for while the file object exists. The block it wrote outlives the
  // object, so it is copied afterwards and then freed on its own.
  const DWORD size = kqGetFileSizeMem(file, nullptr);
  kqFreeFileMem(file);
  std::string out = std::to_string(r) + ":" + Bytes(block, size);
  kqFree(block);
  return out;
}

using Call = std::function<std::string(const BITMAPINFOHEADER*, const BYTE*, const BYTE*)>;

// A call turns everything it compares into one string, so the test needs no knowledge of the
// single functions.
struct Case {
  const char* name;
  Call call;
};

// Each entry must give the same string for the same picture and must not read fields through h
// itself, which may be a core header. biWidth read there would take both 16-bit sizes as one
// number: 8 and 6 would become 6 * 65536 + 8 = 393224. Entries that need the fields get a 40-byte
// copy from DIB_GetHeader.
const Case kCases[] = {
    {"GIF_WriteDIB",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       return Written([&](MemFile* f) { return GIF_WriteDIB(nullptr, f, nullptr, nullptr, h, b); });
     }},
    {"DIB_WriteFile GIF",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       return Written([&](MemFile* f) {
         return DIB_WriteFile(nullptr, f, IMGTYPE_GIF, 0, nullptr, nullptr, h, b);
       });
     }},
    {"GIF_Write87a",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       DibImage image{const_cast<BITMAPINFOHEADER*>(h), const_cast<BYTE*>(b)};
       return Written(
           [&](MemFile* f) { return GIF_Write87a(nullptr, f, nullptr, nullptr, nullptr, &image); });
     }},
    {"GIF_WriteImage",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       return Written([&](MemFile* f) { return GIF_WriteImage(nullptr, f, 0, 8, h, b); });
     }},
    {"GIF_GetColorTable",
     [](const BITMAPINFOHEADER* h, const BYTE*, const BYTE*) {
       // Zeroed because the whole table is compared, including entries the function may leave
       // alone.
       BYTE table[256 * 4] = {};
       const int n = GIF_GetColorTable(8, h, 2, RGB(1, 2, 3), table);
       return std::to_string(n) + ":" + Bytes(table, sizeof table);
     }},
    {"ICO_OverlapBitsTrue",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE* m) {
       BITMAPINFOHEADER* oh = nullptr;
       BYTE* ob = nullptr;
       const int r = ICO_OverlapBitsTrue(RGB(10, 20, 30), h, b, m, 0, &oh, &ob);
       return Made(r, oh, ob);
     }},
    {"ICO_OverlapBits",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE* m) {
       BITMAPINFOHEADER t;
       DIB_GetHeader(h, &t);
       // The function changes the rows it is given, so it works on a copy; the picture's own bits
       // must stay the same for the second call and for the later cases.
       std::vector<BYTE> rows(b, b + DIB_GetLineLength(&t, 0) * kHeight);
       const int r = ICO_OverlapBits(RGB(10, 20, 30), nullptr, m, const_cast<BITMAPINFOHEADER*>(h),
                                     rows.data());
       return std::to_string(r) + ":" + Bytes(rows.data(), rows.size());
     }},
    {"ICO_GetPixelClrInfo",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE* m) {
       std::string out;
       for (int y = 0; y < kHeight; ++y)
         for (int x = 0; x < kWidth; ++x) out += std::to_string(ICO_GetPixelClrInfo(h, b, m, x, y));
       return out;
     }},
    {"ICO_CreateICOFromDIB",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       BITMAPINFOHEADER t;
       DIB_GetHeader(h, &t);
       t.biWidth = t.biHeight = 16;
       IconImage icon{};
       if (ICO_AllocIconImage(nullptr, &t, &icon) != 1) return std::string("no icon");
       const int r = ICO_CreateICOFromDIB(h, b, 0, &icon);
       // Compares one stretch from the header up to the mask and through it: 16 mask rows of 4
       // bytes are the 64 added at the end.
       const std::string out =
           std::to_string(r) + ":" +
           Bytes(icon.header,
                 static_cast<size_t>(icon.maskBits - reinterpret_cast<BYTE*>(icon.header)) + 64);
       kqFree(icon.header);
       return out;
     }},
    {"DIB_Operation",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       BITMAPINFOHEADER* oh = nullptr;
       BYTE* ob = nullptr;
       const int r = DIB_Operation(DIBOP_ROTATE, 90 << 16, h, b, &oh, &ob);
       std::string table;
       // The table has to be copied before Made, which frees the picture.
       if (oh != nullptr && oh->biBitCount <= 8)
         table = Bytes(reinterpret_cast<BYTE*>(oh) + 40, 4u << oh->biBitCount);
       return Made(r, oh, ob) + table;
     }},
    {"DIB_GetIndexImage",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       BITMAPINFOHEADER* oh = nullptr;
       BYTE* ob = nullptr;
       int transparent = 0;
       const int r = DIB_GetIndexImage(h, b, nullptr, nullptr, 8, static_cast<COLORREF>(-1), &oh,
                                       &ob, &transparent);
       return Made(r, oh, ob);
     }},
    {"DIB_Quantizer",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       BYTE palette[256 * 4] = {};
       std::vector<BYTE> rows(static_cast<size_t>(kWidth) * kHeight);
       const int r = DIB_Quantizer(h, b, QUANTIZE_OPTIMAL, 16, 8, palette, rows.data());
       return std::to_string(r) + ":" + Bytes(rows.data(), rows.size());
     }},
    {"DIB_Convert",
     [](const BITMAPINFOHEADER* h, const BYTE* b, const BYTE*) {
       BITMAPINFOHEADER t;
       DIB_GetHeader(h, &t);
       // A 4-bit target forces a reduction of colours at both source depths; its table of 16
       // four-byte entries is the 64 bytes copied below, again before Made frees it.
       t.biBitCount = 4;
       BITMAPINFOHEADER* oh = nullptr;
       BYTE* ob = nullptr;
       if (!DIB_Alloc(&t, 0, &oh, &ob)) return std::string("no picture");
       const int r = DIB_Convert(h, b, QUANTIZE_OPTIMAL, 16, 0, 0, nullptr, nullptr, oh, ob);
       const std::string table = Bytes(reinterpret_cast<BYTE*>(oh) + 40, 64);
       return Made(r, oh, ob) + table;
     }},
};

class CoreHeaders : public ::testing::TestWithParam<int> {};

// Both calls get the same bits and mask, so a difference can only come from the form of the
// header. An overread does not show as a failed comparison: it hits the unmapped page and ends the
// process.
TEST_P(CoreHeaders, ReadOnlyTheHeaderAndAnswerAsForFortyBytes) {
  TwoHeaders p(GetParam());
  ASSERT_NE(p.core, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string wide = c.call(p.info, p.bits, p.mask.data());
    const std::string core = c.call(p.core, p.bits, p.mask.data());
    EXPECT_EQ(wide, core);
  }
}

// 24 bits tests a header with nothing behind it, 8 bits one with a full table of 256 entries.
INSTANTIATE_TEST_SUITE_P(Depths, CoreHeaders, ::testing::Values(24, 8));

// A core source is quantized where the conversion needs it, as a 40-byte one is.
TEST(CoreHeaderSources, ConvertQuantizesThem) {
  TwoHeaders p(24);
  BITMAPINFOHEADER t;
  // The target takes its size from the core header by way of DIB_GetHeader; only the depth is
  // changed, from 24 to 8 bits.
  DIB_GetHeader(p.core, &t);
  t.biBitCount = 8;
  BITMAPINFOHEADER* oh = nullptr;
  BYTE* ob = nullptr;
  ASSERT_EQ(1, DIB_Alloc(&t, 0, &oh, &ob));
  EXPECT_GT(DIB_Convert(p.core, p.bits, QUANTIZE_OPTIMAL_FS, 16, 0, 0, nullptr, nullptr, oh, ob),
            0);
  DIB_Free(oh, ob);
}

}  // namespace

}  // namespace core_header_test
