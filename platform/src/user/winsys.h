// The window system's shared state: the window table, classes, atoms, per-thread queues,
// timers and hooks, all guarded by one lock (pf::win::Sys().lock). Window procedures and
// hooks are never called with that lock held. Lock order: the window lock may be held while
// the sync area's lock (pf::SyncLock) or the desktop session's registry lock is taken, never
// the other way round; the session's sockets are never read or written with either held.
//
// Windows of other processes (session/session_internal.h): every window handle comes from the
// session's counter; windows are published in the session's registry when created and whenever
// their class, text, styles, rectangle, visibility or z-order change (PublishWindow). A handle
// missing from the window table is looked up there: the read-only queries answer from the
// record, and messages, ShowWindow, SetWindowPos and SetForegroundWindow travel to the owning
// process, whose serving thread hands them to the window's thread (ServeRequest).
//
// Seams for the areas built on top of this core:
//   - GDI installs a PaintProvider: BeginPaint/EndPaint then hand out real device contexts,
//     the default WM_ERASEBKGND fills with the class brush and the default WM_NCPAINT (sent
//     when a window appears, changes size or has its frame changed) draws the frame. Without it,
//     PAINTSTRUCT.hdc is null and erasing is reported as done when the class has a brush.
//   - GDI builds a window DC's visible region from GetVisibleArea (the rectangles to keep and
//     to cut) and never reads the window table itself.
//   - Modal loops (dialogs, menus, message boxes) are plain GetMessageA loops that call
//     CallMsgFilterA; nothing here knows about them.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/waitable.h"
#include "session/session_internal.h"
#include "platform/handles.h"
#include "platform/message.h"
#include "platform/window.h"

namespace pf {
namespace win {

using Clock = std::chrono::steady_clock;

// ---- seams --------------------------------------------------------------------------------
struct PaintProvider {
  // A device context for painting the client area of `hwnd`, clipped to `rects` (client
  // coordinates, `count` of them; the update area at BeginPaint).
  HDC (*beginPaint)(HWND hwnd, const RECT* rects, size_t count);
  void (*endPaint)(HWND hwnd, HDC hdc);
  // The default WM_ERASEBKGND: fills the client area with `brush` (a brush handle or a
  // system colour index + 1). TRUE when it erased.
  BOOL (*eraseBackground)(HWND hwnd, HDC hdc, HBRUSH brush);
  // The default WM_NCPAINT: draws the non-client frame (borders, edges, caption, scroll bar
  // areas). `region` is 1 for the whole frame. May be null.
  void (*paintFrame)(HWND hwnd, HRGN region);
};
void SetPaintProvider(const PaintProvider* provider);
const PaintProvider* GetPaintProvider();
// Draws the menu bar of `hwnd` (fill and item texts) into `bar` of `hdc`, a DC of the whole
// window (window coordinates). Used by DrawMenuBar and the default frame painting; menus.cpp.
void PaintMenuBar(HWND hwnd, HDC hdc, const RECT& bar);
// The thumb of a window's standard bar `nBar` (SB_HORZ/SB_VERT) laid out along a bar of
// `length` pixels and `thick` across: its start from the bar's start and its size (0: none).
// controls/scrollbar.cpp.
void WindowScrollThumb(HWND hwnd, int nBar, int length, int thick, int* start, int* size);
// DefWindowProcA's SC_VSCROLL and SC_HSCROLL: the mouse pressed at `screen` on the window's
// standard bar, followed until the button is released (arrows and the track repeat while
// held, the thumb is dragged), each step sent as WM_VSCROLL/WM_HSCROLL with a null bar
// handle, then SB_ENDSCROLL. controls/scrollbar.cpp.
void TrackWindowScrollBar(HWND hwnd, int nBar, POINT screen);
// DefWindowProcA's SC_KEYMENU and SC_MOUSEMENU (menus.cpp): tracks the menu bar of `hwnd`.
void TrackMenuBar(HWND hwnd, UINT command, LPARAM lParam);
// Whether the last key press taken from the queue was `vk` (Alt or F10) with no other key or
// button pressed since: its release opens the menu bar (input.cpp). ForgetMenuKey clears it.
bool MenuKeyAlone(WPARAM vk);
void ForgetMenuKey();
// For the region functions of the GDI area: the update area of a window (client coordinates)
// and whether erasing is pending; false for a stale handle. Invalidate and validate through
// InvalidateRect / ValidateRect, one rectangle at a time.
bool GetUpdateRects(HWND hwnd, std::vector<RECT>* rects, bool* erase);
// For the device contexts of the GDI area: where a DC on `hwnd` may draw, in screen
// coordinates. When `visible` (the window and its ancestors are shown), the visible part is
// the part of `area` inside every `keep` rectangle (the client areas of the ancestors, the
// top-level window) and outside every `cut` one (the visible siblings above the window and
// above each ancestor that clips its siblings, and the visible children when the window clips
// them). `clipChildren` / `clipSiblings` ask for that clipping of the window itself whatever
// its style. False for a stale handle or the desktop window.
struct VisibleArea {
  uint32_t top = 0;  // the top-level window whose pixels the DC draws on
  RECT topRect{};    // its window rectangle
  RECT area{};       // the client area (the whole window with `window`): the DC's extent
  bool visible = false;
  std::vector<RECT> keep;
  std::vector<RECT> cut;
};
bool GetVisibleArea(HWND hwnd, bool window, bool clipChildren, bool clipSiblings, VisibleArea* out);

// ---- objects ------------------------------------------------------------------------------
struct WindowClass {
  ATOM atom = 0;
  std::string name;    // as registered
  std::string folded;  // for case-insensitive comparison
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LPCSTR menuName = nullptr;  // an integer resource, or points into menuNameText
  std::string menuNameText;
  std::vector<uint8_t> extra;
  int windows = 0;              // live windows of the class
  std::set<UINT> crossProcess;  // messages other processes may send or post to its windows
};

struct ThreadQueue;

struct Window {
  uint32_t handle = 0;
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<ThreadQueue> queue;  // null for the desktop window
  DWORD tid = 0;
  uint32_t parent = 0;             // 0 for top-level windows
  uint32_t owner = 0;              // top-level windows only
  std::vector<uint32_t> children;  // z-order, topmost first
  DWORD style = 0;
  DWORD exStyle = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;        // GWLP_ID (child windows)
  LONG_PTR userData = 0;  // GWLP_USERDATA
  HMENU menu = nullptr;   // top-level windows
  HICON icons[2] = {};    // WM_SETICON: ICON_BIG, ICON_SMALL
  std::string text;
  RECT rect{};    // window rectangle in the parent's client coordinates (screen: top-level)
  RECT client{};  // client rectangle, same coordinates
  RECT normal{};  // rectangle to restore to from minimised / maximised
  // Minimised from maximised: the next restore maximises again (WPF_RESTORETOMAXIMIZED).
  bool restoreMaximized = false;
  std::vector<uint8_t> extra;
  std::map<std::string, HANDLE> props;
  std::vector<RECT> update;  // update area, client coordinates
  bool erase = false;        // WM_ERASEBKGND pending
  bool destroying = false;
  bool messageOnly = false;
  bool desktop = false;
  // A window made the child of another process's window: in this process it is a top-level
  // window (screen coordinates) whose record names that parent.
  uint32_t foreignParent = 0;
  double z = 0;  // its place in the session's z-order (top-level windows)
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<ThreadQueue> sender;  // null: a notification nobody waits for
  LRESULT result = 0;
  bool done = false;              // the sender may go on (answered, replied early, or failed)
  bool abandoned = false;         // the sender timed out
  std::function<LRESULT()> task;  // run on the receiving thread instead of the window procedure
};

// Mouse and keyboard input waiting in a thread's queue, turned into messages on retrieval.
struct InputEvent {
  uint64_t seq = 0;
  UINT kind = 0;  // WM_MOUSEMOVE, WM_xBUTTONDOWN/UP, WM_MOUSEWHEEL, WM_KEYDOWN, WM_KEYUP
  HWND hwnd = nullptr;
  bool captured = false;  // mouse: delivered to the capture window as client input
  POINT pt{};             // screen coordinates
  DWORD time = 0;
  WPARAM wParam = 0;    // mouse: MK_* state (wheel: with the delta); keys: virtual key
  LPARAM lParam = 0;    // keys: repeat count, flags
  bool system = false;  // keys: WM_SYSKEYDOWN/UP
  // Keys: addressed when retrieved, to the receiving thread's focus (else its active window,
  // as a system key); `hwnd` is then only the window that was the target when queued.
  bool toFocus = false;
  // Keys from a display: the Shift-JIS text the key types there, which TranslateMessage posts
  // instead of reading the layer's own key table.
  bool display = false;
  std::string text;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point due;
  bool signalled = false;  // its QS_TIMER change has been announced
};

struct ThreadQueue;

// A thread's queue as one of the objects of MsgWaitForMultipleObjects: ready when input of
// the wanted kinds is new (or, with MWMO_INPUTAVAILABLE, present).
class QueueWaitable : public Waitable {
 public:
  QueueWaitable(ThreadQueue* q, DWORD mask, bool available)
      : q_(q), mask_(mask), available_(available) {}
  bool IsReady(uint64_t) override;
  Grant TryAcquire(uint64_t) override { return IsReady(0) ? Grant::kAcquired : Grant::kNone; }

 private:
  ThreadQueue* q_;
  DWORD mask_;
  bool available_;
};

struct ThreadQueue {
  ThreadQueue();
  ~ThreadQueue();
  DWORD tid = 0;
  bool dead = false;
  int wakeFd = -1;  // eventfd signalled with the condition variable (waits for other processes)
  // For SMTO_ABORTIFHUNG: when the thread last looked at its queue, and whether it waits in
  // it now.
  std::atomic<DWORD> lastLook{0};
  std::atomic<bool> waiting{false};
  std::condition_variable cv;  // waited on with Sys().lock
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::set<uint32_t> paint;  // windows of this thread with an update area
  uint32_t focus = 0;
  uint32_t active = 0;
  DWORD changed = 0;  // QS_* bits that arrived since the last look at the queue
  MSG last{};         // the last message retrieved (GetMessagePos / GetMessageTime)
  // Mirror of the queue state for MsgWaitForMultipleObjects (read under the sync lock).
  std::atomic<DWORD> wakeBits{0};
  std::atomic<DWORD> changedBits{0};
  std::atomic<int> msgWaiters{0};
  std::vector<QueueWaitable*> waitables;  // guarded by pf::SyncLock()
};

struct Hook {
  HHOOK handle = nullptr;
  int type = 0;
  HOOKPROC proc = nullptr;
  DWORD tid = 0;  // 0: every thread
  bool removed = false;
};

struct System {
  std::mutex lock;
  std::unordered_map<uint32_t, std::shared_ptr<Window>> windows;
  // The windows found last, one per slot of their handle: the same few windows are looked up
  // over and over (a message that goes through a control and its owners), and a slot is one
  // cache line where the map is a bucket and a node. A window leaves its slot as it leaves
  // the map.
  struct Found {
    uint32_t handle = 0;
    Window* window = nullptr;
  };
  std::array<Found, 16> found{};
  // The slot of `handle`: handles go up in steps of two, so the lowest bit says nothing.
  Found& SlotOf(uint32_t handle) { return found[(handle >> 1) % found.size()]; }
  uint32_t nextHandle = 0x00010020;  // the block taken from the session ends at handleEnd
  uint32_t handleEnd = 0;
  pid_t handleTaker = 0;  // the process that took the block (a forked child takes its own)
  uint32_t desktop = 0;
  std::vector<uint32_t> topLevel;     // z-order, topmost first
  std::vector<uint32_t> messageOnly;  // HWND_MESSAGE windows
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::map<std::string, ATOM> atoms;  // folded name -> atom (classes and registered messages)
  ATOM nextAtom = 0xC000;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::vector<std::shared_ptr<Hook>> hooks;  // in installation order
  uintptr_t nextHook = 0x30000;
  UINT_PTR nextTimerId = 0x1000;
  uint64_t nextInputSeq = 1;
  uint32_t foreground = 0;
  uint32_t capture = 0;
  std::mutex screenLock;  // guards `screen` alone (read under the main lock too)
  PfScreenInfo screen{1024, 768, 24, FALSE};
  POINT cursor{0, 0};
  HCURSOR cursorHandle = nullptr;
  int cursorCount = 0;
  bool cursorClipped = false;  // ClipCursor: the cursor stays within cursorClip
  RECT cursorClip{0, 0, 0, 0};
  UINT doubleClickTime = 500;
  BYTE asyncKeys[256] = {};
  BYTE syncKeys[256] = {};
  int lastKeyDown = 0;  // generic key of the last press taken from the queue; 0 after a click
  // The last button press, for double clicks.
  struct {
    HWND hwnd = nullptr;
    UINT kind = 0;
    DWORD time = 0;
    POINT pt{};
    bool valid = false;
  } lastClick;
};

System& Sys();

// The lock of the window system.
class Guard {
 public:
  Guard();
  ~Guard();
  void lock();
  void unlock();
  std::unique_lock<std::mutex>& raw() { return lock_; }
  // Records that `q` gained the QS_* `bits` and wakes its thread (and its
  // MsgWaitForMultipleObjects waits).
  void Wake(const std::shared_ptr<ThreadQueue>& q, DWORD bits);
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

// ---- helpers (lock held unless stated) ------------------------------------------------------
inline HWND ToHwnd(uint32_t h) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(h)); }
inline uint32_t FromHwnd(HWND h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}
// Rectangles: the common part of two (all zero when they do not overlap), and emptiness.
inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, 0, 0};
  return r;
}
inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
Window* Find(HWND hwnd);        // null for stale/unknown handles (no error set)
Window* FindOrFail(HWND hwnd);  // as Find, setting ERROR_INVALID_WINDOW_HANDLE
std::shared_ptr<Window> FindShared(HWND hwnd);
// The calling thread's queue, created on first use (lock held).
std::shared_ptr<ThreadQueue> CurrentQueue(Guard& g);
std::shared_ptr<ThreadQueue> QueueOf(DWORD tid);
DWORD Now();  // milliseconds, the GetTickCount scale
std::string Fold(const char* s);
// Copies at most max-1 bytes of `text` to `buf` without splitting a double-byte character;
// returns the count.
int CopyText(const std::string& text, LPSTR buf, int max);
inline bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
std::vector<uint32_t>& SiblingList(Window* w);  // the list `w` lives in
// Moves `w` in its sibling list: below `after`, or on top (HWND_TOP, HWND_TOPMOST,
// HWND_NOTOPMOST: a top-level window that is not topmost goes below the topmost ones), or to
// the bottom (HWND_BOTTOM). A window not in the list yet is inserted.
void ZOrder(Window* w, HWND after);
// Paints the frames of the visible descendants of a window that has just appeared.
void PaintChildFrames(HWND hwnd);
bool IsVisibleChain(Window* w);
Window* Parent(Window* w);  // null for top-level windows
Window* Root(Window* w);    // the top-level ancestor
// True when `w` is `ancestor` or lies inside it; false for a null `w`.
bool IsWithin(Window* w, const Window* ancestor);
inline bool HasMenuBar(const Window* w) { return !(w->style & WS_CHILD) && w->menu != nullptr; }
POINT ClientOriginScreen(Window* w);  // screen position of the client area's top-left
POINT ParentOriginScreen(Window* w);  // the same for the parent (0,0 for top-level windows)
RECT WindowRectScreen(Window* w);
RECT ClientRectScreen(Window* w);
// The window that mouse input at `screen` goes to: the topmost visible window, then its
// visible enabled children, passing over the windows in `skip`. Null when nothing is there.
Window* WindowAtPoint(POINT screen, const std::vector<uint32_t>* skip = nullptr);
// WindowFromPoint's window (lock not held): WindowAtPoint, looking through the calling
// thread's child windows that answer WM_NCHITTEST with HTTRANSPARENT.
HWND HitWindowAtPoint(POINT screen);
// The class `name` (a string or an atom) visible to `inst`: its own class first, then a global
// one, then (unless `exactOnly`) any class of that name.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE inst, bool exactOnly = false);
void AddUpdate(Window* w, const RECT& r, bool erase, Guard& g);  // client coordinates
void ClearUpdate(Window* w);
// The atom of a name in the shared atom table (adding it when `add`), 0 when missing.
ATOM AtomOf(const std::string& folded, bool add);
std::string AtomName(ATOM a);

// Classic-look frame metrics.
namespace metrics {
constexpr int kBorder = 1, kDlgFrame = 3, kFrame = 4, kEdge = 2, kCaption = 19, kSmCaption = 15,
              kMenu = 19, kScroll = 16;
}
// Width of the frame (thick, dialog or thin border; 0 without one) of a window with these styles.
int FrameThickness(DWORD style, DWORD exStyle);
// Non-client insets of a window with these styles.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menuBar);
// Clamps a window size to the tracking limits of `mmi` (see QueryMinMaxInfo).
void ClampTrackSize(const MINMAXINFO& mmi, int* cx, int* cy);

// Internal WINDOWPOS flags between SetWindowPos / ShowWindow and DefWindowProcA.
constexpr UINT kNoClientSize = 0x0800;  // the client area kept its size
constexpr UINT kNoClientMove = 0x1000;  // the client area did not move
constexpr UINT kStateChange = 0x8000;   // minimise, maximise or restore

// ---- the desktop session (window_session.cpp) -----------------------------------------------
// A fresh window handle (lock held): from the session's counter, else the process's own.
uint32_t NewHandle();
// The handle of a window being made (lock held), its session record claimed when others see
// the window (`shared`: neither the desktop nor message-only); 0 with ERROR_NOT_ENOUGH_MEMORY
// when the session has no room for it.
uint32_t NewWindowHandle(bool shared);
// Brings the window's record in the session up to date; removes it (lock held). Every window
// but the desktop and message-only windows has one (a child's, so that another process can make
// its own window a child of it).
void PublishWindow(Window* w);
void WithdrawWindow(Window* w);
// After `w` moved in the top-level z-order: its session z between its neighbours.
void RestackWindow(Window* w);
// The record of a window of another process (any lock state); false for anything else
// (ERROR_INVALID_WINDOW_HANDLE).
bool RemoteRecord(HWND hwnd, session::WindowRecord* out);
// The top-level windows of the whole session, topmost first (no lock held; lock held).
std::vector<HWND> SessionTopLevels();
std::vector<HWND> SessionTopLevelsLocked();
// SendMessageTimeoutA / SendNotifyMessageA / PostMessageA to a window of another process
// (no lock held): marshals WM_DROPFILES and WM_SETTINGCHANGE.
bool RemoteMessage(const session::WindowRecord& target, session::Op op, UINT msg, WPARAM wParam,
                   LPARAM lParam, UINT flags, DWORD timeout, LRESULT* result);
// ShowWindow, SetWindowPos, SetForegroundWindow on a window of another process: true when
// `hwnd` is one; the owning process carries `r` out (its answer in `result`; 0 when gone).
bool ForwardToOwner(HWND hwnd, session::Request r, LRESULT* result);
// The sends to the calling thread, handled; the eventfd its queue signals (message.cpp).
void ServeSent();
int WakeFd();
// Runs `task` on the thread of `hwnd` (like a send, without the window procedure).
bool RunOnWindowThread(HWND hwnd, std::function<LRESULT()> task, DWORD timeout, LRESULT* result);
// SendMessageTimeoutA within the process; false when the window is stale, hung or timed out.
bool SendLocal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout,
               bool notify, LRESULT* result);

// ---- calling into windows (never with the lock held) ----------------------------------------
// Calls the window procedure on this thread, with the WH_CALLWNDPROC(RET) hooks. The window
// must belong to the calling thread.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The same for a message sent by another thread (`from`), or null.
LRESULT CallProcFrom(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, SentMessage* from);
// SendMessageA without the broadcast form.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Activation of a top-level window of the calling thread (null deactivates).
void Activate(HWND hwnd, int how);
// The window that takes an activation meant for `hwnd`: a disabled top-level window gives it to
// the enabled visible window it owns (the modal dialog or message box over it), through any
// disabled windows between them; otherwise `hwnd` itself (takes the lock).
HWND ActivationTarget(HWND hwnd);
// After `hwnd` was hidden, minimised or about to be destroyed: when it is its thread's active
// window, activates another one (its owner, else the topmost usable window of the thread).
void ActivateOther(HWND hwnd);
// True when `hwnd` belongs to the calling thread (takes the lock).
bool SameThread(HWND hwnd);
// Fills the default tracking limits for a frame of this style and lets the window adjust them
// (WM_GETMINMAXINFO).
MINMAXINFO QueryMinMaxInfo(HWND hwnd, DWORD style, DWORD exStyle);
// Releases the state held by the windows of a thread that ends (no messages are sent).
void ForgetThreadWindows(Guard& g, const std::shared_ptr<ThreadQueue>& q);

// ---- hooks --------------------------------------------------------------------------------
bool HasHooks(int type, DWORD tid);  // lock held
bool HasHooksUnlocked(int type);     // for the calling thread, lock not held
// Runs the chain of `type` for the calling thread; the first hook's answer.
LRESULT RunHooks(int type, int code, WPARAM wParam, LPARAM lParam);

// ---- timers and input (lock held) -----------------------------------------------------------
void RemoveWindowTimers(Window* w);
// Earliest due time of the queue's timers (Clock::time_point::max() when none).
Clock::time_point NextTimerDue(ThreadQueue& q);
void UpdateTimerBits(Guard& g, const std::shared_ptr<ThreadQueue>& q);
DWORD QueueBits(ThreadQueue& q);  // QS_* bits of what is queued now
// Turns an input event into a message on the receiving thread (called without the lock; it
// sends WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR). False when the event produced no
// message (eaten or stale).
bool TranslateInput(const InputEvent& ev, bool remove, MSG* out);
// Key state and double-click memory after an input message was removed (lock held).
void CommitInput(const InputEvent& ev, const MSG& msg);
// A key from a display backend with the Shift-JIS `text` it types (see InputEvent::display);
// `vk` VK_PROCESSKEY for text that no key of its own typed (an input method's).
void InjectDisplayKey(BYTE vk, bool down, DWORD time, const std::string& text);
// The display's word on which modifiers are held as its next key press arrives: a
// Shift, Ctrl or Alt the layer holds down but the display does not was released while another
// client had the keyboard (a window manager's Alt+F4), so it is up now, without a message.
void ForgetReleasedModifiers(bool shift, bool ctrl, bool alt);
// A control drew its caret with the bottom left at `client`: the display's input method
// composes there.
void NoteCaret(HWND hwnd, POINT client);
PfScreenInfo Screen();  // the virtual screen (any lock state)
// The work area: the screen less what the display keeps for panels (any lock state).
RECT WorkArea();

// Help (help.cpp): sends the window WM_HELP for F1 (DefWindowProcA's WM_KEYF1).
LRESULT SendHelpForKey(HWND hwnd);

}  // namespace win
}  // namespace pf
