// The quick sort's order, shared by the command and its checks.
#pragma once

#include <vector>

#include "thumbgrid.h"

// CompareItemsBySortKey: negative, 0 or positive for (control, key, item a, item b).
using SortCompare = int (*)(HWND, int, const OverviewItem*, const OverviewItem*);

// The new order of the item table as old indices (entry i = the item that goes to position i):
// the order a neighbour-swapping sort gives, ascending or descending by `key`.
std::vector<int> QuickSortOrder(HWND control, OverviewItem* const* items, int count, int key,
                                bool ascending, SortCompare compare);

// Puts `order` (as QuickSortOrder gives it) into the item table and the selection array and
// clears the moved items' paint flags; false when no item moved.
bool ApplyOrder(OverviewControl* control, const std::vector<int>& order);
// What follows a reordering that moved items: modified mark, linked viewer, stored positions,
// the selection applied again with one OVN_SELCHANGED, the focus and a repaint.
void AfterReorder(OverviewControl* control, HWND window, const std::vector<int>& order);
