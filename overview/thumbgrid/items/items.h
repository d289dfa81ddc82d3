// The item table: item records made, filled and freed outside any control (the album reader
// builds a staged table with them), and a staged table put into a control in one step.
//
//   OverviewItem** staged = nullptr;  // kqAlloc'd array of `count` records
//   ...  NewItemRecord(), SetItemText(&item->title, &item->titleLength, text, n) ...
//   if (!InsertItemTable(control, -1, staged, count)) FreeItemTable(staged, count);
//   else kqFree(staged);
#pragma once

#include <stddef.h>

#include "thumbgrid.h"

// A new zero-filled record from the base allocator with tag 240, backColor, lookupPos and
// shownIndex -1 and an empty alpha block (size 24); null when there is no memory.
OverviewItem* NewItemRecord();

// Replaces the text in *text (freeing the old one) by a copy of the first `length` bytes of
// `source` with a terminating zero added; *textLength becomes length + 1. A null source or
// length 0 clears both. False (and nothing changed) when there is no memory.
bool SetItemText(LPSTR* text, DWORD* textLength, const char* source, size_t length);

// Sets the item's path like SetItemText and points nameOffset and name at the part after the
// last backslash (0 and null when the path has no folder part). False when there is no memory.
bool SetItemPath(OverviewItem* item, const char* path, size_t length);

// Frees a record that belongs to no control and everything it owns: its texts, user data,
// icon data, alpha picture, loaded thumbnail and the property sheet's pending copy. Null is
// ignored.
void FreeItemRecord(OverviewItem* item);

// Frees every record of a table that belongs to no control (empty slots allowed) and the
// pointer array itself.
void FreeItemTable(OverviewItem** items, int count);

// Inserts `count` staged records into the control's table at `position` (0..item count, -1 =
// the end) under the image mutex, in one step: on success (1) the records belong to the
// control (their slots are marked unpainted) and the caller frees only the pointer array; the
// count-change notification and the modified flag follow as for OVM_SETITEMCOUNT. On failure
// (0: a bad position, no memory, the mutex not taken) the control is unchanged and the records
// stay the caller's.
int InsertItemTable(HWND control, int position, OverviewItem** items, int count);

// ---- Between the item messages and the thumbnail maker ---------------------------------------
// Where an item's stored thumbnail lay before OVM_SETITEM dropped it.
struct StoredPlace {
  DWORD offset = 0;
  DWORD size = 0;
  BYTE inAlbum = 0;
};

// The image phase of OVM_SETITEM for item `index` (its stored thumbnail was just dropped):
// reads or takes the picture the description gives (`mask` already reduced to 0x7F), makes the
// thumbnail and stores it in the control's stream. `date` receives the date the type test
// found. 1 made (or left to the builder), 0 failed or no picture.
LRESULT MakeItemThumbnail(OverviewControl* c, HWND hwnd, int index, const OverviewItemInfo& info,
                          DWORD mask, const StoredPlace& old, SYSTEMTIME* date);

// The cell of an item marked stale and its rectangle invalidated.
void RepaintItemCell(HWND hwnd, int index);
