// Zoom while reading into an image (DIB_ZoomRead): each mode against its counterpart that
// zooms a whole image (the filtered mode against DIB_ZoomFilter, nearest and bilinear against
// the zoom kernels, box averaging against its definition), the read-procedure call sequence,
// the size rules, progress, cancelling and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pixcore.h"
#include "pixgeometry.h"
#include "pixutil.h"
#include "test_images.h"

namespace zoomread_test {  // one unity batch may hold several test files

using geomtest::Image;
using geomtest::Request;

namespace {

// Everything the row source and the progress window saw, in order: "open", "info",
// "row <n>", "close", "msg <total> <current>".
std::vector<std::string> g_log;
int g_failRow = -1;  // the row source answers 0 for this row
int g_cancelAt = 0;  // the window answers 1 to this message (counted from 1)
int g_messages = 0;
UINT g_progressMessage = 0;
HWND g_expectedWindow = nullptr;
bool g_windowArgumentsOk = true;

int LoggingProc(HWND hwnd, int code, ReadProcSource* source, ReadProcRequest* request) {
  switch (code) {
    case READPROC_OPEN:
      g_log.push_back("open");
      break;
    case READPROC_INFO:
      g_log.push_back("info");
      break;
    case READPROC_READROW:
      g_log.push_back("row " + std::to_string(request->read.row));
      break;
    case READPROC_CLOSE:
      g_log.push_back("close");
      break;
  }
  // Open, info and close get the caller's window; row reads get none.
  if ((code == READPROC_READROW) != (hwnd == nullptr) && g_expectedWindow != nullptr) {
    g_windowArgumentsOk = false;
  }
  if (code == READPROC_READROW && request->read.row == g_failRow) return 0;
  return BUF_ReadProcDIB(hwnd, code, source, request);
}

LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_progressMessage != 0 && msg == g_progressMessage) {
    g_log.push_back("msg " + std::to_string(HIWORD(lParam)) + " " + std::to_string(LOWORD(lParam)));
    return ++g_messages == g_cancelAt ? 1 : 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A picture as the row source delivers it.
struct Source {
  explicit Source(Image& img) { src = {img.header(), img.bits(), READPROC_KIND_DIB, nullptr}; }
  ReadProcSource src;
};

// An output image handed back by DIB_ZoomRead.
struct Output {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~Output() { DIB_Free(header, bits); }
  const BYTE* BGR(int x, int y) const {
    const int stride = ((header->biWidth * 24 + 31) / 32) * 4;
    return bits + static_cast<size_t>(header->biHeight - 1 - y) * stride + 3 * x;
  }
};

void Paint(Image& img) {
  if (img.depth() == 24) {
    geomtest::PaintPhoto(img);
    return;
  }
  const int n = 1 << img.depth();
  for (int i = 0; i < n; ++i)
    img.SetEntry(i, static_cast<BYTE>(i * 29), static_cast<BYTE>(255 - i * 3),
                 static_cast<BYTE>(i * 101));
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) img.SetIndex(x, y, (x / 3 + y * 5 + x * y) % n);
  }
}

void ExpectSame(const Output& out, const Image& ref, const std::string& what) {
  ASSERT_EQ(out.header->biWidth, ref.width()) << what;
  ASSERT_EQ(out.header->biHeight, ref.height()) << what;
  for (int y = 0; y < ref.height(); ++y) {
    for (int x = 0; x < ref.width(); ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(out.BGR(x, y)[c], ref.BGR(x, y)[c]) << what << " at " << x << "," << y;
      }
    }
  }
}

class ZoomReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = ReceiverProc;
      wc.lpszClassName = "ZoomReadProgressReceiver";
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    hwnd_ = CreateWindowExA(0, "ZoomReadProgressReceiver", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    g_progressMessage = RegisterWindowMessageA("IPD_Progress");
    g_log.clear();
    g_failRow = -1;
    g_cancelAt = 0;
    g_messages = 0;
    g_expectedWindow = nullptr;
    g_windowArgumentsOk = true;
    geomtest::SetProgressRange(50);
    DIB_SetLastError(12345);
  }
  void TearDown() override {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  // The log without progress messages.
  static std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const std::string& s : g_log) {
      if (s.rfind("msg", 0) != 0) out.push_back(s);
    }
    return out;
  }
  HWND hwnd_ = nullptr;
};

TEST_F(ZoomReadTest, FilteredEqualsZoomFilter) {
  for (int depth : {1, 4, 8, 24}) {
    Image src(61, 43, depth);
    Paint(src);
    for (auto [w, h] :
         {std::pair{20, 15}, std::pair{61, 43}, std::pair{150, 97}, std::pair{7, 80}}) {
      for (int smooth : {0, ZOOMREAD_SMOOTH}) {
        Image ref(w, h, 24);
        ASSERT_EQ(DIB_ZoomFilter(nullptr, smooth == ZOOMREAD_SMOOTH ? 1 : 0, src.header(),
                                 src.bits(), ref.header(), ref.bits()),
                  1);
        Source s(src);
        ZoomReadRequest r = Request(w, h, ZOOMREAD_FILTERED, smooth);
        Output out;
        EXPECT_EQ(DIB_ZoomRead(nullptr, &r, BUF_ReadProcDIB, &s.src, &out.header, &out.bits),
                  depth);
        ASSERT_NE(out.header, nullptr);
        EXPECT_EQ(r.filterOptions, nullptr);
        ExpectSame(out, ref,
                   "depth " + std::to_string(depth) + " " + std::to_string(w) + "x" +
                       std::to_string(h) + " smooth " + std::to_string(smooth));
      }
    }
  }
}

TEST_F(ZoomReadTest, NearestAndBilinearEqualTheKernels) {
  for (int depth : {1, 8, 24}) {
    Image src(37, 23, depth);
    Paint(src);
    for (auto [w, h] : {std::pair{12, 9}, std::pair{100, 51}, std::pair{37, 23}}) {
      Image nn(w, h, 24), bl(w, h, 24);
      ASSERT_EQ(kqImgZoom_NN(nullptr, src.header(), src.bits(), nn.header(), nn.bits()), 1);
      ASSERT_EQ(kqImgZoom_BL(nullptr, src.header(), src.bits(), bl.header(), bl.bits()), 1);
      Source s1(src), s2(src);
      ZoomReadRequest rn = Request(w, h, 0, 0), rb = Request(w, h, 0, ZOOMREAD_SMOOTH);
      Output on, ob;
      ASSERT_EQ(DIB_ZoomRead(nullptr, &rn, BUF_ReadProcDIB, &s1.src, &on.header, &on.bits), depth);
      ASSERT_EQ(DIB_ZoomRead(nullptr, &rb, BUF_ReadProcDIB, &s2.src, &ob.header, &ob.bits), depth);
      ExpectSame(on, nn, "nearest");
      ExpectSame(ob, bl, "bilinear");
    }
  }
}

TEST_F(ZoomReadTest, BilinearKeepsFlatAreasAtTheirValue) {
  // Without the small bias before truncation, weighted sums of equal samples land a hair
  // below the integer and a flat picture comes out one lower in places.
  Image src(97, 61, 24);
  src.Fill(0xC8);
  Source s(src);
  ZoomReadRequest r = Request(331, 207, 0, ZOOMREAD_SMOOTH);
  Output out;
  ASSERT_EQ(DIB_ZoomRead(nullptr, &r, BUF_ReadProcDIB, &s.src, &out.header, &out.bits), 24);
  for (int y = 0; y < 207; ++y) {
    for (int x = 0; x < 331; ++x) ASSERT_EQ(out.BGR(x, y)[0], 0xC8) << x << "," << y;
  }
}

TEST_F(ZoomReadTest, FastAveragesClampedBlocks) {
  // Halving 4 x 4: output (1, 1) is the mean of rows and columns 1 and 2; (0, 0) is source
  // pixel (0, 0) itself (rows and columns -1 and 0, clamped).
  Image src(4, 4, 24);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) src.SetGrey(x, y, static_cast<BYTE>(7 * x + 50 * y + 1));
  }
  Source s(src);
  ZoomReadRequest r = Request(2, 2, ZOOMREAD_FAST, 0);
  Output out;
  ASSERT_EQ(DIB_ZoomRead(nullptr, &r, BUF_ReadProcDIB, &s.src, &out.header, &out.bits), 24);
  EXPECT_EQ(out.BGR(0, 0)[0], 1);
  EXPECT_EQ(out.BGR(1, 1)[0], (58 + 65 + 108 + 115) / 4);

  // A larger reduction against the definition written out plainly.
  Image photo(53, 41, 24);
  Paint(photo);
  const int W = 10, H = 7;
  Source ps(photo);
  ZoomReadRequest pr = Request(W, H, ZOOMREAD_FAST, 0);
  Output po;
  ASSERT_EQ(DIB_ZoomRead(nullptr, &pr, BUF_ReadProcDIB, &ps.src, &po.header, &po.bits), 24);
  const double rx = 53.0 / W, ry = 41.0 / H;
  const int bx = static_cast<int>(rx + 0.5), by = static_cast<int>(ry + 0.5);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int cx = static_cast<int>(x * rx + 0.5), cy = static_cast<int>(y * ry + 0.5);
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int k = 0; k < by; ++k) {
          const int yy = std::clamp(cy - by / 2 + k, 0, 40);
          for (int j = 0; j < bx; ++j) sum += photo.BGR(std::clamp(cx - bx / 2 + j, 0, 52), yy)[c];
        }
        ASSERT_EQ(po.BGR(x, y)[c], sum / (bx * by)) << x << "," << y;
      }
    }
  }
}

TEST_F(ZoomReadTest, FastFallsBackToBilinearWhenEnlarging) {
  Image src(5, 4, 8);
  Paint(src);
  Source s(src);
  g_expectedWindow = hwnd_;
  ZoomReadRequest r = Request(6, 4, ZOOMREAD_FAST, 0);
  Output out;
  ASSERT_EQ(DIB_ZoomRead(hwnd_, &r, LoggingProc, &s.src, &out.header, &out.bits), 8);
  EXPECT_EQ(r.mode, ZOOMREAD_FAST);  // the caller's request is not changed
  const std::vector<std::string> expected = {"open",  "info",  "close", "open",  "info",
                                             "row 0", "row 1", "row 2", "row 3", "close"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_TRUE(g_windowArgumentsOk);
  // The fallback is bilinear.
  Image bl(6, 4, 24);
  ASSERT_EQ(kqImgZoom_BL(nullptr, src.header(), src.bits(), bl.header(), bl.bits()), 1);
  ExpectSame(out, bl, "fallback");
}

TEST_F(ZoomReadTest, EachRowIsReadOncePerStay) {
  Image src(40, 30, 24);
  Paint(src);
  for (int mode : {0, ZOOMREAD_FAST, ZOOMREAD_FILTERED}) {
    for (int smooth : {0, 1}) {
      g_log.clear();
      Source s(src);
      ZoomReadRequest r = Request(13, 11, mode, smooth);
      Output out;
      ASSERT_EQ(DIB_ZoomRead(nullptr, &r, LoggingProc, &s.src, &out.header, &out.bits), 24);
      // Rows come from the top down, none twice in a row; each source row is read at most
      // once when reducing (every stay covers it).
      int last = -1;
      std::vector<int> counts(30, 0);
      for (const std::string& e : Calls()) {
        if (e.rfind("row ", 0) != 0) continue;
        const int row = std::stoi(e.substr(4));
        EXPECT_GT(row, last) << "mode " << mode;
        last = row;
        ++counts[row];
      }
      EXPECT_EQ(Calls().front(), "open");
      EXPECT_EQ(Calls().back(), "close");
    }
  }
}

TEST_F(ZoomReadTest, SizeRules) {
  Image src(400, 200, 8);
  Paint(src);
  struct Case {
    int w, h;
    UINT flags;
    int outW, outH;
  } cases[] = {
      {100, 100, 0, 100, 50},                // fitted into the box
      {1000, 1000, 1, 400, 200},             // flag 1: a source that fits keeps its size
      {1000, 1000, 0, 1000, 500},            // enlarged to the box
      {30, 70, ZOOMREAD_EXACTSIZE, 30, 70},  // as it stands
  };
  for (const Case& c : cases) {
    for (int mode : {0, ZOOMREAD_FAST, ZOOMREAD_FILTERED}) {
      Source s(src);
      ZoomReadRequest r = Request(c.w, c.h, mode, 0, c.flags);
      INT size[2] = {0, 0};
      r.sizeOut = size;
      Output out;
      ASSERT_EQ(DIB_ZoomRead(nullptr, &r, BUF_ReadProcDIB, &s.src, &out.header, &out.bits), 8);
      EXPECT_EQ(out.header->biWidth, c.outW);
      EXPECT_EQ(out.header->biHeight, c.outH);
      EXPECT_EQ(out.header->biBitCount, 24);
      EXPECT_EQ(size[0], 400);
      EXPECT_EQ(size[1], 200);
    }
  }
  // A zero size in the request gives 0 and last error 0, after open, info and close.
  Source s(src);
  g_log.clear();
  ZoomReadRequest r = Request(0, 100, 0, 0, 0);
  Output out;
  EXPECT_EQ(DIB_ZoomRead(nullptr, &r, LoggingProc, &s.src, &out.header, &out.bits), 0);
  EXPECT_EQ(DIB_GetLastError(), 0);
  EXPECT_EQ(out.header, nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "info", "close"}));
}

TEST_F(ZoomReadTest, CallersImageIsWrittenInPlace) {
  Image src(30, 20, 24);
  Paint(src);
  Image mine(12, 8, 24);
  Image ref(12, 8, 24);
  ASSERT_EQ(DIB_ZoomFilter(nullptr, 0, src.header(), src.bits(), ref.header(), ref.bits()), 1);
  Source s(src);
  // Without the exact-size flag a caller's image also takes the request's size.
  ZoomReadRequest r = Request(12, 8, ZOOMREAD_FILTERED, 0, 0);
  BITMAPINFOHEADER* h = mine.header();
  BYTE* b = mine.bits();
  ASSERT_EQ(DIB_ZoomRead(nullptr, &r, BUF_ReadProcDIB, &s.src, &h, &b), 24);
  EXPECT_EQ(h, mine.header());
  EXPECT_EQ(std::memcmp(mine.bits(), ref.bits(), static_cast<size_t>(ref.stride()) * 8), 0);

  // Refused before the row source is asked: an image of another size or depth, only one of
  // header and bits, missing pointers.
  g_log.clear();
  Image small(11, 8, 24), eight(12, 8, 8);
  BITMAPINFOHEADER* hs = small.header();
  BYTE* bs = small.bits();
  EXPECT_EQ(DIB_ZoomRead(nullptr, &r, LoggingProc, &s.src, &hs, &bs), 0);
  BITMAPINFOHEADER* h8 = eight.header();
  BYTE* b8 = eight.bits();
  EXPECT_EQ(DIB_ZoomRead(nullptr, &r, LoggingProc, &s.src, &h8, &b8), 0);
  BITMAPINFOHEADER* hn = nullptr;
  BYTE* bn = mine.bits();
  EXPECT_EQ(DIB_ZoomRead(nullptr, &r, LoggingProc, &s.src, &hn, &bn), 0);
  EXPECT_EQ(DIB_ZoomRead(nullptr, &r, LoggingProc, &s.src, nullptr, &bn), 0);
  EXPECT_EQ(DIB_ZoomRead(nullptr, nullptr, LoggingProc, &s.src, &hn, &bn), 0);
  EXPECT_EQ(DIB_ZoomRead(nullptr, &r, nullptr, &s.src, &hn, &bn), 0);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(DIB_GetLastError(), 0);
}

TEST_F(ZoomReadTest, FailingRowEndsTheCallAndStillCloses) {
  Image src(20, 20, 24);
  Paint(src);
  for (int mode : {0, ZOOMREAD_FAST, ZOOMREAD_FILTERED}) {
    g_log.clear();
    g_failRow = 5;
    Source s(src);
    ZoomReadRequest r = Request(20, 20, mode, 1);
    Output out;
    EXPECT_EQ(DIB_ZoomRead(nullptr, &r, LoggingProc, &s.src, &out.header, &out.bits), 0) << mode;
    EXPECT_EQ(DIB_GetLastError(), 0);
    EXPECT_EQ(out.header, nullptr);
    EXPECT_EQ(Calls().back(), "close");
    EXPECT_EQ(s.src.state, nullptr);  // the row source's state was freed by its close
  }
}

TEST_F(ZoomReadTest, CancelAtTheOpeningMessage) {
  Image src(20, 20, 24);
  Paint(src);
  g_cancelAt = 1;
  Source s(src);
  ZoomReadRequest r = Request(10, 10, 0, 0);
  Output out;
  EXPECT_EQ(DIB_ZoomRead(hwnd_, &r, LoggingProc, &s.src, &out.header, &out.bits), 0);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_CANCELLED);
  EXPECT_EQ(out.header, nullptr);
  // No row is read and no closing message follows.
  EXPECT_EQ(g_log, (std::vector<std::string>{"open", "info", "msg 10 0", "close"}));
}

TEST_F(ZoomReadTest, CancelAtARowMessageSendsTheClosingMessage) {
  Image src(20, 20, 24);
  Paint(src);
  g_cancelAt = 3;
  Source s(src);
  ZoomReadRequest r = Request(10, 10, 0, 0);
  Output out;
  EXPECT_EQ(DIB_ZoomRead(hwnd_, &r, LoggingProc, &s.src, &out.header, &out.bits), 0);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_CANCELLED);
  const std::vector<std::string> expected = {
      "open", "info", "msg 10 0", "row 0", "msg 10 1", "row 2", "msg 10 2", "close", "msg 10 10"};
  EXPECT_EQ(g_log, expected);
}

TEST_F(ZoomReadTest, ProgressOfTheFilteredMode) {
  // The opening message carries the unadjusted range; the row messages carry the total
  // worked out from the output height (101 rows: step 2, 51 messages, and a closing one).
  Image src(50, 202, 24);
  Paint(src);
  Source s(src);
  ZoomReadRequest r = Request(25, 101, ZOOMREAD_FILTERED, 1);
  Output out;
  ASSERT_EQ(DIB_ZoomRead(hwnd_, &r, BUF_ReadProcDIB, &s.src, &out.header, &out.bits), 24);
  ASSERT_GE(g_log.size(), 3u);
  EXPECT_EQ(g_log.front(), "msg 50 0");
  EXPECT_EQ(g_log[1], "msg 51 1");
  EXPECT_EQ(g_log[g_log.size() - 2], "msg 51 50");
  EXPECT_EQ(g_log.back(), "msg 51 51");
  EXPECT_EQ(g_log.size(), 52u);
}

TEST_F(ZoomReadTest, ProgressOfTheOtherModes) {
  Image src(30, 30, 24);
  Paint(src);
  for (int mode : {0, ZOOMREAD_FAST}) {
    g_log.clear();
    Source s(src);
    ZoomReadRequest r = Request(10, 10, mode, 1);
    Output out;
    ASSERT_EQ(DIB_ZoomRead(hwnd_, &r, BUF_ReadProcDIB, &s.src, &out.header, &out.bits), 24);
    std::vector<std::string> expected;
    for (int c = 0; c <= 10; ++c) expected.push_back("msg 10 " + std::to_string(c));
    EXPECT_EQ(g_log, expected);
  }
}

// A row source that fails on open, reports no rows, or a bit count of 0.
int BadProc(HWND hwnd, int code, ReadProcSource* source, ReadProcRequest* request) {
  const int kind = source->kind;
  g_log.push_back("code " + std::to_string(code));
  if (code == READPROC_OPEN) return kind == 1 ? -7 : 1;
  if (code == READPROC_INFO) {
    request->info.width = kind == 2 ? 0 : 10;
    request->info.height = 10;
    request->info.bitCount = kind == 3 ? 0 : 24;
    return 1;
  }
  if (code == READPROC_READROW) {
    std::memset(request->read.buffer, 0x33, 30);
    return 1;
  }
  return 1;
}

TEST_F(ZoomReadTest, RowSourceFailures) {
  struct Case {
    int kind;
    int result;
  } cases[] = {{1, -7}, {2, 0}, {3, 0}, {0, 24}};
  for (const Case& c : cases) {
    g_log.clear();
    ReadProcSource src{nullptr, nullptr, c.kind, nullptr};
    ZoomReadRequest r = Request(5, 5, 0, 0);
    Output out;
    EXPECT_EQ(DIB_ZoomRead(nullptr, &r, BadProc, &src, &out.header, &out.bits), c.result) << c.kind;
    EXPECT_EQ(g_log.back(), "code 3");  // always closed
    if (c.result <= 0) {
      EXPECT_EQ(DIB_GetLastError(), c.result);
      EXPECT_EQ(out.header, nullptr);
    } else {
      EXPECT_EQ(out.BGR(4, 4)[2], 0x33);
    }
  }
}

TEST_F(ZoomReadTest, FilteredRefusesSidesBeyondTheWeightTables) {
  ReadProcSource src{nullptr, nullptr, 0, nullptr};
  ZoomReadRequest r = Request(40000, 5, ZOOMREAD_FILTERED, 0);
  Output out;
  EXPECT_EQ(DIB_ZoomRead(nullptr, &r, BadProc, &src, &out.header, &out.bits), 0);
  EXPECT_EQ(out.header, nullptr);
}

}  // namespace

}  // namespace zoomread_test
