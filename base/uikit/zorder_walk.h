// A walk over the top-level windows in z-order that other programs' windows closing during the
// walk do not cut short.
#pragma once

#include <windows.h>

#include <set>

namespace uikit {

// Calls visit(window) for each top-level window once, from the top of the z-order down (or
// from the bottom up), while it answers true. A window that is gone before the one after it
// was read ends the chain it was on (another program closed it, perhaps while it was being
// asked something): the walk then starts again from its end of the z-order, past the windows
// already visited.
template <class Visit>
void WalkTopLevelWindows(bool bottomUp, Visit visit) {
  const auto first = [bottomUp] {
    HWND top = GetTopWindow(nullptr);
    return bottomUp && top != nullptr ? GetWindow(top, GW_HWNDLAST) : top;
  };
  std::set<HWND> visited;
  for (HWND w = first(); w != nullptr;) {
    if (visited.insert(w).second && !visit(w)) return;
    HWND next = GetWindow(w, bottomUp ? GW_HWNDPREV : GW_HWNDNEXT);
    if (next == nullptr && !IsWindow(w)) next = first();
    w = next;
  }
}

}  // namespace uikit
