// The designed panel on a 256-colour display: every picture reduced to the 216 colours of the
// shared palette and composed by index. A Pillow script reduces the same GIFs by the colour
// colour-cube diffusion, lays them out from the same strings, and ImageMagick compares its
// picture with the panel's buffer and with what the panel painted.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "child_process.h"
#include "python_oracle.h"
#include "shelf.h"
#include "shelf_test_support.h"

namespace panel256_test {  // one unity batch may hold several test files

namespace {

using shelftest::Point;
using shelftest::Resource;

// A DIB with its colour table as a BMP file.
void WriteBmp(const std::string& path, const DibImage& image) {
  const BITMAPINFOHEADER* h = image.header;
  const DWORD table = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : 1u << h->biBitCount) : 0;
  const DWORD stride = (h->biWidth * h->biBitCount + 31) / 32 * 4;
  const DWORD head = h->biSize + table * 4, bits = stride * std::abs(h->biHeight);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + head;
  file.bfSize = file.bfOffBits + bits;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(h), head);
  out.write(reinterpret_cast<const char*>(image.bits), bits);
}

// The oracle: the pictures reduced as the colour cube's error diffusion works (6 levels a
// channel, serpentine rows, errors in sixteenths), composed by index (the title where its mask's
// colour is not black), drawn in the cube's palette from white to black; answers ImageMagick's
// count of differing pixels against each file named after the plan.
const char kOracle[] =
    "import io, subprocess\n"
    "from PIL import Image\n"
    "LEVEL = [(j * 255 + 2) // 5 for j in range(6)]\n"
    "BOUND = [((2 * j + 1) * 255 + 5) // 10 for j in range(6)]\n"
    "INDEX = [min(j for j in range(6) if v <= BOUND[j]) for v in range(256)]\n"
    "def reduce(picture):\n"
    "  w, h = picture.size\n"
    "  channels = [picture.getchannel(c).tobytes() for c in range(3)]\n"
    "  errors = [[0] * (w + 2) for _ in range(3)]\n"
    "  rows = []\n"
    "  for y in range(h):\n"
    "    odd = y % 2 == 1\n"
    "    d = -1 if odd else 1\n"
    "    codes = [0] * w\n"
    "    for c, block in zip(range(3), (36, 6, 1)):\n"
    "      err, values = errors[c], channels[c]\n"
    "      at = w + 1 if odd else 0\n"
    "      x = w - 1 if odd else 0\n"
    "      cur = below = behind = 0\n"
    "      for _ in range(w):\n"
    "        v = min(255, max(0, ((cur + err[at + d] + 8) >> 4) + values[y * w + x]))\n"
    "        j = INDEX[v]\n"
    "        codes[x] += j * block\n"
    "        v -= LEVEL[j]\n"
    "        err[at] = behind + 3 * v\n"
    "        behind = below + 5 * v\n"
    "        below = v\n"
    "        cur = 7 * v\n"
    "        at += d\n"
    "        x += d\n"
    "      err[at] = behind\n"
    "    rows.append([215 - e for e in codes])\n"
    "  return rows\n"
    "def answer(data):\n"
    "  head, rest = data.split(b'\\n\\n', 1)\n"
    "  lines = head.decode().split('\\n')\n"
    "  w, h = map(int, lines[0].split())\n"
    "  files = lines[1].split('|')\n"
    "  pieces = []\n"
    "  while rest:\n"
    "    n, rest = rest.split(b'\\n', 1)\n"
    "    pieces.append(reduce(Image.open(io.BytesIO(rest[:int(n)])).convert('RGB')))\n"
    "    rest = rest[int(n):]\n"
    "  canvas = bytearray(w * h)\n"
    "  for line in lines[2:]:\n"
    "    i, x, y, m = line.split()\n"
    "    picture, x, y = pieces[int(i)], int(x), int(y)\n"
    "    mask = None if m == '-' else pieces[int(m)]\n"
    "    for row, indices in enumerate(picture):\n"
    "      if not 0 <= y + row < h: continue\n"
    "      for col, index in enumerate(indices):\n"
    "        if not 0 <= x + col < w: continue\n"
    "        if mask is not None and mask[row][col] == 215: continue\n"
    "        canvas[(y + row) * w + x + col] = index\n"
    "  palette = []\n"
    "  for k in range(256):\n"
    "    e = 215 - k\n"
    "    palette += [LEVEL[e // 36], LEVEL[e // 6 % 6], LEVEL[e % 6]] if e >= 0 else [0, 0, 0]\n"
    "  expected = Image.frombytes('P', (w, h), bytes(canvas))\n"
    "  expected.putpalette(palette)\n"
    "  expected.convert('RGB').save(files[0])\n"
    "  counts = []\n"
    "  for name in files[1:]:\n"
    "    run = subprocess.run(['compare', '-metric', 'AE', files[0], name, 'null:'],\n"
    "                         capture_output=True, text=True)\n"
    "    counts.append(str(int(float(run.stderr.split()[0]))))\n"
    "  return ' '.join(counts).encode()\n";

class ShelfPanel256 : public ::testing::Test {
 protected:
  void SetUp() override {
    PfGetScreen(&screen_);
    ASSERT_TRUE(PfSetScreen(1024, 768, 8, TRUE));
    g_shelf.instance = GetModuleHandleA(nullptr);
    WNDCLASSA info{};
    ASSERT_TRUE(ShelfRegisterClasses(g_shelf.instance) ||
                GetClassInfoA(g_shelf.instance, SHELFMENU_CLASS, &info));
    owner_ = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 500,
                             nullptr, nullptr, nullptr, nullptr);
    panel_ = CreateWindowExA(0, SHELFMENU_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 370, owner_,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
    ASSERT_NE(panel_, nullptr);
    palette_ = IPI_GetPalette();
    ASSERT_NE(palette_, nullptr);
    SendMessageA(panel_, PSM_SETPALETTE, 0, reinterpret_cast<LPARAM>(palette_));
    ASSERT_EQ(
        SendMessageA(panel_, PSM_SETDESIGNSET, 0, reinterpret_cast<LPARAM>("shelfskinlarge.dll")),
        1);
    SendMessageA(panel_, WM_ACTIVATE, WA_ACTIVE, 0);
  }
  void TearDown() override {
    if (owner_) DestroyWindow(owner_);
    if (palette_) IPI_ReleasePalette();
    PfSetScreen(screen_.width, screen_.height, screen_.bitsPerPixel, screen_.paletteDisplay);
  }

  PfScreenInfo screen_{};
  HWND owner_ = nullptr, panel_ = nullptr;
  HPALETTE palette_ = nullptr;
};

TEST_F(ShelfPanel256, CompositionByIndexEqualsPillowsFromTheSameGifsAndStrings) {
  // Album type 1, no selection (the owner answers 0), the title of button 3 shown.
  SendMessageA(panel_, PSM_SETALBUMTYPE, 1, 0);
  POINT over{100, 150};
  ClientToScreen(panel_, &over);
  SetCursorPos(over.x, over.y);
  SendMessageA(panel_, WM_TIMER, 1, 0);
  SendMessageA(panel_, PSM_PREPARE, 0, 0);
  ASSERT_EQ(SendMessageA(panel_, PSM_COMPOSE, 0, 0), 1);
  const DibImage* buffer = ShelfPanelBuffer(panel_);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->header->biBitCount, 8);
  ASSERT_EQ(buffer->header->biWidth, 800);
  ASSERT_EQ(std::abs(buffer->header->biHeight), 370);

  // The buffer and the painted panel as files for ImageMagick.
  const std::string folder = pftest::TestDataFolder();
  const std::string expected = folder + "/expected256.png", composed = folder + "/buffer256.bmp",
                    painted = folder + "/painted256.bmp";
  WriteBmp(composed, *buffer);
  InvalidateRect(panel_, nullptr, FALSE);
  UpdateWindow(panel_);
  HGLOBAL shot = PfCaptureWindow(panel_, TRUE);
  ASSERT_NE(shot, nullptr);
  char suitePath[MAX_PATH] = "";
  PfFromLinuxPath(painted.c_str(), suitePath, sizeof suitePath);
  ASSERT_TRUE(PfWriteDibFile(suitePath, shot));
  GlobalFree(shot);

  HMODULE set = LoadLibraryA("shelfskinlarge");
  ASSERT_NE(set, nullptr);
  // The layers as in 24 bits: background, every button's face for this state, the title of
  // button 3 through its mask at its point, its caption at the point plus the caption's offset.
  std::string plan = "800 370\n" + expected + "|" + composed + "|" + painted + "\n";
  std::vector<std::string> pieces;
  auto layer = [&](int id, POINT at, int mask) {
    plan += std::to_string(pieces.size()) + " " + std::to_string(at.x) + " " +
            std::to_string(at.y) + " " + (mask ? std::to_string(pieces.size() + 1) : "-") + "\n";
    pieces.push_back(Resource(set, id));
    if (mask) pieces.push_back(Resource(set, mask));
  };
  layer(16, POINT{0, 0}, 0);
  for (int face : {2, 0x103, 4, 0x405, 0x406, 0x407, 8, 41, 42}) layer(face, Point(set, face), 0);
  const POINT title = Point(set, 0x1003), caption = Point(set, 0x803);
  layer(0x1000, title, 0x1200);
  layer(0x803, POINT{title.x + caption.x, title.y + caption.y}, 0);
  plan.pop_back();  // the plan ends with one empty line
  std::string input = plan + "\n\n";
  for (const std::string& piece : pieces) {
    ASSERT_FALSE(piece.empty());
    input += std::to_string(piece.size()) + "\n" + piece;
  }
  FreeLibrary(set);

  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(kOracle, {input}, &answers))
    GTEST_SKIP() << "python3 with Pillow missing";
  ASSERT_TRUE(answers[0].has_value()) << "the oracle or ImageMagick's compare failed";
  EXPECT_EQ(*answers[0], "0 0") << "differing pixels of the buffer and of the painted panel";

  // Back on a 24-bit display the next paint rebuilds the buffer and the pictures in 24 bits.
  ASSERT_TRUE(PfSetScreen(1024, 768, 24, FALSE));
  SendMessageA(panel_, PSM_PREPARE, 0, 0);
  ASSERT_EQ(SendMessageA(panel_, PSM_COMPOSE, 0, 0), 1);
  buffer = ShelfPanelBuffer(panel_);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->header->biBitCount, 24);
  DibImage background{};
  ASSERT_EQ(SendMessageA(panel_, PSM_GETPICTURE, 16, reinterpret_cast<LPARAM>(&background)), 1);
  EXPECT_EQ(background.header->biBitCount, 24);
}

}  // namespace

}  // namespace panel256_test
