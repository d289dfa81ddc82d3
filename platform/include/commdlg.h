// The common dialogs, as the suite's sources include them.
#pragma once

#include <windows.h>

#include "platform/commdlg.h"
