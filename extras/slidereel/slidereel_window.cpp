// The window class kqImageSlideShow: creation, messages, keys, mouse, timers and the end of a
// show.
#include <commctrl.h>
#include <imm.h>
#include <string.h>

#include <new>

#include "slidereel_internal.h"
#include "uikit.h"

namespace slidereel {
namespace {

constexpr char kClassName[] = "kqImageSlideShow";

// The library's own module, noted when it is attached.
HINSTANCE g_module = nullptr;

// The record's pointer sits in the window's extra bytes. It is null until Create stores it and
// again once Destroy has cleared it.
SlideShowWindowData* Data(HWND window) {
  return reinterpret_cast<SlideShowWindowData*>(GetWindowLongPtrA(window, 0));
}

void Notify(SlideShowWindowData* d, UINT code, UINT_PTR idFrom) {
  NMHDR hdr{d->window, idFrom, code};
  SendMessageA(d->owner, WM_NOTIFY, static_cast<WPARAM>(d->id), reinterpret_cast<LPARAM>(&hdr));
}

// Posts the close, so the message being handled can finish while the record still exists; EndShow
// destroys at once.
void CloseShow(SlideShowWindowData* d) {
  ShowWindow(d->window, SW_HIDE);
  PostMessageA(d->window, WM_CLOSE, 0, 0);
}

// SSM_SHOWSLIDE: takes the slide's source and caption.
LRESULT ShowSlide(SlideShowWindowData* d, const SlideItem* item) {
  if (!item || item->size != SLIDEITEM_SIZE) return 0;
  JoinDrawThread(d, INFINITE);
  d->imageIndex = item->imageIndex;
  d->readParamCount = item->readParamCount;
  memcpy(d->readParams, item->readParams, sizeof d->readParams);
  d->imageType = item->imageType;
  d->readType = item->readType;
  lstrcpynA(d->fileName, item->fileName ? item->fileName : "", sizeof d->fileName);
  Caption& c = d->caption;
  // A negative length takes the caption up to its terminator. Otherwise the length is an upper
  // limit: 3 with "Summer" gives "Sum", 10 gives the whole word.
  if (item->caption)
    c.text.assign(item->caption, item->captionLength < 0
                                     ? strlen(item->caption)
                                     : strnlen(item->caption, item->captionLength));
  else
    c.text.clear();
  c.font = reinterpret_cast<HFONT>(static_cast<UINT_PTR>(item->font));
  c.pen = reinterpret_cast<HPEN>(static_cast<UINT_PTR>(item->pen));
  c.brush = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(item->brush));
  c.textColor = item->textColor;
  c.layoutOn = item->layoutOn;
  c.layout = item->layout;
  // Each margin value packs x in the low word and y in the high word: 0x00080010 gives x 16 and y
  // 8.
  c.outerX = LOWORD(item->outerMargins);
  c.outerY = HIWORD(item->outerMargins);
  c.innerX = LOWORD(item->innerMargins);
  c.innerY = HIWORD(item->innerMargins);
  ++d->counter;
  // Posted, not sent, so an owner that calls this from its SSN_NEEDSLIDE handler gets its answer
  // before the picture is loaded.
  PostMessageA(d->window, SSM_LOADSLIDE, 0, 0);
  return 1;
}

// Timer 1: the next slide.
void NextSlide(SlideShowWindowData* d) {
  // The timer stays set while paused, so it fires again and the show goes on once a key has
  // cleared paused. The sleep keeps a short interval from using up the processor.
  if (d->paused) {
    Sleep(100);
    return;
  }
  KillTimer(d->window, kNextSlideTimer);
  if ((ScreenSaver(d) || Preview(d)) && d->sound.type) RestartSound(d);
  // ShowSlide has already counted the current slide: once it has taken slide 4 the counter is 5,
  // and 5 - 2 = 3 asks for the one before. Below 2 there is none before, so slide 0 is asked for
  // again.
  if (d->direction == kBack) d->counter = d->counter < 2 ? 0 : d->counter - 2;
  d->direction = kNone;
  NeedSlide(d);
}

void NavigationKey(SlideShowWindowData* d, bool back) {
  if (Presentation(d) && back && d->counter < 2) return;
  bool interrupted = false;
  if (DrawThreadRuns(d)) {
    if (!Presentation(d)) d->direction = back ? kBack : kForward;
    // Interrupts the running wipe and waits up to 50 * 100 = 5000 ms for its thread. The flag then
    // goes back to kDraw, or the next wipe would start out interrupted.
    d->stopDrawing = kInterrupted;
    JoinDrawThread(d, 50 * 100);
    d->stopDrawing = kDraw;
    interrupted = true;
  }
  // Still set when the thread did not end in time; no slide is requested from here then.
  if (d->drawThread) return;
  if (Presentation(d)) {
    if (back) d->counter = d->counter < 2 ? 0 : d->counter - 2;
    NeedSlide(d);
    return;
  }
  if (interrupted) return;
  if (back) d->direction = kBack;
  // A timer already running under this id is replaced, so the rest of the show time is skipped and
  // NextSlide does the step. Forward needs no direction, since kNone moves on as well.
  if (d->shown) SetTimer(d->window, kNextSlideTimer, 0, nullptr);
}

void KeyDown(SlideShowWindowData* d, WPARAM key) {
  // Cleared first, so an arrow key both resumes and moves the show, while VK_PAUSE sets it again
  // below.
  d->paused = 0;  // (the screen saver's keys never come here: they end it)
  if (Preview(d)) return;
  switch (key) {
    case VK_ESCAPE:
      EndShow(d);
      break;
    case VK_PAUSE:
      if (!Presentation(d)) d->paused = 1;
      break;
    case VK_LEFT:
    case VK_UP:
      NavigationKey(d, true);
      break;
    case VK_RIGHT:
    case VK_DOWN:
    case VK_RETURN:
      NavigationKey(d, false);
      break;
  }
}

LRESULT Create(HWND window, const CREATESTRUCTA* cs) {
  const DWORD style = static_cast<DWORD>(cs->style) & 7;
  if ((style & SLIDESTYLE_PREVIEW) != SLIDESTYLE_PREVIEW) ShowCursor(FALSE);
  // A registered message gets its number at run time, so it is kept in the record for comparison
  // and cannot be a case label in SlideShowProc.
  const UINT wheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  const auto* param = static_cast<const SlideCreateParam*>(cs->lpCreateParams);
  if (!param || param->size != SLIDECREATEPARAM_SIZE) return -1;
  auto* d = new (std::nothrow) SlideShowWindowData;
  if (!d) return -1;
  d->window = window;
  d->owner = param->owner;
  d->id = param->id;
  d->style = style;
  d->wheelMessage = wheel;
  SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(d));
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &d->savedScreenSaverActive, 0);
  if (!Preview(d)) SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
  // Input still queued from before would end the screen saver as soon as its message loop ran.
  if (ScreenSaver(d)) {
    MSG msg;
    while (PeekMessageA(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (PeekMessageA(&msg, window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
  }
  return 0;
}

void Destroy(SlideShowWindowData* d) {
  Notify(d, SSN_CLOSED, static_cast<UINT_PTR>(d->id));
  if (!Preview(d)) ShowCursor(TRUE);
  KillTimer(d->window, kNextSlideTimer);
  KillTimer(d->window, kSoundTimer);
  // The order matters: the thread must be told to stop and be joined before FreeSlide and the
  // delete take away what it reads.
  d->stopDrawing = kClosing;
  JoinDrawThread(d, INFINITE);
  StopSound(d);
  delete[] d->soundProgram;
  kqImageSlideSoundFree(&d->sound);
  FreeSlide(d);
  if (!Preview(d))
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, d->savedScreenSaverActive, nullptr, 0);
  const bool quit = ScreenSaver(d) || Preview(d);
  // Messages such as WM_NCDESTROY still arrive after this one; with the pointer cleared they go to
  // DefWindowProcA and not to a freed record.
  SetWindowLongPtrA(d->window, 0, 0);
  delete d;
  if (quit) PostQuitMessage(0);
}

// Input of the screen saver: the first mouse position is noted, anything else ends it.
bool ScreenSaverInput(SlideShowWindowData* d, UINT msg, LPARAM lParam) {
  if (msg == WM_MOUSEMOVE) {
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Windows may send WM_MOUSEMOVE without real motion, as when a window appears under the
    // pointer. So the first position is the baseline: after (400, 300) the same point is ignored
    // and (401, 300) ends the show.
    if (d->firstMouse.x == -1 && d->firstMouse.y == -1) {
      d->firstMouse = p;
      return true;
    }
    if (p.x == d->firstMouse.x && p.y == d->firstMouse.y) return true;
    CloseShow(d);
    return true;
  }
  const bool button = msg >= WM_LBUTTONDOWN && msg <= WM_MOUSELAST && msg != WM_MOUSEMOVE;
  if (button || msg == d->wheelMessage || msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
    CloseShow(d);
    return true;
  }
  return false;
}

// No input-method status window stands over a full-screen show.
void CloseImeStatusWindow(HWND window) {
  if (HWND ime = ImmGetDefaultIMEWnd(window))
    SendMessageA(ime, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
}

LRESULT CALLBACK SlideShowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return Create(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
  SlideShowWindowData* d = Data(window);
  // WM_NCCREATE, for one, comes before WM_CREATE and needs the default answer for the creation to
  // go on.
  if (!d) return DefWindowProcA(window, msg, wParam, lParam);
  if (ScreenSaver(d) && ScreenSaverInput(d, msg, lParam)) return 0;
  switch (msg) {
    case WM_DESTROY:
      Destroy(d);
      return 0;
    case WM_PAINT:
      Paint(d);
      return 0;
    case WM_TIMER:
      if (wParam == kNextSlideTimer)
        NextSlide(d);
      else if (wParam == kSoundTimer && SoundEnded(d))
        EndShow(d);
      return 0;
    case WM_KEYDOWN:
      KeyDown(d, wParam);
      return 0;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
      // For WM_PALETTECHANGED, wParam names the window that made the change; skipping the window's
      // own changes avoids repainting in a loop.
      if (Preview(d) && d->palette &&
          (msg == WM_QUERYNEWPALETTE || reinterpret_cast<HWND>(wParam) != window))
        InvalidateRect(window, nullptr, FALSE);
      return msg == WM_QUERYNEWPALETTE;
    case WM_IME_SETCONTEXT:
      if (Preview(d)) break;
      CloseImeStatusWindow(window);
      return 0;
    case WM_IME_NOTIFY:
      if (Preview(d) || wParam != IMN_OPENSTATUSWINDOW) break;
      CloseImeStatusWindow(window);
      return 0;
    case SSM_SHOWSLIDE:
      return ShowSlide(d, reinterpret_cast<const SlideItem*>(lParam));
    case SSM_SETLIST:
      d->showType = static_cast<int>(wParam);
      d->showTime = static_cast<int>(lParam);
      return 1;
    case SSM_GETLIST:
      if (wParam) *reinterpret_cast<int*>(wParam) = d->showType;
      if (lParam) *reinterpret_cast<int*>(lParam) = d->showTime;
      return 1;
    case SSM_LOADSLIDE:
      LoadSlide(d);
      return 1;
    case SSM_SETVALUE:
      d->effectFilter = static_cast<int>(wParam);
      return 1;
    case SSM_GETVALUE:
      return d->effectFilter;
    case SSM_SETSOUNDPROGRAM:
      return SetSoundProgram(d, reinterpret_cast<LPCSTR>(lParam));
    case SSM_SETSOUND:
      return SetSound(d, reinterpret_cast<const SlideSound*>(lParam));
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

// The class lives as long as the library is attached.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    WNDCLASSA wc{};
    // CS_GLOBALCLASS lets kqImageSlideShow create windows with the owner's instance although the
    // class belongs to this module.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SlideShowProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = module;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
  } else if (reason == DLL_PROCESS_DETACH) {
    // The window procedure lives in this module, so the class must not outlast it.
    UnregisterClassA(kClassName, module);
  }
  return TRUE;
}
PF_DLLMAIN(DllMain)

}  // namespace

std::string LoadText(UINT id) {
  char text[256] = {};
  // An id that is not found leaves the zeroed buffer as it is, giving an empty string; longer
  // texts are cut to 255 bytes.
  LoadStringA(g_module, id, text, sizeof text);
  return text;
}

// DestroyWindow runs Destroy before it returns, so d is freed by then and callers must not touch
// it afterwards.
void EndShow(SlideShowWindowData* d) {
  ShowWindow(d->window, SW_HIDE);
  DestroyWindow(d->window);
}

bool NeedSlide(SlideShowWindowData* d) {
  // Copied because the owner may destroy the window while it handles the notification, and d could
  // not be read after that.
  HWND window = d->window;
  const UINT_PTR counter = static_cast<UINT_PTR>(d->counter.load());
  NMHDR hdr{window, counter, SSN_NEEDSLIDE};
  if (SendMessageA(d->owner, WM_NOTIFY, static_cast<WPARAM>(d->id), reinterpret_cast<LPARAM>(&hdr)))
    return true;
  if (IsWindow(window)) EndShow(d);
  return false;
}

}  // namespace slidereel

using namespace slidereel;

static const PF_STRING_ENTRY kStrings[] = {
    {10000, "読み込みエラー: "},
    {10001, "CD再生エラー"},
    {10002, "CDプレーヤーがオープンされています。CDの再生ができません。このまま続けますか?"},
    {10003, "CD再生エラー"},
    {10004, "音楽用CDがセットされていません。\n音楽用CDをセットして下さい。"},
};
PF_STRING_TABLE(kStrings);

PF_EXTERN_C PF_API HWND kqImageSlideShow(HWND owner, int id, DWORD style, HWND parent, int showType,
                                         int showTime, LPCSTR soundProgram, SlideSound* sound) {
  SlideCreateParam param{SLIDECREATEPARAM_SIZE, owner, id};
  HWND window = nullptr;
  if ((style & SLIDESTYLE_PREVIEW) == SLIDESTYLE_PREVIEW) {
    RECT r{};
    GetClientRect(parent, &r);
    window = CreateWindowExA(0, kClassName, "", WS_CHILD | style, 0, 0, r.right, r.bottom, parent,
                             nullptr, kqGetInstance(owner), &param);
  } else {
    window =
        CreateWindowExA(WS_EX_TOPMOST, kClassName, "", WS_POPUP | WS_BORDER | WS_SYSMENU | style, 0,
                        0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), owner,
                        nullptr, kqGetInstance(owner), &param);
  }
  if (!window) return nullptr;
  SendMessageA(window, SSM_SETLIST, static_cast<WPARAM>(showType), showTime);
  // The program goes before the sound, because SetSound answers 0 without one.
  SendMessageA(window, SSM_SETSOUNDPROGRAM, 0, reinterpret_cast<LPARAM>(soundProgram));
  if (soundProgram && !SendMessageA(window, SSM_SETSOUND, 0, reinterpret_cast<LPARAM>(sound))) {
    DestroyWindow(window);
    return nullptr;
  }
  SlideShowWindowData* d = Data(window);
  if (!d || !NeedSlide(d)) {
    // NeedSlide destroys the window itself when the owner answers 0, so the handle is checked
    // before it is destroyed here.
    if (IsWindow(window)) DestroyWindow(window);
    return nullptr;
  }
  // Shown this late so that a show refused by its owner or given up at the CD check puts no slide
  // window on the screen.
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return window;
}
