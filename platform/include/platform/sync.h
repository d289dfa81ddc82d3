// Threads and synchronisation: threads (CreateThread and the runtime's _beginthreadex),
// thread-local storage, critical sections, events, mutexes, semaphores, the wait functions,
// named objects shared between processes, named file mappings, sleeping, tick counts and the
// interlocked operations.
//
// Named objects (mutexes, events, semaphores, file mappings) share one namespace per user and
// per data folder of the layer (see layer.h): two processes of one user that use the same data
// folder see the same object under the same name. Names are case-sensitive; the "Global\" and
// "Local\" prefixes are accepted and name the same object as the bare name. A change made by
// another process is noticed by a waiting thread within a few milliseconds (waits on objects
// of other processes poll with a short back-off); changes made in the same process wake the
// waiter at once.
//
// Where the code is (src/kernel/): threads.cpp threads and thread-local storage; sync.cpp
// critical sections, events, mutexes, semaphores, waiting, time and interlocked operations
// (named.cpp the named objects shared between processes); mapping.cpp file mappings.
#pragma once

#include "platform/types.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_IO_COMPLETION 0x000000C0L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
// WAIT_TIMEOUT (258) is defined with the error codes in types.h.
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259L

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)
#define TLS_MINIMUM_AVAILABLE 64

#ifndef SYNCHRONIZE
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#endif
#define MUTEX_MODIFY_STATE 0x0001
#define MUTEX_ALL_ACCESS 0x1F0001
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS 0x1F0003
#define SEMAPHORE_MODIFY_STATE 0x0002
#define SEMAPHORE_ALL_ACCESS 0x1F0003

#ifndef PAGE_READWRITE
#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
#define PAGE_EXECUTE_WRITECOPY 0x80
#endif
#ifndef SEC_COMMIT
#define SEC_IMAGE 0x01000000
#define SEC_RESERVE 0x04000000
#define SEC_COMMIT 0x08000000
#define SEC_NOCACHE 0x10000000
#endif
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_EXECUTE 0x0020
#define FILE_MAP_ALL_ACCESS 0x000F001F
#define SECTION_ALL_ACCESS 0x000F001F

#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif
#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// A critical section: the layer's own fixed-size layout (56 bytes, unlike the platform's 40)
// holding a recursive mutex in place. Its fields are private to the layer.
typedef struct _CRITICAL_SECTION {
  ULONG_PTR pfLock[6];    // the recursive mutex, constructed in place
  DWORD pfOwningThread;   // thread id of the owner, 0 when free
  LONG pfRecursionCount;  // how many times the owner entered it
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

PF_BEGIN_DECLS

// ---- threads ----------------------------------------------------------------------------
// Starts a thread (a detached POSIX thread); the handle is signalled when it ends. The stack
// size is a minimum: threads always get at least the Linux default stack.
PF_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
// Lets a thread created with CREATE_SUSPENDED run; returns the previous suspend count.
PF_API DWORD ResumeThread(HANDLE hThread);
// Ends the calling thread with an exit code (unwinds its stack, running destructors).
PF_API __attribute__((noreturn)) void ExitThread(DWORD dwExitCode);
// STILL_ACTIVE (259) while the thread runs, then its exit code.
PF_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// Never kills a thread here (the suite stops its threads cooperatively): FALSE with
// ERROR_NOT_SUPPORTED.
PF_API BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);
// Remembers the priority only; the scheduling of the thread does not change.
PF_API BOOL SetThreadPriority(HANDLE hThread, int nPriority);
// The priority last set (THREAD_PRIORITY_NORMAL by default).
PF_API int GetThreadPriority(HANDLE hThread);

// The runtime's thread start: as CreateThread; returns the handle, 0 on failure (errno set).
PF_API uintptr_t _beginthreadex(void* security, unsigned stack_size,
                                unsigned(WINAPI* start_address)(void*), void* arglist,
                                unsigned initflag, unsigned* thrdaddr);
// Ends a thread started by _beginthreadex with an exit code.
PF_API __attribute__((noreturn)) void _endthreadex(unsigned retval);
// The runtime's simple thread start: the handle closes itself when the thread ends (as on
// the platform, so it must not be waited on); (uintptr_t)-1 on failure.
PF_API uintptr_t _beginthread(void(CDECL* start_address)(void*), unsigned stack_size,
                              void* arglist);
// Ends a thread started by _beginthread (exit code 0).
PF_API __attribute__((noreturn)) void _endthread(void);

// ---- thread-local storage ---------------------------------------------------------------
// A new slot index (1088 available), zero in every thread; TLS_OUT_OF_INDEXES when none is left.
PF_API DWORD TlsAlloc(void);
// The calling thread's value in a slot; clears the last error on success, as on the platform.
PF_API LPVOID TlsGetValue(DWORD dwTlsIndex);
// Sets the calling thread's value in a slot.
PF_API BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
// Frees a slot; the values other threads kept in it are forgotten.
PF_API BOOL TlsFree(DWORD dwTlsIndex);

// ---- critical sections ------------------------------------------------------------------
// Prepares a critical section (a recursive mutex inside the structure).
PF_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Enters, waiting as long as needed; the owner may enter again (recursive).
PF_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Enters when free or already owned by the caller; FALSE otherwise, without waiting.
PF_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Leaves once; the section is free when the owner left as often as it entered.
PF_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Destroys the mutex inside the structure.
PF_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- events, mutexes, semaphores --------------------------------------------------------
// An event, manual or auto reset; named events are shared with other processes. An existing
// name returns a handle to that object with ERROR_ALREADY_EXISTS (its state unchanged).
PF_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                           BOOL bInitialState, LPCSTR lpName);
// Opens an existing named event; NULL with ERROR_FILE_NOT_FOUND when there is none.
PF_API HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Signals an event: all waiters (manual reset) or one waiter (auto reset) are released.
PF_API BOOL SetEvent(HANDLE hEvent);
// Sets an event to non-signalled.
PF_API BOOL ResetEvent(HANDLE hEvent);
// Releases the threads waiting right now (one for auto reset) and leaves the event reset.
// Threads in a wait-all wait do not see pulses; waiters in other processes see a pulse at
// their next poll.
PF_API BOOL PulseEvent(HANDLE hEvent);

// A mutex with an owner thread and a recursion count; named mutexes are shared with other
// processes. An owner thread (or process) that ends without releasing abandons the mutex: the
// next waiter gets it with WAIT_ABANDONED. bInitialOwner is ignored for an existing name.
PF_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                           LPCSTR lpName);
// Opens an existing named mutex; NULL with ERROR_FILE_NOT_FOUND when there is none.
PF_API HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Releases one level of ownership; FALSE with ERROR_NOT_OWNER for a thread that does not own it.
PF_API BOOL ReleaseMutex(HANDLE hMutex);

// A counting semaphore (0 <= initial <= maximum, maximum > 0); named ones are shared.
PF_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                               LONG lMaximumCount, LPCSTR lpName);
// Opens an existing named semaphore; NULL with ERROR_FILE_NOT_FOUND when there is none.
PF_API HANDLE OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Adds to the count; FALSE with ERROR_TOO_MANY_POSTS past the maximum. Gives the previous count.
PF_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// ---- waiting ------------------------------------------------------------------------------
// Waits for an event, mutex, semaphore or thread: WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT,
// or WAIT_FAILED (ERROR_INVALID_HANDLE) for a handle that cannot be waited on.
PF_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Waits for any (lowest index wins) or all of up to 64 objects: WAIT_OBJECT_0 + i,
// WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or WAIT_FAILED. Wait-all takes every object at once.
PF_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds);
// Signals one object (event, mutex or semaphore) and then waits for another; the two steps
// are not one atomic step here. Alertable waits are not supported (bAlertable is ignored).
PF_API DWORD SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn,
                                 DWORD dwMilliseconds, BOOL bAlertable);

// ---- file mappings ------------------------------------------------------------------------
// A file mapping. INVALID_HANDLE_VALUE gives memory shared through shm_open when named (a
// memfd when not); its size must be non-zero. A handle of an open file maps that file (in this
// process only; a named mapping of a file is not visible to other processes). An existing
// name returns that mapping (with its own size) and ERROR_ALREADY_EXISTS. The object lives
// while any process holds a handle or a view of it.
PF_API HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
// Opens an existing named mapping; NULL with ERROR_FILE_NOT_FOUND when there is none. The
// access asked for here is not recorded: MapViewOfFile checks against the mapping's protection.
PF_API HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Maps a view (FILE_MAP_READ / WRITE / ALL_ACCESS / COPY); the offset must be a multiple of
// 64 KiB (ERROR_MAPPED_ALIGNMENT); 0 bytes maps to the end of the mapping.
PF_API LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                            DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                            SIZE_T dwNumberOfBytesToMap);
// As MapViewOfFile, at lpBaseAddress when it is not NULL (ERROR_INVALID_ADDRESS when that
// range is taken).
PF_API LPVOID MapViewOfFileEx(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                              DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                              SIZE_T dwNumberOfBytesToMap, LPVOID lpBaseAddress);
// Unmaps a view by its base address (ERROR_INVALID_ADDRESS for anything else).
PF_API BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
// Writes a view's changed pages to its file (msync); 0 bytes means to the end of the view.
PF_API BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);

// ---- time ---------------------------------------------------------------------------------
// Suspends the calling thread; Sleep(0) yields.
PF_API void Sleep(DWORD dwMilliseconds);
// As Sleep; there are no asynchronous procedure calls here, so it always returns 0.
PF_API DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
// Milliseconds since the machine started (CLOCK_BOOTTIME), wrapping at 2^32.
PF_API DWORD GetTickCount(void);
// Milliseconds since the machine started, 64 bits.
PF_API ULONGLONG GetTickCount64(void);
// A monotonic counter in units of 1/QueryPerformanceFrequency s (100 ns here).
PF_API BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
// The counter's frequency: 10,000,000 per second here.
PF_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

// ---- interlocked operations (sequentially consistent) --------------------------------------
PF_API LONG InterlockedIncrement(LONG volatile* Addend);  // adds 1; returns the new value
PF_API LONG InterlockedDecrement(LONG volatile* Addend);  // subtracts 1; returns the new value
PF_API LONG InterlockedExchange(LONG volatile* Target, LONG Value);  // returns the old value
// Stores Exchange when *Destination == Comperand; returns the old value.
PF_API LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);
PF_API LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);  // returns the old value
PF_API PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);  // returns the old
// Stores Exchange when *Destination == Comperand; returns the old pointer.
PF_API PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange,
                                               PVOID Comperand);

PF_END_DECLS
