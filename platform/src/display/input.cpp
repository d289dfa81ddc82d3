// Keyboard and mouse input from the display: keysyms to virtual keys (with the Japanese
// keyboard's keys), the text a key or the input method commits (as Shift-JIS; characters
// without a Shift-JIS form are refused with a beep), buttons and the wheel. An input method
// that places its composition (over the spot) is given the caret's place as the spot.
#include "kernel/codepage_internal.h"
#include "user/winsys.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <clocale>
#include <mutex>
#include <string>
#include <unordered_map>

#include "display/x11_internal.h"

namespace pfx {
namespace {

XIM g_im = nullptr;
XIMStyle g_style = 0;       // the best the input method offers
XIMStyle g_plainStyle = 0;  // the best without a spot
std::mutex g_spotLock;
std::unordered_map<Window, XPoint> g_spots;  // the spot of each X window's input context

// Pre-edit attributes with the spot (to be freed with XFree).
XVaNestedList SpotList(XPoint* spot) {
  return XVaCreateNestedList(0, XNSpotLocation, spot, nullptr);
}

// The virtual key of a keysym (0: none). `code` tells the two backslash keys of a Japanese
// keyboard apart (the one beside the right Shift is the OEM 102 key).
BYTE VirtualKey(KeySym k, unsigned code) {
  if (k >= XK_a && k <= XK_z) return BYTE('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return BYTE(k);
  if (k >= XK_0 && k <= XK_9) return BYTE(k);
  if (k >= XK_F1 && k <= XK_F24) return BYTE(VK_F1 + (k - XK_F1));
  if (k >= XK_KP_0 && k <= XK_KP_9) return BYTE(VK_NUMPAD0 + (k - XK_KP_0));
  static const struct {
    KeySym sym;
    BYTE vk;
  } kKeys[] = {
      {XK_BackSpace, VK_BACK},
      {XK_Tab, VK_TAB},
      {XK_ISO_Left_Tab, VK_TAB},
      {XK_Return, VK_RETURN},
      {XK_KP_Enter, VK_RETURN},
      {XK_Escape, VK_ESCAPE},
      {XK_space, VK_SPACE},
      {XK_Shift_L, VK_SHIFT},
      {XK_Shift_R, VK_SHIFT},
      {XK_Control_L, VK_CONTROL},
      {XK_Control_R, VK_CONTROL},
      {XK_Alt_L, VK_MENU},
      {XK_Alt_R, VK_MENU},
      {XK_Meta_L, VK_MENU},
      {XK_Meta_R, VK_MENU},
      {XK_Super_L, VK_LWIN},
      {XK_Super_R, VK_RWIN},
      {XK_Menu, VK_APPS},
      {XK_Caps_Lock, VK_CAPITAL},
      {XK_Num_Lock, VK_NUMLOCK},
      {XK_Scroll_Lock, VK_SCROLL},
      {XK_Pause, VK_PAUSE},
      {XK_Print, VK_SNAPSHOT},
      {XK_Insert, VK_INSERT},
      {XK_Delete, VK_DELETE},
      {XK_Home, VK_HOME},
      {XK_End, VK_END},
      {XK_Prior, VK_PRIOR},
      {XK_Next, VK_NEXT},
      {XK_Left, VK_LEFT},
      {XK_Up, VK_UP},
      {XK_Right, VK_RIGHT},
      {XK_Down, VK_DOWN},
      {XK_KP_Insert, VK_INSERT},
      {XK_KP_Delete, VK_DELETE},
      {XK_KP_Home, VK_HOME},
      {XK_KP_End, VK_END},
      {XK_KP_Prior, VK_PRIOR},
      {XK_KP_Next, VK_NEXT},
      {XK_KP_Left, VK_LEFT},
      {XK_KP_Up, VK_UP},
      {XK_KP_Right, VK_RIGHT},
      {XK_KP_Down, VK_DOWN},
      {XK_KP_Begin, VK_CLEAR},
      {XK_KP_Multiply, VK_MULTIPLY},
      {XK_KP_Add, VK_ADD},
      {XK_KP_Subtract, VK_SUBTRACT},
      {XK_KP_Decimal, VK_DECIMAL},
      {XK_KP_Divide, VK_DIVIDE},
      {XK_KP_Separator, VK_SEPARATOR},
      // The Japanese keyboard: conversion, non-conversion, kana, half/full width, yen.
      {XK_Henkan_Mode, VK_CONVERT},
      {XK_Muhenkan, VK_NONCONVERT},
      {XK_Hiragana_Katakana, VK_KANA},
      {XK_Katakana, VK_KANA},
      {XK_Hiragana, VK_KANA},
      {XK_Kana_Lock, VK_KANA},
      {XK_Kana_Shift, VK_KANA},
      {XK_Zenkaku_Hankaku, VK_KANJI},
      {XK_Zenkaku, VK_KANJI},
      {XK_Hankaku, VK_KANJI},
      {XK_Kanji, VK_KANJI},
      {XK_Eisu_toggle, VK_CAPITAL},
      {XK_yen, VK_OEM_5},
      // Punctuation by the Japanese layout's key caps (US keys where the layouts differ).
      {XK_colon, VK_OEM_1},
      {XK_semicolon, VK_OEM_PLUS},
      {XK_equal, VK_OEM_PLUS},
      {XK_comma, VK_OEM_COMMA},
      {XK_minus, VK_OEM_MINUS},
      {XK_period, VK_OEM_PERIOD},
      {XK_slash, VK_OEM_2},
      {XK_at, VK_OEM_3},
      {XK_grave, VK_OEM_3},
      {XK_bracketleft, VK_OEM_4},
      {XK_bracketright, VK_OEM_6},
      {XK_asciicircum, VK_OEM_7},
      {XK_apostrophe, VK_OEM_7},
      {XK_underscore, VK_OEM_102},
  };
  if (k == XK_backslash) {
    // evdev keycode 97 is the key left of the right Shift (its shifted sign is '_').
    return code == 97 ? VK_OEM_102 : VK_OEM_5;
  }
  for (auto& e : kKeys)
    if (e.sym == k) return e.vk;
  return 0;
}

// The text of a key press as Shift-JIS; false (after a beep) when it has no Shift-JIS form.
bool KeyText(XKeyEvent& ev, XIC ic, KeySym* sym, std::string* sjis) {
  char buf[64];
  Status status = XLookupNone;
  int n = 0;
  if (ic) {
    n = Xutf8LookupString(ic, &ev, buf, sizeof buf - 1, sym, &status);
    if (status == XBufferOverflow) n = 0;
    if (status != XLookupChars && status != XLookupBoth) n = 0;
    if (status != XLookupKeySym && status != XLookupBoth) *sym = NoSymbol;
  } else {
    n = XLookupString(&ev, buf, sizeof buf - 1, sym, nullptr);
    for (int i = 0; i < n; ++i)
      if (static_cast<unsigned char>(buf[i]) >= 0x80) n = 0;  // Latin-1, not UTF-8
  }
  sjis->clear();
  if (n <= 0) return true;
  if (pf::Utf8ToSjis(std::string_view(buf, size_t(n)), *sjis)) return true;
  sjis->clear();
  XBell(display(), 0);
  return false;
}

// On the event thread.
XIC CreateIc(Window w) {
  if (g_style & XIMPreeditPosition) {
    XPoint spot{0, 0};
    XVaNestedList preedit = SpotList(&spot);
    XIC ic = XCreateIC(g_im, XNInputStyle, g_style, XNClientWindow, w, XNFocusWindow, w,
                       XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    if (ic) return ic;
  }
  if (!g_plainStyle) return nullptr;  // the input method composes where it likes
  return XCreateIC(g_im, XNInputStyle, g_plainStyle, XNClientWindow, w, XNFocusWindow, w, nullptr);
}

}  // namespace

void request_ic(Window w) {
  if (!g_im) return;
  on_event_thread([w] {
    XIC ic = CreateIc(w);
    if (ic && !set_ic(w, ic)) XDestroyIC(ic);
  });
}

void destroy_ic(XIC ic) {
  if (ic) on_event_thread([ic] { XDestroyIC(ic); });
}

namespace {

// On the event thread: the spot last noted for the X window given to its input context.
void SetSpot(Window w) {
  XPoint spot;
  XIC ic = ic_of(w);
  if (!ic || !ic_spot(w, &spot)) return;
  XVaNestedList preedit = SpotList(&spot);
  XSetICValues(ic, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
  XFlush(display());
}

}  // namespace

void caret_moved(HWND hwnd, POINT at) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  Window w = xwindow_of(top);
  RECT r;
  if (!w || !GetWindowRect(top, &r) || !ClientToScreen(hwnd, &at)) return;
  XPoint spot{short(at.x - r.left), short(at.y - r.top)};  // in the top-level's X window
  {
    std::lock_guard<std::mutex> l(g_spotLock);
    XPoint& old = g_spots[w];
    if (old.x == spot.x && old.y == spot.y) return;
    old = spot;
  }
  if (g_im && (g_style & XIMPreeditPosition)) on_event_thread([w] { SetSpot(w); });
}

bool ic_spot(Window w, XPoint* spot) {
  std::lock_guard<std::mutex> l(g_spotLock);
  auto it = g_spots.find(w);
  if (it == g_spots.end()) return false;
  *spot = it->second;
  return true;
}

void focus_ic(XIC ic, bool focus) {
  if (!ic) return;
  if (focus)
    XSetICFocus(ic);
  else
    XUnsetICFocus(ic);
}

void init_input() {
  // The input method: a running server's (XMODIFIERS), else the built-in one, which still
  // turns keysyms into UTF-8 text.
  if (!XSupportsLocale()) return;
  XSetLocaleModifiers("");
  g_im = XOpenIM(display(), nullptr, nullptr, nullptr);
  if (!g_im) {
    XSetLocaleModifiers("@im=none");
    g_im = XOpenIM(display(), nullptr, nullptr, nullptr);
  }
  if (!g_im) return;
  XIMStyles* styles = nullptr;
  if (XGetIMValues(g_im, XNQueryInputStyle, &styles, nullptr) || !styles) {
    XCloseIM(g_im);
    g_im = nullptr;
    return;
  }
  // Pre-edit at the caret (over the spot), else drawn by the input method where it likes; no
  // status area.
  const XIMStyle wanted[] = {XIMPreeditPosition | XIMStatusNothing,
                             XIMPreeditNothing | XIMStatusNothing, XIMPreeditNone | XIMStatusNone};
  for (XIMStyle w : wanted) {
    for (unsigned short i = 0; i < styles->count_styles; ++i)
      if (styles->supported_styles[i] == w) {
        if (!g_style) g_style = w;
        if (!g_plainStyle && !(w & XIMPreeditPosition)) g_plainStyle = w;
      }
  }
  XFree(styles);
  if (!g_style) {
    XCloseIM(g_im);
    g_im = nullptr;
  }
}

void handle_input_event(XEvent& ev) {
  switch (ev.type) {
    case MappingNotify:  // keys remapped (as xdotool does to type any character)
      XRefreshKeyboardMapping(&ev.xmapping);
      break;
    case MotionNotify:
      if (hwnd_of(ev.xmotion.window))
        PfInjectMouseMove(ev.xmotion.x_root, ev.xmotion.y_root, layer_time(ev.xmotion.time));
      break;
    case ButtonPress:
    case ButtonRelease: {
      XButtonEvent& b = ev.xbutton;
      if (!hwnd_of(b.window)) break;
      note_button(b);
      DWORD t = layer_time(b.time);
      PfInjectMouseMove(b.x_root, b.y_root, t);
      bool press = ev.type == ButtonPress;
      if (b.button == Button4 || b.button == Button5) {  // one wheel notch each
        if (press) PfInjectMouseWheel(b.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA, t);
      } else if (b.button <= Button3) {
        static const int kButtons[] = {0, VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
        PfInjectMouseButton(kButtons[b.button], press ? TRUE : FALSE, t);
      }
      break;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent& k = ev.xkey;
      if (!hwnd_of(k.window)) break;
      if (ev.type == KeyPress)
        pf::win::ForgetReleasedModifiers(k.state & ShiftMask, k.state & ControlMask,
                                         k.state & Mod1Mask);
      DWORD t = layer_time(k.time);
      BYTE vk = VirtualKey(XLookupKeysym(&k, 0), k.keycode);
      if (ev.type == KeyRelease) {
        if (vk) pf::win::InjectDisplayKey(vk, false, t, std::string());
        break;
      }
      KeySym sym = NoSymbol;
      std::string text;
      KeyText(k, ic_of(k.window), &sym, &text);
      if (!vk && sym != NoSymbol) vk = VirtualKey(sym, k.keycode);
      if (vk) {
        pf::win::InjectDisplayKey(vk, true, t, text);
      } else if (!text.empty()) {  // committed by the input method, or a key without a code
        pf::win::InjectDisplayKey(VK_PROCESSKEY, true, t, text);
        pf::win::InjectDisplayKey(VK_PROCESSKEY, false, t, std::string());
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace pfx
