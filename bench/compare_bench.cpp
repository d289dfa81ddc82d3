// The suite's side of bench/compare: one operation on the decoded pixels of a picture file,
// timed once per process so that bench/compare can interleave it with the peer tools.
// links: pixgeometry colorquant cryptkit pixcore pixutil numerics formatrouter bmpcodec
// links: jpegcodec pngcodec pixhide pixfilters basekit uikit
// links: photocdcodec
// links: gifcodec
// links: pixops
// links: picsource appcore
// links: picwindow
// links: thumbgrid
//
//   compare_bench make <width> <height> <out.bmp> <out.ppm>   write the test picture
//   compare_bench run <operation> [<in.bmp>]                 print the seconds of one call
//   compare_bench digest <operation> [<in.bmp>]              print a digest of the result
//
// The growing-output operations take a data file instead of a picture: "inflate" a zlib
// stream, "cast5-decipher" a cipher file (key 1..16), "csv" a text of four columns. The file
// decodes take the file to decode: "bmp-decode" and "rle8-decode" a BMP file, "jpeg-decode"
// a JPEG file, "png-decode" a PNG file, "pcd-base" and "pcd-16base" a Photo CD image pack,
// "gif-decode" and "gif-decode-interlaced" a GIF file; "gif-encode" writes the decoded picture
// of a GIF file again. The file
// copies ("fo-copy-small", "fo-copy-big") take a folder or a file, copied by SHFileOperationA
// to "<input>.copy" (removed before and after, outside the timed part).
//   compare_bench list                                       the operations, one a line
//   compare_bench capacity <in.bmp>                          the engine's capacities
//
// The steganography rows hide the bytes of stego_payload.bin (BMP rows) or
// stego_payload_jpeg.bin (JPEG rows) from the input's folder; "jpeg-read" takes a JPEG file.
//
// The overview rows ("ov-pagedown", "ov-repaint") take a folder of JPEG thumbnails
// (thumb00.jpg ...): 10,000 items of an overview control (1024 x 768, cells per line following
// the view) have them in the control's stream in turn; the first page is painted, then one
// page down is timed (OVM_SCROLLBY + kqImageOV_Paint into a memory DC, thumbnails read back),
// or a repaint of that page from the warm cell cache. "ov-thumbs-1000" takes a folder of JPEG
// files (photo0000.jpg ...) and times setting them as the items of one control (90 x 90).
//
// "ov-export-gif" takes a folder of 100 JPEG thumbnails (gif00.jpg ... gif99.jpg): the items of
// an overview control have them in its stream, and the control's GIF animation export of all
// of them is timed (thumbnails read back, reduced to 256 colours, written to "<folder>/ov.gif").
//
// "ov-quicksort" takes a file of names, one a line: the items of a folder view carry them and
// IDM_SORTBYNAME sorts them ascending ("missing CompareItemsBySortKey" while the overview
// library has no sort comparison); the result is the names in their new order.
//
// The movie rows ("movie-middle-mpeg", "movie-middle-avi") take an MPEG-1 or AVI file and read
// its middle frame through the image source (open, read with the 50 % position, close), after
// reading movie_tiny.mpg or movie_tiny.avi from the input's folder, when there, outside the
// timed part (FFmpeg's libraries opened, as the peer's subtracted run has them).
//
// The view control's store rows take the picture: "store-deflate" compresses its packed DIB at
// level 1 as the store thread does (into a growable memory file), "saveundo" times
// IVM_SAVEUNDO on a view control (the copy it takes; the compression runs on the store thread
// after the call returns).
//
// The view rows: "view-open-jpeg" (and "view-open-jpeg-ref", the same for the reference row) opens
// a JPEG in a 1024 x 768 view control that shrinks it to fit and paints it once (IVM_OPENIMAGE to
// the end of WM_PAINT), "view-open-panorama" the same with a 20000 x 1500 JPEG, printing also
// the process's peak resident size ("peak_mib"); "view-zoom2-smooth" zooms a picture shown at
// 1:1 to 2x with bilinear smoothing (IVM_SETZOOM, the screen picture built); "view-pagedown-2x"
// pages down once at 2x and repaints from the screen picture. Each takes a picture file (read
// before the timed part for the last two).
//
// "print-pdf" prints the picture on an A4 page of the "PDF" printer at 600 dpi to "<in.bmp>.pdf"
// (CreateDCA to EndDoc, the rows scaled to the print area as the print dialog sends them).
//
// "run" prints "seconds <value>" or "missing <function>" when the library in this build does
// not export the function yet. Loading the picture stays outside the timed part; a result the
// operation writes into is allocated inside it (and its pages first touched there), as the
// peers allocate theirs inside their timing. A picture an operation changes in place is the
// loaded one (resident) or, for the flood fill, a fresh zeroed canvas made before the clock, as
// the peers' np.zeros canvas is.
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <commdlg.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/dib_images.h"
#include "photocdcodec.h"
#include "picsource.h"
#include "basekit.h"
#include "colorquant.h"
#include "cryptkit.h"
#include "formatrouter.h"
#include "jpegcodec.h"
#include "jpegstego.h"
#include "pixcore.h"
#include "pixgeometry.h"
#include "pixhide.h"
#include "picwindow.h"
#include "pixops.h"
#include "pngcodec.h"
#include "picwindow_store.h"
#include "platform/layer.h"
#include "export.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Dib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Dib(int width, int height, int depth) {
    if (!dibtest::AllocDib(width, height, depth, &header, &bits)) {
      std::fprintf(stderr, "DIB_Alloc failed for %d x %d x %d\n", width, height, depth);
      std::exit(1);
    }
  }
  ~Dib() { DIB_Free(header, bits); }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  int width() const { return header->biWidth; }
  int height() const { return header->biHeight; }
  RGBQUAD* table() { return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(header) + 40); }
};

void Put16(std::vector<BYTE>& v, size_t at, uint32_t x) {
  v[at] = BYTE(x);
  v[at + 1] = BYTE(x >> 8);
}
void Put32(std::vector<BYTE>& v, size_t at, uint32_t x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}
uint32_t Get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// A photograph-like picture: smooth shading, grain, and hard edges (a checker of bands and a
// few sharp diagonal lines). Bottom-up 24-bit rows, as a DIB holds them.
void Paint(Dib& d) {
  const int w = d.width(), h = d.height();
  const int64_t stride = pixview::RowBytes(24, w);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    BYTE* p = d.bits + y * stride;
    for (int x = 0; x < w; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      const double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
      const int n = static_cast<int>(seed >> 28) - 8;
      const int edge = ((x / (w / 25 + 1) + y / (h / 22 + 1)) % 2) * 40;
      const int line = (std::abs((x - 2 * y) % (w / 7 + 1)) < 3) ? 90 : 0;
      auto c = [n](double v) {
        const int i = static_cast<int>(v) + n;
        return static_cast<BYTE>(i < 0 ? 0 : i > 255 ? 255 : i);
      };
      p[2] = c(128 + 100 * std::sin(fx * 7 + fy * 3) - line);
      p[1] = c(60 + 160 * fy * (1 - fx) + line);
      p[0] = c(200 - 150 * fx * fy + edge);
    }
  }
}

bool WriteFile(const char* path, const std::vector<BYTE>& data) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

int Make(int w, int h, const char* bmpPath, const char* ppmPath) {
  Dib d(w, h, 24);
  Paint(d);
  const int64_t stride = pixview::RowBytes(24, w);
  const size_t imageBytes = static_cast<size_t>(stride * h);
  std::vector<BYTE> bmp(54 + imageBytes);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 2, uint32_t(bmp.size()));
  Put32(bmp, 10, 54);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, uint32_t(w));
  Put32(bmp, 22, uint32_t(h));
  Put16(bmp, 26, 1);
  Put16(bmp, 28, 24);
  Put32(bmp, 34, uint32_t(imageBytes));
  std::memcpy(&bmp[54], d.bits, imageBytes);
  // PPM: top-down RGB.
  const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<BYTE> ppm(head.begin(), head.end());
  ppm.reserve(head.size() + size_t(w) * h * 3);
  for (int y = h - 1; y >= 0; --y) {
    const BYTE* p = d.bits + y * stride;
    for (int x = 0; x < w; ++x, p += 3) {
      ppm.push_back(p[2]);
      ppm.push_back(p[1]);
      ppm.push_back(p[0]);
    }
  }
  if (!WriteFile(bmpPath, bmp) || !WriteFile(ppmPath, ppm)) {
    std::fprintf(stderr, "cannot write %s / %s\n", bmpPath, ppmPath);
    return 1;
  }
  return 0;
}

// Reads a bottom-up 24-bit BMP (what Make writes) into a DIB.
Dib* Load(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", path);
    std::exit(1);
  }
  BYTE head[54];
  if (std::fread(head, 1, 54, f) != 54 || head[0] != 'B' || head[1] != 'M' ||
      (head[28] | head[29] << 8) != 24) {
    std::fprintf(stderr, "%s: not a 24-bit BMP\n", path);
    std::exit(1);
  }
  const int w = static_cast<int>(Get32(head + 18)), h = static_cast<int>(Get32(head + 22));
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) {
    std::fprintf(stderr, "%s: unexpected size\n", path);
    std::exit(1);
  }
  auto* d = new Dib(w, h, 24);
  const size_t bytes = static_cast<size_t>(pixview::RowBytes(24, w) * h);
  if (std::fseek(f, static_cast<long>(Get32(head + 10)), SEEK_SET) != 0 ||
      std::fread(d->bits, 1, bytes, f) != bytes) {
    std::fprintf(stderr, "%s: short file\n", path);
    std::exit(1);
  }
  std::fclose(f);
  return d;
}

// Functions that a library of this build may not export yet are looked up at run time.
void* Lookup(const char* library, const char* name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = "lib" + std::string(library) + ".so";
  if (n > 0) {
    self[n] = '\0';
    std::string dir(self);
    dir.resize(dir.rfind('/') + 1);
    path = dir + path;
  }
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  return lib != nullptr ? dlsym(lib, name) : nullptr;
}

int Missing(const char* name) {
  std::printf("missing %s\n", name);
  return 0;
}

// "digest" prints an FNV-1a digest of the result instead of the time: two builds of the
// libraries give the same digests when a change kept every result.
bool g_digest = false;

uint64_t Fnv(const void* data, size_t bytes, uint64_t hash) {
  const auto* p = static_cast<const BYTE*>(data);
  for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

int Report(double seconds, bool ok, const void* result = nullptr, size_t bytes = 0) {
  if (!ok) {
    std::fprintf(stderr, "the operation reported failure\n");
    return 1;
  }
  if (g_digest) {
    const uint64_t hash = Fnv(result, bytes, 1469598103934665603ull);
    std::printf("digest %016llx %zu\n", static_cast<unsigned long long>(hash), bytes);
  } else {
    std::printf("seconds %.6f\n", seconds);
  }
  return 0;
}

size_t Bytes(const Dib& d) {
  return static_cast<size_t>(pixview::RowBytes(d.header->biBitCount, d.width()) * d.height());
}

// Before the clock: memory that no process has touched for a few seconds is much slower to
// touch again on this machine (the virtual machine's host takes back free memory: a 48 MB
// destination then costs 100 to 300 ms instead of about 10). The peers' processes make and
// drop arrays of the picture's size while they set up (OpenCV's script a 130 MB temporary),
// so the memory their measured call takes is memory just used; the same is done here with
// two pictures' worth of the suite's own blocks, touched and given back.
void WarmPictureMemory(const Dib& pic) {
  Dib first(pic.width(), pic.height(), pic.header->biBitCount),
      second(pic.width(), pic.height(), pic.header->biBitCount);
  std::memset(first.bits, 1, Bytes(first));
  std::memset(second.bits, 1, Bytes(second));
}

std::vector<BYTE> Noise(size_t n) {
  std::vector<BYTE> v(n);
  uint32_t s = 42;
  for (BYTE& b : v) {
    s = s * 1664525u + 1013904223u;
    b = BYTE(s >> 24);
  }
  return v;
}

constexpr size_t kMiB = size_t{1} << 20;

int RunCrypto(const std::string& op) {
  static const BYTE kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const WORD kIdeaKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  if (op == "cast5") {
    std::vector<BYTE> data = Noise(64 * kMiB);
    DWORD ks[CAST5_SCHEDULE_WORDS];
    cast5Key(ks, kKey);
    const double t0 = Now();
    for (size_t i = 0; i < data.size(); i += 8) cast5Encrypt(ks, &data[i], &data[i]);
    const double t = Now() - t0;
    return Report(t, true, data.data(), data.size());
  }
  if (op == "idea") {
    std::vector<BYTE> bytes = Noise(64 * kMiB);
    std::vector<WORD> data(bytes.size() / 2);
    std::memcpy(data.data(), bytes.data(), bytes.size());
    WORD ek[IDEA_SUBKEY_WORDS];
    en_key_idea(kIdeaKey, ek);
    const double t0 = Now();
    for (size_t i = 0; i < data.size(); i += 4) cipher_idea(&data[i], &data[i], ek);
    const double t = Now() - t0;
    return Report(t, true, data.data(), data.size() * 2);
  }
  std::vector<BYTE> data = Noise(256 * kMiB);
  BYTE digest[20];
  const double t0 = Now();
  const int r = op == "md5" ? MD5_Hash(data.data(), DWORD(data.size()), digest)
                            : SHA_Hash(data.data(), DWORD(data.size()), digest);
  const double t = Now() - t0;
  return Report(t, r != 0, digest, op == "md5" ? 16 : 20);
}

std::vector<BYTE> ReadAll(const char* path) {
  std::vector<BYTE> data;
  if (FILE* f = std::fopen(path, "rb")) {
    BYTE buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
  }
  if (data.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  return data;
}

// The operations whose result grows from nothing: from a read-only memory file over the
// input (read beforehand) into a growable memory file that starts empty, or into a CSV table.
int RunGrowing(const std::string& op, const char* input) {
  static const BYTE kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<BYTE> data = ReadAll(input);
  BYTE* in = data.data();
  MemFile* src = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(data.size()));
  if (op == "csv") {
    CSVBuff csv;
    const double t0 = Now();
    const int r = kqReadCSVFile(src, 4, &csv);
    const double t = Now() - t0;
    std::string cells;  // the digest covers every cell
    for (int row = 0; row < csv.rows; ++row)
      for (int c = 0; c < csv.columns; ++c) cells.append(csv.table[row][c]).push_back('\n');
    kqFreeCSVBuff(&csv);
    kqFreeFileMem(src);
    return Report(t, r == 0, cells.data(), cells.size());
  }
  BYTE* out = nullptr;
  MemFile* dst = kqAllocFileMem(MEMFILE_GLOBAL, &out, 0);
  const double t0 = Now();
  const int r =
      op == "inflate" ? ZLIB_Decompress(nullptr, src, dst) : CAST5_DecipherFile(0, src, dst, kKey);
  const double t = Now() - t0;
  const int rc = Report(t, r == 1, out, kqGetFileSizeMem(dst, nullptr));
  kqFreeFileMem(src);
  kqFreeFileMem(dst);
  kqFree(out);
  return rc;
}

// The codec rows. A decode reads from a read-only memory file over the file's bytes (read
// beforehand) into a new image; an encode writes the picture into a growable memory file that
// starts empty: JPEG at quality 75, baseline, 2x2 sampling (cjpeg's and Pillow's defaults);
// PNG not interlaced, zlib level 6, adaptive row filters.
int RunDecode(const std::string& op, const char* input) {
  std::vector<BYTE> data = ReadAll(input);
  BYTE* in = data.data();
  MemFile* src = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(data.size()));
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  const double t0 = Now();
  const int r = op == "jpeg-decode"
                    ? JPEG_StegoReadDIB(nullptr, src, 0, 0, nullptr, nullptr, &header, &bits)
                    : PNG_ReadDIB(nullptr, src, 0, 0, nullptr, nullptr, &header, &bits);
  const double t = Now() - t0;
  const int64_t bytes =
      r > 0 ? pixview::RowBytes(header->biBitCount, header->biWidth) * header->biHeight : 0;
  const int rc = Report(t, r > 0, bits, static_cast<size_t>(bytes));
  DIB_Free(header, bits);
  kqFreeFileMem(src);
  return rc;
}

int RunEncode(const std::string& op, const Dib& src) {
  FileParam p{};
  p.jpeg.quality = 75;
  if (op == "png-encode") {
    p.png.interlace = 0;
    p.png.values[0] = 6;
  }
  BYTE* out = nullptr;
  MemFile* dst = kqAllocFileMem(MEMFILE_GLOBAL, &out, 0);
  const double t0 = Now();
  const int r = op == "jpeg-encode" ? JPEG_WriteDIB(nullptr, dst, nullptr, &p, src.header, src.bits)
                                    : PNG_WriteDIB(nullptr, dst, nullptr, &p, src.header, src.bits);
  const double t = Now() - t0;
  const int rc = Report(t, r > 0, out, kqGetFileSizeMem(dst, nullptr));
  kqFreeFileMem(dst);
  kqFree(out);
  return rc;
}

// One BMP file read by the format router from a memory file holding the whole file.
int RunBmpDecode(const char* input) {
  FILE* f = std::fopen(input, "rb");
  if (f == nullptr) return 2;
  std::vector<BYTE> data;
  BYTE buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  BYTE* p = data.data();
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &p, DWORD(data.size()));
  DIB_LoadLibrary(IMGTYPE_BITMAP);
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  const double t0 = Now();
  const int r = DIB_ReadFile(nullptr, file, IMGTYPE_BITMAP, 0, 0, nullptr, nullptr, &header, &bits);
  const double t = Now() - t0;
  const int rc =
      Report(t, r > 0, bits, r > 0 ? size_t(DIB_GetLineLength(header, 0)) * header->biHeight : 0);
  DIB_Free(header, bits);
  kqFreeFileMem(file);
  return rc;
}

// An image pack read at Base or 16Base through the format router from memory.
int RunPhotoCd(const std::string& op, const char* input) {
  std::vector<BYTE> data = ReadAll(input);
  BYTE* p = data.data();
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &p, DWORD(data.size()));
  DIB_LoadLibrary(IMGTYPE_PHOTOCD);
  FileParam param{};
  param.pcd.resolution = op == "pcd-base" ? PCDRES_BASE : PCDRES_16BASE;
  param.pcd.orientation = PCDORIENT_ASSTORED;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  const double t0 = Now();
  const int r = DIB_ReadFile(nullptr, file, IMGTYPE_PHOTOCD, 0, 0, nullptr, &param, &header, &bits);
  const double t = Now() - t0;
  const int rc =
      Report(t, r > 0, bits, r > 0 ? size_t(DIB_GetLineLength(header, 0)) * header->biHeight : 0);
  DIB_Free(header, bits);
  kqFreeFileMem(file);
  return rc;
}

// GIF files through the format router: the decode of the file, or the write of its decoded
// picture into a growable memory file.
int RunGif(const std::string& op, const char* input) {
  std::vector<BYTE> data = ReadAll(input);
  BYTE* in = data.data();
  MemFile* src = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(data.size()));
  DIB_LoadLibrary(IMGTYPE_GIF);
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  double t0 = Now();
  int r = DIB_ReadFile(nullptr, src, IMGTYPE_GIF, 0, 0, nullptr, nullptr, &header, &bits);
  double t = Now() - t0;
  int rc = 1;
  if (op != "gif-encode") {
    rc =
        Report(t, r > 0, bits, r > 0 ? size_t(DIB_GetLineLength(header, 0)) * header->biHeight : 0);
  } else if (r > 0) {
    BYTE* block = nullptr;
    MemFile* out = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
    t0 = Now();
    r = DIB_WriteFile(nullptr, out, IMGTYPE_GIF, 0, nullptr, nullptr, header, bits);
    t = Now() - t0;
    rc = Report(t, r > 0, block, kqGetFileSizeMem(out, nullptr));
    kqFreeFileMem(out);
    kqFree(block);
  }
  DIB_Free(header, bits);
  kqFreeFileMem(src);
  return rc;
}

// The picture written as a 24-bit BMP file into a memory file whose pages exist already.
// The frame at 50 % of a movie through the image source: opening, reading and closing.
int ReadMovieMiddle(const char* path, int type, BITMAPINFOHEADER** header, BYTE** bits) {
  void* source = nullptr;
  int r = kqImage_ReadOpen(path, type, nullptr, &source, nullptr);
  if (r == 1) {
    int depth = 1, positions[3] = {50 << 16, 0, 0};
    r = kqImage_ReadFileEx(nullptr, type, 0, source, 0, &depth, positions, 0, nullptr, nullptr, 0,
                           header, bits);
    kqImage_Close(source, type);
  }
  return r;
}

// The middle frame of a movie through the image source: opening, reading and closing. The
// 16 x 16 movie of one frame beside the input (movie_tiny.mpg or movie_tiny.avi), when there,
// is read first, outside the timed part: FFmpeg's libraries are opened with the first movie of
// the process and its decoders set up their tables once, which the peer's figure leaves out
// too (its run on that movie is subtracted).
int RunMovie(const std::string& op, const char* input) {
  const int type = op == "movie-middle-mpeg" ? IMGTYPE_MPEG : IMGTYPE_AVI;
  DIB_LoadLibrary(type);  // the library's first load stays outside the timed part
  std::string tiny = input;
  const size_t slash = tiny.rfind('/');
  tiny.replace(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
               type == IMGTYPE_MPEG ? "movie_tiny.mpg" : "movie_tiny.avi");
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (access(tiny.c_str(), R_OK) == 0) {
    if (ReadMovieMiddle(tiny.c_str(), type, &header, &bits) <= 0) return Report(0, false);
    DIB_Free(header, bits);
    header = nullptr;
    bits = nullptr;
  }
  const double t0 = Now();
  const int r = ReadMovieMiddle(input, type, &header, &bits);
  const double t = Now() - t0;
  const int rc =
      Report(t, r > 0, bits, r > 0 ? size_t(DIB_GetLineLength(header, 0)) * header->biHeight : 0);
  DIB_Free(header, bits);
  return rc;
}

int RunBmpEncode(const Dib& src) {
  const size_t bytes = 54 + Bytes(src);
  BYTE* block = nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  std::vector<BYTE> zeros(bytes);
  kqWriteFileMem(file, zeros.data(), DWORD(bytes), nullptr, nullptr);
  kqSetFilePosMem(file, 0);
  DIB_LoadLibrary(IMGTYPE_BITMAP);
  const double t0 = Now();
  const int r =
      DIB_WriteFile(nullptr, file, IMGTYPE_BITMAP, 24, nullptr, nullptr, src.header, src.bits);
  const double t = Now() - t0;
  const int rc = Report(t, r > 0, block, kqGetFileSizeMem(file, nullptr));
  kqFreeFileMem(file);
  kqFree(block);
  return rc;
}

// ---- Steganography ---------------------------------------------------------------------------

const char kTag[] = STEGO_TAG_V3;

std::vector<BYTE> Sibling(const char* input, const char* name) {
  std::string dir(input);
  dir.resize(dir.rfind('/') + 1);
  return ReadAll((dir + name).c_str());
}

int Hide(Dib* pic, WORD method, const std::vector<BYTE>& payload) {
  StegoContext c = {};
  int r = DIB_InitializeStego(method, pic->header, pic->bits, &c);
  if (r == 1)
    r = DIB_Steganography(nullptr, method, 0, DWORD(payload.size()), payload.data(), 0, 0, nullptr,
                          0, kTag, &c, pic->header, pic->bits);
  DIB_ExitStego(method, &c);
  return r;
}

FileParam Quality75() {
  FileParam p{};
  p.jpeg.quality = 75;
  return p;
}

// The JPEG container file of the picture (1, 0 when the payload does not fit, -1).
int HideJpeg(Dib* pic, const std::vector<BYTE>& payload, BYTE** out, DWORD* size) {
  const FileParam param = Quality75();
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, out, 0);
  const int r = JPEG_StegoWriteDIB(nullptr, file, nullptr, &param, pic->header, pic->bits, 0, 0,
                                   DWORD(payload.size()), payload.data(), 0, 0, nullptr, 0, kTag);
  *size = kqGetFileSizeMem(file, nullptr);
  kqFreeFileMem(file);
  return r;
}

int ExtractAll(const BITMAPINFOHEADER* h, const BYTE* bits, BYTE** data, DWORD* length) {
  DWORD aux = 0;
  char* name = nullptr;
  *length = 0xFFFFFFFF;
  const int r = DIB_ExtractStego(0, h, bits, 0, nullptr, &aux, length, data, &name);
  kqFree(name);
  return r;
}

int RunStego(const std::string& op, Dib* src, const char* input) {
  if (op == "stego-map") {
    StegoContext c = {};
    const double t0 = Now();
    const int r = DIB_InitializeStego(2, src->header, src->bits, &c);
    const double t = Now() - t0;
    const int rc = Report(t, r == 1, reinterpret_cast<const void*>(c.field[3]), size_t(c.field[2]));
    DIB_ExitStego(2, &c);
    return rc;
  }
  if (op == "stego-hide-lsb1" || op == "stego-hide-bpcs") {
    const std::vector<BYTE> payload = Sibling(input, "stego_payload.bin");
    const double t0 = Now();
    const int r = Hide(src, op == "stego-hide-lsb1" ? 11 : 2, payload);
    return Report(Now() - t0, r == 1, src->bits, Bytes(*src));
  }
  if (op == "stego-extract-lsb1") {
    const std::vector<BYTE> payload = Sibling(input, "stego_payload.bin");
    if (Hide(src, 11, payload) != 1) return Report(0, false);
    BYTE* data = nullptr;
    DWORD length = 0;
    const double t0 = Now();
    const int r = ExtractAll(src->header, src->bits, &data, &length);
    const double t = Now() - t0;
    const int rc = Report(t, r == 1 && length == payload.size(), data, length);
    kqFree(data);
    return rc;
  }
  if (op == "stg-embed" || op == "stg-extract") {
    // The whole-image interface: automatic method choice, verification on.
    const std::vector<BYTE> payload = Sibling(input, "stego_payload.bin");
    const StgKeyRecord tag{DWORD(std::strlen(kTag)), reinterpret_cast<const BYTE*>(kTag)};
    int method = STEGO_METHOD_AUTO;
    const double t0 = Now();
    const int r = DIB_Embed(&tag, nullptr, nullptr, nullptr, 0, 2, 0, DWORD(payload.size()),
                            payload.data(), &src->header, &src->bits, &method, 1);
    const double t = Now() - t0;
    if (op == "stg-embed") return Report(t, r == 1, src->bits, Bytes(*src));
    if (r != 1) return Report(0, false);
    BYTE* data = nullptr;
    DWORD flags = 0;
    const double t1 = Now();
    const int n =
        DIB_Extract(src->header, src->bits, &tag, nullptr, nullptr, nullptr, 0, &data, &flags);
    const double t2 = Now() - t1;
    const int rc = Report(t2, n == int(payload.size()) && flags == 0, data, size_t(n > 0 ? n : 0));
    kqFree(data);
    return rc;
  }
  const std::vector<BYTE> payload = Sibling(input, "stego_payload_jpeg.bin");
  BYTE* file = nullptr;
  DWORD size = 0;
  if (op == "jpeg-stego-write") {
    const double t0 = Now();
    const int r = HideJpeg(src, payload, &file, &size);
    const int rc = Report(Now() - t0, r == 1, file, size);
    kqFree(file);
    return rc;
  }
  if (op == "jpeg-stego-read") {
    if (HideJpeg(src, payload, &file, &size) != 1) return Report(0, false);
    BYTE* view = file;
    MemFile* in = kqAllocFileMem(MEMFILE_BUFFER, &view, size);
    BITMAPINFOHEADER* h = nullptr;
    BYTE* bits = nullptr;
    BYTE* data = nullptr;
    DWORD length = 0;
    const double t0 = Now();
    int r = JPEG_StegoReadDIB(nullptr, in, 0, DIBALLOC_FORCE24, nullptr, nullptr, &h, &bits);
    if (r == 1) r = ExtractAll(h, bits, &data, &length);
    const double t = Now() - t0;
    const int rc = Report(t, r == 1 && length == payload.size(), data, length);
    kqFree(data);
    DIB_Free(h, bits);
    kqFreeFileMem(in);
    kqFree(file);
    return rc;
  }
  std::fprintf(stderr, "unknown operation %s\n", op.c_str());
  return 2;
}

// The JPEG files of a folder (photo0000.jpg ...) set as the items of one overview control
// with 90 x 90 thumbnails: each OVM_SETITEM reads its file, reduces it and stores the
// thumbnail in the control's stream.
int RunOverviewThumbs(const char* folder) {
  std::vector<std::string> paths;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
    const std::string path = std::string(folder) + name;
    if (access(path.c_str(), R_OK) != 0) break;
    paths.push_back(path);
  }
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr,
                                nullptr, nullptr);
  const INT box[2] = {90, 90};
  if (paths.empty() || !window ||
      !kqSendMsg(window, OVM_SETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(box)) ||
      !kqSendMsg(window, OVM_SETITEMCOUNT, paths.size(), 0))
    return Report(0, false);
  reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0))->errorMode = 1;  // no boxes
  int made = 0;
  const double t0 = Now();
  for (size_t i = 0; i < paths.size(); ++i) {
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_PATH;
    info.path = paths[i].data();
    made += static_cast<int>(kqSendMsg(window, OVM_SETITEM, i, reinterpret_cast<LPARAM>(&info)));
  }
  const double t = Now() - t0;
  DestroyWindow(window);
  return Report(t, made == static_cast<int>(paths.size()));
}

// A plain JPEG file read into a DIB through the reader that also looks for a hidden stream.
int RunJpegRead(const char* input) {
  std::vector<BYTE> data = ReadAll(input);
  BYTE* view = data.data();
  MemFile* in = kqAllocFileMem(MEMFILE_BUFFER, &view, DWORD(data.size()));
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  const double t0 = Now();
  const int r = JPEG_StegoReadDIB(nullptr, in, 0, DIBALLOC_FORCE24, nullptr, nullptr, &h, &bits);
  const double t = Now() - t0;
  const int rc =
      Report(t, r == 1, bits, r == 1 ? size_t(pixview::RowBytes(24, h->biWidth) * h->biHeight) : 0);
  DIB_Free(h, bits);
  kqFreeFileMem(in);
  return rc;
}

// 10,000 items of an overview control showing the JPEG thumbnails of a folder in turn,
// their encoded bytes in the control's stream; a page down (or a repaint of the warm cache)
// painted into a memory DC of the view's size.
int RunOverview(const std::string& op, const char* folder) {
  std::vector<std::vector<BYTE>> thumbs;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/thumb%02d.jpg", i);
    const std::string path = std::string(folder) + name;
    if (access(path.c_str(), R_OK) != 0) break;
    thumbs.push_back(ReadAll(path.c_str()));
  }
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP | OVS_AUTOPERLINE, 0, 0, 1024, 768,
                                nullptr, nullptr, nullptr, nullptr);
  auto* c = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0));
  if (thumbs.empty() || !c) return Report(0, false);
  std::vector<DWORD> offsets;
  for (const std::vector<BYTE>& t : thumbs) {
    offsets.push_back(kqGetFileSizeMem(c->streamFile, nullptr));
    kqSetFilePosMem(c->streamFile, offsets.back());
    kqWriteFileMem(c->streamFile, t.data(), DWORD(t.size()), nullptr, nullptr);
  }
  const int count = 10000;
  kqAlloc(nullptr, count * int(sizeof(OverviewItem*)), &c->items);
  for (int i = 0; i < count; ++i) {
    OverviewItem* item = nullptr;
    kqAlloc(nullptr, sizeof(OverviewItem), &item);
    item->tag = OVERVIEW_ITEM_TAG;
    item->imageType = IMGTYPE_JPEG;
    item->storedOffset = offsets[i % thumbs.size()];
    item->storedSize = DWORD(thumbs[i % thumbs.size()].size());
    item->thumbBits = 24;
    item->backColor = item->lookupPos = item->shownIndex = -1;
    c->items[i] = item;
  }
  c->itemCount = count;
  kqSendMsg(window, OVM_RECALCLAYOUT, 0, 0);
  kqSendMsg(window, OVM_UPDATEITEMSPERLINE, 0, 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1024, 768);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  kqImageOV_Paint(window, dc, nullptr);
  RECT view{};
  kqSendMsg(window, OVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&view));
  int page[2] = {0, view.bottom - view.top};
  double t = 0;
  if (op == "ov-pagedown") {
    const double t0 = Now();
    kqSendMsg(window, OVM_SCROLLBY, 0, reinterpret_cast<LPARAM>(page));
    kqImageOV_Paint(window, dc, nullptr);
    t = Now() - t0;
  } else {
    kqSendMsg(window, OVM_SCROLLBY, 0, reinterpret_cast<LPARAM>(page));
    kqImageOV_Paint(window, dc, nullptr);
    const double t0 = Now();
    kqImageOV_Paint(window, dc, nullptr);
    t = Now() - t0;
  }
  BITMAPINFOHEADER h{sizeof h, 1024, -768, 1, 32};
  std::vector<BYTE> pixels(size_t(1024) * 768 * 4);
  SelectObject(dc, old);
  GetDIBits(dc, bitmap, 0, 768, pixels.data(), reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS);
  const int painted = c->visibleCount;
  DeleteDC(dc);
  DeleteObject(bitmap);
  DestroyWindow(window);
  return Report(t, painted > 0, pixels.data(), pixels.size());
}

// The album rows ("alb-open", "alb-save", "alb-readall") work on <folder>/album.alb, an album
// of 10,000 items whose stored images are the folder's JPEG thumbnails in turn; "alb-make"
// writes it with OVM_SAVEALBUM. The rows ending in "-100k" ("alb-make-100k", "alb-save-100k")
// do the same with <folder>/album100k.alb, an album of 100,000 such items. Open: OVM_OPENALBUM
// into a new control; save: OVM_SAVEALBUM of the opened album to another file (every stored
// image copied); read-all: every item's stored image through kqImageOV_ReadItemImage.
int RunAlbum(std::string op, const char* folder) {
  char suite[MAX_PATH];
  if (!PfFromLinuxPath(folder, suite, sizeof suite)) return Report(0, false);
  const bool large = op.size() > 5 && op.compare(op.size() - 5, 5, "-100k") == 0;
  if (large) op.resize(op.size() - 5);
  const std::string album = std::string(suite) + (large ? "\\album100k.alb" : "\\album.alb");
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr,
                                nullptr, nullptr);
  auto* c = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0));
  if (!c) return Report(0, false);
  kqSendMsg(window, OVM_SETERRORMODE, 1, 0);
  auto send = [window](UINT message, const std::string& path) {
    return kqSendMsg(window, message, 0, reinterpret_cast<LPARAM>(path.c_str()));
  };
  double t = 0;
  bool ok = false;
  if (op == "alb-make") {
    std::vector<std::vector<BYTE>> thumbs;
    for (int i = 0;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/thumb%02d.jpg", i);
      const std::string path = std::string(folder) + name;
      if (access(path.c_str(), R_OK) != 0) break;
      thumbs.push_back(ReadAll(path.c_str()));
    }
    std::vector<DWORD> offsets;
    for (const std::vector<BYTE>& th : thumbs) {
      offsets.push_back(kqGetFileSizeMem(c->streamFile, nullptr));
      kqSetFilePosMem(c->streamFile, offsets.back());
      kqWriteFileMem(c->streamFile, th.data(), DWORD(th.size()), nullptr, nullptr);
    }
    const int count = thumbs.empty() ? 0 : large ? 100000 : 10000;
    kqAlloc(nullptr, count * int(sizeof(OverviewItem*)), &c->items);
    for (int i = 0; i < count; ++i) {
      OverviewItem* item = nullptr;
      kqAlloc(nullptr, sizeof(OverviewItem), &item);
      char path[64];
      int n = std::snprintf(path, sizeof path, "C:\\PICTURES\\IMG%05d.JPG", i) + 1;
      kqAlloc(nullptr, n, &item->path);
      std::memcpy(item->path, path, n);
      item->pathLength = DWORD(n);
      item->nameOffset = 12;
      item->name = item->path + 12;
      item->tag = OVERVIEW_ITEM_TAG;
      item->imageType = IMGTYPE_JPEG;
      item->storedOffset = offsets[i % thumbs.size()];
      item->storedSize = DWORD(thumbs[i % thumbs.size()].size());
      item->thumbBits = 24;
      item->backColor = item->lookupPos = item->shownIndex = -1;
      c->items[i] = item;
    }
    c->itemCount = count;
    ok = count > 0 && send(OVM_SAVEALBUM, album) == 1;
  } else if (op == "alb-open") {
    const double t0 = Now();
    ok = send(OVM_OPENALBUM, album) == 1;
    t = Now() - t0;
  } else if (op == "alb-save") {
    ok = send(OVM_OPENALBUM, album) == 1;
    const std::string name = large ? "saved100k.alb" : "saved.alb";
    const std::string copy = std::string(suite) + "\\" + name;
    const double t0 = Now();
    ok = ok && send(OVM_SAVEALBUM, copy) == 1;
    t = Now() - t0;
    // The digest covers the saved file's bytes.
    const std::vector<BYTE> saved =
        g_digest ? ReadAll((std::string(folder) + "/" + name).c_str()) : std::vector<BYTE>();
    DeleteFileA(copy.c_str());
    if (g_digest) {
      DestroyWindow(window);
      return Report(t, ok, saved.data(), saved.size());
    }
  } else if (op == "alb-readall") {
    HANDLE handle = CreateFileA(album.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
    const int count = kqImageOV_GetItemCount(file);
    // The digest covers every picture: the header and bits of each, hashed one by one.
    std::vector<uint64_t> pictures;
    const double t0 = Now();
    ok = count > 0;
    for (int k = 0; k < count && ok; ++k) {
      BITMAPINFOHEADER* h = nullptr;
      BYTE* bits = nullptr;
      ok = kqImageOV_ReadItemImage(nullptr, file, k, 0, nullptr, &h, &bits) > 0;
      if (ok && g_digest) {
        uint64_t hash = Fnv(h, sizeof *h, 1469598103934665603ull);
        pictures.push_back(
            Fnv(bits, DIB_GetLineLength(h, 0) * size_t(std::abs(h->biHeight)), hash));
      }
      DIB_Free(h, bits);
    }
    t = Now() - t0;
    kqFreeFileMem(file);
    CloseHandle(handle);
    DestroyWindow(window);
    return Report(t, ok, pictures.data(), pictures.size() * sizeof(uint64_t));
  }
  DestroyWindow(window);
  return Report(t, ok);
}

// The GIF animation export of 100 thumbnails held in an overview control's stream.
int RunExportGif(const char* folder) {
  std::vector<std::vector<BYTE>> thumbs;
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/gif%02d.jpg", i);
    const std::string path = std::string(folder) + name;
    if (access(path.c_str(), R_OK) != 0) break;
    thumbs.push_back(ReadAll(path.c_str()));
  }
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr,
                                nullptr, nullptr);
  auto* c = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0));
  if (thumbs.size() != 100 || !c) return Report(0, false);
  const int count = 100;
  kqAlloc(nullptr, count * int(sizeof(OverviewItem*)), &c->items);
  std::vector<int> items;
  for (int i = 0; i < count; ++i) {
    const DWORD offset = kqGetFileSizeMem(c->streamFile, nullptr);
    kqSetFilePosMem(c->streamFile, offset);
    kqWriteFileMem(c->streamFile, thumbs[i].data(), DWORD(thumbs[i].size()), nullptr, nullptr);
    OverviewItem* item = nullptr;
    kqAlloc(nullptr, sizeof(OverviewItem), &item);
    item->tag = OVERVIEW_ITEM_TAG;
    item->imageType = IMGTYPE_JPEG;
    item->storedOffset = offset;
    item->storedSize = DWORD(thumbs[i].size());
    item->thumbBits = 24;
    item->imageWidth = 90;  // the screen of the thumbnails' own size, as the peer's
    item->imageHeight = 68;
    item->backColor = item->lookupPos = item->shownIndex = -1;
    c->items[i] = item;
    items.push_back(i);
  }
  c->itemCount = count;
  char linuxOut[MAX_PATH], out[MAX_PATH];
  std::snprintf(linuxOut, sizeof linuxOut, "%s/ov.gif", folder);
  PfFromLinuxPath(linuxOut, out, sizeof out);
  const double t0 = Now();
  const int written = ExportAnimation(window, out, items.data(), count);
  const double t = Now() - t0;
  DestroyWindow(window);
  const std::vector<BYTE> gif = ReadAll(linuxOut);
  return Report(t, written == count, gif.data(), gif.size());
}

// A folder view of the names of a file (one a line), sorted by name with the quick sort.
int RunQuickSort(const char* input) {
  // Found as the command finds it (any loaded module that exports it, then the library).
  if (!PfFindSiblingProc("thumbgrid", "CompareItemsBySortKey"))
    return Missing("CompareItemsBySortKey");
  std::vector<std::string> names;
  {
    const std::vector<BYTE> data = ReadAll(input);
    std::string line;
    for (BYTE b : data) {
      if (b != '\n') {
        line += char(b);
      } else if (!line.empty()) {
        names.push_back(line);
        line.clear();
      }
    }
  }
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr,
                                nullptr, nullptr);
  auto* c = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0));
  if (names.empty() || !c) return Report(0, false);
  c->styleCopy |= OVS_FOLDER;
  const int count = int(names.size());
  kqAlloc(nullptr, count * int(sizeof(OverviewItem*)), &c->items);
  for (int i = 0; i < count; ++i) {
    OverviewItem* item = nullptr;
    kqAlloc(nullptr, sizeof(OverviewItem), &item);
    item->tag = OVERVIEW_ITEM_TAG;
    kqAlloc(nullptr, int(names[i].size()) + 1, &item->path);
    std::memcpy(item->path, names[i].c_str(), names[i].size() + 1);
    item->pathLength = DWORD(names[i].size() + 1);
    item->name = item->path;
    item->backColor = item->lookupPos = item->shownIndex = -1;
    c->items[i] = item;
  }
  c->itemCount = count;
  const double t0 = Now();
  kqSendMsg(window, WM_COMMAND, IDM_SORTBYNAME, 0);
  const double t = Now() - t0;
  std::string sorted;
  for (int i = 0; i < count; ++i) sorted += std::string(c->items[i]->name) + "\n";
  DestroyWindow(window);
  return Report(t, true, sorted.data(), sorted.size());
}

// The capacities the engine reports for the picture with the tag name and no password, and
// the JPEG container's at quality 75 (the largest payload it writes).
int Capacity(const char* input) {
  Dib* pic = Load(input);
  for (WORD method : {0, 11, 13, 87, 2}) {
    StegoContext c = {};
    DWORD cap = 0;
    if (DIB_InitializeStego(method, pic->header, pic->bits, &c) == 1)
      cap = DIB_GetHidingLength(method, 0, 0, 0, kTag, &c);
    DIB_ExitStego(method, &c);
    std::printf("method %u %u\n", method, cap);
  }
  DWORD lo = 1, hi = DWORD(Bytes(*pic) / 8), best = 0;
  while (lo <= hi) {
    const DWORD mid = lo + (hi - lo) / 2;
    BYTE* file = nullptr;
    DWORD size = 0;
    const int r = HideJpeg(pic, std::vector<BYTE>(mid, 0x5A), &file, &size);
    kqFree(file);
    if (r == 1)
      best = mid, lo = mid + 1;
    else
      hi = mid - 1;
  }
  std::printf("jpeg %u\n", best);
  delete pic;
  return 0;
}

// The filter rows: pixfilters is looked up by name (a build may not have it yet). Each call
// writes a separate destination, except the in-place point operations, which change a copy.
bool RunFilter(const std::string& op, Dib& src, int* rc) {
  using Pair = int (*)(HWND, const BITMAPINFOHEADER*, const BYTE*, const BITMAPINFOHEADER*, BYTE*);
  using PairInt =
      int (*)(HWND, int, const BITMAPINFOHEADER*, const BYTE*, const BITMAPINFOHEADER*, BYTE*);
  using PairPtr = int (*)(HWND, const void*, const BITMAPINFOHEADER*, const BYTE*,
                          const BITMAPINFOHEADER*, BYTE*);
  const int w = src.width(), h = src.height();
  auto pair = [&](const char* name, auto call) {
    void* fn = Lookup("pixfilters", name);
    if (fn == nullptr) return Missing(name), 0;
    const double t0 = Now();
    Dib dst(w, h, 24);
    const int r = call(fn, dst);
    return Report(Now() - t0, r > 0, dst.bits, Bytes(dst));
  };
  struct Simple {
    const char* op;
    const char* name;
  };
  static const Simple kSimple[] = {{"median3", "DIB_MedianFilter"},
                                   {"median3-histogram", "kqImgMedianFilter2"},
                                   {"mean3", "DIB_LAFSmoothing"},
                                   {"canny", "DIB_CannyEdgeDetect"}};
  for (const Simple& f : kSimple)
    if (op == f.op) {
      *rc = pair(f.name, [&](void* fn, Dib& dst) {
        return reinterpret_cast<Pair>(fn)(nullptr, src.header, src.bits, dst.header, dst.bits);
      });
      return true;
    }
  if (op == "min3") {
    *rc = pair("DIB_RankFilter", [&](void* fn, Dib& dst) {
      return reinterpret_cast<PairInt>(fn)(nullptr, 1, src.header, src.bits, dst.header, dst.bits);
    });
    return true;
  }
  if (op == "mean31") {
    static const int32_t kWindow[2] = {31, 31};
    *rc = pair("DIB_LAFSmoothing2", [&](void* fn, Dib& dst) {
      return reinterpret_cast<PairPtr>(fn)(nullptr, kWindow, src.header, src.bits, dst.header,
                                           dst.bits);
    });
    return true;
  }
  if (op == "gauss1" || op == "gauss5") {
    static double sigma;
    sigma = op == "gauss1" ? 1.0 : 5.0;
    *rc = pair("DIB_GaussianSmoothing", [&](void* fn, Dib& dst) {
      return reinterpret_cast<PairPtr>(fn)(nullptr, &sigma, src.header, src.bits, dst.header,
                                           dst.bits);
    });
    return true;
  }
  if (op == "sobel" || op == "laplacian") {
    using Edge = int (*)(const BITMAPINFOHEADER*, const BYTE*, int, int, const void*, BYTE*);
    using Lap = int (*)(const BITMAPINFOHEADER*, const BYTE*, int, const void*, BYTE*);
    *rc = pair(op == "sobel" ? "DIB_Gradient" : "DIB_Laplacian", [&](void* fn, Dib& dst) {
      return op == "sobel"
                 ? reinterpret_cast<Edge>(fn)(src.header, src.bits, 2, 1, nullptr, dst.bits)
                 : reinterpret_cast<Lap>(fn)(src.header, src.bits, 1, nullptr, dst.bits);
    });
    return true;
  }
  if (op == "equalize") {
    using Eq = int (*)(HWND, const BITMAPINFOHEADER*, const BYTE*, int, BITMAPINFOHEADER*, BYTE*);
    *rc = pair("DIB_HistEqualize", [&](void* fn, Dib& dst) {
      return reinterpret_cast<Eq>(fn)(nullptr, src.header, src.bits, 0, dst.header, dst.bits);
    });
    return true;
  }
  if (op == "erode-mask") {
    // The 8-bit mask (blue at least 128) is made before the timed call.
    using Morph = int (*)(HWND, int, BITMAPINFOHEADER*, BYTE*, BITMAPINFOHEADER*, BYTE*);
    auto fn = reinterpret_cast<Morph>(Lookup("pixfilters", "DIB_Contraction"));
    if (fn == nullptr) return *rc = Missing("DIB_Contraction"), true;
    Dib mask(w, h, 8);
    const int64_t in = pixview::RowBytes(24, w), out = pixview::RowBytes(8, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        mask.bits[y * out + x] = src.bits[y * in + 3 * x] >= 128 ? 255 : 0;
    const double t0 = Now();
    Dib dst(w, h, 8);
    const int r = fn(nullptr, 1, mask.header, mask.bits, dst.header, dst.bits);
    *rc = Report(Now() - t0, r > 0, dst.bits, Bytes(dst));
    return true;
  }
  if (op == "negate" || op == "brightcon") {
    using Art = int (*)(HWND, int, BITMAPINFOHEADER*, BYTE*);
    using BrightCon = int (*)(HWND, double, double, BITMAPINFOHEADER*, BYTE*);
    void* fn = Lookup("pixfilters", op == "negate" ? "DIB_ArtColor" : "DIB_BrightConCorrect");
    if (fn == nullptr)
      return *rc = Missing(op == "negate" ? "DIB_ArtColor" : "DIB_BrightConCorrect"), true;
    const double t0 = Now();
    const int r = op == "negate"
                      ? reinterpret_cast<Art>(fn)(nullptr, 1, src.header, src.bits)
                      : reinterpret_cast<BrightCon>(fn)(nullptr, 20, 30, src.header, src.bits);
    *rc = Report(Now() - t0, r > 0, src.bits, Bytes(src));
    return true;
  }
  return false;
}

// The filter rows of the 4000 x 3000 picture: the Gaussian of sigma 3 with its stretch, the
// 8-neighbour Laplacian (default scale: absolute values) and the 4-neighbour sharpening mask.
bool RunFilterSpeed(const std::string& op, Dib& src, int* rc) {
  using Pair = int (*)(HWND, const BITMAPINFOHEADER*, const BYTE*, const BITMAPINFOHEADER*, BYTE*);
  using PairPtr = int (*)(HWND, const void*, const BITMAPINFOHEADER*, const BYTE*,
                          const BITMAPINFOHEADER*, BYTE*);
  using Lap = int (*)(const BITMAPINFOHEADER*, const BYTE*, int, const void*, BYTE*);
  const char* name = op == "gauss3"       ? "DIB_GaussianSmoothing"
                     : op == "laplacian8" ? "DIB_Laplacian"
                     : op == "unsharp"    ? "kqImgUnsharpMasking"
                                          : nullptr;
  if (name == nullptr) return false;
  void* fn = Lookup("pixfilters", name);
  if (fn == nullptr) return *rc = Missing(name), true;
  Dib dst(src.width(), src.height(), 24);
  static const double kSigma = 3.0;
  const double t0 = Now();
  const int r =
      op == "gauss3" ? reinterpret_cast<PairPtr>(fn)(nullptr, &kSigma, src.header, src.bits,
                                                     dst.header, dst.bits)
      : op == "laplacian8"
          ? reinterpret_cast<Lap>(fn)(src.header, src.bits, 2, nullptr, dst.bits)  // eight
          : reinterpret_cast<Pair>(fn)(nullptr, src.header, src.bits, dst.header, dst.bits);
  *rc = Report(Now() - t0, r > 0, dst.bits, Bytes(dst));
  return true;
}

// The operations front end: thumbnails (of a copy made before the clock starts: the pipeline
// takes its picture over), a quarter turn and the depth conversion.
bool RunPixops(const std::string& op, Dib& src, int* rc) {
  const int w = src.width(), h = src.height();
  if (op == "thumbnail-24" || op == "thumbnail-8") {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    if (!dibtest::AllocDib(w, h, 24, &header, &bits)) return *rc = 1, true;
    std::memcpy(bits, src.bits, Bytes(src));
    const SIZE box{160, 120};
    const double t0 = Now();
    const int r =
        DIB_Thumnail(0, ZOOMSIZE_FIT, &box, 0, THUMBZOOM_AUTO, 0, CLR_INVALID,
                     op == "thumbnail-24" ? 24 : 8, 0, nullptr, &header, &bits, nullptr, nullptr);
    const double t = Now() - t0;
    *rc = Report(t, r > 0, bits,
                 static_cast<size_t>(pixview::RowBytes(header->biBitCount, header->biWidth) *
                                     header->biHeight));
    DIB_Free(header, bits);
    return true;
  }
  if (op == "operation-rot90") {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    const double t0 = Now();
    const int r = DIB_Operation(DIBOP_ROTATE, 90 << 16, src.header, src.bits, &header, &bits);
    const double t = Now() - t0;
    *rc = Report(t, r == 1, bits, r == 1 ? static_cast<size_t>(pixview::RowBytes(24, h) * w) : 0);
    DIB_Free(header, bits);
    return true;
  }
  if (op == "convert-optimal-fs") {
    const double t0 = Now();
    Dib dst(w, h, 8);
    const int r = DIB_Convert(src.header, src.bits, QUANTIZE_OPTIMAL_FS, 256, 0, 0, nullptr,
                              nullptr, dst.header, dst.bits);
    *rc = Report(Now() - t0, r > 0, dst.bits, Bytes(dst));
    return true;
  }
  return false;
}

// The effect, tone and drawing rows: their libraries are looked up by name (a build may not
// have them yet). Each call writes a separate destination (the grey conversion, in place,
// changes the loaded picture, used once per process).
bool RunEffect(const std::string& op, Dib& src, int* rc) {
  using Dispatch = int (*)(HWND, int, const void*, const BITMAPINFOHEADER*, const BYTE*, BYTE*);
  const int w = src.width(), h = src.height();
  struct Simple {
    const char* op;
    const char* name;
    int type;
  };
  static const Simple kSimple[] = {{"emboss", "DIB_Emboss", 0},
                                   {"shade", "DIB_Shade", 0},
                                   {"oilpaint", "DIB_ArtPaint", 0},
                                   {"spread", "DIB_Spread", 0},
                                   {"noise-gauss", "DIB_AddNoise", 7}};
  for (const Simple& e : kSimple) {
    if (op != e.op) continue;
    auto fn = reinterpret_cast<Dispatch>(Lookup("pixeffects", e.name));
    if (fn == nullptr) return *rc = Missing(e.name), true;
    const double t0 = Now();
    Dib dst(w, h, 24);
    const int r = fn(nullptr, e.type, nullptr, src.header, src.bits, dst.bits);
    *rc = Report(Now() - t0, r > 0, dst.bits, Bytes(dst));
    return true;
  }
  if (op == "sepia") {
    using Sepia = int (*)(HWND, const RGBQUAD*, const BITMAPINFOHEADER*, BYTE*, int,
                          const BITMAPINFOHEADER*, BYTE*);
    auto fn = reinterpret_cast<Sepia>(Lookup("colortones", "DIB_Sepia"));
    if (fn == nullptr) return *rc = Missing("DIB_Sepia"), true;
    const double t0 = Now();
    Dib dst(w, h, 24);
    const int r = fn(nullptr, nullptr, src.header, src.bits, 0, dst.header, dst.bits);
    *rc = Report(Now() - t0, r > 0, dst.bits, Bytes(dst));
    return true;
  }
  if (op == "grey-rec601") {
    using Gray = int (*)(HWND, int, const BITMAPINFOHEADER*, BYTE*);
    auto fn = reinterpret_cast<Gray>(Lookup("colortones", "DIB_Gray"));
    if (fn == nullptr) return *rc = Missing("DIB_Gray"), true;
    const double t0 = Now();
    const int r = fn(nullptr, 0, src.header, src.bits);
    *rc = Report(Now() - t0, r > 0, src.bits, Bytes(src));
    return true;
  }
  if (op == "alpha-blend") {
    using Blend = int (*)(HWND, const double*, const BYTE*, const void*, const BITMAPINFOHEADER*,
                          const BYTE*, const BITMAPINFOHEADER*, const BYTE*, BYTE*);
    auto fn = reinterpret_cast<Blend>(Lookup("pixeffects", "kqImgAlphaBlend"));
    if (fn == nullptr) return *rc = Missing("kqImgAlphaBlend"), true;
    // The overlay is the picture mirrored left to right, as the peers blend it.
    Dib overlay(w, h, 24);
    const int64_t stride = pixview::RowBytes(24, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::memcpy(overlay.bits + y * stride + 3 * x, src.bits + y * stride + 3 * (w - 1 - x), 3);
    const double t0 = Now();
    Dib dst(w, h, 24);
    const int r = fn(nullptr, nullptr, nullptr, nullptr, src.header, src.bits, overlay.header,
                     overlay.bits, dst.bits);
    *rc = Report(Now() - t0, r > 0, dst.bits, Bytes(dst));
    return true;
  }
  if (op == "floodfill") {
    using Fill = int (*)(HWND, const BITMAPINFOHEADER*, BYTE*, int, int, DWORD);
    auto fn = reinterpret_cast<Fill>(Lookup("pixdraw", "DIB_FloodFill"));
    if (fn == nullptr) return *rc = Missing("DIB_FloodFill"), true;
    Dib plain(4000, 4000, 24);
    const double t0 = Now();
    const int r = fn(nullptr, plain.header, plain.bits, 2000, 2000, 0xFFFFFF);
    *rc = Report(Now() - t0, r > 0, plain.bits, Bytes(plain));
    return true;
  }
  return false;
}

// FO_COPY of a folder's items into a new folder, or of one file to a new name, as `cp -a`.
int RunFileCopy(const char* input) {
  const std::string dest = std::string(input) + ".copy";
  std::string rm = "rm -rf '" + dest + "'";
  if (std::system(rm.c_str()) != 0) return 1;
  char from[4096], to[4096];
  if (!PfFromLinuxPath(input, from, sizeof from) || !PfFromLinuxPath(dest.c_str(), to, sizeof to))
    return 1;
  struct stat st;
  if (stat(input, &st) != 0) return 1;
  const std::string list = std::string(from) + (S_ISDIR(st.st_mode) ? "\\*" : "") + '\0' + '\0';
  const std::string target = std::string(to) + '\0' + '\0';
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_COPY;
  op.pFrom = list.c_str();
  op.pTo = target.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  const double t0 = Now();
  const int r = SHFileOperationA(&op);
  const double t = Now() - t0;
  const int rc = Report(t, r == 0 && !op.fAnyOperationsAborted);
  return std::system(rm.c_str()) == 0 ? rc : 1;
}

int RunStore(const std::string& op, const Dib& src) {
  if (op == "store-deflate") {
    BYTE* out = nullptr;
    MemFile* dst = kqAllocFileMem(MEMFILE_GLOBAL, &out, 0);
    const double t0 = Now();
    const bool ok = picstore::WritePacked(dst, src.header, src.bits, nullptr);
    const double t = Now() - t0;
    const int rc = Report(t, ok, out, kqGetFileSizeMem(dst, nullptr));
    kqFreeFileMem(dst);
    kqFree(out);
    return rc;
  }
  HWND view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
  const double t0 = Now();
  const LRESULT r = SendMessageA(view, IVM_SAVEUNDO, WPARAM(src.header), LPARAM(src.bits));
  const double t = Now() - t0;
  DestroyWindow(view);  // waits for the store thread
  return Report(t, r == 1, src.bits, Bytes(src));
}

// A 1024 x 768 view control in a top-level host, as a viewer frame holds it.
struct ViewHost {
  HWND frame, view;
  explicit ViewHost(DWORD options) {
    LoadLibraryA("controlkit");  // the progress window of the read
    LoadLibraryA("picwindow");   // its classes (nothing here calls into it by symbol)
    frame = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                            nullptr, nullptr, nullptr);
    view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 1024, 768, frame,
                           nullptr, nullptr, nullptr);
    SendMessageA(view, IVM_SETSILENT, 1, 0);
    SendMessageA(view, IVM_SETOPTIONS, options, 0);
  }
  ~ViewHost() {
    DestroyWindow(view);
    DestroyWindow(frame);
  }
  void Paint() const {
    InvalidateRect(view, nullptr, TRUE);
    UpdateWindow(view);
  }
};

int RunView(const std::string& op, const char* input) {
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileName = const_cast<LPSTR>(input);
  SIZE picture{}, zoomed{};
  if (op == "view-open-jpeg" || op == "view-open-jpeg-ref" || op == "view-open-panorama") {
    ViewHost host(IVOPT_SHRINKTOFIT);
    const double t0 = Now();
    SendMessageA(host.view, IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info));
    host.Paint();
    const double t = Now() - t0;
    SendMessageA(host.view, IVM_GETIMAGESIZE, 0, reinterpret_cast<LPARAM>(&zoomed));
    if (op == "view-open-panorama") {
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      std::printf("peak_mib %.0f\n", usage.ru_maxrss / 1024.0);
    }
    return Report(t, zoomed.cx == 1024);
  }
  // The picture is read and shown at 1:1 before the timed part. The open has the store thread
  // deflate a copy for undo: IVM_GETDIB waits for it (reading the store once it is idle), so
  // that the timed step runs alone on the row's core.
  ViewHost host(IVOPT_SMOOTHZOOM);
  SendMessageA(host.view, IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info));
  host.Paint();
  DibImage stored{};
  if (SendMessageA(host.view, IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&stored)))
    DIB_Free(stored.header, stored.bits);
  SendMessageA(host.view, IVM_GETIMAGESIZE, reinterpret_cast<WPARAM>(&picture), 0);
  SIZE limit{2 * picture.cx, 2 * picture.cy};
  SendMessageA(host.view, IVM_SETZOOMLIMIT, 0, reinterpret_cast<LPARAM>(&limit));
  LONG twice[2] = {0x20000, 0x20000};
  if (op == "view-zoom2-smooth") {
    const double t0 = Now();
    SendMessageA(host.view, IVM_SETZOOM, 0, reinterpret_cast<LPARAM>(twice));
    const double t = Now() - t0;
    SendMessageA(host.view, IVM_GETIMAGESIZE, 0, reinterpret_cast<LPARAM>(&zoomed));
    return Report(t, picture.cx > 0 && zoomed.cx == 2 * picture.cx);
  }
  SendMessageA(host.view, IVM_SETZOOM, 0, reinterpret_cast<LPARAM>(twice));
  POINT top{0, 0};
  SendMessageA(host.view, IVM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&top));
  host.Paint();
  const double t0 = Now();
  SendMessageA(host.view, WM_VSCROLL, SB_PAGEDOWN, 0);
  UpdateWindow(host.view);
  const double t = Now() - t0;
  POINT now{};
  SendMessageA(host.view, IVM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&now));
  return Report(t, now.y > 0);
}

// The print road: a 600 dpi A4 portrait page of the "PDF" printer, written to "<input>.pdf";
// the picture fitted into the print area inside 10 mm margins and sent one bilinear-scaled
// row at a time (DIB_ZoomReadDC: SetDIBitsToDevice per row), from CreateDCA to EndDoc.
int RunPrint(const Dib& src, const char* input) {
  const std::string out = std::string(input) + ".pdf";
  char dosOut[4096];
  if (!PfFromLinuxPath(out.c_str(), dosOut, sizeof dosOut)) return 1;
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  mode.dmPaperSize = DMPAPER_A4;
  mode.dmOrientation = DMORIENT_PORTRAIT;
  DOCINFOA doc{sizeof doc, "print-pdf", dosOut, nullptr, 0};
  ReadProcSource source{src.header, src.bits, READPROC_KIND_DIB, nullptr};
  const double t0 = Now();
  HDC dc = CreateDCA("WINSPOOL", "PDF", nullptr, &mode);
  if (dc == nullptr) return Report(0, false);
  const int margin = GetDeviceCaps(dc, LOGPIXELSX) * 1000 / 2540;
  ZoomReadRequest r{};
  r.width = GetDeviceCaps(dc, HORZRES) - 2 * margin;
  r.height = GetDeviceCaps(dc, VERTRES) - 2 * margin;
  r.smooth = ZOOMREAD_SMOOTH;
  r.x = r.y = margin;
  const bool ok = StartDocA(dc, &doc) > 0 && StartPage(dc) > 0 &&
                  DIB_ZoomReadDC(nullptr, dc, &r, BUF_ReadProcDIB, &source) > 0 &&
                  EndPage(dc) > 0 && EndDoc(dc) > 0;
  const double t = Now() - t0;
  DeleteDC(dc);
  return Report(t, ok);
}

int Run(const std::string& op, const char* input) {
  if (op.rfind("fo-copy-", 0) == 0 && input != nullptr) return RunFileCopy(input);
  if ((op == "bmp-decode" || op == "rle8-decode") && input != nullptr) return RunBmpDecode(input);
  if (op == "cast5" || op == "idea" || op == "md5" || op == "sha1") return RunCrypto(op);
  if ((op == "inflate" || op == "cast5-decipher" || op == "csv") && input != nullptr)
    return RunGrowing(op, input);
  if (op == "jpeg-read" && input != nullptr) return RunJpegRead(input);
  if (op.rfind("gif-", 0) == 0 && input != nullptr) return RunGif(op, input);
  if ((op == "jpeg-decode" || op == "png-decode") && input != nullptr) return RunDecode(op, input);
  if ((op == "pcd-base" || op == "pcd-16base") && input != nullptr) return RunPhotoCd(op, input);
  if (op.rfind("movie-middle-", 0) == 0 && input != nullptr) return RunMovie(op, input);
  if (op.rfind("view-", 0) == 0 && input != nullptr) return RunView(op, input);
  if ((op == "ov-pagedown" || op == "ov-repaint") && input != nullptr)
    return RunOverview(op, input);
  if (op == "ov-thumbs-1000" && input != nullptr) return RunOverviewThumbs(input);
  if (op.rfind("alb-", 0) == 0 && input != nullptr) return RunAlbum(op, input);
  if (op == "ov-export-gif" && input != nullptr) return RunExportGif(input);
  if (op == "ov-quicksort" && input != nullptr) return RunQuickSort(input);
  if (input == nullptr) {
    std::fprintf(stderr, "%s needs an input picture\n", op.c_str());
    return 2;
  }
  Dib* src = Load(input);
  const int w = src->width(), h = src->height();
  WarmPictureMemory(*src);

  struct ZoomRow {
    const char* op;
    int method;
    int dw, dh;
  };
  static const ZoomRow kZooms[] = {
      {"reduce-nearest", ZOOMMETHOD_NEAREST, 852, 567},
      {"reduce-bilinear", ZOOMMETHOD_BILINEAR, 852, 567},
      {"enlarge-bilinear", ZOOMMETHOD_BILINEAR, 0, 0},
      {"enlarge-bicubic", ZOOMMETHOD_CUBIC, 0, 0},
  };
  for (const ZoomRow& z : kZooms) {
    if (op != z.op) continue;
    const double t0 = Now();
    Dib dst(z.dw ? z.dw : 2 * w, z.dh ? z.dh : 2 * h, 24);
    const int r = DIB_Zoom(nullptr, src->header, src->bits, z.method, dst.header, dst.bits);
    return Report(Now() - t0, r != 0, dst.bits, Bytes(dst));
  }

  struct FilterRow {
    const char* op;
    const char* filter;
    const char* window;
  };
  static const FilterRow kFilters[] = {
      {"reduce-triangle", "triangle", nullptr},
      {"reduce-mitchell", "mitchell", nullptr},
      {"reduce-lanczos", "sinc", "blackman"},
  };
  for (const FilterRow& f : kFilters) {
    if (op != f.op) continue;
    ZoomFilterOptions o{};
    o.xFilter = f.filter;
    o.xWindow = f.window;
    const double t0 = Now();
    Dib dst(852, 567, 24);
    const int r = DIB_ZoomFilterEx(nullptr, &o, src->header, src->bits, dst.header, dst.bits);
    return Report(Now() - t0, r != 0, dst.bits, Bytes(dst));
  }

  if (op == "jpeg-encode" || op == "png-encode") return RunEncode(op, *src);
  if (op == "store-deflate" || op == "saveundo") return RunStore(op, *src);
  if (op == "print-pdf") return RunPrint(*src, input);
  if (op == "bmp-encode") return RunBmpEncode(*src);
  if (op == "thumb-average") {
    const double t0 = Now();
    std::vector<BYTE> out(static_cast<size_t>(pixview::RowBytes(24, 160) * 120));
    const int r =
        DIB_ZoomOut(nullptr, src->header, src->bits, ZOOMOUT_AVERAGE, 0, 160, 120, out.data());
    return Report(Now() - t0, r != 0, out.data(), out.size());
  }
  if (op == "quant-fs" || op == "quant-nodither") {
    const double t0 = Now();
    Dib dst(w, h, 8);
    const int r = DIB_TwoPassQuantizer(src->header, src->bits, 256,
                                       op == "quant-fs" ? QUANT2_FSDITHER : QUANT2_NODITHER,
                                       dst.header, dst.bits);
    return Report(Now() - t0, r != 0, dst.bits, Bytes(dst));
  }
  if (op == "grey") {
    using Fn = int (*)(const BITMAPINFOHEADER*, const BYTE*, int, RGBQUAD*, BYTE*);
    auto fn = reinterpret_cast<Fn>(Lookup("colorspace", "DIB_RGBtoGRAY"));
    if (fn == nullptr) return Missing("DIB_RGBtoGRAY");
    const double t0 = Now();
    Dib dst(w, h, 8);
    const int r = fn(src->header, src->bits, 8, dst.table(), dst.bits);
    return Report(Now() - t0, r != 0, dst.bits, Bytes(dst));
  }
  if (op == "ycbcr") {
    using Fn = int (*)(const BITMAPINFOHEADER*, const BYTE*, BYTE*);
    auto fn = reinterpret_cast<Fn>(Lookup("colorspace", "DIB_RGBtoYCbCr"));
    if (fn == nullptr) return Missing("DIB_RGBtoYCbCr");
    const double t0 = Now();
    Dib dst(w, h, 24);
    const int r = fn(src->header, src->bits, dst.bits);
    return Report(Now() - t0, r != 0, dst.bits, Bytes(dst));
  }
  if (op == "rotate90" || op == "rotate30") {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    const double t0 = Now();
    const int r =
        op == "rotate90"
            ? kqImgRotate2(nullptr, M_PI / 2, 0xFFFFFF, src->header, src->bits, &header, &bits)
            : kqImgRotate3(nullptr, M_PI / 6, 0xFFFFFF, src->header, src->bits, &header, &bits);
    const double t = Now() - t0;
    const int64_t bytes =
        r ? pixview::RowBytes(header->biBitCount, header->biWidth) * header->biHeight : 0;
    const int rc = Report(t, r != 0, bits, static_cast<size_t>(bytes));
    DIB_Free(header, bits);
    return rc;
  }
  if (op.rfind("stego-", 0) == 0 || op.rfind("jpeg-stego-", 0) == 0 || op.rfind("stg-", 0) == 0)
    return RunStego(op, src, input);
  if (int rc = 0; RunFilter(op, *src, &rc)) return rc;
  if (int rc = 0; RunFilterSpeed(op, *src, &rc)) return rc;
  if (int rc = 0; RunEffect(op, *src, &rc)) return rc;
  if (int rc = 0; RunPixops(op, *src, &rc)) return rc;
  std::fprintf(stderr, "unknown operation %s\n", op.c_str());
  return 2;
}

const char* const kOperations[] = {"reduce-nearest",
                                   "reduce-bilinear",
                                   "reduce-triangle",
                                   "reduce-mitchell",
                                   "reduce-lanczos",
                                   "enlarge-bilinear",
                                   "enlarge-bicubic",
                                   "thumb-average",
                                   "quant-fs",
                                   "quant-nodither",
                                   "grey",
                                   "ycbcr",
                                   "rotate90",
                                   "rotate30",
                                   "median3",
                                   "median3-histogram",
                                   "min3",
                                   "mean3",
                                   "mean31",
                                   "gauss1",
                                   "gauss5",
                                   "sobel",
                                   "laplacian",
                                   "canny",
                                   "erode-mask",
                                   "equalize",
                                   "negate",
                                   "brightcon",
                                   "gauss3",
                                   "laplacian8",
                                   "unsharp",
                                   "emboss",
                                   "shade",
                                   "oilpaint",
                                   "spread",
                                   "noise-gauss",
                                   "sepia",
                                   "grey-rec601",
                                   "alpha-blend",
                                   "floodfill",
                                   "cast5",
                                   "idea",
                                   "md5",
                                   "sha1",
                                   "inflate",
                                   "cast5-decipher",
                                   "csv",
                                   "jpeg-decode",
                                   "jpeg-encode",
                                   "png-decode",
                                   "png-encode",
                                   "bmp-decode",
                                   "bmp-encode",
                                   "rle8-decode",
                                   "gif-decode",
                                   "gif-decode-interlaced",
                                   "gif-encode",
                                   "stego-hide-lsb1",
                                   "stego-hide-bpcs",
                                   "stego-extract-lsb1",
                                   "stego-map",
                                   "jpeg-stego-write",
                                   "jpeg-stego-read",
                                   "jpeg-read",
                                   "stg-embed",
                                   "stg-extract",
                                   "pcd-base",
                                   "pcd-16base",
                                   "movie-middle-mpeg",
                                   "movie-middle-avi",
                                   "ov-pagedown",
                                   "ov-repaint",
                                   "ov-thumbs-1000",
                                   "alb-make",
                                   "alb-open",
                                   "alb-save",
                                   "alb-make-100k",
                                   "alb-save-100k",
                                   "alb-readall",
                                   "ov-export-gif",
                                   "ov-quicksort",
                                   "fo-copy-small",
                                   "fo-copy-big",
                                   "thumbnail-24",
                                   "thumbnail-8",
                                   "operation-rot90",
                                   "convert-optimal-fs",
                                   "view-open-jpeg",
                                   "view-open-jpeg-ref",
                                   "view-open-panorama",
                                   "view-zoom2-smooth",
                                   "view-pagedown-2x",

                                   "store-deflate",
                                   "saveundo",
                                   "print-pdf"};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "list") == 0) {
    for (const char* op : kOperations) std::printf("%s\n", op);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "capacity") == 0) return Capacity(argv[2]);
  if (argc == 6 && std::strcmp(argv[1], "make") == 0)
    return Make(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
  if ((argc == 3 || argc == 4) &&
      (std::strcmp(argv[1], "run") == 0 || std::strcmp(argv[1], "digest") == 0)) {
    g_digest = argv[1][0] == 'd';
    return Run(argv[2], argc == 4 ? argv[3] : nullptr);
  }
  // Run without arguments (as the plain "every benchmark" loop does): nothing to measure.
  std::printf(
      "usage: %s make <w> <h> <out.bmp> <out.ppm> | run|digest <operation> [<in.bmp>] | list\n",
      argv[0]);
  return argc == 1 ? 0 : 2;
}
