// OVM_ATTACHTO: the control becomes a read-only second view of another control's album.
//
// The view owns everything it shows: deep copies of the source's items, texts and pictures,
// and its own handles (duplicates) of the source's album and stream files, whose paths it does
// not keep. So the view outlives its source, the source may change or free its data at any
// time, and attaching again or destroying the view frees only the view's own copies through
// the control's usual release.
#include <string.h>

#include <cstdlib>

#include "albumdoc.h"
#include "basekit.h"
#include "core.h"
#include "dispatch.h"
#include "geometry.h"
#include "pixcore.h"
#include "uikit.h"

namespace {

bool IsText(LPCSTR text) { return text && text != reinterpret_cast<LPCSTR>(-1); }

// A copy of `size` bytes into *out (null stays null): false when memory fails.
bool CopyBytes(HWND window, const void* from, size_t size, void** out) {
  *out = nullptr;
  if (!from) return true;
  BYTE* copy = nullptr;
  if (!kqAlloc(window, static_cast<int>(size ? size : 1), &copy)) return false;
  memcpy(copy, from, size);
  *out = copy;
  return true;
}

bool CopyText(HWND window, LPSTR from, LPSTR* out) {
  if (!IsText(from)) {
    *out = from;  // none, or the built-in picture's marker
    return true;
  }
  void* copy = nullptr;
  const bool done = CopyBytes(window, from, strlen(from) + 1, &copy);
  *out = static_cast<LPSTR>(copy);
  return done;
}

bool CopyDib(const DibImage& from, DibImage* out) {
  *out = DibImage{};
  if (!from.header) return true;
  if (DIB_Alloc(from.header, 0, &out->header, &out->bits) <= 0) return false;
  memcpy(out->bits, from.bits,
         static_cast<size_t>(DIB_GetLineLength(from.header, 0)) * std::abs(from.header->biHeight));
  return true;
}

// A second handle of an open file of the source (its own file position), as a memory file.
MemFile* DuplicateFile(MemFile* from) {
  if (!from) return nullptr;
  HANDLE handle = kqGetFileHandleMem(from), copy = nullptr;
  if (!handle || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, copy, 0);
  if (!file) CloseHandle(copy);
  return file;
}

void CloseFile(MemFile*& file) {
  if (!file) return;
  HANDLE handle = kqFreeFileMem(file);
  if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  file = nullptr;
}

void FreeText(OverviewText& t) {
  if (IsText(t.text)) kqFree(t.text);
  t = OverviewText{};
}

void FreeDib(DibImage& dib) {
  if (dib.header) DIB_Free(dib.header, dib.bits);
  dib = DibImage{};
}

// A deep copy of the source's item into a new record, without the thumbnail, the state
// bytes, the drawn rectangles and the cached positions. Null when the record cannot be had;
// *complete is false when a part of it could not be copied (the parts copied are the record's).
OverviewItem* CopyItem(HWND window, const OverviewItem* from, bool* complete) {
  OverviewItem* item = nullptr;
  *complete = false;
  if (!kqAlloc(window, sizeof(OverviewItem), &item)) return nullptr;
  *item = *from;
  // Every pointer is the view's own from here on: null until copied.
  item->userData = nullptr;
  item->title = item->path = item->name = item->linkPath = nullptr;
  item->photographer = item->place = item->memo = nullptr;
  for (LPSTR& keyword : item->keywords) keyword = nullptr;
  item->ext = nullptr;
  item->alpha.alphaDib = nullptr;
  item->thumb = nullptr;
  item->thumbBitsPtr = nullptr;
  item->pendingCopy = nullptr;
  item->itemViewer = nullptr;
  item->paintFlags[0] = item->paintFlags[1] = 0;
  item->selected = 0;
  item->slotPainted = 0;
  item->thumbRect = item->labelRect = item->infoRect = RECT{};
  item->lookupPos = -1;
  item->shownIndex = -1;

  void* block = nullptr;
  bool done =
      CopyText(window, from->title, &item->title) && CopyText(window, from->path, &item->path) &&
      CopyText(window, from->linkPath, &item->linkPath) &&
      CopyText(window, from->photographer, &item->photographer) &&
      CopyText(window, from->place, &item->place) && CopyText(window, from->memo, &item->memo) &&
      CopyBytes(window, from->userData, from->userDataSize, &block);
  item->userData = static_cast<BYTE*>(block);
  for (int k = 0; done && k < 5; ++k)
    done = CopyText(window, from->keywords[k], &item->keywords[k]);
  if (done && item->path && from->name) item->name = item->path + (from->name - from->path);
  if (done && from->ext) {
    done = CopyBytes(window, from->ext, sizeof(ItemImageExt), &block);
    item->ext = static_cast<ItemImageExt*>(block);
    if (done) done = CopyBytes(window, from->ext->data, from->ext->dataSize, &block);
    if (item->ext) item->ext->data = done ? static_cast<BYTE*>(block) : nullptr;
  }
  if (done && from->alpha.alphaDib) {
    done = CopyBytes(window, from->alpha.alphaDib,
                     static_cast<size_t>(DIB_GetAllocLength(from->alpha.alphaDib, 0)), &block);
    item->alpha.alphaDib = static_cast<BITMAPINFOHEADER*>(block);
  }
  *complete = done;
  return item;
}

// Before the source's data is taken: the control's own files and owned data go; the windows
// it broadcasts to and its linked viewer are forgotten (not closed).
void DropOwnData(OverviewControl* c) {
  albumdoc::CloseAlbumFile(c);
  CloseFile(c->streamFile);
  if (c->streamPath[0]) DeleteFileA(c->streamPath);
  c->albumPath[0] = c->streamPath[0] = 0;  // the view's files are the source's: never deleted
  CloseFile(c->secondStream);
  if (c->secondStreamPath) {
    DeleteFileA(c->secondStreamPath);
    kqFree(c->secondStreamPath);
    c->secondStreamPath = nullptr;
  }
  kqFree(c->viewerRequest.fileName);
  c->viewerRequest.fileName = nullptr;
  kqFree(c->readPointer);
  c->readPointer = nullptr;
  kqFree(c->workers.folder);
  c->workers.folder = nullptr;
  kqFree(c->userData);
  c->userData = nullptr;
  c->userDataSize = 0;
  FreeText(c->albumMemo);
  if (IsText(c->lookSnapshot.framePicturePath) &&
      c->lookSnapshot.framePicturePath != c->framePictureName.text)
    kqFree(c->lookSnapshot.framePicturePath);
  c->lookSnapshot.framePicturePath = nullptr;
  FreeText(c->framePictureName);
  FreeText(c->backPictureName);
  if (!c->sharedPictures) {
    FreeDib(c->framePicture);
    FreeDib(c->framePicture8);
    FreeDib(c->backPicture);
    FreeDib(c->backPicture8);
  }
  c->framePicture = c->framePicture8 = c->backPicture = c->backPicture8 = DibImage{};
  c->sharedPictures = 0;
  for (HWND& w : c->broadcast) w = nullptr;
  c->linkedViewer = nullptr;
}

// Takes the source's look, settings and files (copies of its own), once the control's own
// are gone.
void TakeSettings(OverviewControl* c, HWND window, const OverviewControl* s) {
  const DWORD own = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  const DWORD taken = s->styleCopy & 0x8117;
  SetWindowLongA(window, GWL_STYLE,
                 static_cast<LONG>((own & 0xFFFF0000) | (own & 0x7EE8) | taken | 0x80));
  c->storedImageType = s->storedImageType;
  c->viewFlags = s->viewFlags;
  void* block = nullptr;
  if (CopyBytes(window, s->userData, static_cast<size_t>(s->userDataSize), &block)) {
    c->userData = static_cast<BYTE*>(block);
    c->userDataSize = c->userData ? s->userDataSize : 0;
  }
  for (auto [from, to] : {std::pair{&s->albumMemo, &c->albumMemo},
                          std::pair{&s->backPictureName, &c->backPictureName},
                          std::pair{&s->framePictureName, &c->framePictureName}})
    if (CopyText(window, from->text, &to->text)) to->length = to->text ? from->length : 0;
  thumbgrid::StoreShared(c->margins, s->margins);
  c->layoutKind = s->layoutKind;
  c->thumbWidth = s->thumbWidth;
  c->thumbHeight = s->thumbHeight;
  c->frameWidth = s->frameWidth;
  c->frameHeight = s->frameHeight;
  thumbgrid::StoreShared(c->frameImageRect, s->frameImageRect);
  thumbgrid::SetGaps(c, s->gapX, s->gapY);
  thumbgrid::StoreShared(c->metrics, s->metrics);
  c->cellsPerLineRow = s->cellsPerLineRow;
  c->cellsPerLineCol = s->cellsPerLineCol;
  c->imageAreaColor = s->imageAreaColor;
  c->cellColor = s->cellColor;
  c->backColor = s->backColor;
  c->attachedColor = s->attachedColor;
  c->selFrameColor = s->selFrameColor;
  c->selFrameWidth = s->selFrameWidth;
  CopyDib(s->backPicture, &c->backPicture);
  CopyDib(s->framePicture, &c->framePicture);
  c->designExtra = s->designExtra;
  c->itemFilter = s->itemFilter;
  c->readValue = s->readValue;
  c->labelContent[0] = s->labelContent[0];
  c->labelContent[1] = s->labelContent[1];
  c->albumFile = DuplicateFile(s->albumFile);
  c->streamFile = DuplicateFile(s->streamFile);
  c->focusItem = -1;
  c->selection.anchor = -1;
  c->originX = c->originY = 0;
  c->scrollFlags = 9;
}

LRESULT OnAttachTo(OverviewControl* c, HWND window, UINT, WPARAM wParam, LPARAM) {
  HWND sourceWindow = reinterpret_cast<HWND>(wParam);
  const OverviewControl* s = LiveControl(sourceWindow);
  if (!s || s == c) return 0;
  kqSendMsg(window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
  if (c->secondStream) {
    kqSetFilePosMem(c->secondStream, 0);
    kqSetEndOfFileMem(c->secondStream);
  }
  DropOwnData(c);
  TakeSettings(c, window, s);
  kqSendMsg(window, OVM_RESETLOOKUP, 0, 0);
  kqSendMsg(window, OVM_RECALCLAYOUT, 0, 0);
  kqSendMsg(window, OVM_UPDATEITEMSPERLINE, 0, 0);
  kqSendMsg(window, OVM_INVALIDATEVIEW, 0, 0);
  if (s->itemCount <= 0 || !kqSendMsg(window, OVM_SETITEMCOUNT, s->itemCount, 0)) {
    kqSendMsg(window, OVM_SETMODIFIED, 0, 0);
    return 0;
  }
  for (int i = 0; i < c->itemCount && i < s->itemCount; ++i) {
    if (!s->items[i]) continue;
    bool complete = false;
    c->items[i] = CopyItem(window, s->items[i], &complete);
    if (c->items[i] && !complete) kqSendMsg(window, OVM_FREEITEM, i, 0);  // the item stays empty
  }
  c->viewStateValid = 0;
  kqSendMsg(window, OVM_UPDATESCROLLBARS, 0, 0);
  kqSendMsg(window, OVM_ENSUREVISIBLE, 0, 1);
  kqSendMsg(window, OVM_SETMODIFIED, 0, 0);
  return 0;
}

const OvRegister kAttachedHandlers{{OVM_ATTACHTO, &OnAttachTo}};

}  // namespace
