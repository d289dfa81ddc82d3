// The control's window classes, its record and lifetime, the process-wide state of the
// library, the registered messages it answers and the worker priorities that follow the
// keyboard focus.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "albumdoc.h"
#include "albumpage.h"
#include "appcore.h"
#include "core.h"
#include "dispatch.h"
#include "find.h"
#include "folder.h"
#include "geometry.h"
#include "gridwindow.h"
#include "input.h"
#include "platform/commctrl.h"
#include "toolbar.h"
#include "uikit.h"

namespace {

// Loading the library registers the window classes, and the first control created builds the
// process-wide state that the last one releases. Each WM_CREATE makes an OverviewControl, enters
// it in the table of live records and then configures it through the control's own messages. From
// then on OverviewClassProc finds the record with LiveControl and hands every message to its
// procedure, until WM_DESTROY takes the record out and frees it. The table changes only under the
// process lock and together with g_recordsChanged, because each thread remembers its last lookup
// by that counter.
HINSTANCE g_module = nullptr;
int g_attachCount = 0;
std::atomic<uint64_t> g_recordsChanged{0};  // a live record added or removed

// Process-wide state. The control list and the live-record table are read by workers
// (kqSendMsg), so one lock guards them; the rest is touched on user-interface threads.
struct ProcessState {
  std::mutex lock;
  std::vector<HWND> controls;                          // ControlList, in creation order
  std::unordered_map<HWND, OverviewControl*> records;  // live records by window
  OverviewSettings* settings = nullptr;
  HANDLE processMutex = nullptr;
  BOOL dateTimePicker = FALSE;
  HINSTANCE resourceInstance = nullptr;
  HFONT labelFont = nullptr;
  SaveOptions hostData{};
  std::atomic<UINT> messages[RM_COUNT] = {};  // read by workers' sends
};

// A function-local static is built on first use, so it is ready however early a caller comes and
// whatever the order of the static initialisers.
ProcessState& Process() {
  static ProcessState state;
  return state;
}

// The order must follow the RegisteredMessage values, which index this array and the ids made from
// it. Windows gives equal names the same number in every process, so a changed name would cut the
// control off from windows that still use the old one.
const char* const kMessageNames[RM_COUNT] = {"IPI_IsWindow",   "IPI_Progress", "IPI_ChangeFile",
                                             "IPI_MoveFiles",  "IPD_Progress", "IPI_GetOLECode",
                                             "MSWHEEL_ROLLMSG"};

// Class procedure of kqImageOverView: the record's message procedure once a record exists.
LRESULT CALLBACK OverviewClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows sends some messages before WM_CREATE and some after WM_DESTROY. No record exists then,
  // so they get default handling; only WM_CREATE passes through, to make the record.
  OverviewControl* control = LiveControl(window);
  if (!control)
    return message == WM_CREATE ? kqImageOverView(window, message, wParam, lParam)
                                : DefWindowProcA(window, message, wParam, lParam);
  // The procedure is loaded anew for each message, so a replacement takes effect with the next
  // one.
  return control->msgProc.load()(window, message, wParam, lParam);
}

void RegisterClasses(HINSTANCE module) {
  WNDCLASSA wc{};
  wc.style = 0x404B;
  wc.lpfnWndProc = OverviewClassProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = module;
  wc.hIcon = LoadIconA(module, OVERVIEW_CLASS);
  // A system colour index plus one may stand in for a brush; the plus one keeps index 0 apart from
  // a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = OVERVIEW_CLASS;
  RegisterClassA(&wc);
  WNDCLASSA album{};
  album.style = CS_GLOBALCLASS | CS_CLASSDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  album.lpfnWndProc = AlbumClassProc;
  album.cbWndExtra = 2 * sizeof(LONG_PTR);  // the record, then the page state
  album.hInstance = module;
  album.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  album.lpszClassName = ALBUM_CLASS;
  RegisterClassA(&album);
  RegisterToolbarClass(module);
  WNDCLASSA preview{};
  preview.style = CS_GLOBALCLASS | CS_CLASSDC | CS_HREDRAW | CS_VREDRAW;
  preview.lpfnWndProc = kqImageOverView_Preview;
  preview.cbWndExtra = sizeof(LONG_PTR);  // the window's state
  preview.hInstance = module;
  preview.hIcon = LoadIconA(module, OVERVIEW_CLASS);
  preview.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  preview.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
  preview.lpszClassName = OVPREVIEW_CLASS;
  RegisterClassA(&preview);
  // Starts as a copy of the album class, so a change to the album's style, module or background
  // above reaches this class too.
  WNDCLASSA grid = album;
  grid.lpfnWndProc = MetricsClassProc;
  grid.cbWndExtra = 3 * sizeof(LONG_PTR);  // the record, the grid size, one spare
  grid.lpszClassName = METRICS_CLASS;
  RegisterClassA(&grid);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    if (g_attachCount++ == 0) RegisterClasses(module);
  } else if (reason == DLL_PROCESS_DETACH && g_attachCount > 0 && --g_attachCount == 0) {
    // Windows does not remove a library's classes when it unloads; one left behind would point at
    // a window procedure that is no longer mapped.
    UnregisterClassA(OVERVIEW_CLASS, module);
    UnregisterClassA(ALBUM_CLASS, module);
    UnregisterToolbarClass(module);
    UnregisterClassA(OVPREVIEW_CLASS, module);
    UnregisterClassA(METRICS_CLASS, module);
  }
  return TRUE;
}

// ---- Process-wide state -------------------------------------------------------------------------

void FillSettingsDefaults(OverviewSettings* s) {
  s->size = OVERVIEWSETTINGS_SIZE;
  s->viewFlags = 0x6010;
  s->cellsPerLineRow = 6;
  s->cellsPerLineCol = 6;
  // The entry index is the layout kind plus 2 for small frames, as TakeLookFromSettings computes
  // it. Each image rectangle has the thumbnail's size: in entry 0, 93 - 3 and 105 - 15 both give
  // 90.
  static const FrameDefaults kFrames[4] = {
      {1, "", 96, 120, {3, 15, 93, 105}, 90, 90},
      {1, "", 120, 96, {15, 3, 105, 93}, 90, 90},
      {1, "", 78, 98, {3, 13, 75, 85}, 72, 72},
      {1, "", 98, 78, {13, 3, 85, 75}, 72, 72},
  };
  static const SpacingDefaults kSpacing[4] = {
      {0, 4, {4, 4, 4, 4}}, {4, 0, {4, 4, 4, 4}}, {0, 4, {4, 4, 4, 4}}, {4, 0, {4, 4, 4, 4}}};
  memcpy(s->frames, kFrames, sizeof kFrames);
  memcpy(s->spacing, kSpacing, sizeof kSpacing);
  s->imageAreaColor = 0xFFFFFF;
  s->cellColor = GetSysColor(COLOR_BTNFACE);
  s->attachedColor = GetSysColor(COLOR_HIGHLIGHT);
  s->selFrameColor = 0x8000FF;
  s->selFrameWidth = 2;
  s->backColor = 0xFFFFFF;
}

// The host data: the save defaults of the bitmap, JPEG and PNG writers.
void BuildHostData(SaveOptions* options) {
  *options = SaveOptions{};
  options->size = SAVEOPTIONS_SIZE;
  FileParam param{};
  if (DIB_InitFileParam(IMGTYPE_BITMAP, &param)) {
    options->bmpFormat = param.bmp.format;
    options->bmpCompression = param.bmp.compress;
  }
  // Cleared before each format, so nothing from the previous one carries over; a writer that fails
  // to initialise leaves its options at zero.
  param = FileParam{};
  if (DIB_InitFileParam(IMGTYPE_JPEG, &param)) {
    options->jpegQuality = param.jpeg.quality;
    options->jpegSmoothing = param.jpeg.smoothing;
    options->jpegOptimize = param.jpeg.optimize;
    options->jpegProgressive = param.jpeg.progressive;
  }
  param = FileParam{};
  if (DIB_InitFileParam(IMGTYPE_PNG, &param)) options->pngInterlace = param.png.interlace & 0xFF;
}

// The first control of the process builds the process-wide state; false when it cannot.
bool BuildProcessState(ProcessState& p) {
  // Called with the process lock held. A missing mutex is tolerated, but without the settings
  // record the build fails and undoes itself, so the next creation finds the list still empty and
  // tries again.
  p.processMutex = IPI_CreateMutex(0);
  if (!kqAlloc(nullptr, sizeof(OverviewSettings), &p.settings)) {
    if (p.processMutex) CloseHandle(p.processMutex);
    p.processMutex = nullptr;
    return false;
  }
  FillSettingsDefaults(p.settings);
  BuildHostData(&p.hostData);
  WNDCLASSA info;
  p.dateTimePicker = GetClassInfoA(nullptr, "SysDateTimePick32", &info);
  return true;
}

// The last control of the process releases it.
void ReleaseProcessState(ProcessState& p) {
  // Runs without the lock, after the list has become empty. The state object itself lives on, so
  // every handle and pointer is reset for a control created later.
  ovinput::ReleaseInputProcessState();
  ReleaseZoomCache();
  if (p.processMutex) CloseHandle(p.processMutex);
  p.processMutex = nullptr;
  kqFree(p.settings);
  p.settings = nullptr;
  if (p.labelFont) DeleteObject(p.labelFont);
  p.labelFont = nullptr;
  // Swapping with an empty vector also gives back the capacity, which clear would keep.
  std::vector<HWND>().swap(p.controls);
}

// ---- Creation -----------------------------------------------------------------------------------

// Layout kind from the style: bit 0x10 when 0x04 is set, else bit 0x01.
int LayoutKind(DWORD style) {
  // Once OVS_KINDFROMBIT is set, OVS_COLUMNMAJOR no longer decides: both together without
  // OVS_KIND1 give kind 0.
  if (style & OVS_KINDFROMBIT) return (style & OVS_KIND1) ? 1 : 0;
  return (style & OVS_COLUMNMAJOR) ? 1 : 0;
}

bool CreateMutexes(OverviewControl* c, HWND window) {
  OverviewMutex* mutexes[4] = {&c->itemMutex, &c->imageMutex, &c->frameBufferMutex, &c->albumMutex};
  const char* prefixes[4] = {"OVMUTEX_", "OVMUTEXDIB_", "OVMUTEXFB_", "OVMUTEXALB_"};
  for (int i = 0; i < 4; ++i) {
    // The window handle makes the names differ between live controls. Handles carry 32 significant
    // bits even in a 64-bit process, so the cast to long loses nothing.
    snprintf(mutexes[i]->name, sizeof mutexes[i]->name, "%s%ld", prefixes[i],
             static_cast<long>(reinterpret_cast<LONG_PTR>(window)));
    mutexes[i]->handle = CreateMutexA(nullptr, FALSE, mutexes[i]->name);
    if (!mutexes[i]->handle) return false;
  }
  return true;
}

// The control's temporary image stream: "THV" file in the temporary folder.
bool CreateThumbStream(OverviewControl* c) {
  char folder[MAX_PATH];
  DWORD length = GetTempPathA(sizeof folder, folder);
  // When the buffer is too small, the call returns the size it needs instead of failing with 0, so
  // both cases are tested.
  if (length == 0 || length >= sizeof folder) return false;
  // With 0 as the number this call also creates the file to reserve its name, which is why each
  // failure below deletes it.
  if (!GetTempFileNameA(folder, "THV", 0, c->streamPath)) return false;
  // Sharing mode 0 keeps the file from being opened or deleted while this handle is open.
  HANDLE file = CreateFileA(c->streamPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(c->streamPath);
    c->streamPath[0] = 0;
    return false;
  }
  c->streamFile = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  // Until the wrapper exists the raw handle belongs to this function and must be closed here;
  // afterwards CloseMemFile closes both.
  if (!c->streamFile) {
    CloseHandle(file);
    DeleteFileA(c->streamPath);
    c->streamPath[0] = 0;
    return false;
  }
  kqSetEndOfFileMem(c->streamFile);
  return true;
}

void CloseMemFile(MemFile*& file) {
  if (!file) return;
  // The handle is fetched first, because the wrapper cannot be asked for it once it is freed.
  HANDLE handle = kqGetFileHandleMem(file);
  kqFreeFileMem(file);
  if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  file = nullptr;
}

// Look values from the settings in force for a new control.
void TakeLookFromSettings(OverviewControl* c, OverviewSettings* s) {
  bool small = c->styleCopy & OVS_SMALLFRAMES;
  // Layout kind 1 with small frames gives 1 + 2 = 3, the 98x78 entry.
  int entry = (c->layoutKind ? 1 : 0) + (small ? 2 : 0);
  // The in-force pointers lie in the process-wide settings and are set again by every new control.
  // OnCreate reads framesInForce later in the same creation to build the frame picture.
  s->cellsPerLineInForce =
      (c->styleCopy & OVS_COLUMNMAJOR) ? &s->cellsPerLineCol : &s->cellsPerLineRow;
  s->framesInForce = &s->frames[entry];
  s->spacingInForce = &s->spacing[entry];
  const FrameDefaults& f = *s->framesInForce;
  c->frameWidth = f.frameWidth;
  c->frameHeight = f.frameHeight;
  thumbgrid::StoreShared(c->frameImageRect, f.imageRect);
  c->thumbWidth = f.thumbWidth;
  c->thumbHeight = f.thumbHeight;
  thumbgrid::SetGaps(c, s->spacingInForce->gapX, s->spacingInForce->gapY);
  c->cellsPerLineRow = s->cellsPerLineRow;
  c->cellsPerLineCol = s->cellsPerLineCol;
  c->cellsPerLineInForce = *s->cellsPerLineInForce;
  c->viewFlags = s->viewFlags;
  c->imageAreaColor = s->imageAreaColor;
  c->cellColor = s->cellColor;
  c->backColor = s->backColor;
  c->attachedColor = s->attachedColor;
  c->selFrameColor = s->selFrameColor;
  c->selFrameWidth = static_cast<DWORD>(s->selFrameWidth);
}

void ReadDrives(OverviewControl* c) {
  DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for drive A, bit 1 for B, and so on.
    if (!(drives & (1u << i))) continue;
    char root[4] = {static_cast<char>('A' + i), ':', '\\', 0};
    c->driveTypes[i] = static_cast<BYTE>(GetDriveTypeA(root));
    // This is the highest drive present plus one, not the number of drives: with only A and C it
    // ends at 3, and the type of B keeps its initial value.
    c->driveCount = static_cast<WORD>(i + 1);
  }
}

void TakeAcceptedTypes(OverviewControl* c) {
  // The first call only asks for the number of types; the second fills the array.
  int count = kqImage_GetImageTypeList(0, nullptr);
  if (count <= 0) return;
  if (!kqAlloc(nullptr, count * static_cast<int>(sizeof(INT)), &c->acceptedTypes)) return;
  if (!kqAlloc(nullptr, count * static_cast<int>(sizeof(INT)), &c->acceptedTypesSorted)) {
    // Both arrays exist or neither does. On failure the count is not set and creation goes on
    // without the list.
    kqFree(c->acceptedTypes);
    c->acceptedTypes = nullptr;
    return;
  }
  // The count comes from the filling call, so the copy and the sort cover only entries that were
  // written.
  c->acceptedTypeCount = kqImage_GetImageTypeList(count, c->acceptedTypes);
  memcpy(c->acceptedTypesSorted, c->acceptedTypes, sizeof(INT) * c->acceptedTypeCount);
  std::sort(c->acceptedTypesSorted, c->acceptedTypesSorted + c->acceptedTypeCount);
}

void TakeSavedLook(OverviewControl* c) {
  LookSnapshot& s = c->savedLook;
  s.viewFlags = c->viewFlags;
  s.cellsPerLine = c->cellsPerLineInForce;
  s.frameWidth = c->frameWidth;
  s.frameHeight = c->frameHeight;
  s.frameImageRect = c->frameImageRect;
  // Shares the pointer rather than copying the text, so ReleaseRecord compares the two before
  // freeing.
  s.framePicturePath = c->framePictureName.text;
  s.imageAreaColor = c->imageAreaColor;
  s.cellColor = c->cellColor;
  s.selFrameColor = c->selFrameColor;
  s.selFrameWidth = static_cast<INT>(c->selFrameWidth);
}

HFONT LabelFont(ProcessState& p) {
  // Made for the first control that needs it and then shared. WM_SETFONT does not pass ownership,
  // so no control may delete it; ReleaseProcessState does.
  if (!p.labelFont) {
    LOGFONTA font{};
    font.lfHeight = 12;
    font.lfWidth = 5;
    font.lfWeight = 100;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfOutPrecision = 8;
    strcpy(font.lfFaceName, "ＭＳ Ｐゴシック");
    p.labelFont = CreateFontIndirectA(&font);
  }
  return p.labelFont;
}

// The value -1 is a marker set at creation, not an address, so it must be neither read nor freed.
bool IsTextPointer(LPSTR text) { return text && text != reinterpret_cast<LPSTR>(-1); }

void FreeText(OverviewText& t) {
  if (IsTextPointer(t.text)) kqFree(t.text);
  t = OverviewText{};
}

void FreeDib(DibImage& dib) {
  if (dib.header) DIB_Free(dib.header, dib.bits);
  dib = DibImage{};
}

// Releases everything a record holds and the record itself. Runs for a failed creation
// (every step taken so far is undone) and for WM_DESTROY.
void ReleaseRecord(HWND window, OverviewControl* c) {
  // The record stays in the live table until near the end, because the messages sent to the window
  // below are answered from it. Viewer windows go first, while everything they might ask for still
  // exists.
  for (int i = 0; i < c->singleViewerCount; ++i)
    if (IsWindow(c->singleViewers[i])) DestroyWindow(c->singleViewers[i]);
  for (int i = 0; i < c->multiViewerCount; ++i)
    if (IsWindow(c->multiViewers[i])) DestroyWindow(c->multiViewers[i]);
  // Must come before the streams, items and buffers are freed, so that no worker still uses them.
  kqSendMsg(window, OVM_STOPWORKERS, 0, 0);
  // Ends a running text edit while the items still exist.
  if (c->editor) kqSendMsg(window, OVM_EDITITEMTEXT, 2, 0);
  if (c->linkedView) kqSendMsg(window, OVM_ALBUM_SETVIEW, 0, 0);
  if (c->albumWindow && IsWindow(c->albumWindow))
    kqSendMsg(c->albumWindow, OVM_ALBUM_SETVIEW, 0, 0);
  c->albumWindow = nullptr;
  for (HWND& w : c->broadcast)
    if (w && IsWindow(w)) DestroyWindow(w);
  if (c->linkedViewer && IsWindow(c->linkedViewer)) DestroyWindow(c->linkedViewer);
  kqFree(c->fileVersions);
  // An album file left empty (a new album never saved) goes, while its name still names it.
  albumdoc::CloseAlbumFile(c);
  if (c->streamFile) {
    // The file was opened without sharing, so the delete succeeds only after its handle is closed.
    CloseMemFile(c->streamFile);
    DeleteFileA(c->streamPath);
  }
  if (c->secondStream) CloseMemFile(c->secondStream);
  if (c->secondStreamPath) {
    DeleteFileA(c->secondStreamPath);
    kqFree(c->secondStreamPath);
  }
  kqFree(c->viewerRequest.fileName);
  kqFree(c->readPointer);
  kqFree(c->workers.folder);
  kqFree(c->workers.pattern);
  kqFree(c->userData);
  FreeText(c->albumMemo);
  // The handler checks the size tag, so slide-show settings that were never loaded are refused and
  // left alone.
  kqSendMsg(window, OVM_FREESLIDESHOW, 0, reinterpret_cast<LPARAM>(&c->slideShow));
  kqFree(c->iniPath);
  // Each item is freed by message while the array is still there to be read.
  for (int i = 0; i < c->itemCount; ++i) kqSendMsg(window, OVM_FREEITEM, i, 0);
  kqFree(c->items);
  c->items = nullptr;
  c->itemCount = 0;
  // The saved path may be the very pointer held in framePictureName, which FreeText releases
  // below. The comparison prevents a double free and has to come before FreeText resets that
  // pointer.
  if (c->savedLook.framePicturePath != c->framePictureName.text &&
      IsTextPointer(c->savedLook.framePicturePath))
    kqFree(c->savedLook.framePicturePath);
  if (IsTextPointer(c->lookSnapshot.framePicturePath)) kqFree(c->lookSnapshot.framePicturePath);
  FreeText(c->framePictureName);
  // With sharedPictures set the pictures are not this control's to free; only the references go
  // with the record.
  if (!c->sharedPictures) {
    FreeDib(c->framePicture);
    FreeDib(c->framePicture8);
    FreeDib(c->backPicture);
    FreeDib(c->backPicture8);
    FreeText(c->backPictureName);
  }
  kqFree(c->acceptedTypes);
  kqFree(c->acceptedTypesSorted);
  for (LPSTR s : c->workers.strings) kqFree(s);
  kqFree(c->selection.items);
  kqFree(c->tooltipItems);
  kqFree(c->visibleItems);
  kqFree(c->colorTable);
  CellBitmapCache& cache = c->cellCache;
  // The cache has two forms: one large bitmap with slot tables, or a device context and bitmap for
  // each cell.
  if (cache.oneBitmap) {
    // In both forms the device context goes first, since GDI will not delete a bitmap that is
    // still selected into one.
    if (cache.sharedDC) DeleteDC(cache.sharedDC);
    if (cache.sharedBitmap) DeleteObject(cache.sharedBitmap);
    kqFree(cache.slotTable);
    kqFree(cache.freeSlots);
  } else {
    for (int i = 0; i < cache.count; ++i) {
      if (cache.cellDCs && cache.cellDCs[i]) DeleteDC(cache.cellDCs[i]);
      if (cache.cellBitmaps && cache.cellBitmaps[i]) DeleteObject(cache.cellBitmaps[i]);
    }
    kqFree(cache.cellDCs);
    kqFree(cache.cellBitmaps);
  }
  if (c->paletteFromApp && c->palette) IPI_ReleasePalette();
  for (int i = 0; i < OVERVIEW_BUFFER_SLOTS; ++i) kqFree(c->buffers[i]);
  FreeFindState(c);
  for (int i = 0; i < c->pendingDropCount; ++i) kqFree(c->pendingDrops[i]);
  kqFree(c->pendingDrops);
  kqFree(c->demoLock.password);
  kqFree(c->demoLock.companion);
  kqFree(c->sparePointer);
  kqFree(c->ownSaveOptions);
  for (LPSTR title : c->childTitles) kqFree(title);
  kqFree(c->singleViewers);
  kqFree(c->multiViewers);
  // Counterpart of the notice in OnCreate: there data[0] is 1 and the main window's answer is
  // kept, here it is 0 and that answer is handed back.
  if (c->registrationValue) {
    if (HWND main = IPI_GetMainWindow()) {
      OverviewNotify n{{window, static_cast<UINT_PTR>(kqGetWindowID(window)), OVN_REGISTERMAIN},
                       {0, c->registrationValue}};
      SendMessageA(main, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    }
  }
  if (c->tooltip && IsWindow(c->tooltip)) DestroyWindow(c->tooltip);
  ReleaseCore(c);
  {
    ProcessState& p = Process();
    std::lock_guard<std::mutex> guard(p.lock);
    // From here LiveControl answers null for this window, so later messages get default handling.
    // The counter is raised under the same lock, which makes every thread drop its remembered
    // pointer before the memory is freed.
    p.records.erase(window);
    g_recordsChanged.fetch_add(1, std::memory_order_release);
  }
  SetWindowLongPtrA(window, 0, 0);
  // The memory came from kqAlloc and the object from placement new, so the destructor is called by
  // hand and the block freed separately; delete would not match.
  c->~OverviewControl();  // the geometry's and painting's own state release what they hold
  kqFree(c);
}

// Removes the window from the control list; the last control releases the process state.
void LeaveControlList(HWND window) {
  ProcessState& p = Process();
  bool last;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    auto it = std::find(p.controls.begin(), p.controls.end(), window);
    // A window that is not listed returns here, so a second call cannot release the process state
    // again.
    if (it == p.controls.end()) return;
    p.controls.erase(it);
    last = p.controls.empty();
  }
  // Decided under the lock but carried out after it: the mutex is not recursive, so a call back
  // into LiveControl during the release would otherwise deadlock.
  if (last) ReleaseProcessState(p);
}

LRESULT OnCreate(OverviewControl*, HWND window, UINT, WPARAM, LPARAM) {
  ProcessState& p = Process();
  // Registering a name again returns the same number, so repeating this for every control changes
  // nothing.
  for (int i = 0; i < RM_COUNT; ++i) p.messages[i] = RegisterWindowMessageA(kMessageNames[i]);
  {
    std::lock_guard<std::mutex> guard(p.lock);
    // The test, the build and the entry in the list share one lock, so the state is built once,
    // for the control that finds the list empty.
    if (p.controls.empty() && !BuildProcessState(p)) return -1;
    p.controls.push_back(window);
  }
  OverviewControl* c = nullptr;
  if (!kqAlloc(window, sizeof(OverviewControl), &c)) {
    LeaveControlList(window);
    return -1;
  }
  new (c) OverviewControl();
  SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(c));
  DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  c->tag = IPIWND_OVERVIEW;
  c->creatingThread = GetCurrentThreadId();
  // Set before the record enters the table, because OverviewClassProc calls it as soon as
  // LiveControl finds the record.
  c->msgProc = kqImageOverView;
  c->errorMode = 1;
  bool ok = AttachCore(c);
  if (ok) {
    // From here on the record is live: a failure below is undone by the release.
    std::lock_guard<std::mutex> guard(p.lock);
    p.records[window] = c;
    g_recordsChanged.fetch_add(1, std::memory_order_release);
  }
  if (ok && CreateMutexes(c, window)) {
    c->processMutex = p.processMutex;
    kqSendMsg(window, OVM_SETERRORMODE, 0, 0);
    ok = CreateThumbStream(c);
  } else {
    ok = false;
  }
  if (!ok) {
    ReleaseRecord(window, c);
    LeaveControlList(window);
    // A result of -1 makes Windows destroy the window. The WM_DESTROY that follows finds no record
    // and gets default handling, so nothing is released twice.
    return -1;
  }
  c->storedImageType = IMGTYPE_JPEG;
  // The low 16 bits of a window style belong to the class; the upper ones are the general window
  // styles.
  c->styleCopy = style & 0xFFFF;
  thumbgrid::StoreShared(c->margins, RECT{4, 4, 4, 4});
  c->framePictureName.text = reinterpret_cast<LPSTR>(-1);
  c->layoutKind = LayoutKind(c->styleCopy);
  // Needs styleCopy and layoutKind, which choose the frame entry, so it follows them.
  TakeLookFromSettings(c, p.settings);
  // Item numbers start at 0, so -1 marks "none" here and in the position fields below.
  c->focusItem = -1;
  c->scrollFlags = 9;
  c->contentMode = 900;
  ReadDrives(c);
  c->selection.anchor = -1;
  c->escapeMode = 1;
  c->zoomX = c->zoomY = 1.0;
  c->paletteFromApp = 1;
  c->cubePalette = 1;
  c->progressItem = -1;
  c->viewerItem = -1;
  c->insertPos = c->lastInsertPos = -1;
  c->find.foundPosition = -1;
  c->mouse.lastHitItem = -1;
  c->dragValues[5] = -1;
  TakeAcceptedTypes(c);
  // Copies the look as filled in so far, so it has to follow TakeLookFromSettings.
  TakeSavedLook(c);
  c->labelContent[0] = c->labelContent[1] = 0x10000;
  c->labelGapAbove = c->labelGapBelow = 2;
  c->dragStep = 100;
  c->dragCommands[0] = IDM_MOVEHERE;
  c->dragCommands[1] = IDM_PROPERTIES;
  c->dblClkCommand = IDM_VIEWITEM;
  c->addMessage = OVM_ADDFILESASYNC;
  c->duplicateOption = DUPCHECK_NAME | DUPCHECK_ASK;
  c->movieParam = 0xA0000;
  kqSendMsg(window, WM_SETFONT, reinterpret_cast<WPARAM>(LabelFont(p)), 0);
  c->resourceInstance = LoadLibraryA("thumbgrid");
  c->tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, 1, 0, 0, 0, 0, window, nullptr,
                               kqGetInstance(window), nullptr);
  if (c->tooltip) SendMessageA(c->tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
  // From here the control configures itself through its own messages, which need the live record
  // and the look values stored above.
  kqSendMsg(window, OVM_RECALCLAYOUT, 0, 0);
  kqSendMsg(window, OVM_UPDATEITEMSPERLINE, 0, 0);
  const FrameDefaults& f = *p.settings->framesInForce;
  FramePicture frame{FRAMEPICTURE_SIZE,
                     f.frameKind,
                     static_cast<INT>(strlen(f.frameFile)),
                     const_cast<LPSTR>(f.frameFile),
                     f.frameWidth,
                     f.frameHeight,
                     f.imageRect};
  kqSendMsg(window, OVM_SETFRAMEPICTURE, 0, reinterpret_cast<LPARAM>(&frame));
  kqSendMsg(window, OVM_SETBACKPICTURE, 0, reinterpret_cast<LPARAM>(p.settings->backPictureFile));
  kqSendMsg(window, OVM_UPDATESCROLLBARS, 0, 0);
  kqSendMsg(window, OVM_UPDATEDISPLAYINFO, 0, 0);
  p.resourceInstance = c->resourceInstance;
  c->creationResult = 0;
  if (c->styleCopy & OVS_REGISTERMAIN) {
    if (HWND main = IPI_GetMainWindow()) {
      OverviewNotify n{{window, static_cast<UINT_PTR>(kqGetWindowID(window)), OVN_REGISTERMAIN},
                       {1, 0}};
      SendMessageA(main, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
      // The main window writes its answer into the notice. A zero means there is nothing to hand
      // back when the record is released.
      c->registrationValue = n.data[1];
      // This bit is one of the two that make OnProgress pump messages between the steps of a job.
      if (c->registrationValue) c->exStyle |= 0x10000;
    }
  }
  HWND album = reinterpret_cast<HWND>(kqSendMsg(window, OVM_GETALBUMWINDOW, 0, 0));
  if (!album) album = window;
  OverviewNotify n{{window, static_cast<UINT_PTR>(kqGetWindowID(album)), OVN_STATECHANGED}, {}};
  kqImageOverView_SendOwner(album, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
  // Comes last, so that the thread starts on a record that is completely set up.
  StartThumbnailThread(window);
  return 0;
}

LRESULT OnDestroy(OverviewControl* c, HWND window, UINT, WPARAM, LPARAM) {
  if (GetCapture() == window) ReleaseCapture();
  // Frees the record, so c must not be used after this line.
  ReleaseRecord(window, c);
  LeaveControlList(window);
  return 0;
}

// ---- Registered messages and focus --------------------------------------------------------------

LRESULT OnChangeFile(OverviewControl* c, HWND window, WPARAM wParam, LPARAM lParam) {
  HWND from = reinterpret_cast<HWND>(wParam);
  HWND linked = reinterpret_cast<HWND>(kqSendMsg(window, OVM_GETLINKEDVIEW, 0, 0));
  HWND album = reinterpret_cast<HWND>(kqSendMsg(window, OVM_GETALBUMWINDOW, 0, 0));
  // A notice from the control's own linked view or album window is ignored, which keeps linked
  // windows from passing the same change back and forth. Others go on to the linked view when
  // there is one.
  if (from != linked && from != album)
    kqSendMsg(c->linkedView ? c->linkedView : window, OVM_CHANGEFILE, 1, lParam);
  return 0;
}

HWND AlbumWindowOf(HWND window) {
  HWND album = reinterpret_cast<HWND>(kqSendMsg(window, OVM_GETALBUMWINDOW, 0, 0));
  return album ? album : window;
}

bool WorkerRuns(const OverviewControl* c) { return c->workerThread != nullptr; }

LRESULT OnProgress(OverviewControl* c, HWND window, WPARAM wParam, LPARAM lParam) {
  HWND album = AlbumWindowOf(window);
  int id = kqGetWindowID(album);
  int kind = LOWORD(wParam);
  const ProgressState* progress = reinterpret_cast<const ProgressState*>(lParam);
  int state = progress ? progress->state : -1;
  // A range test, so it depends on the thumbnail operations having consecutive numbers.
  bool thumbJob = kind >= PROGRESS_OP_ADDTHUMBS && kind <= PROGRESS_OP_UPDATETHUMBS;
  if (state == PROGRESS_BEGIN && thumbJob) {
    c->thumbJobFlag = 1;
    c->spare88 = 0;
    if (!WorkerRuns(c)) kqSendMsg(window, OVM_SETBUSY, 1, 0);
    kqImageOV_BroadCastMessage(window, OVB_BUSYSTATE, state, 0);
  }
  if (state == PROGRESS_BEGIN) {
    kqSendMsg(window, OVM_RESETCANCEL, 0, 0);
  } else if (state == PROGRESS_END && thumbJob) {
    c->thumbJobFlag = 0;
    kqSendMsg(window, OVM_SETBUSY, 0, 0);
    kqImageOV_BroadCastMessage(window, OVB_BUSYSTATE, 2, 0);
  } else if (c->exStyle & 0x110000) {
    // Lets waiting messages through in the middle of a job. Any of them may destroy this control.
    kqSendMsg(window, OVM_PUMPMESSAGES, 0, 0);
  }
  c = LiveControl(window);  // the pump may have destroyed the control
  if (!c) return 0;
  // Without a worker thread the job runs on this one, and the window reacts only if messages are
  // handled here. The record is looked up again afterwards for the same reason as above.
  if (!WorkerRuns(c)) kqSendMsg(window, OVM_PUMPMESSAGES, 0, 0);
  c = LiveControl(window);
  if (!c) return 0;
  if (c->attachedWindow && (state == PROGRESS_BEGIN || state == PROGRESS_END))
    SendMessageA(c->attachedWindow, PRGM_SETBUSY, state == PROGRESS_BEGIN ? 1 : 0, 0);
  // The owner receives the operation in the low word and the album window's id in the high word,
  // and its answer becomes the result.
  return kqImageOverView_SendOwner(album, RegisteredMessageId(RM_PROGRESS), MAKELONG(kind, id),
                                   lParam);
}

LRESULT OnIpdProgress(OverviewControl* c, HWND window, WPARAM wParam, LPARAM lParam) {
  int kind = LOWORD(wParam);
  // Both counts travel in one value: MAKELONG(30, 120) means step 30 of 120.
  int current = LOWORD(lParam);
  int total = HIWORD(lParam);
  if (kind == PROGRESS_OP_WRITE) {
    if (c->escapeMode) kqSendMsg(window, OVM_CHECKESCAPE, 0, 0);
    return 0;
  }
  // While a worker runs, no bar is drawn from here; only the last step matters, and it clears the
  // item.
  if (WorkerRuns(c)) {
    if (current >= total) c->progressItem = -1;
    return 0;
  }
  int item = c->progressItem;
  if (item < 0 && c->escapeMode == 0) return 0;
  if (current == 0) kqSendMsg(window, OVM_RESETCANCEL, 0, 0);
  kqSendMsg(window, OVM_CHECKESCAPE, 0, 0);
  if (item < 0) return 0;
  RECT area{};
  kqSendMsg(window, OVM_GETIMAGEAREARECT, item, reinterpret_cast<LPARAM>(&area));
  kqSendMsg(window, OVM_VIEWTOCLIENT, 2, reinterpret_cast<LPARAM>(&area));
  RECT view{};
  kqSendMsg(window, OVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&view));
  if (area.top > view.bottom || area.bottom < view.top || area.left > view.right ||
      area.right < view.left) {
    // An item outside the view gets no bar. Clearing progressItem lets the following steps return
    // before any rectangle is computed.
    c->progressItem = -1;
    return 0;
  }
  kqSendMsg(window, OVM_INTERSECTRECT, reinterpret_cast<WPARAM>(&view),
            reinterpret_cast<LPARAM>(&area));
  if (!c->linkedView) {
    // The first step redraws the item, so the bar starts on a fresh picture.
    if (current == 0) kqSendMsg(window, OVM_REDRAWITEM, item, 0);
    kqDrawProgress(window, &area, current, total, c->attachedColor,
                   (c->styleCopy & OVS_COLUMNMAJOR) ? KQPROGRESS_VERTICAL : 0);
  }
  if (current >= total) c->progressItem = -1;
  return 0;
}

void SetPriority(HANDLE thread, int priority) {
  // A worker that is not running is reported as a null handle, which is skipped.
  if (thread) SetThreadPriority(thread, priority);
}

// Serves both gaining and losing the focus. The reader thread runs at highest priority with the
// focus and lowest without it; the builder stays lowest unless a folder control has no reader,
// when it is raised above normal.
LRESULT OnFocus(OverviewControl* c, HWND window, UINT message, WPARAM, LPARAM) {
  HANDLE builder = reinterpret_cast<HANDLE>(kqSendMsg(window, OVM_GETWORKERTHREAD, 1, 0));
  HANDLE reader = reinterpret_cast<HANDLE>(kqSendMsg(window, OVM_GETWORKERTHREAD, 2, 0));
  int builderPriority = THREAD_PRIORITY_LOWEST;
  if (!reader && (c->styleCopy & OVS_FOLDER)) builderPriority = THREAD_PRIORITY_ABOVE_NORMAL;
  SetPriority(builder, builderPriority);
  SetPriority(reader, message == WM_SETFOCUS ? THREAD_PRIORITY_HIGHEST : THREAD_PRIORITY_LOWEST);
  if (c->toolbar) SendMessageA(c->toolbar, OVTB_UPDATEBUTTONS, 0, 0);
  if (c->focusItem >= 0 && c->focusItem < c->itemCount) {
    RECT frame{};
    kqSendMsg(window, OVM_GETCELLFRAMERECT, c->focusItem, reinterpret_cast<LPARAM>(&frame));
    kqSendMsg(window, OVM_VIEWTOCLIENT, 2, reinterpret_cast<LPARAM>(&frame));
    RECT view{};
    kqSendMsg(window, OVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&view));
    RECT both;
    // The focused item is drawn again because of the focus change, but only its visible part is
    // invalidated, and only when the item drawing reports success.
    if (IntersectRect(&both, &frame, &view) && kqSendMsg(window, OVM_DRAWITEM, c->focusItem, 1)) {
      kqImageOV_InvalidateRect(window, &both, FALSE);
      kqImageOV_UpdateWindow(window);
    }
  }
  return 0;
}

const OvRegister kControlHandlers{{WM_CREATE, &OnCreate},
                           {WM_DESTROY, &OnDestroy},
                           {WM_SETFOCUS, &OnFocus},
                           {WM_KILLFOCUS, &OnFocus}};

}  // namespace

PF_DLLMAIN(DllMain)

OverviewControl* LiveControl(HWND window) {
  // Every message looks its control up: each thread remembers its last answer until a record
  // comes or goes.
  thread_local struct {
    HWND window = nullptr;
    OverviewControl* control = nullptr;
    // Starts at a value the counter does not hold, so a thread's first call goes to the table.
    uint64_t changes = ~uint64_t{0};
  } last;
  const uint64_t changes = g_recordsChanged.load(std::memory_order_acquire);
  // A remembered answer holds only while the counter stands still: one stored at 5 is dropped once
  // a creation or release makes it 6. "No record" is remembered in the same way.
  if (last.window == window && last.changes == changes) return last.control;
  ProcessState& p = Process();
  std::lock_guard<std::mutex> guard(p.lock);
  auto it = p.records.find(window);
  last.window = window;
  last.control = it == p.records.end() ? nullptr : it->second;
  // Read under the lock, where the counter is raised, so it belongs to exactly this answer; the
  // mutex already gives the ordering, which is why a relaxed load is enough.
  last.changes = g_recordsChanged.load(std::memory_order_relaxed);
  return last.control;
}

// Returns a copy, so callers can walk it without holding the lock. A window is listed before its
// record exists, so LiveControl may still answer null for an entry.
std::vector<HWND> LiveControlWindows() {
  ProcessState& p = Process();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.controls;
}

bool OnControlThread(const OverviewControl* control) {
  return control->creatingThread == GetCurrentThreadId();
}

HINSTANCE ThumbgridModule() { return g_module; }

UINT RegisteredMessageId(RegisteredMessage which) { return Process().messages[which]; }
// Null before the first control is created and again after the last one is gone.
OverviewSettings* ProcessSettings() { return Process().settings; }
const SaveOptions* ProcessHostData() { return &Process().hostData; }
HFONT ProcessLabelFont() { return Process().labelFont; }

LRESULT HandleDefaultMessages(OverviewControl* c, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  const std::atomic<UINT>* ids = Process().messages;
  // An id that is not registered is 0 and would match message 0, so that message is kept out of
  // the comparisons.
  if (c && message != 0) {
    // The toolbar's Attach sends this message and accepts the window only if the tag is
    // IPIWND_OVERVIEW.
    if (message == ids[RM_ISWINDOW]) return c->tag;
    if (message == ids[RM_GETOLECODE]) return 15;
    if (message == ids[RM_CHANGEFILE]) return OnChangeFile(c, window, wParam, lParam);
    if (message == ids[RM_PROGRESS]) return OnProgress(c, window, wParam, lParam);
    if (message == ids[RM_IPDPROGRESS]) return OnIpdProgress(c, window, wParam, lParam);
    // Passes the registered wheel message to the WM_MOUSEWHEEL handler with its parameters
    // unchanged; without such a handler it falls through to default handling.
    if (message == ids[RM_WHEEL])
      if (OvHandler wheel = FindHandler(WM_MOUSEWHEEL))
        return wheel(c, window, message, wParam, lParam);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
