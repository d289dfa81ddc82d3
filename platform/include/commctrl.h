// The common controls, as the suite's sources include them.
#pragma once

#include <windows.h>

#include "platform/commctrl.h"
