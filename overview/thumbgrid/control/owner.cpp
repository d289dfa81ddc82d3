// Owner, viewer and window functions: a control's owner and top-level window, messages to
// the owner or the album frame, the linked viewer and an item's own viewer, peeking at the
// queues of a control and its partners, the selected files as a drop list, and the album
// open dialog.
#include <string.h>
#include <strings.h>

#include <atomic>
#include <vector>

#include "appcore.h"
#include "commands.h"
#include "core.h"
#include "dispatch.h"
#include "picsource.h"
#include "platform/dialogs.h"
#include "platform/shellapi.h"
#include "uikit.h"

#define IVM_OPENIMAGE 0x7103
#define IVM_SETOWNERDATA 0x7121
// Size in bytes of the path buffers for both kinds of viewer; the same number is passed in the
// text request as the limit.
#define VIEWER_PATH_SIZE 261

namespace {

// The system gives the same number for the same string each time, so the value need not be stored.
UINT IsWindowMessage() { return RegisterWindowMessageA("IPI_IsWindow"); }

// The request fields an item gives (the path pointer is the caller's).
void FillViewRequest(HWND control, const OverviewControl* c, const OverviewItem* item, int index,
                     LPSTR path, ViewImageInfo* info) {
  info->size = VIEWIMAGEINFO_SIZE;
  info->imageIndex = item->imageIndex;
  info->readParamCount = static_cast<INT>(item->readParamCount);
  for (int i = 0; i < 3; ++i) info->readParams[i] = item->readParams[i];
  info->fileType = item->imageType;
  info->readType = item->containerType;
  INT filter = static_cast<INT>(kqSendMsg(control, OVM_GETITEMFILTER, index, 1));
  // A negative filter answer is passed on as 0, so the viewer does not see it.
  info->filter = filter < 0 ? 0 : filter;
  info->mirror = item->flip;
  info->angle = item->rotation;
  info->fileName = path;
  info->listCount = c->itemCount;
  info->listPosition = index;
}

// A failed class query counts as "not an overview"; the name is compared without regard to case.
bool IsOverviewClass(HWND window) {
  char name[64];
  return GetClassNameA(window, name, sizeof name) && strcasecmp(name, OVERVIEW_CLASS) == 0;
}

}  // namespace

// Points the linked viewer at an item by posting it a request. The viewer reads the request later,
// so the request and its path live in the control's record, not on the stack.
PF_EXTERN_C PF_API int NotifyLinkedViewer(HWND control, int index) try {
  OverviewControl* c = LiveControl(control);
  if (!c || !c->linkedViewer) return 0;
  // The index is clamped to the list: with 5 items, 9 becomes 4 and -3 becomes 0. With no items it
  // ends as -1, and the viewer is destroyed since there is nothing left to show.
  if (index >= c->itemCount) index = c->itemCount - 1;
  if (index < 0) index = c->itemCount > 0 ? 0 : -1;
  if (index < 0) {
    DestroyChildWindow(control, c->linkedViewer);
    return 0;
  }
  auto* item = reinterpret_cast<OverviewItem*>(kqSendMsg(control, OVM_GETITEMRECORD, index, 0));
  // The path buffer is allocated once and reused. Its pointer is saved here because the reset of
  // the request below would lose it.
  LPSTR path = c->viewerRequest.fileName;
  if (!path && !kqAlloc(control, VIEWER_PATH_SIZE, &path)) return 0;
  c->viewerRequest = ViewImageInfo{};
  c->viewerRequest.fileName = path;
  ItemTextRequest text{index, VIEWER_PATH_SIZE, path};
  kqSendMsg(control, OVM_GETITEMPATH, 3, reinterpret_cast<LPARAM>(&text));
  if (item) FillViewRequest(control, c, item, index, path, &c->viewerRequest);
  MSG msg;
  // Requests still waiting are dropped first: they all point at the same record, which now
  // describes the new item, so the viewer would open it more than once.
  while (PeekMessageA(&msg, c->linkedViewer, IVM_OPENIMAGE, IVM_OPENIMAGE, PM_REMOVE)) {
  }
  PostMessageA(c->linkedViewer, IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&c->viewerRequest));
  c->viewerItem = index;
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int SendItemToViewer(HWND control, int index) {
  // Unlike NotifyLinkedViewer this does not clamp the index: without an item record, or a viewer
  // of the item's own, it answers 0.
  OverviewControl* c = LiveControl(control);
  if (!c) return 0;
  auto* item = reinterpret_cast<OverviewItem*>(kqSendMsg(control, OVM_GETITEMRECORD, index, 0));
  if (!item || !item->itemViewer) return 0;
  char path[VIEWER_PATH_SIZE] = {};
  ItemTextRequest text{index, sizeof path, path};
  kqSendMsg(control, OVM_GETITEMPATH, 0, reinterpret_cast<LPARAM>(&text));
  // The request and path can be stack variables here because SendMessageA returns only after the
  // viewer has handled the message. Posting instead would leave the viewer with dangling pointers.
  ViewImageInfo info{};
  FillViewRequest(control, c, item, index, path, &info);
  CheckNoMutexHeldForSend(item->itemViewer);
  // The viewer gets its item before the image request, so the owner data is already delivered when
  // it opens the image.
  SendMessageA(item->itemViewer, IVM_SETOWNERDATA, 0, reinterpret_cast<LPARAM>(item));
  SendMessageA(item->itemViewer, IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info));
  return 1;
}

PF_EXTERN_C PF_API BOOL PeekControlMessage(HWND window, MSG* msg, UINT first, UINT last,
                                           UINT remove) {
  // A null window means a plain peek at the calling thread's messages.
  if (!window) return PeekMessageA(msg, nullptr, first, last, remove);
  OverviewControl* c = LiveControl(window);
  // An overview window without a live record has no messages to report, while a window of another
  // class gets an ordinary peek.
  if (!c) return IsOverviewClass(window) ? 0 : PeekMessageA(msg, window, first, last, remove);
  BOOL found = FALSE;
  // The album page is asked first, then the linked view, then the control itself. Peeking without
  // removal leaves a partner's message in the queue for the partner to handle.
  if (c->albumWindow) found = PeekMessageA(msg, c->albumWindow, first, last, PM_NOREMOVE);
  if (!found && c->linkedView) found = PeekMessageA(msg, c->linkedView, first, last, PM_NOREMOVE);
  if (!found) found = PeekMessageA(msg, window, first, last, PM_NOREMOVE);
  if (remove & PM_REMOVE) {
    MSG removed;
    PeekMessageA(&removed, window, first, last, PM_REMOVE);
  }
  return found ? 1 : 0;
}

PF_EXTERN_C PF_API HWND kqImageOverView_GetOwner(HWND window) {
  HWND owner = kqGetOwner(window);
  if (owner) return owner;
  OverviewControl* c = LiveControl(window);
  // Without a real owner, a control whose demo lock is set answers the owner saved in that lock.
  return c && c->demoLock.flags ? c->demoLock.savedOwner : nullptr;
}

PF_EXTERN_C PF_API HWND kqImageOverView_GetOverlappedWindow(HWND window) {
  // Climbs from owner to owner until a window without WS_CHILD is found: a control in a child pane
  // of a frame takes two steps to the frame. A chain that runs out of owners gives null.
  while (window) {
    OverviewControl* c = LiveControl(window);
    // A demo-locked control without an album page goes straight to its saved owner, whatever its
    // window style says.
    if (c && c->demoLock.flags && !c->albumWindow)
      window = c->demoLock.savedOwner;
    else if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)
      window = kqImageOverView_GetOwner(window);
    else
      return window;
  }
  return nullptr;
}

PF_EXTERN_C PF_API LRESULT kqImageOverView_SendOwner(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) {
  // The control's toolbar is refreshed before the owner is told, and also when there is no owner.
  // Only the notifications that can change its buttons' state cause this.
  if (message == WM_NOTIFY && lParam) {
    OverviewControl* c = LiveControl(window);
    UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    if (c && c->toolbar &&
        (code == OVN_COUNTCHANGED || code == OVN_SELCHANGED || code == OVN_BUSYCHANGED ||
         code == OVN_COMMAND))
      SendMessageA(c->toolbar, OVTB_UPDATEBUTTONS, 0, 0);
  }
  HWND owner = kqImageOverView_GetOwner(window);
  if (!owner) return 0;
  CheckNoMutexHeldForSend(owner);
  return kqSendMessage(owner, message, wParam, lParam);
}

PF_EXTERN_C PF_API LRESULT kqImageOverView_SendSDI(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam) {
  HWND owner = kqImageOverView_GetOwner(window);
  if (!owner) return SendMessageA(window, message, wParam, lParam);
  CheckNoMutexHeldForSend(owner);
  // The owner is asked what it is by the registered message. Only an album frame receives the
  // message; with another kind of owner it goes back to the window itself.
  if (static_cast<DWORD>(kqSendMessage(owner, IsWindowMessage(), 0, 0)) == IPIWND_ALBUMFRAME)
    return kqSendMessage(owner, message, wParam, lParam);
  return kqSendMessage(window, message, wParam, lParam);
}

// Builds a movable DROPFILES block with the paths of the selected items, which the caller then
// owns. Null means no selection or no memory; a selection whose files are all gone still gives a
// block, with an empty list.
PF_EXTERN_C PF_API HGLOBAL BuildSelectedFileDrop(BOOL wide, HWND control) try {
  OverviewControl* c = LiveControl(control);
  if (!c || c->selection.count <= 0) return nullptr;
  std::vector<const OverviewItem*> taken;
  taken.reserve(c->selection.count);
  for (int i = 0; i < c->selection.count; ++i) {
    int index = c->selection.items[i];
    if (index < 0 || index >= c->itemCount) continue;
    const OverviewItem* item = c->items[index];
    if (!item || !item->path) continue;
    bool seen = false;
    // Several items can name one file, so a path is taken once, compared without regard to case.
    for (const OverviewItem* t : taken) seen = seen || strcasecmp(t->path, item->path) == 0;
    if (!seen) taken.push_back(item);
  }
  const UINT flags = GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT;
  SIZE_T terminator = wide ? 2 : 1;
  // The size counts the closing terminator from the start, so the block is a valid empty list
  // before the first path is added.
  SIZE_T size = sizeof(DROPFILES) + terminator;
  HGLOBAL block = GlobalAlloc(flags, size);
  if (!block) return nullptr;
  auto* header = static_cast<DROPFILES*>(GlobalLock(block));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = wide;
  GlobalUnlock(block);
  for (const OverviewItem* item : taken) {
    if (kqFileExist(item->path) != 1) continue;
    WCHAR widePath[MAX_PATH];
    const void* name = item->path;
    SIZE_T length = strlen(item->path) + 1;
    if (wide) {
      // Length -1 makes the count include the terminating null. A path that cannot be converted,
      // or does not fit the buffer, gives 0 and is left out.
      int n = MultiByteToWideChar(GetOEMCP(), MB_PRECOMPOSED, item->path, -1, widePath, MAX_PATH);
      if (n <= 0) continue;
      name = widePath;
      length = 2 * static_cast<SIZE_T>(n);
    }
    HGLOBAL grown = GlobalReAlloc(block, size + length, flags);
    // A failed GlobalReAlloc leaves the old block allocated, so it must be freed here.
    if (!grown) {
      GlobalFree(block);
      return nullptr;
    }
    // Growing may move the block and change its handle, so the handle is replaced and the memory
    // locked anew in each round.
    block = grown;
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    // Each path overwrites the old closing terminator and a new one follows it. With the 20-byte
    // header and narrow text the size starts at 21; a path of 8 characters takes 9 bytes from
    // offset 20, the terminator moves to 29, and the size becomes 30.
    memcpy(bytes + size - terminator, name, length);
    memset(bytes + size - terminator + length, 0, terminator);
    GlobalUnlock(block);
    size += length;
  }
  return block;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqImageOverView_GetImageType(LPCSTR fileName, MemFile* file, int mode,
                                                    SYSTEMTIME* date) {
  return kqImage_GetFileType(fileName, file, mode, date);
}

PF_EXTERN_C PF_API BOOL ReportUnknownMessage(UINT type) { return kqAlarm(type); }

namespace {

using GetOpenFileNameProc = int (*)(ImageFileDialogRequest*);

// The options the last file dialog left, shared by all controls of the process; atomic because
// dialogs may run on different threads.
std::atomic<DWORD> g_rememberedOptions{7};

}  // namespace

PF_EXTERN_C PF_API int kqImageOV_SelectFile(HWND owner, DWORD flags, int typeCount, int* types,
                                            int filterIndex, LPSTR file) {
  HMODULE dialogs = LoadLibraryA("picdialogs");
  auto open = dialogs ? reinterpret_cast<GetOpenFileNameProc>(
                            GetProcAddress(dialogs, "kqImage_GetOpenFileName"))
                      : nullptr;
  // The dialog lives in a library loaded on demand; if the library or its function is absent, the
  // answer is 0.
  if (!open) return 0;
  char title[MAX_PATH] = {};
  char folder[262] = {};
  char caption[101] = {};
  ImageFileDialogRequest request{};
  request.size = 60;
  request.owner = owner;
  request.typeCount = typeCount;
  request.types = types;
  request.filterIndex = filterIndex;
  request.file = file;
  // The dialog is told that the caller's buffer holds MAX_PATH bytes, so a smaller one must not be
  // passed.
  request.fileSize = MAX_PATH;
  request.title = title;
  request.titleSize = MAX_PATH;
  request.flags = flags;
  // The remembered folder from the ini file is used only when the caller gives an empty name; a
  // given name leaves initialFolder unset.
  if (file && !file[0]) {
    if (LPCSTR ini = IPI_GetIniFile()) {
      GetPrivateProfileStringA("OVCTLENV", "OpenFileName", "", folder, 261, ini);
      kqModifyFolder(folder, 0);
      if (folder[0]) request.initialFolder = folder;
    }
  }
  LoadStringA(ThumbgridModule(), 10070, caption, sizeof caption);
  request.dialogTitle = caption;
  request.options = g_rememberedOptions;
  int answer = open(&request);
  // Kept whatever the dialog answered, so the next call starts with these options.
  g_rememberedOptions = request.options;
  return answer;
}
