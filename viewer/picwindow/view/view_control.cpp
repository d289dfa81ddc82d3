// The image view control: its two window classes, the message tables, creation and
// destruction, the ini settings, the registered messages, the tooltip and the accessors.
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "appcore.h"
#include "picwindow_view.h"
#include "uikit.h"
#include "view_dispatch.h"

namespace {

// ---- Message tables ----------------------------------------------------------------------------
using HandlerTable = std::unordered_map<UINT, IvHandler>;

// The table is a function-local static, so it is built on first use. IvRegister objects in other
// source files may fill it during static initialization, whatever order those files are
// initialized in.
HandlerTable& CommonTable() {
  static HandlerTable table;
  return table;
}
HandlerTable& WaterMarkTable() {
  static HandlerTable table;
  return table;
}

// A message may have one handler per table. emplace leaves an existing entry alone and reports
// false, so a duplicate stops the process at registration instead of letting initialization order
// decide which handler wins. The same message may still stand in both tables, where the watermark
// entry takes precedence.
void Register(HandlerTable& table, std::initializer_list<std::pair<UINT, IvHandler>> handlers) {
  for (const auto& [message, handler] : handlers) {
    if (!table.emplace(message, handler).second) {
      std::fprintf(stderr, "picwindow: message 0x%X has two handlers\n", message);
      std::abort();
    }
  }
}

// Returns null for a message without an entry; callers use that to fall through to their next
// choice.
IvHandler Find(const HandlerTable& table, UINT message) {
  auto it = table.find(message);
  return it == table.end() ? nullptr : it->second;
}

// ---- Process-wide state of the controls --------------------------------------------------------
std::mutex g_controlsLock;
// The count and the two image lists below change only under g_controlsLock. The lists exist from
// the first control to the last one.
int g_controlCount = 0;
HIMAGELIST g_menuIconsA = nullptr;
HIMAGELIST g_menuIconsB = nullptr;

// Zero means "not registered yet" for all five numbers. The first three are filled when the first
// control is counted, the last two by ViewSetFrameMessages.
std::atomic<UINT> g_progressMessage{0};
std::atomic<UINT> g_dialogProgressMessage{0};
std::atomic<UINT> g_oleCodeMessage{0};
std::atomic<UINT> g_isWindowMessage{0};
std::atomic<UINT> g_wheelRollMessage{0};

constexpr int kDefaultZoomLimit = 2000;
constexpr int kLineStep = 30;
// A COLORREF is laid out as 0x00BBGGRR, so the high byte here is the blue part.
constexpr COLORREF kProgressBlue = 0xFF0000;
constexpr UINT kOleCode = 15;
// Input-method notification and control codes (imm.h values).
constexpr WPARAM kImnOpenStatusWindow = 0x0002;
constexpr WPARAM kImcCloseStatusWindow = 0x0021;

// Runs once per control and is paired with UncountControl. The messages are registered when the
// count leaves zero; doing so again later is harmless, because the system returns the same number
// for the same string. An image list that could not be created is tried again with the next
// control.
void CountControl() {
  std::lock_guard<std::mutex> lock(g_controlsLock);
  if (g_controlCount++ == 0) {
    g_progressMessage = RegisterWindowMessageA("IPI_Progress");
    g_dialogProgressMessage = RegisterWindowMessageA("IPD_Progress");
    g_oleCodeMessage = RegisterWindowMessageA("IPI_GetOLECode");
  }
  if (!g_menuIconsA) g_menuIconsA = kqImage_CreateImageList(1002);
  if (!g_menuIconsB) g_menuIconsB = kqImage_CreateImageList(0);
}

// Only the step to zero frees the lists. They are reset to null so that a control created
// afterwards builds them anew in CountControl.
void UncountControl() {
  std::lock_guard<std::mutex> lock(g_controlsLock);
  if (--g_controlCount > 0) return;
  if (g_menuIconsA) ImageList_Destroy(g_menuIconsA);
  if (g_menuIconsB) ImageList_Destroy(g_menuIconsB);
  g_menuIconsA = g_menuIconsB = nullptr;
}

// The test for zero matters because WM_NULL is message 0: without it, WM_NULL would match each
// number that has not been registered yet.
bool IsRegistered(UINT message, const std::atomic<UINT>& number) {
  UINT value = number.load();
  return value != 0 && message == value;
}

// ---- Creation and destruction
// --------------------------------------------------------------------
void ReadIniSettings(HWND hwnd, ViewControlState& s, DWORD style) {
  // Without an ini file the values set by Create stay as they are.
  LPCSTR ini = IPI_GetIniFile();
  if (!ini || !*ini) return;
  const char* section = (style & IVS_FITWINDOW) ? "IVPRVENV" : "IVCTLENV";
  // The current value of the record is passed as the default, so a key missing from the section
  // leaves that setting unchanged.
  auto read = [&](const char* key, int value) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, value, ini));
  };
  // These two option bits are never taken over from the ini file; they are also removed when they
  // come from the default.
  DWORD options = read("Option", s.options) & ~(IVOPT_COPYMODE | 0x4u);
  SIZE limit{read("Limit.cx", s.zoomLimit.cx), read("Limit.cy", s.zoomLimit.cy)};
  COLORREF foreground = read("FgndColor", s.foregroundColor);
  COLORREF background = read("BkgndColor", s.backgroundColor);
  COLORREF progress = read("ProgressColor", s.progressColor);
  // The values go through the control's own messages rather than straight into the record, so the
  // setters' rules apply, such as SetOptions dropping IVOPT_NOFILTER for kinds other than
  // CTLKIND_MULTI. This needs the record to be stored in the window already and its kind to be
  // set.
  SendMessageA(hwnd, IVM_SETOPTIONS, options, 0);
  SendMessageA(hwnd, IVM_SETZOOMLIMIT, 0, reinterpret_cast<LPARAM>(&limit));
  SendMessageA(hwnd, IVM_SETCOLOR, 0, foreground);
  SendMessageA(hwnd, IVM_SETCOLOR, 1, background);
  SendMessageA(hwnd, IVM_SETCOLOR, 2, progress);
}

LRESULT Create(HWND hwnd, const CREATESTRUCTA* create, bool watermark) {
  // Counting comes first, so each failure after this point has to be balanced by one
  // UncountControl.
  CountControl();
  const auto* param = static_cast<const ViewerCreateParam*>(create->lpCreateParams);
  auto* s = new (std::nothrow) ViewControlState;
  if (!s) {
    // No record is attached to the window yet, so WM_DESTROY would not reach Destroy; the count is
    // taken back here.
    UncountControl();
    return -1;
  }
  s->watermarkClass = watermark;
  // From here on messages find the record. A later return of -1 makes the system destroy the
  // window, and its WM_DESTROY then runs Destroy, which undoes the count and deletes the record;
  // the failure below therefore cleans up nothing itself.
  SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
  if (!s->storeFiles[0].Create() || !s->storeFiles[1].Create()) return -1;
  s->currentStore = s->storeFiles[0].file;
  s->undoStore = s->storeFiles[1].file;
  // The window handle in decimal makes the name differ between controls that exist at the same
  // time. The mutex is created unowned.
  s->mutexName = "KQPICWINDOW" + std::to_string(reinterpret_cast<UINT_PTR>(hwnd));
  s->mutex = CreateMutexA(nullptr, FALSE, s->mutexName.c_str());

  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  // The kind is chosen in order: a nonzero kind from the creation parameter, then the watermark
  // class, then the IVS_MULTI style. A watermark window created with kind 0 and IVS_MULTI thus
  // still becomes CTLKIND_WATERMARK.
  if (param && param->kind)
    s->kind = param->kind;
  else if (watermark)
    s->kind = CTLKIND_WATERMARK;
  else
    s->kind = (style & IVS_MULTI) ? CTLKIND_MULTI : CTLKIND_SINGLE;
  if (style & IVS_FITWINDOW) s->options |= IVOPT_SMOOTHZOOM;
  if (param) {
    s->notifyWindow = param->notifyWindow;
    s->notifyId = param->notifyId;
  }
  s->scroll = {-1, -1};
  s->zoomLimit = {kDefaultZoomLimit, kDefaultZoomLimit};
  s->tool = (style & IVS_FITWINDOW) ? IVTOOL_MOVEWINDOW : IVTOOL_HAND;
  s->lineStep = kLineStep;
  // 0x10000 is the unscaled size on each axis; SetOptions treats larger values as enlarged.
  s->zoom = {0x10000, 0x10000};
  s->progressColor = kProgressBlue;
  s->foregroundColor = s->backgroundColor = GetSysColor(COLOR_WINDOW);
  s->builtForeground = CLR_INVALID;
  s->embeddableSize = -1;
  // The library keeps itself loaded while a control uses its resources.
  s->resourceModule = LoadLibraryA("picwindow");
  s->tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd,
                               nullptr, ViewModule(), nullptr);
  // The tooltip starts switched off and shows nothing until IVM_ENABLETOOLTIP activates it.
  if (s->tooltip) SendMessageA(s->tooltip, TTM_ACTIVATE, 0, 0);
  // This comes last because the values set above serve as the defaults for missing keys and would
  // otherwise overwrite what was read.
  ReadIniSettings(hwnd, *s, style);
  return 0;
}

// Takes the control apart while its record is still attached to the window, since several steps
// send messages to the control itself and their handlers need the record.
void Destroy(HWND hwnd, ViewControlState* s) {
  UncountControl();
  // Capture is released while the record is still valid, because ReleaseCapture sends
  // WM_CAPTURECHANGED to this window.
  if (GetCapture() == hwnd) ReleaseCapture();
  if (s->scrollTimer) KillTimer(hwnd, s->scrollTimer);
  if (s->frameTimer) KillTimer(hwnd, s->frameTimer);
  s->fileName.clear();
  s->colorTable.clear();
  // A palette that the control does not own is only forgotten, not deleted. The field is cleared
  // before the image is freed, so the steps below cannot meet a deleted handle.
  if (s->palette && s->paletteOwned) DeleteObject(s->palette);
  s->palette = nullptr;
  s->storeOwed = 0;  // nothing is stored for a control that goes
  SendMessageA(hwnd, IVM_FREEIMAGE, static_cast<WPARAM>(-1), 0);
  for (auto& strip : s->frameStrips) strip.clear();
  s->printSettings.reset();
  SendMessageA(hwnd, IVM_FREESTEGOPARAM, 0, 0);
  IvCall(s, hwnd, IVX_FREEPREPARED, 0, 0);
  if (s->mutex) CloseHandle(s->mutex);
  // The module handle is copied out because the record holding it is deleted before the library
  // reference is given back.
  HMODULE module = s->resourceModule;
  // The slot is cleared before the delete, so messages that still arrive, such as WM_NCDESTROY,
  // find no record and go to DefWindowProc.
  SetWindowLongPtrA(hwnd, 0, 0);
  // The store worker is joined first of the record's members, then the store files go.
  delete s;
  if (module) FreeLibrary(module);
}

// ---- Tooltip text ------------------------------------------------------------------------------
// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
size_t CutLength(const std::string& text, size_t limit) {
  size_t i = 0;
  while (i < text.size()) {
    // A lead byte at the very end of the text has no partner and counts as a single byte. With two
    // double-byte characters and a limit of 3, the first step reaches 2, the second would reach 4,
    // and the result is 2, so no character is split.
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

void TooltipText(const ViewControlState& s, NMTTDISPINFOA* info) {
  // The text is built in the buffer inside the notification itself, so nothing has to outlive the
  // call. Zeroing it first gives an empty tip when there is no file name or picture, and
  // terminates the shortened text copied at the end.
  std::memset(info->szText, 0, sizeof info->szText);
  info->lpszText = info->szText;
  if (s.fileName.empty() || !s.picture.header) return;
  LPSTR name = nullptr;  // the name part, found by characters
  kqGetFullPathName(s.fileName.c_str(), nullptr, 0, nullptr, &name);
  // When no name part was found, the whole stored file name is shown. The image index counts from
  // zero, so index 0 appears as "No=1".
  std::string text = name ? std::string(name) : s.fileName;
  LPCSTR typeName = kqImage_GetImageTypeName(s.fileType, IMGTYPE_NAME_SHORT);
  text += "(" + std::string(typeName ? typeName : "") + "," + std::to_string(s.pictureSize.cx) +
          "x" + std::to_string(s.pictureSize.cy) + "," +
          std::to_string(ViewFileDepth(s, s.bitCount)) + "ﾋﾞｯﾄ" + "," +
          "No=" + std::to_string(s.imageIndex + 1) + ")";
  // One byte is held back for the terminating zero.
  size_t n = CutLength(text, sizeof info->szText - 1);
  std::memcpy(info->szText, text.data(), n);
}

// ---- The common handler's window messages ------------------------------------------------------
LRESULT OnStyleChanged(ViewControlState*, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto* change = reinterpret_cast<const STYLESTRUCT*>(lParam);
  // The exclusive or leaves the bits that differ, so a repaint and a notification follow only when
  // IVS_STRETCH was switched on or off, not when other style bits change.
  if (static_cast<int>(wParam) == GWL_STYLE && change &&
      ((change->styleOld ^ change->styleNew) & IVS_STRETCH)) {
    InvalidateRect(hwnd, nullptr, TRUE);
    ViewNotifyParent(hwnd, IVN_STYLECHANGED);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnGetDlgCode(ViewControlState*, HWND, UINT, WPARAM, LPARAM) {
  // Inside a dialog this makes the dialog manager leave the keys to the control, including Tab,
  // Enter and the arrows, instead of using them for navigation.
  return DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
}

LRESULT OnNotify(ViewControlState* s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  // Only requests from the control's own tooltip are answered here; other notifications take the
  // default path.
  if (header && header->hwndFrom == s->tooltip && header->code == TTN_GETDISPINFOA) {
    TooltipText(*s, reinterpret_cast<NMTTDISPINFOA*>(lParam));
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnMenuItem(ViewControlState*, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // For WM_DRAWITEM and WM_MEASUREITEM a wParam of 0 means that a menu sent the message; other
  // values are the identifiers of child controls.
  if (wParam == 0) return kqDrawMenuItem(hwnd, message, lParam);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnMenuToOwner(ViewControlState*, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return kqSendOwner(hwnd, message, wParam, lParam);
}

LRESULT OnMenuLoop(ViewControlState*, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  kqSetMenuLoop(message == WM_ENTERMENULOOP ? 1 : 0);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnSetCursor(ViewControlState*, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The high word of lParam is the mouse message that caused WM_SETCURSOR, and wParam is the
  // window under the cursor. The hook function is looked up at each middle-button press, and
  // nothing is called when the lookup finds none.
  if (HIWORD(lParam) == WM_MBUTTONDOWN && reinterpret_cast<HWND>(wParam) == hwnd) {
    using SetHookProc = int (*)(int);
    if (auto setHook =
            reinterpret_cast<SetHookProc>(PfFindSiblingProc("thumbgrid", "kqImageOV_SetHook")))
      setHook(0);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnParentNotify(ViewControlState* s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Here lParam is the handle of the child being destroyed. Forgetting it keeps a dead dialog
  // handle from being used later.
  if (LOWORD(wParam) == WM_DESTROY && reinterpret_cast<HWND>(lParam) == s->propertiesDialog)
    s->propertiesDialog = nullptr;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnImeStatus(ViewControlState*, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_IME_SETCONTEXT || wParam == kImnOpenStatusWindow) {
    SendMessageA(hwnd, WM_IME_CONTROL, kImcCloseStatusWindow, 0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// ---- Accessors -------------------------------------------------------------------------------
LRESULT SetSilent(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  int previous = s->silent;
  s->silent = LOWORD(wParam);
  return previous;
}

LRESULT SetNotify(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  s->notifyId = static_cast<int>(wParam);
  s->notifyWindow = reinterpret_cast<HWND>(lParam);
  return 1;
}

LRESULT GetNotify(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  // The window is the return value; the identifier goes through lParam, which may be null when the
  // caller does not need it.
  if (lParam) *reinterpret_cast<int*>(lParam) = s->notifyId;
  return reinterpret_cast<LRESULT>(s->notifyWindow);
}

LRESULT SetOptions(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  DWORD options = static_cast<DWORD>(wParam);
  // IVOPT_NOFILTER is kept only for CTLKIND_MULTI. It is removed before the comparison, so asking
  // for it on another kind does not count as a change.
  if (s->kind != CTLKIND_MULTI) options &= ~IVOPT_NOFILTER;
  DWORD changed = options ^ s->options;
  s->options = options;
  bool enlarged =
      static_cast<DWORD>(s->zoom.x) > 0x10000 || static_cast<DWORD>(s->zoom.y) > 0x10000;
  // Smoothing matters only while an axis is enlarged. At a zoom of 0x18000, toggling it resets
  // displayDepth and repaints; at 0x8000 the option is merely stored. A change of IVOPT_NOFILTER
  // repaints at any zoom.
  if ((changed & IVOPT_SMOOTHZOOM) && enlarged) s->displayDepth = 0;
  if ((changed & IVOPT_NOFILTER) || ((changed & IVOPT_SMOOTHZOOM) && enlarged))
    InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

LRESULT GetOptions(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) { return s->options; }

LRESULT SetZoomLimit(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  // The SIZE is copied, so the caller's structure need not live on. Its values are stored without
  // a range check.
  s->zoomLimit = *reinterpret_cast<const SIZE*>(lParam);
  return 1;
}

LRESULT GetZoomLimit(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  *reinterpret_cast<SIZE*>(lParam) = s->zoomLimit;
  return 1;
}

LRESULT EnableTooltip(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  // The state is remembered even when the tooltip window could not be created.
  s->tooltipActive = LOWORD(wParam);
  if (s->tooltip) SendMessageA(s->tooltip, TTM_ACTIVATE, s->tooltipActive, 0);
  return 0;
}

LRESULT SetOwnerData(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  s->ownerData = reinterpret_cast<void*>(lParam);
  return 1;
}

LRESULT GetOwnerData(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(s->ownerData);
}

LRESULT SetProgressWnd(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  HWND previous = s->progressWindow;
  s->progressWindow = reinterpret_cast<HWND>(wParam);
  // A newly attached progress window receives the current colour at once; later changes reach it
  // through SetColor.
  if (s->progressWindow) SendMessageA(s->progressWindow, PRGM_SETCOLOR, s->progressColor, 0);
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT GetProgressWnd(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(s->progressWindow);
}

// Maps the index shared by IVM_SETCOLOR and IVM_GETCOLOR to its field: 0 foreground, 1 background,
// 2 progress. Null for other indexes makes both messages return 0, which is also the value of
// black.
COLORREF* ColourField(ViewControlState* s, WPARAM which) {
  switch (which) {
    case 0:
      return &s->foregroundColor;
    case 1:
      return &s->backgroundColor;
    case 2:
      return &s->progressColor;
    default:
      return nullptr;
  }
}

LRESULT SetColor(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  COLORREF* field = ColourField(s, wParam);
  if (!field) return 0;
  COLORREF previous = *field;
  *field = static_cast<COLORREF>(lParam);
  // The progress colour is passed on to the progress window and needs no repaint of the control;
  // the other two repaint it, but only when the value really changed.
  if (wParam == 2 && s->progressWindow) SendMessageA(s->progressWindow, PRGM_SETCOLOR, *field, 0);
  if (wParam != 2 && previous != *field) InvalidateRect(hwnd, nullptr, TRUE);
  return previous;
}

LRESULT GetColor(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  COLORREF* field = ColourField(s, wParam);
  return field ? *field : 0;
}

LRESULT SetModified(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  int previous = s->modified;
  s->modified = static_cast<int>(wParam);
  return previous;
}

LRESULT GetModified(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) { return s->modified; }

LRESULT SetFrameWnd(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  s->frameWindow = reinterpret_cast<HWND>(wParam);
  return 1;
}

LRESULT GetFrameWnd(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(s->frameWindow);
}

LRESULT GetKind(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) { return s->kind; }

// Constructing this object enters the handlers in the common table during static initialization,
// ahead of kViewClasses further down, so they are in place before the window classes are
// registered.
const IvRegister kViewControlHandlers{
    {WM_STYLECHANGED, &OnStyleChanged},
    {WM_GETDLGCODE, &OnGetDlgCode},
    {WM_NOTIFY, &OnNotify},
    {WM_DRAWITEM, &OnMenuItem},
    {WM_MEASUREITEM, &OnMenuItem},
    {WM_INITMENUPOPUP, &OnMenuToOwner},
    {WM_MENUSELECT, &OnMenuToOwner},
    {WM_ENTERMENULOOP, &OnMenuLoop},
    {WM_EXITMENULOOP, &OnMenuLoop},
    {WM_SETCURSOR, &OnSetCursor},
    {WM_PARENTNOTIFY, &OnParentNotify},
    {WM_IME_SETCONTEXT, &OnImeStatus},
    {WM_IME_NOTIFY, &OnImeStatus},
    {IVM_SETSILENT, &SetSilent},
    {IVM_SETNOTIFY, &SetNotify},
    {IVM_GETNOTIFY, &GetNotify},
    {IVM_SETOPTIONS, &SetOptions},
    {IVM_GETOPTIONS, &GetOptions},
    {IVM_SETZOOMLIMIT, &SetZoomLimit},
    {IVM_GETZOOMLIMIT, &GetZoomLimit},
    {IVM_ENABLETOOLTIP, &EnableTooltip},
    {IVM_SETOWNERDATA, &SetOwnerData},
    {IVM_GETOWNERDATA, &GetOwnerData},
    {IVM_SETPROGRESSWND, &SetProgressWnd},
    {IVM_GETPROGRESSWND, &GetProgressWnd},
    {IVM_SETCOLOR, &SetColor},
    {IVM_GETCOLOR, &GetColor},
    {IVM_SETMODIFIED, &SetModified},
    {IVM_GETMODIFIED, &GetModified},
    {IVM_SETFRAMEWND, &SetFrameWnd},
    {IVM_GETFRAMEWND, &GetFrameWnd},
    {IVM_GETKIND, &GetKind},
};

// The registered messages: progress forwarded, the OLE code and the kind answered.
bool RegisteredMessage(ViewControlState* s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) {
  if (IsRegistered(message, g_progressMessage) || IsRegistered(message, g_dialogProgressMessage)) {
    // The control's identifier replaces the high word so that receivers can tell controls apart,
    // and the low word is kept. Identifier 5 with a wParam of 2 gives 0x50002. The progress
    // window, if set, is served first, and the owner's answer becomes the result.
    WPARAM forwarded = (static_cast<WPARAM>(GetDlgCtrlID(hwnd)) << 16) | LOWORD(wParam);
    if (s->progressWindow) SendMessageA(s->progressWindow, message, forwarded, lParam);
    *result = kqSendOwner(hwnd, message, forwarded, lParam);
    return true;
  }
  if (IsRegistered(message, g_oleCodeMessage)) {
    *result = kOleCode;
    return true;
  }
  if (IsRegistered(message, g_isWindowMessage)) {
    *result = s->kind;
    return true;
  }
  if (IsRegistered(message, g_wheelRollMessage)) {
    *result = IvCall(s, hwnd, IVX_WHEELROLL, wParam, lParam);
    return true;
  }
  return false;
}

LRESULT ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool watermark) try {
  // The record is missing for the messages that come before WM_CREATE and after WM_DESTROY; those
  // get default handling.
  auto* s = ViewGetState(hwnd);
  if (message == WM_CREATE && !s)
    return Create(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam), watermark);
  if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
  if (message == WM_DESTROY) {
    Destroy(hwnd, s);
    return 0;
  }
  // The IVX numbers are internal steps, reached through IvCall. Sent as window messages they are
  // kept away from their handlers.
  if (message >= IVX_FIRST && message <= IVX_LAST)
    return DefWindowProcA(hwnd, message, wParam, lParam);
  // The watermark table is asked first, so an entry there overrides both the registered messages
  // and the common handler of the same number.
  if (watermark) {
    if (IvHandler handler = Find(WaterMarkTable(), message))
      return handler(s, hwnd, message, wParam, lParam);
  }
  LRESULT result = 0;
  if (RegisteredMessage(s, hwnd, message, wParam, lParam, &result)) return result;
  return IvCommonMessage(s, hwnd, message, wParam, lParam);
} catch (const std::bad_alloc&) {
  // Exceptions end here because they must not pass through the system code that called the window
  // procedure. A failed WM_CREATE has to answer -1 to cancel the window; other messages answer 0.
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return message == WM_CREATE ? -1 : 0;
} catch (...) {
  SetLastError(ERROR_INTERNAL_ERROR);
  return message == WM_CREATE ? -1 : 0;
}

// ---- Window classes ------------------------------------------------------------------------
void RegisterViewClass(const char* name, WNDPROC proc, int slots) {
  WNDCLASSA wc{};
  // CS_GLOBALCLASS lets other modules of the process create windows of this class by name.
  // CS_CLASSDC shares one device context among all windows of the class, so drawing settings left
  // in it carry over to the next window.
  wc.style = CS_GLOBALCLASS | CS_CLASSDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  // Slot 0 holds the pointer to the ViewControlState. The size is counted in pointers, so two
  // slots take 16 bytes in a 64-bit build.
  wc.cbWndExtra = slots * static_cast<int>(sizeof(LONG_PTR));
  wc.hInstance = ViewModule();
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// The view classes live as long as the library is loaded.
struct ViewClasses {
  ViewClasses() {
    RegisterViewClass(IMAGEVIEW_CLASS, kqImageView, 1);
    RegisterViewClass(WATERMARKVIEW_CLASS, kqImageWaterMarkView, 2);
  }
  ~ViewClasses() {
    // The system does not remove a library's window classes when the library is unloaded. Left in
    // place, they would point to window procedures that are gone.
    UnregisterClassA(IMAGEVIEW_CLASS, ViewModule());
    UnregisterClassA(WATERMARKVIEW_CLASS, ViewModule());
  }
};
const ViewClasses kViewClasses;

}  // namespace

// ---- Table services ----------------------------------------------------------------------------
IvRegister::IvRegister(std::initializer_list<std::pair<UINT, IvHandler>> handlers) {
  Register(CommonTable(), handlers);
}

IvRegisterWaterMark::IvRegisterWaterMark(
    std::initializer_list<std::pair<UINT, IvHandler>> handlers) {
  Register(WaterMarkTable(), handlers);
}

IvHandler IvFindHandler(UINT message) { return Find(CommonTable(), message); }

LRESULT IvCommonMessage(ViewControlState* state, HWND hwnd, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  if (IvHandler handler = Find(CommonTable(), message))
    return handler(state, hwnd, message, wParam, lParam);
  if (message >= IVM_FIRST && message <= IVM_LAST) {
    // A number in the control's own message range without a handler raises the alarm and answers
    // 0; messages outside the range go to DefWindowProc.
    kqAlarm(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT IvCall(ViewControlState* state, HWND hwnd, UINT step, WPARAM wParam, LPARAM lParam) {
  // Calls the handler directly, without the window procedure and its range check. A step nobody
  // registered gives 0, which a caller cannot tell from a handler that returned 0.
  IvHandler handler = Find(CommonTable(), step);
  return handler ? handler(state, hwnd, step, wParam, lParam) : 0;
}

// ---- Services of view.h ----------------------------------------------------------------------
ViewControlState* ViewGetState(HWND hwnd) {
  return reinterpret_cast<ViewControlState*>(GetWindowLongPtrA(hwnd, 0));
}

LRESULT ViewNotifyParent(HWND hwnd, UINT code) {
  // The header may live on the stack because SendMessageA returns only after the parent has
  // handled it. The parent's answer is passed back, or 0 when there is no parent.
  NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  return SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void ViewSetFrameMessages(UINT isWindowMessage, UINT wheelRollMessage) {
  g_isWindowMessage = isWindowMessage;
  g_wheelRollMessage = wheelRollMessage;
}

// Null before the first control is created and after the last one is destroyed, so the handle must
// not be kept beyond the life of the controls.
HIMAGELIST ViewMenuImageList(int which) { return which ? g_menuIconsB : g_menuIconsA; }

// Looks up the module by the address of this very function, which gives the module containing this
// code, not the program that loaded it. Registering and unregistering the classes both depend on
// this handle.
HMODULE ViewModule() { return PfModuleFromAddress(reinterpret_cast<const void*>(&ViewModule)); }

UINT ViewProgressMessage() { return g_progressMessage; }

bool ViewIsPreview(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & IVS_FITWINDOW) != 0; }

SIZE ViewDibSize(const BITMAPINFOHEADER* header) {
  if (!header) return {0, 0};
  // A negative height marks a bitmap stored from the top row down; -480 is reported as 480.
  return {header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight};
}

UINT ViewIsWindowMessage() { return g_isWindowMessage; }
UINT ViewWheelRollMessage() { return g_wheelRollMessage; }

void ViewReportProgress(HWND hwnd, int kind, int state) {
  UINT message = ViewProgressMessage();
  // The number is 0 until the first control has been created, and nothing is sent then.
  if (!message) return;
  ProgressState progress{state, 0, 0};
  // The message goes to the control itself, where RegisteredMessage adds the control's identifier
  // and forwards it. Only the low 16 bits of kind survive that step.
  SendMessageA(hwnd, message, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(&progress));
}

void ViewFreeDib(DibImage* image) {
  // Resetting the record afterwards makes a second call on the same image do nothing.
  if (image->header || image->bits) DIB_Free(image->header, image->bits);
  *image = DibImage{};
}

bool ViewTempFile::Create() {
  char folder[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof folder, folder);
  // When the buffer is too small, GetTempPathA returns the size it needs, so a length at or above
  // the buffer size is a failure too.
  if (length == 0 || length >= sizeof folder) return false;
  // With a unique number of 0 this call also creates the file, to reserve the name. That is why
  // each failure below deletes it.
  if (!GetTempFileNameA(folder, "THV", 0, path)) return false;
  // Opened without sharing, so no other open of the file succeeds while the handle exists.
  // CREATE_ALWAYS reuses the empty file made above.
  HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(path);
    return false;
  }
  file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  if (!file) {
    CloseHandle(handle);
    DeleteFileA(path);
    return false;
  }
  // The name is set only on success, together with a non-null file; Close relies on the two
  // belonging together.
  name = path;
  return true;
}

void ViewTempFile::Close() {
  if (!file) return;
  // The handle comes back from the memory file and is closed before the deletion, which would fail
  // on a file still open without sharing. Close does nothing when Create failed or when it has
  // already run.
  if (HANDLE handle = kqFreeFileMem(file)) CloseHandle(handle);
  file = nullptr;
  DeleteFileA(name.c_str());
  name.clear();
}

// ---- Exports -------------------------------------------------------------------------------
PF_EXTERN_C PF_API LRESULT CALLBACK kqImageView(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  return ViewProc(hwnd, message, wParam, lParam, false);
}

PF_EXTERN_C PF_API LRESULT CALLBACK kqImageWaterMarkView(HWND hwnd, UINT message, WPARAM wParam,
                                                         LPARAM lParam) {
  return ViewProc(hwnd, message, wParam, lParam, true);
}
