// The AVI file service (AVIFIL32): a counted service that AVIFileInit starts and AVIFileExit
// ends. AVI files themselves are not opened yet.
//
// Where the code is: src/avifile/avifile.cpp.
#pragma once

#include "platform/types.h"

PF_BEGIN_DECLS
// Raises the service's use count.
PF_API void AVIFileInit(void);
// Lowers the use count (never below 0).
PF_API void AVIFileExit(void);
// The use count: AVIFileInit calls not yet matched by AVIFileExit.
PF_API LONG PfGetAVIFileUseCount(void);
PF_END_DECLS
