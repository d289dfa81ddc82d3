// The range of the layout values that album files, design files and design settings give the
// control: frame and thumbnail sizes, cell gaps, margins and the image rectangle inside the
// frame. A screen is a few thousand pixels wide, so no real album comes near the bound; within
// it, the grid's int arithmetic (a pitch of cell plus gap, the view rectangle less the
// margins, a line that fits the view) cannot overflow.
#pragma once

namespace thumbgrid {

constexpr int kLayoutLimit = 32767;

// A size or gap (at least `least`, at most the bound).
constexpr bool LayoutSizeFits(long long v, int least) { return v >= least && v <= kLayoutLimit; }
// A margin or a coordinate of the image rectangle: either sign, at most the bound.
constexpr bool LayoutOffsetFits(long long v) { return v >= -kLayoutLimit && v <= kLayoutLimit; }

}  // namespace thumbgrid
