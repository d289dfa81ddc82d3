// The find dialog's work on its copy of a find condition.
#pragma once

#include <string>

#include "thumbgrid.h"

// True when no criterion is set (the flags word alone is no criterion).
bool FindConditionEmpty(const FindCondition& condition);
// True when the two conditions agree in every field: flags, types, image numbers, colour
// depth, date bounds and every key text (two absent texts are equal, present ones compare
// byte for byte).
bool FindConditionsEqual(const FindCondition& a, const FindCondition& b);
// Puts reversed ranges in order: image numbers when both are set; the date bounds as a whole
// by the first of year, month and day that is set on both sides and differs.
void NormaliseFindCondition(FindCondition* condition);

// The find command's creation record of the find dialog.
struct FindDialogParam {
  DWORD reserved;  // 0
  HWND control;
  FindCondition condition;  // the control's condition, texts newly allocated
  INT tab;                  // set by the dialog
};

// The kinds of page the find dialog shows.
enum FindPageKind { kFindFilePage, kFindPhotoPage, kFindKeywordPage, kFindLinkPage, kFindDatePage };

// The block a page gets as its creation parameter.
struct FindDialogPage {
  FindCondition* condition;  // the dialog's working copy
  HWND* focus;               // the page's focus slot
  INT busy;                  // set while the page fills its own controls
  INT kind;                  // FindPageKind
  BOOL pickers;              // date pickers rather than edit fields
  HWND control;              // the overview control
  INT typeCount;             // file page: the image types listed
  INT types[20];
  SYSTEMTIME from, to;  // date page: the pickers' last values
};

// The procedure of every find page; WM_HELP goes to the dialog's help handler.
INT_PTR CALLBACK FindPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Replaces a condition text by `text` cut to `limit` bytes on a character boundary (empty:
// no text); false, with the old text kept, when the copy cannot be allocated.
bool ReplaceFindKey(LPSTR* key, const std::string& text, size_t limit);
// Shows a condition text in a combo and adds it to the list unless an entry begins with it.
void ShowFindKey(HWND combo, LPCSTR key);
// Opens the help topic of the control under the cursor as a context pop-up.
void ShowFindHelp(HWND window, LPARAM helpInfo);
