// Image loading of the view control: open requests, the image information, pictures handed
// over in memory, the lazy read through the progress window and the build of the shown
// picture from the stored one.
#include "dispatch.h"
#include "view.h"

namespace {

bool SameImage(const DibImage& a, const DibImage& b) { return a.header && a.header == b.header; }

// IVM_FREEIMAGE: a picture is freed only when no other field still refers to the same memory;
// references to a freed picture are cleared with it.
LRESULT FreeImage(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  int which = static_cast<short>(LOWORD(wParam));
  if (which == -1 || which == 0) {
    if (SameImage(s->zoomed, s->picture)) s->zoomed = {};
    if (SameImage(s->screen, s->picture)) s->screen = {};
    if (SameImage(s->locked, s->picture)) s->locked = {};
    ViewFreeDib(&s->picture);
    ViewFreeDib(&s->alphaMask);
    s->embedResult = 0;
  }
  if (which == -1 || which == 1) {
    if (SameImage(s->locked, s->zoomed)) s->locked = {};
    bool screenIsOwn = !SameImage(s->screen, s->picture) && !SameImage(s->screen, s->zoomed);
    if (screenIsOwn) ViewFreeDib(&s->screen);
    s->screen = {};
    if (!SameImage(s->zoomed, s->picture)) ViewFreeDib(&s->zoomed);
    s->zoomed = {};
  }
  if (which == -1 || which == 2) {
    if (!SameImage(s->locked, s->picture) && !SameImage(s->locked, s->zoomed))
      ViewFreeDib(&s->locked);
    s->locked = {};
  }
  if (which == -1 || which == 3) {
    ViewFreeDib(&s->overlay);
    s->overlayFile.Close();
    s->overlayFlags = 0;
  }
  return 1;
}

const IvRegister kHandlers{
    {IVM_FREEIMAGE, &FreeImage},
};

}  // namespace
