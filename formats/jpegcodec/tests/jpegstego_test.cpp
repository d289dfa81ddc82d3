// The hidden-data container: round trips through JPEG_StegoWriteDIB and JPEG_StegoReadDIB,
// coefficients that differ from the plain writer's only in carrier LSBs, files that djpeg and
// Pillow decode, and plain files that read exactly as libjpeg decodes them.
#include "jpegstego.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <memory>

#define XMD_H
#include <jpeglib.h>

#include "adapter_fixtures.h"
#include "dib_images.h"
#include "jpegcodec.h"
#include "pixhide.h"
#include "child_process.h"

namespace jpegstego_test {  // one unity batch may hold several test files

using namespace adaptertest;

namespace {

// Passed without a length, so the terminating zero of the literal marks its end.
const BYTE kPassword[] = "pw";

// A 320 x 240 picture with gradients and texture, enough AC coefficients to carry frames.
std::unique_ptr<dibtest::Dib> Base() {
  auto img = std::make_unique<dibtest::Dib>(320, 240, 24);
  // The fixed seed makes each call return the same picture, so sizes and capacities repeat from
  // run to run.
  unsigned s = 12345;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      s = s * 1103515245u + 12345u;
      // Takes bits 16 to 21 of the generator, 0 to 63, because the low bits of such a generator
      // repeat with short periods.
      const int grain = static_cast<int>((s >> 16) & 63);
      // Values past 255 wrap instead of saturating: at x = 319, 239 + 63 = 302 becomes 46. That
      // adds sharp edges and with them more AC coefficients.
      img->SetRGB(x, y, (x * 3 / 4 + grain) & 255, (y + (x ^ y) % 32 + grain / 2) & 255,
                  (128 + (x - y) / 3 + grain) & 255);
    }
  return img;
}

FileParam Quality(BYTE q) {
  // All other options stay zero, so files are baseline and carry one set of defaults. Files
  // compared with each other must be written with the same options.
  FileParam p{};
  p.jpeg.quality = q;
  return p;
}

std::vector<BYTE> Payload(size_t n, unsigned seed) {
  std::vector<BYTE> v(n);
  // Depends only on position and seed: seed 1 starts with 22 >> 1 = 11, then 153 >> 1 = 76. A
  // failing case can so be rebuilt exactly.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>((i * 131 + seed * 17 + 5) >> 1);
  return v;
}

int Hide(const dibtest::Dib& img, MemFile* out, WORD method, const std::vector<BYTE>& payload,
         WORD cipher, const FileParam& param) {
  // Extraction must repeat the 2 and the password given here. The capacity test passes the same 1,
  // cipher and name, as its answer is meant for frames written by this call; change them together.
  return JPEG_StegoWriteDIB(nullptr, out, nullptr, &param, img.header, img.bits, method, 0,
                            static_cast<DWORD>(payload.size()), payload.data(), 1, 2, kPassword,
                            cipher, "PQ00.00.03");
}

// Quantised coefficients of every component, in file order, and the quantisation tables.
struct Coefficients {
  // One flat run per component, 64 values per block, so index i is a DC coefficient exactly when i
  // % 64 is 0.
  std::vector<std::vector<JCOEF>> comps;
  std::vector<std::vector<UINT16>> tables;
};

Coefficients ReadCoefficients(const std::vector<BYTE>& jpeg) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  // The standard handler ends the process on a fatal error, so this helper is only for files
  // expected to be valid.
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  // Stops after entropy decoding: the values are the integers stored in the file, free of the
  // rounding that dequantisation and the inverse transform would add.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
  Coefficients out;
  for (int ci = 0; ci < d.num_components; ++ci) {
    const jpeg_component_info& c = d.comp_info[ci];
    out.comps.emplace_back();
    // These counts leave out the dummy blocks that pad a component to whole MCUs.
    for (JDIMENSION r = 0; r < c.height_in_blocks; ++r) {
      // Asks for one row of blocks, read only. The pointer is good only until the next access, so
      // the values are copied at once.
      JBLOCKARRAY row =
          (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d), arrays[ci], r, 1, FALSE);
      for (JDIMENSION b = 0; b < c.width_in_blocks; ++b)
        out.comps.back().insert(out.comps.back().end(), row[0][b], row[0][b] + 64);
    }
    const JQUANT_TBL* q = d.quant_tbl_ptrs[c.quant_tbl_no];
    out.tables.emplace_back(q->quantval, q->quantval + 64);
  }
  jpeg_finish_decompress(&d);
  // Releases the coefficient arrays and the tables too, which is why everything was copied into
  // `out` first.
  jpeg_destroy_decompress(&d);
  return out;
}

double Psnr(const dibtest::Dib& a, const ReadImage& b) {
  double sum = 0;
  // Rows are padded to four bytes, but the inner loop stops at 3 * w and leaves the padding out.
  // Both pictures must be 24-bit and equal in size. A mean squared error of 1 gives about 48.1 dB.
  const int w = a.W(), h = a.H(), stride = (w * 3 + 3) & ~3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 3 * w; ++x) {
      const double d = a.bits[y * stride + x] - b.bits[y * stride + x];
      sum += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 / (sum / (3.0 * w * h)));
}

TEST(JpegStego, RoundTripsEveryKindOfMethodAndCipher) {
  const std::unique_ptr<dibtest::Dib> base = Base();
  const dibtest::Dib& img = *base;
  for (WORD method : {0, 2, 11, 13, 87})
    for (WORD cipher : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(method) + " cipher " + std::to_string(cipher));
      const std::vector<BYTE> payload = Payload(40, method + cipher);
      MemoryFile out;
      ASSERT_EQ(1, Hide(img, out, method, payload, cipher, Quality(75)));
      MemoryFile in(out.Bytes());
      ReadImage read;
      ASSERT_EQ(1, JPEG_StegoReadDIB(nullptr, in, 0, DIBALLOC_FORCE24, nullptr, nullptr,
                                     &read.header, &read.bits));
      StegoInfo info;
      // From here on only the decoded DIB is used. The reader has carried the frame from the JPEG
      // coefficients over into the pixels, where the DIB functions find it.
      EXPECT_EQ(3, DIB_IsHidedStegoEx(read.header, read.bits, nullptr, &info));
      EXPECT_EQ(method, info.method);
      // The length starts at a value no payload here has, so it must be set by the call before the
      // comparison can pass.
      DWORD aux = 0, length = 0xFFFFFFFF;
      BYTE* data = nullptr;
      char* name = nullptr;
      ASSERT_EQ(1, DIB_ExtractStego(0, read.header, read.bits, 2, kPassword, &aux, &length, &data,
                                    &name));
      EXPECT_EQ(payload, std::vector<BYTE>(data, data + length));
      // Data and name are handed to the caller, who releases each with kqFree.
      kqFree(data);
      kqFree(name);
    }
}

// The reader finds the frame of a JPEG that starts inside a larger file, whichever kind of
// memory file holds it: the bytes are searched in a growable block or a caller's buffer where
// they lie, and read again from a file handle.
TEST(JpegStego, AFileBehindOtherBytesIsFoundInEveryKindOfMemoryFile) {
  const std::unique_ptr<dibtest::Dib> base = Base();
  const std::vector<BYTE> payload = Payload(900, 3);
  MemoryFile out;
  ASSERT_EQ(1, Hide(*base, out, 2, payload, 1, Quality(90)));
  // Different filler in front and behind, so a reader that starts too early or runs on too far
  // meets bytes that are not part of the JPEG.
  std::vector<BYTE> bytes(777, 0x5A);
  const std::vector<BYTE> jpeg = out.Bytes();
  ASSERT_GT(jpeg.size(), 16384u);  // more than the reader's first reads
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  bytes.resize(bytes.size() + 333, 0xA5);  // and other bytes behind it

  std::string pathPattern = pftest::TempPattern("jpegstego_behind_XXXXXX");
  char* path = pathPattern.data();
  // mkstemp replaces the X characters in place, so `path` has to point into a writable string that
  // lives until unlink.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // The allocation takes the address of this pointer, and the memory file works on the caller's
  // bytes. Both must outlive files[1], and `bytes` must not be resized from here on.
  BYTE* buffer = bytes.data();
  MemoryFile grown(bytes);
  MemFile* files[] = {grown, kqAllocFileMem(MEMFILE_BUFFER, &buffer, DWORD(bytes.size())),
                      kqAllocFileMem(MEMFILE_HANDLE, handle, 0)};
  for (MemFile* file : files) {
    SCOPED_TRACE(file->kind);
    ASSERT_EQ(1, kqSetFilePosMem(file, 777));
    ReadImage read;
    ASSERT_EQ(1, JPEG_StegoReadDIB(nullptr, file, 0, DIBALLOC_FORCE24, nullptr, nullptr,
                                   &read.header, &read.bits));
    DWORD at = 0;
    kqGetFilePosMem(file, &at);
    // The end of the picture, not of the data: the 333 bytes behind it stay unread for the caller.
    EXPECT_EQ(777 + jpeg.size(), at);  // left at the end of the JPEG
    DWORD aux = 0, length = 0xFFFFFFFF;
    BYTE* data = nullptr;
    char* name = nullptr;
    ASSERT_EQ(
        1, DIB_ExtractStego(0, read.header, read.bits, 2, kPassword, &aux, &length, &data, &name));
    EXPECT_EQ(payload, std::vector<BYTE>(data, data + length));
    kqFree(data);
    kqFree(name);
  }
  // files[0] belongs to `grown` and is not freed here. The handle is closed separately, after the
  // memory file that reads through it is gone.
  kqFreeFileMem(files[1]);
  kqFreeFileMem(files[2]);
  CloseHandle(handle);
  unlink(path);
}

TEST(JpegStego, TooLargeGivesZeroAndWritesNothing) {
  const std::unique_ptr<dibtest::Dib> base = Base();
  const dibtest::Dib& img = *base;
  MemoryFile out;
  // 76800 bytes, one per pixel, are far beyond what the coefficients can carry. Not fitting is
  // reported as 0, and no part of a file may be left behind.
  EXPECT_EQ(0, Hide(img, out, 0, Payload(img.W() * img.H(), 1), 0, Quality(75)));
  EXPECT_EQ(0u, out.Size());
}

// The capacity of the plain file is exactly the longest payload the writer takes.
TEST(JpegStego, CapacityIsTheLongestPayloadThatFits) {
  const std::unique_ptr<dibtest::Dib> base = Base();
  const dibtest::Dib& img = *base;
  const FileParam param = Quality(75);
  MemoryFile plain;
  ASSERT_EQ(1, JPEG_WriteDIB(nullptr, plain, nullptr, &param, img.header, img.bits));
  for (WORD method : {0, 11})
    for (WORD cipher : {0, 1}) {
      SCOPED_TRACE(std::to_string(method) + " cipher " + std::to_string(cipher));
      // The capacity is read from the current position, which stands behind the picture after the
      // write and has to be set back for every round.
      kqSetFilePosMem(plain, 0);
      const int room = JPEG_StegoGetCapacity(plain, method, 1, cipher, "PQ00.00.03");
      ASSERT_GT(room, 100);
      if (cipher != 0) {
        // With a cipher the capacity is a whole number of 8-byte blocks, so the next length to be
        // refused is tried at room + 8. Without one a single extra byte must already fail.
        EXPECT_EQ(room % 8, 0);
      }
      MemoryFile fits, over;
      EXPECT_EQ(1, Hide(img, fits, method, Payload(room, 3), cipher, param));
      EXPECT_EQ(0, Hide(img, over, method, Payload(room + (cipher ? 8 : 1), 3), cipher, param));
    }
  MemoryFile junk(std::vector<BYTE>(100, 7));
  // -1 means that there is no JPEG to measure, which a caller can tell from a picture with no
  // room.
  EXPECT_EQ(-1, JPEG_StegoGetCapacity(junk, 0, 0, 0, "PQ00.00.03"));
  EXPECT_EQ(-1, JPEG_StegoGetCapacity(nullptr, 0, 0, 0, "PQ00.00.03"));
}

TEST(JpegStego, OnlyCarrierLsbsDifferFromThePlainFile) {
  const std::unique_ptr<dibtest::Dib> base = Base();
  const dibtest::Dib& img = *base;
  FileParam plainParam = Quality(75);
  MemoryFile plain, stego;
  ASSERT_EQ(1, JPEG_WriteDIB(nullptr, plain, nullptr, &plainParam, img.header, img.bits));
  const std::vector<BYTE> payload = Payload(64, 3);
  // Same picture and same quality as the plain file, so any difference in the coefficients stems
  // from the hidden frame.
  ASSERT_EQ(1, Hide(img, stego, 11, payload, 2, Quality(75)));
  const Coefficients a = ReadCoefficients(plain.Bytes()), b = ReadCoefficients(stego.Bytes());
  ASSERT_EQ(a.comps.size(), b.comps.size());
  EXPECT_EQ(a.tables, b.tables);
  size_t changed = 0;
  for (size_t ci = 0; ci < a.comps.size(); ++ci) {
    ASSERT_EQ(a.comps[ci].size(), b.comps[ci].size());
    for (size_t i = 0; i < a.comps[ci].size(); ++i) {
      const int x = a.comps[ci][i], y = b.comps[ci][i];
      if (x == y) continue;
      ++changed;
      ASSERT_NE(0u, i % 64) << "a DC coefficient changed";
      // A carrier keeps its sign and changes only the lowest bit of its magnitude: 2 and 3 swap,
      // as do -4 and -5. Magnitudes from 2 up stay at 2 or more, so the reader selects the same
      // carriers as the writer. A 1 could turn into 0 and drop out of the sequence.
      ASSERT_TRUE(std::abs(x) >= 2 && std::abs(y) >= 2 && (x < 0) == (y < 0) &&
                  (std::abs(x) ^ std::abs(y)) == 1)
          << x << " -> " << y;
    }
  }
  // The frame: magic, length, CRC-32 and a HipBuffer of 26 + 16 + 10 + 64 bytes.
  EXPECT_GT(changed, 0u);
  // 12 bytes of magic, length and CRC and 116 of content make 128 bytes or 1024 bits. Each bit
  // alters at most one coefficient, and none where the bit already matches.
  EXPECT_LE(changed, (12u + 116u) * 8);

  ReadImage p, s;
  MemoryFile pin(plain.Bytes()), sin(stego.Bytes());
  ASSERT_EQ(1, JPEG_StegoReadDIB(nullptr, pin, 0, DIBALLOC_FORCE24, nullptr, nullptr, &p.header,
                                 &p.bits));
  ASSERT_EQ(1, JPEG_StegoReadDIB(nullptr, sin, 0, DIBALLOC_FORCE24, nullptr, nullptr, &s.header,
                                 &s.bits));
  // Hiding may cost less than 1 dB against the source picture, compared with what plain
  // compression costs already.
  EXPECT_LT(std::fabs(Psnr(img, p) - Psnr(img, s)), 1.0);

  // djpeg decodes the file; Pillow reads the plain writer's quantisation tables from it.
  ASSERT_FALSE(Fixtures().empty());
  const std::string path = Fixtures() + "/stego.jpg", plainPath = Fixtures() + "/plain75.jpg";
  WriteBytes(path, stego.Bytes());
  WriteBytes(plainPath, plain.Bytes());
  EXPECT_EQ(0, system(("djpeg -bmp \"" + path + "\" > /dev/null").c_str()));
  // Image.open reads only the header, so load() is needed to force a full decode. The script exits
  // with 0 only if tables and sizes agree.
  const std::string py =
      "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
      "a, b = (Image.open(p) for p in sys.argv[1:])\na.load(); b.load()\n"
      "sys.exit(0 if a.quantization == b.quantization and a.size == b.size else 1)' \"" +
      path + "\" \"" + plainPath + "\"";
  EXPECT_EQ(0, system(py.c_str()));
}

// True when the reader's picture equals libjpeg's own decode of the bytes, row for row.
bool SameAsLibjpeg(const std::vector<BYTE>& bytes, const ReadImage& read) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), bytes.size());
  jpeg_read_header(&d, TRUE);
  // Gives libjpeg's rows the byte order of a DIB. It must be set after the header is read, which
  // fills in a default, and before decompression starts.
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  const int stride = (static_cast<int>(d.output_width) * 3 + 3) & ~3;
  std::vector<BYTE> row(d.output_width * 3);
  bool same = true;
  while (d.output_scanline < d.output_height) {
    const int y = static_cast<int>(d.output_scanline);
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
    // libjpeg delivers rows from the top while the DIB stores them from the bottom, so row 0 is
    // compared with the last one. After a mismatch the loop still reads on, because
    // jpeg_finish_decompress needs all rows to have been consumed.
    same =
        same && memcmp(row.data(), read.bits + (d.output_height - 1 - y) * stride, row.size()) == 0;
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return same;
}

TEST(JpegStego, PlainImageMagickFileReadsAsLibjpegDecodesIt) {
  ASSERT_FALSE(Fixtures().empty());
  const std::string path = Fixtures() + "/magick80.jpg";
  ASSERT_EQ(
      0, system(("convert \"" + Fixture("base.ppm") + "\" -quality 80 \"" + path + "\"").c_str()));
  const std::vector<BYTE> bytes = FileBytes(path);
  MemoryFile in(bytes);
  ReadImage read;
  ASSERT_EQ(1, JPEG_StegoReadDIB(nullptr, in, 0, DIBALLOC_FORCE24, nullptr, nullptr, &read.header,
                                 &read.bits));
  // With no frame in the file, the search for one must not alter a single pixel.
  EXPECT_TRUE(SameAsLibjpeg(bytes, read));
}

// A frame whose bytes were damaged is ignored: the read gives the plain decode.
TEST(JpegStego, DamagedFrameLeavesThePlainDecode) {
  const std::unique_ptr<dibtest::Dib> base = Base();
  MemoryFile out;
  ASSERT_EQ(1, Hide(*base, out, 0, Payload(1000, 9), 0, Quality(75)));
  std::vector<BYTE> bytes = out.Bytes();
  // A bit of the entropy-coded data shortly after the scan header: the first blocks, where
  // the frame begins, decode differently from there on.
  size_t sos = 2;
  // Steps from segment to segment by length, so an FF DA inside a table or a comment is not taken
  // for the scan header.
  while (sos + 4 < bytes.size() && !(bytes[sos] == 0xFF && bytes[sos + 1] == 0xDA))
    sos += 2 + (bytes[sos + 2] << 8 | bytes[sos + 3]);
  ASSERT_LT(sos + 200, bytes.size());
  // sos + 2 + length is the first entropy-coded byte. The flipped bit lies 40 bytes further on,
  // within the stretch that carries the 1000-byte payload.
  bytes[sos + 2 + (bytes[sos + 2] << 8 | bytes[sos + 3]) + 40] ^= 0x10;
  MemoryFile in(bytes);
  ReadImage read;
  ASSERT_EQ(1, JPEG_StegoReadDIB(nullptr, in, 0, DIBALLOC_FORCE24, nullptr, nullptr, &read.header,
                                 &read.bits));
  // The reference is libjpeg's decode of the same damaged bytes, since the flipped bit changes the
  // visible picture as well.
  EXPECT_TRUE(SameAsLibjpeg(bytes, read));
  EXPECT_EQ(0, DIB_IsHidedStego(read.header, read.bits, nullptr));
}

}  // namespace

}  // namespace jpegstego_test
