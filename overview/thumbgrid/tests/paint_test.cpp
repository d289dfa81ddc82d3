// Painting the view, checked against an independent composition: a Pillow script lays out the
// same frame bitmaps and ImageMagick-made thumbnails by the grid's formulas, and the captured
// window must match it pixel for pixel.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "item_model.h"
#include "paint.h"
#include "paint_fixture.h"
#include "scratch_folder.h"
#include "python_oracle.h"

namespace paint_test {  // one unity batch may hold several test files

namespace {

// Compares what the control paints with a picture composed separately by a Python script from the
// same inputs. RunCase fills a model with generated thumbnails, paints and captures the window,
// then passes the control's own layout values, colours and selection to the script as JSON and
// compares both RGB byte strings. The script places each cell by column and row, centres or fits
// its thumbnail, draws the selection frame and clips to the view inside the margins. The other
// tests cover focus drawing, item ranges, huge item counts and a palette display.
const char kOracle[] = R"PY(
import json
from PIL import Image, ImageDraw

def answer(data):
    p = json.loads(data)
    W, H = p['client']
    img = Image.new('RGB', (W, H), tuple(p['back']))
    ml, mt, mr, mb = p['margins']
    view = (ml, mt, W - mr, H - mb)
    fw, fh = p['frameSize']
    L, T, R, B = p['imageRect']
    px, py = p['pitch']
    n = p['perLine']
    frame = Image.open(p['frame']).convert('RGB') if p['frame'] else None
    for i, thumb in enumerate(p['thumbs']):
        c, r = i % n, i // n
        cell = frame.crop((0, 0, fw, fh)) if frame else Image.new('RGB', (fw, fh), tuple(p['cellColor']))
        t = Image.open(thumb).convert('RGB')
        aw, ah = R - L, B - T
        w, h = t.size
        if p['fit']:
            if w * ah > h * aw:
                w, h = aw, h * aw // w
            else:
                w, h = w * ah // h, ah
            t = t.resize((w, h), Image.NEAREST)
        x = L + int((aw - w) * 0.5)
        y = T + int((ah - h) * 0.5)
        il, it, ir, ib = L + (L == 0), T + (T == 0), R - (R == fw), B - (B == fh)
        clip = (max(x, il), max(y, it), min(x + w, ir), min(y + h, ib))
        if clip[2] > clip[0] and clip[3] > clip[1]:
            cell.paste(t.crop((clip[0] - x, clip[1] - y, clip[2] - x, clip[3] - y)), clip[:2])
        if i in p['selected']:
            sw = max(p['selWidth'], 1)
            rl, rt = max(L - sw, 1), max(T - sw, 1)
            rr, rb = min(R + sw, fw - 1), min(B + sw, fh - 1)
            d = ImageDraw.Draw(cell)
            for k in range(sw):
                if rr - k - 1 < rl + k or rb - k - 1 < rt + k:
                    break
                d.rectangle((rl + k, rt + k, rr - k - 1, rb - k - 1), outline=tuple(p['selColor']))
        X, Y = ml + c * px, mt + r * py
        vis = (max(X, view[0]), max(Y, view[1]), min(X + fw, view[2]), min(Y + fh, view[3]))
        if vis[2] > vis[0] and vis[3] > vis[1]:
            img.paste(cell.crop((vis[0] - X, vis[1] - Y, vis[2] - X, vis[3] - Y)), vis[:2])
    return img.tobytes()
)PY";

LRESULT Send(HWND hwnd, UINT msg, WPARAM w, LPARAM l = 0) { return kqSendMsg(hwnd, msg, w, l); }

// Formats a colour as a JSON array, so RGB(255, 0, 128) becomes [255,0,128], which the script
// turns into a tuple.
std::string Rgb(COLORREF c) {
  return "[" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
         std::to_string(GetBValue(c)) + "]";
}

// The client area as captured, top-down RGB bytes.
std::string Capture(HWND hwnd, int* width, int* height) {
  // The capture is a global memory block holding a bitmap header and its bits; it is released
  // below, once the pixels are copied out.
  HGLOBAL g = PfCaptureWindow(hwnd, TRUE);
  if (!g) return {};
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(g));
  *width = h->biWidth;
  *height = std::abs(h->biHeight);
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes, and (9 + 3) & ~3
  // gives 12.
  const int bpp = h->biBitCount / 8, stride = (*width * bpp + 3) & ~3;
  // The bits are taken to follow the header directly, which fits 24-bit or 32-bit data without
  // masks or a colour table.
  const BYTE* bits = reinterpret_cast<const BYTE*>(h) + h->biSize;
  std::string out;
  for (int y = 0; y < *height; ++y) {
    // A positive biHeight means the bottom row is stored first, so with 300 rows output row 0 is
    // read from stored row 299.
    const BYTE* row = bits + static_cast<size_t>(h->biHeight > 0 ? *height - 1 - y : y) * stride;
    for (int x = 0; x < *width; ++x) {
      // Stored pixels are in blue, green, red order; they are turned round to match the script's
      // RGB bytes.
      out += static_cast<char>(row[bpp * x + 2]);
      out += static_cast<char>(row[bpp * x + 1]);
      out += static_cast<char>(row[bpp * x]);
    }
  }
  GlobalUnlock(g);
  GlobalFree(g);
  return out;
}

void Paint(HWND hwnd) {
  // Painting through GetDC needs neither a message loop nor an invalid region, so the whole view
  // is up to date when the call returns.
  HDC dc = GetDC(hwnd);
  kqImageOV_Paint(hwnd, dc, nullptr);
  ReleaseDC(hwnd, dc);
}

// Writes the built-in frame picture (a packed DIB resource) as a BMP file.
bool WriteFrameResource(int id, const std::string& file) {
  HRSRC found = FindResourceA(ThumbgridModule(), MAKEINTRESOURCE(id), RT_BITMAP);
  if (!found) return false;
  const DWORD size = SizeofResource(ThumbgridModule(), found);
  const BYTE* dib = static_cast<const BYTE*>(LockResource(LoadResource(ThumbgridModule(), found)));
  BYTE head[14] = {'B', 'M'};
  // The pixel offset counts the 14-byte file header and a 40-byte info header, so it suits a
  // picture without a colour table.
  const DWORD total = size + 14, offset = 14 + 40;
  // The size field sits at the unaligned offset 2, hence the byte copy. The reserved bytes stay
  // zero from the initializer.
  memcpy(head + 2, &total, 4);
  memcpy(head + 10, &offset, 4);
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(head, 1, 14, f) == 14 && std::fwrite(dib, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool Magick(const std::string& args) {
  // The arguments go through the shell as they are, so paths must hold no spaces. A missing
  // program gives a non-zero status and thus false.
  return std::system(("convert " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Puts the picture of a BMP file into the control's stream as item `index`'s stored image.
bool StoreThumb(OverviewControl* c, HWND hwnd, int index, const std::string& file) {
  HANDLE h =
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  const int r = DIB_ReadFile(nullptr, mf, IMGTYPE_BITMAP, 0, 0, nullptr, nullptr, &header, &bits);
  // The wrapper goes before the handle it reads from. The decoded header and bits are memory of
  // their own and stay usable until DIB_Free.
  kqFreeFileMem(mf);
  CloseHandle(h);
  if (r <= 0) return false;
  INT size = 0, offset = 0;
  const int written =
      WriteItemImageToStream(hwnd, c->streamFile, IMGTYPE_BITMAP, 1, header, bits, &size, &offset);
  DIB_Free(header, bits);
  OverviewItem* item = c->items[index];
  // Offset and size are all the item keeps of its picture; a later paint finds the image in the
  // stream through them.
  item->storedOffset = static_cast<DWORD>(offset);
  item->storedSize = static_cast<DWORD>(size);
  // Drops a thumbnail already loaded and marks the cell as outdated, so that the next paint takes
  // the new picture from the stream.
  Send(hwnd, OVM_FREEITEMTHUMB, index);
  MarkStale(item);
  return written == 1;
}

// One comparison run. Without the built-in frame the cells are plain colour with an image area set
// in RunCase. With fit, the pictures are made at four times the listed size, so the control has to
// scale them. At least two sizes are needed, because item 1 gets selected.
struct PaintCase {
  const char* name;
  bool builtInFrame;
  bool fit;
  std::vector<std::string> sizes;  // ImageMagick sizes of the thumbnails
};

// Assertions and skips inside RunCase return from RunCase alone, so a test should do nothing after
// it that depends on its success.
class OverviewPaint : public ::testing::Test {
 protected:
  void RunCase(const PaintCase& k) {
    pftest::ScratchFolder folder("ovpaint");
    const int count = static_cast<int>(k.sizes.size());
    ovtest::ItemModel model(count, 1, true, IMGTYPE_JPEG, WS_POPUP | WS_VISIBLE, nullptr, 400, 300);
    OverviewControl* c = model.control();
    HWND hwnd = model.window();
    // StoreThumb writes BMP data, while the model was created for JPEG, so the stored type is
    // changed to match.
    c->storedImageType = IMGTYPE_BITMAP;
    std::string frameFile;
    if (k.builtInFrame) {
      frameFile = folder.L("frame.bmp");
      ASSERT_TRUE(WriteFrameResource(256, frameFile));
    } else {
      // A cell of 100 by 130 whose image area of 100 by 100 touches the left and right edges but
      // leaves 10 pixels above and 20 below.
      FramePicture none{FRAMEPICTURE_SIZE, 2, 0, nullptr, 100, 130, {0, 10, 100, 110}};
      ASSERT_EQ(Send(hwnd, OVM_SETFRAMEPICTURE, 0, reinterpret_cast<LPARAM>(&none)), 1);
    }
    if (k.fit) Send(hwnd, OVM_SETVIEWFLAGS, 0xC0);
    std::string thumbs = "[";
    for (int i = 0; i < count; ++i) {
      const std::string file = folder.L("thumb" + std::to_string(i) + ".bmp");
      // TrueColor keeps the files at 24 bits instead of letting few colours shrink them to a
      // palette. The irregular plasma picture makes a wrongly chosen source pixel visible after
      // scaling.
      const std::string make =
          k.fit ? "-size " + k.sizes[i] + " plasma:fractal -scale 400% -type TrueColor BMP3:"
                : "-size " + k.sizes[i] + " gradient:red-navy -type TrueColor BMP3:";
      if (!Magick(make + file)) GTEST_SKIP() << "ImageMagick is not available";
      ASSERT_TRUE(StoreThumb(c, hwnd, i, file));
      thumbs += (i ? ",\"" : "\"") + file + "\"";
    }
    thumbs += "]";
    // The same two indices are written to the JSON below; with seven thumbnails they are 1 and 6.
    c->items[1]->selected = c->items[count - 1]->selected = 1;
    Paint(hwnd);
    int width = 0, height = 0;
    const std::string captured = Capture(hwnd, &width, &height);
    RECT client{};
    GetClientRect(hwnd, &client);  // less the scroll bars the layout needs
    ASSERT_EQ(width, client.right);
    ASSERT_EQ(height, client.bottom);

    RECT margins{};
    Send(hwnd, OVM_GETMARGINS, 0, reinterpret_cast<LPARAM>(&margins));
    INT gap[2] = {};
    Send(hwnd, OVM_GETCELLGAP, 0, reinterpret_cast<LPARAM>(gap));
    const RECT& ir = c->frameImageRect;
    // The pitch is frame size plus gap, so item i stands at margin + column * pitch. With 3 items
    // per line, item 4 is in column 1 of row 1. A null frame makes the script fill the cell with
    // cellColor.
    const std::string json =
        "{\"client\":[" + std::to_string(width) + "," + std::to_string(height) +
        "],\"back\":" + Rgb(c->backColor) + ",\"margins\":[" + std::to_string(margins.left) + "," +
        std::to_string(margins.top) + "," + std::to_string(margins.right) + "," +
        std::to_string(margins.bottom) + "],\"frameSize\":[" + std::to_string(c->frameWidth) + "," +
        std::to_string(c->frameHeight) + "],\"imageRect\":[" + std::to_string(ir.left) + "," +
        std::to_string(ir.top) + "," + std::to_string(ir.right) + "," + std::to_string(ir.bottom) +
        "],\"pitch\":[" + std::to_string(c->frameWidth + gap[0]) + "," +
        std::to_string(c->frameHeight + gap[1]) +
        "],\"perLine\":" + std::to_string(Send(hwnd, OVM_GETITEMSPERLINE, 0)) +
        ",\"frame\":" + (frameFile.empty() ? "null" : "\"" + frameFile + "\"") +
        ",\"cellColor\":" + Rgb(c->cellColor) + ",\"fit\":" + (k.fit ? "true" : "false") +
        ",\"thumbs\":" + thumbs + ",\"selected\":[1," + std::to_string(count - 1) +
        "],\"selWidth\":" + std::to_string(c->selFrameWidth) +
        ",\"selColor\":" + Rgb(c->selFrameColor) + "}";
    std::vector<std::optional<std::string>> answers;
    if (!suitetest::PythonTable(kOracle, {json}, &answers)) GTEST_SKIP() << "no Pillow";
    ASSERT_TRUE(answers[0].has_value());
    const std::string& expected = *answers[0];
    // The loop below indexes both strings with one counter, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(expected.size(), captured.size());
    int differences = 0, first = -1;
    // Differences are counted in bytes, but first is a pixel number: byte 1205 belongs to pixel
    // 401, which in a window 400 wide is (1, 1).
    for (size_t i = 0; i < expected.size(); ++i)
      if (expected[i] != captured[i] && differences++ == 0) first = static_cast<int>(i / 3);
    EXPECT_EQ(differences, 0) << k.name << ": first at (" << first % width << ", " << first / width
                              << ")";
  }
};

TEST_F(OverviewPaint, BuiltInFramesWithThumbnailsAtTheirOwnSize) {
  // Odd sizes test the rounding of the centring: in an area 100 wide, a width of 41 leaves 59, and
  // half of that is cut to 29. The one-pixel and strip pictures test the extremes.
  RunCase({"natural", true, false, {"90x60", "60x90", "90x90", "41x33", "1x1", "90x2", "7x90"}});
}

TEST_F(OverviewPaint, ThumbnailsFittedIntoAnImageAreaThatTouchesTheFrame) {
  // After enlargement the pictures are 400x300, 100x200 and 200x100. In the 100 by 100 area they
  // must become 100x75, 50x100 and 100x50. Since the area touches both sides of the frame, the
  // script also keeps the outermost column on each side free of the picture.
  RunCase({"fit", false, true, {"100x75", "25x50", "50x25"}});
}

// The focus rectangle is drawn by inversion: drawing the cell with and then without the
// focus restores its pixels.
TEST(OverviewPaintFocus, FocusDrawnTwiceRestoresTheCell) {
  ovtest::ItemModel model(4, 2, true, IMGTYPE_JPEG, WS_POPUP | WS_VISIBLE, nullptr, 400, 300);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  Paint(hwnd);
  int offset[2] = {};
  HDC cache =
      reinterpret_cast<HDC>(Send(hwnd, OVM_GETCELLBITMAP, 2, reinterpret_cast<LPARAM>(offset)));
  ASSERT_NE(cache, nullptr);
  // Reads the cell from the cache bitmap, not from the window, at the offset fetched once above;
  // the cell has to keep its place there between the draws.
  auto pixels = [&] {
    std::vector<COLORREF> p;
    for (int y = 0; y < c->frameHeight; ++y)
      for (int x = 0; x < c->frameWidth; ++x)
        p.push_back(GetPixel(cache, offset[0] + x, offset[1] + y));
    return p;
  };
  const std::vector<COLORREF> before = pixels();
  c->focusItem = 2;
  SetFocus(hwnd);
  ASSERT_EQ(GetFocus(), hwnd);
  EXPECT_EQ(Send(hwnd, OVM_DRAWITEM, 2, 1), 1);
  EXPECT_EQ(FocusShown(c->items[2]), 1);
  // Without this check a focus rectangle that is never drawn would pass the final comparison too.
  EXPECT_NE(pixels(), before);
  // focusItem stays 2; losing the keyboard focus is enough for the next draw to take the rectangle
  // away.
  SetFocus(nullptr);
  EXPECT_EQ(Send(hwnd, OVM_DRAWITEM, 2, 1), 1);
  EXPECT_EQ(FocusShown(c->items[2]), 0);
  EXPECT_EQ(pixels(), before);
}

TEST(OverviewPaintEdges, BatchesItemsBeingBuiltAndEmptyViews) {
  ovtest::ItemModel model(6, 2, true, IMGTYPE_JPEG, WS_POPUP | WS_VISIBLE, nullptr, 400, 300);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  Paint(hwnd);
  EXPECT_EQ(Send(hwnd, OVM_DRAWITEM, 6, 3), 0);  // beyond the items
  EXPECT_EQ(Send(hwnd, OVM_DRAWITEM, 0, 0), 0);  // no cells
  for (int i = 0; i < 6; ++i) MarkStale(c->items[i]);
  EXPECT_EQ(Send(hwnd, OVM_DRAWITEM, static_cast<WPARAM>(-4), 6), 1);  // starts at 0
  // The item being built keeps its progress display: only its frame is drawn.
  const int held = c->keptCount;
  Send(hwnd, OVM_FREEITEMTHUMB, 1);
  MarkStale(c->items[1]);
  c->progressItem = 1;
  EXPECT_EQ(Send(hwnd, OVM_DRAWITEM, 1, 1), 1);
  EXPECT_EQ(c->items[1]->thumb, nullptr);
  c->progressItem = -1;
  EXPECT_EQ(c->keptCount, held - 1);
  // With style 0x1000 nothing is painted at all.
  ovpainttest::Control hidden(OVS_NOPAINT | WS_VISIBLE, 100, 80);
  HDC dc = GetDC(hidden.hwnd);
  EXPECT_EQ(kqImageOV_Paint(hidden.hwnd, dc, nullptr), 0);
  ReleaseDC(hidden.hwnd, dc);
}

// One-pixel frames over 100,000 items: the cache takes one shared bitmap and painting stays
// inside every buffer.
TEST(OverviewPaintEdges, OnePixelFramesOverManyItems) {
  ovtest::ItemModel model(100000, 10, true, IMGTYPE_JPEG, WS_POPUP | WS_VISIBLE, nullptr, 400, 300);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  // With cells of one pixel and no gap, a client area of 400 by 300 has room for up to 120,000
  // cells, less margins and scroll bars.
  FramePicture none{FRAMEPICTURE_SIZE, 2, 0, nullptr, 1, 1, {0, 0, 1, 1}};
  ASSERT_EQ(Send(hwnd, OVM_SETFRAMEPICTURE, 0, reinterpret_cast<LPARAM>(&none)), 1);
  const INT gap[2] = {0, 0};
  ASSERT_EQ(Send(hwnd, OVM_SETCELLGAP, 0, reinterpret_cast<LPARAM>(gap)), 1);
  Paint(hwnd);
  EXPECT_EQ(c->cellCache.oneBitmap, 1);
  EXPECT_GT(c->visibleCount, 0);
}

// On a 256-colour display every painted pixel is a colour of the cube or a static colour.
TEST(OverviewPaintPalette, PaletteDisplayShowsOnlyCubeAndStaticColours) {
  // The depth is switched before the window is created, and the inner block destroys the model
  // before it is switched back. The checks inside are EXPECTs, so a failure still reaches that
  // last call.
  ASSERT_TRUE(PfSetScreen(1024, 768, 8, TRUE));
  {
    ovtest::ItemModel model(8, 4, true, IMGTYPE_JPEG, WS_POPUP | WS_VISIBLE, nullptr, 400, 300);
    OverviewControl* c = model.control();
    HWND hwnd = model.window();
    EXPECT_EQ(c->displayDepth, 8);
    c->items[2]->selected = 1;
    Paint(hwnd);
    int width = 0, height = 0;
    const std::string captured = Capture(hwnd, &width, &height);
    PALETTEENTRY system[256] = {};
    HDC dc = GetDC(nullptr);
    const UINT n = GetSystemPaletteEntries(dc, 0, 256, system);
    ReleaseDC(nullptr, dc);
    std::set<COLORREF> allowed;
    // Six levels in steps of 51, from 0 to 255, for each channel give 216 colours.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) allowed.insert(RGB(51 * r, 51 * g, 51 * b));
    // The static colours are the first ten and the last ten entries of the system palette.
    for (UINT i = 0; i < n && i < 256; ++i)
      if (i < 10 || i >= 246)
        allowed.insert(RGB(system[i].peRed, system[i].peGreen, system[i].peBlue));
    int outside = 0;
    for (size_t i = 0; i + 2 < captured.size(); i += 3) {
      const COLORREF p = RGB(static_cast<BYTE>(captured[i]), static_cast<BYTE>(captured[i + 1]),
                             static_cast<BYTE>(captured[i + 2]));
      if (!allowed.count(p)) ++outside;
    }
    EXPECT_EQ(outside, 0);
  }
  PfSetScreen(1024, 768, 24, FALSE);
}

}  // namespace

}  // namespace paint_test
