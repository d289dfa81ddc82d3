// Fixtures of the frame library's tests: a host window that serves the frames' API the way the
// folder gallery does, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "albumwindow.h"
#include "child_process.h"
#include "windows.h"

namespace frametest {

inline void WriteText(const std::string& suitePath, const std::string& text) {
  HANDLE f = CreateFileA(suitePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << suitePath;
  DWORD written = 0;
  WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(f);
}

inline std::string ReadText(const std::string& suitePath) {
  std::string out;
  HANDLE f = CreateFileA(suitePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(f);
  return out;
}

// A window that serves the frames' API for itself as a hosting program does: it answers the
// record and design queries with its own and passes the rest of 0x6FD0-0x6FFF on.
struct HostWindow {
  static inline FrameDesign* design = nullptr;
  HWND hwnd = nullptr;
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == SDM_GETDESIGNDATA) return reinterpret_cast<LRESULT>(design);
    if (m == SDM_GETWINDOWDATA) return 0;
    if (m >= 0x6FD0 && m <= 0x6FFF) return kqImageOverViewSDI(w, m, wp, lp);
    return DefWindowProcA(w, m, wp, lp);
  }
  explicit HostWindow(FrameDesign* d) {
    design = d;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "AlbumWindowTestHost";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  }
  ~HostWindow() {
    DestroyWindow(hwnd);
    design = nullptr;
  }
};

// Answers message boxes and the suite's own message-box dialogs through the modal hook: each
// is recorded (caption, text) and answered with the next queued button (Yes, or OK where there
// is no such button, once the queue is empty).
struct Box {
  std::string caption, text;
};
inline std::vector<Box> boxes;
inline std::vector<int> answers;
inline void CALLBACK AnswerModal(HWND dlg, int kind, void*) {
  if (kind != PF_MODAL_MESSAGEBOX && kind != PF_MODAL_DIALOG) return;
  char caption[256] = "", text[1024] = "";
  GetWindowTextA(dlg, caption, sizeof caption);
  GetDlgItemTextA(dlg, kind == PF_MODAL_MESSAGEBOX ? 0xFFFF : 256, text, sizeof text);
  boxes.push_back({caption, text});
  int id = IDYES;
  if (!answers.empty()) {
    id = answers.front();
    answers.erase(answers.begin());
  }
  if (!GetDlgItem(dlg, id)) id = IDOK;
  SendMessageA(dlg, WM_COMMAND, WPARAM(id), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

}  // namespace frametest
