// albumshelf: the album shelf program. One message loop; the quit message ends it after the
// main window and its children are destroyed, then the application core is released.
#include <windows.h>

#include "appcore.h"
#include "platform/program_entry.h"
#include "shelf.h"

namespace {

int WINAPI ShelfMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  HWND window = ShelfStart(instance, commandLine, showCommand);
  if (!window) return 0;
  if (OleInitialize(nullptr) < 0) {
    MessageBoxA(window,
                "OLE の初期化に失敗しました。OLE ﾗｲﾌﾞﾗﾘが正しいﾊﾞｰｼﾞｮﾝのものか確認してください。",
                nullptr, MB_OK);
    DestroyWindow(window);
    IPI_Exit();
    return 0;
  }
  IPI_SetMainWindow(window);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  OleUninitialize();
  IPI_Exit();
  return static_cast<int>(msg.wParam);
}

}  // namespace

PF_WINMAIN(ShelfMain)
