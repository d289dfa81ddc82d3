// kqImageSplashFile: a picture in a borderless popup over a frame for a while.
#include "splashkit.h"

#include <new>

#include "basekit.h"
#include "formatrouter.h"
#include "pixcore.h"

namespace {

constexpr UINT_PTR kTimerClose = 1;    // the picture's time is up
constexpr UINT_PTR kTimerMinimum = 2;  // from now on a click or key closes it

// State of one popup, kept in its window's extra bytes. It owns the DIB from Show until
// WM_NCDESTROY, which frees both the picture and the record.
struct Splash {
  BITMAPINFOHEADER* header;
  BYTE* bits;
  bool closable;
};

// Null until Show stores the record after CreateWindowExA has returned, so messages sent during
// creation find no picture and the handlers must check for it.
Splash* Data(HWND window) { return reinterpret_cast<Splash*>(GetWindowLongPtrA(window, 0)); }

// The picture of a memory file as a DIB, or false with nothing allocated.
bool ReadMemory(MemFile* memory, BITMAPINFOHEADER** header, BYTE** bits) {
  const int type = DIB_GetImageType(memory, nullptr);
  // The decoder has to start at the first byte, wherever the type check left the position.
  if (type <= 0 || kqSetFilePosMem(memory, 0) != 1) return false;
  // A positive result is not enough on its own: Show reads the header without a check, so a null
  // header counts as a failed read.
  return DIB_ReadFile(nullptr, memory, type, 0, DIBALLOC_FORCE24, nullptr, nullptr, header, bits) >
             0 &&
         *header != nullptr;
}

bool ReadPicture(LPCSTR file, BITMAPINFOHEADER** header, BYTE** bits) {
  HANDLE handle = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool read = false;
  if (MemFile* memory = kqAllocFileMem(MEMFILE_HANDLE, handle, 0)) {
    read = ReadMemory(memory, header, bits);
    // The memory file reads through the handle, so it is released before the handle is closed; the
    // decoded DIB outlives both.
    kqFreeFileMem(memory);
  }
  CloseHandle(handle);
  return read;
}

// The RCDATA resource `name` of a library loaded for the read.
bool ReadResource(LPCSTR library, LPCSTR name, BITMAPINFOHEADER** header, BYTE** bits) {
  HMODULE module = LoadLibraryA(library);
  if (module == nullptr) return false;
  bool read = false;
  HRSRC resource = FindResourceA(module, name, RT_RCDATA);
  // LockResource points into the loaded module, so the bytes are valid only until FreeLibrary. The
  // memory file is given the address of this variable, which must therefore stay in scope until
  // kqFreeFileMem.
  void* bytes = resource ? LockResource(LoadResource(module, resource)) : nullptr;
  if (MemFile* memory =
          bytes ? kqAllocFileMem(MEMFILE_BUFFER, &bytes, SizeofResource(module, resource))
                : nullptr) {
    read = ReadMemory(memory, header, bits);
    kqFreeFileMem(memory);
  }
  FreeLibrary(module);
  return read;
}

LRESULT CALLBACK SplashProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Splash* splash = Data(window);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (splash != nullptr) {
        const LONG width = splash->header->biWidth, height = splash->header->biHeight;
        // A negative biHeight marks a top-down DIB: for -30 the call gets 30 as height and line
        // count, while the header keeps its sign so that GDI knows the row order.
        SetDIBitsToDevice(dc, 0, 0, width, height < 0 ? -height : height, 0, 0, 0,
                          height < 0 ? -height : height, splash->bits,
                          reinterpret_cast<BITMAPINFO*>(splash->header), DIB_RGB_COLORS);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_TIMER:
      // DestroyWindow runs WM_NCDESTROY before it returns, so splash is already freed here; the
      // next test fails on wParam and does not touch it.
      if (wParam == kTimerClose) DestroyWindow(window);
      if (wParam == kTimerMinimum && splash != nullptr) {
        // SetTimer repeats until killed, and one tick is enough to set the flag.
        KillTimer(window, kTimerMinimum);
        splash->closable = true;
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Input before the minimum time is swallowed. As WM_SYSKEYDOWN does not reach DefWindowProcA
      // either, Alt+F4 does not close the popup early.
      if (splash != nullptr && splash->closable) DestroyWindow(window);
      return 0;
    // Every way of closing (timer, click, key or the owner's end) passes through here, so this is
    // the one place that frees a shown picture.
    case WM_NCDESTROY:
      if (splash != nullptr) {
        DIB_Free(splash->header, splash->bits);
        delete splash;
        SetWindowLongPtrA(window, 0, 0);
      }
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HINSTANCE OwnModule() { return GetModuleHandleA("splashkit"); }

// The popup's class lives as long as the library is loaded.
struct SplashClass {
  SplashClass() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SplashProc;
    // Room for one pointer at offset 0, which the system sets to zero for a new window; Data
    // relies on that.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = OwnModule();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = SPLASH_CLASS;
    RegisterClassA(&wc);
  }
  ~SplashClass() { UnregisterClassA(SPLASH_CLASS, OwnModule()); }
};
const SplashClass kSplashClass;

}  // namespace

namespace {

// Shows the picture (taken over) centred over the frame; 1 when shown.
int Show(HWND frame, BITMAPINFOHEADER* header, BYTE* bits, int showMs, int minimumMs) {
  // The picture belongs to this function from here on, so each failure path has to free it.
  auto* splash = new (std::nothrow) Splash{header, bits, false};
  if (splash == nullptr) {
    DIB_Free(header, bits);
    return 0;
  }
  const int width = header->biWidth,
            height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  RECT owner{};
  GetWindowRect(frame, &owner);
  // Screen coordinates: a frame at 100 that is 400 wide and a picture 40 wide give 100 + 360 / 2 =
  // 280. A picture wider than the frame gets a negative offset and overhangs both sides.
  const int x = owner.left + (owner.right - owner.left - width) / 2;
  const int y = owner.top + (owner.bottom - owner.top - height) / 2;
  HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, SPLASH_CLASS, "", WS_POPUP, x, y, width, height,
                               frame, nullptr, OwnModule(), nullptr);
  if (popup == nullptr) {
    DIB_Free(header, bits);
    delete splash;
    return 0;
  }
  // Stored before the timers start and the window is shown, so that the first paint finds the
  // picture.
  SetWindowLongPtrA(popup, 0, reinterpret_cast<LONG_PTR>(splash));
  // Both times count from here, and their messages arrive only while the calling thread pumps
  // messages.
  SetTimer(popup, kTimerClose, static_cast<UINT>(showMs), nullptr);
  SetTimer(popup, kTimerMinimum, static_cast<UINT>(minimumMs), nullptr);
  ShowWindow(popup, SW_SHOW);
  // Paints at once instead of waiting for the caller's message loop.
  UpdateWindow(popup);
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int kqImageSplashFile(HWND frame, LPCSTR file, int showMs, int minimumMs) {
  if (frame == nullptr || file == nullptr) return 0;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (!ReadPicture(file, &header, &bits)) return 0;
  return Show(frame, header, bits, showMs, minimumMs);
}

PF_EXTERN_C PF_API int kqImageSplashImage(HWND frame, LPCSTR file, int minimumMs, int showMs) {
  // The two times change places: a call with (1000, 2000) becomes showMs 2000 and minimumMs 1000.
  return kqImageSplashFile(frame, file, showMs, minimumMs);
}

PF_EXTERN_C PF_API int kqImageSplashResource(HWND frame, LPCSTR library, LPCSTR name, int showMs,
                                             int minimumMs) {
  if (frame == nullptr || library == nullptr || name == nullptr) return 0;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (!ReadResource(library, name, &header, &bits)) return 0;
  return Show(frame, header, bits, showMs, minimumMs);
}
