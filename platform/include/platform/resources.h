// Resources: string tables and binary resources (menus, dialogs, bitmaps, icons, cursors,
// accelerators, RCDATA, resources of the suite's own types), kept as C++ tables in the module
// they belong to and found by type and id or name.
//
// How a library declares its resources (one source, e.g. resources.cpp, UTF-8 text that the
// build turns into Shift-JIS):
//
//     #include "windows.h"
//
//     static const PF_STRING_ENTRY kStrings[] = {
//         {104, "個のｱｲﾃﾑが検索されました"},
//         {1999, "ﾚﾃﾞｨ"},
//     };
//     PF_STRING_TABLE(kStrings);
//
//     static const unsigned char kToolbar[] = {0x28, 0x00, ...};   // a packed DIB
//     static const unsigned char kDesign[] = {...};
//     static const PF_RESOURCE_ENTRY kResources[] = {
//         {RT_BITMAP, MAKEINTRESOURCE(130), kToolbar, sizeof kToolbar},
//         {RT_RCDATA, "OVERVIEWDESIGN", kDesign, sizeof kDesign},
//         {"WAVE", MAKEINTRESOURCE(7), kSound, sizeof kSound},
//     };
//     PF_RESOURCE_TABLE(kResources);
//
// The tables register themselves when the library is loaded, with the module they live in
// (found from the table's address, so no HINSTANCE is needed), and unregister when it is
// unloaded. A program declares its resources the same way; they belong to the main program
// (hInstance NULL). Types and names are integers (MAKEINTRESOURCE, RT_*) or strings,
// compared without regard to ASCII case; "#123" names the integer 123. Menus, dialogs,
// bitmaps, icons and cursors are stored in their binary resource formats; the window system
// interprets them. Languages are not distinguished: each module has one set of resources,
// enumerated as language 0 (LANG_NEUTRAL). String tables are read with LoadStringA only
// (FindResourceA does not see RT_STRING blocks).
//
// Programs and libraries of the platform's file format (PE32 and PE32+, ".exe", ".dll")
// loaded with LoadLibraryExA(LOAD_LIBRARY_AS_DATAFILE) are data modules: their resource tree
// is read from the mapped file, never run. On them the functions below work on the file's
// resources with their languages: enumerations in the file's order, types, names and
// languages as the file stores them (text names in Shift-JIS, '?' for what it lacks), and
// LoadResource gives the address of the bytes inside the mapping (valid until FreeLibrary).
// Entries of the tree that point outside the file or their section, directories met twice
// and levels below the third are ignored.
//
// BeginUpdateResourceA / UpdateResourceA / EndUpdateResourceA rewrite such a file's resources.
// The resource section is rebuilt in place (texts before numbers, numbers and languages
// rising, data aligned to 8 bytes); the data directory, the section's sizes, the image size
// and the checksum follow. The file is replaced at EndUpdateResourceA through a temporary
// file beside it, renamed over it; until then, and on any failure, it stays as it was. A
// section that would have to grow over the next section (or over bytes that follow it in
// the file) is refused with ERROR_NOT_SUPPORTED rather than moving them, as is a file
// without a resource section of its own.
#pragma once

#include "platform/types.h"

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_DLGINCLUDE MAKEINTRESOURCE(17)
#define RT_PLUGPLAY MAKEINTRESOURCE(19)
#define RT_VXD MAKEINTRESOURCE(20)
#define RT_ANICURSOR MAKEINTRESOURCE(21)
#define RT_ANIICON MAKEINTRESOURCE(22)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

#define ERROR_RESOURCE_ENUM_USER_STOP 15106L

// One string of a module's string table: id and Shift-JIS text (NUL-terminated).
typedef struct PF_STRING_ENTRY {
  UINT id;
  LPCSTR text;
} PF_STRING_ENTRY;

// One binary resource: type and name (MAKEINTRESOURCE integers or strings) and its bytes.
typedef struct PF_RESOURCE_ENTRY {
  LPCSTR type;
  LPCSTR name;
  const void* data;
  DWORD size;
} PF_RESOURCE_ENTRY;

typedef BOOL(CALLBACK* ENUMRESTYPEPROCA)(HMODULE hModule, LPSTR lpType, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESNAMEPROCA)(HMODULE hModule, LPCSTR lpType, LPSTR lpName,
                                         LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESLANGPROCA)(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                                         WORD wLanguage, LONG_PTR lParam);

PF_BEGIN_DECLS
// The resource of that name and type in the module (NULL: the main program); null with
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND (ERROR_INVALID_HANDLE for a
// stale module). The handle stays the same for the same resource while the module is loaded.
PF_API HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
// As FindResourceA (note the platform's argument order). The layer's own modules ignore the
// language. In a data module the language itself is taken first; a language whose primary
// language is neutral (0, 0x400, 0x800; FindResourceA asks for 0) then takes, in this order,
// Japanese (0x411, the user's language), any Japanese, any neutral, 0x409, any English, else
// the first in the file; any other language must be there exactly (else
// ERROR_RESOURCE_LANG_NOT_FOUND).
PF_API HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
// The resource's bytes, as the platform gives them: the HGLOBAL is the read-only address of
// the data itself (not a global-memory block); null with ERROR_INVALID_HANDLE when stale.
PF_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
// The address of the resource's bytes (the value LoadResource returned).
PF_API LPVOID LockResource(HGLOBAL hResData);
// The resource's size in bytes; 0 with ERROR_INVALID_HANDLE when stale.
PF_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Nothing to free: returns FALSE, as on the platform.
PF_API BOOL FreeResource(HGLOBAL hResData);
// Copies string uID (low 16 bits) of the module's string table into the buffer, truncated to
// cchBufferMax - 1 bytes (never inside a double-byte character) and terminated; returns the
// length copied. cchBufferMax 0: *(LPCSTR*)lpBuffer receives a read-only pointer to the
// (terminated) text and its full length is returned. A missing or empty string gives 0 with
// an empty buffer (ERROR_RESOURCE_NAME_NOT_FOUND).
PF_API int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
// Calls the function for each resource of the type: names first (in ASCII case-insensitive
// order), then integer ids in rising order. FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND when
// there is none, with ERROR_RESOURCE_ENUM_USER_STOP when the function stops it.
PF_API BOOL EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc,
                               LONG_PTR lParam);
// Calls the function for each resource type of the module (the layer's own modules: names
// first, then integers rising, as above). FALSE with ERROR_RESOURCE_DATA_NOT_FOUND when the
// module has none, ERROR_RESOURCE_ENUM_USER_STOP when the function stops it.
PF_API BOOL EnumResourceTypesA(HMODULE hModule, ENUMRESTYPEPROCA lpEnumFunc, LONG_PTR lParam);
// Calls the function for each language of the resource (the layer's own modules: once, with
// 0). FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when it is
// missing, ERROR_RESOURCE_ENUM_USER_STOP when the function stops it.
PF_API BOOL EnumResourceLanguagesA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                                   ENUMRESLANGPROCA lpEnumFunc, LONG_PTR lParam);

// Starts an update of the PE file's resources (its current ones kept, or none with
// bDeleteExistingResources). Null with ERROR_BAD_EXE_FORMAT for another kind of file, or the
// error of reading it. The handle is ended by EndUpdateResourceA only.
PF_API HANDLE BeginUpdateResourceA(LPCSTR pFileName, BOOL bDeleteExistingResources);
// Adds or replaces the resource of that type, name and language with a copy of the bytes;
// with no data and size 0 removes it (TRUE also when it is not there).
PF_API BOOL UpdateResourceA(HANDLE hUpdate, LPCSTR lpType, LPCSTR lpName, WORD wLanguage,
                            LPVOID lpData, DWORD cb);
// Writes the file (unless fDiscard) and ends the update; the handle is gone either way.
PF_API BOOL EndUpdateResourceA(HANDLE hUpdate, BOOL fDiscard);

// Functions of the layer itself (the tables' registration; see the how-to above).
// Registers a string table with the module containing the table. FALSE when the address is
// in no module.
PF_API BOOL PfRegisterStringTable(const PF_STRING_ENTRY* table, UINT count);
// Registers a resource table with the module containing the table.
PF_API BOOL PfRegisterResourceTable(const PF_RESOURCE_ENTRY* table, UINT count);
// Removes a registered table (either kind); its resource handles become stale.
PF_API void PfUnregisterTable(const void* table);
PF_END_DECLS

#ifdef __cplusplus
#define PF_RESOURCE_INIT_PRIORITY 200
// A static object per table that registers the table in its constructor and unregisters it
// in its destructor (when the module is unloaded). It holds no data of its own. Its type lies
// in an unnamed namespace, so tables of one name in several files of a module each keep their
// own registration. Its early init priority registers the tables before the module's other
// constructors run, so that a DllMain (PF_DLLMAIN) or a static constructor can already load the
// module's resources.
#define PF_STRING_TABLE(table)                                                   \
  namespace {                                                                    \
  struct pf_string_table_registration_##table {                                  \
    pf_string_table_registration_##table() {                                     \
      PfRegisterStringTable(table, (UINT)(sizeof(table) / sizeof((table)[0])));  \
    }                                                                            \
    ~pf_string_table_registration_##table() { PfUnregisterTable(table); }        \
  };                                                                             \
  }                                                                              \
  static const pf_string_table_registration_##table pf_string_table_##table      \
      __attribute__((init_priority(PF_RESOURCE_INIT_PRIORITY)))
#define PF_RESOURCE_TABLE(table)                                                   \
  namespace {                                                                      \
  struct pf_resource_table_registration_##table {                                  \
    pf_resource_table_registration_##table() {                                     \
      PfRegisterResourceTable(table, (UINT)(sizeof(table) / sizeof((table)[0])));  \
    }                                                                              \
    ~pf_resource_table_registration_##table() { PfUnregisterTable(table); }        \
  };                                                                               \
  }                                                                                \
  static const pf_resource_table_registration_##table pf_resource_table_##table    \
      __attribute__((init_priority(PF_RESOURCE_INIT_PRIORITY)))
#endif
