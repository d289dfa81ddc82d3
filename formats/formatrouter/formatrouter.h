// The format router of the image files: detection of image types, codec libraries loaded by
// name, reading and writing image files, and the process-wide progress range shared by
// every sender of IPD_Progress.
#pragma once

#include <windows.h>

// The number of progress steps a sender uses until DIB_SetProgressRange changes it.
#define PROGRESS_RANGE_DEFAULT 50

PF_BEGIN_DECLS
// The process-wide number of progress steps (signed 16-bit), 50 until changed. Each sender
// reads it once at the start of a call.
SHORT DIB_GetProgressRange(void);
// Stores a new number of progress steps (0 means 50) and returns the previous one.
SHORT DIB_SetProgressRange(SHORT range);
PF_END_DECLS
