// Design files: album files (type 900) that carry a look and no items. Reading one refuses
// picture names that the design's fields (260 bytes) cannot hold.
#include <string.h>

#include "basekit.h"
#include "design_dialogs.h"
#include "layout_limits.h"
#include "thumbgrid.h"
#include "pixcore.h"
#include "uikit.h"

namespace {

// Loads the header of a design file and copies its look into a frame design record.
// ReadDesignHeader checks the format, reads the header and refuses it when a name or layout value
// does not fit; AdoptDesignHeader then carries an accepted header over into the record. A
// successful read leaves the header's buffers allocated, so FreeDesignHeader has to follow once
// the values are adopted.
bool NameFits(LPCSTR name) {
  return !name || name == reinterpret_cast<LPCSTR>(-1) || strnlen(name, 260) < 260;
}

// The layout values within the control's bound (a damaged design file may hold any).
bool LayoutFits(const AlbumFileHeader& h) {
  const RECT& m = h.margins;
  const RECT& r = h.frameImageRect;
  for (int v : {h.frameWidth, h.frameHeight, h.thumbWidth, h.thumbHeight, h.gapX, h.gapY,
                int(m.left), int(m.top), int(m.right), int(m.bottom), int(r.left), int(r.top),
                int(r.right), int(r.bottom)})
    if (!thumbgrid::LayoutOffsetFits(v)) return false;
  return true;
}

}  // namespace

void FreeDesignHeader(AlbumFileHeader* header) {
  kqFree(header->userData);
  kqFree(header->memo);
  kqFree(header->backName);
  // -1 is a marker for a frame kind, not an allocated string, so it must not reach kqFree.
  if (header->frameName != reinterpret_cast<LPSTR>(-1)) kqFree(header->frameName);
  kqFree(header->colorTable);
  DIB_Free(header->picture1.header, header->picture1.bits);
  DIB_Free(header->picture2.header, header->picture2.bits);
  kqFree(header->folder);
  // The pointers are cleared so that the header holds no stale addresses after the release.
  header->userData = header->memo = nullptr;
  header->backName = header->frameName = header->folder = nullptr;
  header->colorTable = nullptr;
  header->picture1 = header->picture2 = DibImage{};
}

int ReadDesignHeader(MemFile* file, AlbumFileHeader* header) {
  // Zeroed first, so that a read failing halfway leaves no random pointers for FreeDesignHeader.
  memset(header, 0, sizeof *header);
  if (kqImageOV_CheckFormat(file) <= 0) return 0;
  if (kqImageOV_ReadFileHeader(file, 1, header) <= 0) {
    FreeDesignHeader(header);
    return 0;
  }
  if (!NameFits(header->backName) || !NameFits(header->frameName) || !LayoutFits(*header)) {
    FreeDesignHeader(header);
    return 0;
  }
  return 1;
}

void AdoptDesignHeader(const AlbumFileHeader* h, FrameDesign* d, int albumMode) {
  // Bits 0x3EE8 of the file are dropped and bits 0x4820 of the record survive: file 0x0003 with
  // record 0x0820 gives 0x0823.
  d->Style = ((h->style & 0xFFFF) & ~0x3EE8u) | (d->Style & 0x4820);
  if (albumMode == 902) d->Style &= ~0x2u;
  OverviewDesign& look = d->design;
  look.size = OVERVIEWDESIGN_SIZE;
  look.viewFlags = (look.viewFlags & 0xFFFF0000u) | (h->viewFlags & 0xFFFF);
  // Reads the Style set above, so the order matters; mode 902 keeps the record's own count.
  if (albumMode != 902)
    look.cellsPerLine = (d->Style & 0x1) ? h->cellsPerLineCol : h->cellsPerLineRow;
  if (h->frameName == reinterpret_cast<LPSTR>(-1)) {
    look.frameKind = 1;
    look.frameFile[0] = 0;
  } else if (!h->frameName || !h->frameName[0]) {
    look.frameKind = 2;
    look.frameFile[0] = 0;
  } else {
    look.frameKind = 0;
    lstrcpynA(look.frameFile, h->frameName, sizeof look.frameFile);
  }
  d->Filter = static_cast<INT>(h->filter);
  look.frameWidth = h->frameWidth;
  look.frameHeight = h->frameHeight;
  look.frameImageRect = h->frameImageRect;
  look.thumbWidth = h->thumbWidth;
  look.thumbHeight = h->thumbHeight;
  look.gapX = h->gapX;
  look.gapY = h->gapY;
  look.margins = h->margins;
  look.imageAreaColor = h->imageAreaColor;
  look.cellColor = h->cellColor;
  look.attachedColor = h->attachedColor;
  look.selFrameColor = h->selFrameColor;
  look.selFrameWidth = h->selFrameWidth;
  lstrcpynA(look.backPictureFile, h->backName ? h->backName : "", sizeof look.backPictureFile);
  look.designExtra = h->designExtra;
  look.backColor = h->backColor;
}
