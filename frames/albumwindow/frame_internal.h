// The frame library's private interface: the process-wide state of the frames and the entry
// points its sources share.
#pragma once

#include <string>

#include "albumwindow.h"

namespace albumwindow {

// Process-wide state of the library (one per process).
struct ProcessState {
  FrameDesign design{};  // the live design; its tail points into this record
  INT frameCount = 0;
  HWND* frameList = nullptr;  // kqAlloc'd, frameCount entries
  DWORD frameExStyle = 0;     // WS_EX_ACCEPTFILES bit of the first frame
  HPALETTE palette = nullptr;
  HIMAGELIST menuImages = nullptr;
  HIMAGELIST menuImages2 = nullptr;
  std::string installFolder;  // ends with a backslash
  std::string iniFile;
  HWND lastWindow = nullptr;  // created last by SDM_NEWWINDOW
  CHAR initFileName[MAX_PATH] = FRAME_INITFILE_DEFAULT;
  UINT msgIsWindow = 0, msgProgress = 0, msgChangeFile = 0, msgMoveFiles = 0, msgDProgress = 0,
       msgGetOLECode = 0, msgWheel = 0;
  HINSTANCE appInstance = nullptr;  // OVM_SETAPPINSTANCE
  // The dialogs' memory between openings (command handler).
  INT page101 = 0, page102 = 0, remembered1 = 0, remembered2 = 0;
};

ProcessState& State();

// The record of a frame (window long 0), null before WM_CREATE stored it.
FrameWindowData* WindowData(HWND frame);

// The shared API handler of messages 0x6E00-0x6FFF.
LRESULT ApiHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The overview frame's procedure (everything but the API messages).
LRESULT OverviewFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The album frame's procedure (everything but the API messages).
LRESULT AlbumFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace albumwindow
