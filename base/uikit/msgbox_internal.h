// Resource identifiers of uikit: the message box and the check boxes of owner-drawn lists.
#pragma once

#include <windows.h>

#define KQMB_TEMPLATE_ONE 100
#define KQMB_TEMPLATE_TWO 101
#define KQMB_TEMPLATE_THREE 102
#define KQMB_TEXT_CONTROL 256
#define KQMB_ICON_CONTROL 257
#define KQMB_STOP_ICON 1
// The RT_ICON id of the stop sign's picture.
#define KQMB_STOP_PICTURE 1
// Check-box icons 101 to 104: empty, ticked, empty disabled, ticked disabled.
#define KQ_CHECKBOX_ICON 101
// Their RT_ICON pictures: ids from 2 on, three (16, 32, 48 pixels) per icon.
#define KQ_CHECKBOX_FIRST_PICTURE 2

// The module of uikit itself (the owner of its resources), or null.
HMODULE UikitModule();
