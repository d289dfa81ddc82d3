// Processes: starting programs (CreateProcessA, WinExec), their exit codes, ending them, and
// the platform's command-line splitting.
//
// Every start is an argument vector given to posix_spawn; no shell ever reads a command line.
// A command line is split by the platform's rules (those GetCommandLineA's quoting inverts):
// blanks separate arguments outside quotes; 2n backslashes before a quote give n backslashes
// and the quote opens or closes quoting, 2n+1 give n backslashes and a literal quote; other
// backslashes are literal; "" inside quotes is a literal quote. The first token (the program)
// only loses its quotes. The program is the application name when given, else that first
// token; no shorter prefix of a path with blanks is ever tried. A bare name ("X.EXE", "x") is
// a suite program of the binaries' folder or the module search folders (lower-cased, without
// ".exe"), else a program of $PATH; a path is resolved as every file name is (".exe" may be
// left off or added). Programs outside the binaries' folder get it in LD_LIBRARY_PATH, so a
// copy of a suite program elsewhere still finds the suite's libraries.
//
// A process handle is waitable (signalled when the process ends); it watches the process
// through a pidfd, so a reused pid never stands for it. The exit code is the process's exit
// status, the code given to TerminateProcess, or 128 + the signal that ended it otherwise.
// dwThreadId equals dwProcessId; hThread is a second handle of the process. CREATE_SUSPENDED,
// the start-up window fields and the security attributes are not used.
//
// Where the code is: src/kernel/process.cpp.
#pragma once

#include "platform/types.h"

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef STARTUPINFOA STARTUPINFO;
typedef LPSTARTUPINFOA LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NO_WINDOW 0x08000000
#define DETACHED_PROCESS 0x00000008

PF_BEGIN_DECLS
// Starts a program (see above). lpCommandLine (Shift-JIS) is split into the program's
// arguments; lpEnvironment, when given, is the child's whole environment ("A=B\0...\0\0");
// lpCurrentDirectory its working folder. FALSE with ERROR_FILE_NOT_FOUND / PATH_NOT_FOUND
// for a missing program, ERROR_ACCESS_DENIED for one that may not run, ERROR_BAD_FORMAT for a
// file that is no program.
PF_API BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                           DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                           LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
// Starts the command line's program; above 31 on success, else 0 or the error code (2, 3,
// 11). "rundll32 shell32.dll,OpenAs_RunDLL <path>" (case-insensitive) is not a program
// start: the whole rest of the text is one path, offered to the open-with chooser (shellapi.h).
PF_API UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);
// STILL_ACTIVE while the process runs, then its exit code.
PF_API BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Kills the process (SIGKILL through its pidfd); its exit code becomes uExitCode. FALSE with
// ERROR_ACCESS_DENIED when it has already ended.
PF_API BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// Splits the first `length` bytes of a Shift-JIS text (or the text to its NUL, whichever comes
// first) into arguments by the platform's rules above, every token alike (the first one too);
// a trail byte 0x5C of a double-byte character is no backslash. The one splitter of command
// lines and file-name lists. The arguments go to `buffer` each with its NUL, then one more
// NUL, and *count (when given) gets their number; the result is the size that takes, and
// nothing is written when `size` is smaller.
PF_API DWORD PfSplitArgumentsA(LPCSTR text, DWORD length, LPSTR buffer, DWORD size, int* count);
PF_END_DECLS

#define CreateProcess CreateProcessA
