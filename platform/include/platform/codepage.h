// Code pages and the ANSI text helpers: Shift-JIS (code page 932, the suite's ANSI and OEM
// code page) and UTF-8 to and from UTF-16, DBCS-aware character walking, case folding and
// the wsprintf formatter.
//
// The CP932 table is the one glibc's CP932 (WINDOWS-31J) converter gives; where several
// Shift-JIS codes decode to one character, encoding writes the lowest code outside the
// NEC-selected IBM extension rows (leads 0xED/0xEE). Case folding is ASCII only and never
// touches the trail byte of a double-byte character.
#pragma once

#include <stdarg.h>

#include "platform/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define MAX_DEFAULTCHAR 2
#define MAX_LEADBYTES 12

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;
static_assert(sizeof(CPINFO) == 20, "CPINFO is 20 bytes");

PF_BEGIN_DECLS
// Multi-byte text to UTF-16 for CP_ACP/CP_OEMCP/CP_THREAD_ACP/932 (Shift-JIS) and CP_UTF8.
// cbMultiByte -1 converts up to and including the NUL; cchWideChar 0 asks for the size.
// Invalid input becomes U+30FB (932) or U+FFFD (UTF-8) unless MB_ERR_INVALID_CHARS is given
// (then ERROR_NO_UNICODE_TRANSLATION). Other code pages fail with ERROR_INVALID_PARAMETER.
PF_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
// UTF-16 to Shift-JIS or UTF-8, with the same buffer rules. Unmappable characters become
// lpDefaultChar (else '?') and set *lpUsedDefaultChar; no best-fit mappings are applied.
// For CP_UTF8 both default-char arguments must be null; WC_ERR_INVALID_CHARS rejects lone
// surrogates, which otherwise become U+FFFD.
PF_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar);
PF_API UINT GetACP(void);    // always 932 (Shift-JIS), whatever the Linux locale
PF_API UINT GetOEMCP(void);  // always 932
// Code page facts: 932 (and the ACP/OEM aliases) has MaxCharSize 2, default '?' and the lead
// ranges 0x81-0x9F, 0xE0-0xFC; CP_UTF8 has MaxCharSize 4. Others: ERROR_INVALID_PARAMETER.
PF_API BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
PF_API BOOL IsValidCodePage(UINT CodePage);  // TRUE for 932 and 65001 only
PF_API BOOL IsDBCSLeadByte(BYTE TestChar);   // Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC)
// As IsDBCSLeadByte for 932 and its aliases; FALSE for UTF-8 and unknown code pages.
PF_API BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);

// Next character: two bytes for a lead byte followed by a non-NUL byte; stays on the NUL.
PF_API LPSTR CharNextA(LPCSTR lpsz);
// Start of the character before lpszCurrent, found by walking from lpszStart so that a
// trail byte (0x40-0x7E, 0x5C included) is never taken for a character; never before
// lpszStart.
PF_API LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
// CharNextA/CharPrevA for a code page (0 = CP_ACP; for UTF-8 they step one byte); the flags
// are ignored.
PF_API LPSTR CharNextExA(WORD CodePage, LPCSTR lpCurrentChar, DWORD dwFlags);
PF_API LPSTR CharPrevExA(WORD CodePage, LPCSTR lpStart, LPCSTR lpCurrentChar, DWORD dwFlags);
// Upper-cases a string in place (or one character passed in the low word of the pointer,
// then returned the same way). ASCII letters only; double-byte characters are left alone.
PF_API LPSTR CharUpperA(LPSTR lpsz);
PF_API LPSTR CharLowerA(LPSTR lpsz);  // as CharUpperA, to lower case
// Folds cchLength bytes in place (ASCII only, DBCS-aware); returns cchLength.
PF_API DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
PF_API DWORD CharLowerBuffA(LPSTR lpsz, DWORD cchLength);  // as CharUpperBuffA, to lower case
// Character classes for code page 932: ASCII letters and the half-width katakana
// (0xA6-0xDF) are alphabetic; only ASCII letters have a case.
PF_API BOOL IsCharAlphaA(CHAR ch);
PF_API BOOL IsCharAlphaNumericA(CHAR ch);  // alphabetic or an ASCII digit
PF_API BOOL IsCharUpperA(CHAR ch);         // ASCII A-Z
PF_API BOOL IsCharLowerA(CHAR ch);         // ASCII a-z

PF_API int lstrlenA(LPCSTR lpString);  // length in bytes; 0 for a null pointer
// Copies with the terminating NUL; returns lpString1, or null when either pointer is null.
PF_API LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// Copies at most iMaxLength-1 bytes and always terminates (when iMaxLength > 0). Like the
// original it counts bytes and may cut a double-byte character at the end.
PF_API LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
PF_API LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2);  // appends; null on null pointers
// Compares as the original orders ASCII: letters case-insensitively first, then a lower-case
// letter before its upper-case form; other bytes (and double-byte characters) by value.
// Returns -1, 0 or 1; a null pointer sorts before any string.
PF_API int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
// Case-insensitive compare with ASCII folding only (to lower case, as the platform orders
// '_' before letters), never inside a double-byte character. Returns -1, 0 or 1.
PF_API int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// The platform's formatter: %d %i %u %x %X %c %s %% (and %S/%C for wide arguments) with the
// flags '-', '0', '#', a width, a precision and the 'l'/'h' size prefixes ('l' is 32 bits).
// '*' widths and floating point are not supported (as on the original). Output stops at
// 1023 bytes plus the NUL; returns the bytes written without the NUL. %s of null prints
// "(null)".
PF_API int wvsprintfA(LPSTR lpOutput, LPCSTR lpFmt, va_list arglist);
PF_API int wsprintfA(LPSTR lpOutput, LPCSTR lpFmt, ...);  // as wvsprintfA
PF_END_DECLS

// The ANSI names without their suffix, as the suite writes them.
#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
#define CharNext CharNextA
#define CharPrev CharPrevA
#define CharUpper CharUpperA
#define CharLower CharLowerA
#define CharUpperBuff CharUpperBuffA
#define CharLowerBuff CharLowerBuffA
#define IsCharAlpha IsCharAlphaA
#define IsCharAlphaNumeric IsCharAlphaNumericA
#define IsCharUpper IsCharUpperA
#define IsCharLower IsCharLowerA
