// The find dialog's work on its copy of a find condition.
#pragma once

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
