// Environment variables, the command line, the fixed system version and the machine's
// identity.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/codepage_internal.h"
#include "kernel/command_line.h"
#include "kernel/handles_internal.h"
#include "kernel/modules_internal.h"
#include "platform/environment.h"

// Answers the platform's ANSI calls for environment variables, command line, version, computer and
// user name, system data and locale from the host system. Callers speak Shift-JIS while the host's
// strings are treated as UTF-8, so names are converted on the way in and values on the way out.
// Variable reads go through Lookup and EnvGet to FindName, which matches names without regard to
// ASCII case. EnvGet and SetEnvironmentVariableA share one non-recursive mutex, so code that
// already holds it must call FindName and not EnvGet.
extern char** environ;

namespace pf {
namespace {

std::mutex& EnvLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Only a to z are folded; bytes of multi-byte UTF-8 characters must match exactly.
bool EqualAsciiFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The name under which the variable is set: the exact name, else one that differs only in
// ASCII case (lock held). Empty when not set.
std::string FindName(const std::string& name) {
  if (getenv(name.c_str())) return name;
  // With only "Path" set, a request for "PATH" ends up here and returns "Path". Among several such
  // variants the first in environ order wins.
  for (char** e = environ; e && *e; ++e) {
    const char* eq = strchr(*e, '=');
    if (!eq) continue;
    std::string_view n(*e, static_cast<size_t>(eq - *e));
    if (EqualAsciiFold(n, name)) return std::string(n);
  }
  return std::string();
}

// UTF-8 name of the suite's Shift-JIS name; false for a name that cannot be one.
bool NameToUtf8(LPCSTR name, std::string& out) {
  // The null and empty tests must come first, since the conversion reads the string. '=' is
  // refused because it separates name from value in an environment entry.
  if (!name || !*name || !SjisToUtf8(name, out) || out.find('=') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Looks a suite name up; false when not set.
bool Lookup(const std::string& utf8Name, std::string& sjisValue) {
  std::string value;
  // EnvGet hands back a copy, so the conversion runs after the lock is released.
  if (!EnvGet(utf8Name, value)) return false;
  sjisValue = Utf8ToSjisLossy(value);
  return true;
}

// Copies s into the caller's buffer by the platform's size rules.
DWORD CopyValue(const std::string& s, LPSTR buffer, DWORD size) {
  // The size must leave room for the terminator. For "abc", size 3 writes nothing and returns 4,
  // the size needed; size 4 copies and returns 3, the length without the terminator.
  if (!buffer || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

// GetVersion packs these as 0x0A280105: build in the high word, minor version in the second byte,
// major in the lowest. GetVersionExA reports the same values.
constexpr DWORD kMajor = 5, kMinor = 1, kBuild = 2600;

}  // namespace

std::string QuoteArgument(std::string_view arg) {
  bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
  std::string out = quote ? "\"" : "";
  // Backslashes are counted and held back until the next character shows whether they need
  // doubling.
  size_t backslashes = 0;
  for (size_t i = 0; i < arg.size(); ++i) {
    const char c = arg[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes three: two for itself and one to escape the quote.
    // Before any other character the run is written unchanged.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
    // Copying the trail byte together with its lead keeps a trail of 0x5C out of the backslash
    // count.
    if (IsSjisLead(static_cast<unsigned char>(c)) && i + 1 < arg.size()) out += arg[++i];
  }
  out.append(quote ? backslashes * 2 : backslashes, '\\');
  if (quote) out += '"';
  return out;
}

bool EnvGet(const std::string& name, std::string& value) {
  std::lock_guard<std::mutex> g(EnvLock());
  std::string actual = FindName(name);
  if (actual.empty()) return false;
  // The text is copied while the lock is held, because a later setenv may invalidate the pointer
  // from getenv. A variable set to an empty string still returns true; on false, value is
  // untouched.
  const char* v = getenv(actual.c_str());
  if (!v) return false;
  value = v;
  return true;
}

}  // namespace pf

using namespace pf;

PF_EXTERN_C PF_API DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) try {
  std::string name, value;
  if (!lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An unusable name also ends as ERROR_ENVVAR_NOT_FOUND, replacing the error that NameToUtf8 set.
  if (!NameToUtf8(lpName, name) || !Lookup(name, value)) {  // "" or "A=B" is never set
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // The return value is 0 here just as for a missing variable; NO_ERROR is what lets the caller
  // tell the two apart.
  if (value.empty()) {
    if (lpBuffer && nSize > 0) lpBuffer[0] = '\0';
    SetLastError(NO_ERROR);
    return 0;
  }
  return CopyValue(value, lpBuffer, nSize);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) try {
  std::string name, value;
  if (!NameToUtf8(lpName, name)) return FALSE;
  if (lpValue) value = SjisToUtf8Lossy(lpValue);
  // Held from the name search to the change, so that no other call through this lock can alter the
  // variable in between.
  std::lock_guard<std::mutex> g(EnvLock());
  std::string actual = FindName(name);
  // A null value removes the variable, while an empty string sets it to empty.
  if (!lpValue) {
    if (actual.empty()) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return FALSE;
    }
    unsetenv(actual.c_str());
    return TRUE;
  }
  // An existing spelling is reused: setting "PATH" while "Path" exists changes "Path" and adds no
  // second variable.
  if (setenv(actual.empty() ? name.c_str() : actual.c_str(), value.c_str(), 1) != 0) {
    SetErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) try {
  if (!lpSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  const char* p = lpSrc;
  while (*p) {
    if (*p != '%') {
      // Double-byte characters are copied whole. The test of p[1] keeps a lead byte at the end of
      // the string from stepping over the terminator.
      size_t step = IsSjisLead(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
      out.append(p, step);
      p += step;
      continue;
    }
    const char* close = strchr(p + 1, '%');  // '%' is never a trail byte
    std::string value, name;
    // A reference needs at least one character between the signs. In "%%A%" the first '%' is
    // copied literally, and the scan then looks up "%A%".
    if (close && close > p + 1 && SjisToUtf8(std::string(p + 1, close), name) &&
        name.find('=') == std::string::npos && Lookup(name, value)) {
      out += value;
      p = close + 1;
    } else if (close && close > p + 1) {
      out.append(p, close + 1);  // not set: the reference stays
      p = close + 1;
    } else {
      out += '%';
      ++p;
    }
  }
  // The count includes the terminator and is returned whether or not the text fit; a buffer that
  // is too small is left untouched.
  DWORD needed = static_cast<DWORD>(out.size() + 1);
  if (lpDst && nSize >= needed) memcpy(lpDst, out.c_str(), needed);
  return needed;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LPSTR GetCommandLineA(void) try {
  // Built once, on the first call, and never freed, so all callers share one pointer that stays
  // valid.
  static std::string* line = [] {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string joined;
    size_t pos = 0;
    while (pos < raw.size()) {
      // Each argument in this file ends with a NUL: "a", NUL, "b c", NUL becomes a "b c". An empty
      // argument shows up as a NUL right at pos and is quoted as "".
      size_t end = raw.find('\0', pos);
      if (end == std::string::npos) end = raw.size();
      if (pos > 0) joined += ' ';
      joined += QuoteArgument(Utf8ToSjisLossy(std::string_view(raw).substr(pos, end - pos)));
      pos = end + 1;
    }
    return new std::string(std::move(joined));
  }();
  return line->data();
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API DWORD GetVersion(void) try { return (kBuild << 16) | (kMinor << 8) | kMajor; }
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) try {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller must fill in the size field beforehand, as it tells which of the two structures was
  // passed. The extended fields are written only for the larger one, because they lie beyond the
  // end of the smaller.
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  lpVersionInformation->dwMajorVersion = kMajor;
  lpVersionInformation->dwMinorVersion = kMinor;
  lpVersionInformation->dwBuildNumber = kBuild;
  lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
  memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
  strcpy(lpVersionInformation->szCSDVersion, "Service Pack 3");
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation);
    ex->wServicePackMajor = 3;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) try {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = {};
  // One byte is held back from gethostname and the array starts zeroed, so the name is terminated
  // even when it was cut.
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) strcpy(host, "localhost");
  std::string name(host);
  // Only the part before the first dot is kept, so "pc1.lan" is reported as "PC1".
  name = name.substr(0, name.find('.'));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  for (auto& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  name = Utf8ToSjisLossy(name);
  // On failure the count includes the terminator, on success it does not: for "PC1", 4 and 3.
  if (!lpBuffer || *nSize <= name.size()) {
    *nSize = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  memcpy(lpBuffer, name.c_str(), name.size() + 1);
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) try {
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  {
    std::vector<char> buf(16384);
    struct passwd pw, *result = nullptr;
    // The strings in pw lie in buf, so the name is copied out before the block ends. If there is
    // no entry, USER is tried, then a fixed name.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_name)
      name = result->pw_name;
  }
  if (name.empty() && !EnvGet("USER", name)) name = "user";
  name = Utf8ToSjisLossy(name);
  // Unlike GetComputerNameA, the count includes the terminator on success too: "bob" gives 4
  // either way.
  if (!lpBuffer || *pcbBuffer <= name.size()) {
    *pcbBuffer = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(lpBuffer, name.c_str(), name.size() + 1);
  *pcbBuffer = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) try {
  if (!lpSystemInfo) return;
  // Fields not assigned below stay zero, such as the processor type on an unknown architecture.
  memset(lpSystemInfo, 0, sizeof *lpSystemInfo);
#if defined(__x86_64__)
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  lpSystemInfo->dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__aarch64__)
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
  lpSystemInfo->dwProcessorType = 0;
#elif defined(__i386__)
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  lpSystemInfo->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#else
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
  long page = sysconf(_SC_PAGESIZE);
  lpSystemInfo->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
  lpSystemInfo->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFFFFFEFFFF));
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  DWORD n = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
  lpSystemInfo->dwNumberOfProcessors = n;
  // One bit per processor, so 4 give 0xF. From 64 on all bits are set directly, since shifting a
  // 64-bit value by its full width is undefined.
  lpSystemInfo->dwActiveProcessorMask = n >= 64 ? ~DWORD_PTR(0) : ((DWORD_PTR(1) << n) - 1);
  lpSystemInfo->dwAllocationGranularity = 65536;
  lpSystemInfo->wProcessorLevel = 6;
  lpSystemInfo->wProcessorRevision = 0;
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API LCID GetUserDefaultLCID(void) { return 0x0411; }
// 0x0411 is Japanese: primary language 0x11 with sublanguage 1 above its ten bits. It equals the
// language that LanguageRank prefers for neutral requests, so the two should change together.
PF_EXTERN_C PF_API LCID GetSystemDefaultLCID(void) { return 0x0411; }
PF_EXTERN_C PF_API LANGID GetUserDefaultLangID(void) { return 0x0411; }
PF_EXTERN_C PF_API LANGID GetSystemDefaultLangID(void) { return 0x0411; }
