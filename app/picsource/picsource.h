// The image source: opens pictures from local files and URLs, tells their image type, counts
// the images of a container and reads one as a plain picture. Containers are plain image
// files (through the format router), icon, cursor and animated-cursor files, icon libraries
// and the icons of programs (through iconcodec, found by name), albums (through thumbgrid,
// found by name), AVI, QuickTime, PICT, Photoshop and MPEG files (through the movie libraries
// the router loads). Icons and cursors come composed over a background colour.
//
// URLs: with an internet handle open, "http:", "https:" and "ftp:" names (any case) are
// canonicalised without decoding their escapes and downloaded whole; a name holding a control
// byte, raw or as a %XX escape, is refused (ERROR_INTERNET_INVALID_URL). "file:" names are
// local paths in the RFC 8089 forms file:///C:/..., file:/C:/..., file:C:/... and
// file://localhost/C:/... (escapes decoded, a two-byte character never split); another host,
// a path that is not absolute on a drive, or a decoded byte below 0x20 gives null
// (ERROR_INVALID_NAME). The internet handle and the open-URL flags are guarded: closing or
// replacing the handle waits for opens that use it.
//
// The process mutex of the application core is taken around the opening, closing and reading
// of types 100-103 and every GIF read; it is released only when the wait obtained it (a wait
// that times out goes on without it).
#pragma once

#include <windows.h>

#include "basekit.h"
#include "formatrouter.h"

#define FILETYPE_MODE_CONTENT 0    // the extension only for the trusted types, else contents
#define FILETYPE_MODE_EXTENSION 1  // the extension; Photo CD files told apart by contents
#define FILETYPE_MODE_NAME 2       // the extension alone
// The open-URL flags at start: INTERNET_FLAG_RELOAD | INTERNET_FLAG_RAW_DATA.
#define PICSOURCE_OPENURL_DEFAULT 0xC0000000u

PF_BEGIN_DECLS
// ---- Opening ------------------------------------------------------------------------------------
// Closes any internet handle, then opens one with these arguments: 1 when open, else 0.
int kqImage_InternetOpen(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                         DWORD flags);
// 1 when none was open, else the result of closing it.
int kqImage_InternetClose(void);
// Stores the flags for the next URL opens and returns the previous ones.
DWORD kqImage_SetOpenUrlParams(DWORD flags, int ignored);
// A URL or a local file (the arguments after the name are CreateFileA's, for local files) as
// a memory file, or null with the last error set.
MemFile* kqImage_CreateFile(LPCSTR name, DWORD access, DWORD shareMode,
                            LPSECURITY_ATTRIBUTES security, DWORD creation,
                            DWORD flagsAndAttributes, HANDLE templateFile);
// Frees the memory file and closes its source: the result of closing.
int kqImage_CloseHandle(MemFile* file);
// The source of a type: an AVI file (100), a movie of quicktimecodec (101-103), a module
// loaded as data (200, 201; a 16-bit icon library of that name gives a memory file and type
// 44 when typeOut is given) or a memory file. 1 opened, -1 failed (error out set), 0 for a
// null name or handle out, type 0, or a quicktimecodec without "QT_OpenMovie".
int kqImage_ReadOpen(LPCSTR name, int type, int* typeOut, void** handle, int* error);
int kqImage_ReadOpenInternal(LPCSTR name, int type, int* typeOut, void** handle, int* error);
// 1 closed, -1 failed, 0 for a quicktimecodec without "QT_CloseMovie".
int kqImage_Close(void* handle, int type);
int kqImage_CloseInternal(void* handle, int type);

// ---- Types, counts and reading ------------------------------------------------------------------
// The image type (FILETYPE_MODE_*); 0 none, -1 when the file cannot be opened or read. With a
// date, the picture's date (Exif for JPEG, else the file's last write, local time).
int kqImage_GetFileType(LPCSTR name, MemFile* file, int mode, SYSTEMTIME* date);
// The number of images of type `type` in a source opened as containerType (0: as type).
int kqImage_GetCount(void* source, int type, int containerType);
// Reads image n: > 0 done, 0 nothing read, -1 failed; the outs are null unless a picture
// came. The window is not used.
int kqImage_ReadFile(HWND window, int type, int containerType, void* source, int n, int flags,
                     DibResolution* resolution, FileParam* param, COLORREF background,
                     BITMAPINFOHEADER** header, BYTE** bits);
// As kqImage_ReadFile with a position hint: *depth positions valid in positions[] (in/out);
// for movies depth >= 1 asks for positions[0], a percentage in 16.16 fixed point, clamped to
// the first and last frame.
int kqImage_ReadFileEx(HWND window, int type, int containerType, void* source, int n, int* depth,
                       int* positions, int flags, DibResolution* resolution, FileParam* param,
                       COLORREF background, BITMAPINFOHEADER** header, BYTE** bits);
// kqImage_ReadFileEx without the process mutex.
int kqImage_ReadFileInternal(HWND window, int type, int containerType, void* source, int n,
                             int* depth, int* positions, int flags, DibResolution* resolution,
                             FileParam* param, COLORREF background, BITMAPINFOHEADER** header,
                             BYTE** bits);
PF_END_DECLS
