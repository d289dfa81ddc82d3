// Internet sessions and URL downloads over libcurl, opened with the first session (see
// kernel/lazy_library.h). A URL handle holds the whole body: in memory up to the memory limit,
// beyond it in an unlinked temporary file.
#define CURL_DISABLE_TYPECHECK  // curl_easy_setopt stays a plain call (through the pointer below)
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "inet/inet_internal.h"
#include "kernel/file_io.h"
#include "kernel/handles_internal.h"
#include "kernel/lazy_library.h"
#include "kernel/paths_internal.h"
#include "platform/files.h"
#include "platform/wininet.h"

// Downloads a URL in full before handing out its handle, then serves reads and seeks from the
// stored body. InternetOpenA loads libcurl and records agent and proxy in a Session.
// InternetOpenUrlA checks the URL, copies the limits into a Download and runs an easy handle set
// up by Configure, with OnData passing received bytes to Store, which fills a UrlFile. On failure
// ErrorOf picks the Win32 error code and no handle is made. Reads and seeks share the UrlFile's
// position under its lock, and a finished UrlFile keeps no link to its session.
#define PF_CURL_FUNCTIONS(X)                                                      \
  X(curl_global_init)                                                             \
  X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo) \
      X(curl_easy_perform)

namespace pf::inet {
namespace {

PF_CURL_FUNCTIONS(PF_LAZY_POINTER)

// libcurl, opened and initialised once; false when it is missing.
bool CurlLoaded() {
  // A static local is initialised once even when several threads open their first session
  // together. Either outcome is kept, so a failed load is not tried again.
  static const bool loaded = [] {
    lazy::Library lib("internet functions", {"libcurl.so.4"});
    if (!(PF_CURL_FUNCTIONS(PF_LAZY_BIND) lib.Complete())) return false;
    // Global initialisation has to come before the first curl_easy_init; since InternetOpenA calls
    // this before it makes a session, that order holds.
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  }();
  return loaded;
}

// Guards g_limits as a whole, so a reader gets the values of one SetLimits call and not a mixture
// of two.
std::mutex g_limitsLock;
Limits g_limits{PF_INTERNET_MEMORY_LIMIT, PF_INTERNET_SIZE_LIMIT, PF_INTERNET_CONNECT_SECONDS,
                PF_INTERNET_STALL_SECONDS, PF_INTERNET_TOTAL_SECONDS};

constexpr const char* kSchemes = "http,https,ftp";

// Filled in by InternetOpenA before its handle exists and just read afterwards, so downloads on
// several threads can share it without a lock.
struct Session : KernelObject {
  std::string agent;
  DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  std::string bypass;  // curl's form: host names separated by commas
};

// The downloaded body and the read position.
struct UrlFile : KernelObject {
  ~UrlFile() override {
    if (fd >= 0) close(fd);
  }
  // Held by reads and seeks, which both use the position. The download stores without it because
  // no handle exists until the transfer has ended.
  std::mutex lock;
  std::vector<uint8_t> memory;
  // -1 while the body is in memory; once set, the file holds the whole body and the vector is
  // empty.
  int fd = -1;
  uint64_t size = 0;
  // May lie beyond size after a seek; a read there succeeds with no bytes.
  uint64_t position = 0;
};

// What the write callback needs while a download runs.
struct Download {
  UrlFile* file;
  // A copy, so a SetLimits call during the transfer does not change a running download.
  Limits limits;
  // The two flags tell ErrorOf why Store stopped the transfer, which libcurl itself reports as a
  // plain write error.
  bool tooLarge = false;
  bool storeFailed = false;
};

int OpenTemporary() {
  std::string folder = DataSubfolder("Temp");
  // O_TMPFILE creates a file without a name, but some file systems do not support it. The fallback
  // makes a named file and unlinks it while it is open, so its space is freed when the descriptor
  // closes.
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/inetXXXXXX";
  // The six X are replaced in place, and the unlink below needs the resulting name.
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t count, uint64_t offset) {
  // pwrite may take fewer bytes than asked, so the rest is sent again from the advanced offset. A
  // count of 0 succeeds without a write.
  while (count > 0) {
    ssize_t n = pwrite(fd, data, count, static_cast<off_t>(offset));
    if (n <= 0) return false;
    data += n, count -= static_cast<size_t>(n), offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Appends received bytes; moves the body to a temporary file once it passes the memory limit.
bool Store(Download& d, const uint8_t* data, size_t count) {
  UrlFile& f = *d.file;
  // Tested before anything is stored, so a body of exactly sizeBytes is accepted and one byte more
  // is refused.
  if (f.size + count > d.limits.sizeBytes) {
    d.tooLarge = true;
    return false;
  }
  // With memoryBytes 100, 80 bytes held and 30 arriving, 110 passes the limit: the 80 go to offset
  // 0 of the file, the 30 to offset 80, and later blocks go straight to the file.
  if (f.fd < 0 && f.size + count > d.limits.memoryBytes) {
    f.fd = OpenTemporary();
    if (f.fd < 0 || !WriteAll(f.fd, f.memory.data(), f.memory.size(), 0)) {
      d.storeFailed = true;
      return false;
    }
    // Swapping with an empty vector gives the storage back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(f.memory);
  }
  if (f.fd >= 0) {
    if (!WriteAll(f.fd, data, count, f.size)) {
      d.storeFailed = true;
      return false;
    }
  } else {
    f.memory.insert(f.memory.end(), data, data + count);
  }
  // Raised after the bytes are in place, because until then it is the offset at which they are
  // written.
  f.size += count;
  return true;
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
  Download& d = *static_cast<Download*>(user);
  size_t bytes = size * count;
  try {
    // libcurl ends the transfer when the returned count differs from the bytes it passed, so 0
    // stops the download.
    return Store(d, reinterpret_cast<const uint8_t*>(data), bytes) ? bytes : 0;
  } catch (const std::bad_alloc&) {
    // The exception must not unwind through libcurl's C code, so it becomes a flag that ErrorOf
    // reads later.
    d.storeFailed = true;
    return 0;
  }
}

bool HasControlBytes(const char* text) {
  // Read as unsigned: with a signed char, a byte such as 0x83 would be negative and count as less
  // than 0x20.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 0x20 || *p == 0x7F) return true;
  return false;
}

bool AllowedScheme(const char* url) {
  for (const char* scheme : {"http://", "https://", "ftp://"})
    if (strncasecmp(url, scheme, std::strlen(scheme)) == 0) return true;
  return false;
}

// A WinINet bypass list ("a;b c") as curl's no-proxy list ("a,b,c").
std::string BypassList(const char* list) {
  std::string out;
  for (const char* p = list; p != nullptr && *p; ++p) {
    bool separator = *p == ';' || *p == ' ' || *p == '\t';
    // A run of separators gives one comma and a leading one gives none: in "a; b" the ';' adds the
    // comma and the blank finds it there, giving "a,b".
    if (separator && !out.empty() && out.back() != ',') out += ',';
    if (!separator) out += *p;
  }
  while (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

DWORD HttpError(CURL* curl) {
  long status = 0;
  // FAILONERROR turns a status of 400 or more into one curl code, so the status itself is fetched
  // to tell the cases apart.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 404 || status == 410) return ERROR_FILE_NOT_FOUND;
  if (status == 401 || status == 403) return ERROR_ACCESS_DENIED;
  return ERROR_INTERNET_EXTENDED_ERROR;
}

DWORD ErrorOf(CURLcode code, CURL* curl, const Download& d) {
  // The flags come before the code: a transfer stopped by OnData ends in a write error, which the
  // switch would report as an extended error.
  if (d.tooLarge) return ERROR_FILE_TOO_LARGE;
  if (d.storeFailed) return ERROR_NOT_ENOUGH_MEMORY;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:  // only a redirect gets here: the scheme was checked
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long result = 0;
      // The verification result belongs to the easy handle, so the handle must still be open here.
      curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &result);
      // OpenSSL's verification results: 10 expired, 9 not yet valid, 62 host mismatch.
      if (result == 9 || result == 10) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
      if (result == 62) return ERROR_INTERNET_SEC_CERT_CN_INVALID;
      if (result == 18 || result == 19 || result == 20 || result == 21)
        return ERROR_INTERNET_INVALID_CA;
      return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
    case CURLE_SSL_CONNECT_ERROR:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_HTTP_RETURNED_ERROR:
      return HttpError(curl);
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return ERROR_FILE_NOT_FOUND;
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
      return ERROR_ACCESS_DENIED;
    case CURLE_FILESIZE_EXCEEDED:
      return ERROR_FILE_TOO_LARGE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INTERNET_EXTENDED_ERROR;
  }
}

void Configure(CURL* curl, const Session& s, const char* url, DWORD flags, Download& d) {
  curl_easy_setopt(curl, CURLOPT_URL, url);
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kSchemes);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kSchemes);
  // Without redirects a 3xx answer counts as success, since FAILONERROR starts at 400, and its own
  // body becomes the file.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION,
                   (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(PF_INTERNET_MAX_REDIRECTS));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // curl_easy_setopt is variadic and reads a long for these options, which is why the limits are
  // long and the constants carry an L.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, d.limits.connectSeconds);
  // Together with the next option: less than 1 byte per second for stallSeconds ends the transfer
  // as a timeout.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, d.limits.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, d.limits.totalSeconds);
  // Lets libcurl refuse a body whose announced size is too large before it arrives; Store counts
  // the bytes when no size was announced.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(d.limits.sizeBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
  // Only the address is kept, so the Download has to outlive the transfer.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
  if (!s.agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, s.agent.c_str());
  // With preconfigured access neither branch runs, and libcurl takes its proxy from the
  // environment variables.
  if (s.access == INTERNET_OPEN_TYPE_DIRECT) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else if (s.access == INTERNET_OPEN_TYPE_PROXY) {
    curl_easy_setopt(curl, CURLOPT_PROXY, s.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, s.bypass.c_str());
  }
}

}  // namespace

Limits GetLimits() {
  std::lock_guard<std::mutex> guard(g_limitsLock);
  return g_limits;
}

void SetLimits(const Limits& limits) {
  std::lock_guard<std::mutex> guard(g_limitsLock);
  g_limits = limits;
}

}  // namespace pf::inet

using pf::inet::Session;
using pf::inet::UrlFile;

PF_EXTERN_C PF_API HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy,
                                           LPCSTR lpszProxyBypass, DWORD dwFlags) try {
  if (dwAccessType != INTERNET_OPEN_TYPE_PRECONFIG && dwAccessType != INTERNET_OPEN_TYPE_DIRECT &&
      dwAccessType != INTERNET_OPEN_TYPE_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwAccessType == INTERNET_OPEN_TYPE_PROXY && (lpszProxy == nullptr || *lpszProxy == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!pf::inet::CurlLoaded()) {  // no downloads without libcurl
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto s = std::make_shared<Session>();
  if (lpszAgent) s->agent = lpszAgent;
  s->access = dwAccessType;
  if (dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
    s->proxy = lpszProxy;
    s->bypass = pf::inet::BypassList(lpszProxyBypass);
  }
  return pf::NewHandle(std::move(s));
}
// Handles what the function-level try catches, such as a failed allocation, so the C caller gets
// the failure value instead of an exception.
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HINTERNET InternetOpenUrlA(HINTERNET hInternet, LPCSTR lpszUrl,
                                              LPCSTR lpszHeaders, DWORD dwHeadersLength,
                                              DWORD dwFlags, DWORD_PTR dwContext) try {
  // The shared pointer keeps the session alive through the transfer even if another thread closes
  // its handle.
  auto session = pf::Lookup<Session>(hInternet);
  if (!session) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (lpszUrl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Extra headers are refused, not silently dropped; an empty string or a zero length counts as
  // none.
  if (lpszHeaders != nullptr && *lpszHeaders != 0 && dwHeadersLength != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (pf::inet::HasControlBytes(lpszUrl)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  if (!pf::inet::AllowedScheme(lpszUrl)) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  auto file = std::make_shared<UrlFile>();
  pf::inet::Download d{file.get(), pf::inet::GetLimits()};
  // Declared after file and d, so the easy handle is cleaned up first, while the objects it points
  // to still exist. The pf::inet:: names are the loaded pointers; the bare names would be curl.h's
  // own functions.
  std::unique_ptr<CURL, void (*)(CURL*)> curl(pf::inet::curl_easy_init(),
                                              pf::inet::curl_easy_cleanup);
  if (!curl) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return nullptr;
  }
  pf::inet::Configure(curl.get(), *session, lpszUrl, dwFlags, d);
  CURLcode code = pf::inet::curl_easy_perform(curl.get());
  if (code != CURLE_OK || d.tooLarge || d.storeFailed) {
    SetLastError(pf::inet::ErrorOf(code, curl.get(), d));
    return nullptr;
  }
  return pf::NewHandle(std::move(file));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer,
                                         DWORD dwNumberOfBytesToRead,
                                         LPDWORD lpdwNumberOfBytesRead) try {
  // Cleared before the checks, so a failed call also reports 0 bytes.
  if (lpdwNumberOfBytesRead) *lpdwNumberOfBytesRead = 0;
  auto file = pf::Lookup<UrlFile>(hFile);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (lpdwNumberOfBytesRead == nullptr || (lpBuffer == nullptr && dwNumberOfBytesToRead != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(file->lock);
  // With size 10, position 8 and a request for 4, 2 bytes are left and 2 are read. At the end the
  // call returns TRUE with 0 bytes, which is how a caller sees the end.
  uint64_t left = file->position < file->size ? file->size - file->position : 0;
  size_t count = static_cast<size_t>(left < dwNumberOfBytesToRead ? left : dwNumberOfBytesToRead);
  if (count == 0) return TRUE;
  if (file->fd >= 0) {
    // Reads at the given offset and may return less than count, so the position advances by what
    // was really read.
    ssize_t n = pread(file->fd, lpBuffer, count, static_cast<off_t>(file->position));
    if (n < 0) {
      pf::SetErrorFromErrno(errno);
      return FALSE;
    }
    count = static_cast<size_t>(n);
  } else {
    std::memcpy(lpBuffer, file->memory.data() + file->position, count);
  }
  file->position += count;
  *lpdwNumberOfBytesRead = static_cast<DWORD>(count);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD InternetSetFilePointer(HINTERNET hFile, LONG lDistanceToMove,
                                                PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod,
                                                DWORD_PTR dwContext) try {
  auto file = pf::Lookup<UrlFile>(hFile);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  std::lock_guard<std::mutex> guard(file->lock);
  int64_t base;
  switch (dwMoveMethod) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = static_cast<int64_t>(file->position);
      break;
    case FILE_END:
      base = static_cast<int64_t>(file->size);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  // Worked out in 64 bits: with size 100, FILE_END and -30 give 70. A refused target leaves the
  // position as it was.
  int64_t target = base + lDistanceToMove;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // The result is returned in 32 bits, and 0xFFFFFFFF is the failure value, so 0xFFFFFFFE is the
  // highest position that can be reached.
  if (target >= INVALID_SET_FILE_POINTER) {
    SetLastError(ERROR_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  file->position = static_cast<uint64_t>(target);
  return static_cast<DWORD>(target);
}
PF_BOUNDARY(INVALID_SET_FILE_POINTER)

PF_EXTERN_C PF_API BOOL InternetCloseHandle(HINTERNET hInternet) {
  auto object = pf::LookupHandle(hInternet);
  // The handle table is shared with files, events and other objects, so a handle of another kind
  // is refused here and stays open.
  if (!std::dynamic_pointer_cast<Session>(object) && !std::dynamic_pointer_cast<UrlFile>(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return pf::CloseHandleEntry(hInternet) ? TRUE : FALSE;
}
