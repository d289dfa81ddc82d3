// Media control: the command strings the suite sends to a CD drive.
//
// mciSendStringA understands exactly these commands, without regard to case or repeated
// spaces: "open cdaudio", "status cdaudio number of tracks", "set cdaudio time format tmsf",
// "status cdaudio length track N" (answer "mm:ss:ff"), "stop cdaudio" and "close cdaudio";
// anything else is MCIERR_UNRECOGNIZED_COMMAND. The drive is the first CD device the kernel
// offers (/dev/cdrom, else /dev/sr0 ...), read through its CD-ROM interface (table of
// contents, stop); without one "open cdaudio" fails. Tests set a drive of their own.
//
// Where the code is: src/mci/mci.cpp.
#pragma once

#include "platform/types.h"

typedef DWORD MCIERROR;

#define MCIERR_BASE 256
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_KEYWORD (MCIERR_BASE + 3)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_PARAM_OVERFLOW (MCIERR_BASE + 12)
#define MCIERR_BAD_INTEGER (MCIERR_BASE + 14)
#define MCIERR_DEVICE_NOT_READY (MCIERR_BASE + 20)
#define MCIERR_OUTOFRANGE (MCIERR_BASE + 26)

// Test drives for PfSetTestCdDrive.
#define PF_CD_KERNEL 0   // the kernel's first CD device (the default)
#define PF_CD_NONE 1     // no drive
#define PF_CD_NO_DISC 2  // a drive without a disc
#define PF_CD_DISC 3     // a drive with an audio disc of the tracks given

PF_BEGIN_DECLS
// Runs one command; its answer goes to lpszReturnString (at most cchReturn bytes with the
// terminating zero; an answer that does not fit is MCIERR_PARAM_OVERFLOW and the buffer is
// left empty). 0 on success. The callback window is not used.
PF_API MCIERROR mciSendStringA(LPCSTR lpstrCommand, LPSTR lpstrReturnString, UINT uReturnLength,
                               HWND hwndCallback);
// The text of an error (TRUE), cut to the buffer; FALSE and "" for unknown codes.
PF_API BOOL mciGetErrorStringA(MCIERROR mcierr, LPSTR pszText, UINT cchText);
// Tests: the drive the commands talk to (PF_CD_*); with PF_CD_DISC, `tracks` lengths in
// frames (75 a second).
PF_API void PfSetTestCdDrive(int kind, UINT tracks, const DWORD* lengthFrames);
PF_END_DECLS

#define mciSendString mciSendStringA
#define mciGetErrorString mciGetErrorStringA
