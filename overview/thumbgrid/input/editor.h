// The in-place editor's services for the rest of the control.
#pragma once

#include "thumbgrid.h"

// True while an in-place editor is open on a file's name, folder or path (text codes 4, 5
// and 6): a click elsewhere abandons such an edit instead of committing it.
bool EditingFilePath(const OverviewControl* control);
