// Pending item edits: the copy of an item that holds the property sheet's unapplied changes
// (kqImageOverView_PropertyMsg makes, reads, trims and drops it) and the apply step that
// writes the copies back into the control.
//
// A copy owns its texts, user data and extension block only. The icon data of the extension
// and the alpha picture stay the item's; the copy keeps no thumbnail at all, because the
// thumbnail builder replaces item thumbnails under the image mutex: whoever needs the picture
// reads the item's under that mutex.
#include <string.h>

#include <string>

#include "appcore.h"
#include "basekit.h"
#include "core.h"
#include "picsource.h"
#include "pixcore.h"
#include "propsheet.h"
#include "uikit.h"

namespace {

// The signed cast turns an index passed as -1 into a negative number, so it is refused here
// instead of passing as a huge unsigned one. The slot itself may hold null, so callers test the
// result even for an index in range.
OverviewItem* ItemOf(HWND control, WPARAM index) {
  OverviewControl* c = LiveControl(control);
  if (!c || static_cast<INT_PTR>(index) < 0 || static_cast<INT_PTR>(index) >= c->itemCount)
    return nullptr;
  return c->items[index];
}

// A copy of `length` bytes (with the NUL counted) into *to; false without memory.
template <class Length>
bool CopyBlock(void** to, const void* from, Length length) {
  *to = nullptr;
  // Nothing to copy is a success that leaves *to null, so a null text stays null in the copy and
  // false means only that the allocation failed.
  if (!from || !length) return true;
  if (!kqAlloc(nullptr, static_cast<int>(length), to)) return false;
  memcpy(*to, from, length);
  return true;
}

// Null equals only null: a null text and an empty string count as different.
bool SameText(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return strcmp(a, b) == 0;
}

// Used for paths and links, where a change of letter case alone counts as no change.
bool SameTextNoCase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return lstrcmpiA(a, b) == 0;
}

// Valid for n from 0 to 5, without a check. MakeCopy clears through this table and FreePendingCopy
// frees through it, so a text added here needs both loop bounds raised. The item's name is absent
// because it points into path and is not a block of its own.
LPSTR* TextFields(OverviewItem* item, int n) {
  LPSTR* fields[] = {&item->title,        &item->path,  &item->linkPath,
                     &item->photographer, &item->place, &item->memo};
  return fields[n];
}

// Duplicates the whole record first, which carries over lengths, dates and flags, then replaces
// the owned pointers with fresh blocks. Returns null when any allocation fails.
OverviewItem* MakeCopy(OverviewItem* item) {
  OverviewItem* copy = nullptr;
  if (!kqAlloc(nullptr, sizeof(OverviewItem), &copy)) return nullptr;
  *copy = *item;
  // From here to the first CopyBlock each pointer the copy must not share is cleared. Until that
  // is done the copy holds the item's own pointers, and freeing it would free the item's texts.
  copy->userData = nullptr;
  for (int n = 0; n < 6; ++n) *TextFields(copy, n) = nullptr;
  for (LPSTR& keyword : copy->keywords) keyword = nullptr;
  copy->name = nullptr;
  copy->ext = nullptr;
  copy->thumb = nullptr;
  copy->thumbBitsPtr = nullptr;
  copy->pendingCopy = nullptr;
  copy->itemViewer = nullptr;
  bool ok =
      CopyBlock(reinterpret_cast<void**>(&copy->userData), item->userData, item->userDataSize) &&
      CopyBlock(reinterpret_cast<void**>(&copy->title), item->title, item->titleLength) &&
      CopyBlock(reinterpret_cast<void**>(&copy->path), item->path, item->pathLength) &&
      CopyBlock(reinterpret_cast<void**>(&copy->linkPath), item->linkPath, item->linkLength) &&
      CopyBlock(reinterpret_cast<void**>(&copy->photographer), item->photographer,
                item->photographerLength) &&
      CopyBlock(reinterpret_cast<void**>(&copy->place), item->place, item->placeLength) &&
      CopyBlock(reinterpret_cast<void**>(&copy->memo), item->memo, item->memoLength);
  // Stops at the first failed keyword; those after it are still null from the clearing above.
  for (int k = 0; ok && k < 5; ++k)
    ok = CopyBlock(reinterpret_cast<void**>(&copy->keywords[k]), item->keywords[k],
                   item->keywordLengths[k]);
  // Only the block is duplicated, so pointers inside it still lead to the item's data. With a size
  // of zero copy->ext stays null.
  if (ok && item->extSize && item->ext)
    ok = CopyBlock(reinterpret_cast<void**>(&copy->ext), item->ext, sizeof(ItemImageExt));
  if (!ok) {
    // Works on a half-filled copy because the fields not reached yet are null.
    FreePendingCopy(copy);
    return nullptr;
  }
  // Carries the name over as an offset into the path. For "C:\a\b.jpg" the item's name lies 5
  // bytes in, so the copy's name is copy->path + 5.
  if (copy->path && item->name) copy->name = copy->path + (item->name - item->path);
  return copy;
}

// The fields the sheet never edits, taken from the item (the thumbnail stays the item's).
void RefreshCopy(OverviewItem* copy, const OverviewItem* item) {
  // These values can change in the item while a copy exists. PPM_GETWORKITEM runs this on each
  // request, whereas PPM_GETEDITCOPY hands the copy out as it is.
  copy->imageType = item->imageType;
  copy->containerType = item->containerType;
  copy->thumbBits = item->thumbBits;
  copy->imageWidth = item->imageWidth;
  copy->imageHeight = item->imageHeight;
  copy->fileInfo = item->fileInfo;
  copy->hiddenFlags = item->hiddenFlags;
}

// Decides whether a copy still holds an edit worth keeping; PPM_TRIMEDITCOPY drops it when this is
// false.
bool CopyDiffers(const OverviewItem* a, const OverviewItem* b) {
  if (a->imageIndex != b->imageIndex || a->imageType != b->imageType ||
      a->containerType != b->containerType || a->hiddenFlags != b->hiddenFlags)
    return true;
  // The sizes are compared first, so one length is right for both blocks in memcmp. A nonzero size
  // with a null block counts as a difference.
  if (a->userDataSize != b->userDataSize ||
      (a->userDataSize &&
       (!a->userData || !b->userData || memcmp(a->userData, b->userData, a->userDataSize) != 0)))
    return true;
  if (!SameText(a->title, b->title) || !SameTextNoCase(a->path, b->path) ||
      !SameTextNoCase(a->linkPath, b->linkPath) || !SameText(a->photographer, b->photographer) ||
      !SameText(a->place, b->place) || !SameText(a->memo, b->memo))
    return true;
  if (a->shotYear != b->shotYear || a->shotMonth != b->shotMonth || a->shotDay != b->shotDay ||
      a->shotHour != b->shotHour || a->shotMinute != b->shotMinute ||
      a->shotSecond != b->shotSecond)
    return true;
  for (int k = 0; k < 5; ++k)
    if (!SameText(a->keywords[k], b->keywords[k])) return true;
  // The hot spot counts only when both sides have an extension block.
  if (a->ext && b->ext && (a->ext->hotX != b->ext->hotX || a->ext->hotY != b->ext->hotY))
    return true;
  return false;
}

// Clears the pointer after freeing, so a later PPM_MAKEEDITCOPY starts again from the item's
// current values. The result tells whether there was a copy.
bool DropCopy(OverviewItem* item) {
  if (!item->pendingCopy) return false;
  FreePendingCopy(item->pendingCopy);
  item->pendingCopy = nullptr;
  return true;
}

// Moves a text of the copy into the item (the item's old one freed, the copy's cleared).
template <class Length>
void MoveText(LPSTR* to, Length* toLength, LPSTR* from, Length* fromLength) {
  // The block changes owner without an allocation, so the move cannot fail halfway. Clearing the
  // source keeps the later DropCopy from freeing a text the item now owns.
  kqFree(*to);
  *to = *from;
  *toLength = *fromLength;
  *from = nullptr;
  *fromLength = 0;
}

// Moves the descriptive parts of the copy into the item.
void MoveDescription(OverviewItem* item, OverviewItem* copy) {
  // Title and path are not moved here, because ApplyPendingEdits passes them to the control
  // through OVM_UPDATEITEM.
  MoveText(&item->photographer, &item->photographerLength, &copy->photographer,
           &copy->photographerLength);
  MoveText(&item->place, &item->placeLength, &copy->place, &copy->placeLength);
  MoveText(&item->memo, &item->memoLength, &copy->memo, &copy->memoLength);
  for (int k = 0; k < 5; ++k)
    MoveText(&item->keywords[k], &item->keywordLengths[k], &copy->keywords[k],
             &copy->keywordLengths[k]);
  MoveText(&item->linkPath, &item->linkLength, &copy->linkPath, &copy->linkLength);
  // The same hand-over as in MoveText, written out for the user data: free the old block, take the
  // new one, clear the source.
  kqFree(item->userData);
  item->userData = copy->userData;
  item->userDataSize = copy->userDataSize;
  copy->userData = nullptr;
  copy->userDataSize = 0;
  item->shotYear = copy->shotYear;
  item->shotMonth = copy->shotMonth;
  item->shotDay = copy->shotDay;
  item->shotHour = copy->shotHour;
  item->shotMinute = copy->shotMinute;
  item->shotSecond = copy->shotSecond;
  item->shotHundredths = copy->shotHundredths;
  // Only the hot spot is taken over; the rest of the extension block remains as the item has it.
  if (item->ext && copy->ext) {
    item->ext->hotX = copy->ext->hotX;
    item->ext->hotY = copy->ext->hotY;
  }
}

// "読み込みエラー: " followed by the path.
std::string ReadErrorCaption(const char* path) {
  // A null path gives the bare prefix, since a std::string must not be built from a null pointer.
  return std::string("読み込みエラー: ") + (path ? path : "");
}

// The focus control of an abandoned apply after a read failure.
int ReadFailureFocus() { return GetLastError() == ERROR_PATH_NOT_FOUND ? 10270 : 10271; }

// Tests the copy's file against the item; 0 when the item may be applied, else the id of the
// file page's control that gets the focus. *changed tells whether the file counts as changed.
int TestFile(HWND sheet, HWND control, const OverviewItem* item, const OverviewItem* copy,
             bool* changed) {
  *changed = !SameTextNoCase(copy->path, item->path) || copy->imageType != item->imageType ||
             copy->containerType != item->containerType;
  const std::string caption = ReadErrorCaption(copy->path);
  const LRESULT type =
      kqSendMsg(control, OVM_GETFILEIMAGETYPE, reinterpret_cast<WPARAM>(copy->path), 0);
  // Type 0 stops the apply only for a changed file, and without a message. An unchanged one
  // passes, so its other edits can still be applied.
  if (type == 0) return *changed ? 10270 : 0;
  if (type < 0) {
    // A file that cannot be read does not block edits to the descriptive fields as long as the
    // file reference is untouched.
    if (!*changed) return 0;
    const DWORD error = GetLastError();
    kqErrorMessageBox(sheet, error, caption.c_str(), MB_ICONEXCLAMATION, nullptr);
    // The message box can overwrite the thread's last error, and ReadFailureFocus picks the
    // control from it, so it is put back first.
    SetLastError(error);
    return ReadFailureFocus();
  }
  void* handle = nullptr;
  int opened = 0, error = 0;
  const bool open =
      kqImage_ReadOpen(copy->path, static_cast<int>(type), &opened, &handle, &error) == 1 && handle;
  // Saved right after the open, before the calls below can replace it.
  const DWORD lastError = GetLastError();
  int count = 0;
  if (open) {
    BY_HANDLE_FILE_INFORMATION info{};
    kqImageOV_GetFileInformationByHandle(copy->path, static_cast<int>(type),
                                         static_cast<MemFile*>(handle), &info);
    // Chooses which type to count images for. With opened 44 and a copy of type 41 the selector is
    // 41; with opened 200 it is 41 for a copy of type 41 and 40 for the others; otherwise the
    // detected type stays.
    int selector = static_cast<int>(type);
    if (opened == 44 && (copy->imageType == 40 || copy->imageType == 41))
      selector = copy->imageType;
    else if (opened == 200 || opened == 201)
      selector = copy->imageType == 41 ? 41 : 40;
    count = static_cast<int>(kqSendMsg(control, OVM_GETIMAGECOUNT, MAKELONG(selector, opened),
                                       reinterpret_cast<LPARAM>(handle)));
    // The same path can hold new contents, so the write time, both halves of the size and the
    // image index are compared as well.
    if (!*changed)
      *changed = CompareFileTime(&info.ftLastWriteTime, &item->fileInfo.ftLastWriteTime) != 0 ||
                 info.nFileSizeLow != item->fileInfo.nFileSizeLow ||
                 info.nFileSizeHigh != item->fileInfo.nFileSizeHigh ||
                 copy->imageIndex != item->imageIndex;
  }
  int focus = 0;
  // An unchanged file skips both checks. For a changed one an open error is reported first;
  // otherwise the image index must be below the count, so index 3 in a file of 3 images is
  // refused. When nothing was opened the count is still 0.
  if (*changed) {
    if (!open && error) {
      kqErrorMessageBox(sheet, static_cast<DWORD>(error), caption.c_str(), MB_ICONEXCLAMATION,
                        nullptr);
      SetLastError(lastError);
      focus = ReadFailureFocus();
    } else if (copy->imageIndex >= count) {
      char text[256] = {};
      // The limit of 240 bytes, NUL included, leaves 16 for the number, which needs at most 11
      // characters.
      LoadStringA(SheetStateOf(sheet)->resourceInstance, 10020, text, sizeof text - 16);
      wsprintfA(text + strlen(text), "%d", count);
      kqMessageBox(sheet, text, caption.c_str(), MB_ICONEXCLAMATION, nullptr, nullptr);
      focus = 10272;
    }
  }
  // Reached by failed and passed checks alike, so an opened file is closed on both ways out.
  if (open) kqImage_Close(handle, opened);
  return focus;
}

// Puts the user on the file page's control `focus` at the item `index`.
void ShowAbandoned(HWND sheet, HWND control, int index, int focus) {
  HWND thumbPage = nullptr;
  SendMessageA(sheet, PPM_GETPAGEWINDOW, PROPPAGE_THUMBNAIL, reinterpret_cast<LPARAM>(&thumbPage));
  if (thumbPage) {
    // Stays -1 if the thumbnail page has no file page, and the tab switch is then skipped.
    int sub = -1;
    SendMessageA(thumbPage, PPM_GETPAGEINDEX, PROPPAGE_FILE, reinterpret_cast<LPARAM>(&sub));
    if (sub >= 0) {
      HWND tabs = GetDlgItem(thumbPage, 10256);
      SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(sub), 0);
      // TCM_SETCURSEL sends no notification, so the page gets TCN_SELCHANGE by hand and can switch
      // its sub-page. The focus is set only afterwards.
      NMHDR note{tabs, 10256, TCN_SELCHANGE};
      SendMessageA(thumbPage, WM_NOTIFY, 10256, reinterpret_cast<LPARAM>(&note));
      HWND filePage = nullptr;
      SendMessageA(sheet, PPM_GETPAGEWINDOW, PROPPAGE_FILE, reinterpret_cast<LPARAM>(&filePage));
      if (filePage)
        if (HWND target = GetDlgItem(filePage, focus)) SetFocus(target);
    }
  }
  // Done even if no file page was found, so the control still ends up at the item in question.
  kqSendMsg(control, OVM_SCROLLTOITEM, static_cast<WPARAM>(index), 0x30);
  kqSendMsg(control, OVM_SETFOCUSITEM, static_cast<WPARAM>(index), 1);
}

}  // namespace

// Accepts null and half-built copies. It frees neither name, which points into path, nor the
// thumbnail fields, which MakeCopy leaves null.
void FreePendingCopy(OverviewItem* copy) {
  if (!copy) return;
  for (int n = 0; n < 6; ++n) kqFree(*TextFields(copy, n));
  for (LPSTR keyword : copy->keywords) kqFree(keyword);
  kqFree(copy->userData);
  kqFree(copy->ext);  // the icon data in it is the item's
  kqFree(copy);
}

void DiscardPendingEdits(HWND control) {
  OverviewControl* c = LiveControl(control);
  if (!c) return;
  for (int i = 0; i < c->itemCount; ++i)
    if (OverviewItem* item = c->items[i]) {
      DropCopy(item);
      // No valid index equals -1, so the next PPM_SHOWITEM cannot take the item for already shown
      // and refreshes the pages.
      item->shownIndex = -1;
    }
}

// Reads the size under the image mutex, so the header cannot be replaced in between. A top-down
// bitmap has a negative height: -120 is returned as 120. On false the two outputs are not written.
bool ItemThumbSize(HWND control, int index, int* width, int* height) {
  ControlLock lock(control, OVMUTEX_IMAGE);
  const OverviewItem* item = lock ? ItemOf(control, static_cast<WPARAM>(index)) : nullptr;
  if (!item || !item->thumb) return false;
  *width = item->thumb->biWidth;
  *height = item->thumb->biHeight < 0 ? -item->thumb->biHeight : item->thumb->biHeight;
  return true;
}

bool CopyItemThumb(HWND control, int index, BITMAPINFOHEADER** header, BYTE** bits) {
  *header = nullptr;
  *bits = nullptr;
  // Held until return, so header, colours and bits all come from the same thumbnail.
  ControlLock lock(control, OVMUTEX_IMAGE);
  const OverviewItem* item = lock ? ItemOf(control, static_cast<WPARAM>(index)) : nullptr;
  if (!item || !item->thumb || !item->thumbBitsPtr) return false;
  const BITMAPINFOHEADER* from = item->thumb;
  if (DIB_Alloc(from, 0, header, bits) <= 0) return false;
  const int bitCount = from->biBitCount;
  // A biClrUsed of 0 means the full table for the depth: 256 entries at 8 bits, 16 at 4 bits and
  // none at 24.
  const DWORD colours = from->biClrUsed ? from->biClrUsed : bitCount <= 8 ? 1u << bitCount : 0;
  // The colour table follows the header, and each side uses its own biSize because the two headers
  // may differ in length.
  memcpy(reinterpret_cast<BYTE*>(*header) + (*header)->biSize,
         reinterpret_cast<const BYTE*>(from) + from->biSize, colours * sizeof(RGBQUAD));
  const int height = from->biHeight < 0 ? -from->biHeight : from->biHeight;
  memcpy(*bits, item->thumbBitsPtr, static_cast<size_t>(DIB_GetLineLength(from, 0)) * height);
  return true;
}

// Writes the copies into the control in index order and stops at the first item whose file fails
// the test. Items before it stay applied, while it and those after it keep their copies. True
// means that nothing was abandoned.
bool ApplyPendingEdits(HWND sheet) {
  PropertySheetState* state = SheetStateOf(sheet);
  HWND control = state->control;
  DWORD memoLength = 0;
  const char* memo = nullptr;
  HWND albumPage = nullptr;
  SendMessageA(sheet, PPM_GETPAGEWINDOW, PROPPAGE_ALBUM, reinterpret_cast<LPARAM>(&albumPage));
  if (albumPage && AlbumPageMemo(albumPage, &memoLength, &memo))
    kqSendMsg(control, OVM_SETALBUMMEMO, memoLength, reinterpret_cast<LPARAM>(memo));
  int abandoned = -1, focus = 0;
  const int count = static_cast<int>(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count && abandoned < 0; ++i) {
    OverviewItem* item = ItemOf(control, static_cast<WPARAM>(i));
    OverviewItem* copy = item ? item->pendingCopy : nullptr;
    if (!copy) continue;
    // Makes the pages show the item anew after its values have changed, or after the test has
    // failed.
    item->shownIndex = -1;
    bool changed = false;
    focus = TestFile(sheet, control, item, copy, &changed);
    if (focus) {
      abandoned = i;
      break;
    }
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    // Title goes in for each applied item; path, image reference and file information are added
    // only when TestFile found the file changed.
    info.mask = ITEMMASK_TEXT;
    info.title = copy->title;
    info.path = copy->path;
    info.imageType = copy->imageType;
    info.imageIndex = copy->imageIndex;
    if (changed) info.mask |= ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO;
    kqSendMsg(control, OVM_UPDATEITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
    // The update may have replaced the record's texts: find the item again.
    item = ItemOf(control, static_cast<WPARAM>(i));
    // The old pointer is only compared, not followed, until it is known that the item still holds
    // this copy.
    if (item && item->pendingCopy == copy) {
      MoveDescription(item, copy);
      // Frees what MoveDescription left behind, such as the copy's title and path.
      DropCopy(item);
    }
    kqSendMsg(control, OVM_RESETITEMTHUMB, static_cast<WPARAM>(i), 0);
  }
  SendMessageA(sheet, PPM_CHANGED, 0, 0);
  // Shows the abandoned item if there is one, before ShowAbandoned moves the focus to the control
  // at fault.
  SendMessageA(sheet, PPM_SHOWITEM,
               static_cast<WPARAM>(abandoned >= 0 ? abandoned : state->currentItem), 0);
  if (abandoned >= 0) ShowAbandoned(sheet, control, abandoned, focus);
  return abandoned < 0;
}

// The window may be the sheet or one of its pages, since SheetStateOf finds the state from either.
PF_EXTERN_C PF_API LRESULT kqImageOverView_PropertyMsg(HWND window, UINT message, WPARAM index,
                                                       LPARAM) {
  PropertySheetState* state = SheetStateOf(window);
  OverviewItem* item = state ? ItemOf(state->control, index) : nullptr;
  // A trim is answered with 1 even without an item; the other messages get 0.
  if (!item) return message == PPM_TRIMEDITCOPY ? 1 : 0;
  switch (message) {
    case PPM_GETWORKITEM:
      if (OverviewItem* copy = item->pendingCopy) {
        RefreshCopy(copy, item);
        return reinterpret_cast<LRESULT>(copy);
      }
      // Without a copy the caller gets the control's own record, so edits belong in a copy from
      // PPM_MAKEEDITCOPY.
      return reinterpret_cast<LRESULT>(item);
    case PPM_GETEDITCOPY:
      return reinterpret_cast<LRESULT>(item->pendingCopy);
    case PPM_MAKEEDITCOPY:
      // A second request returns the existing copy with its edits. Without memory the answer is
      // null.
      if (!item->pendingCopy) item->pendingCopy = MakeCopy(item);
      return reinterpret_cast<LRESULT>(item->pendingCopy);
    case PPM_DROPEDITCOPY:
      return DropCopy(item) ? 1 : 0;
    case PPM_TRIMEDITCOPY:
      if (item->pendingCopy && !CopyDiffers(item->pendingCopy, item)) DropCopy(item);
      return 1;
    default:
      return 0;
  }
}
