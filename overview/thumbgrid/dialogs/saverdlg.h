// The screen-saver dialog (10027 creation form, 10028 settings form): its record, made by the
// command, and the helpers of its file names and preview command line.
#pragma once

#include <windows.h>

#include <string>

#include "slidedlg.h"

#define SCREENSAVERDIALOGDATA_SIZE 1180

struct ScreenSaverDialogData {
  SlideDialogCommon common;   // size SCREENSAVERDIALOGDATA_SIZE
  INT settingsForm;           // 1 the control has the screen-saver style
  CHAR screenSaverPath[264];  // the screen-saver file started for the preview
  CHAR tempIni[264];          // the preview's temporary ini
  CHAR albumPath[264];
  HANDLE previewProcess;  // 0 none
  LPSTR previewAlbum;     // owned: the album of the running preview
  INT previewOn;
  SlideShowSettings previewSettings;  // the running preview's (lists not owned)
  SlideSound previewSound;            // owned (kqImageSlideSoundCopy)
  HMODULE slideLibrary;               // slidereel, loaded for the dialog's life
};

// The screen-saver file name of a program file name: the extension of the name part replaced
// by ".SCR", or ".SCR" appended when the name has none (DBCS-aware).
std::string ScreenSaverFileName(const std::string& program);
// A unique temporary ini in `folder` (264 bytes into `out`): the platform's unique name with
// its ".tmp" removed at once and the ".INI" beside it made exclusively, the next number when
// that exists already. False when none can be had.
bool MakeScreenSaverIni(LPCSTR folder, LPSTR out);
// One argument quoted so that the platform's command-line splitting gives it back unchanged.
std::string QuoteCommandArgument(const std::string& argument);
