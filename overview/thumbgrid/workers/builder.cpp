// The thumbnail builder: one thread per folder-mode control, reading the pictures of the items
// a listing added with deferred reading (visible cells first while a folder is read), and one
// per control of an album window, making the pictures the album pages show. The folder-mode
// builder has the pictures of its next items read ahead on the helper threads (readahead.h)
// and stores them one by one in its own order.
#include <memory>

#include "appcore.h"
#include "core.h"
#include "folder.h"
#include "paint_internal.h"
#include "picsource.h"
#include "readahead.h"

namespace {

struct BuilderJob {
  HWND window;
  OverviewControl* control;
};

bool FolderThreadBusy(const OverviewControl* c) { return c->workerThread.load() != nullptr; }

// Whether the item at `index` waits for its picture: 1 yes, 0 no, -1 past the end.
int ItemWaits(HWND window, OverviewControl* c, int index) {
  ovpaint::CacheAndItemLocks lock(window);  // the item fields' and the item table's
  if (!lock || !c->items || index < 0 || index >= c->itemCount) return -1;
  const OverviewItem* item = c->items[index];
  return item && !c->linkedView && item->storedSize == 0 && item->needsRead;
}

// Whether more thumbnails are loaded than the control keeps.
bool KeepsTooMany(HWND window, const OverviewControl* c) {
  ovpaint::CacheAndItemLocks lock(window);
  return lock && c->keptCount > c->keepLimit;
}

bool ItemVisible(HWND window, int index) {
  IPI_EnterCriticalSection();
  const bool visible = kqSendMsg(window, OVM_ISITEMVISIBLE, index, 0) != 0;
  IPI_LeaveCriticalSection();
  return visible;
}

// Folder mode: passes over the items until stopped; each pass starts at 0 unless the view
// moved the position to its first visible cell.
void FolderPasses(HWND window, OverviewControl* c) {
  WorkerState& w = c->workers;
  ThumbReadAhead ahead(window, c);
  while (BuilderPausePoint(c)) {
    const unsigned long long generation = WorkGeneration(c);
    bool handled = false;
    for (;;) {
      const int index = ++w.builderPosition;
      if (w.builderIdle && !WorkerSleep(c, 200)) return;
      if (!BuilderPausePoint(c)) return;
      if (FolderThreadBusy(c) && (c->exStyle & 0x2) && !WorkerSleep(c, 1000)) return;
      const int waits = ItemWaits(window, c, index);
      if (waits < 0) break;
      if (!waits) continue;
      if (FolderThreadBusy(c) && !ItemVisible(window, index) && !WorkerSleep(c, 1000)) return;
      // While the folder is listed only the visible items are read ahead, as they are made.
      if (!ahead.Prepare(index, FolderThreadBusy(c) ? &ItemVisible : nullptr)) return;
      if (kqSendMsg(window, OVM_BUILDITEMTHUMB, index, 0) != 1) continue;
      handled = true;
      w.builderIdle = 0;
      if (KeepsTooMany(window, c)) kqSendMsg(window, OVM_FREEITEMTHUMB, index, 0);
      if (WorkerStopAsked(c)) return;
      SendMessageA(window, OVM_REDRAWITEM, index, 0);
    }
    w.builderPosition = -1;
    if (!handled) {
      w.builderIdle = 1;
      if (!WorkerIdleSleep(c, 200, generation)) return;
    }
  }
}

// Album window: makes the album-size picture of the item at `index` when it has none yet.
// 1 made, 0 nothing to do or unreadable, -1 past the end.
int MakeAlbumPicture(HWND window, OverviewControl* c, int index) {
  ovpaint::CacheAndItemLocks lock(window);
  if (!lock || !c->items || index >= c->itemCount) return -1;
  OverviewItem* item = c->items[index];
  if (!item || item->albumBits || !item->path) return 0;
  const HWND album = c->albumWindow;
  const int type = item->containerType ? item->containerType : item->imageType;
  void* source = nullptr;
  int error = 0;
  if (!album || kqImage_ReadOpen(item->path, type, nullptr, &source, &error) <= 0) return 0;
  OverviewColors colours{OVERVIEWCOLORS_SIZE, 0, 0, 0, 0, 0};
  kqSendMsg(album, OVM_GETCOLORS, 0, reinterpret_cast<LPARAM>(&colours));
  INT thumbSize[2] = {0, 0};
  kqSendMsg(album, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(thumbSize));
  const LONG_PTR style = GetWindowLongPtrA(album, GWL_STYLE);
  const bool iconAlbum = c->contentMode == 901;
  INT paramCount = static_cast<INT>(item->readParamCount);
  ItemImageRequest request{};
  request.file = static_cast<MemFile*>(source);
  request.imageType = item->imageType;
  request.readType = item->containerType;
  request.imageIndex = item->imageIndex;
  request.paramCount = &paramCount;
  request.params = item->readParams;
  request.thumbSize = iconAlbum ? nullptr : thumbSize;
  request.options = (style & 0x800) ? 2 : 0;
  request.background = colours.imageAreaColor;
  request.hiddenFlags = iconAlbum ? nullptr : &item->hiddenFlags;
  const LRESULT read = kqSendMsg(window, OVM_READITEMIMAGE, 0, reinterpret_cast<LPARAM>(&request));
  kqImage_Close(source, type);
  int made = 0;
  INT size = 0, offset = 0;
  MemFile* stream = read > 0 && request.image.header ? AlbumPictureStream(c) : nullptr;
  if (stream && WriteItemImageToStream(window, stream, c->storedImageType, 1, request.image.header,
                                       request.image.bits, &size, &offset)) {
    item->albumOffset = static_cast<DWORD>(offset);
    item->albumSize = static_cast<DWORD>(size);
    item->albumBits = LOWORD(read);
    made = 1;
  }
  DIB_Free(request.image.header, request.image.bits);
  return made;
}

// Album window: passes until stopped, slower while the control is busy.
void AlbumPasses(HWND window, OverviewControl* c) {
  WorkerState& w = c->workers;
  while (WorkerSleep(c, 1000)) {
    const unsigned long long generation = WorkGeneration(c);
    bool handled = false;
    for (int index = 0;; ++index) {
      if (!WorkerSleep(c, c->busy ? 5000 : w.builderIdle ? 200 : 100)) return;
      if (!BuilderPausePoint(c)) return;
      const int made = MakeAlbumPicture(window, c, index);
      if (made < 0) break;
      if (made) {
        handled = true;
        w.builderIdle = 0;
      }
    }
    if (!handled) {
      w.builderIdle = 1;
      if (!WorkerIdleSleep(c, 1000, generation)) return;
    }
  }
}

unsigned WINAPI BuilderThread(void* argument) {
  std::unique_ptr<BuilderJob> job(static_cast<BuilderJob*>(argument));
  OverviewControl* c = job->control;
  if (!WorkerSleep(c, 500)) return 0;
  if (c->styleCopy & OVS_FOLDER)
    FolderPasses(job->window, c);
  else
    AlbumPasses(job->window, c);
  return 0;
}

}  // namespace

int StartThumbnailThread(HWND window) try {
  OverviewControl* c = LiveControl(window);
  if (!c || !c->imageMutex.handle || c->builderThread) return 0;
  if (!(c->styleCopy & OVS_FOLDER) && !c->albumWindow) return 0;
  WorkerState& w = c->workers;
  w.builderPosition = -1;
  w.builderStop = 0;
  w.builderPause = 0;
  w.builderIdle = 0;
  auto job = std::make_unique<BuilderJob>(BuilderJob{window, c});
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &BuilderThread, job.get(), 0, nullptr));
  if (!thread) return 0;
  job.release();
  c->builderThread = thread;
  return 1;
} catch (const std::bad_alloc&) {
  return 0;
}
