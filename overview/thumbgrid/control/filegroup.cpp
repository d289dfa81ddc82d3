// File-group settings of a control: quiet mode, the accepted image types, the duplicate
// option, images per file, the album option flags, the album type offset, the save-format
// records and the Esc probe.
#include <string.h>

#include <algorithm>

#include "core.h"
#include "dispatch.h"
#include "uikit.h"

#ifndef SEM_NOALIGNMENTFAULTEXCEPT
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#endif

namespace {

// The return value is the previous mode, so a caller can put it back later. The process-wide
// SetErrorMode call is made just on a change of this control's stored value.
LRESULT OnSetErrorMode(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  INT old = c->errorMode;
  INT quiet = LOWORD(wParam);
  if (quiet != old) {
    c->errorMode = quiet;
    SetErrorMode(quiet ? SEM_NOALIGNMENTFAULTEXCEPT
                       : SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX |
                             SEM_NOALIGNMENTFAULTEXCEPT);
  }
  return old;
}

// Replaces the list of accepted types: wParam is the count, lParam the array, and a count of 0
// empties the list. A negative count, or a positive one without an array, is refused with 0 and
// leaves the old list in place.
LRESULT OnSetImageTypes(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  int count = static_cast<int>(wParam);
  const INT* types = reinterpret_cast<const INT*>(lParam);
  if (count < 0 || (count > 0 && !types)) return 0;
  // An identical list is left alone, which keeps the sorted copy. The comparison goes by order
  // too: {1, 2} after {2, 1} counts as a new list.
  if (count == c->acceptedTypeCount &&
      (count == 0 || memcmp(types, c->acceptedTypes, sizeof(INT) * count) == 0))
    return 1;
  INT* copy = nullptr;
  if (count > 0) {
    // The copy is allocated before the old list is freed, so a failed allocation leaves the
    // control with its former types.
    if (!kqAlloc(nullptr, count * static_cast<int>(sizeof(INT)), &copy)) return 0;
    memcpy(copy, types, sizeof(INT) * count);
  }
  kqFree(c->acceptedTypes);
  kqFree(c->acceptedTypesSorted);
  c->acceptedTypes = copy;
  // The sorted copy belongs to the old list. Clearing it here makes OnIsTypeAccepted build a new
  // one; a stale copy would give answers for the old types.
  c->acceptedTypesSorted = nullptr;
  c->acceptedTypeCount = count;
  return 1;
}

LRESULT OnGetImageTypes(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  INT* out = reinterpret_cast<INT*>(lParam);
  // Without a buffer the answer is the number of types, so a caller can ask for the size first and
  // fetch the list with a second call.
  if (!out) return c->acceptedTypeCount;
  // wParam is the room in the caller's array, in entries. With room for 3 and 5 accepted types,
  // the first 3 are copied and 3 is returned.
  int count = std::min(static_cast<int>(wParam), c->acceptedTypeCount);
  if (count <= 0) return 0;
  memcpy(out, c->acceptedTypes, sizeof(INT) * count);
  return count;
}

LRESULT OnIsTypeAccepted(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  INT type = static_cast<INT>(wParam);
  int count = c->acceptedTypeCount;
  // An empty list answers 0 for any type; it does not stand for "everything accepted".
  if (count <= 0) return 0;
  // The sorted copy is made at the first question after a list change and kept for later ones. The
  // original order stays in acceptedTypes, because OnGetImageTypes hands that order out.
  if (!c->acceptedTypesSorted &&
      kqAlloc(nullptr, count * static_cast<int>(sizeof(INT)), &c->acceptedTypesSorted)) {
    memcpy(c->acceptedTypesSorted, c->acceptedTypes, sizeof(INT) * count);
    std::sort(c->acceptedTypesSorted, c->acceptedTypesSorted + count);
  }
  if (c->acceptedTypesSorted)
    return std::binary_search(c->acceptedTypesSorted, c->acceptedTypesSorted + count, type);
  // Reached when the sorted copy could not be allocated: a linear search of the unsorted list
  // gives the same answer, only slower.
  return std::find(c->acceptedTypes, c->acceptedTypes + count, type) != c->acceptedTypes + count;
}

LRESULT OnSetDupCheck(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  // Only the low word is kept, and the reply is 0, whereas the setters for images per file and
  // read flags reply 1.
  c->duplicateOption = LOWORD(wParam);
  return 0;
}
LRESULT OnGetDupCheck(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->duplicateOption; }
LRESULT OnSetImagesPerFile(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  c->imagesPerFile = LOWORD(wParam);
  return 1;
}
LRESULT OnGetImagesPerFile(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) {
  return c->imagesPerFile;
}
LRESULT OnSetReadFlags(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  // The upper bits of wParam are dropped: 0x10003 is stored as 3.
  c->readFlags = LOWORD(wParam);
  return 1;
}
LRESULT OnGetReadFlags(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->readFlags; }
LRESULT OnGetMode(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->contentMode; }

// An offset of 0, or a control in icon-album mode, changes nothing. The reply is the offset from
// before the call in either case, so it does not tell whether the new one was taken.
LRESULT OnSetAlbumTypeOffset(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  WORD old = c->albumTypeOffset;
  if (c->contentMode != OVMODE_ICONALBUM && LOWORD(wParam) != 0)
    c->albumTypeOffset = LOWORD(wParam);
  return old;
}

// A null window, or one without a live record, is passed over, so callers need not check their
// partner windows first.
void SetCancel(HWND window) {
  if (OverviewControl* other = window ? LiveControl(window) : nullptr) other->cancelFlag = 1;
}

// The first pending key message of the window, left in the queue.
bool PendingKey(HWND window, MSG* msg) {
  return window && PeekMessageA(msg, window, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE);
}

// Answers the cancel flag after looking for a waiting Esc. With a worker thread running the queues
// are not touched and just the flag is read. The flag is not cleared here, so once set it keeps
// answering cancel until other code resets it.
LRESULT OnCheckEscape(OverviewControl* c, HWND window, UINT, WPARAM, LPARAM) {
  if (!c->workerThread) {
    MSG msg{};
    if (PendingKey(c->albumWindow, &msg) || PendingKey(c->linkedView, &msg) ||
        PendingKey(window, &msg)) {
      // Just the first key found counts, in the order album page, linked view, own window. An Esc
      // cancels all three, so work shared by the partners stops together.
      if (msg.wParam == VK_ESCAPE) {
        c->cancelFlag = 1;
        SetCancel(c->albumWindow);
        SetCancel(c->linkedView);
      }
    }
    // Only an Esc is taken out of the control's queue: other keys stay for their owner.
    MSG own{};
    if (PendingKey(window, &own) && own.wParam == VK_ESCAPE)
      PeekMessageA(&own, window, own.message, own.message, PM_REMOVE);
  }
  return c->cancelFlag;
}

// The save-format records exchange the bytes behind their size field; sizes outside 4-16 are
// refused.
bool SaveOptionsSize(const SaveOptions* options) {
  return options && options->size >= 4 && options->size <= SAVEOPTIONS_SIZE;
}

// The shared process record, made writable. A write through it reaches every control that has no
// record of its own.
SaveOptions* ProcessSaveOptions() { return const_cast<SaveOptions*>(ProcessHostData()); }

// A nonzero wParam changes the process-wide record, zero the control's own one. Once a control has
// its own record, later process-wide changes no longer reach it.
LRESULT OnSetSaveOptions(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  const SaveOptions* in = reinterpret_cast<const SaveOptions*>(lParam);
  if (!SaveOptionsSize(in)) return 0;
  SaveOptions* target = ProcessSaveOptions();
  if (!wParam) {
    // The control's own record starts as a copy of the process-wide one.
    if (!c->ownSaveOptions) {
      if (!kqAlloc(nullptr, sizeof(SaveOptions), &c->ownSaveOptions)) return 0;
      memcpy(c->ownSaveOptions, target, sizeof(SaveOptions));
    }
    target = reinterpret_cast<SaveOptions*>(c->ownSaveOptions);
  }
  // The target's size field is left as it is, and a short record changes only its leading part:
  // size 12 copies 8 bytes, at offsets 4 to 11, and the rest keeps its values. Size 4 copies
  // nothing and still answers 1.
  memcpy(reinterpret_cast<BYTE*>(target) + 4, reinterpret_cast<const BYTE*>(in) + 4, in->size - 4);
  return 1;
}

LRESULT OnGetSaveOptions(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  SaveOptions* out = reinterpret_cast<SaveOptions*>(lParam);
  if (!SaveOptionsSize(out)) return 0;
  // Reading never creates the control's own record; until a set has made one, the process-wide
  // values are answered.
  const SaveOptions* source = !wParam && c->ownSaveOptions
                                  ? reinterpret_cast<const SaveOptions*>(c->ownSaveOptions)
                                  : ProcessHostData();
  memcpy(reinterpret_cast<BYTE*>(out) + 4, reinterpret_cast<const BYTE*>(source) + 4,
         out->size - 4);
  return 1;
}

const OvRegister kFilegroupHandlers{{OVM_SETERRORMODE, &OnSetErrorMode},
                           {OVM_SETIMAGETYPES, &OnSetImageTypes},
                           {OVM_GETIMAGETYPES, &OnGetImageTypes},
                           {OVM_ISTYPEACCEPTED, &OnIsTypeAccepted},
                           {OVM_SETDUPCHECK, &OnSetDupCheck},
                           {OVM_GETDUPCHECK, &OnGetDupCheck},
                           {OVM_SETIMAGESPERFILE, &OnSetImagesPerFile},
                           {OVM_GETIMAGESPERFILE, &OnGetImagesPerFile},
                           {OVM_SETREADFLAGS, &OnSetReadFlags},
                           {OVM_GETREADFLAGS, &OnGetReadFlags},
                           {OVM_GETMODE, &OnGetMode},
                           {OVM_SETALBUMTYPEOFFSET, &OnSetAlbumTypeOffset},
                           {OVM_CHECKESCAPE, &OnCheckEscape},
                           {OVM_SETSAVEOPTIONS, &OnSetSaveOptions},
                           {OVM_GETSAVEOPTIONS, &OnGetSaveOptions}};

}  // namespace
