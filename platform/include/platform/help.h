// Help: F1 and WM_HELP, context help ids, and WinHelpA over HTML documents.
//
// F1 pressed without Alt posts WM_KEYF1 to the window that gets the key; DefWindowProcA turns
// it into WM_HELP sent to that window, with a HELPINFO naming the window (iCtrlId its id,
// dwContextId its SetWindowContextHelpId id, MousePos the cursor). DefWindowProcA passes
// WM_HELP on to the parent of a child window, with the same HELPINFO.
//
// WinHelpA opens, with `xdg-open` (an argument vector, left running), the HTML document of
// the help file's folder and base name (".html", then ".htm", found without case):
// HELP_CONTEXT and HELP_CONTEXTPOPUP at the anchor "#<context id>" (decimal), HELP_FORCEFILE
// and HELP_CONTENTS/HELP_INDEX/HELP_FINDER at its start. A missing document shows a message
// box and answers FALSE. When xdg-open cannot start, or ends with a failure (no browser), a
// message box says that the page could not be opened and names the document's path: at once
// (FALSE), or later on the calling thread while it pumps messages. HELP_QUIT answers TRUE
// (nothing stays open in the layer).
//
// Where the code is: src/user/help.cpp.
#pragma once

#include "platform/types.h"

#define WM_KEYF1 0x004D

#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
typedef struct tagHELPINFO HELPINFO, *LPHELPINFO;
#if defined(__cplusplus) && defined(__LP64__)
static_assert(sizeof(HELPINFO) == 40, "HELPINFO");
#endif

#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_SETINDEX 0x0005L
#define HELP_SETCONTENTS 0x0005L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FORCEFILE 0x0009L
#define HELP_CONTEXTMENU 0x000AL
#define HELP_FINDER 0x000BL
#define HELP_WM_HELP 0x000CL
#define HELP_KEY 0x0101L
#define HELP_COMMAND 0x0102L
#define HELP_PARTIALKEY 0x0105L

PF_BEGIN_DECLS
PF_API BOOL SetWindowContextHelpId(HWND hwnd, DWORD dwContextHelpId);
PF_API DWORD GetWindowContextHelpId(HWND hwnd);
// See above; other commands answer FALSE with ERROR_INVALID_PARAMETER.
PF_API BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
PF_END_DECLS

#define WinHelp WinHelpA
