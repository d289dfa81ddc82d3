// Stego pictures written as BMP and read by independent readers: Pillow and numpy compare
// them with their covers and decode the stream from the layout alone; ImageMagick turns a
// colour-map picture into true colour, from which the engine still extracts the stream.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "python_oracle.h"
#include "stego_fixtures.h"

namespace oracle_test {  // one unity batch may hold several test files

using namespace stegotest;

namespace {

// Hides seeded payloads, writes the pictures to temporary BMP files and has a Python script work
// out what they hold, so a mistake shared by the engine's writer and reader still shows. The tests
// join text fields with '|' into requests, send them with this script through PythonTable, and
// match the answers to the requests by index. The script's answer function picks an operation by
// the first field and returns packed little-endian numbers, a verdict byte or raw pixels. Its
// struct formats and the byte offsets used in the tests have to change together.
const char kReader[] = R"PY(
import struct, subprocess
import numpy as np
from PIL import Image

def colour_bytes(path):  # blue, green, red of every pixel, rows from the top
    return np.asarray(Image.open(path).convert('RGB'))[:, :, ::-1].astype(np.uint8)

def fields(stream):
    sig, size, method, version, aux, length, mode, cipher = struct.unpack('<HHHHIIHH', stream[:20])
    off = 20 + (16 if mode == 1 else 0)
    n = struct.unpack('<H', stream[off:off + 2])[0]
    return method, version, aux, length, stream[off + 2:off + 2 + n], off + 2 + n

def block(a, pos, across, down):
    per = across * down
    plane, ch, idx = pos // (3 * per), pos // per % 3, pos % per
    r, c = divmod(idx, across)
    return (a[8 * r:8 * r + 8, 8 * c:8 * c + 8, ch] >> plane) & 1

def block_bytes(b):
    return bytes(int(sum(int(b[j, i]) << i for i in range(8))) for j in range(8))

def borders(b):
    return int((b[:, 1:] != b[:, :-1]).sum() + (b[1:, :] != b[:-1, :]).sum())

def answer(data):
    op, *args = data.decode().split('|')
    if op == 'lsb':  # changed bits and the stream read from planes 0 .. k-1
        cover, stego, k = colour_bytes(args[0]), colour_bytes(args[1]), int(args[2])
        mask = int(np.bitwise_or.reduce((cover ^ stego).reshape(-1)))
        bits = np.concatenate([(stego.reshape(-1) >> p) & 1 for p in range(k)]).astype(np.uint8)
        stream = np.packbits(bits, bitorder='little').tobytes()
        method, version, aux, length, name, off = fields(stream)
        return struct.pack('<BHHI', mask, method, version, length) + name + b'|' + stream[off:off + length]
    if op == 'bpcs':  # margins, header from blocks 0-2, borders of every changed block after P
        cover, stego = colour_bytes(args[0]), colour_bytes(args[1])
        h, w = cover.shape[:2]
        across, down = w // 8, h // 8
        margins = bool((cover[:, across * 8:] == stego[:, across * 8:]).all() and
                       (cover[down * 8:, :] == stego[down * 8:, :]).all())
        head = b''.join(block_bytes(block(stego, p, across, down)) for p in range(3))[:20]
        sig, size, method, version, aux, length, mode, cipher = struct.unpack('<HHHHIIHH', head)
        at = 3 + (2 if mode == 1 else 0)
        name_length = struct.unpack('<H', block_bytes(block(stego, at, across, down))[:2])[0]
        first = 7 + -(-name_length // 8) + -(-(-(-aux // 8)) // 64)
        low, changed = 112, 0
        for p in range(first, 24 * across * down):
            s = block(stego, p, across, down)
            if (s != block(cover, p, across, down)).any():
                changed += 1
                low = min(low, borders(s))
        return struct.pack('<BHHIIII', margins, method, version, aux, length, low, changed)
    if op == 'palette':  # entry j*n+b is base colour b with its data bits set to j
        n, d = int(args[1]), int(args[2])
        pal = np.array(Image.open(args[0]).getpalette()[:768]).reshape(-1, 3)[:, ::-1]
        colours = pal[:, 0] + 256 * pal[:, 1] + 65536 * pal[:, 2]
        spots = [0, 8, 16, 1, 9, 17, 2][:d]
        mask = sum(1 << s for s in spots)
        ok = all((colours[j * n + b] & ~mask) == (colours[b] & ~mask) and
                 sum(((int(colours[j * n + b]) >> s) & 1) << k for k, s in enumerate(spots)) == j
                 for j in range(256 // n) for b in range(n))
        return bytes([ok])
    if op == 'magick':  # true colour by ImageMagick, raw rows from the top
        return subprocess.run(['convert', args[0], '-type', 'TrueColor', '-depth', '8', 'rgb:-'],
                              check=True, capture_output=True).stdout
)PY";

// Removes the files when the test's scope ends, also after an ASSERT has returned early. It must
// outlive the PythonTable call, because the script opens the files by path.
struct Files {
  std::vector<std::string> paths;
  ~Files() {
    for (const std::string& p : paths) unlink(p.c_str());
  }
  std::string Add(const Dib& d, const std::string& tag) {
    paths.push_back(WriteBmp(d, tag));
    return paths.back();
  }
};

// Runs one cycle of initialise, hide and exit with password mode 0 and cipher 0, changing the
// picture in place. The result is 0 when initialising fails, in which case exit is not called, and
// otherwise whatever the engine's hide call returned. A null name hides a stream without one.
int Hide(Dib& pic, int method, const std::vector<BYTE>& payload, const char* name) {
  StegoContext c = {};
  if (DIB_InitializeStego(static_cast<WORD>(method), pic.h, pic.b, &c) != 1) return 0;
  const int r =
      DIB_Steganography(nullptr, static_cast<WORD>(method), 0, static_cast<DWORD>(payload.size()),
                        payload.data(), 0, 0, nullptr, 0, name, &c, pic.h, pic.b);
  DIB_ExitStego(static_cast<WORD>(method), &c);
  return r;
}

TEST(IndependentReader, PlainAndLowBitPlanes) {
  if (!PythonWithPillow()) GTEST_SKIP() << "python3 with Pillow and numpy is not available";
  Files files;
  struct Case {
    // k is the number of low planes the script unpacks. It goes into the request but is not passed
    // to the engine, which gets the method number alone.
    int method, k;
    size_t length;
  };
  // 64 x 48: 9216 colour bytes per plane, 1152 bytes; 1500 bytes reach plane 1 for k >= 2.
  const std::vector<Case> cases = {{0, 1, 900},   {11, 1, 1000}, {12, 2, 100},
                                   {13, 3, 1500}, {16, 6, 5000}, {18, 8, 9000}};
  std::vector<std::string> inputs;
  std::vector<std::vector<BYTE>> payloads;
  for (const Case& c : cases) {
    const Dib cover = Noise24(64, 48, 20 + c.method);
    // Hiding overwrites the picture, so the cover is kept apart as the unchanged side of the
    // script's XOR.
    Dib stego = Copy(cover);
    payloads.push_back(RandomBytes(c.length, c.method));
    ASSERT_EQ(1, Hide(stego, c.method, payloads.back(), "PQ00.00.03")) << c.method;
    inputs.push_back("lsb|" + files.Add(cover, "c") + "|" + files.Add(stego, "s") + "|" +
                     std::to_string(c.k));
  }
  std::vector<std::optional<std::string>> answers;
  ASSERT_TRUE(suitetest::PythonTable(kReader, inputs, &answers));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].method);
    ASSERT_TRUE(answers[i].has_value());
    const std::string& a = *answers[i];
    // The answer is packed as '<BHHI': mask in byte 0, method in 1-2, version in 3-4, length in
    // 5-8, then the name, a bar and the payload. The casts to BYTE stop a signed char from
    // spreading its top bit into the number.
    const int mask = static_cast<BYTE>(a[0]);
    const int method = static_cast<BYTE>(a[1]) | static_cast<BYTE>(a[2]) << 8;
    const int version = static_cast<BYTE>(a[3]);
    DWORD length;
    // Offset 5 is not aligned for a DWORD, so the bytes are copied instead of read through a cast
    // pointer.
    memcpy(&length, a.data() + 5, 4);
    // Only bits 0 .. k-1 change, only bit 0 when the stream fits plane 0.
    const int planes = cases[i].length + 32 <= 1152 ? 1 : cases[i].k;
    // The 32 bytes added to the payload are the 20-byte header, the 2-byte name length and the 10
    // characters of the name. Method 12 with 100 bytes gives 132, which fits the 1152 of plane 0,
    // so bit 0 alone may differ although k is 2. Method 13 with 1500 bytes does not fit, so bits 0
    // to 2 may differ.
    EXPECT_EQ(0, mask & ~((1 << planes) - 1));
    EXPECT_EQ(cases[i].method, method);
    EXPECT_EQ(1, version);
    EXPECT_EQ(cases[i].length, length);
    // The search starts behind the 9 fixed bytes, since a number there may contain the code of a
    // bar. The name has no bar, so the first hit ends it, and further bars belong to the payload.
    const size_t bar = a.find('|', 9);
    EXPECT_EQ("PQ00.00.03", a.substr(9, bar - 9));
    EXPECT_EQ(std::string(payloads[i].begin(), payloads[i].end()), a.substr(bar + 1));
  }
}

// The script splits the picture into 8 by 6 whole blocks and walks them through 3 colours and 8
// planes, 1152 positions in all. Before measuring complexity it skips 7 blocks, those of the name
// and the map blocks, one for every 64 payload blocks: 600 bytes would be 75 payload blocks and 2
// map blocks.
TEST(IndependentReader, BitPlaneComplexityBlocks) {
  if (!PythonWithPillow()) GTEST_SKIP() << "python3 with Pillow and numpy is not available";
  Files files;
  const Dib cover = Photo24(70, 50, 31);  // 6 columns and 2 rows outside every block
  Dib stego = Copy(cover);
  StegoContext c = {};
  ASSERT_EQ(1, DIB_InitializeStego(2, stego.h, stego.b, &c));
  // The capacity is asked for without a name because the stream is then hidden without one; a name
  // would take blocks of its own.
  const DWORD cap = DIB_GetHidingLength(2, 0, 0, 0, nullptr, &c);
  DIB_ExitStego(2, &c);
  ASSERT_GT(cap, 100u);
  ASSERT_EQ(1, Hide(stego, 2, RandomBytes(cap, 32), nullptr));
  std::vector<std::optional<std::string>> answers;
  ASSERT_TRUE(suitetest::PythonTable(
      kReader, {"bpcs|" + files.Add(cover, "c") + "|" + files.Add(stego, "s")}, &answers));
  ASSERT_TRUE(answers[0].has_value());
  const std::string& a = *answers[0];
  // One margin byte, two 2-byte fields and four 4-byte fields make 21, which fixes the offsets 5,
  // 9, 13 and 17 below.
  ASSERT_EQ(21u, a.size());
  DWORD aux, length, low, changed;
  memcpy(&aux, a.data() + 5, 4);
  memcpy(&length, a.data() + 9, 4);
  memcpy(&low, a.data() + 13, 4);
  memcpy(&changed, a.data() + 17, 4);
  EXPECT_EQ(1, a[0]);   // margins untouched
  EXPECT_EQ(2, a[1]);   // method
  EXPECT_EQ(0, a[3]);   // version
  EXPECT_EQ(cap, aux);  // hiding length L
  EXPECT_EQ(cap, length);
  // A block has 7 * 8 neighbour pairs in each direction, 112 together, and at least 35 of them
  // must differ.
  EXPECT_GE(low, 35u);  // every changed block is complex
  // The script starts its minimum at 112, so the complexity check would pass if no block had
  // changed; this line rules that out.
  EXPECT_GT(changed, 10u);
}

TEST(IndependentReader, ColourMapPaletteAndTrueColourCopy) {
  if (!PythonWithPillow()) GTEST_SKIP() << "python3 with Pillow and numpy is not available";
  if (system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  Files files;
  std::vector<std::string> inputs;
  std::vector<std::vector<BYTE>> payloads;
  const std::vector<int> methods = {81, 84, 87};
  for (int m : methods) {
    Dib pic = Palette(40, 30, 8, 40 + m);
    payloads.push_back(RandomBytes(20, m));
    ASSERT_EQ(1, Hide(pic, m, payloads.back(), "PQ00.00.03"));
    const std::string path = files.Add(pic, "p");
    // The last digit of the method gives the bits that number the base colours, and the remaining
    // bits of the index carry data. Method 84 has 16 base colours and 4 data bits, so entry 3 * 16
    // + 5 = 53 is base colour 5 with data bits 3.
    inputs.push_back("palette|" + path + "|" + std::to_string(1 << (m % 10)) + "|" +
                     std::to_string(8 - m % 10));
    // Two requests are queued per method, hence the answers at 2 * i and 2 * i + 1.
    inputs.push_back("magick|" + path);
  }
  std::vector<std::optional<std::string>> answers;
  ASSERT_TRUE(suitetest::PythonTable(kReader, inputs, &answers));
  for (size_t i = 0; i < methods.size(); ++i) {
    SCOPED_TRACE(methods[i]);
    ASSERT_TRUE(answers[2 * i].has_value() && answers[2 * i + 1].has_value());
    EXPECT_EQ(std::string(1, '\1'), *answers[2 * i]);
    const std::string& rgb = *answers[2 * i + 1];
    ASSERT_EQ(40u * 30 * 3, rgb.size());
    Dib tc = MakeDib(40, 30, 24);
    // ImageMagick delivers red, green, blue from the top row, while the DIB holds blue, green,
    // red, so 2 - ch turns the order round. For the second pixel of the top row, blue (ch 0) comes
    // from byte 3 + 2 = 5.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        for (int ch = 0; ch < 3; ++ch) tc.row(y)[3 * x + ch] = rgb[3 * (40 * y + x) + 2 - ch];
    StegoInfo info;
    EXPECT_EQ(1, DIB_IsHidedStegoEx(tc.h, tc.b, nullptr, &info));
    EXPECT_EQ(methods[i], info.method);
    DWORD aux = 0, length = 0xFFFFFFFF;
    BYTE* data = nullptr;
    char* name = nullptr;
    // The rebuilt picture has no colour table, so the stream must come out of the pixel colours
    // themselves.
    ASSERT_EQ(1, DIB_ExtractStego(0, tc.h, tc.b, 0, nullptr, &aux, &length, &data, &name));
    EXPECT_EQ(payloads[i], std::vector<BYTE>(data, data + length));
    kqFree(data);
    kqFree(name);
  }
}

}  // namespace

}  // namespace oracle_test
