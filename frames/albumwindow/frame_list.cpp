// The process's frame list and its enumeration in z-order.
#include <algorithm>

#include "uikit.h"
#include "zorder_walk.h"

#include "frame_internal.h"

namespace albumwindow {

// The record travels as the message result, so a window that answers 0 yields a null pointer,
// which callers have to test.
FrameWindowData* Record(HWND window) {
  return reinterpret_cast<FrameWindowData*>(kqSendMessage(window, SDM_GETWINDOWDATA, 0, 0));
}

FrameDesign* DesignOf(HWND window) {
  return reinterpret_cast<FrameDesign*>(kqSendMessage(window, SDM_GETDESIGNDATA, 0, 0));
}

bool AddFrame(HWND frame) {
  ProcessState& s = State();
  // The count goes up only after the array has grown, so a failed allocation adds no entry.
  if (!kqRealloc(nullptr, int(sizeof(HWND)) * (s.frameCount + 1), &s.frameList)) return false;
  s.frameList[s.frameCount++] = frame;
  return true;
}

// Compacts the list in place and keeps its order: removing B from A, B, C leaves A, C. The array
// is freed only when the last entry goes.
void RemoveFrame(HWND frame) {
  ProcessState& s = State();
  int kept = 0;
  for (int i = 0; i < s.frameCount; ++i)
    if (s.frameList[i] != frame) s.frameList[kept++] = s.frameList[i];
  s.frameCount = kept;
  if (kept == 0 && s.frameList != nullptr) {
    kqFree(s.frameList);
    s.frameList = nullptr;
  }
}

bool InFrameList(HWND window) {
  const ProcessState& s = State();
  return window != nullptr &&
         std::find(s.frameList, s.frameList + s.frameCount, window) != s.frameList + s.frameCount;
}

std::vector<HWND> Frames() {
  const ProcessState& s = State();
  return std::vector<HWND>(s.frameList, s.frameList + s.frameCount);
}

std::vector<HWND> EnumFrames(WPARAM flags) {
  ProcessState& s = State();
  const int order = LOWORD(flags);
  // The low word picks the order, bits 16-23 leave out minimized frames and bits 24-31 locked
  // ones; 0x00010001 means order 1 without minimized frames.
  const bool skipIconic = (flags >> 16) & 0xFF, skipLocked = (flags >> 24) & 0xFF;
  std::vector<HWND> candidates;
  if (order == 1 || order == 2) {
    if (s.msgIsWindow == 0) s.msgIsWindow = RegisterWindowMessageA("IPI_IsWindow");
    uikit::WalkTopLevelWindows(order == 2, [&](HWND w) {
      DWORD_PTR answer = 0;
      // The one-second limit keeps a hung window from blocking the walk, and the list check drops
      // frames of other processes, which give the same answer.
      if (SendMessageTimeoutA(w, s.msgIsWindow, 0, 0, SMTO_BLOCK, 1000, &answer) &&
          answer == IPIWND_ALBUMFRAME && InFrameList(w))
        candidates.push_back(w);
      // Turns false once every listed frame has been found.
      return int(candidates.size()) < s.frameCount;
    });
  } else {
    candidates = Frames();
  }
  std::vector<HWND> result;
  for (HWND w : candidates) {
    if (skipIconic && IsIconic(w)) continue;
    if (skipLocked && LOWORD(SendMessageA(w, OVM_GETDEMOLOCK, 0, 0)) != 0) continue;
    result.push_back(w);
  }
  return result;
}

void BringUp(HWND window) {
  if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
  // A maximized window is also brought back to its normal size, not only a minimized one.
  if (IsIconic(window) || IsZoomed(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace albumwindow
