// The Internet functions, as the suite's sources include them.
#pragma once

#include <windows.h>

#include "platform/wininet.h"
