// Ini files ("profiles"): the private-profile family and the win.ini forms.
//
// Files are Shift-JIS text and stay byte for byte as they are, except the lines a write
// changes. A file name without a folder is in the Windows folder (the layer's per-user
// <data>/Windows); a null file name is win.ini there. Section and key names compare
// case-insensitively (ASCII letters, never inside a double-byte character); keys and values
// are trimmed of blanks; a value in matching single or double quotes loses them; lines
// starting with ';' are comments. A file is parsed again only when it has changed (another
// file, size or time; for a change within the file system's timestamp steps, other bytes),
// and each write replaces it atomically (temporary file + rename) under a lock shared by all
// processes of the user (<data>/profile.lock), keeping every other line in place. New files get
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
// a write that cannot have the writers' lock within 5 s (its holder does not go on) fails with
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
// Layer only: takes the writers' lock (the process's threads and the user's other processes)
// until the matching PfUnlockProfiles, for a read-modify-replace of a profile file by other
// means (read whole, edited, put back with PfReplaceFileContents), so that no profile write
// falls between the read and the replacement. Nests on one thread; the thread may call the
// profile functions while it holds the lock. Reads never wait for it. A writer (this function
// and every profile write) waits for it at most 5 seconds, then fails with ERROR_TIMEOUT: a
// holder that no longer runs blocks no writer for good. FALSE: not held, no unlock is due.
PF_API BOOL PfLockProfiles(void);
PF_API void PfUnlockProfiles(void);
PF_END_DECLS

#ifdef __cplusplus
// PfLockProfiles for a scope; held() tells whether it was had.
class PfProfileLock {
 public:
  PfProfileLock() : held_(PfLockProfiles() != FALSE) {}
  ~PfProfileLock() {
    if (held_) PfUnlockProfiles();
  }
  bool held() const { return held_; }
  PfProfileLock(const PfProfileLock&) = delete;
  PfProfileLock& operator=(const PfProfileLock&) = delete;

 private:
  bool held_;
};
#endif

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
