// Find and the name index: what the item handler and the control's teardown call.
//
// The name index keeps the current item index of every entry; the item handler tells it when
// records change slots, leave the table or get a new path, always under its own mutexes. Every
// call is a no-op while no index is built.
#pragma once

#include <string_view>

#include "thumbgrid.h"

// Records now in slots [first, end) moved there: their entries follow them.
void LookupSlotsMoved(OverviewControl* c, int first, int end);
// The records of slots [first, first + count) are about to leave the table: their entries go.
void LookupRemoveRun(OverviewControl* c, int first, int count);
// The record in slot `index` got a new path (or lost it): its entry moves to its new place.
void LookupReplaceItem(OverviewControl* c, int index);
// Drops the name index (its items' lookupPos become -1).
void DropNameIndex(OverviewControl* c);
// Frees the condition, the found list and the name index (the control's teardown).
void FreeFindState(OverviewControl* c);

// The index's key order: byte-wise, or with ASCII letters folded to upper case (noCase); the
// trail byte of a Shift-JIS character is never folded; a prefix sorts first. <0, 0, >0.
int CompareKeys(std::string_view a, std::string_view b, bool noCase);
