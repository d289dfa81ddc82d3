// Kernel-object handles shared by every area (files, events, mutexes, threads, mappings...)
// and the identities of processes and threads.
#pragma once

#include "platform/types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

PF_BEGIN_DECLS
PF_API BOOL
CloseHandle(HANDLE hObject);  // closes any kernel handle; stale ones fail (ERROR_INVALID_HANDLE)
// Within this process only: another handle to the same object.
PF_API BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess,
                            LPHANDLE lpTarget, DWORD dwDesiredAccess, BOOL bInheritHandle,
                            DWORD dwOptions);
PF_API HANDLE GetCurrentProcess(void);   // the pseudo handle (HANDLE)-1
PF_API HANDLE GetCurrentThread(void);    // the pseudo handle (HANDLE)-2
PF_API DWORD GetCurrentProcessId(void);  // the Linux process id
PF_API DWORD GetCurrentThreadId(void);   // the Linux thread id (gettid)
PF_END_DECLS
