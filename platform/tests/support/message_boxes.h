// Answers message boxes in tests through the platform's modal hook: each box's caption and
// text are recorded, and it is answered with the next queued button (IDYES, or OK where the
// box has no Yes, once the queue is empty). Install with PfSetModalHook(AnswerBox, nullptr).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "windows.h"

struct Box {
  std::string caption, text;
};
inline std::vector<Box> g_boxes;
inline std::deque<int> g_answers;

inline void CALLBACK AnswerBox(HWND dlg, int kind, void*) {
  if (kind != PF_MODAL_MESSAGEBOX) return;
  char caption[256] = "", text[1024] = "";
  GetWindowTextA(dlg, caption, sizeof caption);
  GetDlgItemTextA(dlg, 0xFFFF, text, sizeof text);
  g_boxes.push_back({caption, text});
  int id = IDYES;
  if (!g_answers.empty()) {
    id = g_answers.front();
    g_answers.pop_front();
  }
  if (!GetDlgItem(dlg, id)) id = IDOK;
  SendDlgItemMessageA(dlg, id, BM_CLICK, 0, 0);
}
