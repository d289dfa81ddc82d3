// Internal side of the modal automation hook (platform/automation.h), shared by the modal
// loops of the layer: dialogs, message boxes and popup menus.
#pragma once

#include "platform/types.h"

namespace pf {

// True when a hook is set. The modal then calls RunModalHook once its loop is running.
bool HasModalHook();
// Calls the process-wide hook (if any) on the calling thread with the modal's window and
// kind. Returns false when no hook is set (the caller then ends with its default answer and
// calls RecordDefaultModal).
bool RunModalHook(HWND hwnd, int kind);
// Notes a modal that ended at once with its default answer (no hook, no display). `title`
// may be null; it is cut to fit PfModalRecord::title.
void RecordDefaultModal(int kind, LONG_PTR result, const char* title);

}  // namespace pf
