// Dialogs: templates (PF_DLGTEMPLATE tables, found as RT_DIALOG resources of the owning
// module), the dialog class "#32770" with DefDlgProcA, modeless and modal dialogs (a nested
// GetMessageA loop with the owner disabled, handed to the automation hook), keyboard
// navigation and the *DlgItem* helpers.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/controls_internal.h"
#include "user/automation_internal.h"
#include "user/backend.h"
#include "user/dialogs_internal.h"
#include "user/mnemonic.h"
#include "user/winsys.h"

namespace pf {
namespace dlg {
namespace {

// Creates dialogs from templates, runs them modeless or in a nested message loop, and turns keys
// into focus moves and button commands. A DialogState per window ties this together:
// CreateIndirect prepares it, WM_NCCREATE attaches it to the window, and WM_NCDESTROY drops it.
// DefDlgProcA offers messages to the dialog procedure first and uses DialogDefault for what that
// declines. EndDialog only marks the state as ended; RunModal watches that mark, then destroys the
// window and returns the result.
struct DialogState {
  bool modal = false;
  // Set by EndDialog, possibly as early as WM_INITDIALOG, so CreateIndirect and RunModal test it
  // before they show the window.
  bool ended = false;
  INT_PTR result = 0;
  HFONT font = nullptr;
  // True while the dialog must delete `font` itself; a font handed in by WM_SETFONT stays with its
  // sender.
  bool ownFont = false;
  // A horizontal dialog unit is a quarter of baseX and a vertical one an eighth of baseY. These
  // defaults hold for a template that asks for no font.
  int baseX = 8;   // average character width of the dialog font (pixels)
  int baseY = 16;  // character height
  int defId = 0;   // DM_SETDEFID / the template's BS_DEFPUSHBUTTON
  // The item that gets the focus back when the dialog is activated again. It may have been
  // destroyed since, so it is checked before use.
  HWND savedFocus = nullptr;
};

// Guards the map, not the fields of the states in it.
std::mutex g_lock;
std::unordered_map<HWND, std::shared_ptr<DialogState>> g_dialogs;

// The dialog being created on this thread: attached at its WM_NCCREATE.
struct Pending {
  DLGPROC proc = nullptr;
  std::shared_ptr<DialogState> state;
};
// Per thread, because CreateWindowExA sends WM_NCCREATE on the thread that creates the window,
// before it returns the handle.
thread_local Pending* t_pending = nullptr;

// Hands out a shared reference, so a caller can go on reading the state after WM_NCDESTROY has
// removed it from the map. Null for a window that is not a dialog.
std::shared_ptr<DialogState> State(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_dialogs.find(hwnd);
  return it == g_dialogs.end() ? nullptr : it->second;
}

void Attach(HWND hwnd, Pending* p) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_dialogs[hwnd] = p->state;
  }
  SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(p->proc));
}

// v * num / den rounded to nearest, halves away from zero, so that negative coordinates mirror
// positive ones: 7 * 6 / 4 = 10.5 gives 11, and -7 gives -11. The product is taken in 64 bits.
int Scale(int v, int num, int den) {
  long long r = static_cast<long long>(v) * num;
  return static_cast<int>(r >= 0 ? (r + den / 2) / den : -((-r + den / 2) / den));
}

// The dialog font's average character width and height (see dialogs.h).
void MeasureFont(HFONT font, int* bx, int* by) {
  *bx = 6;
  *by = 13;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  SIZE sz{0, 0};
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The average over the 52 letters, rounded: a width of 338 gives (338 / 26 + 1) / 2 = 7 for a
  // true 6.5. If measuring fails, the 6 x 13 set above stays.
  if (GetTextMetricsA(dc, &tm) && GetTextExtentPoint32A(dc, kAlphabet, 52, &sz) && sz.cx > 0 &&
      tm.tmHeight > 0) {
    *bx = (sz.cx / 26 + 1) / 2;
    *by = tm.tmHeight;
  }
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
}

// Despite the name this tests any dialog code bit, true if at least one of the mask is set;
// SetDlgFocus uses it to recognise edit controls by DLGC_HASSETSEL.
bool IsButtonOfType(HWND h, DWORD codeMask) {
  return (SendMessageA(h, WM_GETDLGCODE, 0, 0) & codeMask) != 0;
}

bool IsControlParent(HWND h) { return (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0; }

// The dialog item that contains `h` (null when `h` is not inside the dialog): the window whose
// parent is the dialog or a WS_EX_CONTROLPARENT window inside it (a page whose controls the
// dialog navigates as its own).
HWND DialogChild(HWND dlg, HWND h) {
  while (h && h != dlg) {
    // GetParent returns the owner for a popup window, so the climb must stop here or it would go
    // on through an owner into an unrelated window.
    if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) return nullptr;
    HWND parent = GetParent(h);
    if (parent == dlg || (IsControlParent(parent) && IsChild(dlg, parent))) return h;
    h = parent;
  }
  return nullptr;
}

// The push button that looks like the default: the focused push button, else the
// dialog's default id.
void UpdateDefaultLook(HWND dlg, HWND focus) {
  auto st = State(dlg);
  int defId = st ? st->defId : 0;
  bool focusIsPush = focus && IsButtonOfType(focus, DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    LRESULT code = SendMessageA(h, WM_GETDLGCODE, 0, 0);
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
    // With a focused push button only that one looks default; otherwise the one with the default
    // id does. The style message is sent only to buttons whose look has to change.
    bool want = focusIsPush ? h == focus : GetDlgCtrlID(h) == defId;
    bool is = (code & DLGC_DEFPUSHBUTTON) != 0;
    if (want != is) SendMessageA(h, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

void SetDlgFocus(HWND dlg, HWND ctl) {
  if (!ctl) return;
  // Controls that hold editable text get all of it selected, so typing replaces it.
  if (IsButtonOfType(ctl, DLGC_HASSETSEL)) SendMessageA(ctl, EM_SETSEL, 0, -1);
  // Saved before SetFocus, whose messages can already run code that depends on the remembered
  // item.
  if (auto st = State(dlg)) st->savedFocus = DialogChild(dlg, ctl);
  SetFocus(ctl);
  UpdateDefaultLook(dlg, ctl);
}

// Looks at the window's own style bits, not at whether it is on screen: the first tab stop is
// sought while the dialog itself is still hidden.
bool Navigable(HWND h) {
  LONG style = GetWindowLongA(h, GWL_STYLE);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The items of the dialog in tab order: its children, first to last, with the children of a
// visible, enabled WS_EX_CONTROLPARENT child in its place (recursively).
void AddItems(HWND parent, std::vector<HWND>& items) {
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    // A hidden, disabled or empty page is listed as a single item. Its children are left out, so
    // Tab and mnemonics cannot reach controls on a page that is not showing.
    if (IsControlParent(h) && Navigable(h) && GetWindow(h, GW_CHILD))
      AddItems(h, items);
    else
      items.push_back(h);
  }
}
std::vector<HWND> DialogItems(HWND dlg) {
  std::vector<HWND> items;
  AddItems(dlg, items);
  return items;
}

// Templates may name a class by its predefined number instead of a string. A number not listed
// here is passed on unchanged, to be looked up as a class atom.
LPCSTR PredefinedClass(LPCSTR cls) {
  if (!IS_INTRESOURCE(cls)) return cls;
  switch (reinterpret_cast<ULONG_PTR>(cls)) {
    case 0x0080:
      return "BUTTON";
    case 0x0081:
      return "EDIT";
    case 0x0082:
      return "STATIC";
    case 0x0083:
      return "LISTBOX";
    case 0x0084:
      return "SCROLLBAR";
    case 0x0085:
      return "COMBOBOX";
    case 0x8002:
      return "#32770";
    default:
      return cls;
  }
}

}  // namespace

// Creates the window hidden, then the controls, then sends WM_INITDIALOG, so the procedure finds
// all controls in place. Returns null on failure and also when the dialog was destroyed during
// WM_INITDIALOG. A modal dialog is returned hidden, for RunModal to show.
HWND CreateIndirect(HINSTANCE inst, const PF_DLGTEMPLATE* t, HWND parent, DLGPROC proc,
                    LPARAM param, bool modal) {
  ctl::EnsureClasses();
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto st = std::make_shared<DialogState>();
  st->modal = modal;
  DWORD style = t->style;
  DWORD exStyle = t->exStyle;
  if (t->pointSize || (style & DS_SETFONT)) {
    int dpi = 96;
    if (HDC screen = GetDC(nullptr)) {
      int d = GetDeviceCaps(screen, LOGPIXELSY);
      if (d > 0) dpi = d;
      ReleaseDC(nullptr, screen);
    }
    int pt = t->pointSize ? t->pointSize : 8;
    // A negative height asks for the character height without internal leading: 8 points at 96 dpi
    // is 768 / 72, rounded to 11, so -11.
    st->font = CreateFontA(-Scale(pt, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                           0, 0, t->typeface ? t->typeface : "");
    st->ownFont = st->font != nullptr;
    if (st->font)
      MeasureFont(st->font, &st->baseX, &st->baseY);
    else
      st->baseX = 6, st->baseY = 13;
  }
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTEXTHELP) exStyle |= WS_EX_CONTEXTHELP;  // the caption's "?" button
  // An embedded page loses its caption, and WS_EX_CONTROLPARENT makes AddItems and DialogChild
  // treat its controls as items of the outer dialog.
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  HMENU menu = nullptr;
  // For a child window the menu argument of CreateWindowExA is the control id, so no menu is
  // loaded.
  if (t->menu && !(style & WS_CHILD)) menu = LoadMenuA(inst, t->menu);
  // The template gives the client area in dialog units: with baseX 6, a cx of 200 is 200 * 6 / 4 =
  // 300 pixels. The frame, caption and menu are added around that.
  RECT r{0, 0, Scale(t->cx, st->baseX, 4), Scale(t->cy, st->baseY, 8)};
  AdjustWindowRectEx(&r, style & ~WS_VISIBLE, menu != nullptr, exStyle);
  // left and top are zero or negative after the adjustment, which moves the window so that its
  // client corner, not its frame, lands on the template's position.
  POINT pos{r.left + Scale(t->x, st->baseX, 4), r.top + Scale(t->y, st->baseY, 8)};
  int w = r.right - r.left, h = r.bottom - r.top;
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      if (parent) GetWindowRect(parent, &area);
      pos.x = area.left + (area.right - area.left - w) / 2;
      pos.y = area.top + (area.bottom - area.top - h) / 2;
    } else if (parent && !(style & DS_ABSALIGN)) {
      // An uncentred position counts from the parent's client area unless DS_ABSALIGN makes it a
      // screen position.
      ClientToScreen(parent, &pos);
    }
  }
  LPCSTR cls = t->className ? PredefinedClass(t->className) : "#32770";
  Pending pending{proc, st};
  // Saved and restored because a message handler may create another dialog while this one is being
  // created. `pending` lives on this stack frame, so the pointer must not outlast the call.
  Pending* saved = t_pending;
  t_pending = &pending;
  HWND dlg = CreateWindowExA(exStyle, cls, t->title ? t->title : "", style & ~WS_VISIBLE, pos.x,
                             pos.y, w, h, parent, menu, inst, reinterpret_cast<LPVOID>(param));
  t_pending = saved;
  if (!dlg) {
    if (st->ownFont) DeleteObject(st->font);
    // A window that got as far as being destroyed took its menu with it.
    DWORD error = GetLastError();
    if (menu && IsMenu(menu)) DestroyMenu(menu);
    SetLastError(error);
    return nullptr;
  }
  // A template may name its own window class whose procedure did not pass WM_NCCREATE to
  // DefDlgProcA. The state is then attached here, before any control exists.
  if (!State(dlg)) Attach(dlg, &pending);
  if (st->font) SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(st->font), FALSE);
  for (UINT i = 0; i < t->itemCount && t->items; ++i) {
    const PF_DLGITEM& it = t->items[i];
    LPCSTR icls = PredefinedClass(it.className);
    HWND c =
        CreateWindowExA(it.exStyle | WS_EX_NOPARENTNOTIFY, icls, it.text ? it.text : "",
                        it.style | WS_CHILD, Scale(it.x, st->baseX, 4), Scale(it.y, st->baseY, 8),
                        Scale(it.cx, st->baseX, 4), Scale(it.cy, st->baseY, 8), dlg,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(it.id)), inst, nullptr);
    if (!c) {
      // With DS_NOFAILCREATE a control that cannot be created is skipped; otherwise the whole
      // dialog fails.
      if (style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      return nullptr;
    }
    if (st->font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(st->font), FALSE);
    // The first BS_DEFPUSHBUTTON with a non-zero id sets the default id; later ones do not replace
    // it, since 0 means "none yet".
    if (!st->defId && !IS_INTRESOURCE(icls) && lstrcmpiA(icls, "BUTTON") == 0 &&
        (it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      st->defId = it.id;
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A zero answer means that the procedure has placed the focus itself, so it is left alone.
  if (SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg)) {
    first = GetNextDlgTabItem(dlg, nullptr, FALSE);  // WM_INITDIALOG may have changed them
    SetDlgFocus(dlg, first);
  }
  if (!IsWindow(dlg)) return nullptr;
  if (!modal && (t->style & WS_VISIBLE) && !st->ended) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

namespace {

// Enter, Esc and closing press a button: WM_COMMAND (id, BN_CLICKED) to the dialog unless
// the control `btn` with that id is disabled (null: the dialog has no such control).
void PressButton(HWND dlg, int id, HWND btn) {
  if (!btn || IsWindowEnabled(btn))
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(btn));
}

// What Enter chooses: the focused push button, else the default id (DM_GETDEFID), else IDOK.
void EnterTarget(HWND dlg, HWND ctl, int* id, HWND* btn) {
  if (ctl && IsButtonOfType(ctl, DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    *id = GetDlgCtrlID(ctl);
    *btn = ctl;
    return;
  }
  // Asked by message rather than read from the state, so that the dialog procedure can supply its
  // own default. The low word is the id and the high word marks it as valid.
  LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
  *id = HIWORD(def) == DC_HASDEFID ? static_cast<int>(LOWORD(def)) : IDOK;
  *btn = GetDlgItem(dlg, *id);
}

const PF_DLGTEMPLATE* FindTemplate(HINSTANCE inst, LPCSTR name) {
  HRSRC res = FindResourceA(inst, name, RT_DIALOG);
  if (!res) return nullptr;
  // The resource holds the PF_DLGTEMPLATE structure itself, used in place, so any other size
  // cannot be a template.
  if (SizeofResource(inst, res) != sizeof(PF_DLGTEMPLATE)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return static_cast<const PF_DLGTEMPLATE*>(LockResource(LoadResource(inst, res)));
}

}  // namespace

// Disabling just a child would leave the rest of its top-level window usable, so the owner of a
// modal dialog is the root window.
HWND ModalOwner(HWND parent) {
  HWND root = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  return root ? root : parent;
}

// Returns the value given to EndDialog, or -1 when the dialog has no state, is destroyed without
// being ended, or the loop stops on WM_QUIT or a GetMessageA error.
INT_PTR RunModal(HWND dlg, HWND owner, int kind, int defaultAnswer) {
  auto st = State(dlg);
  if (!st) return -1;
  // An owner that was already disabled, for example by an outer modal dialog, is not enabled again
  // at the end.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  if (!st->ended) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
    // The display's focus follows: the window manager may otherwise still give it to a window
    // of its own choice (after a box that closed just before, another window of the program).
    if (GetActiveWindow() == dlg) SetForegroundWindow(dlg);
  }
  // The hook gets the dialog first, even when there is a display. Only when it declines and no
  // backend exists is an answer made up, since no user could ever end the loop below.
  if (!st->ended && IsWindow(dlg) && !pf::RunModalHook(dlg, kind) && !pf::win::GetBackend()) {
    // No hook and no display: end at once with the default answer, and record it.
    int id = defaultAnswer;
    if (kind == PF_MODAL_DIALOG) {
      // Esc when there is a Cancel button, else Enter.
      HWND btn = GetDlgItem(dlg, IDCANCEL);
      id = IDCANCEL;
      if (!btn) EnterTarget(dlg, DialogChild(dlg, GetFocus()), &id, &btn);
      SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(btn));
    }
    // The procedure may have ignored the command, so the dialog is ended here with the id that was
    // sent. The record then takes the actual result if the procedure chose one.
    if (IsWindow(dlg) && !st->ended) EndDialog(dlg, id);
    char title[128] = {};
    GetWindowTextA(dlg, title, sizeof title);
    pf::RecordDefaultModal(kind, st->ended ? st->result : id, title);
  }
  MSG msg;
  int filter = kind == PF_MODAL_MESSAGEBOX ? MSGF_MESSAGEBOX : MSGF_DIALOGBOX;
  while (!st->ended && IsWindow(dlg)) {
    // Fetches messages for all windows of the thread, so the program's other windows keep painting
    // and their timers keep running.
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {  // WM_QUIT ends the dialog and is left for the outer loop
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (CallMsgFilterA(&msg, filter)) continue;
    if (!IsDialogMessageA(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  INT_PTR result = st->ended ? st->result : -1;
  // The owner is enabled before the dialog is destroyed; with the owner still disabled, activation
  // would pass to some other window.
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}

}  // namespace dlg

namespace ctl {

void RegisterDialogClass() {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = DefDlgProcA;
  // Reserves the extra window bytes in which DWLP_DLGPROC and DWLP_MSGRESULT are stored.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
  wc.lpszClassName = "#32770";
  RegisterClassExA(&wc);
}

}  // namespace ctl
}  // namespace pf

using namespace pf;
using namespace pf::dlg;

namespace {

// The dialog defaults of DefDlgProcA (after the DLGPROC declined the message).
LRESULT DialogDefault(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC hdc = reinterpret_cast<HDC>(wp);
      if (!hdc) return 1;
      // Sent through the window procedure, so the dialog procedure can choose the background by
      // returning a brush.
      HBRUSH br = reinterpret_cast<HBRUSH>(
          SendMessageA(hwnd, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(hwnd)));
      if (!br) br = GetSysColorBrush(COLOR_3DFACE);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(hdc, &rc, br);
      return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(ctl::DefaultCtlColor(reinterpret_cast<HDC>(wp), msg));
    case WM_CLOSE:
      // Closing does not destroy the window: it becomes a Cancel command, which the dialog
      // procedure must act on, and a disabled Cancel button blocks it.
      PressButton(hwnd, IDCANCEL, GetDlgItem(hwnd, IDCANCEL));
      return 0;
    case DM_GETDEFID: {
      auto st = State(hwnd);
      return (st && st->defId) ? MAKELONG(st->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      auto st = State(hwnd);
      if (!st) return FALSE;
      st->defId = static_cast<int>(wp);
      HWND focus = GetFocus();
      UpdateDefaultLook(hwnd, DialogChild(hwnd, focus));
      return TRUE;
    }
    case DM_REPOSITION:
      return 0;
    case WM_NEXTDLGCTL: {
      HWND target;
      // A non-zero low word of lp means wp is the control to focus; otherwise wp is a direction,
      // non-zero for the previous tab stop.
      if (LOWORD(lp))
        target = reinterpret_cast<HWND>(wp);
      else
        target = GetNextDlgTabItem(hwnd, DialogChild(hwnd, GetFocus()), wp != 0);
      SetDlgFocus(hwnd, target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        // Remembers the focused item while it still has the focus, for the next activation.
        if (auto st = State(hwnd)) {
          HWND f = DialogChild(hwnd, GetFocus());
          if (f) st->savedFocus = f;
        }
        return 0;
      }
      [[fallthrough]];
    case WM_SETFOCUS: {
      auto st = State(hwnd);
      if (msg == WM_ACTIVATE && DialogChild(hwnd, GetFocus())) return 0;  // keeps its focus
      // Focus goes back to the remembered item if it still exists inside this dialog, else to the
      // first tab stop.
      HWND target =
          (st && st->savedFocus && IsWindow(st->savedFocus) && IsChild(hwnd, st->savedFocus))
              ? st->savedFocus
              : GetNextDlgTabItem(hwnd, nullptr, FALSE);
      if (target)
        SetDlgFocus(hwnd, target);
      else if (msg == WM_ACTIVATE)
        return DefWindowProcA(hwnd, msg, wp, lp);
      return 0;
    }
    case WM_GETFONT: {
      auto st = State(hwnd);
      return st ? reinterpret_cast<LRESULT>(st->font) : 0;
    }
    case WM_SETFONT: {
      auto st = State(hwnd);
      // CreateIndirect sends the dialog its own font, and the comparison keeps that from being
      // deleted. A different font replaces it without taking ownership. The base units are not
      // measured again, so MapDialogRect keeps to the template's font.
      if (st && reinterpret_cast<HFONT>(wp) != st->font) {
        if (st->ownFont) DeleteObject(st->font);
        st->font = reinterpret_cast<HFONT>(wp);
        st->ownFont = false;
      }
      return 0;
    }
    case WM_NCDESTROY: {
      std::shared_ptr<DialogState> st;
      {
        // The entry is removed under the lock, while the font is deleted after it is released.
        // RunModal holds its own reference and can still read the result.
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_dialogs.find(hwnd);
        if (it != g_dialogs.end()) {
          st = it->second;
          g_dialogs.erase(it);
        }
      }
      if (st && st->ownFont) DeleteObject(st->font);
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// For these messages the procedure's return value is itself the answer, such as a brush or an item
// index. For others it only says "handled", and the result is in DWLP_MSGRESULT.
bool ReturnsValueDirectly(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

}  // namespace

PF_EXTERN_C PF_API LRESULT DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) try {
  // Attached before the procedure is read below, so the dialog procedure already receives this
  // WM_NCCREATE.
  if (Msg == WM_NCCREATE && t_pending && !State(hDlg)) Attach(hDlg, t_pending);
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hDlg, DWLP_DLGPROC));
  if (proc) {
    // Cleared first, so a procedure that handles a message without setting a result yields 0 and
    // not the value left by an earlier message.
    SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(hDlg, Msg, wParam, lParam);
    if (r) {
      if (ReturnsValueDirectly(Msg)) return r;
      return IsWindow(hDlg) ? GetWindowLongPtrA(hDlg, DWLP_MSGRESULT) : 0;
    }
    // The procedure may have destroyed the dialog, which leaves nothing to do. A declined
    // WM_INITDIALOG must return 0, as that tells CreateIndirect to leave the focus alone.
    if (!IsWindow(hDlg) || Msg == WM_INITDIALOG) return 0;
  }
  if (Msg == WM_INITDIALOG) return TRUE;  // no procedure: give the focus to the first control
  return DialogDefault(hDlg, Msg, wParam, lParam);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate,
                                                   HWND hWndParent, DLGPROC lpDialogFunc,
                                                   LPARAM lParamInit) try {
  return CreateIndirect(hInstance, lpTemplate, hWndParent, lpDialogFunc, lParamInit, false);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName,
                                           HWND hWndParent, DLGPROC lpDialogFunc,
                                           LPARAM dwInitParam) try {
  const PF_DLGTEMPLATE* t = FindTemplate(hInstance, lpTemplateName);
  if (!t) return nullptr;
  return CreateIndirect(hInstance, t, hWndParent, lpDialogFunc, dwInitParam, false);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance,
                                                   LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                                   DLGPROC lpDialogFunc, LPARAM dwInitParam) try {
  HWND owner = ModalOwner(hWndParent);
  HWND dlg = CreateIndirect(hInstance, hDialogTemplate, owner, lpDialogFunc, dwInitParam, true);
  if (!dlg) return -1;
  return RunModal(dlg, owner, PF_MODAL_DIALOG, IDCANCEL);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName,
                                           HWND hWndParent, DLGPROC lpDialogFunc,
                                           LPARAM dwInitParam) try {
  const PF_DLGTEMPLATE* t = FindTemplate(hInstance, lpTemplateName);
  if (!t) return -1;
  return DialogBoxIndirectParamA(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API BOOL EndDialog(HWND hDlg, INT_PTR nResult) try {
  auto st = State(hDlg);
  if (!st) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The window is not destroyed here, so the procedure that called this can finish its message.
  // RunModal destroys a modal dialog; a modeless one is only hidden and remains its creator's to
  // destroy.
  st->ended = true;
  st->result = nResult;
  if (st->modal)
    PostMessageA(hDlg, WM_NULL, 0, 0);  // wakes the modal loop
  else
    ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) try {
  if (!IsWindow(hDlg)) return nullptr;
  std::vector<HWND> kids = DialogItems(hDlg);
  if (kids.empty()) return nullptr;
  size_t n = kids.size();
  HWND item = DialogChild(hDlg, hCtl);
  size_t start = n;  // index of hCtl's item
  for (size_t i = 0; i < n; ++i)
    if (kids[i] == item) start = i;
  // Walks the ring of items once, ending at the start itself. With 5 items and start 1, going back
  // visits 0, 4, 3, 2, 1. Without a starting item it runs from the first, or backwards from the
  // last.
  for (size_t k = 1; k <= n; ++k) {
    size_t i;
    if (start == n)
      i = bPrevious ? n - k : k - 1;
    else
      i = bPrevious ? (start + n - k) % n : (start + k) % n;
    HWND h = kids[i];
    if ((GetWindowLongA(h, GWL_STYLE) & WS_TABSTOP) && Navigable(h)) return h;
  }
  // With no usable tab stop the caller gets back what it passed in, which may be null.
  return hCtl;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) try {
  if (!IsWindow(hDlg)) return nullptr;
  // A group lies among the siblings of the item (the children of its page).
  HWND item = DialogChild(hDlg, hCtl);
  HWND container = item ? GetParent(item) : hDlg;
  std::vector<HWND> kids;
  for (HWND h = GetWindow(container, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) kids.push_back(h);
  size_t n = kids.size(), at = n;
  for (size_t i = 0; i < n; ++i)
    if (kids[i] == item) at = i;
  if (at == n) return n ? kids[0] : nullptr;
  // The group runs from the nearest WS_GROUP item at or before this one up to, not including, the
  // next WS_GROUP item.
  size_t first = at;
  while (first > 0 && !(GetWindowLongA(kids[first], GWL_STYLE) & WS_GROUP)) --first;
  size_t last = at + 1;
  while (last < n && !(GetWindowLongA(kids[last], GWL_STYLE) & WS_GROUP)) ++last;
  size_t count = last - first;
  for (size_t k = 1; k < count; ++k) {
    // Wraps within the group. For items 2 to 4 with `at` 4, the next is 2 + (2 + 1) % 3 = 2 and
    // the previous 2 + (2 + 3 - 1) % 3 = 3.
    size_t i = first + (bPrevious ? (at - first + count - k) % count : (at - first + k) % count);
    if (Navigable(kids[i])) return kids[i];
  }
  return hCtl;
}
PF_BOUNDARY(nullptr)

namespace {

// The mnemonic of a control's text (MnemonicOf).
int Mnemonic(HWND h) {
  char text[256] = {};
  GetWindowTextA(h, text, sizeof text);
  return MnemonicOf(text);
}

// A mnemonic key: a button with it is clicked (a radio or check box also gets the focus), a
// static or group box with it gives the focus to the next tab stop after it.
bool HandleMnemonic(HWND dlg, HWND from, WPARAM ch) {
  if (ch <= ' ' || ch > 0x7E) return false;
  int key = MnemonicKey(static_cast<unsigned char>(ch));
  std::vector<HWND> kids = DialogItems(dlg);
  // The search starts after the current item and tries that one last, so repeating a key steps
  // through the controls that share a mnemonic.
  size_t n = kids.size(), start = 0;
  for (size_t i = 0; i < n; ++i)
    if (kids[i] == from) start = i + 1;
  for (size_t k = 0; k < n; ++k) {
    HWND h = kids[(start + k) % n];
    if (!Navigable(h) || Mnemonic(h) != key) continue;
    // The low style bits mean different things in different classes, so the bit counts as
    // SS_NOPREFIX only after the class name proves to be STATIC.
    if (GetWindowLongA(h, GWL_STYLE) & SS_NOPREFIX) {
      char cls[16] = {};
      GetClassNameA(h, cls, sizeof cls);
      if (lstrcmpiA(cls, "STATIC") == 0) continue;
    }
    LRESULT code = SendMessageA(h, WM_GETDLGCODE, 0, 0);
    if (code & DLGC_STATIC) {
      // A label's key counts as used even when no other tab stop can take the focus.
      HWND next = GetNextDlgTabItem(dlg, h, FALSE);
      if (next && next != h) SetDlgFocus(dlg, next);
      return true;
    }
    if (code & DLGC_BUTTON) {
      if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetDlgFocus(dlg, h);
      SendMessageA(h, BM_CLICK, 0, 0);
      return true;
    }
    SetDlgFocus(dlg, h);
    return true;
  }
  return false;
}

}  // namespace

// TRUE means the message is finished with, including its dispatch, so the caller must not dispatch
// it again. FALSE is for messages of windows outside the dialog, which RunModal dispatches itself.
PF_EXTERN_C PF_API BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg) try {
  if (!lpMsg || !hDlg || !IsWindow(hDlg)) return FALSE;
  if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
  UINT m = lpMsg->message;
  if (m == WM_SYSCHAR) {
    if (HandleMnemonic(hDlg, DialogChild(hDlg, lpMsg->hwnd), lpMsg->wParam)) return TRUE;
  }
  // Ctrl+Tab and Ctrl+Shift+Tab turn the pages of a dialog with tabs, wherever the focus is.
  if (m == WM_KEYDOWN && lpMsg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 &&
      pf::ctl::StepDialogTabs(hDlg, GetKeyState(VK_SHIFT) < 0 ? -1 : 1))
    return TRUE;
  if (m == WM_KEYDOWN || m == WM_CHAR) {
    // The control that has the key says which keys it wants for itself. The message goes along so
    // that it can decide case by case through DLGC_WANTMESSAGE.
    LRESULT code =
        SendMessageA(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    HWND ctl = DialogChild(hDlg, lpMsg->hwnd);
    if (!(code & DLGC_WANTMESSAGE) && m == WM_KEYDOWN) {
      switch (lpMsg->wParam) {
        case VK_TAB:
          // Leaves the switch, so the key is dispatched to the control that wants it.
          if (code & DLGC_WANTTAB) break;
          SetDlgFocus(hDlg, GetNextDlgTabItem(hDlg, ctl, GetKeyState(VK_SHIFT) < 0));
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          bool prev = lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP;
          HWND next = ctl ? GetNextDlgGroupItem(hDlg, ctl, prev) : nullptr;
          if (next && next != ctl) {
            SetDlgFocus(hDlg, next);
            LRESULT nc = SendMessageA(next, WM_GETDLGCODE, 0, 0);
            // Arrow keys select as well as move among automatic radio buttons; other controls in
            // the group only get the focus.
            if ((nc & DLGC_RADIOBUTTON) &&
                (GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              SendMessageA(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id;
          HWND btn;
          // Only a control that received the key itself can be the focused push button. For a
          // window nested in an item, such as the edit field of a combo box, the default id
          // applies.
          EnterTarget(hDlg, ctl == lpMsg->hwnd ? ctl : nullptr, &id, &btn);
          PressButton(hDlg, id, btn);
          return TRUE;
        }
        case VK_ESCAPE:
          PressButton(hDlg, IDCANCEL, GetDlgItem(hDlg, IDCANCEL));
          return TRUE;
        default:
          break;
      }
    }
    if (m == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))) {
      // Tab, Enter and Esc are acted on at WM_KEYDOWN, so their characters stop here instead of
      // reaching the control.
      if (lpMsg->wParam == '\t' || lpMsg->wParam == '\r' || lpMsg->wParam == 0x1B) return TRUE;
      if (HandleMnemonic(hDlg, ctl, lpMsg->wParam)) return TRUE;
    }
  }
  TranslateMessage(lpMsg);
  DispatchMessageA(lpMsg);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) try {
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  if (!h) return FALSE;
  return SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) != 0;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) try {
  if (!lpString || cchMax <= 0) return 0;
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  if (!h) {
    lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(
      SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(cchMax), reinterpret_cast<LPARAM>(lpString)));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) try {
  char buf[32];
  // The same bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  if (bSigned)
    snprintf(buf, sizeof buf, "%d", static_cast<int>(uValue));
  else
    snprintf(buf, sizeof buf, "%u", uValue);
  return SetDlgItemTextA(hDlg, nIDDlgItem, buf);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated,
                                      BOOL bSigned) try {
  // Set to FALSE first so that every early return reports failure; a returned 0 alone cannot be
  // told from a real zero.
  if (lpTranslated) *lpTranslated = FALSE;
  char buf[64] = {};
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  if (!h) return 0;
  SendMessageA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  const char* p = buf;
  while (*p == ' ') ++p;
  bool neg = false;
  if (bSigned && (*p == '-' || *p == '+')) neg = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  unsigned long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<unsigned>(*p++ - '0');
    // Checked after each digit, so v stays small enough that the next multiplication cannot
    // overflow 64 bits, however many digits follow.
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ') ++p;
  // Anything but spaces after the number makes it invalid: "12 " is 12, "12a" fails.
  if (*p) return 0;
  if (bSigned) {
    // The negative side reaches one further, to -2147483648. Negating in 64 bits below keeps that
    // value representable.
    if ((!neg && v > static_cast<unsigned long long>(INT_MAX)) ||
        (neg && v > static_cast<unsigned long long>(INT_MAX) + 1))
      return 0;
    long long s = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    if (lpTranslated) *lpTranslated = TRUE;
    return static_cast<UINT>(static_cast<int>(s));
  }
  if (lpTranslated) *lpTranslated = TRUE;
  return static_cast<UINT>(v);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) try {
  HWND h = GetDlgItem(hDlg, nIDButton);
  if (!h) return FALSE;
  SendMessageA(h, BM_SETCHECK, uCheck, 0);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) try {
  HWND h = GetDlgItem(hDlg, nIDButton);
  // A missing control reads as 0, the same as an unchecked button.
  return h ? static_cast<UINT>(SendMessageA(h, BM_GETCHECK, 0, 0)) : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton,
                                         int nIDCheckButton) try {
  if (!IsWindow(hDlg)) return FALSE;
  // Both ends are included and ids without a control are skipped. If nIDCheckButton lies outside
  // the range, every button in it ends up unchecked.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
    HWND h = GetDlgItem(hDlg, id);
    if (h) SendMessageA(h, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                               LPARAM lParam) try {
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  return h ? SendMessageA(h, Msg, wParam, lParam) : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) try {
  auto st = State(hDlg);
  if (!st || !lpRect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Uses the same rounding as CreateIndirect, so a mapped rectangle lines up with controls from
  // the template: with base units 6 x 13, (10, 10) becomes (15, 16).
  lpRect->left = Scale(lpRect->left, st->baseX, 4);
  lpRect->right = Scale(lpRect->right, st->baseX, 4);
  lpRect->top = Scale(lpRect->top, st->baseY, 8);
  lpRect->bottom = Scale(lpRect->bottom, st->baseY, 8);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API LONG GetDialogBaseUnits(void) { return MAKELONG(8, 16); }
