// The frames: the viewer frames' interface within the library: the frame record, the process-wide
// frame state, the system parameters and the helpers the frame sources share.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "addonmenu.h"
#include "picwindow.h"

namespace frame {

// One viewer frame (window long 0).
struct FrameData {
  UINT kind = 0;            // IPIWND_*
  std::string name;         // shown in the title after the image part
  HWND view = nullptr;      // child id 2
  HWND status = nullptr;    // child id 1
  HWND tooltip = nullptr;   // tooltips of the toolbar and the combo
  HWND toolbar = nullptr;   // child id 3; none for a preview frame
  HWND combo = nullptr;     // child 100 of the toolbar; single and watermark viewers
  int progressCurrent = 0;  // last progress drawn
  int progressTotal = 0;
  int tool = 0;              // remembered IVTOOL_*
  int statusId = 0;          // idle text 2000 + statusId (0 = the tool's text)
  HMODULE module = nullptr;  // picwindow itself: strings, menus, icons
  int filterRow = 0;         // selected row of the filter combo
  int windowMenuPos = -1;    // index of the window popup in the menu bar, -1 none
  HWND progress = nullptr;   // kqImageProgress window on the status bar
  int progressState = 2;     // last IPI_Progress state
  int progressOperation = 0;
  int progressNesting = 0;
  HWND* previewSlot = nullptr;  // preview frame: the creator's variable
};

// Plug-in functions of `addonmenu`, bound by name.
using PlugInInitialize = int (*)(PlugInMenuHost*, int, int, LPCSTR, int);
using PlugInRelease = int (*)(PlugInMenuHost*);
using PlugInAppendMenu = int (*)(PlugInMenuHost*, int, HMENU, int, UINT, LPCSTR, int);
using PlugInLoadString = int (*)(PlugInMenuHost*, int, LPSTR, int);
using PlugInIsEnabled = LRESULT (*)(PlugInMenuHost*, HWND, int, LPARAM);
using PlugInExecute = LRESULT (*)(PlugInMenuHost*, HWND, int);

// Process-wide state of the frames: made by the first frame, released by the last one.
struct FrameGlobals {
  std::vector<HWND> frames;  // in order of creation
  UINT msgProgress = 0;      // "IPI_Progress"
  UINT msgDProgress = 0;     // "IPD_Progress"
  UINT msgIsWindow = 0;      // "IPI_IsWindow"
  UINT msgWheel = 0;         // "MSWHEEL_ROLLMSG"
  PlugInMenuHost host{};
  PlugInInitialize plugInitialize = nullptr;
  PlugInRelease plugRelease = nullptr;
  PlugInAppendMenu plugAppendMenu = nullptr;
  PlugInLoadString plugLoadString = nullptr;
  PlugInIsEnabled plugIsEnabled = nullptr;
  PlugInExecute plugExecute = nullptr;
  HIMAGELIST menuIcons = nullptr;    // kqImage_CreateImageList(1002)
  HIMAGELIST plainIcons = nullptr;   // kqImage_CreateImageList(0)
  HIMAGELIST filterIcons = nullptr;  // kqImage_CreateImageList(1004)
  HFONT comboFont = nullptr;
  HWND newViewer = nullptr;  // the frame of the last IVM_NEWVIEWER
};

FrameGlobals& Globals();

// The record of a frame window, null before WM_CREATE stored it.
FrameData* Data(HWND frame);

// The VIEWKIND_* bit of a frame kind (0 for the preview frame and unknown kinds).
UINT KindBit(UINT kind);

// True for a frame of class kqImageWaterMarkViewSDI.
bool WatermarkClass(HWND frame);

// The frame procedure of the classes (WM_* messages, 0x7100-0x72FF excluded).
LRESULT FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
// The frame's message interface (0x7100-0x72FF), forwarding what it does not own.
LRESULT FrameApi(HWND frame, FrameData* data, UINT message, WPARAM wParam, LPARAM lParam);
// The frame's WM_COMMAND handler.
LRESULT FrameCommand(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam);

// The frame's title: image part + name text + "(透かしﾃﾞｰﾀ)" when the style has bit 0x8.
void UpdateTitle(HWND frame, FrameData* data);
// Zeroes the buffer and copies at most size - 1 bytes of the text, never half a double-byte
// character; the number of bytes copied.
int CopyText(char* buffer, int size, const std::string& text);
// Loads string `id` of `module` (empty when missing).
std::string LoadText(HMODULE module, UINT id);
// Selects the combo row whose code equals the view control's display filter.
void SelectFilterRow(FrameData* data);
// Shows a frame that may be hidden, minimised or maximised in its restored form.
void ShowRestored(HWND window);
// The frames of the own kind bit through IVM_ENUMVIEWERS (order 1 top-down, 2 bottom-up).
std::vector<HWND> FramesOfOwnKind(HWND frame, FrameData* data, int order, bool skipIconic);

// The combo's display filters: row text and EFFECT_* code.
struct FilterRow {
  const char* text;
  int code;
};
extern const FilterRow kFilterRows[20];

}  // namespace frame
