// Between the clipboard's selection (selection.cpp) and drag and drop (xdnd.cpp): the window
// that owns the process's selections and receives conversions, reading another program's
// offer, and serving this process's drag. Not part of the backend's interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/x11_internal.h"

namespace pfx {

// The unmapped window that owns CLIPBOARD and XdndSelection and receives conversions.
Window selection_window();
// Reads `selection` converted to `target` (INCR included) into `data` within the transfer
// bounds; `type` is the property's type. Any thread (the event thread too).
bool read_selection(Atom selection, Atom target, Time time, std::vector<uint8_t>* data, Atom* type);
// The text/uri-list served for XdndSelection while this process drags files (empty: none).
void set_drag_offer(const std::string& uri_list);

void init_selection(pf::win::Backend* table);
void init_xdnd(pf::win::Backend* table);

}  // namespace pfx
