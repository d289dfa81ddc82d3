// The exporting, adding and slide-show commands of the control: the functions of theirs that
// other code and the tests call, and the helpers they share besides those of the command frame
// (commands.h): the save dialog, the overview dialogs, writing an image file.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "pixcore.h"
#include "thumbgrid.h"

// ---- Helpers of these commands (the frame's own are in commands.h) ------------------------------
// kqImage_GetSaveFileName of the common dialogs, bound by name: 0 when the library or the
// function is missing (as cancelled).
int RunSaveFileDialog(ImageFileDialogRequest* request);
// Runs dialog `id` modally (owner the album window) with the procedure the dialogs export as
// `procedure` and its init record: -1 when the procedure or the dialog cannot be had.
INT_PTR RunOverviewDialog(HWND control, int id, const char* procedure, void* init);

// Creates `path` and writes the picture in `type` with `param` through the format router;
// a failed write asks with `errorStyle` (the caption "書き込みエラー: " and the file name)
// while the error mode is off, and Retry writes again. The router's result of the last try.
int WriteImageFile(HWND control, HWND window, LPCSTR path, int type, const FileParam* param,
                   const BITMAPINFOHEADER* header, const BYTE* bits, UINT errorStyle);
// The control's own save options (OVM_GETSAVEOPTIONS 0) turned into the type's FileParam.
void InitSaveParam(HWND control, int type, FileParam* param);

// ---- Exporting thumbnail images ---------------------------------------------------------------
// The process-wide export settings (dialog 10020's record).
ThumbExportSettings* ExportSettings();
// The two multi-item exports after their dialogs: the GIF animation of `items` into `path`
// (the frames written), and the numbered series of `items` with the settings (the files
// written).
int ExportAnimation(HWND control, LPCSTR path, const int* items, int count);
int ExportSeries(HWND control, const ThumbExportSettings* settings, const int* items, int count);
// The series' file name of the item at `position` of the selection (its number as shown is
// `number`, from 1): empty when the type has no extension.
std::string SeriesFileName(const ThumbExportSettings* settings, int position, int number);

// ---- Adding thumbnails ------------------------------------------------------------------------
// The bits of a scanner's packed DIB of `size` bytes, with its header normalised to 40 bytes
// and followed by its colour table as RGBQUADs in *info; null when the block is shorter than
// its header, colour table and rows say, or the header is not a plain picture.
const BYTE* ScanBlockBits(const void* block, size_t size, std::vector<BYTE>* info);
