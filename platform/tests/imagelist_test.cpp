// Image lists and mapped bitmaps, and the common controls' library: pictures added masked,
// drawn in each style, removed, turned into icons and back; handles that are gone refused.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <vector>

#include "commctrl_support.h"
#include "windows.h"

namespace imagelist_test {  // one unity batch may hold several test files

namespace {

// The mask colour passed to ImageList_AddMasked, and the frame colour of the test pictures. It
// differs from the other three, so one pixel tells whether a frame was left out (kField shows) or
// painted (kGrey shows).
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kField = RGB(0, 128, 0);

// A 32-bit bitmap of `n` 16 x 16 pictures: each a light-grey frame two pixels wide round a
// square of colours[i].
HBITMAP Strip(const std::vector<COLORREF>& colours) {
  int n = static_cast<int>(colours.size());
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  // The negative height makes the rows run top-down, so y = 0 is the top row.
  bi.bmiHeader = {sizeof bi.bmiHeader, 16 * n, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  for (int i = 0; i < n; ++i) {
    // FillRect leaves out the right and bottom edges. For i = 1 the frame covers x 16 to 31 and
    // the inner square x 18 to 29, which leaves two pixels of grey on each side.
    RECT all{16 * i, 0, 16 * i + 16, 16}, inner{16 * i + 2, 2, 16 * i + 14, 14};
    HBRUSH g = CreateSolidBrush(kGrey), c = CreateSolidBrush(colours[i]);
    FillRect(dc, &all, g);
    FillRect(dc, &inner, c);
    DeleteObject(g);
    DeleteObject(c);
  }
  // The bitmap must leave this DC before the caller can select it into another. The caller owns it
  // and deletes it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bmp;
}

// A 40 x 40 memory surface filled with kField.
struct Field {
  // Member initialisers run before the constructor's body, so the DC already exists when the
  // bitmap is made and selected.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  Field() {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof bi.bmiHeader, 40, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bmp);
    RECT rc{0, 0, 40, 40};
    HBRUSH b = CreateSolidBrush(kField);
    FillRect(dc, &rc, b);
    DeleteObject(b);
  }
  // The order matters: a bitmap still selected into a DC cannot be deleted, so the old one goes
  // back first.
  ~Field() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

// Weights b by `percent` and a by the rest, channel by channel, rounding down. A channel going
// from 255 to 0 at 25 percent gives 255 * 75 / 100 = 191. The drawing tests compare exactly, so
// the list's own blending must round the same way.
COLORREF Blend(COLORREF a, COLORREF b, int percent) {
  auto mix = [&](int x, int y) { return (x * (100 - percent) + y * percent) / 100; };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
             mix(GetBValue(a), GetBValue(b)));
}

TEST(CommonControlsLibrary, Comctl32IsTheLayerAndInitAcceptsEveryClassBit) {
  HMODULE lib = LoadLibraryA("COMCTL32.DLL");
  ASSERT_NE(lib, nullptr);
  auto init = reinterpret_cast<BOOL (*)(const INITCOMMONCONTROLSEX*)>(
      GetProcAddress(lib, "InitCommonControlsEx"));
  ASSERT_NE(init, nullptr);
  // The address found by name must be the very function this program links to, not a second copy.
  EXPECT_EQ(init, &InitCommonControlsEx);
  INITCOMMONCONTROLSEX icc{sizeof icc, 0x1FF};
  EXPECT_TRUE(init(&icc));
  // The class bits are unchanged from the call that succeeded, so only the wrong structure size
  // can cause the refusal.
  icc.dwSize = 4;
  EXPECT_FALSE(init(&icc));
  InitCommonControls();
  WNDCLASSA wc;
  for (const char* cls : {TOOLTIPS_CLASSA, TOOLBARCLASSNAMEA, STATUSCLASSNAMEA, PROGRESS_CLASSA,
                          TRACKBAR_CLASSA, UPDOWN_CLASSA})
    EXPECT_TRUE(GetClassInfoA(nullptr, cls, &wc)) << cls;
  EXPECT_TRUE(FreeLibrary(lib));
}

// Every control speaks ANSI and keeps the font it is given.
class EveryControl : public cctest::ControlTest {};

TEST_F(EveryControl, AnswersNotifyFormatAndKeepsItsFont) {
  HFONT font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  for (const char* cls : {TOOLBARCLASSNAMEA, STATUSCLASSNAMEA, PROGRESS_CLASSA, TRACKBAR_CLASSA,
                          UPDOWN_CLASSA, TOOLTIPS_CLASSA}) {
    HWND h = Make(cls, 0, 7);
    ASSERT_NE(h, nullptr) << cls;
    EXPECT_EQ(SendMessageA(h, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(parent_), NF_QUERY),
              NFR_ANSI)
        << cls;
    // Zero means no font has been set yet. Checking it first proves that the later answer comes
    // from WM_SETFONT.
    EXPECT_EQ(SendMessageA(h, WM_GETFONT, 0, 0), 0) << cls;
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(SendMessageA(h, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font)) << cls;
    DestroyWindow(h);
  }
}

// The strip is added twice, so images 0 and 2 are red and 1 and 3 are blue. Each addition returns
// the index of its first new picture: 0, then 2.
TEST(ImageList, MaskedPicturesDrawnInEachStyle) {
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
  ASSERT_NE(il, nullptr);
  HBITMAP bmp = Strip({kRed, kBlue});
  EXPECT_EQ(ImageList_AddMasked(il, bmp, kGrey), 0);
  EXPECT_EQ(ImageList_AddMasked(il, bmp, kGrey), 2);  // grows past its first room
  // The bitmap goes before anything is drawn, so the list has to hold the pixels itself.
  DeleteObject(bmp);
  EXPECT_EQ(ImageList_GetImageCount(il), 4);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);

  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  // With CLR_NONE the masked frame lets the field show. With a background colour ILD_NORMAL paints
  // the frame in it, while ILD_TRANSPARENT still leaves the field. ILD_SELECTED mixes in half of
  // the highlight colour and ILD_FOCUS a quarter. ILD_MASK draws the mask itself, white where the
  // picture is see-through and black where it is solid.
  struct Case {
    int image;
    UINT style;
    COLORREF bk;  // the list's background colour
    COLORREF frame, centre;
  } cases[] = {
      {0, ILD_NORMAL, CLR_NONE, kField, kRed},
      {1, ILD_TRANSPARENT, CLR_NONE, kField, kBlue},
      {0, ILD_NORMAL, RGB(255, 255, 0), RGB(255, 255, 0), kRed},
      {0, ILD_TRANSPARENT, RGB(255, 255, 0), kField, kRed},
      {0, ILD_SELECTED, CLR_NONE, kField, Blend(kRed, hl, 50)},
      {1, ILD_FOCUS, CLR_NONE, kField, Blend(kBlue, hl, 25)},
      {0, ILD_MASK, CLR_NONE, RGB(255, 255, 255), RGB(0, 0, 0)},
  };
  for (const auto& c : cases) {
    // A fresh field for each case, or an earlier picture would show through the masked frame of
    // the next.
    Field f;
    // The background colour stays with the list between draws, so each case sets its own, CLR_NONE
    // included.
    ImageList_SetBkColor(il, c.bk);
    EXPECT_TRUE(ImageList_Draw(il, c.image, f.dc, 10, 10, c.style));
    // Drawn at (10, 10), the picture has its frame corner there and its centre at (18, 18). It
    // ends at 25, so (26, 26) is the first pixel past it.
    EXPECT_EQ(GetPixel(f.dc, 10, 10), c.frame) << c.style;
    EXPECT_EQ(GetPixel(f.dc, 18, 18), c.centre) << c.style;
    EXPECT_EQ(GetPixel(f.dc, 9, 9), kField) << c.style;    // nothing outside
    EXPECT_EQ(GetPixel(f.dc, 26, 26), kField) << c.style;  // the picture is 16 wide
  }
  ImageList_SetBkColor(il, CLR_NONE);

  // Removing shifts the rest down; out of range and stale handles are refused.
  EXPECT_TRUE(ImageList_Remove(il, 0));
  EXPECT_EQ(ImageList_GetImageCount(il), 3);
  {
    Field f;
    ImageList_Draw(il, 0, f.dc, 0, 0, ILD_TRANSPARENT);
    // Image 0 was red. Blue here shows that the old image 1 moved down into its place.
    EXPECT_EQ(GetPixel(f.dc, 8, 8), kBlue);
  }
  Field f;
  // Cleared so that the code read below can only come from the failed draw.
  SetLastError(0);
  // Three pictures are left, with indices 0 to 2, so 3 is the first one out of range.
  EXPECT_FALSE(ImageList_Draw(il, 3, f.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_FALSE(ImageList_Remove(il, 7));
  // Index -1 removes every picture but keeps the list, which still counts 0 and can be destroyed
  // once.
  EXPECT_TRUE(ImageList_Remove(il, -1));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  EXPECT_TRUE(ImageList_Destroy(il));
  EXPECT_FALSE(ImageList_Destroy(il));
  // A destroyed list answers -1, which tells it apart from an empty one, which answers 0.
  EXPECT_EQ(ImageList_GetImageCount(il), -1);
  EXPECT_FALSE(ImageList_Draw(il, 0, f.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ImageList_Create(0, 16, ILC_MASK, 1, 1), nullptr);
}

TEST(ImageList, IconsRoundTripAndUnmaskedListsCopy) {
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
  HBITMAP bmp = Strip({kRed});
  ASSERT_EQ(ImageList_AddMasked(il, bmp, kGrey), 0);
  HICON icon = ImageList_GetIcon(il, 0, ILD_NORMAL);
  ASSERT_NE(icon, nullptr);
  // An icon is appended like a picture and gets the next index, while replacing returns the index
  // it was given. Index 5 does not exist, so that replacement fails with -1 and adds nothing.
  EXPECT_EQ(ImageList_AddIcon(il, icon), 1);
  EXPECT_EQ(ImageList_ReplaceIcon(il, 0, icon), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(il, 5, icon), -1);
  // Destroyed before the drawing below, so both pictures must stand without the icon.
  DestroyIcon(icon);
  for (int i : {0, 1}) {
    Field f;
    ImageList_Draw(il, i, f.dc, 0, 0, ILD_TRANSPARENT);
    // The field at the corner shows that the mask survived the way into the icon and back; a lost
    // mask would leave the frame painted.
    EXPECT_EQ(GetPixel(f.dc, 0, 0), kField) << i;
    EXPECT_EQ(GetPixel(f.dc, 8, 8), kRed) << i;
  }
  ImageList_Destroy(il);

  HIMAGELIST plain = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
  EXPECT_EQ(ImageList_Add(plain, bmp, nullptr), 0);
  Field f;
  ImageList_Draw(plain, 0, f.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(GetPixel(f.dc, 0, 0), kGrey);  // no mask: drawn as it is
  ImageList_Destroy(plain);
  DeleteObject(bmp);
}

// A bitmap resource of the test program: a 48 x 16 packed 24-bit DIB of three pictures.
std::vector<unsigned char> StripResource() {
  // A DIB row must fill a multiple of four bytes. 48 * 3 = 144 does already, so no padding is
  // added; another width might need it.
  const int w = 48, h = 16, stride = w * 3;
  std::vector<unsigned char> dib(40 + stride * h);
  BITMAPINFOHEADER bih{sizeof bih, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  memcpy(dib.data(), &bih, sizeof bih);
  const COLORREF colours[] = {kRed, RGB(0, 0, 0), RGB(128, 128, 128)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // True within two pixels of any edge of a 16-pixel cell: x = 17 gives 1 and is frame, x = 24
      // gives 8 and takes colours[1] unless y is near an edge.
      bool frame = x % 16 < 2 || x % 16 >= 14 || y < 2 || y >= 14;
      COLORREF c = frame ? kGrey : colours[x / 16];
      // The positive height means rows are stored bottom-up, so row 0 goes last, at byte 40 + 15 *
      // 144 = 2200. Each pixel is stored as blue, green, red.
      unsigned char* p = &dib[40 + (h - 1 - y) * stride + x * 3];
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  return dib;
}

TEST(ImageList, LoadedFromResourceAndMappedBitmaps) {
  // Static because the table points into these bytes, which have to outlive the test body.
  // Registration also runs just once if the test is repeated in one process.
  static const std::vector<unsigned char> dib = StripResource();
  static const PF_RESOURCE_ENTRY table[] = {
      {RT_BITMAP, MAKEINTRESOURCEA(1130), dib.data(), static_cast<DWORD>(dib.size())}};
  static const BOOL registered = PfRegisterResourceTable(table, 1);
  ASSERT_TRUE(registered);
  HINSTANCE self = GetModuleHandleA(nullptr);

  HIMAGELIST il = ImageList_LoadImageA(self, MAKEINTRESOURCEA(1130), 16, 1, kGrey, IMAGE_BITMAP, 0);
  ASSERT_NE(il, nullptr);
  // The count comes from the width: 48 pixels at 16 a picture make 3.
  EXPECT_EQ(ImageList_GetImageCount(il), 3);
  Field f;
  ImageList_Draw(il, 0, f.dc, 0, 0, ILD_NORMAL);
  EXPECT_EQ(GetPixel(f.dc, 1, 1), kField);
  EXPECT_EQ(GetPixel(f.dc, 8, 8), kRed);
  ImageList_Destroy(il);
  EXPECT_EQ(ImageList_LoadImageA(self, MAKEINTRESOURCEA(1131), 16, 1, kGrey, IMAGE_BITMAP, 0),
            nullptr);

  // The default map: black, dark grey, light grey, white to the button colours; a caller's
  // map replaces it.
  HBITMAP mapped = CreateMappedBitmap(self, 1130, 0, nullptr, 0);
  ASSERT_NE(mapped, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mapped);
  // The frame is light grey and becomes the button face. Red is in no entry of the map and stays.
  // The centres at x = 24 and x = 40 are black and dark grey, and become button text and button
  // shadow.
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, 8, 8), kRed);
  EXPECT_EQ(GetPixel(dc, 24, 8), GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(GetPixel(dc, 40, 8), GetSysColor(COLOR_BTNSHADOW));
  SelectObject(dc, old);
  DeleteObject(mapped);
  COLORMAP map[] = {{kRed, kBlue}};
  mapped = CreateMappedBitmap(self, 1130, CMB_MASKED, map, 1);
  old = SelectObject(dc, mapped);
  EXPECT_EQ(GetPixel(dc, 8, 8), kBlue);
  // The light grey stays as it was, so the caller's map is used instead of the default one, not on
  // top of it.
  EXPECT_EQ(GetPixel(dc, 0, 0), kGrey);
  SelectObject(dc, old);
  DeleteObject(mapped);
  DeleteDC(dc);
}

// The picture drawn masked on a window, read back by ImageMagick from the captured BMP.
class ImageListCapture : public cctest::ControlTest {};

TEST_F(ImageListCapture, MaskedPictureOverAColouredField) {
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP bmp = Strip({kRed});
  ImageList_AddMasked(il, bmp, kGrey);
  DeleteObject(bmp);
  HDC dc = GetDC(parent_);
  RECT rc{0, 0, 60, 60};
  HBRUSH b = CreateSolidBrush(kField);
  FillRect(dc, &rc, b);
  DeleteObject(b);
  ImageList_Draw(il, 0, dc, 20, 20, ILD_TRANSPARENT);
  ReleaseDC(parent_, dc);
  ImageList_Destroy(il);
  // The picture covers 20 to 35 both ways. The points are its first corner, its centre, its last
  // corner and the first pixel outside, so only the centre is red.
  auto px = cctest::MagickColours(parent_, {{20, 20}, {28, 28}, {35, 35}, {36, 36}}, "imagelist");
  // An empty result means no colours could be read, so the test is skipped, not failed.
  if (px.empty()) GTEST_SKIP() << "ImageMagick not installed";
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], cctest::Hex(kField));
  EXPECT_EQ(px[1], "FF0000");
  EXPECT_EQ(px[2], cctest::Hex(kField));
  EXPECT_EQ(px[3], cctest::Hex(kField));
}

}  // namespace

}  // namespace imagelist_test
