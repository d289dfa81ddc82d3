// Clipboard copies (the thumbnail as a bitmap, the selected files as a file list), copying the
// selected files into the viewed folder, and deleting thumbnails with or without their files.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "albumdoc.h"
#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "paint_internal.h"
#include "palettekit.h"
#include "pixcore.h"
#include "pixops.h"
#include "platform/clipboard.h"
#include "platform/shellapi.h"
#include "uikit.h"

namespace {

using ovpaint::Send;

using albumdoc::ReadOnly;

// The thumbnail reduced to the display's 256 colours when the display has fewer bits: the
// reduced image (freed by the caller) and its palette; else the palette of a thumbnail of 8
// bits or fewer. False when a reduced image cannot be made.
bool ImageForDisplay(const OverviewControl* c, const BITMAPINFOHEADER* thumb, const BYTE* bits,
                     DibImage* reduced, HPALETTE* palette) {
  *reduced = DibImage{};
  *palette = nullptr;
  // A displayDepth of 0 skips the reduction. Otherwise a 24-bit thumbnail on a 16-bit display is
  // brought down to 8 bits, while an 8-bit one on an 8-bit display goes to the palette branch
  // below. A 24-bit thumbnail on a 24-bit display takes neither branch and is used as it is, with
  // no palette.
  if (c->displayDepth > 0 && c->displayDepth < thumb->biBitCount) {
    if (!c->colorTable) return false;
    *palette = GDI_CreatePalette(8, 256, 4, c->colorTable);
    BITMAPINFOHEADER t{};
    t.biSize = 40;
    t.biWidth = thumb->biWidth;
    t.biHeight = thumb->biHeight;
    t.biPlanes = 1;
    t.biBitCount = 8;
    // The palette made above is still in *palette when this fails, so the caller must delete it
    // even though the result is false.
    if (DIB_Alloc(&t, 0, &reduced->header, &reduced->bits) <= 0) return false;
    BYTE* table = DIB_GetColorTable(reduced->header, nullptr, nullptr);
    if (c->cubePalette) {
      DIB_Quantizer(thumb, bits, QUANTIZE_CUBE_FS, 216, 8, table, reduced->bits);
    } else {
      // 1024 bytes are 256 entries of 4 bytes, the same table the palette was made from, so the
      // pixel indices written next agree with that palette.
      memcpy(table, c->colorTable, 1024);
      DIB_Quantizer(thumb, bits, QUANTIZE_PALETTE_FS, 256, 8, table, reduced->bits);
    }
  } else if (thumb->biBitCount <= 8) {
    int count = 0, entrySize = 0;
    const BYTE* table = DIB_GetColorTable(thumb, &count, &entrySize);
    // Without a colour table the palette stays null and the result is still true: the caller then
    // draws without selecting one.
    if (table && count > 0) *palette = GDI_CreatePalette(0, count, entrySize, table);
  }
  return true;
}

// Draws the target item's thumbnail into a screen-compatible bitmap and hands that to the
// clipboard, together with the palette if ImageForDisplay gave one. The thumbnail is loaded for
// the copy when it is not in memory, and released again at the end.
LRESULT RunCopyThumb(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  const int target = static_cast<int>(Send(window, OVM_GETTARGETITEM));
  if (target < 0 || target >= c->itemCount || !c->items[target]) return 0;
  // Must be read before the load message, since afterwards a thumbnail loaded just for this copy
  // looks like one that was already there.
  const bool wasLoaded = c->items[target]->thumb != nullptr;
  if (static_cast<SHORT>(LOWORD(Send(window, OVM_LOADITEMTHUMB, target))) != 1) return 0;
  const OverviewItem* item = c->items[target];
  DibImage reduced{};
  HPALETTE palette = nullptr;
  if (item->thumb && ImageForDisplay(c, item->thumb, item->thumbBitsPtr, &reduced, &palette)) {
    // The reduced image is used when there is one, else the item's own thumbnail; header and bits
    // must come from the same image.
    const BITMAPINFOHEADER* header = reduced.header ? reduced.header : item->thumb;
    const BYTE* bits = reduced.header ? reduced.bits : item->thumbBitsPtr;
    BITMAPINFOHEADER size{};
    DIB_GetHeader(header, &size);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    // With no initial bits this only creates a bitmap of the right size for the screen; the pixels
    // come from StretchDIBits below.
    HBITMAP bitmap = CreateDIBitmap(dc, &size, 0, nullptr, nullptr, DIB_RGB_COLORS);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HPALETTE oldPalette = palette ? SelectPalette(memory, palette, FALSE) : nullptr;
    // The palette has to be selected and realized before the drawing, because the colours are
    // matched against it while the pixels are converted.
    if (palette) RealizePalette(memory);
    StretchDIBits(memory, 0, 0, size.biWidth, size.biHeight, 0, 0, size.biWidth, size.biHeight,
                  bits, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    // Both objects must be out of the memory DC before it is deleted and before they go to the
    // clipboard or to DeleteObject, neither of which may get an object still selected in a DC.
    if (palette) SelectPalette(memory, oldPalette, FALSE);
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    if (OpenClipboard(window)) {
      EmptyClipboard();
      // Handles the clipboard accepts belong to the system from then on and must not be deleted
      // here. Only the branch where the clipboard could not be opened still owns them and deletes
      // them.
      if (palette) SetClipboardData(CF_PALETTE, palette);
      SetClipboardData(CF_BITMAP, bitmap);
      CloseClipboard();
    } else {
      DeleteObject(bitmap);
      if (palette) DeleteObject(palette);
    }
  } else if (palette) {
    // Reached when ImageForDisplay made the palette but could not allocate the reduced image.
    DeleteObject(palette);
  }
  if (reduced.header) DIB_Free(reduced.header, reduced.bits);
  // Puts the item back as it was found, so a copy does not leave an extra thumbnail in memory.
  if (!wasLoaded) Send(window, OVM_FREEITEMTHUMB, target);
  return 0;
}

// Puts the selected files on the clipboard as a file list. A Unicode desktop window asks for the
// wide form of the block, unlike RunCopyToFolder, which needs ANSI names for the shell call.
LRESULT RunCopyFiles(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  if (c->selection.count < 1) return 0;
  HGLOBAL block = BuildSelectedFileDrop(IsWindowUnicode(GetDesktopWindow()), window);
  if (!block) return 0;
  if (!OpenClipboard(window)) {
    // The block is still ours until SetClipboardData takes it, so this exit has to free it; after
    // a successful handover it must not be freed.
    GlobalFree(block);
    return 0;
  }
  EmptyClipboard();
  SetClipboardData(CF_HDROP, block);
  CloseClipboard();
  return 0;
}

// The names of a dropped-file block (ANSI), as the shell's double-zero list.
LPCSTR DropNames(const void* block) {
  // pFiles is an offset in bytes from the start of the block, so the result is valid only while
  // the block stays locked.
  return static_cast<const char*>(block) + static_cast<const DROPFILES*>(block)->pFiles;
}

void BrowseFolder(HWND window, int mode) {
  using Browse = int (*)(HWND, int, LPCSTR, int);
  // The dialogs' entry is looked up by name on each call; when it is not found, nothing happens.
  if (auto browse = reinterpret_cast<Browse>(DialogsProc("kqImageOverView_BrowseFolder")))
    browse(window, mode, nullptr, 0);
}

// Copies the selected files into the folder being viewed. It needs a folder view with a folder
// name, a view that is not read-only and at least one selected item.
LRESULT RunCopyToFolder(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  if (!(c->styleCopy & OVS_FOLDER) || !c->workers.folder || !c->workers.folder[0] ||
      ReadOnly(window) || c->selection.count < 1)
    return 0;
  HGLOBAL block = BuildSelectedFileDrop(FALSE, window);
  if (!block) return 0;
  SHFILEOPSTRUCTA op{};
  op.hwnd = CommandAlbumWindow(window);
  op.wFunc = FO_COPY;
  op.pFrom = DropNames(GlobalLock(block));
  CHAR to[MAX_PATH + 1] = {};  // a list of one name: two zeros at its end
  // At most 259 characters and a zero are copied, so bytes 259 and 260 of the 261 are zero even
  // for the longest name.
  lstrcpynA(to, c->workers.folder, MAX_PATH);
  op.pTo = to;
  // A file whose name is already in the folder gets a new name instead of replacing the one there.
  op.fFlags = FOF_FILESONLY | FOF_ALLOWUNDO | FOF_RENAMEONCOLLISION;
  SHFileOperationA(&op);
  // pFrom points into the block, so it may be unlocked only after the shell operation has
  // returned.
  GlobalUnlock(block);
  BrowseFolder(window, 1);
  GlobalFree(block);
  return 0;
}

// The question before deleting: 10 thumbnails only, 11 thumbnails and files, 0 nothing.
int AskDelete(const OverviewControl* c, HWND window, UINT id) {
  char text[160];
  const int n = c->selection.count;
  const bool folderStyle = GetWindowLongA(window, GWL_STYLE) & OVS_FOLDER;
  switch (id) {
    case IDM_DELETE:
      snprintf(text, sizeof text, "選択されている %d個のサムネイルを削除します。\nよろしいですか？",
               n);
      // The dialog's result is passed on unchanged; RunDelete acts on 10 and 11 and takes any
      // other value as nothing to do.
      return CommandDialogBox(window, 10001, text, "サムネイル削除の確認", 0, 10001);
    case IDM_DELETEWITHFILES:
      snprintf(text, sizeof text, "選択されている %d個のサムネイルを削除します。\nよろしいですか？",
               n);
      // Yes gives 10 here, which sends RunDelete to DeleteThumbnails and not to DeleteWithFiles.
      return CommandBox(window, text, "サムネイル削除の確認", 0x34, 10003) == IDYES ? 10 : 0;
    default:
      if (folderStyle) return 11;  // the shell asks
      if (c->styleCopy & OVS_FOLDER) {
        snprintf(text, sizeof text, "選択されている %d個のファイルを削除します。\nよろしいですか？",
                 n);
        return CommandBox(window, text, "ファイル削除の確認", 0x34, 10001) == IDYES ? 11 : 0;
      }
      snprintf(text, sizeof text,
               "選択されている %d個のサムネイルと画像ファイルを削除します。\nよろしいですか？", n);
      return CommandBox(window, text, "サムネイル削除の確認", 0x34, 10001) == IDYES ? 11 : 0;
  }
}

// Deletes the selected thumbnails: all at once when every item is selected, else the first
// run of consecutive indices of the selection, again and again.
void DeleteThumbnails(OverviewControl* c, HWND window) {
  if (c->selection.count == c->itemCount) {
    Send(window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
    return;
  }
  // Each round should remove at least one item, so the starting count is an upper bound. Going
  // past it means the selection is not shrinking, and the loop stops with an alarm instead of
  // running for ever.
  const int rounds = c->selection.count;
  for (int round = 0; c->selection.count > 0; ++round) {
    // With 2, 3, 4 and 7 selected the run is 3 long and starts at 2. The selection is read afresh
    // in the next round, because a deletion changes the indices behind it. The run is found only
    // if the selection is in ascending order.
    int run = 1;
    while (run < c->selection.count && c->selection.items[run] == c->selection.items[run - 1] + 1)
      ++run;
    if (round >= rounds || !Send(window, OVM_DELETEITEMS, c->selection.items[0], run)) {
      kqAlarm(0);
      return;
    }
  }
}

// Any answer of kqFileExist other than 1 counts as gone. The path is cut to 259 characters.
bool FileGone(const OverviewItem* item) {
  CHAR path[MAX_PATH];
  lstrcpynA(path, item && item->path ? item->path : "", MAX_PATH);
  return kqFileExist(path) != 1;
}

// Deletes the selected items' files through the shell (to the trash), then every selected
// item whose file is gone, from the last to the first.
void DeleteWithFiles(OverviewControl* c, HWND window) {
  HGLOBAL block = BuildSelectedFileDrop(FALSE, window);
  if (!block) return;
  const int deleted = kqSHDeleteFile(CommandAlbumWindow(window), 0, DropNames(GlobalLock(block)),
                                     FOF_FILESONLY | FOF_ALLOWUNDO);
  GlobalUnlock(block);
  GlobalFree(block);
  // Leaves before any thumbnail is touched when the shell reports nothing deleted.
  if (!deleted) return;
  kqImageOV_UpdateWindow(window);
  // The shell may have deleted only some of the files, so each one is looked for. The indices are
  // gathered first, because deleting items changes the selection being walked.
  std::vector<int> gone;
  for (int k = 0; k < c->selection.count; ++k) {
    const int index = c->selection.items[k];
    if (index >= 0 && index < c->itemCount && FileGone(c->items[index])) gone.push_back(index);
  }
  if (gone.empty()) return;
  // The old error mode is put back after the loop, and the loop leaves only by break, so the
  // restore is always reached.
  const LRESULT savedMode = Send(window, OVM_SETERRORMODE, 1);
  const bool folderView = c->styleCopy & OVS_FOLDER;
  // Going backwards keeps the remaining indices valid: with 3 and 7 gone, deleting 7 leaves 3 in
  // place, while deleting 3 first would turn 7 into 6.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    if (*it >= c->itemCount) {
      kqAlarm(0);
      continue;
    }
    if (!Send(window, OVM_DELETEITEMS, *it, 1)) {
      kqAlarm(0);
      break;
    }
    if (!folderView) kqImageOV_UpdateWindow(window);
  }
  Send(window, OVM_SETERRORMODE, static_cast<WPARAM>(savedMode));
  if (folderView && c->imagesPerFile != 1) RunCommand(window, IDM_REFRESH);
}

// Asks with AskDelete, then deletes by its answer. Declining leaves the control unmodified.
LRESULT RunDelete(OverviewControl* c, HWND window, WPARAM wParam, LPARAM) {
  if (ReadOnly(window) || c->selection.count < 1) return 0;
  {
    // The inner block ends the life of the buffers before the control is marked modified and its
    // builder resumed.
    CommandBuffers buffers(window);
    if (!buffers) return 0;
    const int answer = AskDelete(c, window, LOWORD(wParam));
    if (answer == 10)
      DeleteThumbnails(c, window);
    else if (answer == 11)
      DeleteWithFiles(c, window);
    else
      return 0;
  }
  // The question and the shell can run message loops in which the window is closed, so the record
  // is used below only if the control still exists.
  if (!LiveControl(window)) return 0;
  Send(window, OVM_SETMODIFIED, 1, 1);
  kqImageOV_UpdateWindow(window);
  ResumeBuilderAtView(c);
  return 0;
}

// The three delete commands share one handler, which tells them apart by the command id in the low
// word of wParam.
const OvCommandRegister kCmdClipboardCommands{
    {IDM_COPYTHUMB, &RunCopyThumb},       {IDM_COPYFILES, &RunCopyFiles},
    {IDM_COPYTOFOLDER, &RunCopyToFolder}, {IDM_DELETE, &RunDelete},
    {IDM_DELETEWITHFILES, &RunDelete},    {IDM_DELETEFILES, &RunDelete}};

}  // namespace
