// Modules: loading the suite's libraries by the names the suite uses, their exports, their
// handles and file names.
//
// Names. "gifcodec", "GIFCODEC.DLL" and "gifcodec.dll" all name libgifcodec.so (the base
// name lower-cased, a ".dll" extension dropped). A bare name is looked for in the binaries'
// folder (the folder of libplatform.so), then in the folders of $IMAGESUITE_MODULE_PATH
// (absolute folders separated by ':'), then in the folders added with
// PfAddModuleSearchFolder, in that order. The current folder is never searched, and a
// relative path ("sub\gifcodec.dll", ".\gifcodec.dll", "C:gifcodec.dll") is refused. A full
// path of the suite ("C:\...\Plug\design.dll") loads lib<name>.so from that folder, or the
// named file itself when it is a shared object (an ELF file).
//
// Handles. HMODULE / HINSTANCE values are opaque values of the layer's module table, not
// dlopen handles. GetModuleHandleA(NULL) is the main program. A library has one handle for
// as long as it stays loaded.
//
// Attach and detach. A library's attach and detach code runs as its constructor and
// destructor, when it is loaded and unloaded. A library of the suite that had a DllMain
// keeps it and registers it once in one of its sources:
//
//     static BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID reserved) {
//       if (reason == DLL_PROCESS_ATTACH) g_hInstance = hinst;   // its own HINSTANCE
//       return TRUE;
//     }
//     PF_DLLMAIN(DllMain)
//
// The function is called with DLL_PROCESS_ATTACH when the library is loaded (before
// LoadLibraryA returns, with the same handle LoadLibraryA then returns) and with
// DLL_PROCESS_DETACH when it is unloaded (last FreeLibrary, or process exit). Returning FALSE
// from the attach makes LoadLibraryA fail with ERROR_DLL_INIT_FAILED. Thread attach and
// detach notifications are not sent. Code without a DllMain may simply use
// __attribute__((constructor)) / __attribute__((destructor)) functions.
#pragma once

#include "platform/types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

// Declared as void (*)(void), the one function type that converts to any other without a
// -Wcast-function-type warning (the platform returned INT_PTR); callers cast it to the
// function's real type before calling, as the suite does.
typedef void(WINAPI* FARPROC)(void);
typedef void(WINAPI* NEARPROC)(void);
typedef void(WINAPI* PROC)(void);
typedef BOOL(WINAPI* PF_DLLMAIN_PROC)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

PF_BEGIN_DECLS
// Loads a library by the suite's name forms (see above) and raises its reference count.
// Fails with ERROR_MOD_NOT_FOUND (ERROR_DLL_INIT_FAILED when its DllMain refuses). Functions a
// library calls in other libraries are bound at their first call.
PF_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// As LoadLibraryA. LOAD_LIBRARY_AS_DATAFILE (and AS_IMAGE_RESOURCE): a full path to a PE32 or
// PE32+ file (a program or library of the platform's own format) maps it read-only as a data
// module whose resources the resource functions read (resources.h); its code never runs,
// GetProcAddress and GetModuleFileNameA do not know it, FreeLibrary unmaps it. Each load is
// a module of its own. Other files that start with "MZ" (16-bit NE files) are refused with
// ERROR_BAD_EXE_FORMAT. A library of the suite is loaded normally when it is already loaded
// or lies in the binaries' folder or the search list; any other file (an ELF file of a
// user's folder) is refused with ERROR_BAD_EXE_FORMAT, so reading resources never runs code
// from a user's folder. hFile must be null.
PF_API HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// Lowers the reference count; the library is unloaded (dlclose, its detach runs) at 0 and
// its handle becomes stale. A data module is unmapped at once. The main program and modules only
// found by GetModuleHandleA are never unloaded (TRUE). ERROR_INVALID_HANDLE for a stale handle.
PF_API BOOL FreeLibrary(HMODULE hLibModule);
// An exported function or variable of the module itself by name (not one that the module
// only imports). Export ordinals do not exist here: an ordinal (MAKEINTRESOURCE form)
// gives null with ERROR_PROC_NOT_FOUND, as does a missing name.
PF_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Null: the main program. A name in the suite's forms gives the module only when it is
// already loaded (also when linked at load time); no reference is added. Else null with
// ERROR_MOD_NOT_FOUND.
PF_API HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// The module's file in the suite's form (C:\..., Shift-JIS): for null the executable, for a
// library the real path of its .so. Truncates to nSize - 1 characters plus the terminator and
// returns nSize with ERROR_INSUFFICIENT_BUFFER when the buffer is short (the platform's later
// rule; it used to leave the buffer unterminated). 0 with ERROR_MOD_NOT_FOUND when stale.
PF_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// Thread notifications are never sent here, so this only checks the handle.
PF_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

// Functions of the layer itself.
// Adds a folder (Linux path, UTF-8, absolute) to the end of the search list; FALSE for a
// relative folder.
PF_API BOOL PfAddModuleSearchFolder(const char* linuxFolder);
// The module (library or main program) whose code or data contains the address, or null.
// Creates the module's handle if it has none yet (used by PF_DLLMAIN during loading).
PF_API HMODULE PfModuleFromAddress(const void* address);
// Used by PF_DLLMAIN: runs the attach or detach of the module containing `anchor`.
PF_API void PfRunDllMain(const void* anchor, PF_DLLMAIN_PROC proc, DWORD reason);
PF_END_DECLS

// Registers a library's DllMain-style function (see the top of this header). Use once per
// library, at namespace scope in a C++ source.
#define PF_DLLMAIN(proc)                                                        \
  __attribute__((constructor)) static void pf_dllmain_attach_(void) {           \
    PfRunDllMain((const void*)&pf_dllmain_attach_, (proc), DLL_PROCESS_ATTACH); \
  }                                                                             \
  __attribute__((destructor)) static void pf_dllmain_detach_(void) {            \
    PfRunDllMain((const void*)&pf_dllmain_attach_, (proc), DLL_PROCESS_DETACH); \
  }
