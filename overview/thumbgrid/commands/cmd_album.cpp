// The album file commands: open, save, save as and clear, with the recent-album list.
#include "cmd_album.h"

#include <stdio.h>

#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "platform/commdlg.h"
#include "uikit.h"

namespace {

// Runs the album file commands in two stages: a dialog stage that confirms, fills a request and
// lets the user choose a path, and a message stage that opens or saves it. The request points into
// scratch buffers and locals of the running command, so these stay alive until the dialog and the
// message are done. The folder key and the recent list change only after the control reports
// success. The open dialog's options are the one state kept here between calls.
constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_SHAREAWARE | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
constexpr DWORD kSaveFlags = kOpenFlags | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// The open dialog's option flags (bit 0 the preview), carried from one open dialog to the next.
DWORD g_openOptions = 5;

bool Confirm(HWND window, LPCSTR text, LPCSTR caption) {
  return CommandBox(window, text, caption, 0x34) == IDYES;
}

// True when nothing was modified or the user agreed to lose the changes; callers go on only then.
bool DiscardChanges(HWND window) {
  return !kqSendMsg(window, OVM_GETMODIFIED, 0, 0) ||
         Confirm(window, "編集中のデータは破棄されます。\nよろしいですか？", nullptr);
}

bool SaveEmpty(const OverviewControl* c, HWND window) {
  return Confirm(window, "サムネイルが一つもありません。このまま保存しますか？", c->albumPath);
}

// The album dialogs' common request over the scratch buffers; `folder` receives the first
// folder from `folderKey` when the album has no path.
ImageFileDialogRequest AlbumRequest(const OverviewControl* c, HWND window,
                                    const CommandBuffers& buffers, INT* type, LPCSTR folderKey,
                                    LPSTR folder) {
  *type = c->contentMode + c->albumTypeOffset;
  // The first buffer goes in with the current album path and comes back with the chosen one, which
  // the commands then open or save.
  lstrcpynA(buffers.first(), c->albumPath, CommandBuffers::kSize);
  buffers.second()[0] = 0;
  ImageFileDialogRequest request{};
  request.size = 60;
  request.owner = CommandAlbumWindow(window);
  request.typeCount = 1;
  request.types = type;
  request.filterIndex = 1;
  request.file = buffers.first();
  request.fileSize = CommandBuffers::kSize;
  request.title = buffers.second();
  // A stored folder is used only for an album without a path, since otherwise the path itself is
  // already in the file buffer. The request keeps the pointer, so the caller's folder buffer must
  // outlive the dialog.
  if (!c->albumPath[0] && ReadCommandKey(folderKey, "", folder, 261)) {
    kqModifyFolder(folder, 0);
    if (folder[0]) request.initialFolder = folder;
  }
  return request;
}

// After a successful open or save: the folder key and the recent list.
void Remember(LPCSTR folderKey, LPCSTR path) {
  CHAR folder[MAX_PATH];
  FolderOfPath(path, folder);
  // The recent list is touched only if the folder key could be written.
  if (WriteCommandKey(folderKey, folder)) RecordRecentAlbum(path);
}

LRESULT RunOpenAlbum(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  CommandBuffers buffers(window);
  // Asks about unsaved changes before the dialog, so a refusal costs the user no file choice.
  if (!buffers || !DiscardChanges(window)) return 0;
  auto open = reinterpret_cast<ImageFileDialogProc>(PictureDialogsProc("kqImage_GetOpenFileName"));
  if (!open) return 0;
  INT type = 0;
  CHAR folder[262] = "";
  ImageFileDialogRequest request = AlbumRequest(c, window, buffers, &type, "OpenFileName", folder);
  request.titleSize = 260;
  request.dialogTitle = "アルバムを開く";
  const DWORD style = GetWindowLongA(window, GWL_STYLE);
  // The control's read-only style sets the dialog's read-only box at the start; the box is read
  // back after the dialog.
  request.flags = kOpenFlags | (style & OVS_READONLY ? OFN_READONLY : 0);
  request.options = g_openOptions;
  const int chosen = open(&request);
  // Stored before the cancel test, so an option changed in a cancelled dialog is still kept.
  g_openOptions = request.options;
  if (!chosen) return 0;
  // Replaces just the read-only bit with the state of the box, and does so before the album is
  // opened.
  SetWindowLongA(window, GWL_STYLE,
                 (style & ~OVS_READONLY) | (request.flags & OFN_READONLY ? OVS_READONLY : 0));
  OpenChosenAlbum(window, buffers.first());
  return 0;
}

LRESULT RunSaveAlbumAs(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  CommandBuffers buffers(window);
  if (!buffers) return 0;
  if (c->itemCount < 1 && !SaveEmpty(c, window)) return 0;
  auto save = reinterpret_cast<ImageFileDialogProc>(PictureDialogsProc("kqImage_GetSaveFileName"));
  if (!save) return 0;
  INT type = 0;
  CHAR folder[262] = "";
  ImageFileDialogRequest request = AlbumRequest(c, window, buffers, &type, "SaveFilePath", folder);
  request.titleSize = 256;
  request.dialogTitle = "アルバムの保存";
  request.flags = kSaveFlags;
  // The extension follows the album type, so type 901 gives "ial"; another type gets no default
  // extension.
  request.defaultExtension = type == 900   ? "alf"
                             : type == 901 ? "ial"
                             : type == 902 ? "mal"
                                           : nullptr;
  if (!save(&request)) return 0;
  // Repaints the area the closed dialog uncovered before the save begins.
  UpdateWindow(kqGetOverlappedWindow(window));
  SaveChosenAlbum(window, buffers.first());
  return 0;
}

LRESULT RunSaveAlbum(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  CommandBuffers buffers(window);
  if (!buffers) return 0;
  // With a path the album is saved without a dialog, after a question if it is empty; a null path
  // in the message stands for the current one. Without a path, an album with items goes through
  // the save-as command.
  if (c->albumPath[0]) {
    if (c->itemCount > 0 || SaveEmpty(c, window)) kqSendMsg(window, OVM_SAVEALBUM, 0, 0);
  } else if (c->itemCount > 0) {
    RunCommand(window, IDM_SAVEALBUMAS);
  }
  return 0;
}

LRESULT RunClearAlbum(OverviewControl*, HWND window, WPARAM, LPARAM) {
  {
    // The inner block ends the life of the buffers before the new-album message is sent.
    CommandBuffers buffers(window);
    if (!buffers || !DiscardChanges(window)) return 0;
  }
  kqSendMsg(window, OVM_NEWALBUM, 0, 0);
  return 0;
}

const OvCommandRegister kCmdAlbumCommands{{IDM_OPENALBUM, &RunOpenAlbum},
                                  {IDM_SAVEALBUM, &RunSaveAlbum},
                                  {IDM_SAVEALBUMAS, &RunSaveAlbumAs},
                                  {IDM_CLEARALBUM, &RunClearAlbum}};

}  // namespace

bool OpenChosenAlbum(HWND window, LPCSTR path) {
  if (!kqSendMsg(window, OVM_OPENALBUM, 0, reinterpret_cast<LPARAM>(path))) return false;
  Remember("OpenFileName", path);
  return true;
}

bool SaveChosenAlbum(HWND window, LPCSTR path) {
  if (!kqSendMsg(window, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(path))) return false;
  Remember("SaveFilePath", path);
  return true;
}

void RecordRecentAlbum(LPCSTR path) {
  int empty = -1;
  for (int slot = 0; slot < 10; ++slot) {
    CHAR key[24], value[261];
    snprintf(key, sizeof key, "FileList%d", slot);
    // A failed read ends the search with nothing recorded.
    if (!ReadCommandKey(key, "", value, sizeof value)) return;
    if (!value[0]) {
      // Only the first empty slot is noted and the search goes on, because the same path may still
      // stand in a later slot.
      if (empty < 0) empty = slot;
    } else if (!lstrcmpiA(value, path)) {
      return;
    }
  }
  CHAR key[24];
  // With slots 0 to 3 filled the path goes to FileList4; with all ten filled it replaces
  // FileList0.
  snprintf(key, sizeof key, "FileList%d", empty < 0 ? 0 : empty);
  WriteCommandKey(key, path);
}
