// Files, folders and file times.
//
// Paths are the suite's: Shift-JIS, drive letters, '\' or '/' (see layer.h for the drive
// table; C: is the Linux root). Names are UTF-8 on disk. An open that misses the exact name
// takes a case-insensitive match in its folder. Share modes are honoured between all handles
// of the processes using this layer (open-file-description locks on reserved bytes far past
// any data; other Linux programs are not held back). Attributes map onto Linux as: read-only =
// no write permission bits; directory; hidden = a name starting with '.'; every other file
// reports FILE_ATTRIBUTE_ARCHIVE. Times are FILETIMEs (100 ns since 1601-01-01 UTC).
//
// Where the code is (src/kernel/): files.cpp opening, reading, writing and folders; find.cpp
// finding; filetime.cpp file times and attributes; replace.cpp atomic replacement (from bytes
// in memory or written in pieces).
#pragma once

#include "platform/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000L
#define FILE_READ_DATA 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800
#define FILE_ATTRIBUTE_OFFLINE 0x00001000
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

#define ERROR_NOT_LOCKED 158L

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "WIN32_FIND_DATAA is 320 bytes");

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36, "WIN32_FILE_ATTRIBUTE_DATA is 36 bytes");

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52, "BY_HANDLE_FILE_INFORMATION is 52 bytes");

typedef enum _GET_FILEEX_INFO_LEVELS {
  GetFileExInfoStandard,
  GetFileExMaxInfoLevel
} GET_FILEEX_INFO_LEVELS;

// The 16-bit file functions' handle and their open modes.
typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040

PF_BEGIN_DECLS
// ---- handles ------------------------------------------------------------------------------
// Opens or creates a file (or, with FILE_FLAG_BACKUP_SEMANTICS, a folder). The dispositions
// set ERROR_ALREADY_EXISTS on success over an existing file (CREATE_ALWAYS, OPEN_ALWAYS) as on
// the platform; share conflicts fail with ERROR_SHARING_VIOLATION before anything is
// truncated (two opens racing in two processes may both fail, never both succeed).
// FILE_ATTRIBUTE_READONLY on a new file clears its write bits; other attributes, overlapped and
// caching flags are ignored; the template is not used.
PF_API HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reads synchronously; with an OVERLAPPED it reads at its offset (and moves the file pointer
// past the data); its event is not signalled. TRUE with 0 bytes at the end of the file.
PF_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
// Writes synchronously, as ReadFile. Regions locked by another handle of this process fail
// with ERROR_LOCK_VIOLATION (for ReadFile too); locks of other processes are not enforced.
PF_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// Moves the file pointer. Without lpDistanceToMoveHigh the distance is a signed 32-bit value
// and a position beyond 4 GiB - 2 fails; INVALID_SET_FILE_POINTER with GetLastError() ==
// NO_ERROR is a valid low part. A negative position fails with ERROR_NEGATIVE_SEEK.
PF_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod);
// The 64-bit form of SetFilePointer.
PF_API BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                             PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
// Size of an open file: the low part, the high part in *lpFileSizeHigh when given.
PF_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
PF_API BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);  // 64-bit size
PF_API BOOL SetEndOfFile(HANDLE hFile);      // truncates or extends at the file pointer
PF_API BOOL FlushFileBuffers(HANDLE hFile);  // fsync; needs write access as on the platform
// FILE_TYPE_DISK for files and folders, FILE_TYPE_CHAR for devices, FILE_TYPE_PIPE for FIFOs.
PF_API DWORD GetFileType(HANDLE hFile);
// Old runtimes' handle limit: there is none here; answers uNumber.
PF_API UINT SetHandleCount(UINT uNumber);
// Attributes, times, size and link count of an open file; the volume serial number is the low
// 32 bits of the Linux device number and the file index is the inode number.
PF_API BOOL GetFileInformationByHandle(HANDLE hFile,
                                       LPBY_HANDLE_FILE_INFORMATION lpFileInformation);
// Layer only: what tells whether the bytes of a regular file that a handle of CreateFileA has
// open changed, from one look at the file: its device and file number, size, write time and
// the time of the last change of its status or contents (Linux's change time, which no write
// can set back, unlike the write time), the times in nanoseconds since 1970. FALSE for what is
// not a regular file (ERROR_INVALID_FUNCTION).
typedef struct PFFILESTAMP {
  ULONGLONG device, index, size, written, changed;
} PFFILESTAMP;
PF_API BOOL PfGetFileStamp(HANDLE hFile, PFFILESTAMP* stamp);
// Exclusive byte-range locks between handles of this process, and also taken as Linux
// open-file-description locks (shared ones for a read-only handle) against other processes.
PF_API BOOL LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                     DWORD nNumberOfBytesToLockLow, DWORD nNumberOfBytesToLockHigh);
// Releases exactly a region locked through the same handle, else ERROR_NOT_LOCKED.
PF_API BOOL UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                       DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh);

// ---- times ------------------------------------------------------------------------------
// Creation time is the Linux birth time where the file system keeps one, else the last
// write time.
PF_API BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime);
// Sets access and write times (null or zero leaves one unchanged); the creation time cannot
// be set on Linux and is ignored. Needs write access to the handle.
PF_API BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime,
                        const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime);
// Calendar fields of a FILETIME (proleptic Gregorian); values above 0x7FFFFFFFFFFFFFFF fail.
PF_API BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// Fails (ERROR_INVALID_PARAMETER) on fields out of range; wDayOfWeek is ignored.
PF_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// UTC to local with the zone offset in force now (not at that date), as the platform does.
PF_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
PF_API BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime,
                                    LPFILETIME lpFileTime);  // inverse
PF_API void GetSystemTime(LPSYSTEMTIME lpSystemTime);        // now, UTC (or the fixed time)
PF_API void GetLocalTime(LPSYSTEMTIME lpSystemTime);         // now in the Linux local zone (TZ)
PF_API void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);                 // now, UTC
PF_API LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);  // -1/0/1
// FAT date and time of a FILETIME taken as is (callers convert to local first); years
// 1980-2107, seconds rounded down to even.
PF_API BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, LPWORD lpFatDate, LPWORD lpFatTime);
PF_API BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime,
                                  LPFILETIME lpFileTime);  // invalid fields fail
// Layer only: fixes "now" for every time function above (UTC); null restores the clock.
PF_API void PfSetFixedTime(const FILETIME* lpNow);

// ---- attributes, finding ---------------------------------------------------------------
PF_API DWORD GetFileAttributesA(LPCSTR lpFileName);  // see the mapping at the top
// Only FILE_ATTRIBUTE_READONLY has an effect (clears or restores the owner's write bit);
// hidden, system and archive cannot be stored and are ignored.
PF_API BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
// Attributes, times and size by name.
PF_API BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                 LPVOID lpFileInformation);  // GetFileExInfoStandard only
// Starts a search: the last component may hold '*' and '?' (DBCS-aware, ASCII case
// insensitive; "*.*" matches every name, a trailing ".*" also matches no extension, a
// trailing "." matches names without one). "." and ".." are reported in sub-folders, not at
// a drive root. Names come sorted as an NTFS volume gives them. A name that cannot be written
// in Shift-JIS comes as its alias, in cFileName and cAlternateFileName (empty for every other
// name): an 8.3-style name with a Shift-JIS form, stable while the folder keeps its names
// (up to two bytes of the stem's leading characters that convert, '~', five hexadecimal digits
// of a hash of the name, up to three bytes of a converting extension: "写~3FA2C.jpg"). Every
// file function takes the alias for the name (paths resolve it back), GetShortPathNameA and
// GetLongPathNameA answer it, and paths the layer gives out use it.
PF_API HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
PF_API BOOL FindNextFileA(HANDLE hFindFile,
                          LPWIN32_FIND_DATAA lpFindFileData);  // ERROR_NO_MORE_FILES at the end
PF_API BOOL FindClose(HANDLE hFindFile);                       // ends a search

// ---- folders and names ------------------------------------------------------------------
// Creates one folder (mode 0777 less the umask; security attributes are ignored).
PF_API BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// As CreateDirectoryA, the new folder taking the template folder's permission bits; a missing
// template fails as a missing path, a template that is no folder with ERROR_DIRECTORY.
PF_API BOOL CreateDirectoryExA(LPCSTR lpTemplateDirectory, LPCSTR lpNewDirectory,
                               LPSECURITY_ATTRIBUTES lpSecurityAttributes);
PF_API BOOL RemoveDirectoryA(LPCSTR lpPathName);  // empty folders only (ERROR_DIR_NOT_EMPTY)
// Deletes a file; read-only files fail with ERROR_ACCESS_DENIED and files open (here or in
// another process) without FILE_SHARE_DELETE with ERROR_SHARING_VIOLATION.
PF_API BOOL DeleteFileA(LPCSTR lpFileName);
// Layer only: deletes the file `held` has open, by the name `lpFileName`, before `held` is
// closed: the share mode of `held` does not keep it from being deleted, those of every other
// open do (ERROR_SHARING_VIOLATION), and the name is checked to name that file while no other
// rename or delete of it can come between (ERROR_FILE_NOT_FOUND when it names another file or
// none: that one stays). The caller closes `held` afterwards.
PF_API BOOL PfDeleteHeldFile(LPCSTR lpFileName, HANDLE held);
// Copies contents, permission bits (the read-only attribute) and the last write time.
PF_API BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
PF_API BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);  // files cross drives
// Renames; MOVEFILE_REPLACE_EXISTING replaces a file, MOVEFILE_COPY_ALLOWED copies a file to
// another file system and deletes the source. MOVEFILE_DELAY_UNTIL_REBOOT is refused
// (ERROR_INVALID_PARAMETER). A change of case only is a rename.
PF_API BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// Layer only: replaces the whole file atomically with `size` bytes (a temporary beside it,
// synced, renamed over it, the folder synced); the file keeps its mode, a new one gets
// 0666 minus the umask (userFile: pictures, albums) or 0600 (the suite's own files). A name
// that is a symbolic link stays one: the file it names is replaced (a dangling link is
// replaced itself; a loop or a target too long to follow fails). As MoveFileExA, a read-only
// file is refused with ERROR_ACCESS_DENIED and a file open (here or in another process)
// without FILE_SHARE_DELETE with ERROR_SHARING_VIOLATION. A failure leaves the old file as
// it was and sets the last error. The check of the other opens is held through the rename: an
// open that denies deleting the file either refuses the replacement or opens the new file. A
// name this process keeps (GetTempFileNameA) stays kept with the new file.
PF_API BOOL PfReplaceFileContents(LPCSTR path, LPCVOID data, DWORD size, BOOL userFile);
// The writer of PfReplaceFileStream: writes the new contents through `file` (WriteFile, in
// pieces of any size; it may also seek and read back) and answers TRUE, or FALSE with the last
// error set to give the replacement up. It does not close `file`.
typedef BOOL(CALLBACK* PFREPLACEWRITER)(HANDLE file, LPVOID context);
// Layer only: PfReplaceFileContents with the contents written by `writer` through a handle on
// the temporary (read and write access; others may open it to read), then synced, given the
// mode, renamed and the folder synced in the same way. `flags`: PFREPLACE_USERFILE for a
// user's file (a new one's mode as PfReplaceFileContents' userFile), PFREPLACE_INPLACE for a
// save in place of the file `own` holds: when another program has put another file at the
// name meanwhile (a rename over it), nothing is written over that one and the call fails
// with ERROR_FILE_INVALID. `own` is the caller's handle on the file it replaces (or null):
// its share mode does not keep the file from being replaced, those of every other open do. A
// failure, or a writer that gives up, leaves the old file as it was and no temporary, and
// sets the last error (the writer's own when it set one, else ERROR_WRITE_FAULT). With `kept`
// non-null a replacement that succeeds gives there a handle on the new file (read access,
// sharing reads, at its start) for the caller to close, made before the file has the name (no
// other program can replace it before the caller has it): it reads the file that was put in
// place even when another writer replaces the name afterwards. *kept is null after a failure.
#define PFREPLACE_USERFILE 0x1
#define PFREPLACE_INPLACE 0x2
PF_API BOOL PfReplaceFileStream(LPCSTR path, PFREPLACEWRITER writer, LPVOID context, DWORD flags,
                                HANDLE own, HANDLE* kept);
// The per-user private temp folder (Temp under the layer's data folder), in suite form with
// a trailing backslash.
PF_API DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// "<path>\<up to 3 bytes of prefix><hex>.tmp". With uUnique 0 it finds an unused number and
// creates the empty file (mode 0600, exclusively, so unique across processes too) and keeps it
// for its name while the process runs, until DeleteFileA deletes it (a lock on it that ends
// with the process; PfRemoveStaleTemporaries leaves it); else it only forms the name.
// lpTempFileName must hold MAX_PATH bytes.
PF_API UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                             LPSTR lpTempFileName);
// Layer only: removes from `folder` the temporaries no live process keeps: the files named as
// GetTempFileNameA names them with `prefix` ("<prefix><1 to 4 hex digits>.tmp", letters in
// either case; none with a null prefix) and the layer's replacement temporaries
// (".<name>.<pid>-<n>.tmp~", see PfReplaceFileContents), unless a process that made one keeps
// it (see GetTempFileNameA; a replacement keeps its temporary until its rename) or DeleteFileA
// could not delete it (read-only, a holder that keeps it open without delete sharing). Whether
// a writer lives comes from the lock it holds, never from a process id (a writer of another
// PID namespace is as alive as one of this). Other files stay. Returns how many it removed (0
// with the last error on failure).
PF_API UINT PfRemoveStaleTemporaries(LPCSTR folder, LPCSTR prefix);
// Layer only: whether `name` (a file's name, no folder) is one GetTempFileNameA makes with
// `prefix` (its first three bytes, as GetTempFileNameA takes them): the prefix, 1 to 4
// hexadecimal digits, ".tmp", letters in either case.
PF_API BOOL PfIsTempFileName(LPCSTR name, LPCSTR prefix);
// Lexical full path in suite form (drive, backslashes, "." and ".." folded, relative to the
// current folder); lpFilePart points at the last component (null after a trailing '\').
PF_API DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                              LPSTR* lpFilePart);
PF_API DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);  // suite form
PF_API BOOL SetCurrentDirectoryA(LPCSTR lpPathName);  // changes the process's folder (chdir)
// Windows\ under the layer's per-user data folder, suite form without a trailing '\'.
PF_API UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
PF_API UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);  // Windows\System under it
// Free space of the file system holding the folder (any folder, not only a root), in
// 512-byte sectors; cluster counts are capped at 0xFFFFFFFF.
PF_API BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                              LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                              LPDWORD lpTotalNumberOfClusters);
// Free and total bytes of the file system holding the folder (null: the current one).
PF_API BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailable,
                                PULARGE_INTEGER lpTotalNumberOfBytes,
                                PULARGE_INTEGER lpTotalNumberOfFreeBytes);
// DRIVE_FIXED for C: and the drive table's letters whose folder exists; DRIVE_REMOVABLE for
// mounted removable media (DRIVE_CDROM for iso9660 and udf, see PfSetMountTable), which take
// the free letters after the drive table's highest in the mount table's order;
// DRIVE_NO_ROOT_DIR otherwise.
PF_API UINT GetDriveTypeA(LPCSTR lpRootPathName);
PF_API DWORD GetLogicalDrives(void);  // C:, the drive table's letters and the removable media
// No 8.3 names exist here: both copy the path when it exists (else ERROR_FILE_NOT_FOUND).
PF_API DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
PF_API DWORD GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath,
                              DWORD cchBuffer);  // as GetShortPathNameA

// ---- the 16-bit file functions, over CreateFileA -------------------------------------------
PF_API HFILE _lopen(LPCSTR lpPathName, int iReadWrite);          // OF_* access and share modes
PF_API HFILE _lcreat(LPCSTR lpPathName, int iAttribute);         // creates or truncates, read/write
PF_API UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);   // HFILE_ERROR on failure
PF_API UINT _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes);  // 0 bytes does not truncate
PF_API LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin);     // SetFilePointer, 32-bit
PF_API HFILE _lclose(HFILE hFile);                               // 0 on success
PF_END_DECLS

// The ANSI names without their suffix, as the suite writes them.
#define CreateFile CreateFileA
#define WIN32_FIND_DATA WIN32_FIND_DATAA
#define LPWIN32_FIND_DATA LPWIN32_FIND_DATAA
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA
#define GetFileAttributes GetFileAttributesA
#define SetFileAttributes SetFileAttributesA
#define GetFileAttributesEx GetFileAttributesExA
#define CreateDirectory CreateDirectoryA
#define CreateDirectoryEx CreateDirectoryExA
#define RemoveDirectory RemoveDirectoryA
#define DeleteFile DeleteFileA
#define CopyFile CopyFileA
#define MoveFile MoveFileA
#define MoveFileEx MoveFileExA
#define GetTempPath GetTempPathA
#define GetTempFileName GetTempFileNameA
#define GetFullPathName GetFullPathNameA
#define GetCurrentDirectory GetCurrentDirectoryA
#define SetCurrentDirectory SetCurrentDirectoryA
#define GetWindowsDirectory GetWindowsDirectoryA
#define GetSystemDirectory GetSystemDirectoryA
#define GetDiskFreeSpace GetDiskFreeSpaceA
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExA
#define GetDriveType GetDriveTypeA
#define GetShortPathName GetShortPathNameA
#define GetLongPathName GetLongPathNameA
