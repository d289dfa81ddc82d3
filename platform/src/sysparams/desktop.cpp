// The desktop's system parameters: the screen saver switched off while a process lives, and
// the desktop picture composed at the screen size and handed to the desktop.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "gdi/dib_format.h"
#include "kernel/file_io.h"
#include "kernel/paths_internal.h"
#include "session/session_internal.h"
#include "sysparams/sysparams_internal.h"
#include "user/backend.h"

// Answers the desktop actions of SystemParametersInfoA through DesktopParameter, which sends each
// one to the screen saver part or the picture part. The saver's state is a set of per-process
// record files, so setting writes or removes this process's own record and asking scans the folder
// for live ones. Setting a picture runs ReadBitmapFile, then Compose with the layout from the
// registry, then BitmapFile to keep the result, then Apply to show it. Older kept pictures and the
// registry's path change only after Apply succeeds, so a failure leaves the previous picture in
// place.
extern char** environ;

namespace pf::sys {
namespace {

constexpr size_t kMaxFile = size_t(256) << 20;
// 2^26 pixels at four bytes each, so a decoded picture takes at most 256 MiB.
constexpr int64_t kMaxPixels = int64_t(1) << 26;
const char kDesktopKey[] = "Control Panel\\Desktop";

// ---- the screen saver ------------------------------------------------------------------------
// Each process holding the saver off leaves "screensaver-off.<pid>" in the session folder (the
// data folder's Temp without a session); records of processes that ended are swept.
std::string SaverFolder() {
  if (session::Joined() && !session::Folder().empty()) return session::Folder();
  return DataSubfolder("Temp");
}
const char kSaverRecord[] = "screensaver-off.";

// Asking also cleans up: the loop does not stop at the first live holder, so records of ended
// processes are removed in the same pass.
bool SaverHeldOff() {
  std::string folder = SaverFolder();
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  bool off = false;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, kSaverRecord, sizeof kSaverRecord - 1) != 0) continue;
    pid_t pid = atoi(e->d_name + sizeof kSaverRecord - 1);
    // Signal 0 only tests that the process exists, and EPERM means it exists under another user.
    // The pid > 0 test matters because kill(0, 0) addresses the caller's own group and would
    // succeed, making a record without a number look held forever.
    if (pid > 0 && (kill(pid, 0) == 0 || errno == EPERM))
      off = true;
    else
      unlink((folder + "/" + e->d_name).c_str());
  }
  closedir(d);
  return off;
}

// Only this process's record is touched, so turning the saver back on here does not end another
// process's hold. If the record cannot be written, the backend is not called.
bool SetSaver(bool active) {
  std::string record = SaverFolder() + "/" + kSaverRecord + std::to_string(getpid());
  if (active) {
    unlink(record.c_str());
  } else if (DWORD e = ReplaceFileContents(record, "", FileKind::kSuite)) {
    SetLastError(e);
    return false;
  }
  if (const win::Backend* b = win::GetBackend(); b && b->suspend_screensaver)
    b->suspend_screensaver(!active);
  return true;
}

// ---- the desktop picture ----------------------------------------------------------------------
std::string DesktopValue(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char buf[MAX_PATH] = {};
  // One byte less than the zeroed buffer is offered, so the text stays terminated even if the
  // stored value lacks its null.
  DWORD size = sizeof buf - 1, type = 0;
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && type == REG_SZ ? std::string(buf) : std::string();
}

// The order decides between conflicting values: tiling wins over an origin, and an origin, which
// needs both coordinates, wins over stretching. With none of them the layout stays centred.
Layout LayoutFromRegistry() {
  Layout l;
  std::string tile = DesktopValue("TileWallpaper"), style = DesktopValue("WallpaperStyle");
  std::string ox = DesktopValue("WallpaperOriginX"), oy = DesktopValue("WallpaperOriginY");
  if (tile == "1") {
    l.mode = Layout::kTile;
  } else if (!ox.empty() && !oy.empty()) {
    l.mode = Layout::kPlace;
    l.x = atoi(ox.c_str());
    l.y = atoi(oy.c_str());
  } else if (style == "2" || tile == "2") {
    l.mode = Layout::kStretch;
  }
  return l;
}

// A 24-bit bottom-up bitmap file of the picture.
std::string BitmapFile(const Pixels& p) {
  // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, and (15 + 3) & ~3
  // makes 16.
  size_t stride = (size_t(p.width) * 3 + 3) & ~size_t(3);
  size_t image = stride * p.height, off = 14 + 40;
  std::string f(off + image, '\0');
  // Writes the low byte first, as the bitmap format requires, whatever the byte order of the
  // machine.
  auto put32 = [&f](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, uint32_t(f.size()));
  put32(10, uint32_t(off));
  put32(14, 40);
  put32(18, uint32_t(p.width));
  put32(22, uint32_t(p.height));
  f[26] = 1;
  f[28] = 24;
  put32(34, uint32_t(image));
  for (int y = 0; y < p.height; ++y) {
    // Pixels has its top row first and the file its bottom row first, so row 0 goes to the last
    // stride of the image.
    char* row = f.data() + off + size_t(p.height - 1 - y) * stride;
    for (int x = 0; x < p.width; ++x) {
      uint32_t c = p.px[size_t(y) * p.width + x];
      row[x * 3] = char(c);
      row[x * 3 + 1] = char(c >> 8);
      row[x * 3 + 2] = char(c >> 16);
    }
  }
  return f;
}

std::string FileUri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The unsigned type keeps bytes above 127 valid for isalnum and as indexes into hex. A space
  // (0x20) becomes %20.
  for (unsigned char c : path) {
    if (isalnum(c) || strchr("/-._~", c)) {
      uri += char(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

bool GnomeDesktop() {
  const char* d = getenv("XDG_CURRENT_DESKTOP");
  std::string desk = d ? d : "";
  size_t pos = 0;
  // The variable is a colon-separated list: "ubuntu:GNOME" is tried as "ubuntu", then "GNOME". At
  // the last token find gives npos, which min cuts to the size, and pos then passes the end and
  // stops the loop.
  while (pos <= desk.size()) {
    size_t end = std::min(desk.find(':', pos), desk.size());
    std::string token = desk.substr(pos, end - pos);
    for (const char* name :
         {"GNOME", "GNOME-Classic", "GNOME-Flashback", "Unity", "Budgie", "Pantheon"})
      if (strcasecmp(token.c_str(), name) == 0) return true;
    pos = end + 1;
  }
  return false;
}

bool OnPath(const char* program) {
  const char* p = getenv("PATH");
  std::string path = p ? p : "";
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = std::min(path.find(':', pos), path.size());
    std::string dir = path.substr(pos, end - pos);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}

// Runs `argv` (searched on PATH) and answers whether it exited with 0.
bool Run(std::vector<std::string> args) {
  // The pointers refer into args, which is taken by value and so lives, unshared, until the child
  // has been waited for.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // A signal can interrupt the wait, so it is repeated; otherwise the child would be left unreaped
  // and its status unread.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Hands the kept picture to the desktop; ERROR_SUCCESS or the error.
DWORD Apply(const std::string& file, const Pixels& screen) {
  // Without gsettings a GNOME session falls through to the backend's root window.
  if (GnomeDesktop() && OnPath("gsettings")) {
    const std::string schema = "org.gnome.desktop.background", uri = FileUri(file);
    if (!Run({"gsettings", "set", schema, "picture-options", "stretched"}) ||
        !Run({"gsettings", "set", schema, "picture-uri", uri}))
      return ERROR_GEN_FAILURE;
    Run({"gsettings", "set", schema, "picture-uri-dark", uri});  // GNOME 42 and later only
    return ERROR_SUCCESS;
  }
  if (const win::Backend* b = win::GetBackend(); b && b->set_root_background)
    return b->set_root_background(screen.px.data(), screen.width, screen.height)
               ? ERROR_SUCCESS
               : ERROR_GEN_FAILURE;
  return ERROR_SUCCESS;  // headless: kept only
}

// Removes the kept pictures other than `keep`.
void RemoveOldPictures(const std::string& folder, const std::string& keep) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind("wallpaper-", 0) == 0 && folder + "/" + name != keep)
      unlink((folder + "/" + name).c_str());
  }
  closedir(d);
}

BOOL SetWallpaper(const char* suitePath) {
  std::string linux;
  Pixels picture;
  DWORD err = ERROR_FILE_NOT_FOUND;
  // err still holds ERROR_FILE_NOT_FOUND when the path is null or does not resolve; ReadBitmapFile
  // puts in its own code.
  if (!suitePath || !ResolvePath(suitePath, linux) || !ReadBitmapFile(linux, picture, err)) {
    SetLastError(err);
    return FALSE;
  }
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  COLORREF bg = GetSysColor(COLOR_DESKTOP);
  // A COLORREF keeps red in the low byte while Pixels keeps blue there, so the channels are
  // swapped.
  Pixels screen = Compose(picture, LayoutFromRegistry(), w, h,
                          (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg));
  // Each call gets a new file name, so the picture now on show is not overwritten before the new
  // one is applied.
  static std::atomic<unsigned> serial{0};
  std::string folder = DataFolder();
  std::string file =
      folder + "/wallpaper-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".bmp";
  if ((err = ReplaceFileContents(file, BitmapFile(screen), FileKind::kUser)) ||
      (err = Apply(file, screen))) {
    unlink(file.c_str());
    SetLastError(err);
    return FALSE;
  }
  RemoveOldPictures(folder, file);
  HKEY key;
  // The registry gets the caller's path, not the composed file's, since SPI_GETDESKWALLPAPER hands
  // it back. A failure here does not fail the call, as the picture is already set.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(key, "Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(suitePath),
                   DWORD(strlen(suitePath) + 1));
    RegCloseKey(key);
  }
  return TRUE;
}

}  // namespace

// error is set ahead of each stage, so a plain return carries the right code. It stays at
// ERROR_INVALID_DATA on success, so only the return value tells the outcome.
bool ReadBitmapFile(const std::string& linuxPath, Pixels& out, DWORD& error) {
  std::string bytes;
  error = ERROR_FILE_NOT_FOUND;
  if (ReadRegularFile(linuxPath, kMaxFile, bytes) != 0) return false;
  error = ERROR_INVALID_DATA;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < 14 + 40 || data[0] != 'B' || data[1] != 'M') return false;
  // The top byte is cast first because shifting a value of 128 or more by 24 would overflow an
  // int.
  uint32_t off = data[10] | data[11] << 8 | data[12] << 16 | uint32_t(data[13]) << 24;
  gdi::DibFormat f;
  // These tests keep the row reads below inside the file: the pixels must start after the headers
  // and colour table, and all rows must fit in what remains. off is compared with the size before
  // the subtraction, which would otherwise wrap.
  if (!gdi::ReadDib(data + 14, bytes.size() - 14, DIB_RGB_COLORS, gdi::DibPart::kInfo, f) ||
      f.header.biCompression == BI_RLE8 || f.header.biCompression == BI_RLE4 ||
      int64_t(f.width) * f.height > kMaxPixels || off < 14 + f.infoSize || off > bytes.size() ||
      f.stride * f.height > int64_t(bytes.size() - off))
    return false;
  std::vector<COLORREF> palette = f.Palette(nullptr);
  out.width = f.width;
  out.height = f.height;
  out.px.resize(size_t(f.width) * f.height);
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* row = data + off + size_t(f.topDown ? y : f.height - 1 - y) * f.stride;
    for (int x = 0; x < f.width; ++x) {
      COLORREF c = f.Color(row, x, palette);
      out.px[size_t(y) * f.width + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  }
  return true;
}

Pixels Compose(const Pixels& pic, const Layout& layout, int w, int h, uint32_t background) {
  Pixels s;
  s.width = w;
  s.height = h;
  s.px.assign(size_t(w) * h, background);
  if (pic.width <= 0 || pic.height <= 0) return s;
  int left = layout.x, top = layout.y;
  // The corner is negative when the picture is larger than the screen: 1200 wide on 1000 gives
  // -100, so 100 columns are cropped on each side.
  if (layout.mode == Layout::kCentre) {
    left = (w - pic.width) / 2;
    top = (h - pic.height) / 2;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx, sy;
      switch (layout.mode) {
        case Layout::kTile:
          sx = x % pic.width;
          sy = y % pic.height;
          break;
        case Layout::kStretch:
          // Stretching 2 columns over 4 gives 0, 0, 1, 1 for x = 0 to 3. As 2x + 1 is less than
          // 2w, the index stays below the picture's width, and 64-bit products avoid overflow.
          sx = int((2 * int64_t(x) + 1) * pic.width / (2 * int64_t(w)));  // pixel centres
          sy = int((2 * int64_t(y) + 1) * pic.height / (2 * int64_t(h)));
          break;
        default:
          sx = x - left;
          sy = y - top;
          // Screen pixels outside the picture keep the background filled in above.
          if (sx < 0 || sy < 0 || sx >= pic.width || sy >= pic.height) continue;
      }
      s.px[size_t(y) * w + x] = pic.px[size_t(sy) * pic.width + sx];
    }
  return s;
}

// The return value says only whether the action belongs here; success is in result. Queries return
// at once, while the two setters break out to the broadcast at the end.
bool DesktopParameter(UINT action, UINT uiParam, PVOID pvParam, UINT fWinIni, BOOL& result) {
  switch (action) {
    case SPI_GETSCREENSAVEACTIVE:
      if (!pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        result = FALSE;
        return true;
      }
      *static_cast<BOOL*>(pvParam) = SaverHeldOff() ? FALSE : TRUE;
      result = TRUE;
      return true;
    case SPI_SETSCREENSAVEACTIVE:
      result = SetSaver(uiParam != 0) ? TRUE : FALSE;
      break;
    case SPI_SETDESKWALLPAPER:
      result = SetWallpaper(static_cast<const char*>(pvParam));
      break;
    case SPI_GETDESKWALLPAPER: {
      std::string path = DesktopValue("Wallpaper");
      // Equal sizes are refused because the terminator needs a byte too: a path of 10 characters
      // needs uiParam of at least 11.
      if (!pvParam || uiParam <= path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        result = FALSE;
        return true;
      }
      memcpy(pvParam, path.c_str(), path.size() + 1);
      result = TRUE;
      return true;
    }
    default:
      return false;
  }
  // Only a successful change is announced, and the timeout keeps a hung window from blocking the
  // caller for good.
  if (result && (fWinIni & SPIF_SENDCHANGE))
    SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, action, 0, SMTO_ABORTIFHUNG, 5000,
                        nullptr);
  return true;
}

}  // namespace pf::sys
