// Environment variables, the command line, the system's version and identity.
//
// The layer reports one fixed system: Windows NT 5.1 build 2600, Service Pack 3 (Windows XP),
// platform VER_PLATFORM_WIN32_NT, a workstation, with the Japanese locale (LCID and LANGID
// 0x0411) and code page 932.
#pragma once

#include "platform/types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003
#define VER_SUITE_SINGLEUSERTS 0x00000100

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SORT_DEFAULT 0x0
#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
#define PRIMARYLANGID(lgid) ((WORD)(lgid)&0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;
typedef OSVERSIONINFOEXA OSVERSIONINFOEX;

typedef struct _SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

#ifdef __cplusplus
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is 148 bytes");
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "OSVERSIONINFOEXA is 156 bytes");
static_assert(sizeof(SYSTEM_INFO) == 48, "SYSTEM_INFO is 48 bytes on a 64-bit build");
#endif

// Error modes: kept and answered (the previous mode), with no effect on the layer.
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000

PF_BEGIN_DECLS
PF_API UINT SetErrorMode(UINT uMode);
// Copies the variable's value (Shift-JIS; the process environment holds UTF-8) and returns
// its length; when nSize is too small, returns the size needed including the terminator and
// leaves the buffer alone. Names compare without regard to ASCII case, as on the platform
// (an exact match wins). 0 with ERROR_ENVVAR_NOT_FOUND when not set (also for "" and names
// with '='); 0 with NO_ERROR for an empty value.
PF_API DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
// Sets (as UTF-8) or, with a null value, removes a variable of this process; an existing
// variable whose name differs only in case is the one replaced. FALSE with
// ERROR_INVALID_PARAMETER for an empty name or one containing '='; removing a variable that
// is not set gives FALSE with ERROR_ENVVAR_NOT_FOUND.
PF_API BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
// Replaces each %NAME% by the variable's value; a reference to a variable that is not set,
// and a lone '%', stay as written. Returns the size of the result including the terminator;
// nothing is written when nSize is smaller than that.
PF_API DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
// The process's arguments (from /proc/self/cmdline, converted to Shift-JIS) joined into one
// line by the platform's quoting rules: empty arguments and those with spaces or tabs are
// quoted (trailing backslashes doubled), quotes are escaped as \" with the backslashes
// before them doubled, so the platform's argument splitting gives the arguments back. The
// program's first argument comes first, as given. Linux paths among the arguments are left as
// they are. The same read-only string for the whole process.
PF_API LPSTR GetCommandLineA(void);
// 0x0A280105: version 5.1 in the low word, build 2600 in the high word, the high bit clear
// (an NT system).
PF_API DWORD GetVersion(void);
// Windows NT 5.1 build 2600 "Service Pack 3"; accepts OSVERSIONINFOA (148) and, with the
// service pack, suite mask VER_SUITE_SINGLEUSERTS and product VER_NT_WORKSTATION,
// OSVERSIONINFOEXA (156). Any other dwOSVersionInfoSize fails with ERROR_INSUFFICIENT_BUFFER.
PF_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
// The host name up to its first '.', in upper case and cut to MAX_COMPUTERNAME_LENGTH, as the
// platform's NetBIOS names are. *nSize: buffer size in, length out; a short buffer gives
// FALSE with ERROR_BUFFER_OVERFLOW and the size needed (with the terminator) in *nSize.
PF_API BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// The login name of the process's user (Shift-JIS). *pcbBuffer: buffer size in, length
// including the terminator out; a short buffer gives FALSE with ERROR_INSUFFICIENT_BUFFER and
// the size needed in *pcbBuffer.
PF_API BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
// This machine's processor count, page size (4096 on common machines), allocation
// granularity 65536 and the 64-bit user address range; the architecture is the real one
// (PROCESSOR_ARCHITECTURE_AMD64 on x86-64).
PF_API void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
PF_API LCID GetUserDefaultLCID(void);        // 0x0411, Japanese, whatever the Linux locale
PF_API LCID GetSystemDefaultLCID(void);      // 0x0411
PF_API LANGID GetUserDefaultLangID(void);    // 0x0411
PF_API LANGID GetSystemDefaultLangID(void);  // 0x0411
PF_END_DECLS
