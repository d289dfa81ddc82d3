// The registry: keys and values kept in one per-user file, <data folder>/registry.txt.
//
// Every process of the user shares that file: each call first re-reads it when it changed on
// disk, and each change rewrites it atomically (temporary file + rename) under an exclusive
// lock on <data folder>/registry.lock, so processes see each other's writes at once. Key and
// value names compare case-insensitively (ASCII letters, never inside a double-byte
// character); names and data are kept as the bytes given (Shift-JIS). Sub-keys enumerate in
// name order, values in the order they were first set. HKEY values are opaque handles from
// the layer's table; the four predefined keys are always open.
//
// Differences from the original platform: all four roots live in the one per-user file (there
// is no machine-wide hive and no security); HKEY_CLASSES_ROOT is a view of
// HKEY_LOCAL_MACHINE\Software\Classes; volatile keys are stored like the others; keys have no
// class strings; a handle names its key by path, so a handle to a key that was deleted answers
// ERROR_KEY_DELETED (and sees a key later created again under the same name). Access rights
// requested at open are checked for querying, setting, creating and enumerating.
//
// Like the platform, these functions return the error code instead of setting the last error:
// ERROR_INVALID_HANDLE for a handle that is not open, ERROR_FILE_NOT_FOUND for a missing key or
// value, ERROR_NO_MORE_ITEMS past the last item of an enumeration, ERROR_MORE_DATA when a name
// or data buffer is too small (data sizes then hold the size needed). A null data buffer with
// a size pointer asks for the size. Sizes of REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data
// include the terminating NUL; a string stored without one is reported one byte longer and
// returned with it. A registry file that is not in the layer's format reads as empty and is
// never overwritten (changes fail with ERROR_BADDB).
#pragma once

#include "platform/types.h"

// Predefined keys (the platform's values, sign-extended as on 64-bit builds).
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// Key options and creation results.
#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Access rights of key handles.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000L
#endif

PF_BEGIN_DECLS
// Opens an existing sub-key with full access; a null or empty sub-key gives hKey itself.
PF_API LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Opens an existing sub-key (*phkResult null on failure); an empty one gives a new handle.
PF_API LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                          PHKEY phkResult);
// Opens or creates a sub-key and those above it (full access); empty gives hKey itself.
PF_API LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Opens or creates a sub-key with its disposition; class, options and security are ignored.
PF_API LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                            DWORD dwOptions, REGSAM samDesired,
                            const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition);
// Closes a key handle; closing a predefined key succeeds and does nothing.
PF_API LONG RegCloseKey(HKEY hKey);
// Type and data of a value (empty name: default); strings always come back NUL-terminated.
PF_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData);
// Sets a value of any type with exactly cbData bytes (empty name: the default value).
PF_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                           const BYTE* lpData, DWORD cbData);
// Default value of a sub-key as a string; a key without one gives "" (size 1).
PF_API LONG RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
// Sets a sub-key's default value (REG_SZ only, sub-key created, length from the string).
PF_API LONG RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData);
// Name of the dwIndex-th sub-key (in name order).
PF_API LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
// Name (length without NUL in *lpcchName), empty class and last write time of a sub-key.
PF_API LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                          LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                          PFILETIME lpftLastWriteTime);
// Name, type and data of the dwIndex-th value (in the order values were first set).
PF_API LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Deletes a sub-key without sub-keys (else ERROR_ACCESS_DENIED, as NT); empty is refused.
PF_API LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes a value (empty name: the default value).
PF_API LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Counts and longest lengths of sub-keys, values and data; empty class, no security data.
PF_API LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                             LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime);
// Succeeds at once: every change is on disk when its call returns.
PF_API LONG RegFlushKey(HKEY hKey);
// Deletes a sub-key and all below it (SHDeleteKeyA); empty clears hKey but keeps it.
PF_API LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
PF_END_DECLS

#define RegOpenKey RegOpenKeyA
#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKey RegCreateKeyA
#define RegCreateKeyEx RegCreateKeyExA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValueEx RegSetValueExA
#define RegQueryValue RegQueryValueA
#define RegSetValue RegSetValueA
#define RegEnumKey RegEnumKeyA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumValue RegEnumValueA
#define RegDeleteKey RegDeleteKeyA
#define RegDeleteValue RegDeleteValueA
#define RegQueryInfoKey RegQueryInfoKeyA
#define RegDeleteTree RegDeleteTreeA
