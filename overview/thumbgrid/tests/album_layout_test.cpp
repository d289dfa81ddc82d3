// The layout values of an album header (sizes, gaps, margins, the image rectangle) as the
// reader takes them: values the layout can compute with are taken as stored, values past its
// bound refuse the album (OVM_OPENALBUMMEMORY answers 0, the control unchanged).
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "album_dump.h"
#include "items.h"

namespace album_layout_test {  // one unity batch may hold several test files

namespace {

LRESULT Send(HWND w, UINT m, WPARAM a = 0, LPARAM b = 0) { return kqSendMsg(w, m, a, b); }

struct Control {
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
  Control() { Send(window, OVM_SETERRORMODE, 1); }
  ~Control() { DestroyWindow(window); }
  int Count() const { return static_cast<int>(Send(window, OVM_GETITEMCOUNT)); }
  LRESULT Open(const std::string& bytes) const {
    return Send(window, OVM_OPENALBUMMEMORY, bytes.size(), reinterpret_cast<LPARAM>(bytes.data()));
  }
};

std::string With(std::string bytes, size_t offset, uint32_t value) {
  memcpy(&bytes[offset], &value, 4);
  return bytes;
}

// Header offsets of the layout values.
constexpr size_t kStyle = 44, kMarginLeft = 76, kMarginTop = 80, kMarginRight = 84,
                 kMarginBottom = 88, kThumbWidth = 112, kThumbHeight = 116, kFrameWidth = 120,
                 kFrameHeight = 124, kImageLeft = 128, kImageBottom = 140, kGapX = 144, kGapY = 148;

TEST(AlbumLayout, ValuesPastTheBoundRefuseTheAlbum) {
  auto albums = albumtest::GoldenAlbums();
  if (albums.empty()) GTEST_SKIP() << "python3 not available";
  const std::string& base = albums["old_records"].first;  // ten items
  const struct {
    size_t offset;
    int32_t value;
    bool fits;
  } kCases[] = {
      {kGapX, 0x40000000, false},
      {kGapY, 0x40000000, false},
      {kGapX, 32768, false},
      {kGapX, 32767, true},
      {kGapY, 0, true},
      {kMarginLeft, INT32_MIN + 4, false},
      {kMarginTop, INT32_MIN + 4, false},
      {kMarginRight, INT32_MAX, false},
      {kMarginBottom, -32768, false},
      {kMarginLeft, -32767, true},
      {kMarginTop, 32767, true},
      {kFrameWidth, 0x7FFFFFFF, false},
      {kFrameHeight, 32768, false},
      {kFrameWidth, 32767, true},
      {kThumbWidth, 1 << 20, false},
      {kThumbHeight, 32767, true},
      {kImageLeft, -40000, false},
      {kImageBottom, 32767, true},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::to_string(k.offset) + " = " + std::to_string(k.value));
    Control c;
    ASSERT_EQ(c.Open(base), 1);  // 1: opened
    ASSERT_EQ(c.Count(), 10);
    // Style bit 0x2: as many cells per line as the view holds, from the margins and gaps.
    std::string bytes = With(With(base, k.offset, static_cast<uint32_t>(k.value)), kStyle, 0x2);
    EXPECT_EQ(c.Open(bytes), k.fits ? 1 : 0);
    EXPECT_EQ(c.Count(), 10);
    if (!k.fits) continue;
    // Taken as stored: the grid is laid out with it.
    RECT extent{};
    Send(c.window, OVM_GETVIEWEXTENT, 0, reinterpret_cast<LPARAM>(&extent));
    EXPECT_GT(extent.right, 0);
    EXPECT_GT(extent.bottom, 0);
  }
}

}  // namespace

}  // namespace album_layout_test
