// The exporting, adding, slide-show and attached-view parts of the control: their commands and
// the helpers those commands share (the album window's message boxes, the ini keys, the save
// dialog, the dialogs of the overview dialog library, writing an image file, progress).
#pragma once

#include <string>

#include "thumbgrid.h"

// ---- Shared command helpers -------------------------------------------------------------------
// The album window the control serves (the control itself without one).
HWND AlbumWindowOf(HWND control);
// A message box owned by the album window; a null caption takes the window text of the album
// window's owner.
int CommandBox(HWND control, LPCSTR text, LPCSTR caption, UINT style);
// The Escape check between items: true when the user asked to stop.
bool EscapeStop(HWND control);
// IPI_Progress to `target`: PROGRESS_BEGIN, PROGRESS_STEP (current from 1) or PROGRESS_END.
void ReportProgress(HWND target, int kind, int state, int current, int total);

// Section OVCTLENV of the process ini file: a value (261 bytes at most; empty without an ini
// file), and a folder value written as the folder part of `path` (nothing without an ini file).
std::string ReadCommandKey(LPCSTR key);
void WriteCommandKey(LPCSTR key, LPCSTR value);
void WriteFolderKey(LPCSTR key, LPCSTR path);
// The folder part of a path (cut after its last separator).
std::string FolderOf(LPCSTR path);

// kqImage_GetSaveFileName of the common dialogs, bound by name: 0 when the library or the
// function is missing (as cancelled).
int RunSaveFileDialog(ImageFileDialogRequest* request);
// Runs dialog `id` of the overview dialogs modally (owner the album window) with its init
// record; the dialog's procedure comes from OverviewDialogProcedure.
INT_PTR RunOverviewDialog(HWND control, int id, void* init);
// The dialog procedure of an overview dialog, or null. The library's own stand-in has none:
// the dialog library replaces it.
DLGPROC OverviewDialogProcedure(int id);

// Creates `path` and writes the picture in `type` with `param` through the format router;
// a failed write asks Abort/Retry/Ignore (`errorStyle`) while the error mode is off and Retry
// writes again. The router's result of the last try.
int WriteImageFile(HWND control, HWND window, LPCSTR path, int type, const FileParam* param,
                   const BITMAPINFOHEADER* header, const BYTE* bits, UINT errorStyle);
// The control's own save options (OVM_GETSAVEOPTIONS 0) turned into the type's FileParam.
void InitSaveParam(HWND control, int type, FileParam* param);

// ---- Exporting thumbnail images ---------------------------------------------------------------
// The process-wide export settings (dialog 10020's record).
ThumbExportSettings* ExportSettings();
// IDM_EXPORTTHUMBS.
LRESULT ExportThumbs(OverviewControl* control, HWND window, WPARAM, LPARAM);
// The two multi-item exports after their dialogs: the GIF animation of `items` into `path`,
// and the numbered series of `items` with the settings. Both answer the files written.
int ExportAnimation(HWND control, LPCSTR path, const int* items, int count);
int ExportSeries(HWND control, const ThumbExportSettings* settings, const int* items, int count);
// The series' file name of the item at `position` of the selection (its number as shown is
// `number`, from 1): empty when the type has no extension.
std::string SeriesFileName(const ThumbExportSettings* settings, int position, int number);
