// The kqImg functions: bit planes, the quality measure against numpy, and legacy methods 1-4
// with their refusals of data that does not fit and of stored sizes a picture cannot carry.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "colorspace.h"
#include "python_oracle.h"
#include "stego_fixtures.h"
#include "child_process.h"

namespace legacy_test {  // one unity batch may hold several test files

using namespace stegotest;

namespace {

// Runs the kqImg functions on small in-memory pictures and compares the results with values worked
// out here, with numpy's, or with the data that went in. The hiding tests embed into a cover and
// extract from that same cover; those for methods 2 to 4 also check a refusal that must leave the
// cover unchanged. Y is the reference luminance for the bit-plane and method 1 tests. It reads
// bytes in the order blue, green, red, and its weights add up to 65536, so white stays 255 and the
// added 32768 rounds to nearest.
int Y(const BYTE* px) { return (19595 * px[2] + 38470 * px[1] + 7471 * px[0] + 32768) >> 16; }

TEST(Legacy, BitPlaneFoldsModeAndPlane) {
  Dib src = Noise24(13, 7, 1), dst = MakeDib(13, 7, 24), other = MakeDib(12, 7, 24);
  struct Case {
    int mode, plane, channel, usedPlane;  // channel -1: luminance
  };
  // Modes 1, 2 and 4 pick red, green and blue, and 8 picks luminance. The last three cases pin the
  // fallbacks: modes 3 and 0 also give luminance, and planes outside 0 to 7 are clamped, -1 to 0
  // and 9 to 7.
  for (Case k : {Case{1, 3, 2, 3}, Case{2, 0, 1, 0}, Case{4, 7, 0, 7}, Case{8, 5, -1, 5},
                 Case{3, 2, -1, 2}, Case{0, -1, -1, 0}, Case{1, 9, 2, 7}}) {
    ASSERT_EQ(1, kqImgBitPlane(0, k.mode, k.plane, src.h, src.b, dst.h, dst.b));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        const BYTE* s = src.row(y) + 3 * x;
        const int v = k.channel < 0 ? Y(s) : s[k.channel];
        const BYTE want = (v >> k.usedPlane) & 1 ? 255 : 0;
        ASSERT_EQ(want, dst.row(y)[3 * x]) << k.mode << " " << k.plane;
        ASSERT_EQ(want, dst.row(y)[3 * x + 2]);
      }
  }
  // Refusals: a source with a palette, then a target one pixel narrower than the source.
  Dib pal = Palette(13, 7, 8, 2);
  EXPECT_EQ(0, kqImgBitPlane(0, 1, 0, pal.h, pal.b, dst.h, dst.b));
  EXPECT_EQ(0, kqImgBitPlane(0, 1, 0, src.h, src.b, other.h, other.b));
}

// The suite's python3, or the system one when only that has numpy.
bool PythonWithNumpy() {
  if (system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0) return true;
  if (system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) return false;
  setenv("PATH", (std::string("/usr/bin:") + getenv("PATH")).c_str(), 1);
  return true;
}

TEST(Legacy, QualityMatchesNumpy) {
  struct Pair {
    Dib a, b;
  };
  std::vector<Pair> pairs;
  pairs.push_back({Noise24(9, 5, 1), Noise24(9, 5, 2)});
  pairs.push_back({Noise24(9, 5, 3), Noise24(9, 5, 3)});   // identical: +inf
  pairs.push_back({MakeDib(9, 5, 24), Noise24(9, 5, 4)});  // black reference: -inf
  pairs.push_back({Photo24(32, 20, 5), Photo24(32, 20, 5)});
  // Flips one bit in a green byte of the second stored row (byte 100 with a 96-byte stride). The
  // luminance differs by 0.587 in a single pixel, so rms is about 0.587 / sqrt(640) = 0.023, which
  // tests precision near equality.
  pairs.back().b.b[100] ^= 1;
  std::vector<std::string> inputs;
  std::vector<double> got;
  for (Pair& p : pairs) {
    double rms = -1, snr = -1, psnr = -1;
    ASSERT_EQ(1, kqImgPictureQuality(p.a.h, p.a.b, p.b.h, p.b.b, &rms, &snr, &psnr));
    // Three values a pair, so measure k of pair i is got[3 * i + k].
    got.insert(got.end(), {rms, snr, psnr});
    std::string in;
    // The script unpacks these 12 bytes as little-endian ints, then splits the rest at stride *
    // height, so both pictures of a pair need the same stride.
    for (int v : {p.a.h->biWidth, p.a.h->biHeight, p.a.stride()})
      in.append(reinterpret_cast<const char*>(&v), 4);
    in.append(reinterpret_cast<const char*>(p.a.b), p.a.size());
    in.append(reinterpret_cast<const char*>(p.b.b), p.b.size());
    inputs.push_back(in);
  }
  std::vector<std::optional<std::string>> answers;
  // A skip ends the test here, so the checks of null outputs and mismatched sizes further down do
  // not run either.
  if (!PythonWithNumpy() || !suitetest::PythonTable(R"PY(
import struct, numpy as np
def lum(buf, w, h, stride):
    a = np.frombuffer(buf, np.uint8).reshape(h, stride)[:, :3 * w].reshape(h, w, 3).astype(np.float64)
    return 0.299 * a[:, :, 2] + 0.587 * a[:, :, 1] + 0.114 * a[:, :, 0]
def answer(data):
    w, h, stride = struct.unpack('<iii', data[:12])
    n = stride * h
    ya, yb = lum(data[12:12 + n], w, h, stride), lum(data[12 + n:], w, h, stride)
    sa, sd, p, N = (ya ** 2).sum(), ((ya - yb) ** 2).sum(), max(ya.max(), 0.0), w * h
    with np.errstate(divide='ignore', invalid='ignore'):
        rms = np.sqrt(sd / N)
        snr = 10 * np.log10(np.float64(sa) / sd)
        psnr = 10 * np.log10(N) + 20 * np.log10(p) - 10 * np.log10(sd)
    return struct.pack('<ddd', rms, snr, psnr)
)PY",
                                                    inputs, &answers))
    GTEST_SKIP() << "python3 with numpy not available";
  for (size_t i = 0; i < pairs.size(); ++i) {
    ASSERT_TRUE(answers[i].has_value());
    double want[3];
    memcpy(want, answers[i]->data(), sizeof want);
    for (int k = 0; k < 3; ++k) {
      const double g = got[3 * i + k];
      // Infinities need the exact comparison: the difference of two equal infinities is NaN, which
      // EXPECT_NEAR rejects.
      if (isinf(want[k]))
        EXPECT_EQ(want[k], g) << i << " " << k;
      else
        EXPECT_NEAR(want[k], g, 1e-9 * (1 + fabs(want[k]))) << i << " " << k;
    }
  }
  // got[4] is the snr of the identical pair and got[7] that of the black reference. These two
  // lines hold the signs without relying on numpy.
  EXPECT_TRUE(isinf(got[4]) && got[4] > 0);
  EXPECT_TRUE(isinf(got[7]) && got[7] < 0);
  // All outputs null: 1 even for palette pictures; a size mismatch: 0 and the outputs 0.
  Dib p1 = Palette(9, 5, 8, 1), p2 = Palette(9, 5, 4, 2), small = Noise24(8, 5, 1);
  EXPECT_EQ(1, kqImgPictureQuality(p1.h, p1.b, p2.h, p2.b, nullptr, nullptr, nullptr));
  // Starts at 5 so that the final check for 0.0 proves a refusal wrote the output.
  double rms = 5;
  EXPECT_EQ(0, kqImgPictureQuality(p1.h, p1.b, p2.h, p2.b, &rms, nullptr, nullptr));
  EXPECT_EQ(
      0, kqImgPictureQuality(pairs[0].a.h, pairs[0].a.b, small.h, small.b, &rms, nullptr, nullptr));
  EXPECT_EQ(0.0, rms);
}

TEST(Legacy, Method1CarriesLuminancePlanes) {
  // Three secret pixels with 8 luminance planes make 24 bits, exactly the number of colour bytes
  // in 8 cover pixels.
  Dib secret = Noise24(3, 1, 7), cover = Noise24(8, 1, 8), out = MakeDib(3, 1, 24);
  ASSERT_EQ(1, kqImgSteganography1(0, secret.h, secret.b, cover.h, cover.b));
  ASSERT_EQ(1, kqImgExtractStego1(0, cover.h, cover.b, out.h, out.b));
  // Only the luminance comes back, not the secret's colours.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(Y(secret.row(0) + 3 * x), out.row(0)[3 * x + 1]);
  // A smaller cover carries the upper planes only.
  Dib half = Noise24(4, 1, 9), out2 = MakeDib(3, 1, 24);
  // Four cover pixels have 12 colour bytes, room for 4 planes of 3 pixels; hence the mask 0xF0
  // below, with the lower planes read as 0.
  ASSERT_EQ(1, kqImgSteganography1(0, secret.h, secret.b, half.h, half.b));
  ASSERT_EQ(1, kqImgExtractStego1(0, half.h, half.b, out2.h, out2.b));
  for (int x = 0; x < 3; ++x) EXPECT_EQ(Y(secret.row(0) + 3 * x) & 0xF0, out2.row(0)[3 * x]);
}

TEST(Legacy, Method2HidesWholePictures) {
  const BYTE pw[] = "secret";
  for (int bits : {1, 4, 8, 24}) {
    Dib secret = bits == 24 ? Noise24(10, 6, 1) : Palette(10, 6, bits, 1);
    Dib cover = Noise24(64, 40, 2);
    ASSERT_EQ(1, kqImgIsHidingStego2(secret.h, cover.h));
    ASSERT_EQ(1, kqImgSteganography2(0, secret.h, secret.b, 6, pw, cover.h, cover.b));
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    // Success returns the bit depth of the hidden picture, not 1.
    ASSERT_EQ(bits, kqImgExtractStego2(0, cover.h, cover.b, 6, pw, 0, &h, &b));
    Dib got;
    // got takes the pointers before h and b serve as outputs again below; otherwise the first
    // result would be lost.
    got.h = h, got.b = b;
    EXPECT_EQ(10, h->biWidth);
    EXPECT_EQ(6, h->biHeight);
    EXPECT_EQ(secret.bits(), got.bits());
    // A 24-bit picture has no colour table to compare; the others have 2, 16 or 256 entries.
    for (int i = 0; i < (bits == 24 ? 0 : 1 << bits); ++i) {
      EXPECT_EQ(secret.table()[i].rgbBlue, got.table()[i].rgbBlue);
      EXPECT_EQ(secret.table()[i].rgbRed, got.table()[i].rgbRed);
    }
    // Dropping the last password letter must fail and set h to null, which also shows that the old
    // pointer was overwritten.
    EXPECT_EQ(0, kqImgExtractStego2(0, cover.h, cover.b, 5, pw, 0, &h, &b));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(0, kqImgExtractStego2(0, cover.h, cover.b, 6, pw, 1, &h, &b));
  }
  // Too big for the cover: refused before the first byte, the cover untouched.
  Dib secret = Noise24(40, 40, 3), cover = Noise24(40, 40, 4);
  const Dib before = Copy(cover);
  EXPECT_EQ(0, kqImgIsHidingStego2(secret.h, cover.h));
  EXPECT_EQ(0, kqImgSteganography2(0, secret.h, secret.b, 6, pw, cover.h, cover.b));
  EXPECT_EQ(before.bits(), cover.bits());
}

// A temporary file through the platform's handles.
struct TempFile {
  std::string pathName = pftest::TempPattern("pixhide-legacy-XXXXXX");
  // Points into pathName's own buffer, so pathName must be declared first. mkstemp fills in the X
  // characters there, and a copied object would point at the other's buffer and unlink the same
  // file twice; hence the deleted copies.
  char* path = pathName.data();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(const std::vector<BYTE>& bytes) {
    const int fd = mkstemp(path);
    EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
    close(fd);
  }
  ~TempFile() { unlink(path); }
  // Share mode 0 asks for exclusive use. The caller owns the handle and closes it before Read
  // opens the same path.
  HANDLE Open(DWORD access, DWORD disposition) const {
    return CreateFileA(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  std::vector<BYTE> Read() const {
    std::vector<BYTE> v;
    FILE* f = fopen(path, "rb");
    // c is an int so that a 0xFF byte in the file is not taken for EOF.
    for (int c; (c = fgetc(f)) != EOF;) v.push_back(static_cast<BYTE>(c));
    fclose(f);
    return v;
  }
};

TEST(Legacy, Method3HidesFiles) {
  struct Size {
    int w, h, capacity;
  };
  // The numbers agree with stride * height / 8, halves rounded to even, less 8. 21 x 10 has a
  // 64-byte stride: 640 / 8 - 8 = 72. 44 x 1 gives 16.5, so 16 - 8 = 8; 20 x 1 gives 7.5, so 8 - 8
  // = 0; 1 x 1 gives 0.5, so 0 - 8 = -8. The result is signed and can be negative.
  for (Size s : {Size{21, 10, 72}, Size{44, 1, 8}, Size{20, 1, 0}, Size{1, 1, -8}}) {
    Dib d = MakeDib(s.w, s.h, 24);
    EXPECT_EQ(s.capacity, kqImgGetHideDataLength3(d.h)) << s.w << "x" << s.h;
  }
  const BYTE pw[] = "pw";
  for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{1001}}) {
    const std::vector<BYTE> content = RandomBytes(n, static_cast<uint32_t>(n));
    TempFile in(content), out({});
    Dib cover = Noise24(200, 60, 5);
    HANDLE f = in.Open(GENERIC_READ, OPEN_EXISTING);
    ASSERT_EQ(1, kqImgSteganography3(0, f, 2, pw, cover.h, cover.b));
    CloseHandle(f);
    HANDLE g = out.Open(GENERIC_WRITE, CREATE_ALWAYS);
    // An empty file embeds with result 1 but extracts with result 0, and the output file stays
    // empty.
    EXPECT_EQ(n == 0 ? 0 : 1, kqImgExtractStego3(0, cover.h, cover.b, 2, pw, g));
    CloseHandle(g);
    EXPECT_EQ(content, out.Read());
  }
  // Larger than the capacity, or than 65535 bytes, or a cover without room for the header
  // (60 stream bytes): refused, the cover untouched.
  for (size_t n : {size_t{4000}, size_t{70000}, size_t{0}}) {
    TempFile in(RandomBytes(n, 1));
    // Each cover isolates one limit. 200 x 40 holds 24000 / 8 - 8 = 2992 bytes, less than 4000.
    // 600 x 400 would hold 89992, so 70000 fails only on the 65535 limit. 20 x 1 has capacity 0
    // and refuses even an empty file.
    Dib cover =
        n == 0 ? Noise24(20, 1, 6) : Noise24(n > 65535 ? 600 : 200, n > 65535 ? 400 : 40, 6);
    const Dib before = Copy(cover);
    HANDLE f = in.Open(GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(0, kqImgSteganography3(0, f, 2, pw, cover.h, cover.b));
    CloseHandle(f);
    EXPECT_EQ(before.bits(), cover.bits());
  }
}

TEST(Legacy, Method4BlocksMapAndRefusals) {
  Dib cover = Photo24(64, 64, 3);
  // m = 1 for up to 8 bytes; 257 bytes: n = 33 pieces and m = 2 map blocks.
  for (DWORD n : {1u, 8u, 257u, 600u}) {
    // One copy is embedded without a map and one with the map from the fit test; both ways must
    // give the same picture.
    Dib pic = Copy(cover), viaMap = Copy(cover);
    std::vector<BYTE> data = RandomBytes(n, n);
    // Without the zeroed start, the conjugation bit checked below would depend on the random data.
    memset(data.data(), 0, std::min<DWORD>(8, n));  // a zero piece is stored conjugated
    BYTE* map = nullptr;
    ASSERT_EQ(1, kqImgIsHidingStego4(n, pic.h, pic.b, &map));
    ASSERT_EQ(1, kqImgSteganography4(0, n, data.data(), nullptr, pic.h, pic.b));
    ASSERT_EQ(1, kqImgSteganography4(0, n, data.data(), map, viaMap.h, viaMap.b));
    // The fit test hands the map to its caller, who frees it once embedding has used it.
    kqFree(map);
    EXPECT_EQ(pic.bits(), viaMap.bits());
    // The map area: N in the first 32 bits of the blue plane-0 block at the top left, then
    // the conjugation bit of piece 0 (set).
    DWORD stored = 0;
    // Bits run lowest first, 8 pixels to a row, so the length fills rows 0 to 3 of the block and
    // the conjugation bits start in row 4.
    for (int i = 0; i < 32; ++i) stored |= static_cast<DWORD>(pic.row(i / 8)[3 * (i % 8)] & 1) << i;
    EXPECT_EQ(n, stored);
    EXPECT_EQ(1, pic.row(4)[0] & 1);
    // 257 bytes: the last piece (one byte) is conjugated; its bit opens map block 1.
    if (n == 257) {
      // Block 0 has 64 bits, 32 for the length and 32 for pieces 0 to 31. Piece 32 therefore lands
      // in the next block, which starts at pixel 8.
      EXPECT_EQ(1, pic.row(0)[3 * 8] & 1);
    }
    DWORD length = 0;
    BYTE* got = nullptr;
    ASSERT_EQ(1, kqImgExtractStego4(0, pic.h, pic.b, &length, &got));
    EXPECT_EQ(n, length);
    EXPECT_EQ(data, std::vector<BYTE>(got, got + length));
    kqFree(got);
  }
  // Too much for the cover: the fit test frees its map, embedding refuses untouched.
  const DWORD big = 64 * 64 * 3;
  std::vector<BYTE> data = RandomBytes(big, 1);
  // A non-null start value shows that the refusal itself sets the pointer to null.
  BYTE* map = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(0, kqImgIsHidingStego4(big, cover.h, cover.b, &map));
  EXPECT_EQ(nullptr, map);
  const Dib before = Copy(cover);
  EXPECT_EQ(0, kqImgSteganography4(0, big, data.data(), nullptr, cover.h, cover.b));
  EXPECT_EQ(before.bits(), cover.bits());
  // No blocks: refused; a stored length beyond the picture: refused.
  Dib tiny = Noise24(7, 30, 2);
  DWORD length = 5;
  BYTE* got = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(0, kqImgSteganography4(0, 1, data.data(), nullptr, tiny.h, tiny.b));
  EXPECT_EQ(0, kqImgExtractStego4(0, tiny.h, tiny.b, &length, &got));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(nullptr, got);
  Dib noise = Noise24(64, 64, 4);
  // A length this large also wraps in 32-bit arithmetic: N + 7 becomes 6, and 6 / 8 is 0 pieces,
  // which would seem to fit.
  for (int i = 0; i < 32; ++i) noise.row(i / 8)[3 * (i % 8)] |= 1;  // N = 2^32 - 1
  EXPECT_EQ(0, kqImgExtractStego4(0, noise.h, noise.b, &length, &got));
}

}  // namespace

}  // namespace legacy_test
