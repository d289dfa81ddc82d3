// The slide-show window's record and the helpers its sources share.
#pragma once

#include <atomic>
#include <string>

#include "slidereel.h"

namespace slidereel {

// Timers of the window.
constexpr UINT_PTR kNextSlideTimer = 1;
constexpr UINT_PTR kSoundTimer = 3;

// Pending navigation of the wipe (direction).
enum Direction { kNone = 0, kBack = 1, kForward = 2 };
// Values of stopDrawing.
enum Stop { kDraw = 0, kClosing = 1, kInterrupted = 2 };

// The caption of a slide and its layout values.
struct Caption {
  std::string text;  // empty: no caption
  HFONT font = nullptr;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  COLORREF textColor = 0;
  int layoutOn = 0;
  DWORD layout = 0;
  int outerX = 0, outerY = 0, innerX = 0, innerY = 0;
};

// The window's record. The drawing thread reads the slide, the palette, the caption and the
// show values while it runs (the window changes them only after joining it) and writes shown,
// direction and counter.
struct SlideShowWindowData {
  HWND window = nullptr;
  HWND owner = nullptr;
  int id = 0;
  DWORD style = 0;  // SLIDESTYLE_* bits
  HPALETTE palette = nullptr;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  std::atomic<int> shown{1};
  std::atomic<int> direction{kNone};
  int paused = 0;
  std::atomic<int> stopDrawing{kDraw};
  int effectFilter = 0;
  int showType = 0;
  int bandDelay = 10;
  int showTime = 5000;
  std::atomic<int> counter{0};
  // The slide source.
  int imageIndex = 0;
  int readParamCount = 0;
  int readParams[3] = {};
  int imageType = 0;
  int readType = 0;
  char fileName[MAX_PATH] = {};
  int fitToScreen = 1;
  char* soundProgram = nullptr;
  HANDLE soundProcess = nullptr;
  // Created, joined and closed by the window's thread alone.
  HANDLE drawThread = nullptr;
  int soundTypeInUse = 0;
  DWORD soundFlagsInUse = 0;
  POINT firstMouse{-1, -1};
  SlideSound sound{};
  BOOL savedScreenSaverActive = FALSE;
  std::string commandLine;
  Caption caption;
  UINT wheelMessage = 0;
};

inline bool Preview(const SlideShowWindowData* d) {
  return (d->style & SLIDESTYLE_PREVIEW) == SLIDESTYLE_PREVIEW;
}
inline bool ScreenSaver(const SlideShowWindowData* d) {
  return (d->style & SLIDESTYLE_PREVIEW) == SLIDESTYLE_SCREENSAVER;
}
inline bool Presentation(const SlideShowWindowData* d) {
  return d->style & SLIDESTYLE_PRESENTATION;
}

// A string of the library's table.
std::string LoadText(UINT id);

// ---- slidereel_sound.cpp ------------------------------------------------------------------
// True when the music decides the end (repeat bit clear) and the sound program has exited.
bool SoundEnded(const SlideShowWindowData* d);
// SSM_SETSOUND and SSM_SETSOUNDPROGRAM.
LRESULT SetSound(SlideShowWindowData* d, const SlideSound* sound);
LRESULT SetSoundProgram(SlideShowWindowData* d, LPCSTR path);
// Ends a running sound program and stops a CD it played.
void StopSound(SlideShowWindowData* d);
// Starts the sound program again with the kept command line when it has exited.
void RestartSound(SlideShowWindowData* d);
// One argument in the platform's command-line quoting (quoted when empty or holding a blank).
std::string QuoteArgument(const std::string& arg);
// The sound program's command line for a sound record.
std::string SoundCommandLine(const char* program, const SlideSound& sound);

// ---- slidereel_draw.cpp -------------------------------------------------------------------
// SSM_LOADSLIDE.
void LoadSlide(SlideShowWindowData* d);
// WM_PAINT.
void Paint(SlideShowWindowData* d);
// Whether the drawing thread still runs; a finished one is joined and its handle closed.
bool DrawThreadRuns(SlideShowWindowData* d);
// Waits for the drawing thread up to `milliseconds` (INFINITE: until it ends), answering the
// messages other threads send meanwhile; a finished thread is joined and closed. True when
// no thread runs any more.
bool JoinDrawThread(SlideShowWindowData* d, DWORD milliseconds);
// Frees the slide and the palette.
void FreeSlide(SlideShowWindowData* d);
// Where the caption box of w x h goes: client rectangle `client`, picture rectangle `picture`
// (empty without a slide).
POINT PlaceCaption(const Caption& c, const RECT& client, const RECT& picture, int w, int h);

// ---- slidereel_window.cpp -----------------------------------------------------------------
// Hides and destroys the window (the show ends).
void EndShow(SlideShowWindowData* d);
// Sends SSN_NEEDSLIDE for the counter; a 0 answer ends the show. False when it ended.
bool NeedSlide(SlideShowWindowData* d);

}  // namespace slidereel
