// The pack reader's shared pieces: positions, base pictures, the 2x enlargement and the
// PhotoYCC to RGB conversion with its soft clip.
#include <cstring>
#include <new>
#include <vector>

#include "pcd_internal.h"

namespace photocd {

// Takes a picture from its stored bytes to a finished 24-bit image. The planes are allocated and
// zeroed once; ReadBase puts the stored picture in their top-left corner and UpsamplePlane doubles
// a block there in place, so the stride stays the same throughout. ConvertPlanes needs the chroma
// already enlarged to luma's size; it maps each pixel through lookup tables into bottom-up rows
// and turns the picture as it goes. Progress reports the finished output rows to the window.
bool Planes::Make(int s, int rows) {
  stride = s;
  size_t n = size_t(s) * size_t(rows) + 1;
  y.reset(new (std::nothrow) BYTE[n]);
  c1.reset(new (std::nothrow) BYTE[n]);
  c2.reset(new (std::nothrow) BYTE[n]);
  if (!y || !c1 || !c2) return false;
  std::memset(y.get(), 0, n);
  std::memset(c1.get(), 0, n);
  std::memset(c2.get(), 0, n);
  return true;
}

int ReadBase(Pack& pack, int w, int h, Planes& planes) {
  // Two luma rows of w bytes and two chroma rows of w / 2: for w = 768, 2304 bytes for every two
  // picture rows.
  const size_t pair = size_t(w) * 3;
  std::vector<BYTE> data(pair * size_t(h / 2));
  int r = pack.Read(data.data(), DWORD(data.size()));
  if (r != 1) return r;
  const size_t s = size_t(planes.stride);
  const BYTE* src = data.data();
  for (int p = 0; p < h / 2; ++p, src += pair) {
    std::memcpy(planes.y.get() + 2 * p * s, src, size_t(w));
    std::memcpy(planes.y.get() + (2 * p + 1) * s, src + w, size_t(w));
    // The half-size chroma goes to plane row p, not 2p, because UpsamplePlane expects its source
    // rows one stride apart.
    std::memcpy(planes.c1.get() + p * s, src + 2 * w, size_t(w / 2));
    std::memcpy(planes.c2.get() + p * s, src + 2 * w + w / 2, size_t(w / 2));
  }
  return 1;
}

int UpsamplePlane(int w, int h, int s, BYTE* plane) {
  if (plane == nullptr) return 0;
  // Each source row r spreads to row 2r, from the bottom right, so that no sample is
  // overwritten before it has been used.
  for (int r = h - 1; r >= 0; --r) {
    const BYTE* in = plane + size_t(r) * s;
    BYTE* out = plane + size_t(2 * r) * s;
    // The last sample has no right neighbour to average with, so it fills both of its places.
    out[2 * w - 1] = out[2 * w - 2] = in[w - 1];
    for (int i = w - 2; i >= 0; --i) {
      out[2 * i + 1] = BYTE((in[i] + in[i + 1] + 1) >> 1);
      out[2 * i] = in[i];
    }
  }
  // The second pass fills the odd rows from the finished even rows above and below. With 10, 20
  // above and 30, 40 below, the place between 10 and 30 gets (10 + 30 + 1) >> 1 = 20 and the one
  // to its right (10 + 20 + 30 + 40 + 2) >> 2 = 25.
  for (int r = 0; r + 1 < h; ++r) {
    const BYTE* a = plane + size_t(2 * r) * s;
    const BYTE* c = a + 2 * size_t(s);
    BYTE* out = plane + size_t(2 * r + 1) * s;
    for (int k = 0; k < w - 1; ++k) {
      out[2 * k] = BYTE((a[2 * k] + c[2 * k] + 1) >> 1);
      out[2 * k + 1] = BYTE((a[2 * k] + a[2 * k + 2] + c[2 * k] + c[2 * k + 2] + 2) >> 2);
    }
    // The last two columns have nothing further right, so they are averaged vertically only.
    out[2 * w - 2] = BYTE((a[2 * w - 2] + c[2 * w - 2] + 1) >> 1);
    out[2 * w - 1] = BYTE((a[2 * w - 1] + c[2 * w - 1] + 1) >> 1);
  }
  // The bottom row has no even row beneath it and repeats the one above.
  std::memcpy(plane + size_t(2 * h - 1) * s, plane + size_t(2 * h - 2) * s, size_t(2 * w));
  return 1;
}

bool RegisterProgress(HWND window, UINT* message) {
  *message = 0;
  // No window is a success with message 0; with a window, 0 means that registering failed.
  if (window == nullptr) return true;
  *message = RegisterWindowMessageA(IPD_PROGRESS_NAME);
  return *message != 0;
}

namespace {

// Values 0..347 of the conversion, softened towards white.
constexpr BYTE kSoftClip[348] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   11,  12,  13,  14,  15,  16,  17,  18,  19,
    20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,
    39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  55,  56,
    57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  66,  67,  68,  69,  70,  71,  72,  73,  74,
    75,  76,  76,  77,  78,  79,  80,  81,  82,  83,  84,  84,  85,  86,  87,  88,  89,  90,  91,
    92,  92,  93,  94,  95,  96,  97,  98,  99,  99,  100, 101, 102, 103, 104, 105, 106, 106, 107,
    108, 109, 110, 111, 112, 113, 114, 114, 115, 116, 117, 118, 119, 120, 121, 122, 122, 123, 124,
    125, 126, 127, 128, 129, 129, 130, 131, 132, 133, 134, 135, 136, 136, 137, 138, 139, 140, 141,
    142, 142, 143, 144, 145, 146, 147, 148, 148, 149, 150, 151, 152, 153, 153, 154, 155, 156, 157,
    158, 158, 159, 160, 161, 162, 163, 164, 165, 165, 166, 167, 168, 169, 170, 171, 172, 173, 173,
    174, 175, 176, 177, 178, 178, 179, 180, 181, 182, 182, 183, 184, 185, 186, 186, 187, 188, 189,
    190, 191, 192, 193, 194, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 205, 206,
    207, 208, 209, 210, 210, 211, 212, 213, 214, 215, 216, 216, 217, 218, 219, 220, 221, 221, 222,
    223, 224, 225, 225, 226, 227, 228, 228, 229, 230, 230, 231, 232, 233, 233, 234, 235, 235, 236,
    237, 237, 238, 239, 239, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 245, 246, 246,
    247, 247, 247, 248, 248, 248, 249, 249, 249, 250, 250, 250, 250, 251, 251, 251, 251, 252, 252,
    252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254,
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
    255, 255, 255, 255, 255, 255,
};

// The three products of each plane's byte, per output channel (blue, green, red), with the
// rounding half in the luma's; and the clip of (sum >> 14) into a byte.
struct ColourTables {
  int32_t y[256], c1[2][256], c2[2][256];  // c1: blue, green; c2: green, red
  BYTE clip[348 + 512];                    // index v + 512 for v in -512 .. 347
  ColourTables() {
    for (int i = 0; i < 256; ++i) {
      // The factors are scaled by 16384. C1 = 156 and C2 = 137 make the chroma products zero, so
      // such a pixel has three equal channels. Luma 255 gives 5683472, which shifts down to 346.
      y[i] = 22256 * i + 8192;
      c1[0][i] = 36338 * (i - 156);
      c1[1][i] = -7050 * (i - 156);
      c2[0][i] = -15190 * (i - 137);
      c2[1][i] = 29843 * (i - 137);
    }
    std::memset(clip, 0, 512);
    std::memcpy(clip + 512, kSoftClip, sizeof kSoftClip);
  }
  BYTE Clip(int32_t sum) const {
    int v = sum >> 14;
    // Blue can reach 566 (luma and C1 both 255), past the table's last value 347, so larger sums
    // become 255 without a lookup.
    return v >= 348 ? 255 : v < -512 ? 0 : clip[v + 512];
  }
  void Pixel(BYTE yv, BYTE c1v, BYTE c2v, BYTE* out) const {
    const int32_t l = y[yv];
    out[0] = Clip(l + c1[0][c1v]);
    out[1] = Clip(l + c1[1][c1v] + c2[0][c2v]);
    out[2] = Clip(l + c2[1][c2v]);
  }
};

// IPD_Progress over the output rows: R steps of k rows, then a closing (R, R).
class Progress {
 public:
  Progress(HWND window, UINT message, int rows) : window_(window), message_(message) {
    int range = WORD(DIB_GetProgressRange());
    perStep_ = range > 0 ? rows / range : 0;
    // Fewer rows than the range, or no positive range, give one step per row. Otherwise 512 rows
    // in a range of 50 make steps of 10 rows and 52 steps in all, the last of them partial.
    if (perStep_ == 0) {
      total_ = rows;
      perStep_ = 1;
    } else {
      total_ = rows / perStep_ + (rows % perStep_ != 0 ? 1 : 0);
    }
    Send();
  }
  ~Progress() {
    // A partial last step never fills up in Row, so it is closed here. When the rows divide
    // evenly, Row has already sent the final step and nothing is repeated.
    if (step_ < total_) {
      step_ = total_;
      Send();
    }
  }
  void Row() {
    if (++count_ == perStep_) {
      count_ = 0;
      ++step_;
      Send();
    }
  }

 private:
  void Send() {
    if (window_ != nullptr)
      SendMessageA(window_, message_, PROGRESS_OP_READ, LPARAM(DWORD(total_) << 16 | WORD(step_)));
  }
  HWND window_;
  UINT message_;
  int perStep_ = 1, total_ = 0, step_ = 0, count_ = 0;
};

}  // namespace

int ConvertPlanes(HWND window, UINT message, const Planes& planes, int w, int h, int orientation,
                  BITMAPINFOHEADER** header, BYTE** bits) {
  const bool turned = orientation == PCDORIENT_CLOCKWISE || orientation == PCDORIENT_ANTICLOCKWISE;
  const int ow = turned ? h : w, oh = turned ? w : h;
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = ow;
  t.biHeight = oh;
  t.biPlanes = 1;
  t.biBitCount = 24;
  *header = nullptr;
  *bits = nullptr;
  if (!DIB_Alloc(&t, 0, header, bits)) {
    *header = nullptr;
    *bits = nullptr;
    return -1;
  }
  // Created only after the allocation has succeeded, so a failed one sends no progress.
  Progress progress(window, message, oh);
  const ColourTables tables;
  // Output rows are padded to a multiple of 4 bytes: a width of 30 would take 92, not 90.
  const size_t s = size_t(planes.stride), outStride = size_t(ow * 3 + 3) & ~size_t(3);
  const BYTE *py = planes.y.get(), *p1 = planes.c1.get(), *p2 = planes.c2.get();
  for (int oy = 0; oy < oh; ++oy) {
    BYTE* out = *bits + size_t(oh - 1 - oy) * outStride;  // bottom-up rows
    if (!turned) {
      const size_t row = size_t(oy) * s;
      for (int x = 0; x < ow; ++x, out += 3)
        tables.Pixel(py[row + x], p1[row + x], p2[row + x], out);
    } else if (orientation == PCDORIENT_CLOCKWISE) {
      for (int x = 0; x < ow; ++x, out += 3) {
        // Output column x comes from stored row h - 1 - x, so the top-left output pixel is the
        // stored bottom-left one.
        const size_t at = size_t(h - 1 - x) * s + size_t(oy);
        tables.Pixel(py[at], p1[at], p2[at], out);
      }
    } else {
      for (int x = 0; x < ow; ++x, out += 3) {
        // The opposite turn: output row oy comes from stored column w - 1 - oy, so the top-left
        // output pixel is the stored top-right one.
        const size_t at = size_t(x) * s + size_t(w - 1 - oy);
        tables.Pixel(py[at], p1[at], p2[at], out);
      }
    }
    progress.Row();
  }
  return 24;
}

}  // namespace photocd
