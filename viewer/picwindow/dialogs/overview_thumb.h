// A one-item thumbnail in a dialog: an overview control (class kqImageOverView of
// `thumbgrid`, loaded by name) driven through its messages and records, declared by the
// overview's own headers.
#pragma once

#include <windows.h>

#include <string>

#include "thumbgrid.h"  // OVM_*, OVN_*, OverviewDesign, OverviewItemInfo, ITEMMASK_*

namespace thumb {

// Prepares the thumbnail: the view control's palette, no Esc polling, a design of one cell
// that fills the window (view flags as given, no frame picture, gaps and margins 0, button
// face cells), one slot and at most one item.
void Prepare(HWND thumbnail, HWND view, DWORD viewFlags);
// Item 0 from a picture in memory (dibIsPicture as given).
void ShowDib(HWND thumbnail, const BITMAPINFOHEADER* header, const BYTE* bits, DWORD isPicture);
// Item 0 from a file (path, image reference and zero file information).
void ShowFile(HWND thumbnail, const std::string& path);

}  // namespace thumb
