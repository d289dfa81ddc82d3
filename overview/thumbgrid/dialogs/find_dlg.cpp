// The find dialog's work on its copy of a find condition.
#include "find_dlg.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace {

bool SameText(LPCSTR a, LPCSTR b) { return a == b || (a && b && strcmp(a, b) == 0); }

// The key texts of a condition, keywords included.
template <class Condition>
auto Keys(Condition& c) {
  return std::array{&c.titleKey,       &c.folderKey,      &c.fileNameKey,    &c.photographerKey,
                    &c.placeKey,       &c.memoKey,        &c.keywordKeys[0], &c.keywordKeys[1],
                    &c.keywordKeys[2], &c.keywordKeys[3], &c.keywordKeys[4], &c.linkKey};
}

// The fields other than the texts, as one comparable tuple.
auto Values(const FindCondition& c) {
  return std::tuple(c.imageType, c.containerType, c.minNumber, c.maxNumber, c.colorDepth,
                    c.fromYear, c.toYear, c.fromMonth, c.toMonth, c.fromDay, c.toDay);
}

}  // namespace

bool FindConditionEmpty(const FindCondition& c) {
  const auto keys = Keys(c);
  return Values(c) == Values(FindCondition{}) &&
         std::all_of(keys.begin(), keys.end(), [](const LPSTR* key) { return !*key; });
}

bool FindConditionsEqual(const FindCondition& a, const FindCondition& b) {
  if (a.flags != b.flags || Values(a) != Values(b)) return false;
  const auto x = Keys(a), y = Keys(b);
  for (size_t i = 0; i < x.size(); ++i)
    if (!SameText(*x[i], *y[i])) return false;
  return true;
}

void NormaliseFindCondition(FindCondition* c) {
  if (c->minNumber && c->maxNumber && c->maxNumber < c->minNumber)
    std::swap(c->minNumber, c->maxNumber);
  // The first part set on both sides that differs decides; a later "to" swaps from that part
  // down to the day.
  if (c->fromYear && c->toYear && c->fromYear != c->toYear) {
    if (c->toYear < c->fromYear) {
      std::swap(c->fromYear, c->toYear);
      std::swap(c->fromMonth, c->toMonth);
      std::swap(c->fromDay, c->toDay);
    }
  } else if (c->fromMonth > 0 && c->toMonth > 0 && c->fromMonth != c->toMonth) {
    if (c->toMonth < c->fromMonth) {
      std::swap(c->fromMonth, c->toMonth);
      std::swap(c->fromDay, c->toDay);
    }
  } else if (c->fromDay > 0 && c->toDay > 0 && c->toDay < c->fromDay) {
    std::swap(c->fromDay, c->toDay);
  }
}
