// Resource identifiers of the message box.
#pragma once

#include <windows.h>

#define KQMB_TEMPLATE_ONE 100
#define KQMB_TEMPLATE_TWO 101
#define KQMB_TEMPLATE_THREE 102
#define KQMB_TEXT_CONTROL 256
#define KQMB_ICON_CONTROL 257
#define KQMB_STOP_ICON 1

// The module of uikit itself (the owner of its resources), or null.
HMODULE UikitModule();
