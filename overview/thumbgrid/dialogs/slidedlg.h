// The slide-show settings dialog (10026, 10029) and the parts of it that the screen-saver
// dialog uses unchanged: the sound controls, the CD track-list watch and the display-time
// track bar.
#pragma once

#include <windows.h>

#include "thumbgrid.h"

#define SLIDESHOWDIALOGDATA_SIZE 188

// Control ids shared by both dialogs.
enum SlideDialogId {
  kSlideTimeBar = 270,
  kSlideSoundOn = 285,
  kSlideFilterOn = 286,
  kSlideCd = 290,
  kSlideWave = 291,
  kSlideTracks = 292,
  kSlideFiles = 293,
  kSlideAddFile = 294,
  kSlideRemoveFile = 295,
  kSlideAllTracks = 296,
};

// The head both dialogs' records start with.
struct SlideDialogCommon {
  DWORD size;
  HWND control;
  SlideShowSettings settings;  // size field 168
  INT reserved[2];
  INT cdMessageShown;  // 1 once the CD message was shown in this dialog
};

// The slide-show dialog's record, made by the command (size SLIDESHOWDIALOGDATA_SIZE).
struct SlideShowDialogData {
  SlideDialogCommon common;
};

// The application's ini file (the control's ini choice 0) into `path` (MAX_PATH): false when
// none is set.
bool SlideApplicationIni(HWND control, LPSTR path);
// Sets the display-time track bar from the settings' showTime, showTimeFrom and showTimeTo.
void InitSlideTimeBar(HWND dialog, const SlideShowSettings* s);
// showTime from the track bar's position (at least 1) x 100.
void TakeSlideTime(HWND dialog, SlideShowSettings* s);
// Checks 285, 286, 290 and 291 from the settings.
void ShowSlideSoundChoice(HWND dialog, const SlideShowSettings* s);
// Fills the file list with the sound files and one empty row.
void FillSlideSoundFiles(HWND dialog, const SlideShowSettings* s);
// Enables the sound controls for the sound choice.
void UpdateSlideSoundEnabling(HWND dialog, const SlideShowSettings* s);
// One tick of the CD watch (open, count, compare, refill): the CD message only while
// `mayShowMessage`.
void WatchSlideCd(HWND dialog, SlideDialogCommon* d, bool mayShowMessage);
// The commands of the sound controls and the filter check box (285, 286, 290-296): true when
// `id` was one of them.
bool SlideSoundCommand(HWND dialog, SlideDialogCommon* d, int id);
