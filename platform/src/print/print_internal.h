// The print area's shared machinery: the printer table (the built-in PDF file printer and the
// CUPS destinations), the settings records (DEVMODEA, DEVNAMES) and the printer devices
// behind printer DCs. Not part of the layer's public interface.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commdlg.h"
#include "windows.h"

namespace pf::print {

struct Paper {
  short id;                 // DMPAPER_*, or DMPAPER_USER + n (n >= 1) for a size of the queue's own
  std::string name;         // as listed (Shift-JIS)
  int width, height;        // hundredths of a millimetre, portrait
  RECT margin{0, 0, 0, 0};  // the unprintable border, hundredths of a millimetre
  std::string media;        // the queue's media name (PWG), empty for the file printer
};
struct Printer {
  std::string name;         // device name: the CUPS queue's exact name
  std::string description;  // Shift-JIS
  std::string driver;       // DEVNAMES driver name
  std::string port;         // DEVNAMES output name
  std::vector<Paper> papers;
  std::vector<std::pair<short, const char*>> sources;  // DMBIN_* and their names
  RECT minMargin;      // the largest margins of its papers, hundredths of a millimetre
  short defaultPaper;  // DMPAPER_* of its default media
  int dpi;             // resolution in both directions
  bool copies;         // the queue makes copies itself
  bool file;           // the built-in file printer
};

// The printer table: the CUPS default destination first, then the other destinations and the
// file printer; without a CUPS default, the file printer first. Loaded on first use;
// RefreshPrinters reads CUPS again (tables already handed out stay valid).
const std::vector<Printer>& Printers();
// The file printer's papers (also the known sizes CUPS media are matched with).
const std::vector<Paper>& FilePapers();
void RefreshPrinters();
const Printer* FindPrinter(const char* name);
const Paper* FindPaper(const Printer& p, short id);
// The paper a DEVMODE names: its id, else (DMPAPER_USER or unknown) the paper of its width
// and length; null when none fits.
const Paper* PaperOf(const Printer& p, const DEVMODEA& dm);

// A printer's default settings record.
void DefaultDevMode(const Printer& p, DEVMODEA& dm);
// Settings from a caller's blocks (either may be null): both are checked against their
// GlobalSize (dmSize + dmDriverExtra inside the block, DEVNAMES offsets inside it and their
// strings terminated). A bad record, or one naming a printer that is gone, stands for the
// default printer's settings. Returns the printer; `dm` gets its settings.
const Printer& ReadSettings(HGLOBAL devMode, HGLOBAL devNames, DEVMODEA& dm);
// The settings of a DEVMODE given by pointer (CreateDCA): checked as far as its own fields
// tell; the printer's defaults for what is missing or unusable.
void MergeDevMode(const Printer& p, const DEVMODEA* in, DEVMODEA& dm);

// ---- CUPS ----------------------------------------------------------------------------------
// The CUPS destinations, default first (empty without a server); `hasDefault` tells whether
// the server names a default.
std::vector<Printer> CupsPrinters(bool& hasDefault);
// True when the queue answers now.
bool CupsReachable(const std::string& queue);
// Sends the PDF in `fd` to `queue` as job `title`; ERROR_SUCCESS or the error.
DWORD CupsSend(const Printer& p, const Paper& paper, int fd, const std::string& title, int copies,
               bool collate);

// ---- printer devices (behind printer DCs; GDI calls these under its lock) -----------------
struct Device;
// CreateDCA("WINSPOOL", device, ...): a printer DC; null with ERROR_INVALID_PRINTER_NAME when
// the printer is unknown or cannot be reached.
HDC OpenPrinterDC(const char* device, const DEVMODEA* dm);
void SetInformationOnly(Device& d);
int DeviceCaps(const Device& d, int index);
// Drawing: the device-pixel rectangle `r` of a 32-bit picture (rows of `stride` bytes, BGRX)
// goes onto the open page; rows continuing the previous picture join its band.
bool PutPicture(Device& d, const RECT& r, const uint8_t* bits, size_t stride);
// PatBlt and FillRect on a printer DC (-1: not a printer DC, else the function's result).
int PrinterPatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
int PrinterFillRect(HDC hdc, const RECT* r, HBRUSH brush);

}  // namespace pf::print
