// Test support of the allocator: a fault hook that makes chosen allocations and resizes fail
// as if the platform had refused them. Not used by the suite's own code.
#pragma once

#include <windows.h>

#define UIKIT_FAULT_ALLOC 0
#define UIKIT_FAULT_REALLOC 1

PF_BEGIN_DECLS
// hook(op, size) returns non-zero to refuse that request; null removes the hook. A refused
// request counts as a failure, exactly like a refusal of the platform.
typedef int (*UikitAllocFaultHook)(int op, int size);
void UIKIT_SetAllocFaultHook(UikitAllocFaultHook hook);
// The number of failures counted so far.
int UIKIT_GetFailureCount(void);
PF_END_DECLS

// Test support of the message box: the hook sees every beep the box sounds (the platform has
// no sound device to observe). Null removes it.
PF_BEGIN_DECLS
typedef void (*UikitBeepHook)(UINT type);
void UIKIT_SetBeepHook(UikitBeepHook hook);
PF_END_DECLS
