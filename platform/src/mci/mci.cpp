// CD audio command strings over the kernel's CD-ROM interface (or a test drive).
#include <fcntl.h>
#include <limits.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "windows.h"

namespace {

// Answers a small set of CD audio command strings, chiefly the track count and track lengths.
// mciSendStringA normalises the command and hands it to Run, which compares it with fixed texts
// and asks either the kernel's CD device or the test drive set by PfSetTestCdDrive. The device is
// opened and closed again within each command, so only the Drive in State() lasts between calls,
// and Lock() guards it. Disc gives both sources one form, a list of lengths in frames, and
// failures travel back as MCIERR_* codes.
struct Drive {
  int kind = PF_CD_KERNEL;
  std::vector<DWORD> tracks;  // the test disc's lengths in frames
  bool open = false;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// Use the reference only while holding Lock().
Drive& State() {
  static Drive d;
  return d;
}

// The kernel's first CD device, opened without waiting for a disc; -1 when there is none.
int OpenDevice() {
  static const char* const kDevices[] = {"/dev/cdrom", "/dev/sr0", "/dev/sr1", "/dev/sr2",
                                         "/dev/sr3"};
  for (const char* path : kDevices) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A path may open without being a CD drive; the capability query rules that out. The caller
    // must close the returned descriptor.
    if (ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0) return fd;
    close(fd);
  }
  return -1;
}

// Minute 1, second 2, frame 3 gives 62 * 75 + 3 = 4653.
int Frames(const cdrom_tocentry& e) {
  return (e.cdte_addr.msf.minute * 60 + e.cdte_addr.msf.second) * CD_FRAMES + e.cdte_addr.msf.frame;
}

// The disc's track lengths in frames; nullopt without a drive or disc.
std::optional<std::vector<DWORD>> ReadToc(int fd) {
  cdrom_tochdr hdr{};
  if (ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) != CDS_DISC_OK ||
      ioctl(fd, CDROMREADTOCHDR, &hdr) != 0 || hdr.cdth_trk1 < hdr.cdth_trk0)
    return std::nullopt;
  std::vector<int> starts;
  // Goes one step past the last track to read the lead-out, whose start marks where that track
  // ends. Tracks 1 to 3 give four starts and so three lengths.
  for (int t = hdr.cdth_trk0; t <= hdr.cdth_trk1 + 1; ++t) {
    cdrom_tocentry e{};
    e.cdte_track = static_cast<__u8>(t > hdr.cdth_trk1 ? CDROM_LEADOUT : t);
    e.cdte_format = CDROM_MSF;
    if (ioctl(fd, CDROMREADTOCENTRY, &e) != 0) return std::nullopt;
    starts.push_back(Frames(e));
  }
  std::vector<DWORD> lengths;
  // A length is the distance to the next start: 150 and 4650 give 4500. Starts that do not ascend
  // give 0 rather than a wrapped unsigned value.
  for (size_t i = 0; i + 1 < starts.size(); ++i)
    lengths.push_back(starts[i + 1] > starts[i] ? DWORD(starts[i + 1] - starts[i]) : 0);
  return lengths;
}

// The disc's tracks (MCIERR_* in `err` when there is none).
std::optional<std::vector<DWORD>> Disc(Drive& d, MCIERROR& err) {
  if (d.kind == PF_CD_NONE) {
    err = MCIERR_INVALID_DEVICE_NAME;
    return std::nullopt;
  }
  if (d.kind == PF_CD_NO_DISC) {
    err = MCIERR_DEVICE_NOT_READY;
    return std::nullopt;
  }
  if (d.kind == PF_CD_DISC) return d.tracks;
  int fd = OpenDevice();
  if (fd < 0) {
    err = MCIERR_INVALID_DEVICE_NAME;
    return std::nullopt;
  }
  auto toc = ReadToc(fd);
  close(fd);
  // A drive was found but its contents could not be read, which callers see as a different error
  // from having no drive.
  if (!toc) err = MCIERR_DEVICE_NOT_READY;
  return toc;
}

// A test drive without a disc still counts as a drive, and the test kinds never touch real
// hardware.
bool HasDrive(const Drive& d) {
  if (d.kind != PF_CD_KERNEL) return d.kind != PF_CD_NONE;
  int fd = OpenDevice();
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// The command in lower case with single spaces, trimmed.
std::string Normalise(const char* s) {
  std::string out;
  for (; *s; ++s) {
    // isspace and tolower are undefined for negative values, which a plain char above 127 can
    // have.
    unsigned char c = static_cast<unsigned char>(*s);
    if (isspace(c)) {
      // Adds one space per run and none at the start, so at most one is left to trim at the end: "
      // OPEN   CDAudio " becomes "open cdaudio".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(tolower(c));
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Expects normalised text and Lock() held by the caller. An empty reply with result 0 means
// success with nothing to return.
MCIERROR Run(const std::string& cmd, std::string& reply) {
  Drive& d = State();
  MCIERROR err = 0;
  if (cmd == "open cdaudio") {
    if (!HasDrive(d)) return MCIERR_INVALID_DEVICE_NAME;
    d.open = true;
    reply = "1";
    return 0;
  }
  if (cmd == "close cdaudio") {
    d.open = false;
    return 0;
  }
  if (cmd == "set cdaudio time format tmsf") return HasDrive(d) ? 0 : MCIERR_INVALID_DEVICE_NAME;
  if (cmd == "stop cdaudio") {
    if (d.kind != PF_CD_KERNEL) return HasDrive(d) ? 0 : MCIERR_INVALID_DEVICE_NAME;
    int fd = OpenDevice();
    if (fd < 0) return MCIERR_INVALID_DEVICE_NAME;
    ioctl(fd, CDROMSTOP, 0);  // a drive that is not playing has nothing to stop
    close(fd);
    return 0;
  }
  if (cmd == "status cdaudio number of tracks") {
    auto disc = Disc(d, err);
    if (!disc) return err;
    reply = std::to_string(disc->size());
    return 0;
  }
  const std::string length = "status cdaudio length track ";
  if (cmd.compare(0, length.size(), length) == 0) {
    std::string n = cmd.substr(length.size());
    // Digits only, and three at most, so stoul below cannot throw or overflow. "1000" is a bad
    // integer, while "0" passes here and is then out of range.
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
      return MCIERR_BAD_INTEGER;
    auto disc = Disc(d, err);
    if (!disc) return err;
    size_t track = std::stoul(n);
    if (track < 1 || track > disc->size()) return MCIERR_OUTOFRANGE;
    DWORD f = (*disc)[track - 1];
    char buf[32];
    // 15010 frames give "03:20:10": 3 whole minutes, 200 seconds modulo 60, and 10 frames left.
    // Minutes wrap at 100 to keep two digits.
    snprintf(buf, sizeof buf, "%02u:%02u:%02u", unsigned(f / (60 * CD_FRAMES) % 100),
             unsigned(f / CD_FRAMES % 60), unsigned(f % CD_FRAMES));
    reply = buf;
    return 0;
  }
  return MCIERR_UNRECOGNIZED_COMMAND;
}

struct ErrorText {
  MCIERROR code;
  const char* text;
};
// A code without an entry here makes mciGetErrorStringA return FALSE with an empty text.
const ErrorText kErrors[] = {
    {MCIERR_INVALID_DEVICE_ID, "Invalid device ID."},
    {MCIERR_UNRECOGNIZED_KEYWORD, "An unknown command parameter was specified."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The command is not recognized."},
    {MCIERR_HARDWARE, "The device has a hardware problem."},
    {MCIERR_INVALID_DEVICE_NAME, "The device is not open or is not known."},
    {MCIERR_PARAM_OVERFLOW, "The output string was not long enough."},
    {MCIERR_BAD_INTEGER, "An integer in the command was invalid or missing."},
    {MCIERR_DEVICE_NOT_READY, "The device is not ready."},
    {MCIERR_OUTOFRANGE, "The value is out of range."},
};

}  // namespace

PF_EXTERN_C PF_API MCIERROR mciSendStringA(LPCSTR lpstrCommand, LPSTR lpstrReturnString,
                                           UINT uReturnLength, HWND) try {
  // Emptied first, so that the caller's buffer holds a valid string on failure too.
  if (lpstrReturnString && uReturnLength) *lpstrReturnString = '\0';
  if (!lpstrCommand) return MCIERR_UNRECOGNIZED_COMMAND;
  std::string reply;
  MCIERROR err;
  {
    // Held through the device access as well, so commands run one at a time and the test drive
    // cannot change midway.
    std::lock_guard<std::mutex> g(Lock());
    err = Run(Normalise(lpstrCommand), reply);
  }
  if (err || reply.empty() || !lpstrReturnString) return err;
  // Equality fails too, because the terminator needs a byte: "03:20:10" takes a buffer of 9.
  if (reply.size() >= uReturnLength) return MCIERR_PARAM_OVERFLOW;
  memcpy(lpstrReturnString, reply.c_str(), reply.size() + 1);
  return 0;
}
PF_BOUNDARY(MCIERR_HARDWARE)

PF_EXTERN_C PF_API BOOL mciGetErrorStringA(MCIERROR mcierr, LPSTR pszText, UINT cchText) try {
  if (!pszText || !cchText) return FALSE;
  *pszText = '\0';
  for (const ErrorText& e : kErrors)
    if (e.code == mcierr) {
      // Cuts the text to fit cchText, terminator included.
      lstrcpynA(pszText, e.text, int(cchText));
      return TRUE;
    }
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void PfSetTestCdDrive(int kind, UINT tracks, const DWORD* lengthFrames) try {
  std::lock_guard<std::mutex> g(Lock());
  Drive& d = State();
  d.kind = kind;
  // The lengths are copied, so the caller keeps its array. A null pointer gives an empty disc
  // whatever the track count says.
  d.tracks.assign(lengthFrames, lengthFrames + (lengthFrames ? tracks : 0));
  d.open = false;
}
PF_BOUNDARY_VOID
