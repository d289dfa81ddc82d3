// The grid window's drag transfers.
#include "gridwindow.h"

namespace gridwin {
bool TransferEnabled(OverviewControl*, HWND, UINT) { return false; }
void RunTransfer(OverviewControl*, HWND, UINT) {}
}  // namespace gridwin
