// The viewer frames' window classes, the functions that create frames and preview controls,
// the process-wide frame list with its enumeration and the next frame's place, and the
// library's system parameters.
#include <string.h>

#include <string>

#include "picwindow_frames.h"
#include "zorder_walk.h"
#include "picwindow_view.h"

namespace {

// Sets up the frame windows and answers questions about them. A static object registers the two
// frame classes, the exported creation functions pass through CreateFrame, and the window
// procedures hand their messages to Dispatch, which chooses between the default, API and general
// handling. The list in Globals() tells which windows are frames; kqImageViewer_GetWindowList
// filters it, and kqImageViewer_GetNewRect uses that to place the next frame beside the topmost
// one. The system parameters are a separate process-wide record behind a get and set pair.
struct SystemParameters {
  std::string installPath;
  std::string pluginPath;
  std::string splashFile;
  int running = 0;
  int splashEnabled = 0;
};
SystemParameters& Params() {
  // Never deleted, so it can still be read while static objects are being destroyed.
  static SystemParameters* p = new SystemParameters;  // lives for the whole process
  return *p;
}
// Null means that the type holds no text; both the getter and the setter turn that into a result
// of 0.
std::string* ParamText(int type) {
  switch (type) {
    case VIEWPARAM_INSTALLPATH:
      return &Params().installPath;
    case VIEWPARAM_PLUGINPATH:
      return &Params().pluginPath;
    case VIEWPARAM_SPLASHFILE:
      return &Params().splashFile;
    default:
      return nullptr;
  }
}

// Longest text a system parameter keeps (the terminator makes 261 bytes).
constexpr size_t kMaxParamText = VIEWPARAM_MAXTEXT;

LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  frame::FrameData* data = frame::Data(window);
  // Messages such as WM_NCCREATE arrive before the frame has its data and get the default
  // handling. WM_CREATE alone is let through to FrameProc without data.
  if (data == nullptr && message != WM_CREATE)
    return DefWindowProcA(window, message, wParam, lParam);
  // The messages 0x7100 to 0x72FF are the frame's own interface; FrameApi is reached only with
  // valid frame data.
  if (data != nullptr && message >= 0x7100 && message <= 0x72FF)
    return frame::FrameApi(window, data, message, wParam, lParam);
  return frame::FrameProc(window, message, wParam, lParam);
}

HWND CreateFrame(LPCSTR className, DWORD style, UINT kind, HWND parent, HWND owner, int id,
                 LPCSTR title, int x, int y, int cx, int cy) {
  // Lives only for the duration of CreateWindowExA, so the receiver must copy what it needs while
  // handling the creation messages.
  ViewerCreateParam param{};
  param.size = VIEWERCREATEPARAM_SIZE;
  // Notifications go to the owner, or to the parent when no owner is given.
  param.notifyWindow = owner != nullptr ? owner : parent;
  param.notifyId = id;
  param.kind = kind;
  HINSTANCE instance = parent != nullptr
                           ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE))
                           : nullptr;
  return CreateWindowExA(0, className, title, style, x, y, cx, cy, parent, nullptr, instance,
                         &param);
}

// The frame classes live as long as the library is loaded (the view control registers its own).
void RegisterFrameClass(const char* name, WNDPROC proc, int slots) {
  HMODULE module = ViewModule();
  WNDCLASSA wc{};
  // A global class is found whatever instance the creator passes; CreateFrame passes the parent's
  // instance or null, not this library's.
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  // The extra bytes are counted in pointer-sized slots. Slot 0 holds the FrameData pointer that
  // Data() reads, so each frame class needs at least one.
  wc.cbWndExtra = slots * static_cast<int>(sizeof(LONG_PTR));
  wc.hInstance = module;
  // The platform is of the NT family: no small class icon; the frames set their own.
  wc.hIcon = LoadIconA(module, IMAGEVIEWSDI_CLASS);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // Windows expects a system colour given as a brush to be its index plus 1, so that index 0 is
  // not mistaken for no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

struct FrameClasses {
  FrameClasses() {
    RegisterFrameClass(IMAGEVIEWSDI_CLASS, kqImageViewSDI, 1);
    RegisterFrameClass(WATERMARKVIEWSDI_CLASS, kqImageWaterMarkViewSDI, 2);
    // The starter of another process asks a running watermark viewer for its new frame.
    PfAllowCrossProcessMessage(ViewModule(), WATERMARKVIEWSDI_CLASS, IVM_GETNEWVIEWER);
  }
  // The classes point at window procedures inside this library, so they must be gone before its
  // code is unloaded.
  ~FrameClasses() {
    UnregisterClassA(IMAGEVIEWSDI_CLASS, ViewModule());
    UnregisterClassA(WATERMARKVIEWSDI_CLASS, ViewModule());
  }
};
// Its construction at load time registers the classes, before any exported function can create a
// frame.
const FrameClasses kFrameClasses;

bool InFrameList(HWND window) {
  for (HWND w : frame::Globals().frames)
    if (w == window) return true;
  return false;
}

}  // namespace

namespace frame {

FrameGlobals& Globals() {
  static FrameGlobals* g = new FrameGlobals;  // lives for the whole process
  return *g;
}

// Meaningful only for windows of the frame classes, and null until the frame's data has been
// attached.
FrameData* Data(HWND frame) { return reinterpret_cast<FrameData*>(GetWindowLongPtrA(frame, 0)); }

// An unknown kind gives 0, which matches no filter, so a window that does not answer as a viewer
// drops out of the enumeration.
UINT KindBit(UINT kind) {
  switch (kind) {
    case IPIWND_VIEWER:
      return VIEWKIND_SINGLE;
    case IPIWND_MULTIVIEWER:
      return VIEWKIND_MULTI;
    case IPIWND_WATERMARKVIEWER:
      return VIEWKIND_WATERMARK;
    default:
      return 0;
  }
}

}  // namespace frame

PF_EXTERN_C PF_API LRESULT kqImageViewSDI(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) try {
  return Dispatch(window, message, wParam, lParam);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LRESULT kqImageWaterMarkViewSDI(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam) try {
  return Dispatch(window, message, wParam, lParam);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HWND kqImageViewer(HWND parent, HWND owner, int id, LPCSTR title, int x, int y,
                                      int cx, int cy) {
  return CreateFrame(IMAGEVIEWSDI_CLASS, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, IPIWND_VIEWER,
                     parent, owner, id, title, x, y, cx, cy);
}

PF_EXTERN_C PF_API HWND kqImageMultiViewer(HWND parent, HWND owner, int id, LPCSTR title, int x,
                                           int y, int cx, int cy) {
  // Uses the same class as the single viewer; the kind and the extra style bit 0x1 tell the two
  // apart.
  return CreateFrame(IMAGEVIEWSDI_CLASS, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | 0x1,
                     IPIWND_MULTIVIEWER, parent, owner, id, title, x, y, cx, cy);
}

PF_EXTERN_C PF_API HWND kqImageWaterMarkViewer(HWND parent, HWND owner, int id, LPCSTR title, int x,
                                               int y, int cx, int cy) {
  return CreateFrame(WATERMARKVIEWSDI_CLASS, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                     IPIWND_WATERMARKVIEWER, parent, owner, id, title, x, y, cx, cy);
}

PF_EXTERN_C PF_API HWND kqImagePreview(HWND parent, DWORD style, int id, int x, int y, int cx,
                                       int cy) {
  ViewerCreateParam param{};
  param.size = VIEWERCREATEPARAM_SIZE;
  param.notifyWindow = parent;
  HINSTANCE instance = parent != nullptr
                           ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE))
                           : nullptr;
  // Creates the view control directly, without a frame. WS_CHILD is forced, which makes Windows
  // take the menu argument as the control's id.
  return CreateWindowExA(0, IMAGEVIEW_CLASS, nullptr, style | WS_CHILD | IVS_FITWINDOW, x, y, cx,
                         cy, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                         &param);
}

PF_EXTERN_C PF_API int kqImageViewer_GetWindowList(HWND owner, UINT flags, int max,
                                                   HWND* list) try {
  frame::FrameGlobals& g = frame::Globals();
  if (g.frames.empty()) return 0;
  // With max at 0 or below the function only counts and list may be null; with a positive max it
  // stores at most that many handles.
  if (max > 0 && list == nullptr) return 0;
  const int limit = max > 0 ? max : static_cast<int>(g.frames.size());
  // Bits 4 to 6 of flags select the kinds and none set means all: flags 0x30 gives the mask 3,
  // flags 0x01 gives 7. Bits 0 and 1 choose the order.
  UINT bits = (flags >> 4) & 7;
  if (bits == 0) bits = 7;
  int found = 0;
  auto consider = [&](HWND w) {
    // Tests the live list, not the copy taken below, so the messages that follow go only to
    // windows that are still listed.
    if (!InFrameList(w)) return;
    UINT kind = static_cast<UINT>(SendMessageA(w, g.msgIsWindow, 0, 0));
    if ((frame::KindBit(kind) & bits) == 0) return;
    // The match is exact: a null owner finds only frames that report no notify window.
    if (reinterpret_cast<HWND>(SendMessageA(w, IVM_GETNOTIFY, 0, 0)) != owner) return;
    if ((flags & VIEWLIST_SKIPICONIC) && IsIconic(w)) return;
    if (max > 0) list[found] = w;
    ++found;
  };
  const std::vector<HWND> frames = g.frames;  // a reply may create or destroy frames
  switch (flags & 3) {
    case VIEWLIST_TOPDOWN:
    case VIEWLIST_BOTTOMUP:
      uikit::WalkTopLevelWindows((flags & 3) == VIEWLIST_BOTTOMUP, [&](HWND w) {
        consider(w);
        // Returning false ends the walk once enough frames are found.
        return found < limit;
      });
      break;
    default:
      // Any other order value takes the frames as the list holds them, whatever their z-order.
      for (size_t i = 0; i < frames.size() && found < limit; ++i) consider(frames[i]);
  }
  return found;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImageViewer_GetNewRect(HWND owner, UINT kindBits, RECT* rect) try {
  if (rect == nullptr) return 0;
  HWND top = nullptr;
  // Asks for a single frame, the topmost one of the wanted kinds that is not minimised. Without
  // one the result is 0 and rect stays untouched.
  if (kqImageViewer_GetWindowList(
          owner, VIEWLIST_TOPDOWN | VIEWLIST_SKIPICONIC | ((kindBits & 7) << 4), 1, &top) < 1)
    return 0;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!GetWindowPlacement(top, &wp)) return 0;
  // The restored position is used even while that frame is maximised, so the new one gets its
  // normal size.
  const RECT& r = wp.rcNormalPosition;
  const int width = r.right - r.left, height = r.bottom - r.top;
  // Shifts the new frame so that the title bar of the old one stays visible: with a caption of 23
  // and a border of 4, a frame at 100, 100 leads to 127, 127.
  int left = r.left + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
  int topEdge = r.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  // A frame that would pass the edge is moved back, never shrunk: with maxW 1936 and width 800,
  // left 1200 becomes 1136. One wider than the limit starts at 0.
  if (left + width > maxW) left = maxW - width < 0 ? 0 : maxW - width;
  if (topEdge + height > maxH) topEdge = maxH - height < 0 ? 0 : maxH - height;
  *rect = RECT{left, topEdge, left + width, topEdge + height};
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImageView_GetSystemParameters(int type, int size, LPSTR buffer) {
  // The two numeric parameters are the return value itself; size and buffer are ignored for them.
  switch (type) {
    case VIEWPARAM_RUNNING:
      return Params().running;
    case VIEWPARAM_SPLASHENABLED:
      return Params().splashEnabled;
  }
  const std::string* text = ParamText(type);
  if (text == nullptr) return 0;
  // Counts the terminator, so a text of 6 characters needs 7 bytes. A null buffer asks for just
  // this number.
  const int needed = static_cast<int>(text->size()) + 1;
  if (buffer == nullptr) return needed;
  // Emptied before the size test, so a buffer that is too small ends up with an empty text and the
  // result 0, never a cut one. It must hold at least one byte.
  buffer[0] = 0;
  if (size < needed) return 0;
  memcpy(buffer, text->c_str(), needed);
  return needed;
}

PF_EXTERN_C PF_API int kqImageView_SetSystemParameters(int type, int value, LPCSTR text) try {
  switch (type) {
    case VIEWPARAM_RUNNING:
      Params().running = value;
      return 1;
    case VIEWPARAM_SPLASHENABLED:
      Params().splashEnabled = value;
      return 1;
  }
  std::string* target = ParamText(type);
  // A text that is too long is refused whole and the old value stays. An empty text is accepted
  // and clears the parameter.
  if (target == nullptr || text == nullptr || strlen(text) > kMaxParamText) return 0;
  *target = text;
  return 1;
}
PF_BOUNDARY(0)
