// `kqListBox`: a superclass of the layer's LISTBOX that always keeps strings.
#include "controlkit.h"

namespace {

WNDPROC g_listBoxProc = nullptr;

LRESULT CALLBACK KqListBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The style is set before the message reaches the list box's own procedure, so that procedure
  // already finds LBS_HASSTRINGS in both the creation record and the window.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    cs->style |= LBS_HASSTRINGS;
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(cs->style));
  }
  return CallWindowProcA(g_listBoxProc, hwnd, msg, wp, lp);
}

struct Registration {
  Registration() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // Without a LISTBOX class nothing is registered, and creating a kqListBox window then fails.
    if (!GetClassInfoExA(nullptr, "LISTBOX", &wc)) return;
    g_listBoxProc = wc.lpfnWndProc;
    wc.lpfnWndProc = KqListBoxProc;
    wc.style |= CS_GLOBALCLASS;
    wc.hInstance = nullptr;
    wc.lpszClassName = KQLISTBOX_CLASS;
    RegisterClassExA(&wc);
  }
  ~Registration() { UnregisterClassA(KQLISTBOX_CLASS, nullptr); }
} g_registration;

}  // namespace
