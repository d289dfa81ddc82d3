// Integer types, handles, structures and error codes of the desktop platform the suite was
// written for, with the platform's widths and sizes on a 64-bit Linux build.
//
// LONG, DWORD, UINT and BOOL stay 32 bits; WPARAM, LPARAM, LRESULT and the *_PTR types are
// pointer-sized; WCHAR is UTF-16 (char16_t). Handles are opaque values handed out by the
// layer's tables, never pointers to its objects.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define APIENTRY
#define CALLBACK
#define PASCAL
#define CDECL
#define STDMETHODCALLTYPE
#define CONST const

#ifdef __cplusplus
// Gives a single declaration or definition C linkage, so its symbol is unmangled. PF_BEGIN_DECLS
// and PF_END_DECLS do the same for a block and must be paired, since the first opens a brace that
// the second closes.
#define PF_EXTERN_C extern "C"
#define PF_BEGIN_DECLS extern "C" {
#define PF_END_DECLS }
#else
#define PF_EXTERN_C
#define PF_BEGIN_DECLS
#define PF_END_DECLS
#endif

// Keeps the symbol exported from a shared object even when the build hides symbols by default
// (-fvisibility=hidden).
#define PF_API __attribute__((visibility("default")))

typedef void VOID;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef unsigned char BOOLEAN;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef int32_t INT;
typedef uint32_t UINT;
// Built on int32_t rather than long, because long is 8 bytes on 64-bit Linux and would change the
// size of each structure below that holds a LONG.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
// Four bytes wide, unlike the one-byte BOOLEAN, so the two cannot stand in for each other in a
// structure or behind a pointer.
typedef int32_t BOOL;
typedef float FLOAT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
// An L"..." literal does not fit this type, because wchar_t is 4 bytes on Linux. Literals for it
// are written u"...".
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef CHAR* PSTR;
typedef const CHAR* PCSTR;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef INT* LPINT;
typedef UINT* LPUINT;
typedef BOOL* LPBOOL;
typedef void* LPVOID;
typedef void* PVOID;
typedef const void* LPCVOID;

typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// Signed and exactly 32 bits, which SUCCEEDED and FAILED rely on: they test the sign, so the top
// bit of the code marks failure.
typedef LONG HRESULT;
typedef DWORD COLORREF;
typedef DWORD* LPCOLORREF;
typedef WORD ATOM;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD ACCESS_MASK;
typedef DWORD REGSAM;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
// A fallback: <cstddef>, included above, already defines NULL, and that definition then stays in
// force.
#define NULL 0
#endif
#define MAX_PATH 260

// Handles: opaque, distinct types for the kinds the suite keeps apart.
#define PF_DECLARE_HANDLE(name) \
  struct name##__ {             \
    int unused;                 \
  };                            \
  typedef struct name##__* name
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Each use creates its own struct type, so passing an HMENU where an HWND is wanted fails to
// compile. The struct is just a tag; the pointer is a table value and must not be dereferenced.
PF_DECLARE_HANDLE(HWND);
PF_DECLARE_HANDLE(HINSTANCE);
PF_DECLARE_HANDLE(HKEY);
PF_DECLARE_HANDLE(HMENU);
PF_DECLARE_HANDLE(HDC);
PF_DECLARE_HANDLE(HGLRC);
PF_DECLARE_HANDLE(HBITMAP);
PF_DECLARE_HANDLE(HBRUSH);
PF_DECLARE_HANDLE(HPEN);
PF_DECLARE_HANDLE(HFONT);
PF_DECLARE_HANDLE(HPALETTE);
PF_DECLARE_HANDLE(HRGN);
PF_DECLARE_HANDLE(HICON);
PF_DECLARE_HANDLE(HACCEL);
PF_DECLARE_HANDLE(HRSRC);
PF_DECLARE_HANDLE(HHOOK);
PF_DECLARE_HANDLE(HDROP);
PF_DECLARE_HANDLE(HMONITOR);
PF_DECLARE_HANDLE(HIMAGELIST);
PF_DECLARE_HANDLE(HTREEITEM);
PF_DECLARE_HANDLE(HPROPSHEETPAGE);
typedef HINSTANCE HMODULE;
// The same type as HICON, so the compiler cannot tell cursors from icons and functions cannot be
// overloaded on the two.
typedef HICON HCURSOR;
// Untyped so that bitmap, brush, pen and font handles convert to it without a cast; in C++ the way
// back needs one.
typedef void* HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HGLOBAL;
typedef void* HINTERNET;
typedef HKEY* PHKEY;

// Goes through LONG_PTR so that all 64 bits are set. It is not null, so a null test does not catch
// it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define MAKEWORD(a, b) \
  ((WORD)(((BYTE)((DWORD_PTR)(a)&0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b)&0xff))) << 8))
// The high half is shifted as a DWORD, which keeps a set top bit from overflowing a signed int.
// The result is signed: MAKELONG(1, 0x8000) has the bits 0x80000001 and is negative.
#define MAKELONG(a, b) \
  ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
// Takes bits 16 to 31, not the upper half of a 64-bit value; anything above bit 31 is dropped.
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w)&0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// The DWORD step stops sign extension into the upper 32 bits. MAKELPARAM(5, -1) gives
// 0x00000000FFFF0005; widening the negative LONG directly would give 0xFFFFFFFFFFFF0005.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// The cast to short restores the sign of a coordinate left of or above the origin: a low word of
// 0xFFFF yields -1, where LOWORD alone would yield 65535.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// Red is the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. Each component is cut to a byte, so
// 256 becomes 0 rather than saturating.
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The WORD cast drops blue before the shift: 0x332211 becomes 0x2211, then 0x22.
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// Carries a 16-bit id in the pointer's value. The result points to no string, so code that takes a
// name must test IS_INTRESOURCE before reading through it.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// True when nothing is set above bit 15, which also holds for a null pointer.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// Success is any value that is not negative, so S_FALSE (1) passes too. Compare with S_OK where
// the difference matters.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define UNREFERENCED_PARAMETER(p) ((void)(p))

typedef struct tagRECT {
  LONG left, top, right, bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT {
  LONG x, y;
} POINT, *PPOINT, *LPPOINT;
typedef struct tagSIZE {
  LONG cx, cy;
} SIZE, *PSIZE, *LPSIZE;
typedef struct tagPOINTS {
  SHORT x, y;
} POINTS;

// Two 32-bit halves laid over one 64-bit value, low half first, which matches little-endian
// memory. QuadPart 0x100000002 reads as LowPart 2 and HighPart 1. The halves can be reached
// directly or through u; both name the same bytes.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    // Unsigned here, whereas LARGE_INTEGER's HighPart carries the sign.
    DWORD HighPart;
  } u;
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// The first three fields are integers in host byte order and Data4 is plain bytes, so on a
// little-endian machine the bytes in memory do not follow the order of the printed form. IID and
// CLSID are the same type.
typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, IID, CLSID;

// Aligned to 4 bytes, not 8, so join the halves through ULARGE_INTEGER instead of casting the
// pointer to a 64-bit type.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
typedef struct _SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED {
  ULONG_PTR Internal, InternalHigh;
  // The two halves of a 64-bit file position: 0x180000000 is Offset 0x80000000 with OffsetHigh 1.
  DWORD Offset, OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// Bitmaps and palettes: the layouts stored in files, byte for byte.
#pragma pack(push, 1)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  // Sits at offset 2, which is why the structure is packed. Natural alignment would put two bytes
  // of padding before it and make the header 16 bytes instead of 14.
  DWORD bfSize;
  WORD bfReserved1, bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  // A positive biHeight means rows stored bottom-up, a negative one top-down, so take the absolute
  // value before computing sizes. In an icon picture it covers image and mask: 64 for a 32 x 32
  // icon.
  LONG biWidth, biHeight;
  WORD biPlanes, biBitCount;
  DWORD biCompression, biSizeImage;
  LONG biXPelsPerMeter, biYPelsPerMeter;
  DWORD biClrUsed, biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;
typedef struct tagBITMAPCOREHEADER {
  // The size field comes first in both header kinds and tells them apart: 12 here, 40 for
  // BITMAPINFOHEADER.
  DWORD bcSize;
  WORD bcWidth, bcHeight, bcPlanes, bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER, *PBITMAPCOREHEADER;
typedef struct tagRGBQUAD {
  // Blue comes first, the reverse of COLORREF and PALETTEENTRY, so converting means swapping red
  // and blue, not copying the four bytes.
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD, *LPRGBQUAD;
typedef struct tagRGBTRIPLE {
  BYTE rgbtBlue, rgbtGreen, rgbtRed;
} RGBTRIPLE, *LPRGBTRIPLE;
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Declared with one entry but stands for a table of variable length. With 256 colours the block
  // takes 40 + 256 * 4 = 1064 bytes, so sizeof(BITMAPINFO) is too small to allocate.
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;
typedef struct tagBITMAPCOREINFO {
  BITMAPCOREHEADER bmciHeader;
  RGBTRIPLE bmciColors[1];
} BITMAPCOREINFO, *LPBITMAPCOREINFO;
typedef struct tagPALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;
typedef struct tagLOGPALETTE {
  WORD palVersion, palNumEntries;
  // First of palNumEntries entries. The 8 bytes of sizeof(LOGPALETTE) already include one, so 256
  // entries need 4 + 256 * 4 = 1028 bytes.
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define BI_JPEG 4
#define BI_PNG 5

// These checks stop the build if a type or packing change alters a layout that files or callers
// depend on.
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(BITMAPCOREHEADER) == 12, "BITMAPCOREHEADER is 12 bytes");
static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3, "colour entries");
static_assert(sizeof(PALETTEENTRY) == 4 && sizeof(LOGPALETTE) == 8, "palette layouts");
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8, "geometry records");
static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16, "time records");
static_assert(sizeof(GUID) == 16, "GUID");
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WPARAM) == sizeof(void*), "widths");

// Error codes (GetLastError) with the platform's values.
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INTERNAL_ERROR 1359L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_ACCESS 12L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_DRIVE 15L
#define ERROR_CURRENT_DIRECTORY 16L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_NOT_READY 21L
#define ERROR_SEEK 25L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_CANNOT_MAKE 82L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_OPEN_FAILED 110L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_SEM_TIMEOUT 121L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define WAIT_TIMEOUT 258L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_DIRECTORY 267L
#define ERROR_NOT_OWNER 288L
#define ERROR_PARTIAL_COPY 299L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_ARITHMETIC_OVERFLOW 534L
#define ERROR_ABANDONED_WAIT_0 735L
#define ERROR_CANT_RESOLVE_FILENAME 1921L
#define ERROR_NOACCESS 998L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_FILE_INVALID 1006L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_NO_ASSOCIATION 1155L
#define ERROR_CANCELLED 1223L
#define ERROR_RETRY 1237L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#define ERROR_INVALID_ACCEL_HANDLE 1403L
#define ERROR_INVALID_HOOK_HANDLE 1404L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_NOT_ALL_ASSIGNED 1300L
#define ERROR_TIMEOUT 1460L
#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_PRINT_CANCELLED 63L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_INVALID_PIXEL_FORMAT 2000L

#define S_OK ((HRESULT)0L)
#define S_FALSE ((HRESULT)1L)
// The cast matters: with a 64-bit long, 0x80004001L is the positive number 2147500033, and only as
// a 32-bit HRESULT does it become negative and count as a failure.
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
// This and the next three codes hold a Win32 error in the low 16 bits under 0x8007: 5 is
// ERROR_ACCESS_DENIED, and 0x57 is 87, ERROR_INVALID_PARAMETER.
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)

PF_BEGIN_DECLS
PF_API DWORD GetLastError(void);            // per-thread last error, as on the platform
// Called inside the catch handlers of PF_BOUNDARY and PF_BOUNDARY_VOID, so it must not throw
// itself: an exception from there would leave the exported function. PF_BOUNDARY_STATUS does not
// touch the last error.
PF_API void SetLastError(DWORD dwErrCode);  // sets the calling thread's last error
PF_END_DECLS

// ---- the C boundary ---------------------------------------------------------------------------
// No C++ exception crosses an exported C function. An exported definition that can throw (it
// allocates, or calls C++ that does) is a function-try-block ended by one of these:
//
//     PF_EXTERN_C PF_API BOOL Foo(LPCSTR name) try {
//       ...
//     } PF_BOUNDARY(FALSE)
//
// PF_BOUNDARY(failure): an allocation failure sets ERROR_NOT_ENOUGH_MEMORY, anything else
// ERROR_INTERNAL_ERROR, and the function returns its failure result.
// PF_BOUNDARY_VOID: the same for a function without a result.
// PF_BOUNDARY_STATUS(oom, other): for functions that return their error (registry, COM).
#ifdef __cplusplus
#include <new>
#define PF_BOUNDARY(failure)               \
  catch (const std::bad_alloc&) {          \
    SetLastError(ERROR_NOT_ENOUGH_MEMORY); \
    return failure;                        \
  }                                        \
  catch (...) {                            \
    SetLastError(ERROR_INTERNAL_ERROR);    \
    return failure;                        \
  }
#define PF_BOUNDARY_VOID                   \
  catch (const std::bad_alloc&) {          \
    SetLastError(ERROR_NOT_ENOUGH_MEMORY); \
  }                                        \
  catch (...) {                            \
    SetLastError(ERROR_INTERNAL_ERROR);    \
  }
#define PF_BOUNDARY_STATUS(oom, other) \
  catch (const std::bad_alloc&) {      \
    return oom;                        \
  }                                    \
  catch (...) {                        \
    return other;                      \
  }
#endif
