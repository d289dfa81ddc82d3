// slidereel: the slide-show window (class kqImageSlideShow) that shows an owner's pictures one
// after another, full screen or inside a screen-saver preview, with background music played by
// the outside sound program.
#pragma once

#include <windows.h>

// Slide-show styles: the low three bits of the style given to kqImageSlideShow.
#define SLIDESTYLE_SCREENSAVER 1
#define SLIDESTYLE_PREVIEW 3
#define SLIDESTYLE_PRESENTATION 4

// Size tags of the records the window checks.
#define SLIDEITEM_SIZE 80
#define SLIDECREATEPARAM_SIZE 12

// Messages of the window.
#define SSM_SHOWSLIDE 0x7001
#define SSM_SETLIST 0x7002
#define SSM_GETLIST 0x7003
#define SSM_LOADSLIDE 0x7004
#define SSM_SETVALUE 0x7005
#define SSM_GETVALUE 0x7006
#define SSM_SETSOUNDPROGRAM 0x7007
#define SSM_SETSOUND 0x7008

// Notification codes sent to the owner (WM_NOTIFY).
#define SSN_NEEDSLIDE 0x7000  // idFrom = the number of the slide wanted
#define SSN_CLOSED 0x7001     // idFrom = the window's id

#ifndef SLIDESOUND_CDAUDIO
#define SLIDESOUND_CDAUDIO 1
#define SLIDESOUND_FILES 2

// The background sound of a show; the window keeps a copy of its own.
typedef struct SlideSound {
  DWORD flags;  // bit 0 repeat the music
  INT type;     // SLIDESOUND_*, any other value no sound
  INT count;
  void* items;  // INT track numbers or LPSTR paths
} SlideSound;
#endif

// One slide (SSM_SHOWSLIDE). GDI handles are the layer's 32-bit handle values.
typedef struct SlideItem {
  INT size;  // SLIDEITEM_SIZE
  INT imageIndex;
  INT readParamCount;
  INT readParams[3];
  INT imageType;
  INT readType;
  LPCSTR fileName;
  LPCSTR caption;
  INT captionLength;  // negative: up to the terminator
  DWORD font, pen, brush;
  COLORREF textColor;
  INT penWidth;
  INT layoutOn;
  DWORD layout;        // low word position flags, high word area; or x, y with layout off
  DWORD outerMargins;  // x in the low, y in the high word
  DWORD innerMargins;
} SlideItem;

// The creation data of the window.
typedef struct SlideCreateParam {
  DWORD size;  // SLIDECREATEPARAM_SIZE
  HWND owner;
  INT id;
} SlideCreateParam;

PF_BEGIN_DECLS
// Creates the show and asks the owner for slide 0: the window, or null.
HWND kqImageSlideShow(HWND owner, int id, DWORD style, HWND parent, int showType, int showTime,
                      LPCSTR soundProgram, SlideSound* sound);
// Deep copy of a sound record: 1, or 0 (then `to` is empty) on a null argument or no memory.
int kqImageSlideSoundCopy(const SlideSound* from, SlideSound* to);
// Frees what kqImageSlideSoundCopy allocated and clears the record: 1, 0 for null.
int kqImageSlideSoundFree(SlideSound* sound);
PF_END_DECLS
