// What the router's sources share.
#pragma once

#include "formatrouter.h"

namespace formatrouter {

// The entry-point prefix of types 1-6 ("BMP", "IOCA", "JPEG", "TIFF", "GIF", "PNG"), or null.
const char* EntryPrefix(int type);
// The entry `<prefix>_<operation>` of the type's library, or null.
FARPROC FindEntry(HMODULE module, int type, const char* operation);
// Empties the decoded-image cache.
void EmptyImageCache();
// Empties and frees the decoded-image cache at the library's last detach.
void ReleaseImageCache();

}  // namespace formatrouter
