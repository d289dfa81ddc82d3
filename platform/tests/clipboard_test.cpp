// The clipboard: opening and owning, formats put, counted and enumerated, CF_DIB and CF_BITMAP
// made from each other (pixels checked with Pillow), and the edit controls' cut, copy and paste.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "python_oracle.h"
#include "windows.h"

namespace clipboard_test {  // one unity batch may hold several test files

namespace {

int g_destroyed = 0;
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROYCLIPBOARD) ++g_destroyed;
  return DefWindowProcA(h, m, w, l);
}

HGLOBAL Text(const char* s) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, strlen(s) + 1);
  strcpy(static_cast<char*>(GlobalLock(g)), s);
  GlobalUnlock(g);
  return g;
}

std::string ClipText() {
  std::string out;
  if (!OpenClipboard(nullptr)) return "<busy>";
  HGLOBAL g = GetClipboardData(CF_TEXT);
  if (g) out = static_cast<const char*>(GlobalLock(g));
  if (g) GlobalUnlock(g);
  CloseClipboard();
  return out;
}

void PutText(HWND owner, const char* s) {
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_TEXT, Text(s)));
  ASSERT_TRUE(CloseClipboard());
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ClipboardTestOwner";
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, "ClipboardTestOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    g_destroyed = 0;
  }
  void TearDown() override {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    DestroyWindow(owner_);
  }
  HWND owner_ = nullptr;
};

TEST_F(ClipboardTest, OpeningOwningAndFormats) {
  // Closed: nothing may be put, read or enumerated.
  HGLOBAL t = Text("abc");
  EXPECT_EQ(SetClipboardData(CF_TEXT, t), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_FALSE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(owner_));
  // Another thread cannot open it meanwhile.
  std::atomic<int> other{-1};
  std::thread([&] { other = OpenClipboard(nullptr) ? 1 : int(GetLastError()); }).join();
  EXPECT_EQ(other.load(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), owner_);
  EXPECT_EQ(SetClipboardData(CF_TEXT, t), t);
  // A replaced block is freed by the clipboard; a stale handle is refused.
  HGLOBAL t2 = Text("def");
  EXPECT_EQ(SetClipboardData(CF_TEXT, t2), t2);
  EXPECT_EQ(GlobalFlags(t), UINT(GMEM_INVALID_HANDLE));
  EXPECT_EQ(SetClipboardData(CF_HDROP, t), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  HPALETTE pal = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(SetClipboardData(CF_BITMAP, pal), nullptr);  // a palette is no bitmap
  HDC screen = GetDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 4, 3);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bm), bm);
  // Put: text, bitmap; made: the DIB.
  EXPECT_EQ(CountClipboardFormats(), 3);
  std::vector<UINT> formats;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  EXPECT_EQ(formats, (std::vector<UINT>{CF_TEXT, CF_BITMAP, CF_DIB}));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "def");
  GlobalUnlock(t2);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // asked while closed

  // The next owner's EmptyClipboard tells the old one and frees its data.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(GetObjectType(bm), 0u);
  EXPECT_EQ(CountClipboardFormats(), 0);
  // Emptied without a window: there is no owner and nothing can be put.
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  HGLOBAL t3 = Text("x");
  EXPECT_EQ(SetClipboardData(CF_TEXT, t3), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  GlobalFree(t3);
  ASSERT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, FileListsWithShiftJisNames) {
  static const char kList[] = "C:\\写真\\花 1.jpg\0D:\\ｱﾙﾊﾞﾑ\\b.bmp\0";
  DROPFILES head{sizeof(DROPFILES), {0, 0}, FALSE, FALSE};
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof head + sizeof kList);
  auto* p = static_cast<char*>(GlobalLock(g));
  memcpy(p, &head, sizeof head);
  memcpy(p + sizeof head, kList, sizeof kList);  // the literal's own zero ends the list
  GlobalUnlock(g);
  ASSERT_TRUE(OpenClipboard(owner_));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_EQ(SetClipboardData(CF_HDROP, g), g);
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  char name[MAX_PATH];
  DragQueryFileA(drop, 0, name, sizeof name);
  EXPECT_STREQ(name, "C:\\写真\\花 1.jpg");
  DragQueryFileA(drop, 1, name, sizeof name);
  EXPECT_STREQ(name, "D:\\ｱﾙﾊﾞﾑ\\b.bmp");
  ASSERT_TRUE(CloseClipboard());
}

// A packed DIB w x h at `bpp` (BI_RGB, bottom-up, a full colour table for indexed depths) with
// varied pixels.
std::string MakeDib(int bpp, int w, int h) {
  int colours = bpp <= 8 ? 1 << bpp : 0;
  int stride = (w * bpp + 31) / 32 * 4;
  std::string d(40 + 4 * colours + stride * h, '\0');
  BITMAPINFOHEADER hd{};
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = WORD(bpp);
  memcpy(&d[0], &hd, 40);
  for (int i = 0; i < colours; ++i) {
    d[40 + 4 * i] = char(i * 37 + 5);
    d[41 + 4 * i] = char(i * 91 + 11);
    d[42 + 4 * i] = char(255 - i * 13);
  }
  unsigned seed = 7;
  for (size_t i = 40 + 4 * colours; i < d.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    d[i] = char(seed >> 16);
  }
  return d;
}

// The DIB as a BMP file, for Pillow.
std::string AsBmp(const std::string& dib) {
  const auto* hd = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  uint32_t colours =
      hd->biBitCount <= 8 ? (hd->biClrUsed ? hd->biClrUsed : 1u << hd->biBitCount) : 0;
  std::string f(14, '\0');
  uint32_t size = uint32_t(14 + dib.size()), off = 14 + 40 + 4 * colours;
  f[0] = 'B';
  f[1] = 'M';
  memcpy(&f[2], &size, 4);
  memcpy(&f[10], &off, 4);
  return f + dib;
}

std::string BlockBytes(HGLOBAL g) {
  std::string s(static_cast<const char*>(GlobalLock(g)), GlobalSize(g));
  GlobalUnlock(g);
  return s;
}

// The bitmap's pixels as top-down RGB bytes.
std::string BitmapRgb(HBITMAP bm) {
  BITMAP b{};
  GetObjectA(bm, sizeof b, &b);
  BITMAPINFO bmi{};
  bmi.bmiHeader = {40, b.bmWidth, -b.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> px(size_t(b.bmWidth) * b.bmHeight);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, bm, 0, UINT(b.bmHeight), px.data(), &bmi, DIB_RGB_COLORS), b.bmHeight);
  ReleaseDC(nullptr, dc);
  std::string rgb;
  for (uint32_t p : px) rgb += {char(p >> 16), char(p >> 8), char(p)};
  return rgb;
}

TEST_F(ClipboardTest, DibAndBitmapMadeFromEachOtherKeepEveryPixel) {
  const int depths[] = {1, 4, 8, 16, 24, 32};
  std::vector<std::string> inputs;  // per depth: the source, the made DIB
  std::vector<std::string> fromBitmap;
  for (int bpp : depths) {
    std::string dib = MakeDib(bpp, 13, 7);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    memcpy(GlobalLock(g), dib.data(), dib.size());
    GlobalUnlock(g);
    // CF_DIB put, CF_BITMAP made.
    ASSERT_TRUE(OpenClipboard(owner_));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_DIB, g));
    HBITMAP made = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(made, nullptr) << bpp;
    fromBitmap.push_back(BitmapRgb(made));
    // CF_BITMAP put, CF_DIB made.
    HDC dc = GetDC(nullptr);
    HBITMAP bm = CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), CBM_INIT,
                                dib.data() + 40 + (bpp <= 8 ? 4 << bpp : 0),
                                reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, bm));
    HGLOBAL back = GetClipboardData(CF_DIB);
    ASSERT_NE(back, nullptr) << bpp;
    inputs.push_back(AsBmp(dib));
    inputs.push_back(AsBmp(BlockBytes(back)));
    ASSERT_TRUE(CloseClipboard());
  }
  std::vector<std::optional<std::string>> rgb;
  if (!suitetest::PythonTable("import io\nfrom PIL import Image\n"
                              "def answer(d): return Image.open(io.BytesIO(d)).convert('RGB')"
                              ".tobytes()",
                              inputs, &rgb))
    GTEST_SKIP() << "python3 with Pillow not available";
  // Pillow widens 5-bit fields by v * 255 / 31 and the layer by repeating their high bits:
  // 16-bit pixels are compared in their own 5 bits.
  auto fields = [](std::string s, int bpp) {
    if (bpp == 16)
      for (char& c : s) c = char(uint8_t(c) >> 3);
    return s;
  };
  for (size_t i = 0; i < std::size(depths); ++i) {
    ASSERT_TRUE(rgb[2 * i] && rgb[2 * i + 1]) << depths[i];
    std::string source = fields(*rgb[2 * i], depths[i]);
    EXPECT_EQ(source, fields(fromBitmap[i], depths[i]))
        << "CF_BITMAP from a " << depths[i] << "-bit CF_DIB";
    EXPECT_EQ(source, fields(*rgb[2 * i + 1], depths[i]))
        << "CF_DIB from a " << depths[i] << "-bit bitmap";
  }
}

TEST_F(ClipboardTest, EditCutCopyPasteAndClear) {
  auto make = [&](DWORD style, const char* text) {
    HWND e = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 20, owner_,
                             nullptr, nullptr, nullptr);
    SendMessageA(e, EM_SETSEL, 1, 4);
    return e;
  };
  auto text = [](HWND e) {
    char buf[64] = "";
    GetWindowTextA(e, buf, sizeof buf);
    return std::string(buf);
  };
  HWND e = make(0, "abcdef");
  SendMessageA(e, WM_COPY, 0, 0);
  EXPECT_EQ(ClipText(), "bcd");
  EXPECT_EQ(text(e), "abcdef");
  SendMessageA(e, WM_CUT, 0, 0);
  EXPECT_EQ(text(e), "aef");
  SendMessageA(e, WM_PASTE, 0, 0);
  SendMessageA(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), "abcdbcdef");
  SendMessageA(e, EM_SETSEL, 0, 2);
  SendMessageA(e, WM_CLEAR, 0, 0);
  EXPECT_EQ(text(e), "cdbcdef");
  EXPECT_EQ(ClipText(), "bcd");  // clearing leaves the clipboard alone

  // The keys: Ctrl+X/C/V arrive as characters, Shift+Insert and Shift+Delete as keys.
  SendMessageA(e, EM_SETSEL, 0, 1);
  SendMessageA(e, WM_CHAR, 0x18, 0);  // Ctrl+X
  EXPECT_EQ(ClipText(), "c");
  EXPECT_EQ(text(e), "dbcdef");
  SendMessageA(e, EM_SETSEL, 6, 6);
  SendMessageA(e, WM_CHAR, 0x16, 0);  // Ctrl+V
  EXPECT_EQ(text(e), "dbcdefc");
  SendMessageA(e, EM_SETSEL, 0, 2);
  SendMessageA(e, WM_CHAR, 0x03, 0);  // Ctrl+C
  EXPECT_EQ(ClipText(), "db");
  SetForegroundWindow(owner_);
  SetFocus(e);
  auto keys = [](std::initializer_list<BYTE> down) {
    for (BYTE vk : down) PfInjectKey(vk, TRUE, 0);
    for (auto it = std::rbegin(down); it != std::rend(down); ++it) PfInjectKey(*it, FALSE, 0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  };
  SendMessageA(e, EM_SETSEL, 7, 7);
  keys({VK_SHIFT, VK_INSERT});
  EXPECT_EQ(text(e), "dbcdefcdb");
  SendMessageA(e, EM_SETSEL, 0, 3);
  keys({VK_SHIFT, VK_DELETE});
  EXPECT_EQ(text(e), "defcdb");
  EXPECT_EQ(ClipText(), "dbc");
  SendMessageA(e, EM_SETSEL, 0, 1);
  keys({VK_CONTROL, VK_INSERT});
  EXPECT_EQ(ClipText(), "d");
  DestroyWindow(e);

  // Password edits give nothing (a cut leaves the text), read-only ones take nothing, the
  // limit holds on paste and a single line takes the first line only.
  HWND pw = make(ES_PASSWORD, "secret");
  SendMessageA(pw, WM_COPY, 0, 0);
  SendMessageA(pw, WM_CUT, 0, 0);
  EXPECT_EQ(ClipText(), "d");
  EXPECT_EQ(text(pw), "secret");
  HWND ro = make(ES_READONLY, "fixed");
  SendMessageA(ro, WM_COPY, 0, 0);
  EXPECT_EQ(ClipText(), "ixe");
  SendMessageA(ro, WM_CUT, 0, 0);
  SendMessageA(ro, WM_PASTE, 0, 0);
  EXPECT_EQ(text(ro), "fixed");
  PutText(owner_, "１２３456\r\nnext");
  HWND lim = make(0, "ab");
  SendMessageA(lim, EM_LIMITTEXT, 7, 0);
  SendMessageA(lim, EM_SETSEL, 2, 2);
  SendMessageA(lim, WM_PASTE, 0, 0);
  EXPECT_EQ(text(lim), "ab１２");  // cut at a character boundary
  HWND one = make(0, "");
  SendMessageA(one, WM_PASTE, 0, 0);
  EXPECT_EQ(text(one), "１２３456");
  HWND multi = make(ES_MULTILINE, "");
  SendMessageA(multi, WM_PASTE, 0, 0);
  EXPECT_EQ(text(multi), "１２３456\r\nnext");
  for (HWND w : {pw, ro, lim, one, multi}) DestroyWindow(w);

  // The combo box hands the messages to its edit field.
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 0, 0, 200,
                               100, owner_, nullptr, nullptr, nullptr);
  PutText(owner_, "pasted");
  SendMessageA(combo, WM_PASTE, 0, 0);
  EXPECT_EQ(text(combo), "pasted");
  SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, 3));
  SendMessageA(combo, WM_CUT, 0, 0);
  EXPECT_EQ(ClipText(), "pas");
  EXPECT_EQ(text(combo), "ted");
  DestroyWindow(combo);
}

}  // namespace

}  // namespace clipboard_test
