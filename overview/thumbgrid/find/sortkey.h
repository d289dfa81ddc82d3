// Sorting items by one sort key with each item's key taken once.
#pragma once

#include <vector>

#include "thumbgrid.h"

// The order (entry i = the old index of the item that goes to position i) that a stable sort
// comparing with CompareItemsBySortKey gives, ascending or descending by `key`.
std::vector<int> SortOrderByKey(OverviewItem* const* items, int count, int key, bool ascending);
