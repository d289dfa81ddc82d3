// Services of the command-state messages that the lock and the editor share.
#pragma once

#include "thumbgrid.h"

// A copy of `text` from the library's allocator (freed with kqFree), or null without memory.
LPSTR CopyControlText(LPCSTR text);
