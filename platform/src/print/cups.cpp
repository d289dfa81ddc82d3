// CUPS: the destinations of the server CUPS names (CUPS_SERVER, client.conf, else the local
// socket), their media, and jobs. Everything from the server is bounded and checked. libcups
// is opened with the first connection (see kernel/lazy_library.h); without it there is no
// server to reach.
#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "kernel/codepage_internal.h"
#include "kernel/lazy_library.h"
#include "print/print_internal.h"

// Turns the queues of a CUPS server into entries of the printer table and sends finished PDF
// documents to them as jobs. CupsPrinters walks the destinations and has Describe fill one entry
// each from the queue's media, defaults and capabilities, dropping what cannot be used.
// CupsReachable and CupsSend look a queue up again by its name, so no connection or CUPS object
// outlives a call. The media name kept in a Paper by ToPaper is what CupsSend later hands back to
// the queue.
#define PF_CUPS_FUNCTIONS(X)                                                                      \
  X(httpClose)                                                                                    \
  X(httpConnect2) X(ippPort) X(ippGetValueTag) X(ippGetResolution) X(ippGetRange) X(ippGetString) \
      X(cupsSetServer) X(cupsServer) X(cupsEncryption) X(cupsGetDests2) X(cupsGetNamedDest)       \
          X(cupsFreeDests) X(cupsCopyDestInfo) X(cupsFreeDestInfo) X(cupsFindDestDefault)         \
              X(cupsFindDestSupported) X(cupsGetOption) X(cupsGetDestMediaCount)                  \
                  X(cupsGetDestMediaByIndex) X(cupsGetDestMediaDefault) X(cupsAddOption)          \
                      X(cupsFreeOptions) X(cupsCreateDestJob) X(cupsStartDestDocument)            \
                          X(cupsWriteRequestData) X(cupsFinishDestDocument) X(cupsCancelDestJob)

namespace pf::print {
namespace {

PF_CUPS_FUNCTIONS(PF_LAZY_POINTER)

bool CupsLoaded() {
  // Runs once per process: a failed load is remembered too, so installing libcups later takes
  // effect only after a restart.
  static const bool loaded = [] {
    lazy::Library lib("printer queues", {"libcups.so.2"});
    return PF_CUPS_FUNCTIONS(PF_LAZY_BIND) lib.Complete();
  }();
  return loaded;
}

constexpr int kMaxDests = 64;
constexpr int kMaxMedia = 64;
// 10 mm to 3 m a side.
constexpr int kMinSide = 1000, kMaxSide = 300000;  // hundredths of a millimetre
constexpr int kConnectMs = 5000;

struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
// cupsFreeDests needs the length of the array it frees, so the deleter carries the count along
// with the pointer.
struct DestsFree {
  int n;
  void operator()(cups_dest_t* d) const { cupsFreeDests(n, d); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* i) const { cupsFreeDestInfo(i); }
};
using Info = std::unique_ptr<cups_dinfo_t, InfoFree>;

// A fresh connection to the server CUPS names now (the environment is read again).
Http Connect() {
  if (!CupsLoaded()) return Http();
  // Clearing the server first makes cupsServer() work the name out again instead of returning the
  // one cached in this thread.
  cupsSetServer(nullptr);
  return Http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           kConnectMs, nullptr));
}

// Queue names that round-trip through DEVMODEA and DEVNAMES unchanged.
bool GoodQueueName(const char* name) {
  size_t n = name ? strnlen(name, CCHDEVICENAME) : 0;
  if (n == 0 || n >= CCHDEVICENAME) return false;
  return std::all_of(name, name + n, [](char c) {
    return c > ' ' && c < 0x7F && c != '/' && c != '#' && c != '\\';
  });
}

// Beyond the side limits, the margins must leave a printable area, and the media name must have
// its terminator inside the array because ToPaper copies it as a C string.
bool GoodSize(const cups_size_t& s) {
  return s.width >= kMinSide && s.width <= kMaxSide && s.length >= kMinSide &&
         s.length <= kMaxSide && s.left >= 0 && s.right >= 0 && s.top >= 0 && s.bottom >= 0 &&
         s.left + s.right < s.width && s.top + s.bottom < s.length &&
         std::memchr(s.media, 0, sizeof s.media);
}

// A paper of the file printer's table that has this size (within 1 mm), for its id and name.
const Paper* KnownPaper(int width, int length) {
  for (const Paper& k : FilePapers())
    if (std::abs(k.width - width) <= 100 && std::abs(k.height - length) <= 100) return &k;
  return nullptr;
}

// A known size takes the table's id and name; any other size uses up the next user id, which is
// why nextUser is a reference shared by all media of one queue. The media name is kept in both
// cases, as CupsSend asks for the paper by it.
Paper ToPaper(const cups_size_t& s, short& nextUser) {
  Paper paper;
  paper.width = s.width;
  paper.height = s.length;
  paper.margin = RECT{s.left, s.top, s.right, s.bottom};
  paper.media = s.media;
  if (const Paper* k = KnownPaper(s.width, s.length)) {
    paper.id = k->id;
    paper.name = k->name;
  } else {
    paper.id = nextUser++;
    paper.name = paper.media;
  }
  return paper;
}

int Resolution(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* a = cupsFindDestDefault(http, dest, info, "printer-resolution");
  // The tag is checked before the value is read as a resolution; a queue that tells nothing usable
  // counts as 600 dpi.
  if (!a || ippGetValueTag(a) != IPP_TAG_RESOLUTION) return 600;
  int y = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  int x = ippGetResolution(a, 0, &y, &units);
  // Dots per centimetre become dots per inch: 118 gives 118 * 254 / 100 = 299.
  if (units == IPP_RES_PER_CM) x = x * 254 / 100;
  return x >= 72 && x <= 4800 ? x : 600;
}

bool TakesCopies(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* a = cupsFindDestSupported(http, dest, info, "copies");
  if (!a || ippGetValueTag(a) != IPP_TAG_RANGE) return false;
  // Only the upper end of the range matters: 1-1 means the queue makes no copies itself, 1-99 that
  // it does.
  int upper = 0;
  ippGetRange(a, 0, &upper);
  return upper > 1;
}

// The destination's entry; false when it has no usable media.
bool Describe(http_t* http, cups_dest_t* dest, Printer& p) {
  Info info(cupsCopyDestInfo(http, dest));
  if (!info) return false;
  p.name = dest->name;
  const char* desc = cupsGetOption("printer-info", dest->num_options, dest->options);
  std::string sjis = Utf8ToSjisLossy(desc && *desc ? desc : dest->name);
  p.description = sjis.substr(0, SjisCutLength(sjis, 255));
  p.driver = "winspool";
  p.port = "CUPS:";
  p.sources = {{DMBIN_AUTO, "自動選択"}};
  // Counts from 1 above DMPAPER_USER, because the plain DMPAPER_USER stands for a size given by
  // width and length.
  short nextUser = DMPAPER_USER + 1;
  int count =
      std::min(cupsGetDestMediaCount(http, dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT), kMaxMedia);
  p.minMargin = RECT{0, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    cups_size_t s{};
    if (!cupsGetDestMediaByIndex(http, dest, info.get(), i, CUPS_MEDIA_FLAGS_DEFAULT, &s) ||
        !GoodSize(s))
      continue;
    Paper paper = ToPaper(s, nextUser);
    // Media of one known size share its id, so the first one listed stays and later variants of it
    // are left out. This comes before the margins are merged, so a dropped variant does not widen
    // minMargin.
    if (FindPaper(p, paper.id)) continue;  // one entry per size
    p.minMargin.left = std::max(p.minMargin.left, paper.margin.left);
    p.minMargin.top = std::max(p.minMargin.top, paper.margin.top);
    p.minMargin.right = std::max(p.minMargin.right, paper.margin.right);
    p.minMargin.bottom = std::max(p.minMargin.bottom, paper.margin.bottom);
    p.papers.push_back(std::move(paper));
  }
  if (p.papers.empty()) return false;
  // Stands unless one of the kept papers carries the default media name found below.
  p.defaultPaper = p.papers.front().id;
  std::string def;  // the queue's media-default, else what libcups takes as the default
  // The default may also come in a form that is not a plain string, so only keyword and name
  // values are read with ippGetString.
  if (ipp_attribute_t* a = cupsFindDestDefault(http, dest, info.get(), "media");
      a && (ippGetValueTag(a) == IPP_TAG_KEYWORD || ippGetValueTag(a) == IPP_TAG_NAME))
    def = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
  cups_size_t size{};
  if (def.empty() &&
      cupsGetDestMediaDefault(http, dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
      GoodSize(size))
    def = size.media;
  for (const Paper& paper : p.papers)
    if (paper.media == def) p.defaultPaper = paper.id;
  p.dpi = Resolution(http, dest, info.get());
  p.copies = TakesCopies(http, dest, info.get());
  p.file = false;
  return true;
}

}  // namespace

// The default goes to the front and the others keep the server's order. hasDefault is set only
// when the default was usable and is in the list, so a true value means that the first entry is
// the default.
std::vector<Printer> CupsPrinters(bool& hasDefault) {
  hasDefault = false;
  std::vector<Printer> out;
  Http http = Connect();
  if (!http) return out;
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(http.get(), &dests);
  // The array is freed as a whole with the count CUPS returned; the loop only borrows its
  // elements.
  std::unique_ptr<cups_dest_t, DestsFree> hold(dests, DestsFree{n});
  for (int i = 0; i < n && int(out.size()) < kMaxDests; ++i) {
    cups_dest_t* d = &dests[i];
    // An instance is a saved set of options under the name of its queue; the table finds printers
    // by name alone, so only the plain queue is listed.
    if (d->instance || !GoodQueueName(d->name)) continue;
    Printer p;
    if (!Describe(http.get(), d, p)) continue;
    if (d->is_default && !hasDefault) {
      hasDefault = true;
      out.insert(out.begin(), std::move(p));
    } else {
      out.push_back(std::move(p));
    }
  }
  return out;
}

// Opens a new connection for each call, so it can block for up to kConnectMs while connecting.
bool CupsReachable(const std::string& queue) {
  Http http = Connect();
  if (!http) return false;
  cups_dest_t* d = cupsGetNamedDest(http.get(), queue.c_str(), nullptr);
  if (d) cupsFreeDests(1, d);
  return d != nullptr;
}

// Creates the job, streams the file into it and closes the document; a failure after creation
// cancels the job. The connection is declared before the destination and its info, so it is
// destroyed after them.
DWORD CupsSend(const Printer& p, const Paper& paper, int fd, const std::string& title, int copies,
               bool collate) {
  Http http = Connect();
  cups_dest_t* d = http ? cupsGetNamedDest(http.get(), p.name.c_str(), nullptr) : nullptr;
  if (!d) return ERROR_INVALID_PRINTER_NAME;
  std::unique_ptr<cups_dest_t, DestsFree> hold(d, DestsFree{1});
  Info info(cupsCopyDestInfo(http.get(), d));
  if (!info) return ERROR_INVALID_PRINTER_NAME;
  cups_option_t* options = nullptr;
  int n = 0;
  // cupsAddOption may move the array and returns the new count, so both `n` and `options` are
  // carried from call to call.
  if (!paper.media.empty()) n = cupsAddOption("media", paper.media.c_str(), n, &options);
  if (copies > 1) {
    n = cupsAddOption("copies", std::to_string(copies).c_str(), n, &options);
    n = cupsAddOption(
        "multiple-document-handling",
        collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies", n,
        &options);
  }
  std::string utf8;
  if (!SjisToUtf8(title, utf8)) utf8 = "document";
  // Stays 0 until the server has assigned a number, which tells the cleanup below whether there is
  // a job to cancel.
  int job = 0;
  DWORD err = ERROR_SUCCESS;
  if (cupsCreateDestJob(http.get(), d, info.get(), &job, utf8.c_str(), n, options) !=
          IPP_STATUS_OK ||
      cupsStartDestDocument(http.get(), d, info.get(), job, utf8.c_str(), CUPS_FORMAT_PDF, 0,
                            nullptr, 1) != HTTP_STATUS_CONTINUE) {
    err = ERROR_PRINT_CANCELLED;
  } else {
    char buf[65536];
    off_t at = 0;
    ssize_t got;
    // pread with its own offset starts at the first byte, although the descriptor's position is at
    // the end after the document was written.
    while (err == ERROR_SUCCESS && (got = pread(fd, buf, sizeof buf, at)) > 0) {
      at += got;
      if (cupsWriteRequestData(http.get(), buf, size_t(got)) != HTTP_STATUS_CONTINUE)
        err = ERROR_PRINT_CANCELLED;
    }
    // Called even after a failed write, since the finish call stands first in the condition: the
    // request on this connection has to be ended before the cancel is sent.
    if (cupsFinishDestDocument(http.get(), d, info.get()) != IPP_STATUS_OK && !err)
      err = ERROR_PRINT_CANCELLED;
  }
  // Without this a job cut short would stay in the queue with part of its document.
  if (err && job > 0) cupsCancelDestJob(http.get(), d, job);
  cupsFreeOptions(n, options);
  return err;
}

}  // namespace pf::print
