// The printer table: the built-in PDF file printer and the CUPS destinations, and the
// settings records callers keep between calls.
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "print/print_internal.h"

namespace pf::print {
namespace {

// Builds the list of printers, keeps it for the life of the process, and turns a caller's settings
// blocks into a printer and a complete DEVMODEA. RefreshPrinters loads a new table and publishes
// it through one atomic pointer; Printers returns the current table, loading it on first use.
// ReadSettings finds the printer through FindPrinter, then MergeDevMode lays the acceptable input
// fields over what DefaultDevMode filled in. Tables are never freed, so a Printer found earlier
// stays usable after a refresh.
constexpr int kFileDpi = 600;

Printer FilePrinter() {
  Printer p;
  p.name = "PDF";
  p.description = "PDF file";
  p.driver = "winspool";
  p.port = "FILE:";
  p.papers = FilePapers();
  p.sources = {{DMBIN_AUTO, "自動選択"}};
  p.minMargin = {0, 0, 0, 0};
  p.defaultPaper = DMPAPER_A4;
  p.dpi = kFileDpi;
  p.copies = false;
  p.file = true;
  return p;
}

std::vector<Printer> LoadTable() {
  bool cupsDefault = false;
  std::vector<Printer> cups = CupsPrinters(cupsDefault);
  std::vector<Printer> table;
  // The order matters: ReadSettings falls back to the first entry, so the file printer leads
  // unless CUPS reports a default.
  if (cupsDefault) {
    table = std::move(cups);
    table.push_back(FilePrinter());
  } else {
    table.push_back(FilePrinter());
    for (Printer& p : cups) table.push_back(std::move(p));
  }
  return table;
}

struct Table {
  std::mutex lock;
  // A deque, since push_back leaves existing elements where they are; `current` points at one of
  // them.
  std::deque<std::vector<Printer>> tables;  // every table handed out stays valid
  std::atomic<const std::vector<Printer>*> current{nullptr};
};
Table& State() {
  static Table* t = new Table;
  return *t;
}

bool SamePrinters(const std::vector<Printer>& a, const std::vector<Printer>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Printer &x = a[i], &y = b[i];
    // The paper counts are compared here, before the loop below indexes both lists with one `j`.
    // The same printers in another order count as a change.
    if (x.name != y.name || x.description != y.description || x.papers.size() != y.papers.size() ||
        x.defaultPaper != y.defaultPaper || x.dpi != y.dpi || x.copies != y.copies)
      return false;
    for (size_t j = 0; j < x.papers.size(); ++j)
      if (x.papers[j].id != y.papers[j].id || x.papers[j].width != y.papers[j].width ||
          x.papers[j].height != y.papers[j].height ||
          std::memcmp(&x.papers[j].margin, &y.papers[j].margin, sizeof(RECT)) != 0)
        return false;
  }
  return true;
}

// A NUL-terminated string at `off` inside a block of `size` bytes.
const char* StringAt(const char* base, size_t size, size_t off) {
  // The range test comes first so that `size - off` cannot wrap. With size 20 and offset 8, the
  // terminator must lie in the last 12 bytes.
  if (off >= size || !std::memchr(base + off, 0, size - off)) return nullptr;
  return base + off;
}

}  // namespace

const std::vector<Paper>& FilePapers() {
  // Sizes are in hundredths of a millimetre, portrait: A4 is 21000 by 29700, that is 210 by 297
  // mm.
  static const std::vector<Paper> papers = {
      {DMPAPER_A3, "A3", 29700, 42000},
      {DMPAPER_A4, "A4", 21000, 29700},
      {DMPAPER_A5, "A5", 14800, 21000},
      {DMPAPER_A6, "A6", 10500, 14800},
      {DMPAPER_ISO_B4, "B4 (ISO)", 25000, 35300},
      {DMPAPER_ENV_B5, "B5 (ISO)", 17600, 25000},
      {DMPAPER_LETTER, "レター", 21590, 27940},
      {DMPAPER_LEGAL, "リーガル", 21590, 35560},
      {DMPAPER_TABLOID, "タブロイド", 27940, 43180},
      {DMPAPER_EXECUTIVE, "エグゼクティブ", 18415, 26670},
  };
  return papers;
}

const std::vector<Printer>& Printers() {
  Table& t = State();
  if (const auto* cur = t.current.load()) return *cur;
  RefreshPrinters();
  return *t.current.load();
}

void RefreshPrinters() {
  // Loaded before the lock is taken, so other refreshing threads are not held up by the CUPS
  // query. When two threads load equal tables, the second one's is dropped below.
  std::vector<Printer> fresh = LoadTable();
  Table& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  // Keeping the old table when nothing changed keeps Printer addresses stable and stops `tables`
  // growing with each refresh.
  if (const auto* cur = t.current.load(); cur && SamePrinters(*cur, fresh)) return;
  t.tables.push_back(std::move(fresh));
  t.current.store(&t.tables.back());
}

const Printer* FindPrinter(const char* name) {
  if (!name) return nullptr;
  for (const Printer& p : Printers())
    if (p.name == name) return &p;
  return nullptr;
}

const Paper* FindPaper(const Printer& p, short id) {
  for (const Paper& paper : p.papers)
    if (paper.id == id) return &paper;
  return nullptr;
}

const Paper* PaperOf(const Printer& p, const DEVMODEA& dm) {
  // An id this printer does not have falls through to the match by size.
  if (dm.dmFields & DM_PAPERSIZE)
    if (const Paper* paper = FindPaper(p, dm.dmPaperSize)) return paper;
  // Both dimensions must be given. A width of 2095 becomes 20950, 50 away from A4's 21000, so it
  // matches; the first paper in list order wins.
  if ((dm.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH))
    for (const Paper& paper : p.papers)  // tenths of a millimetre, within 1 mm
      if (std::abs(paper.width - dm.dmPaperWidth * 10) <= 100 &&
          std::abs(paper.height - dm.dmPaperLength * 10) <= 100)
        return &paper;
  return nullptr;
}

void DefaultDevMode(const Printer& p, DEVMODEA& dm) {
  std::memset(&dm, 0, sizeof dm);
  lstrcpynA(reinterpret_cast<char*>(dm.dmDeviceName), p.name.c_str(), CCHDEVICENAME);
  dm.dmSpecVersion = 0x0401;
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_DEFAULTSOURCE |
                DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE | DM_COLOR;
  if (p.copies) dm.dmFields |= DM_COPIES;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  const Paper* paper = FindPaper(p, p.defaultPaper);
  // Needs a printer with at least one paper; the source below likewise needs a non-empty list.
  if (!paper) paper = &p.papers.front();
  dm.dmPaperSize = paper->id;
  // Hundredths to tenths of a millimetre, truncated: 18415 gives 1841. PaperOf's tolerance absorbs
  // the lost digit when the value comes back.
  dm.dmPaperWidth = static_cast<short>(paper->width / 10);
  dm.dmPaperLength = static_cast<short>(paper->height / 10);
  dm.dmCopies = 1;
  dm.dmCollate = DMCOLLATE_FALSE;
  dm.dmDefaultSource = p.sources.front().first;
  dm.dmPrintQuality = static_cast<short>(p.dpi);
  dm.dmYResolution = static_cast<short>(p.dpi);
  dm.dmColor = DMCOLOR_COLOR;
}

void MergeDevMode(const Printer& p, const DEVMODEA* in, DEVMODEA& dm) {
  DefaultDevMode(p, dm);
  // The fields read below all lie before dmFormName, so a record reaching that far has them.
  // Anything else leaves the plain defaults.
  if (!in || in->dmSize < offsetof(DEVMODEA, dmFormName) || in->dmSize > sizeof(DEVMODEA)) return;
  // The size is taken from the matched paper, not the input, so id, width and length agree.
  if (const Paper* paper = PaperOf(p, *in)) {
    dm.dmPaperSize = paper->id;
    dm.dmPaperWidth = static_cast<short>(paper->width / 10);
    dm.dmPaperLength = static_cast<short>(paper->height / 10);
  }
  if ((in->dmFields & DM_ORIENTATION) && in->dmOrientation == DMORIENT_LANDSCAPE)
    dm.dmOrientation = DMORIENT_LANDSCAPE;
  // Out-of-range counts are ignored, not clamped: 0 or 1000 leaves 1 copy.
  if (p.copies && (in->dmFields & DM_COPIES) && in->dmCopies >= 1 && in->dmCopies <= 999)
    dm.dmCopies = in->dmCopies;
  if ((in->dmFields & DM_COLLATE) && in->dmCollate == DMCOLLATE_TRUE) dm.dmCollate = DMCOLLATE_TRUE;
  if (in->dmFields & DM_DEFAULTSOURCE)
    for (const auto& [bin, name] : p.sources)
      if (bin == in->dmDefaultSource) dm.dmDefaultSource = bin;
}

// Names alone select a printer with default settings, and a mode alone selects the printer it
// names. When both are given they must name the same one; any block that fails its checks leads to
// the first printer with its defaults.
const Printer& ReadSettings(HGLOBAL devMode, HGLOBAL devNames, DEVMODEA& dm) {
  const Printer* p = nullptr;
  bool bad = false;
  if (devNames) {
    size_t size = GlobalSize(devNames);
    const char* base = static_cast<const char*>(GlobalLock(devNames));
    const char* device = nullptr;
    if (base && size >= sizeof(DEVNAMES)) {
      DEVNAMES dn;
      std::memcpy(&dn, base, sizeof dn);
      const char* driver = StringAt(base, size, dn.wDriverOffset);
      device = StringAt(base, size, dn.wDeviceOffset);
      const char* port = StringAt(base, size, dn.wOutputOffset);
      // All three strings must end inside the block, though only the device name is used.
      if (!driver || !port) device = nullptr;
    }
    if (base) GlobalUnlock(devNames);
    // FindPrinter returns null for a null name, so a malformed block and an unknown printer end
    // alike.
    p = FindPrinter(device);
    bad = !p;
  }
  DEVMODEA given{};
  bool haveMode = false;
  if (devMode && !bad) {
    size_t size = GlobalSize(devMode);
    const auto* m = static_cast<const DEVMODEA*>(GlobalLock(devMode));
    // The block must reach dmFormName before dmSize is read from it. The name must be terminated
    // because it is searched for as a C string below.
    if (m && size >= offsetof(DEVMODEA, dmFormName) &&
        size_t(m->dmSize) + m->dmDriverExtra <= size &&
        m->dmSize >= offsetof(DEVMODEA, dmFormName) && m->dmSize <= sizeof(DEVMODEA) &&
        std::memchr(m->dmDeviceName, 0, CCHDEVICENAME)) {
      // Copies only dmSize bytes; the rest of `given` stays zero for a shorter record.
      std::memcpy(&given, m, m->dmSize);
      haveMode = true;
    }
    if (m) GlobalUnlock(devMode);
    const Printer* named =
        haveMode ? FindPrinter(reinterpret_cast<char*>(given.dmDeviceName)) : nullptr;
    // Compares addresses, which works because both lookups return entries of the table.
    if (!named || (p && named != p)) {
      haveMode = false;
      p = nullptr;
    } else {
      p = named;
    }
  }
  if (!p) {
    p = &Printers().front();
    haveMode = false;
  }
  MergeDevMode(*p, haveMode ? &given : nullptr, dm);
  return *p;
}

}  // namespace pf::print
