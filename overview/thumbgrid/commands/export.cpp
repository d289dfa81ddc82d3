// IDM_EXPORTTHUMBS: the selected thumbnails written as one file, as a numbered series, or as one
// GIF animation.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "export.h"
#include "formatrouter.h"
#include "gifcodec.h"
#include "pixcore.h"
#include "uikit.h"

namespace {

// Shared by the retry box of the animation and by WriteImageFile, so a failed write asks in the
// same way in each export.
constexpr UINT kWriteErrorStyle = 0x132;
// Capacity of the type array in ExportOne; it is passed along with the array, so the two have to
// change together.
constexpr int kMaxTypes = 30;

// The per-process filter index of the single-file save dialog.
int g_filterIndex = 1;

// An item's thumbnail made ready for `type` (its thumbnail loaded, the image taken, the
// thumbnail dropped again when the control keeps more than its limit).
struct ItemImage {
  // The header and bits belong to this object and go back through DIB_Free when it ends, on early
  // returns and on each `continue` of the export loops too. Copying is deleted because two owners
  // would free the same picture twice.
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  // Palette index of the transparent colour; -1 stands until kqImageOV_GetItemImage reports one.
  int transparent = -1;
  FileParam param{};
  ItemImage() = default;
  ItemImage(const ItemImage&) = delete;
  ItemImage& operator=(const ItemImage&) = delete;
  ~ItemImage() { DIB_Free(header, bits); }
};

// Loads the thumbnail, prepares the save parameters, then has the picture rendered for `type`.
// False when the control is gone, the slot has no record, loading does not answer 1 or no picture
// comes back; callers then skip the item.
bool TakeItemImage(HWND control, int index, int type, ItemImage* out) {
  OverviewControl* c = LiveControl(control);
  auto* item = reinterpret_cast<OverviewItem*>(kqSendMsg(control, OVM_GETITEMRECORD, index, 0));
  if (!c || !item || LOWORD(kqSendMsg(control, OVM_LOADITEMTHUMB, index, 0)) != 1) return false;
  InitSaveParam(control, type, &out->param);
  // A backColor of -1 means the item has no colour of its own, so the control's image area colour
  // is used.
  const COLORREF background =
      item->backColor == -1 ? c->imageAreaColor : static_cast<COLORREF>(item->backColor);
  const bool taken = kqImageOV_GetItemImage(item, type, background, &out->header, &out->bits,
                                            &out->transparent) == 1 &&
                     out->header;
  // InitSaveParam ran before the image was taken, so the transparent index is filled in
  // afterwards, and only for GIF, whose part of the parameter holds it.
  if (taken && type == IMGTYPE_GIF) out->param.gif.transparentIndex = out->transparent;
  // Runs whether or not the image was taken, so a walk over a large selection does not pile up
  // loaded thumbnails. With a limit of 100, the 101st kept thumbnail is released here.
  if (c->keptCount > c->keepLimit) kqSendMsg(control, OVM_FREEITEMTHUMB, index, 0);
  return taken;
}

// The save dialog's request over `types` with the settings' folder as the first folder.
ImageFileDialogRequest SaveRequest(HWND control, int typeCount, int* types, int filterIndex,
                                   LPSTR file, LPSTR title, LPCSTR folder) {
  // The request only points to the caller's buffers and type array, so they must outlive the
  // dialog. Members not set below stay zero.
  ImageFileDialogRequest r{};
  r.size = IMAGEFILEDIALOGREQUEST_SIZE;
  r.owner = CommandAlbumWindow(control);
  r.typeCount = typeCount;
  r.types = types;
  r.filterIndex = filterIndex;
  r.file = file;
  // This size and titleSize must match the callers' arrays, file[261] and title[256]; a smaller
  // array there would be overrun.
  r.fileSize = 261;
  r.title = title;
  r.titleSize = 256;
  r.initialFolder = folder;
  r.dialogTitle = "イメージの保存";
  r.flags = 0x8480E;
  return r;
}

// Remembers the folder both in the process-wide settings, for the next dialog, and in the ini key,
// which ExportThumbs reads at its start.
void KeepFolder(LPCSTR path) {
  ThumbExportSettings* s = ExportSettings();
  FolderOfPath(path, s->folder);
  WriteCommandKey("SaveItemPath", s->folder);
}

// Asks for the file first and loads the thumbnail afterwards, so a cancelled dialog costs no
// loading.
void ExportOne(HWND control, int index) {
  ThumbExportSettings* s = ExportSettings();
  int types[kMaxTypes];
  const int count = kqImage_GetSaveImageTypeList(0, nullptr, 0, 0, kMaxTypes, types);
  char file[261] = {}, title[256] = {};
  ImageFileDialogRequest r =
      SaveRequest(control, count, types, g_filterIndex, file, title, s->folder);
  // The count is tested first, so no dialog opens when there is no type to save in.
  if (count <= 0 || !RunSaveFileDialog(&r)) return;
  g_filterIndex = r.filterIndex;
  KeepFolder(file);
  if (r.filterIndex < 1 || r.filterIndex > count) return;
  // The dialog counts filters from 1: filter index 3 picks types[2]. The range check above keeps
  // this inside the filled part of the array.
  const int type = types[r.filterIndex - 1];
  ItemImage image;
  if (!TakeItemImage(control, index, type, &image)) return;
  WriteImageFile(control, control, file, type, &image.param, image.header, image.bits,
                 kWriteErrorStyle);
}

// Writes the animation once: 1 written, 0 stopped or nothing written, -1 a write error.
int WriteAnimationOnce(HWND control, MemFile* file, const int* items, int count, int* written) {
  // Works in two passes: the records give the largest image width and height as the screen, then
  // each frame is rendered and written. ExportAnimation calls this again on Retry, so all state,
  // *written included, starts afresh here.
  GifScreenInfo screen{};
  screen.version = 1;
  for (int i = 0; i < count; ++i) {
    auto* item =
        reinterpret_cast<OverviewItem*>(kqSendMsg(control, OVM_GETITEMRECORD, items[i], 0));
    if (!item) continue;
    screen.width = std::max(screen.width, item->imageWidth);
    screen.height = std::max(screen.height, item->imageHeight);
  }
  // The screen grows to hold every frame: a frame larger than the screen starts at its edge.
  int reachX = screen.width, reachY = screen.height;
  *written = 0;
  int result = 1;
  // An encoder result of 0 or below ends the walk; items that cannot be used are skipped and leave
  // `result` as it is.
  for (int i = 0; i < count && result > 0; ++i) {
    ReportProgress(control, PROGRESS_OP_WRITE, PROGRESS_STEP, i + 1, count);
    // Stopping leaves `result` at 1, so frames already written still get their terminator and make
    // a complete, shorter animation. With no frame yet the answer is 0 and the target file stays
    // untouched.
    if (EscapeStops(control)) break;
    ItemImage image;
    // A GIF frame holds at most 256 colours, so pictures deeper than 8 bits are left out.
    if (!TakeItemImage(control, items[i], IMGTYPE_GIF, &image) || image.header->biBitCount > 8)
      continue;
    const int bits = image.header->biBitCount;
    // The first usable frame, not necessarily the first item, supplies the global colour table.
    // The header is written once, since from here on a frame is either counted or ends the loop.
    if (*written == 0) {
      screen.colorResolution = bits;
      screen.bits = bits;
      screen.colors = GIF_GetColorTable(bits, image.header, image.transparent, -1, screen.table);
      screen.backgroundIndex = -1;
      screen.backgroundColor = -1;
      const int application = 256;  // endless looping
      result = GIF_Write89aHeader(control, file, &screen, &application);
      if (result <= 0) break;
    }
    const int width = image.header->biWidth, height = std::abs(image.header->biHeight);
    GifFrameInfo frame{};
    // Centres the frame: 100 x 80 on a 160 x 120 screen lands at (30, 20). A frame 200 wide would
    // give -20 and is held at 0, which makes reachX 200.
    frame.left = std::max(0, (screen.width - width) / 2);
    frame.top = std::max(0, (screen.height - height) / 2);
    frame.width = width;
    frame.height = height;
    BYTE table[256 * 4];
    const int colors = GIF_GetColorTable(bits, image.header, image.transparent, -1, table);
    // Only a frame whose colours differ from the global table gets its own bits and colour count
    // (4 bits: 16); otherwise both stay 0.
    if (colors != screen.colors || !DIB_CompareColorTable(colors, 4, screen.table, 4, table)) {
      frame.bits = bits;
      frame.colors = 1 << bits;
    }
    GifControlInfo info{image.transparent, -1, 5, 0, 0};
    DibImage dib{image.header, image.bits};
    result = GIF_Write89aImage(control, file, &screen, &info, &frame, &dib);
    if (result <= 0) break;
    ++*written;
    reachX = std::max(reachX, frame.left + width);
    reachY = std::max(reachY, frame.top + height);
  }
  // Without a frame there is nothing to terminate; only a negative encoder result counts as an
  // error, so a stop at the start raises no retry box.
  if (*written == 0) return result < 0 ? -1 : 0;
  if (GIF_Write89aTerminator(control, file) <= 0) result = -1;
  // The logical screen's size (bytes 6 to 9 of the file), grown to every frame's extent.
  if (reachX > screen.width || reachY > screen.height) {
    // GIF stores the width and height low byte first, right after the 6-byte signature: a reach of
    // 300 becomes 0x2C, 0x01. The header went out before the frame sizes were known, hence the
    // patch.
    const BYTE size[4] = {static_cast<BYTE>(reachX), static_cast<BYTE>(reachX >> 8),
                          static_cast<BYTE>(reachY), static_cast<BYTE>(reachY >> 8)};
    DWORD done = 0;
    if (!kqSetFilePosMem(file, 6) || !kqWriteFileMem(file, size, 4, &done, nullptr) || done != 4)
      result = -1;
  }
  return result < 0 ? -1 : 1;
}

// The selection, copied (the walk may change it).
std::vector<int> SelectedItems(HWND control) {
  // The message hands out a pointer to the list; loading, progress and boxes during the export
  // could change what it points to.
  int* items = nullptr;
  const int count =
      static_cast<int>(kqSendMsg(control, OVM_GETSELCOUNT, 0, reinterpret_cast<LPARAM>(&items)));
  if (count <= 0 || !items) return {};
  return std::vector<int>(items, items + count);
}

// GIF is the only type offered, so the filter index is neither read back nor kept, and the one
// remembered by ExportOne stays as it was.
void ExportAsAnimation(HWND control, const std::vector<int>& items) {
  ThumbExportSettings* s = ExportSettings();
  int types[1] = {IMGTYPE_GIF};
  char file[261] = {}, title[256] = {};
  ImageFileDialogRequest r = SaveRequest(control, 1, types, 1, file, title, s->folder);
  if (!RunSaveFileDialog(&r)) return;
  KeepFolder(file);
  ExportAnimation(control, file, items.data(), static_cast<int>(items.size()));
}

void ExportAsSeries(HWND control, const std::vector<int>& items) {
  ThumbExportSettings* s = ExportSettings();
  // The dialog receives just the settings record, so the control has to be in it before the dialog
  // runs.
  s->control = control;
  if (RunOverviewDialog(control, 10020, "kqImageOverView_ExportDlg", s) != IDOK) return;
  WriteCommandKey("SaveItemPath", s->folder);
  ExportSeries(control, s, items.data(), static_cast<int>(items.size()));
}

// Chooses the export by the size of the selection: one item goes straight to the save dialog,
// several first bring the question. The buffers are held until the return, and nothing is done
// without them.
LRESULT ExportThumbs(OverviewControl*, HWND window, WPARAM, LPARAM) {
  CommandBuffers buffers(window);
  if (!buffers) return 0;
  const std::vector<int> items = SelectedItems(window);
  if (items.empty()) return 0;
  ThumbExportSettings* s = ExportSettings();
  // Replaces the folder in memory with the stored one before any dialog shows it.
  ReadCommandKey("SaveItemPath", "", s->folder, sizeof s->folder);
  if (items.size() == 1) {
    ExportOne(window, items[0]);
    return 0;
  }
  switch (CommandBox(window,
                     "複数のｻﾑﾈｲﾙが選択されています。\nｻﾑﾈｲﾙｲﾒｰｼﾞをGIFｱﾆﾒｰｼｮﾝに保存しますか?",
                     "ｻﾑﾈｲﾙｲﾒｰｼﾞの保存", 0x43)) {
    case IDYES:
      ExportAsAnimation(window, items);
      break;
    case IDNO:
      ExportAsSeries(window, items);
      break;
    // Cancel, or closing the box, exports nothing.
    default:
      break;
  }
  return 0;
}

const OvCommandRegister kExportCommands{{IDM_EXPORTTHUMBS, &ExportThumbs}};

}  // namespace

ThumbExportSettings* ExportSettings() {
  // One record for the whole process, built on the first call; choices made in the dialog
  // therefore last until the next export.
  static ThumbExportSettings settings{
      THUMBEXPORTSETTINGS_SIZE, nullptr, "", "", 0, 1, 0, 4, IMGTYPE_BITMAP};
  return &settings;
}

// Repeats the whole animation until it is written, the user declines to retry or nobody can be
// asked. The replacement happens only after a full write, so a failed try leaves an existing file
// as it was.
int ExportAnimation(HWND control, LPCSTR path, const int* items, int count) {
  int written = 0;
  ReportProgress(control, PROGRESS_OP_WRITE, PROGRESS_BEGIN, 0, count);
  for (;;) {
    const int result = WriteFileReplacing(
        path, [&](MemFile* mf) { return WriteAnimationOnce(control, mf, items, count, &written); });
    // Read at once, before another call can overwrite the last error that the box is to explain.
    const DWORD error = GetLastError();
    OverviewControl* c = LiveControl(control);
    // A stopped or empty animation (0) is no error. The control is looked up again because it may
    // have been destroyed during the walk.
    if (result >= 0 || !c || c->errorMode) break;
    const std::string caption = std::string("書き込みエラー: ") + path;
    if (kqErrorMessageBox(CommandAlbumWindow(control), error, caption.c_str(), kWriteErrorStyle,
                          nullptr) != IDRETRY)
      break;
  }
  // Reached from each exit of the loop, so PROGRESS_BEGIN is matched by an end.
  ReportProgress(control, PROGRESS_OP_WRITE, PROGRESS_END, count, count);
  return written;
}

std::string SeriesFileName(const ThumbExportSettings* s, int position, int number) {
  LPCSTR extension = kqImage_GetImageTypeName(s->imageType, IMGTYPE_NAME_EXT);
  if (!extension || !extension[0]) return {};
  // Kind 1 counts along the selection, other kinds follow the item's shown number. With base 1,
  // the third selected item (position 2) shown as number 7 gets 3 or 7.
  const int value = s->serialKind == 1 ? s->base + position : s->base + number - 1;
  char digits[32];
  snprintf(digits, sizeof digits, "%d", value);
  // Only numbers shorter than the wanted width are reformatted: with 4 digits, 12345 stays whole.
  // The limit of 31 digits leaves room for the terminator in the 32-byte buffer.
  if (s->alignment == 0 && s->digits > 0 && s->digits < 32 &&
      static_cast<int>(strlen(digits)) < s->digits)
    kqLongToChar(1, &value, 2, s->digits, digits);
  // Nothing is put between folder and prefix, so the folder must end with its separator.
  std::string name = std::string(s->folder) + s->prefix + digits;
  // The first extension of the type's list (".bmp;.dib" names .bmp).
  return name + std::string(extension).substr(0, std::string(extension).find(';'));
}

// One file per item; an item that cannot be named, loaded or written is passed over and the series
// goes on. Its position is still used up: with base 1 and kind 1, a failing second item leaves
// files 1 and 3.
int ExportSeries(HWND control, const ThumbExportSettings* s, const int* items, int count) {
  int written = 0;
  ReportProgress(control, PROGRESS_OP_WRITE, PROGRESS_BEGIN, 0, count);
  for (int i = 0; i < count; ++i) {
    ReportProgress(control, PROGRESS_OP_WRITE, PROGRESS_STEP, i + 1, count);
    if (EscapeStops(control)) break;
    const int number = static_cast<int>(kqSendMsg(control, OVM_GETITEMNUMBER, items[i], 0));
    const std::string path = SeriesFileName(s, i, number);
    if (path.empty()) continue;
    ItemImage image;
    if (!TakeItemImage(control, items[i], s->imageType, &image)) continue;
    OverviewControl* c = LiveControl(control);
    // Existing files are asked about only while the error mode is off; with it on they are
    // overwritten without a question.
    if (c && !c->errorMode && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      const std::string caption = "上書き確認: " + path;
      const int answer = CommandBox(control, "ファイルが既に存在します。\n上書きしますか？",
                                    caption.c_str(), 0x33);
      // No skips this file alone, while Cancel ends the series and keeps the files written so far.
      if (answer == IDNO) continue;
      if (answer != IDYES) break;
    }
    if (WriteImageFile(control, control, path.c_str(), s->imageType, &image.param, image.header,
                       image.bits, kWriteErrorStyle) >= 0)
      ++written;
  }
  ReportProgress(control, PROGRESS_OP_WRITE, PROGRESS_END, count, count);
  return written;
}
