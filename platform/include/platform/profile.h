// Ini files ("profiles"): the private-profile family and the win.ini forms.
//
// Files are Shift-JIS text and stay byte for byte as they are, except the lines a write
// changes. A file name without a folder is in the Windows folder (the layer's per-user
// <data>/Windows); a null file name is win.ini there. Section and key names compare
// case-insensitively (ASCII letters, never inside a double-byte character); keys and values
// are trimmed of blanks; a value in matching single or double quotes loses them; lines
// starting with ';' are comments. A file is parsed again only when it has changed (another
// file, size or time; for a change within the file system's timestamp steps, other bytes),
// and each write replaces it atomically (temporary file + rename), keeping every other line in
// place; a write whose file another writer (of any process) replaced meanwhile reads and edits
// again, so that no write loses another's keys, and no write waits long for another program,
// also not for a stopped one (a lock held only around the check and the rename, broken when
// its holder stalls). New files get
// CRLF line ends; an existing file keeps the line end of its first line. When a section or key
// appears twice, the first one counts; deleting a section removes every copy of it.
//
// Returned sizes: a string is copied NUL-terminated and the length without the NUL is
// returned, size - 1 when it was cut. A list (names, a section's entries) is copied as strings
// each ended by a NUL plus one more NUL; when it does not fit it is cut, ends with two NULs and
// size - 2 is returned. A missing file, section or key sets ERROR_FILE_NOT_FOUND, a cut result
// ERROR_MORE_DATA. Writing all-null arguments (the cache flush) does nothing and succeeds.
//
// Differences from the original platform: writes that would change the file's structure
// (a section name with ']' or ending in a lone lead byte, a key with '=' or starting with ';'
// or '[', any line break in a name or value) are refused with ERROR_INVALID_PARAMETER instead of
// corrupting the file; files larger than 32 MiB are not read (defaults are returned, writes fail);
// a write that other writers keep changing its file under 1,000 times over fails with
// ERROR_TIMEOUT.
#pragma once

#include "platform/types.h"

PF_BEGIN_DECLS
// Value (quotes stripped) or the default (trailing blanks cut); null section/key lists names.
PF_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// Value as an integer (sign, decimal or 0x hex); a missing key or empty value gives nDefault.
PF_API UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                  LPCSTR lpFileName);
// Sets a value, creating file and section; null value deletes the key, null key the section.
PF_API BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                       LPCSTR lpFileName);
// The section's entries as a list of "key=value" strings (comments left out).
PF_API DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                       LPCSTR lpFileName);
// Replaces the section's lines by the list (created if missing); a null list deletes it.
PF_API BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
// The section names as a list (as GetPrivateProfileStringA with a null section).
PF_API DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
// Reads hex bytes + checksum back; wrong length or checksum fails (ERROR_INVALID_DATA).
PF_API BOOL GetPrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, LPVOID lpStruct,
                                     UINT uSizeStruct, LPCSTR szFile);
// Writes the bytes as upper-case hex plus their additive checksum byte; null deletes the key.
PF_API BOOL WritePrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, LPVOID lpStruct,
                                       UINT uSizeStruct, LPCSTR szFile);
// GetPrivateProfileStringA on win.ini in the Windows folder.
PF_API DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize);
// GetPrivateProfileIntA on win.ini in the Windows folder.
PF_API UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
// WritePrivateProfileStringA on win.ini in the Windows folder.
PF_API BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);
// GetPrivateProfileSectionA on win.ini in the Windows folder.
PF_API DWORD GetProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize);
// WritePrivateProfileSectionA on win.ini in the Windows folder.
PF_API BOOL WriteProfileSectionA(LPCSTR lpAppName, LPCSTR lpString);
// Layer only: the editor of PfEditProfileFile. It gets the file's bytes (`exists` FALSE and no
// bytes for a missing file) and answers the new contents in *result and *resultSize, bytes it
// keeps until it is called again or PfEditProfileFile returns; FALSE (with the last error set)
// gives the edit up.
typedef BOOL(CALLBACK* PFPROFILEEDITOR)(LPCVOID data, DWORD size, BOOL exists, LPCVOID* result,
                                        DWORD* resultSize, LPVOID context);
// Layer only: a read-modify-replace of a whole profile file by other means, kept apart from the
// profile writes of every process as theirs are from each other: the file is read, `editor`
// makes the new contents, and they replace the file atomically only if it is still the file
// that was read; else the editor is called again with the newer bytes. Nothing waits long for
// another program, also not for a stopped one. FALSE with the last error when the file could
// not be read or replaced (as PfReplaceFileContents), when the editor gave up, or with
// ERROR_TIMEOUT when other writers changed the file under it 1,000 times over.
PF_API BOOL PfEditProfileFile(LPCSTR lpFileName, PFPROFILEEDITOR editor, LPVOID context);
// Layer only: one section for PfWriteProfileSections: its name and its new lines as for
// WritePrivateProfileSectionA ("key=value" strings, each ended by a NUL, plus one more NUL), or
// a null list to delete the section.
typedef struct PFPROFILESECTION {
  LPCSTR lpAppName;
  LPCSTR lpString;
} PFPROFILESECTION;
// Layer only: WritePrivateProfileSectionA for each of the `count` sections in turn, done in one
// replacement of the file (a writer cut short leaves the old file or the new one whole): the
// file becomes byte for byte what the calls one after the other would make of it, and is left
// as it is when they would not change it. Every section is checked before the file is read; one
// that WritePrivateProfileSectionA refuses fails the whole call with ERROR_INVALID_PARAMETER and
// nothing is written. Other writers are kept apart as for PfEditProfileFile; FALSE with the last
// error as there.
PF_API BOOL PfWriteProfileSections(LPCSTR lpFileName, const PFPROFILESECTION* sections, UINT count);
PF_END_DECLS

#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define WritePrivateProfileString WritePrivateProfileStringA
#define GetPrivateProfileSection GetPrivateProfileSectionA
#define WritePrivateProfileSection WritePrivateProfileSectionA
#define GetPrivateProfileSectionNames GetPrivateProfileSectionNamesA
#define GetPrivateProfileStruct GetPrivateProfileStructA
#define WritePrivateProfileStruct WritePrivateProfileStructA
#define GetProfileString GetProfileStringA
#define GetProfileInt GetProfileIntA
#define WriteProfileString WriteProfileStringA
#define GetProfileSection GetProfileSectionA
#define WriteProfileSection WriteProfileSectionA
