// The common dialogs for pictures: splitting the file-name lists that dialogs, command lines
// and drops deliver into one list of names.
#pragma once

#include <windows.h>

// Modes of kqImage_GetFileName.
#define GETFILENAME_MULTISELECT 0  // folder, NUL, names each NUL-ended, NUL (one string: itself)
#define GETFILENAME_FOLDERSPEC 1   // one name, or names each in double quotes separated by a blank
#define GETFILENAME_COMMANDLINE 2  // a command-line text
#define GETFILENAME_NULLLIST 3     // full names each NUL-ended, then a NUL

// The list kqImage_GetFileName fills. Every name and the array come from kqAlloc.
typedef struct FileNameList {
  INT keepNames;     // in: GETFILENAME_FOLDERSPEC keeps the names as typed, without the folder
  INT prefixLength;  // out: GETFILENAME_FOLDERSPEC's folder part before each name (with its '\')
  INT count;         // out
  char** names;      // out: count names
} FileNameList;

PF_BEGIN_DECLS
// Splits `text` by `mode` into list (count, names, prefixLength; keepNames is read). Names are
// joined to a folder with a '\' unless the folder already ends in one (DBCS-aware). 1 on
// success (an empty text gives no names); 0 for a null list or text, an unknown mode or no
// memory, with the list empty.
int kqImage_GetFileName(int mode, LPCSTR folder, LPCSTR text, FileNameList* list);
// Frees every name and the array and zeroes prefixLength, count and names; a null list or
// array is left alone.
void kqImage_FreeFileName(FileNameList* list);
PF_END_DECLS
