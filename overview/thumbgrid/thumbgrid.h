// thumbgrid: the thumbnail overview control. A window class whose methods are private
// messages (0x6E00-0x6FFF), its per-window record, the process-wide default look, the item
// record, and the exported functions that hosts, workers and the album side call.
//
// Every control keeps its record in window long 0 (a pointer-sized slot). Workers reach a
// control with kqSendMsg, which runs the handler on the worker's own thread; handlers that a
// worker may reach take the control's named mutexes (frame-buffer before image).
//
// This header is the library's whole contract; it is kept in one header per area, each next to
// the sources of its area.
#pragma once

#include "albums/thumbgrid_albums.h"
#include "commands/thumbgrid_commands.h"
#include "control/thumbgrid_control.h"
#include "dialogs/thumbgrid_dialogs.h"
#include "find/thumbgrid_find.h"
#include "gridwindow/thumbgrid_gridwindow.h"
#include "input/thumbgrid_input.h"
#include "items/thumbgrid_items.h"
#include "layout/thumbgrid_layout.h"
#include "painting/thumbgrid_painting.h"
#include "properties/thumbgrid_properties.h"
#include "workers/thumbgrid_workers.h"
