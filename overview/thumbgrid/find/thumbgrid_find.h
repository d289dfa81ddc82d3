// Find, the name index and sort keys: the find condition, its flags and the look-up keys of
// the name index, the find state kept in the record, and the sort keys with the order of two
// items by one key.
#pragma once

#include <windows.h>

#include "items/thumbgrid_items.h"

// Find and name look-up state.
typedef struct FindState {
  WORD key;
  WORD caseFlag;
  void* condition;
  void* lookup;
  INT foundPosition;  // -1 = none
  INT values[4];
} FindState;

// Find (OVM_FINDSTART ... OVM_FREEFINDCONDITION) and the name index (OVM_BUILDLOOKUP ...).
#define FINDCONDITION_SIZE 76
#define FINDFLAG_CASE 0x001
#define FINDFLAG_KEYWORDBYNUMBER 0x010
#define FINDFLAG_KEYWORDOR 0x020
#define FINDFLAG_CREATED 0x100
#define FINDFLAG_WRITTEN 0x200

#define LOOKUPKEY_FOLDER 1
#define LOOKUPKEY_FILENAME 2
#define LOOKUPKEY_PATH 3

// What to find. Null texts are no condition; keys hold "*", "?" and "\" (next one literally)
// and match anywhere in the item's text.
typedef struct FindCondition {
  DWORD size;   // FINDCONDITION_SIZE
  DWORD flags;  // FINDFLAG_*
  LPSTR titleKey;
  LPSTR folderKey;
  LPSTR fileNameKey;
  WORD imageType;             // 0 = any
  WORD containerType;         // 0 = any
  WORD minNumber, maxNumber;  // image numbers from 1; 0 = no bound
  WORD colorDepth;            // 0 = any
  WORD unused;
  LPSTR photographerKey;
  LPSTR placeKey;
  LPSTR memoKey;
  WORD fromYear, toYear;                           // 0 = none
  signed char fromMonth, toMonth, fromDay, toDay;  // <= 0 = none
  LPSTR keywordKeys[5];
  LPSTR linkKey;
} FindCondition;

// Sort keys: the ids of the sort dialog's radio buttons (and of the quick sorts).
#define SORTKEY_PATHNAME 256
#define SORTKEY_PATH 257
#define SORTKEY_NAME 258
#define SORTKEY_EXT 259
#define SORTKEY_DRIVE 260
#define SORTKEY_CREATED 261
#define SORTKEY_MODIFIED 262
#define SORTKEY_SIZE 263
#define SORTKEY_AREA 270
#define SORTKEY_HEIGHT 271
#define SORTKEY_WIDTH 272
#define SORTKEY_BITS 273
#define SORTKEY_IMAGENUMBER 274
#define SORTKEY_FORMAT 275
#define SORTKEY_FILETYPE 276
#define SORTKEY_SHOTDATE 280
#define SORTKEY_PHOTOGRAPHER 281
#define SORTKEY_PLACE 282
#define SORTKEY_TITLE 290
#define SORTKEY_LINK 292
#define SORTKEY_KEYWORD1 300
#define SORTKEY_KEYWORD5 304

PF_BEGIN_DECLS
// Negative, 0 or positive as item a is before, equal to or after item b in ascending order of
// `key`; a null item has no texts and zero values.
int CompareItemsBySortKey(HWND window, int key, const OverviewItem* a, const OverviewItem* b);
PF_END_DECLS
