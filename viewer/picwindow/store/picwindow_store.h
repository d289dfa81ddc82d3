// The store: the view control's picture store, the contract of this folder: the picture kept
// zlib-compressed in one of two temporary files (the current store), the previous state in the
// other (the undo store), written by a worker thread that the control owns, and the copies made
// from it.
#pragma once

#include <windows.h>

#include <atomic>

#include "basekit.h"
#include "pixcore.h"

struct ViewControlState;

namespace picstore {

// Deflates the packed DIB (header, colour table, rows) at level 1 into `file` from position
// 0 and cuts the file there. `stop` (may be null) is read between blocks; a stop or a failed
// write gives false.
bool WritePacked(MemFile* file, const BITMAPINFOHEADER* header, const BYTE* bits,
                 const std::atomic<bool>* stop);

// Inflates a packed DIB from position 0 of `file` into one new block (freed with DIB_Free).
// The stream must hold a 40-byte header of an uncompressed picture and exactly the colour
// table and rows that header describes: a short, long or damaged stream gives false and no
// picture.
bool ReadPacked(MemFile* file, BITMAPINFOHEADER** header, BYTE** bits);

// As ReadPacked, over a block of bytes (the fuzz target's entry).
bool ReadPackedBytes(const BYTE* data, size_t size, BITMAPINFOHEADER** header, BYTE** bits);

// Copies the picture and starts the thread that stores it in the current store: 1, or 0
// when an argument is 0 or the copy fails.
int Save(ViewControlState& s, const BITMAPINFOHEADER* header, const BYTE* bits);
// The current store's picture as a new DIB (after waiting for the thread).
bool Load(ViewControlState& s, BITMAPINFOHEADER** header, BYTE** bits);
// Exchanges the current and the undo store (after waiting for the thread).
void Swap(ViewControlState& s);

}  // namespace picstore
