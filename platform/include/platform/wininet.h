// Internet functions (WININET) over libcurl: whole-resource downloads from http, https and ftp
// URLs, read back and sought like a file.
//
// Differences from the original platform:
// - InternetOpenUrlA downloads the whole resource before it returns: the body is kept in
//   memory, then in an unlinked temporary file of the layer's Temp folder once it passes
//   PF_INTERNET_MEMORY_LIMIT, so that InternetSetFilePointer can move anywhere in it. A body
//   over PF_INTERNET_SIZE_LIMIT ends the download (ERROR_FILE_TOO_LARGE).
// - Only http, https and ftp are fetched (ERROR_INTERNET_UNRECOGNIZED_SCHEME for any other
//   scheme); redirects are followed at most PF_INTERNET_MAX_REDIRECTS times and only to those
//   schemes (ERROR_HTTP_REDIRECT_FAILED); server certificates and host names are always
//   checked against the system's certificate store (ERROR_INTERNET_INVALID_CA,
//   ERROR_INTERNET_SEC_CERT_CN_INVALID, ERROR_INTERNET_SEC_CERT_ERRORS); the certificate
//   flags are ignored.
// - Time-outs: PF_INTERNET_CONNECT_SECONDS to connect, PF_INTERNET_STALL_SECONDS without a
//   byte, PF_INTERNET_TOTAL_SECONDS in all (ERROR_INTERNET_TIMEOUT).
// - An HTTP status of 400 or more fails the open: ERROR_FILE_NOT_FOUND for 404 and 410 (and
//   a missing FTP file), ERROR_ACCESS_DENIED for 401 and 403, else
//   ERROR_INTERNET_EXTENDED_ERROR.
// - URLs holding bytes below 0x20 or 0x7F fail with ERROR_INTERNET_INVALID_URL; extra request
//   headers are not supported (ERROR_NOT_SUPPORTED); of the open flags only
//   INTERNET_FLAG_NO_AUTO_REDIRECT has an effect (nothing is cached).
// - Closing a session handle leaves the URL handles opened from it valid; each is closed on
//   its own. Handles are checked: a stale or wrong one fails with ERROR_INVALID_HANDLE.
//
// Where the code is: src/inet/inet.cpp (sessions, downloads, reads) and src/inet/canonical.cpp
// (InternetCanonicalizeUrlA).
#pragma once

#include "platform/types.h"

#define INTERNET_OPEN_TYPE_PRECONFIG 0  // the environment's proxy settings
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_RAW_DATA 0x40000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u

#define ICU_NO_ENCODE 0x20000000u
#define ICU_DECODE 0x10000000u
#define ICU_NO_META 0x08000000u

#define INTERNET_MAX_URL_LENGTH 2084

#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_EXTENDED_ERROR 12003L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037L
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038L
#define ERROR_INTERNET_INVALID_CA 12045L
#define ERROR_INTERNET_SEC_CERT_ERRORS 12055L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_HTTP_REDIRECT_FAILED 12156L
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157L

// The layer's limits.
#define PF_INTERNET_MEMORY_LIMIT (8u << 20)
#define PF_INTERNET_SIZE_LIMIT (256u << 20)
#define PF_INTERNET_MAX_REDIRECTS 10
#define PF_INTERNET_CONNECT_SECONDS 30
#define PF_INTERNET_STALL_SECONDS 30
#define PF_INTERNET_TOTAL_SECONDS 600

PF_BEGIN_DECLS
// A session: the agent text (sent as User-Agent), the access type (INTERNET_OPEN_TYPE_*) and,
// for INTERNET_OPEN_TYPE_PROXY, the proxy and its bypass list (host names separated by ";" or
// spaces). dwFlags is not used. Null with ERROR_INVALID_PARAMETER for another access type, and
// with ERROR_MOD_NOT_FOUND when libcurl (libcurl.so.4, opened with the first session) is
// missing.
PF_API HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy,
                               LPCSTR lpszProxyBypass, DWORD dwFlags);
// Downloads the URL through the session (see above) and returns a handle that reads it from
// its start; null with the last error set.
PF_API HINTERNET InternetOpenUrlA(HINTERNET hInternet, LPCSTR lpszUrl, LPCSTR lpszHeaders,
                                  DWORD dwHeadersLength, DWORD dwFlags, DWORD_PTR dwContext);
// Copies up to dwNumberOfBytesToRead bytes from the handle's position; TRUE with 0 bytes at
// the end.
PF_API BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                             LPDWORD lpdwNumberOfBytesRead);
// Moves the position (FILE_BEGIN, FILE_CURRENT, FILE_END) and returns it; a position before
// the start gives INVALID_SET_FILE_POINTER with ERROR_NEGATIVE_SEEK. lpDistanceToMoveHigh and
// dwContext are not used.
PF_API DWORD InternetSetFilePointer(HINTERNET hFile, LONG lDistanceToMove,
                                    PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod,
                                    DWORD_PTR dwContext);
// "scheme:rest" with the rest's unsafe bytes (below 0x21, 0x7F and above, and
// " < > \ ^ ` { | }) written as %XX and the "." and ".." segments of a hierarchical path
// removed. ICU_NO_ENCODE keeps the bytes, ICU_NO_META the segments, ICU_DECODE turns every %XX
// into its byte and encodes nothing. *lpdwBufferLength: the buffer's size in; the length
// without the terminator on success; with ERROR_INSUFFICIENT_BUFFER the size needed with it.
// ERROR_INTERNET_INVALID_URL for a text without a scheme. Other flags are ignored.
PF_API BOOL InternetCanonicalizeUrlA(LPCSTR lpszUrl, LPSTR lpszBuffer, LPDWORD lpdwBufferLength,
                                     DWORD dwFlags);
// Closes a session or URL handle.
PF_API BOOL InternetCloseHandle(HINTERNET hInternet);
PF_END_DECLS
