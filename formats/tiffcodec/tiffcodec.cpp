// TIFF reading and writing over a memory file with libtiff, opened through TIFFClientOpenExt
// with handlers of its own, so nothing is printed. libtiff answers errors by its results.
#include "tiffcodec.h"

#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include <tiffio.h>

#include "adapter_support.h"
#include "file_reader.h"
#include "page_places.h"

namespace {

constexpr tmsize_t kMaxLibraryAlloc = tmsize_t{256} << 20;
constexpr double kCentimetresPerInch = 2.54;

// ---- The memory file as libtiff's client -------------------------------------------------------

// A reading client takes the file through a buffered reader (libtiff reads a directory field
// by field); a writing one writes the memory file itself.
struct Client {
  MemFile* file;
  DWORD start;   // the TIFF file's first byte in the memory file
  bool reading;  // seeks past the end are refused (a growable file would grow)
  bool failed = false;
  std::unique_ptr<adapt::FileReader> reader =
      reading ? std::make_unique<adapt::FileReader>(file) : nullptr;
  // While not 0, the header names this directory as the first one (libtiff then opens the
  // file at that directory); the header's byte order and kind as its first read found them.
  uint64_t first = 0;
  bool motorola = false, bigTiff = false;
};

// The header's offset of the first directory, as read, replaced by client->first.
void PutFirstDirectory(Client* c, DWORD at, BYTE* bytes, DWORD got) {
  if (at == c->start && got >= 4) {
    c->motorola = bytes[0] == 'M';
    c->bigTiff = bytes[c->motorola ? 3 : 2] == 43;
  }
  const int width = c->bigTiff ? 8 : 4;
  const uint64_t field = uint64_t{c->start} + (c->bigTiff ? 8 : 4);
  for (int i = 0; i < width; ++i) {
    const uint64_t position = field + i;
    if (position >= at && position < uint64_t{at} + got)
      bytes[position - at] = static_cast<BYTE>(c->first >> (8 * (c->motorola ? width - 1 - i : i)));
  }
}

tmsize_t ClientRead(thandle_t h, void* buffer, tmsize_t count) {
  auto* c = static_cast<Client*>(h);
  DWORD got = 0, at = 0;
  const DWORD n = static_cast<DWORD>(count);
  if (c->first != 0 && (c->reader == nullptr || c->reader->GetPos(&at) != 1)) {
    c->failed = true;
    return -1;
  }
  if ((c->reader ? c->reader->Read(buffer, n, &got)
                 : kqReadFileMem(c->file, buffer, n, &got, nullptr)) < 0) {
    c->failed = true;
    return -1;
  }
  if (c->first != 0) PutFirstDirectory(c, at, static_cast<BYTE*>(buffer), got);
  return got;
}

tmsize_t ClientWrite(thandle_t h, void* buffer, tmsize_t count) {
  auto* c = static_cast<Client*>(h);
  if (kqWriteFileMem(c->file, buffer, static_cast<DWORD>(count), nullptr, nullptr) != 1) {
    c->failed = true;
    return -1;
  }
  return count;
}

toff_t ClientSize(thandle_t h) {
  auto* c = static_cast<Client*>(h);
  const DWORD size = c->reader ? c->reader->Size() : kqGetFileSizeMem(c->file, nullptr);
  return size == 0xFFFFFFFF || size < c->start ? 0 : size - c->start;
}

toff_t ClientSeek(thandle_t h, toff_t offset, int whence) {
  auto* c = static_cast<Client*>(h);
  DWORD now = 0;
  if ((c->reader ? c->reader->GetPos(&now) : kqGetFilePosMem(c->file, &now)) != 1)
    return static_cast<toff_t>(-1);
  const uint64_t base = whence == SEEK_SET   ? c->start
                        : whence == SEEK_CUR ? now
                                             : c->start + ClientSize(h);
  const uint64_t target = base + offset;  // offsets of SEEK_CUR/SEEK_END may be negative
  if (target < c->start || target > 0xFFFFFFFFu) return static_cast<toff_t>(-1);
  if (c->reading && target > c->start + ClientSize(h)) return static_cast<toff_t>(-1);
  const DWORD to = static_cast<DWORD>(target);
  if ((c->reader ? c->reader->SetPos(to) : kqSetFilePosMem(c->file, to)) != 1)
    return static_cast<toff_t>(-1);
  return target - c->start;
}

int ClientClose(thandle_t) { return 0; }
int ClientMap(thandle_t, void**, toff_t*) { return 0; }
void ClientUnmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens the memory file at its position: mode "r" reads, "wl"/"wb" writes.
TiffPtr Open(Client* client, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxLibraryAlloc);
  // libtiff reads the header from where the file stands.
  if (client->reader && client->reader->SetPos(client->start) != 1) client->failed = true;
  std::string m = std::string(mode) + "m";  // never memory-mapped
  TIFF* t = TIFFClientOpenExt("MemFile", m.c_str(), client, ClientRead, ClientWrite, ClientSeek,
                              ClientClose, ClientSize, ClientMap, ClientUnmap, opts);
  TIFFOpenOptionsFree(opts);
  return TiffPtr(t);
}

// True when the bytes at the position start a TIFF file (classic or BigTIFF); restores it.
int Sniff(MemFile* file) {
  adapt::KeepPosition keep(file);
  if (!keep.ok()) return -1;
  BYTE b[4];
  DWORD got = 0;
  const int r = kqReadFileMem(file, b, 4, &got, nullptr);
  if (r < 0) return -1;
  if (r == 0) return 0;
  const bool ii = b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0;
  const bool mm = b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43);
  return ii || mm ? 1 : 0;
}

// ---- Reading one page --------------------------------------------------------------------------

void Resolution(TIFF* t, LONG* x, LONG* y) {
  float xr = 0, yr = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  *x = *y = DIBRESOLUTION_DEFAULT;
  if (unit == RESUNIT_NONE || !TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr) ||
      !TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr) || !(xr > 0 && xr < 1e6 && yr > 0 && yr < 1e6))
    return;
  const double scale = unit == RESUNIT_CENTIMETER ? kCentimetresPerInch : 1.0;
  *x = adapt::ToDpi16(xr * scale);
  *y = adapt::ToDpi16(yr * scale);
}

// Copies `count` pixels of the file's layout into a DIB row: palette and grey samples as
// they are, RGB(A) as blue, green, red (and the mark 255 - alpha).
void PutPixels(BYTE* out, const BYTE* in, int64_t count, int samples, int bps) {
  if (samples == 1) {
    std::memcpy(out, in, static_cast<size_t>((count * bps + 7) / 8));
    return;
  }
  for (int64_t x = 0; x < count; ++x, in += samples) {
    *out++ = in[2];
    *out++ = in[1];
    *out++ = in[0];
    if (samples == 4) *out++ = static_cast<BYTE>(255 - in[3]);
  }
}

// Pages in strips, one scanline at a time (palette and grey rows straight into the image).
int ReadScanlines(TIFF* t, const adapt::NewDib& dib, int samples, int bps) {
  std::vector<BYTE> line(samples == 1 ? 0 : TIFFScanlineSize(t));
  const uint32_t height = static_cast<uint32_t>(dib.header->biHeight);
  for (uint32_t y = 0; y < height; ++y) {
    BYTE* row = dib.RowFromTop(y);
    if (TIFFReadScanline(t, samples == 1 ? row : line.data(), y, 0) < 0) return 0;
    if (samples != 1) PutPixels(row, line.data(), dib.header->biWidth, samples, bps);
  }
  return 1;
}

// Pages in tiles, whose columns start on whole bytes.
int ReadTiles(TIFF* t, const adapt::NewDib& dib, int samples, int bps) {
  uint32_t tw = 0, th = 0;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
  const tmsize_t tileBytes = TIFFTileSize(t), tileRow = TIFFTileRowSize(t);
  if (tw == 0 || th == 0 || (uint64_t{tw} * samples * bps) % 8 != 0 || tileBytes <= 0 ||
      tileBytes > kMaxLibraryAlloc)
    return 0;
  std::vector<BYTE> tile(static_cast<size_t>(tileBytes));
  const uint32_t width = static_cast<uint32_t>(dib.header->biWidth);
  const uint32_t height = static_cast<uint32_t>(dib.header->biHeight);
  const int outBits = dib.header->biBitCount;
  for (uint32_t ty = 0; ty < height; ty += th)
    for (uint32_t tx = 0; tx < width; tx += tw) {
      if (TIFFReadTile(t, tile.data(), tx, ty, 0, 0) < 0) return 0;
      const uint32_t rows = std::min(th, height - ty), cols = std::min(tw, width - tx);
      for (uint32_t r = 0; r < rows; ++r)
        PutPixels(dib.RowFromTop(ty + r) + uint64_t{tx} * outBits / 8, tile.data() + r * tileRow,
                  cols, samples, bps);
    }
  return 1;
}

// Every other page through libtiff's RGBA reader, a band of rows at a time. The reader turns
// each band to the top-left orientation: a page stored bottom-up comes as bands from the
// bottom, each flipped.
int ReadRGBA(TIFF* t, const adapt::NewDib& dib, bool alpha) {
  char message[1024];
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(t, message) || !TIFFRGBAImageBegin(&img, t, 0, message)) return 0;
  img.req_orientation = ORIENTATION_TOPLEFT;
  const bool flipped =
      img.orientation == ORIENTATION_BOTLEFT || img.orientation == ORIENTATION_BOTRIGHT ||
      img.orientation == ORIENTATION_LEFTBOT || img.orientation == ORIENTATION_RIGHTBOT;
  const uint32_t width = static_cast<uint32_t>(dib.header->biWidth);
  const uint32_t height = static_cast<uint32_t>(dib.header->biHeight);
  const uint32_t band = std::max<uint32_t>(1, (4u << 20) / (width * 4u + 1));
  std::vector<uint32_t> raster(size_t{width} * std::min(band, height));
  int result = 1;
  for (uint32_t first = 0; first < height && result > 0; first += band) {
    const uint32_t rows = std::min(band, height - first);
    img.row_offset = static_cast<int>(first);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.data(), width, rows)) {
      result = 0;
      break;
    }
    const uint32_t* p = raster.data();
    for (uint32_t i = 0; i < rows; ++i) {
      // Band row i is stored row first + i, or first + rows - 1 - i when flipped.
      const uint32_t stored = flipped ? first + rows - 1 - i : first + i;
      BYTE* row = dib.RowFromTop(flipped ? height - 1 - stored : stored);
      for (uint32_t x = 0; x < width; ++x, ++p) {
        *row++ = static_cast<BYTE>(TIFFGetB(*p));
        *row++ = static_cast<BYTE>(TIFFGetG(*p));
        *row++ = static_cast<BYTE>(TIFFGetR(*p));
        if (alpha) *row++ = static_cast<BYTE>(255 - TIFFGetA(*p));
      }
    }
  }
  TIFFRGBAImageEnd(&img);
  return result;
}

int ReadPage(TIFF* t, adapt::NewDib* dib) {
  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT, extraCount = 0;
  uint16_t* extraKinds = nullptr;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height))
    return 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
  const bool hasPhotometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
  const bool plain = orientation == ORIENTATION_TOPLEFT && hasPhotometric &&
                     (spp == 1 || planar == PLANARCONFIG_CONTIG);
  auto read = [&](const adapt::NewDib& d, int samples) {
    return TIFFIsTiled(t) ? ReadTiles(t, d, samples, bps) : ReadScanlines(t, d, samples, bps);
  };
  const bool alpha = extraCount > 0;

  if (plain && spp == 1 && (bps == 1 || bps == 4 || bps == 8) &&
      (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
       photometric == PHOTOMETRIC_PALETTE)) {
    if (!adapt::AllocDib(width, height, bps, dib)) return -1;
    const int count = 1 << bps;
    RGBQUAD* table = dib->Table();
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (photometric == PHOTOMETRIC_PALETTE) {
      if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) return 0;
      // Old writers stored 8-bit values; 16-bit maps keep their high byte.
      bool wide = false;
      for (int i = 0; i < count; ++i) wide |= red[i] > 255 || green[i] > 255 || blue[i] > 255;
      const int shift = wide ? 8 : 0;
      for (int i = 0; i < count; ++i)
        table[i] =
            RGBQUAD{static_cast<BYTE>(blue[i] >> shift), static_cast<BYTE>(green[i] >> shift),
                    static_cast<BYTE>(red[i] >> shift), 0};
    } else {
      adapt::GreyTable(*dib, count);
      if (photometric == PHOTOMETRIC_MINISWHITE)
        for (int i = 0; i < count / 2; ++i) std::swap(table[i], table[count - 1 - i]);
    }
    return read(*dib, 1);
  }
  if (plain && photometric == PHOTOMETRIC_RGB && bps == 8 && (spp == 3 || (spp == 4 && alpha))) {
    if (!adapt::AllocDib(width, height, spp == 4 ? 32 : 24, dib)) return -1;
    return read(*dib, spp);
  }
  if (!adapt::AllocDib(width, height, alpha ? 32 : 24, dib)) return -1;
  return ReadRGBA(t, *dib, alpha);
}

// ---- Writing one page --------------------------------------------------------------------------

struct PageOptions {
  uint16_t compression = COMPRESSION_LZW;
  int quality = 75;
  uint16_t predictor = PREDICTOR_NONE;
  int zipLevel = 6;
  uint32_t rowsPerStrip = 0;
  uint16_t unit = RESUNIT_INCH;
  float x = 72, y = 72;
  uint16_t page = 0, pages = 1;
};

int WritePage(TIFF* t, const adapt::DibRows& dib, PageOptions o) {
  const bool palette = dib.depth <= 8;
  const bool grey = palette && dib.GreyRamp();
  const int samples = palette ? 1 : dib.depth == 32 ? 4 : 3;
  const int bps = palette ? dib.depth : 8;
  // JPEG takes 8-bit greyscale and RGB samples only; other pages fall back to LZW.
  if (o.compression == COMPRESSION_JPEG && (bps != 8 || (palette && !grey)))
    o.compression = COMPRESSION_LZW;
  if (!TIFFIsCODECConfigured(o.compression)) return 0;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(dib.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(dib.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bps));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_COMPRESSION, o.compression);
  if (o.compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGQUALITY, o.quality);
  if (o.compression == COMPRESSION_ADOBE_DEFLATE || o.compression == COMPRESSION_DEFLATE)
    TIFFSetField(t, TIFFTAG_ZIPQUALITY, o.zipLevel);
  if (o.predictor == PREDICTOR_HORIZONTAL && bps == 8 &&
      (o.compression == COMPRESSION_LZW || o.compression == COMPRESSION_ADOBE_DEFLATE ||
       o.compression == COMPRESSION_DEFLATE))
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  std::vector<uint16_t> map;
  if (grey) {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  } else if (palette) {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    map.resize(3 * dib.colours);
    for (int i = 0; i < dib.colours; ++i) {
      map[i] = static_cast<uint16_t>(dib.table[i].rgbRed * 257);
      map[dib.colours + i] = static_cast<uint16_t>(dib.table[i].rgbGreen * 257);
      map[2 * dib.colours + i] = static_cast<uint16_t>(dib.table[i].rgbBlue * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + dib.colours,
                 map.data() + 2 * dib.colours);
  } else {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    if (samples == 4) {
      const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, o.rowsPerStrip));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, o.unit);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, o.x);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, o.y);
  if (o.pages > 1) {
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, o.page, o.pages);
  }
  std::vector<BYTE> line(static_cast<size_t>(dib.width) * samples + 3);
  std::vector<BYTE> bgr(palette ? 0 : static_cast<size_t>(dib.width) * 3);
  for (int y = 0; y < dib.height; ++y) {
    const BYTE* in = dib.Row(y);
    if (palette) {
      std::memcpy(line.data(), in, (static_cast<size_t>(dib.width) * bps + 7) / 8);
    } else {
      if (dib.depth == 16) {
        adapt::RowToBGR(dib, y, bgr.data());
        in = bgr.data();
      }
      const int step = dib.depth == 32 ? 4 : 3;
      BYTE* out = line.data();
      for (int x = 0; x < dib.width; ++x, in += step, out += samples) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (samples == 4) out[3] = static_cast<BYTE>(255 - in[3]);
      }
    }
    if (TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(y), 0) < 0) return -1;
  }
  return TIFFWriteDirectory(t) ? 1 : -1;
}

PageOptions OptionsOf(const TiffFileParam& p, const DibResolution* resolution) {
  PageOptions o;
  switch (p.values[0]) {
    case TIFFPARAM_COMPRESS_NONE:
      o.compression = COMPRESSION_NONE;
      break;
    case TIFFPARAM_COMPRESS_PACKBITS:
      o.compression = COMPRESSION_PACKBITS;
      break;
    case TIFFPARAM_COMPRESS_DEFLATE:
      o.compression = COMPRESSION_ADOBE_DEFLATE;
      break;
    default:
      o.compression = COMPRESSION_LZW;
      break;
  }
  o.predictor =
      p.values[1] == TIFFPARAM_PREDICTOR_HORIZONTAL ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE;
  o.rowsPerStrip = p.values[3];
  o.x = static_cast<float>(adapt::DpiX(resolution) / 65536.0);
  o.y = static_cast<float>(adapt::DpiY(resolution) / 65536.0);
  return o;
}

constexpr TiffFileParam kDefaults = {{TIFFPARAM_COMPRESS_LZW, 0, 0, 0}};

const char* WriteMode(int order) { return order == TIFFPARAM_ORDER_MOTOROLA ? "wb" : "wl"; }

// The directories of pages 0 .. n of a disk file, as a walk from the first page finds them,
// each with a hash of its first bytes, and the hash of the file's header. A directory is
// taken only when every page before it is known, so a page reached from a known one is the
// page a walk from the start reaches.
struct TiffPlace {
  uint64_t header = 0;
  std::vector<uint64_t> offsets;
  std::vector<uint64_t> hashes;
  std::unordered_set<uint64_t> seen;
};
constexpr size_t kMostPlaces = size_t{1} << 18;  // pages kept per file

adapt::PlaceCache<TiffPlace>& Places() {
  static adapt::PlaceCache<TiffPlace> places;
  return places;
}

uint64_t DirectoryHash(Client* client, uint64_t offset) {
  const uint64_t at = client->start + offset;
  return at < 0xFFFFFFFFu ? adapt::HashAt(client->reader.get(), static_cast<DWORD>(at), 256) : 0;
}

// Takes the directory libtiff stands at as page `page` when it follows the known ones.
void Remember(TIFF* t, Client* client, size_t page, TiffPlace* place) {
  if (page != place->offsets.size() || page >= kMostPlaces) return;
  const uint64_t offset = TIFFCurrentDirOffset(t);
  if (!place->seen.insert(offset).second) return;
  place->offsets.push_back(offset);
  place->hashes.push_back(DirectoryHash(client, offset));
}

// Forgets the directories from page `page` on.
void Forget(TiffPlace* place, size_t page) {
  if (page >= place->offsets.size()) return;
  for (size_t n = page; n < place->offsets.size(); ++n) place->seen.erase(place->offsets[n]);
  place->offsets.resize(page);
  place->hashes.resize(page);
}

// Opens the file with libtiff at the directory of the page; *found false when there is no such
// page or it cannot be read. From the nearest known page before it when that is still where
// it was: libtiff opens the file at that page's directory (the header read as naming it
// first) and reads each directory after it in turn, a directory met again ending the walk
// as a loop does. Else, or when that fails, by libtiff's own walk from the first page. A
// known directory whose bytes changed tells that the file changed: every place is forgotten,
// and the first page's directory is learned again from the walk from the first page.
TiffPtr OpenAt(Client* client, int image, TiffPlace* place, bool* found) {
  *found = false;
  if (place != nullptr && image > 0 && !place->offsets.empty()) {
    const size_t page = static_cast<size_t>(image);
    const size_t from = std::min(page, place->offsets.size() - 1);
    if (place->hashes[from] != DirectoryHash(client, place->offsets[from])) {
      Forget(place, 0);
    } else {
      client->first = place->offsets[from];
      TiffPtr t = Open(client, "r");
      client->first = 0;
      bool on = t && TIFFCurrentDirOffset(t.get()) == place->offsets[from];
      for (size_t n = from + 1; on && n <= page; ++n) {
        on = TIFFReadDirectory(t.get()) &&
             !(n < place->offsets.size() ? place->offsets[n] != TIFFCurrentDirOffset(t.get())
                                         : place->seen.count(TIFFCurrentDirOffset(t.get())) != 0);
        if (on) Remember(t.get(), client, n, place);
      }
      if (on) {
        *found = true;
        return t;
      }
      if (client->failed) return nullptr;
    }
  }
  TiffPtr t = Open(client, "r");
  if (!t) return t;
  // The first page's directory as the walk finds it, in place of another one kept.
  if (place != nullptr && !place->offsets.empty() &&
      (place->offsets[0] != TIFFCurrentDirOffset(t.get()) ||
       place->hashes[0] != DirectoryHash(client, place->offsets[0])))
    Forget(place, 0);
  if (place != nullptr) Remember(t.get(), client, 0, place);
  *found = TIFFSetDirectory(t.get(), static_cast<tdir_t>(image)) != 0;
  if (*found && place != nullptr) Remember(t.get(), client, static_cast<size_t>(image), place);
  return t;
}

// Reads page n of a TIFF at the memory file's position into a new image: 1 / 0 / -1.
int ReadAt(MemFile* file, int image, adapt::NewDib* dib, LONG* dpiX, LONG* dpiY) {
  const int sniff = Sniff(file);
  if (sniff <= 0) return sniff;
  adapt::KeepPosition keep(file);
  Client client{file, keep.position(), true};
  const adapt::FileStamp stamp = adapt::StampOf(file, keep.position());
  std::unique_ptr<TiffPlace> place = Places().Take(stamp);
  if (stamp.valid) {
    const uint64_t header = adapt::HashAt(client.reader.get(), client.start, 16);
    if (!place || place->header != header) {
      place = std::make_unique<TiffPlace>();
      place->header = header;
    }
  }
  bool found = false;
  TiffPtr t = OpenAt(&client, image, place.get(), &found);
  if (!client.failed) Places().Keep(stamp, std::move(place));
  if (!t) return client.failed ? -1 : 0;
  int result = found ? ReadPage(t.get(), dib) : 0;
  if (client.failed) result = -1;
  if (result > 0) Resolution(t.get(), dpiX, dpiY);
  if (result <= 0) adapt::FreeDib(dib);
  return result;
}

// A memory file over an open file, closed with it.
class FileInput {
 public:
  explicit FileInput(const char* path)
      : handle_(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
        file_(handle_ == INVALID_HANDLE_VALUE ? nullptr
                                              : kqAllocFileMem(MEMFILE_HANDLE, handle_, 0)) {}
  ~FileInput() {
    if (file_) kqFreeFileMem(file_);
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  MemFile* file() const { return file_; }

 private:
  HANDLE handle_;
  MemFile* file_;
};

// Appends pages first .. first + count - 1 of the TIFF `file` to `out` with the default
// parameters, numbering them from *page of `pages`: 1 / 0 / -1.
int CopyPages(MemFile* file, int first, int count, TIFF* out, uint16_t* page, uint16_t pages) {
  PageOptions o;
  for (int n = first; n < first + count; ++n) {
    adapt::NewDib dib;
    LONG x = 0, y = 0;
    int r = ReadAt(file, n, &dib, &x, &y);
    if (r <= 0) return r;
    adapt::DibRows rows;
    adapt::OpenRows(dib.header, dib.bits, &rows);
    o.x = static_cast<float>(x / 65536.0);
    o.y = static_cast<float>(y / 65536.0);
    o.page = (*page)++;
    o.pages = pages;
    r = WritePage(out, rows, o);
    adapt::FreeDib(&dib);
    if (r <= 0) return -1;
  }
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int TIFF_ReadDIB(HWND window, MemFile* file, int image, int flags,
                                    DibResolution* resolution, FileParam* param,
                                    BITMAPINFOHEADER** header, BYTE** bits) try {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (file == nullptr || header == nullptr || bits == nullptr || image < 0) return 0;
  adapt::NewDib dib;
  LONG x = 0, y = 0;
  const int result = ReadAt(file, image, &dib, &x, &y);
  if (result <= 0) return result;
  adapt::SetHeaderResolution(dib, x, y);
  if (resolution) *resolution = DibResolution{x, y};
  const int handed = adapt::HandOut(&dib, flags, header, bits);
  return handed > 0 ? (*header)->biBitCount : handed;  // the depth of the picture read
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int TIFF_WriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                                     const FileParam* param, const BITMAPINFOHEADER* header,
                                     const BYTE* bits) try {
  adapt::DibRows rows;
  if (file == nullptr || !adapt::OpenRows(header, bits, &rows)) return 0;
  const TiffFileParam& p = param ? param->tiff : kDefaults;
  DWORD start = 0;
  if (kqGetFilePosMem(file, &start) != 1) return -1;
  Client client{file, start, false};
  TiffPtr t = Open(&client, WriteMode(p.values[2]));
  if (!t) return -1;
  const int result = WritePage(t.get(), rows, OptionsOf(p, resolution));
  t.reset();
  return client.failed ? -1 : result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int TIFF_WriteDIBEx(HWND window, MemFile* file, int bitCount,
                                       const BITMAPINFOHEADER* const* headers,
                                       TiffWriteOptions* options, TiffFileParamEx* param,
                                       const BYTE* const* bits, LPARAM reserved) try {
  if (file == nullptr || headers == nullptr || bits == nullptr || param == nullptr ||
      param->count < 1 || param->count > 65535)
    return 0;
  PageOptions o;
  o.compression = static_cast<uint16_t>(param->values[0]);
  o.quality = param->values[1];
  o.predictor = static_cast<uint16_t>(param->values[2]);
  o.zipLevel = param->values[4];
  o.rowsPerStrip = static_cast<uint32_t>(param->values[5]);
  if (options && options->resolution) {
    o.unit = static_cast<uint16_t>(options->resolution->unit);
    o.x = static_cast<float>(options->resolution->x);
    o.y = static_cast<float>(options->resolution->y);
  } else {
    o.unit = RESUNIT_NONE;
  }
  const int depth = bitCount <= 0   ? 0
                    : bitCount <= 1 ? 1
                    : bitCount <= 4 ? 4
                    : bitCount <= 8 ? 8
                                    : 24;
  DWORD start = 0;
  if (kqGetFilePosMem(file, &start) != 1) return -1;
  Client client{file, start, false};
  TiffPtr t = Open(&client, WriteMode(param->values[3]));
  if (!t) return -1;
  o.pages = static_cast<uint16_t>(param->count);
  for (int i = 0; i < param->count; ++i) {
    BITMAPINFOHEADER* ch = nullptr;
    BYTE* cb = nullptr;
    const BITMAPINFOHEADER* h = headers[i];
    const BYTE* b = bits[i];
    if (depth && h && h->biBitCount != depth) {
      if (!DIB_ConvertBitCount1(h, b, depth, &ch, &cb)) return -1;
      h = ch;
      b = cb;
    }
    adapt::DibRows rows;
    o.page = static_cast<uint16_t>(i);
    int r = adapt::OpenRows(h, b, &rows) ? WritePage(t.get(), rows, o) : 0;
    DIB_Free(ch, cb);
    if (r <= 0) return r;
  }
  t.reset();
  return client.failed ? -1 : 1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int TIFF_GetImageCount(MemFile* file) try {
  if (file == nullptr) return -1;
  const int sniff = Sniff(file);
  if (sniff <= 0) return sniff;
  adapt::KeepPosition keep(file);
  Client client{file, keep.position(), true};
  TiffPtr t = Open(&client, "r");
  if (!t) return client.failed ? -1 : 0;
  const int count = TIFFNumberOfDirectories(t.get());
  return client.failed ? -1 : count;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int TIFF_SeparateFile(LPCSTR path, LPCSTR destination, int value) try {
  if (path == nullptr || destination == nullptr) return 0;
  FileInput input(path);
  if (input.file() == nullptr) return -1;
  const int count = TIFF_GetImageCount(input.file());
  if (count <= 0) return count;
  adapt::NewFiles made;
  for (int n = 0; n < count; ++n) {
    // Page n alone, as the one page of its own file.
    adapt::MemoryOutput out;
    if (out.file() == nullptr) throw std::bad_alloc();
    Client client{out.file(), 0, false};
    TiffPtr t = Open(&client, "wl");
    uint16_t page = 0;
    int r = t ? CopyPages(input.file(), n, 1, t.get(), &page, 1) : -1;
    t.reset();
    if (r > 0 && client.failed) r = -1;
    if (r > 0)
      r = made.Create(adapt::PartName(path, destination, n, "tif"), out.data(), out.size());
    if (r <= 0) {
      made.Abandon();
      return r;
    }
  }
  return count;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int TIFF_CombineFile(int count, LPCSTR* paths, LPCSTR destination) try {
  if (count <= 0 || paths == nullptr || destination == nullptr) return 0;
  std::vector<std::unique_ptr<FileInput>> inputs;
  std::vector<int> pages;
  int total = 0;
  for (int i = 0; i < count; ++i) {
    if (paths[i] == nullptr) return 0;
    inputs.push_back(std::make_unique<FileInput>(paths[i]));
    if (inputs.back()->file() == nullptr) return -1;
    const int n = TIFF_GetImageCount(inputs.back()->file());
    if (n <= 0) return n;
    pages.push_back(n);
    total += n;
  }
  if (total > 65535) return 0;
  adapt::MemoryOutput out;
  if (out.file() == nullptr) throw std::bad_alloc();
  Client client{out.file(), 0, false};
  TiffPtr t = Open(&client, "wl");
  if (!t) return -1;
  uint16_t page = 0;
  for (int i = 0; i < count; ++i) {
    const int r =
        CopyPages(inputs[i]->file(), 0, pages[i], t.get(), &page, static_cast<uint16_t>(total));
    if (r <= 0) return r;
  }
  t.reset();
  if (client.failed) return -1;
  adapt::NewFiles made;
  if (made.Create(destination, out.data(), out.size()) < 0) {
    made.Abandon();
    return -1;
  }
  return 1;
}
PF_BOUNDARY(-1)
