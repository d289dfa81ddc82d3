// Opening sources: the process-wide internet handle, URLs and local files as memory files,
// and the handle of each image type.
#include <wininet.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <type_traits>

#include "appcore.h"
#include "picsource_internal.h"
#include "picsource_testing.h"
#include "quicktimecodec.h"

namespace {

// The internet handle and the open-URL flags. Opens hold the lock shared while they use the
// handle; replacing or closing it holds it exclusively, so it waits for them.
struct Internet {
  std::shared_mutex lock;
  // While this is null, kqImage_CreateFile hands every name, even "http:" and "file:" ones, to
  // CreateFileA unchanged.
  HINTERNET handle = nullptr;
  DWORD flags = PICSOURCE_OPENURL_DEFAULT;
};

Internet& Net() {
  static Internet net;
  return net;
}

// Guards g_albumLibrary, which PicSourceTest_SetAlbumLibrary may replace while another thread is
// loading it.
std::mutex g_albumLock;
std::string g_albumLibrary = "thumbgrid";

bool HasPrefix(const char* name, const char* prefix) {
  return strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

bool IsRemote(const char* name) {
  return HasPrefix(name, "http:") || HasPrefix(name, "https:") || HasPrefix(name, "ftp:");
}

int Hex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A control byte in the text, raw or as a %XX escape.
bool HasControlByte(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (IsControl(*p)) return true;
    // The tests run left to right: a NUL at p[1] gives -1 and stops before p[2] is read, so a text
    // ending in "%" stays in bounds. "%0A" gives 0 * 16 + 10 = 10, a line feed.
    if (*p == '%' && Hex(p[1]) >= 0 && Hex(p[2]) >= 0 && IsControl(Hex(p[1]) * 16 + Hex(p[2])))
      return true;
  }
  return false;
}

// %XX escapes turned into their bytes; a two-byte character is copied whole.
std::string DecodeUrl(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // A lead byte takes the next byte with it even if that is a '%'. The test of p[1] keeps a lone
    // lead byte at the end from swallowing the NUL, which would send the loop past the text.
    if (IsDBCSLeadByte(*p) && p[1] != 0) {
      out += static_cast<char>(*p++);
      out += static_cast<char>(*p);
    } else if (*p == '%' && Hex(p[1]) >= 0 && Hex(p[2]) >= 0) {
      out += static_cast<char>(Hex(p[1]) * 16 + Hex(p[2]));
      // Skips the two digits; the loop's own step passes the '%'.
      p += 2;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

MemFile* OpenUrl(const char* name) {
  if (HasControlByte(name)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  char canonical[1024];
  // The canonical form has to fit this length; a longer one makes the call fail, and its error is
  // left for the caller.
  DWORD length = sizeof canonical - 1;
  if (!InternetCanonicalizeUrlA(name, canonical, &length, 0)) return nullptr;
  Internet& net = Net();
  // Held until return, so a slow open also keeps kqImage_SetOpenUrlParams waiting, not just the
  // calls that replace or close the handle.
  std::shared_lock<std::shared_mutex> guard(net.lock);
  // Tested again because CurrentInternet gave up its lock before returning: the handle may have
  // been closed since kqImage_CreateFile looked.
  if (net.handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HINTERNET url = InternetOpenUrlA(net.handle, canonical, nullptr, 0, net.flags, 0);
  if (url == nullptr) return nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_INTERNET, url, 0);
  // Without a memory file to carry it, the URL handle would leak. Otherwise kqImage_CloseHandle
  // closes it later.
  if (file == nullptr) InternetCloseHandle(url);
  return file;
}

HINTERNET CurrentInternet() {
  Internet& net = Net();
  std::shared_lock<std::shared_mutex> guard(net.lock);
  return net.handle;
}

// GetProcAddress results are cast to these types unchecked, so a changed declaration in
// quicktimecodec.h must break the build here instead of the call at run time.
static_assert(std::is_same_v<QtOpenMovieProc, decltype(&QT_OpenMovie)>);
static_assert(std::is_same_v<QtCloseMovieProc, decltype(&QT_CloseMovie)>);

}  // namespace

namespace picsource {

bool FileUrlToPath(const char* url, std::string* path) {
  if (!HasPrefix(url, "file:")) return false;
  const char* rest = url + 5;
  if (rest[0] == '/' && rest[1] == '/') {  // an authority: empty or localhost only
    const char* end = std::strchr(rest + 2, '/');
    if (end == nullptr) return false;
    std::string host(rest + 2, end);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return false;
    rest = end;
  }
  // Decoding comes before the checks so that they see the real bytes: "%00" is refused instead of
  // cutting the path short, and "C%3A/x" counts as a drive path.
  std::string decoded = DecodeUrl(rest);
  for (unsigned char c : decoded)
    if (c < 0x20) return false;
  // "/C:/x", "/C|/x" or "C:/x": a path from the root of a drive.
  size_t drive = decoded.size() > 0 && decoded[0] == '/' ? 1 : 0;
  // Letter, colon, slash and at least one more character are required: "/C:/" has 4 bytes, fewer
  // than 1 + 4, and is refused.
  if (decoded.size() < drive + 4) return false;
  unsigned char letter = static_cast<unsigned char>(decoded[drive]);
  char colon = decoded[drive + 1], slash = decoded[drive + 2];
  if (!std::isalpha(letter) || (colon != ':' && colon != '|') || (slash != '/' && slash != '\\'))
    return false;
  *path = decoded.substr(drive);
  (*path)[1] = ':';
  return true;
}

// Each successful call adds a reference to the module, which the caller gives back with
// FreeLibrary.
HMODULE LoadAlbumLibrary() {
  std::lock_guard<std::mutex> guard(g_albumLock);
  return LoadLibraryA(g_albumLibrary.c_str());
}

ProcessMutex::ProcessMutex(bool wanted) {
  if (!wanted) return;
  handle_ = IPI_OpenMutex(0);
  if (handle_ == nullptr) return;
  DWORD wait = IPI_WaitForSingleObject(handle_);
  // An abandoned mutex also belongs to the waiter, its last owner having ended without releasing
  // it, so it must be released like any other.
  owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

ProcessMutex::~ProcessMutex() {
  // Windows lets only the owning thread release a mutex, so the object must be destroyed on the
  // thread that built it.
  if (owned_) ReleaseMutex(handle_);
  if (handle_ != nullptr) CloseHandle(handle_);
}

}  // namespace picsource

// Null restores the default name. A library that is already loaded is not affected.
PF_EXTERN_C PF_API void PicSourceTest_SetAlbumLibrary(LPCSTR name) {
  std::lock_guard<std::mutex> guard(g_albumLock);
  g_albumLibrary = name ? name : "thumbgrid";
}

PF_EXTERN_C PF_API int kqImage_InternetOpen(LPCSTR agent, DWORD accessType, LPCSTR proxy,
                                            LPCSTR proxyBypass, DWORD flags) {
  Internet& net = Net();
  std::unique_lock<std::shared_mutex> guard(net.lock);
  // The old handle goes first, so when InternetOpenA then fails none is left and URL names are no
  // longer recognised.
  if (net.handle != nullptr) InternetCloseHandle(net.handle);
  net.handle = InternetOpenA(agent, accessType, proxy, proxyBypass, flags);
  return net.handle != nullptr ? 1 : 0;
}

PF_EXTERN_C PF_API int kqImage_InternetClose(void) {
  Internet& net = Net();
  std::unique_lock<std::shared_mutex> guard(net.lock);
  if (net.handle == nullptr) return 1;
  BOOL closed = InternetCloseHandle(net.handle);
  // Cleared even when closing failed, so the old value is not used or closed again.
  net.handle = nullptr;
  return closed;
}

// The flags are kept apart from the handle and survive closing and reopening it.
PF_EXTERN_C PF_API DWORD kqImage_SetOpenUrlParams(DWORD flags, int ignored) {
  Internet& net = Net();
  std::unique_lock<std::shared_mutex> guard(net.lock);
  DWORD previous = net.flags;
  net.flags = flags;
  return previous;
}

PF_EXTERN_C PF_API MemFile* kqImage_CreateFile(LPCSTR name, DWORD access, DWORD shareMode,
                                               LPSECURITY_ATTRIBUTES security, DWORD creation,
                                               DWORD flagsAndAttributes, HANDLE templateFile) try {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Declared outside the block below because name may point into it until CreateFileA has run.
  std::string local;
  if (CurrentInternet() != nullptr) {
    if (IsRemote(name)) return OpenUrl(name);
    if (HasPrefix(name, "file:")) {
      if (!picsource::FileUrlToPath(name, &local)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
      }
      name = local.c_str();
    }
  }
  HANDLE h =
      CreateFileA(name, access, shareMode, security, creation, flagsAndAttributes, templateFile);
  if (h == INVALID_HANDLE_VALUE) return nullptr;  // CreateFileA's error stays
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  if (file == nullptr) {
    // CloseHandle may change the last error, so the allocation's error is saved and put back.
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
  }
  return file;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqImage_CloseHandle(MemFile* file) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The kind has to be read before kqFreeFileMem releases the record; it decides which function
  // closes the source that call returns.
  bool internet = file->kind == MEMFILE_INTERNET;
  void* source = kqFreeFileMem(file);
  return internet ? InternetCloseHandle(source) : CloseHandle(source);
}

// Takes no process mutex; for movie types the caller should hold it, as kqImage_ReadOpen does.
// What *handle points to depends on the type, so the type stored in typeOut, not always the one
// asked for, must go to the closing call.
PF_EXTERN_C PF_API int kqImage_ReadOpenInternal(LPCSTR name, int type, int* typeOut, void** handle,
                                                int* error) {
  if (name == nullptr || handle == nullptr) return 0;
  if (error) *error = 0;
  if (typeOut) *typeOut = type;
  *handle = nullptr;
  if (kqImage_LoadLibrary(type) == nullptr) {
    if (type == 0) return 0;
    if (error) *error = static_cast<int>(GetLastError());
    return -1;
  }
  switch (type) {
    case IMGTYPE_AVI: {
      PAVIFILE file = nullptr;
      HRESULT hr = AVIFileOpenA(&file, name, OF_READ, nullptr);
      if (hr == 0) {
        *handle = file;
        return 1;
      }
      if (error) *error = static_cast<int>(hr);
      return -1;
    }
    case IMGTYPE_QUICKTIME:
    case IMGTYPE_PICT:
    case IMGTYPE_PHOTOSHOP: {
      HMODULE qt = DIB_LoadLibrary(type);
      if (qt == nullptr) {
        if (error) *error = static_cast<int>(GetLastError());
        return -1;
      }
      auto open = reinterpret_cast<QtOpenMovieProc>(GetProcAddress(qt, "QT_OpenMovie"));
      // A library without the export gives 0 and leaves *error at 0, unlike a library that does
      // not load, which gives -1 and its error.
      if (open == nullptr) return 0;
      QtMovie* movie = nullptr;
      int result = open(0, name, &movie);
      *handle = movie;
      if (result == -1 && error) *error = -1;
      return result;
    }
    case IMGTYPE_EXE:
    case IMGTYPE_DLL: {
      // Loading as data maps the file for its resources without running its entry point.
      HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_AS_DATAFILE);
      if (module != nullptr) {
        *handle = module;
        return 1;
      }
      // Saved because the icon library attempt below may change the last error, and the caller
      // should get the reason the module did not load.
      DWORD failure = GetLastError();
      // Without typeOut the caller could not learn that the handle is a MemFile and would later
      // pass it to FreeLibrary, so the attempt is skipped.
      if (typeOut != nullptr) {
        MemFile* file = kqImage_CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != nullptr && DIB_GetImageType(file, nullptr) == IMGTYPE_ICONLIB) {
          *typeOut = IMGTYPE_ICONLIB;
          *handle = file;
          return 1;
        }
        if (file != nullptr) kqImage_CloseHandle(file);
      }
      SetLastError(failure);
      if (error) *error = static_cast<int>(failure);
      return -1;
    }
    default: {
      MemFile* file = kqImage_CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != nullptr) {
        *handle = file;
        return 1;
      }
      if (error) *error = static_cast<int>(GetLastError());
      return -1;
    }
  }
}

PF_EXTERN_C PF_API int kqImage_ReadOpen(LPCSTR name, int type, int* typeOut, void** handle,
                                        int* error) try {
  // Checked before the mutex is built, so a bad call does not wait for another process.
  if (name == nullptr || handle == nullptr) return 0;
  picsource::ProcessMutex mutex(picsource::IsMovie(type));
  return kqImage_ReadOpenInternal(name, type, typeOut, handle, error);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqImage_CloseInternal(void* handle, int type) {
  switch (type) {
    case IMGTYPE_AVI:
      if (handle != nullptr) AVIFileRelease(static_cast<PAVIFILE>(handle));
      return 1;
    case IMGTYPE_QUICKTIME:
    case IMGTYPE_PICT:
    case IMGTYPE_PHOTOSHOP: {
      HMODULE qt = DIB_LoadLibrary(type);
      if (qt == nullptr) return -1;
      auto close = reinterpret_cast<QtCloseMovieProc>(GetProcAddress(qt, "QT_CloseMovie"));
      if (close == nullptr) return 0;
      close(static_cast<QtMovie*>(handle));
      return 1;
    }
    case IMGTYPE_EXE:
    case IMGTYPE_DLL:
      return FreeLibrary(static_cast<HMODULE>(handle)) ? 1 : -1;
    default:
      return kqImage_CloseHandle(static_cast<MemFile*>(handle)) ? 1 : -1;
  }
}

PF_EXTERN_C PF_API int kqImage_Close(void* handle, int type) try {
  // Held until the function returns, so it covers the whole close.
  picsource::ProcessMutex mutex(picsource::IsMovie(type));
  return kqImage_CloseInternal(handle, type);
}
PF_BOUNDARY(-1)
