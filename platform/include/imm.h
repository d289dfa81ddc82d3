// The input method manager, as the suite's sources include it.
#pragma once

#include <windows.h>

#include "platform/imm.h"
