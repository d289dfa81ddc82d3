// What the application core's sources share.
#pragma once

#include <windows.h>

namespace appcore {

// "thumbgrid", loaded once per process (null when it failed).
HMODULE LoadThumbgrid();

}  // namespace appcore
