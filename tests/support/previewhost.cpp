// previewhost: a stand-in screen-saver program for the checks of the screen-saver dialog.
//
//   previewhost /kq <window> <ini>
//
// Appends one line to the file $PREVIEWHOST_LOG (a Linux path): its own module path, then each
// argument, separated by tabs. Then, by $PREVIEWHOST_MODE:
//   (unset) "child"  makes a child window of <window> (another process's window) and runs
//                    until that window receives WM_CLOSE; exit status 0;
//   "exit"           ends at once with status 3 and no window;
//   "hang"           makes no window and sleeps until it is terminated.
// Without the "/kq" switch it only writes its line and ends with status 2.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wp, lp);
}

void Record(int argc, char** argv) {
  const char* log = getenv("PREVIEWHOST_LOG");
  if (!log) return;
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string line = self;
  for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
  if (FILE* f = fopen(log, "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Record(argc, argv);
  if (argc < 4 || strcmp(argv[1], "/kq") != 0) return 2;
  const char* mode = getenv("PREVIEWHOST_MODE");
  if (mode && strcmp(mode, "exit") == 0) return 3;
  if (mode && strcmp(mode, "hang") == 0) {
    for (;;) Sleep(1000);
  }
  HWND parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(argv[2], nullptr, 10)));
  WNDCLASSA wc{};
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = "PreviewHostChild";
  RegisterClassA(&wc);
  RECT area{};
  GetClientRect(parent, &area);
  if (!CreateWindowExA(0, "PreviewHostChild", "", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                       area.bottom, parent, nullptr, nullptr, nullptr))
    return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
