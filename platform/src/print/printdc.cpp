// Printer device contexts: documents as PDF through cairo (one page per StartPage/EndPage,
// device units in printer pixels), delivered at EndDoc to a CUPS queue or a file. cairo is
// opened with the first document (see kernel/lazy_library.h).
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi_internal.h"
#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/handles_internal.h"
#include "kernel/lazy_library.h"
#include "kernel/paths_internal.h"
#include "kernel/process_internal.h"
#include "platform/com.h"
#include "platform/shell.h"
#include "print/print_internal.h"

// Records what is drawn on a printer DC as a PDF and delivers it when the document ends. StartDocA
// hangs a Doc on the DC's Device, StartPage opens a cairo context as the current page, and EndPage
// closes it. General GDI drawing arrives through PrinterTarget, which lends a scratch bitmap, and
// PrinterCommit, which hands it to PutPicture; fills go straight to cairo. Picture rows collect in
// a Band that has to be flushed before anything else is drawn or the page ends. Device and Doc are
// guarded by the GDI lock until EndDoc takes the Doc out and delivers it without the lock.
#define PF_CAIRO_FUNCTIONS(X)                                                                   \
  X(cairo_pdf_surface_create_for_stream)                                                        \
  X(cairo_pdf_surface_set_metadata) X(cairo_pdf_surface_set_size) X(cairo_image_surface_create) \
      X(cairo_image_surface_get_data) X(cairo_image_surface_get_stride) X(cairo_surface_status) \
          X(cairo_surface_flush) X(cairo_surface_mark_dirty) X(cairo_surface_finish)            \
              X(cairo_surface_destroy) X(cairo_create) X(cairo_destroy) X(cairo_status)         \
                  X(cairo_show_page) X(cairo_scale) X(cairo_translate) X(cairo_rectangle)       \
                      X(cairo_clip) X(cairo_fill) X(cairo_set_source_rgb)                       \
                          X(cairo_set_source_surface) X(cairo_get_source)                       \
                              X(cairo_pattern_set_filter)

namespace pf::print {
using gdi::Lock;
using gdi::Mutex;

namespace {

PF_CAIRO_FUNCTIONS(PF_LAZY_POINTER)

bool CairoLoaded() {
  // Evaluated once per process; a failed load is not tried again, and StartDocA then refuses each
  // document.
  static const bool loaded = [] {
    lazy::Library lib("printing", {"libcairo.so.2"});
    return PF_CAIRO_FUNCTIONS(PF_LAZY_BIND) lib.Complete();
  }();
  return loaded;
}

// 8 MiB. An A4 page at 600 dpi is 4961 pixels wide, 19844 bytes a row, so about 422 such rows fit
// in one band.
constexpr size_t kBandBytes = 8u << 20;  // the largest band of rows joined into one image

// Consecutive rows of one picture waiting to go onto the page as one image.
struct Band {
  // The position is in device pixels. `rows` == 0 means that nothing waits; otherwise the row that
  // can continue the band is y + rows.
  int x = 0, y = 0, w = 0, rows = 0;
  std::vector<uint8_t> px;  // BGRX, w * 4 bytes a row
};

// kQueue goes to CupsSend, kFile replaces the file the caller named, and kNewFile takes the first
// free name in the documents folder.
enum class Target { kQueue, kFile, kNewFile };

// cairo keeps the address of this object as the closure of WriteOut, so it must stay where it is
// in memory; it is passed on by unique_ptr and not moved itself.
struct Doc {
  int fd = -1;         // the document, an unnamed file until delivered
  bool named = false;  // fd has a name of its own (no O_TMPFILE here): unlinked already
  cairo_surface_t* pdf = nullptr;
  cairo_t* cr = nullptr;  // the open page
  // Set by WriteOut and not cleared again: one lost write spoils the whole document, even if later
  // ones succeed.
  bool writeFailed = false;
  std::string title;  // Shift-JIS
  Target target = Target::kQueue;
  std::string path;  // kFile: the output file; kNewFile: folder + "/" + base name
  // The thread that started the document; ThreadDocs discards it only if this is still the thread
  // that ends.
  pid_t thread = 0;
  Band band;
  // The order matters: destroying the surface can still write the rest of the PDF through
  // WriteOut, so the descriptor is closed last.
  ~Doc() {
    if (cr) cairo_destroy(cr);
    if (pdf) cairo_surface_destroy(pdf);
    if (fd >= 0) close(fd);
  }
};

// Writes all of `len` before it reports success, since write() may take only a part or be
// interrupted by a signal.
cairo_status_t WriteOut(void* closure, const unsigned char* data, unsigned int len) {
  auto* doc = static_cast<Doc*>(closure);
  while (len) {
    ssize_t n = write(doc->fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      doc->writeFailed = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    len -= unsigned(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Sizes for the current orientation: phys is the whole sheet, off the corner of the printable area
// and res its extent, all in pixels. wPt and hPt give the sheet in points, computed from the paper
// and not from the rounded pixels.
struct Metrics {
  int dpi, physW, physH, offX, offY, resW, resH;
  double wPt, hPt;
};

}  // namespace

// `printer` and `paper` point into a printer table, which stays valid after a refresh, so the
// device does not own them.
struct Device {
  const Printer* printer = nullptr;
  DEVMODEA dm{};
  const Paper* paper = nullptr;
  bool ic = false;
  std::unique_ptr<Doc> doc;

  // Takes over new settings and keeps `paper` in step with them. It is never null afterwards,
  // which Measure relies on; the fallback needs a printer with at least one paper.
  void Apply(const DEVMODEA* in) {
    MergeDevMode(*printer, in, dm);
    paper = PaperOf(*printer, dm);
    if (!paper) paper = &printer->papers.front();
  }
  Metrics Measure() const {
    Metrics m{};
    m.dpi = printer->dpi;
    int w = paper->width, h = paper->height;
    RECT g = paper->margin;
    if (dm.dmOrientation == DMORIENT_LANDSCAPE) {  // the paper turned a quarter to the left
      std::swap(w, h);
      // A left turn brings the top edge to the left, the right edge to the top, the bottom to the
      // right and the left to the bottom.
      g = RECT{g.top, g.right, g.bottom, g.left};
    }
    // An inch is 2540 hundredths of a millimetre, and adding 1270 rounds to the nearest pixel:
    // 21000 at 600 dpi gives 12601270 / 2540 = 4961.
    auto px = [&](int hmm) { return int((int64_t(hmm) * m.dpi + 1270) / 2540); };
    m.physW = std::max(1, px(w));
    m.physH = std::max(1, px(h));
    m.offX = px(g.left);
    m.offY = px(g.top);
    // Never below 1, so that callers get a usable extent even when the margins round up to the
    // whole sheet.
    m.resW = std::max(1, m.physW - m.offX - px(g.right));
    m.resH = std::max(1, m.physH - m.offY - px(g.bottom));
    m.wPt = w * 72.0 / 2540;
    m.hPt = h * 72.0 / 2540;
    return m;
  }
};

namespace {

// Jobs of each thread: discarded when the thread ends before EndDoc.
struct ThreadDocs {
  // Weak, so that this list does not keep a device alive after its DC is gone.
  std::vector<std::weak_ptr<Device>> devices;
  // The thread id is compared because a listed device may have finished its document here and be
  // printing a newer one started by another thread.
  ~ThreadDocs() {
    Lock l(Mutex());
    for (auto& w : devices)
      if (auto d = w.lock(); d && d->doc && d->doc->thread == gettid()) d->doc.reset();
  }
};
thread_local ThreadDocs t_docs;

// Null for an unknown handle as well as for a DC that is no printer; in the second case dcOut is
// set all the same. Callers hold the GDI lock.
std::shared_ptr<Device> DeviceOf(HDC hdc, std::shared_ptr<gdi::DC>* dcOut = nullptr) {
  auto dc = gdi::FindDC(hdc);
  if (!dc) return nullptr;
  if (dcOut) *dcOut = dc;
  return dc->printer;
}

// Draws the waiting rows as one image and empties the band. Without an open page there is nothing
// to draw on, so the rows are dropped.
void Flush(Doc& doc) {
  Band& b = doc.band;
  if (!b.rows || !doc.cr) {
    b.rows = 0;
    return;
  }
  // RGB24 takes four bytes a pixel and ignores the fourth, which matches the band's BGRX rows on a
  // little-endian machine.
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.w, b.rows);
  if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(img);
    uint8_t* dst = cairo_image_surface_get_data(img);
    int stride = cairo_image_surface_get_stride(img);
    // Copied row by row because cairo chooses the stride of its image, while the band's rows are
    // packed. The flush before and mark_dirty after are what cairo asks for around direct access
    // to the pixels.
    for (int y = 0; y < b.rows; ++y)
      std::memcpy(dst + size_t(y) * stride, b.px.data() + size_t(y) * b.w * 4, size_t(b.w) * 4);
    cairo_surface_mark_dirty(img);
    cairo_set_source_surface(doc.cr, img, b.x, b.y);
    // The filter belongs to the source pattern, so it is set after the source. Nearest keeps pixel
    // edges sharp where the default filter could smooth them.
    cairo_pattern_set_filter(cairo_get_source(doc.cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(doc.cr, b.x, b.y, b.w, b.rows);
    cairo_fill(doc.cr);
  }
  // Gives up only this function's reference; the context holds its own for as long as the image is
  // its source.
  cairo_surface_destroy(img);
  b.rows = 0;
  b.px.clear();
}

// Needs an open page. The band is flushed before the page is shown, or its last rows would be
// missing, and the status is read before the context is destroyed. The page counts as closed even
// when the result is false.
bool EndPageOf(Doc& doc) {
  Flush(doc);
  cairo_show_page(doc.cr);
  bool ok = cairo_status(doc.cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(doc.cr);
  doc.cr = nullptr;
  return ok && !doc.writeFailed;
}

// An unnamed file in `folder` (O_TMPFILE), else one unlinked at once.
int AnonymousFile(const std::string& folder, bool& named) {
  named = false;
  // Opened without O_EXCL, which would forbid linking the file to a name later. Mode 0666 less the
  // umask gives the finished document the usual permissions.
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  // Only the errors that mean O_TMPFILE is not available here lead to the fallback; others, such
  // as a missing folder or no permission, go back to the caller in errno.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // The fallback file lies in the layer's own Temp folder and not in `folder`, so it has to be
  // copied to its destination.
  std::string tmpl = DataSubfolder("Temp") + "/printXXXXXX";
  fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd >= 0) {
    // The open descriptor keeps the data, and the kernel frees it on close, even if the process
    // dies.
    unlink(tmpl.c_str());
    named = true;
  }
  return fd;
}

// "/home/a.pdf" gives "/home"; for "/a.pdf" the slash itself is the folder, where the plain cut
// would give an empty string.
std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The documents folder (Linux).
bool DocumentsFolder(std::string& out) {
  LPITEMIDLIST pidl = nullptr;
  char suite[MAX_PATH];
  bool ok = SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &pidl)) &&
            SHGetPathFromIDListA(pidl, suite) && ToLinuxPath(suite, out);
  // Freeing null does nothing, so this also covers a lookup that failed.
  CoTaskMemFree(pidl);
  return ok;
}

// A file name from the document name: its last component, '/' and control characters out.
std::string DocumentFileName(const std::string& sjisTitle) {
  std::string utf8;
  std::vector<std::string> parts = SplitSjisPath(sjisTitle, false);
  if (parts.empty() || !SjisToUtf8(parts.back(), utf8)) utf8.clear();
  std::string name;
  // Bytes of multibyte UTF-8 characters are negative in a signed char, so the c >= 0 test keeps
  // them from being taken for control characters.
  for (char c : utf8) name += (c == '/' || (c >= 0 && c < ' ')) ? '_' : c;
  if (name.empty() || name == "." || name == "..") name = "document";
  return name;
}

// Gives the finished document its name: `dest` (replacing a file there, through the layer's
// one replacement) or, with `unique`, the first free "<base>.pdf", "<base> (2).pdf"...;
// ERROR_SUCCESS or the error. `written` gets the name it was given.
DWORD Link(Doc& doc, std::string& written) {
  // The data reaches the disk before the name appears, so a crash in between does not leave a
  // named but incomplete PDF.
  if (fdatasync(doc.fd) != 0) return ErrnoToError(errno);
  // An O_TMPFILE file has no path of its own; linkat can reach it through this link to the
  // descriptor when it follows symbolic links.
  std::string proc = "/proc/self/fd/" + std::to_string(doc.fd);
  std::string bytes;
  if (doc.named && doc.target != Target::kFile) {  // no linkable file: copied whole
    // The position is at the end after writing, so it goes back to the start before the bytes are
    // read. They are held in memory, with 2 GiB passed as the limit.
    if (lseek(doc.fd, 0, SEEK_SET) != 0) return ErrnoToError(errno);
    if (int e = ReadAll(doc.fd, size_t(1) << 31, bytes)) return ErrnoToError(e);
  }
  if (doc.target == Target::kFile) {
    // The document's bytes copied into the replacement's new file.
    Replacing how;
    how.kind = FileKind::kUser;
    how.write = [&](HANDLE file) -> DWORD {
      const auto object = LookupHandle(file);
      if (!object) return ERROR_INVALID_HANDLE;
      std::vector<char> buffer(1 << 20);
      // Starts at offset 0 on each call and leaves the descriptor's position alone, so the
      // callback copies the whole document each time it runs.
      for (off_t at = 0;;) {
        const ssize_t n = pread(doc.fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrnoToError(errno);
        if (n == 0) return ERROR_SUCCESS;
        if (!WriteAll(object->PosixFd(), {buffer.data(), size_t(n)})) return ErrnoToError(errno);
        at += n;
      }
    };
    const DWORD error = Replace(doc.path, how);
    if (error == ERROR_SUCCESS) written = doc.path;
    return error;
  }
  // A free name taken: the unnamed file linked to it, or the bytes written through the
  // replacement where it is still free.
  auto place = [&](const std::string& dest) -> DWORD {
    if (doc.named) {
      // lstat does not follow links, so a dangling symbolic link also counts as a taken name.
      struct stat st;
      if (lstat(dest.c_str(), &st) == 0) return ERROR_FILE_EXISTS;
      return ReplaceFileContents(dest, bytes, FileKind::kUser);
    }
    // linkat does not overwrite: if the name is taken, even by a file created just now, it fails
    // with EEXIST and the next number is tried.
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, dest.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return ERROR_SUCCESS;
    return errno == EEXIST ? DWORD(ERROR_FILE_EXISTS) : ErrnoToError(errno);
  };
  // For a base "report" this tries "report.pdf", "report (2).pdf" and so on up to "report
  // (9999).pdf".
  for (int n = 1; n < 10000; ++n) {
    std::string dest = doc.path + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ".pdf";
    const DWORD e = place(dest);
    if (e == ERROR_SUCCESS) written = dest;
    // Success leaves here as well as a real error; only a taken name goes on to the next number.
    if (e != ERROR_FILE_EXISTS) return e;
  }
  return ERROR_FILE_EXISTS;
}

// Tells the person where the file printer put a document: a line on the standard error and a
// desktop notification (notify-send from $PATH, when there is one; reaped by the process
// watcher, never waited for). Printing may run on a worker thread without a window, so nothing
// here asks for an answer.
void Announce(const std::string& path) {
  std::fprintf(stderr, "platform: printed to %s\n", path.c_str());
  // Starting the notification can change the last error, so the value is put back for the program.
  DWORD keep = GetLastError();
  // `path` is absolute: never taken for an option. Without notify-send nothing starts. The
  // summary is in the interface's language; notify-send takes UTF-8.
  StartDetached("notify-send", {"notify-send", SjisToUtf8Lossy("PDFに印刷しました"), path});
  SetLastError(keep);
}

// Fills directly in cairo, so the colour area is a vector rectangle in the PDF and not pixels. It
// needs an open page.
bool Fill(gdi::DC& dc, const RECT& logical, COLORREF color) {
  Device& d = *dc.printer;
  if (!d.doc || !d.doc->cr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  RECT r = gdi::ToDeviceRect(dc, logical);
  // Waiting picture rows were drawn earlier and must reach the page first, or they would cover
  // this fill.
  Flush(*d.doc);
  cairo_t* cr = d.doc->cr;
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                       GetBValue(color) / 255.0);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
  return true;
}

// WHITENESS and BLACKNESS do not look at the brush. With PATCOPY a null brush succeeds without
// drawing, a solid one fills, and other styles or raster operations are refused as not
// implemented.
int FillWithBrush(gdi::DC& dc, const RECT& logical, HGDIOBJ brush, DWORD rop) {
  COLORREF color;
  if (rop == WHITENESS) {
    color = RGB(255, 255, 255);
  } else if (rop == BLACKNESS) {
    color = 0;
  } else {
    auto b = gdi::FindAs<gdi::Brush>(brush, OBJ_BRUSH);
    if (!b) return FALSE;
    if (b->style == BS_NULL) return TRUE;
    if (rop != PATCOPY || b->style != BS_SOLID) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return FALSE;
    }
    // A system colour brush stores an index, so its colour is looked up at the time of drawing.
    color = gdi::Rgb(b->sysIndex >= 0 ? gdi::SysColor(b->sysIndex) : b->color);
  }
  return Fill(dc, logical, color) ? TRUE : FALSE;
}

}  // namespace

HDC OpenPrinterDC(const char* device, const DEVMODEA* dm) {
  const Printer* printer = FindPrinter(device);
  // A queue may have been added since the table was read, so an unknown name gets one more look
  // after a refresh.
  if (!printer) {
    RefreshPrinters();
    printer = FindPrinter(device);
  }
  // Asking the server can take seconds, so it happens before the GDI lock is taken. The file
  // printer needs no server.
  if (!printer || (!printer->file && !CupsReachable(printer->name))) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  auto dev = std::make_shared<Device>();
  dev->printer = printer;
  dev->Apply(dm);
  Lock l(Mutex());
  auto dc = std::make_shared<gdi::DC>();
  dc->info = true;  // nothing of the general GDI draws on it
  dc->printer = dev;
  return gdi::NewDC(dc);
}

// An information DC answers DeviceCaps like any other, but StartDocA refuses it.
void SetInformationOnly(Device& d) { d.ic = true; }

int DeviceCaps(const Device& d, int index) {
  Metrics m = d.Measure();
  auto mm = [&](int px) {
    // Pixels to millimetres, rounded to the nearest: 4961 at 600 dpi gives (1260094 + 3000) / 6000
    // = 210.
    return std::max(1, int((int64_t(px) * 254 + m.dpi * 5) / (m.dpi * 10)));
  };
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASPRINTER;
    case HORZSIZE:
      // The size in millimetres covers the printable area, as HORZRES does; the whole sheet is
      // told only by PHYSICALWIDTH and PHYSICALHEIGHT.
      return mm(m.resW);
    case VERTSIZE:
      return mm(m.resH);
    case HORZRES:
      return m.resW;
    case VERTRES:
      return m.resH;
    case BITSPIXEL:
      return 24;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return RC_STRETCHDIB | RC_DIBTODEV | RC_BITBLT | RC_STRETCHBLT;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return m.dpi;
    case PHYSICALWIDTH:
      return m.physW;
    case PHYSICALHEIGHT:
      return m.physH;
    case PHYSICALOFFSETX:
      return m.offX;
    case PHYSICALOFFSETY:
      return m.offY;
    case COLORRES:
      return 24;
    default:
      return 0;
  }
}

// Copies the rows, so the caller may reuse `bits` at once. Programs often send a page in strips,
// and joining them avoids one PDF image for each strip.
bool PutPicture(Device& d, const RECT& r, const uint8_t* bits, size_t stride) {
  if (!d.doc || !d.doc->cr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return true;
  Band& b = d.doc->band;
  size_t rowBytes = size_t(w) * 4;
  // Joins only when left edge and width are the same and the first row follows the band's last: a
  // band at y 0 with 100 rows takes a picture whose top is 100. The sum must also stay within
  // kBandBytes.
  bool joins = b.rows && b.x == r.left && b.w == w && b.y + b.rows == r.top &&
               (size_t(b.rows) + h) * rowBytes <= kBandBytes;
  if (!joins) {
    Flush(*d.doc);
    b.x = r.left;
    b.y = r.top;
    b.w = w;
  }
  // When joining, resize keeps the earlier rows and the new ones go behind them; after a flush
  // `rows` is 0 and they start at the front.
  b.px.resize((size_t(b.rows) + h) * rowBytes);
  for (int y = 0; y < h; ++y)
    std::memcpy(b.px.data() + (size_t(b.rows) + y) * rowBytes, bits + size_t(y) * stride, rowBytes);
  b.rows += h;
  // A full band goes out at once. This also covers a single picture larger than the limit, which
  // is accepted but drawn by itself.
  if (size_t(b.rows) * rowBytes >= kBandBytes) Flush(*d.doc);
  return true;
}

int PrinterPatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  Lock l(Mutex());
  std::shared_ptr<gdi::DC> dc;
  // -1 comes before any other check, so the caller can tell "not a printer" from a failed fill and
  // go on with its normal drawing.
  if (!DeviceOf(hdc, &dc)) return -1;
  return FillWithBrush(*dc, RECT{x, y, x + w, y + h}, dc->s.brush, rop);
}

int PrinterFillRect(HDC hdc, const RECT* r, HBRUSH brush) {
  Lock l(Mutex());
  std::shared_ptr<gdi::DC> dc;
  if (!DeviceOf(hdc, &dc)) return -1;
  // Checked after the DC, so a null rectangle on an ordinary DC still gives -1 and is left to the
  // caller.
  if (!r) return FALSE;
  return FillWithBrush(*dc, *r, brush, PATCOPY);
}

}  // namespace pf::print

namespace pf::gdi {

// Lends the general drawing code a bitmap for the part of `device` inside the printable area;
// false when nothing of it lies there. `scratch` owns the pixels and `t` only points to them, so
// the caller must keep it until PrinterCommit is done.
bool PrinterTarget(DC& dc, const RECT& device, Target& t, std::shared_ptr<Bitmap>& scratch) {
  print::Metrics m = dc.printer->Measure();
  RECT r;
  const RECT page{0, 0, m.resW, m.resH};
  if (!IntersectRect(&r, &device, &page)) return false;
  scratch = NewBitmap(r.right - r.left, r.bottom - r.top, 32, false, true);
  if (!scratch) return false;
  // White like the paper, because PrinterCommit puts the whole rectangle on the page, including
  // pixels the drawing did not touch.
  std::memset(scratch->bits, 0xFF, size_t(scratch->stride) * scratch->height);
  t = Target{};
  t.dc = &dc;
  t.bmp = scratch.get();
  // Offsets from page to bitmap: with r.left = 300, page column 310 is bitmap column 10.
  t.ox = -r.left;
  t.oy = -r.top;
  t.clip = Region::FromRect(RECT{0, 0, scratch->width, scratch->height});
  t.mode = Target::kDirect;
  return true;
}

bool PrinterCommit(DC& dc, const Target& t) {
  // Turns the offsets of PrinterTarget back into a page rectangle: ox = -300 and a width of 200
  // give columns 300 to 500.
  RECT r{-t.ox, -t.oy, -t.ox + t.bmp->width, -t.oy + t.bmp->height};
  return print::PutPicture(*dc.printer, r, t.bmp->bits, size_t(t.bmp->stride));
}

}  // namespace pf::gdi

using namespace pf;
using namespace pf::print;

// Checks the DC, then builds the Doc completely before the device gets it, so an early return
// destroys the partial Doc with its file and leaves the device without a document.
PF_EXTERN_C PF_API int StartDocA(HDC hdc, const DOCINFOA* lpdi) try {
  // Job numbers are counted in this process, start at 1 and are used up only by successful starts;
  // they are not the job numbers of CUPS.
  static std::atomic<int> jobs{0};
  std::string output, title = lpdi && lpdi->lpszDocName ? lpdi->lpszDocName : "";
  if (lpdi && lpdi->lpszOutput && *lpdi->lpszOutput && !ToLinuxPath(lpdi->lpszOutput, output))
    return SP_ERROR;
  Lock l(Mutex());
  auto dev = DeviceOf(hdc);
  if (!dev) {
    // Reports a parameter error only when the handle is a DC that is no printer; for an unknown
    // handle the last error is left as the lookup left it.
    if (gdi::FindDC(hdc)) SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (dev->ic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (dev->doc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (!CairoLoaded()) {  // no documents without cairo
    SetLastError(ERROR_MOD_NOT_FOUND);
    return SP_ERROR;
  }
  auto doc = std::make_unique<Doc>();
  doc->title = title;
  std::string folder;
  // An output file named by the caller wins over the printer, so a document for a CUPS queue also
  // goes to that file.
  if (!output.empty()) {
    doc->target = Target::kFile;
    doc->path = output;
    folder = Folder(output);
  } else if (dev->printer->file) {
    if (!DocumentsFolder(folder)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return SP_ERROR;
    }
    doc->target = Target::kNewFile;
    doc->path = folder + "/" + DocumentFileName(title);
  } else {
    folder = DataSubfolder("Temp");
  }
  // The file is made in the destination's own folder where possible, because a link works only
  // within one file system.
  doc->fd = AnonymousFile(folder, doc->named);
  if (doc->fd < 0) {
    SetErrorFromErrno(errno);
    return SP_ERROR;
  }
  Metrics m = dev->Measure();
  // The pf::print:: qualifier selects the pointer bound at run time over the global function that
  // cairo.h declares under the same name.
  doc->pdf = pf::print::cairo_pdf_surface_create_for_stream(WriteOut, doc.get(), m.wPt, m.hPt);
  if (pf::print::cairo_surface_status(doc->pdf) != CAIRO_STATUS_SUCCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return SP_ERROR;
  }
  std::string utf8;
  if (SjisToUtf8(title, utf8) && !utf8.empty())
    pf::print::cairo_pdf_surface_set_metadata(doc->pdf, CAIRO_PDF_METADATA_TITLE, utf8.c_str());
  doc->thread = gettid();
  dev->doc = std::move(doc);
  // Drops entries of devices already gone, so a thread that prints many documents does not grow
  // the list without end.
  std::erase_if(t_docs.devices, [](const std::weak_ptr<Device>& w) { return w.expired(); });
  t_docs.devices.push_back(dev);
  return ++jobs;
}
PF_BOUNDARY(SP_ERROR)

PF_EXTERN_C PF_API int StartPage(HDC hdc) try {
  Lock l(Mutex());
  auto dev = DeviceOf(hdc);
  if (!dev || !dev->doc || dev->doc->cr) {
    if (dev) SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  Doc& doc = *dev->doc;
  Metrics m = dev->Measure();
  // Set for each page, since ResetDCA may have changed paper or orientation since the last one;
  // cairo wants the size before anything is drawn on the page.
  pf::print::cairo_pdf_surface_set_size(doc.pdf, m.wPt, m.hPt);
  doc.cr = pf::print::cairo_create(doc.pdf);
  // cairo's PDF unit is the point, so one device pixel at 600 dpi is 0.12 of a unit.
  double s = 72.0 / m.dpi;
  pf::print::cairo_scale(doc.cr, s, s);
  // Comes after the scaling, so the offsets are in pixels. Device (0, 0) is then the corner of the
  // printable area, and the clip keeps drawing out of the margins.
  pf::print::cairo_translate(doc.cr, m.offX, m.offY);
  pf::print::cairo_rectangle(doc.cr, 0, 0, m.resW, m.resH);
  pf::print::cairo_clip(doc.cr);
  return 1;
}
PF_BOUNDARY(SP_ERROR)

PF_EXTERN_C PF_API int EndPage(HDC hdc) try {
  Lock l(Mutex());
  auto dev = DeviceOf(hdc);
  if (!dev || !dev->doc || !dev->doc->cr) {
    if (dev) SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // The page is closed even when this fails, so the program can still call EndDoc or AbortDoc.
  if (!EndPageOf(*dev->doc)) {
    SetLastError(ERROR_DISK_FULL);
    return SP_ERROR;
  }
  return 1;
}
PF_BOUNDARY(SP_ERROR)

PF_EXTERN_C PF_API int EndDoc(HDC hdc) try {
  std::unique_ptr<Doc> doc;
  std::shared_ptr<Device> dev;
  {
    Lock l(Mutex());
    dev = DeviceOf(hdc);
    if (!dev || !dev->doc) {
      if (dev) SetLastError(ERROR_INVALID_PARAMETER);
      return SP_ERROR;
    }
    // Once taken out, the document is out of reach of AbortDoc and of the thread cleanup, and the
    // device can start another one.
    doc = std::move(dev->doc);
  }
  // Delivery runs without the GDI lock: a queue or a disk may be slow.
  bool ok = !doc->cr || EndPageOf(*doc);
  // Finishing writes the end of the PDF through WriteOut, so the status and writeFailed are read
  // only afterwards, and delivery has to wait for it.
  pf::print::cairo_surface_finish(doc->pdf);
  ok = ok && pf::print::cairo_surface_status(doc->pdf) == CAIRO_STATUS_SUCCESS && !doc->writeFailed;
  if (!ok) {
    SetLastError(ERROR_DISK_FULL);
    return SP_ERROR;
  }
  DWORD err;
  if (doc->target == Target::kQueue) {
    const DEVMODEA& dm = dev->dm;
    // dmCopies counts only when dmFields marks it as set; otherwise one copy is asked for.
    err = CupsSend(*dev->printer, *dev->paper, doc->fd, doc->title,
                   (dm.dmFields & DM_COPIES) ? dm.dmCopies : 1, dm.dmCollate == DMCOLLATE_TRUE);
  } else {
    std::string written;
    err = Link(*doc, written);
    // Only a name chosen here is announced; for kFile the program named the file itself.
    if (!err && doc->target == Target::kNewFile) Announce(written);
  }
  if (err) {
    SetLastError(err);
    return SP_ERROR;
  }
  return 1;
}
PF_BOUNDARY(SP_ERROR)

PF_EXTERN_C PF_API int AbortDoc(HDC hdc) try {
  Lock l(Mutex());
  auto dev = DeviceOf(hdc);
  if (!dev || !dev->doc) {
    if (dev) SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // The Doc's destructor closes the page, the surface and the nameless file, so nothing is left
  // behind or delivered.
  dev->doc.reset();
  return 1;
}
PF_BOUNDARY(SP_ERROR)

PF_EXTERN_C PF_API HDC ResetDCA(HDC hdc, const void* lpdm) try {
  Lock l(Mutex());
  auto dev = DeviceOf(hdc);
  // Refused while a page is open, because its size, scale and clip were fixed by StartPage.
  // Between pages the change shows from the next StartPage on.
  if (!dev || (dev->doc && dev->doc->cr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dev->Apply(static_cast<const DEVMODEA*>(lpdm));
  // The same handle comes back: the DC is changed in place and a document in progress goes on.
  return hdc;
}
PF_BOUNDARY(nullptr)
