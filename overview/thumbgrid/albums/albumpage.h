// The album page window (class kqImageAlbum): an overview control that shows one spread of the
// album held by its linked view, over the page picture of a mount album. The pieces its source
// files share: the page state, the spread arithmetic and the calls between the files.
#pragma once

#include <atomic>

#include "thumbgrid.h"

namespace albumpage {

// The page state kept in the window's second pointer-sized slot. The page's thread changes it
// (a spread shown, a mount opened); the view's workers read it when the page follows the view
// (AlbumViewProc), without a lock: the page's mutexes are not held there.
struct AlbumPageState {
  std::atomic<INT> spread{0};          // the spread shown, from 0
  std::atomic<INT> pagesPerSpread{0};  // 1 or 2 (0 until a mount is opened)
  std::atomic<INT> rowsPerPage{0};
  std::atomic<INT> columnsPerPage{0};
  INT reserved = -1;
};
constexpr int kStateSlot = sizeof(LONG_PTR);

inline AlbumPageState* StateOf(HWND window) {
  return reinterpret_cast<AlbumPageState*>(GetWindowLongPtrA(window, kStateSlot));
}
inline int ItemsPerPage(const AlbumPageState& s) { return s.rowsPerPage * s.columnsPerPage; }
inline int ItemsPerSpread(const AlbumPageState& s) { return s.pagesPerSpread * ItemsPerPage(s); }

// Spread arithmetic for P items per spread, Q per page and N view items (P and Q above 0).
inline int SpreadCount(int perSpread, int n) { return n / perSpread + 1; }
inline int ItemsOnSpread(int perSpread, int n, int spread) {
  if (static_cast<long long>(perSpread) * (spread + 1) <= n) return perSpread;
  const long long left = n - static_cast<long long>(perSpread) * spread;
  return left > 0 ? static_cast<int>(left) : 0;
}
inline int PagesOn(int perPage, int items) { return (items + perPage - 1) / perPage; }
inline int ItemsOnPage(int perPage, int items, int page) {
  if (page < 0 || page >= PagesOn(perPage, items)) return 0;
  if (static_cast<long long>(perPage) * (page + 1) <= items) return perPage;
  return items - perPage * page;
}

// The item count of the linked view (the window's own without one).
int ViewItemCount(const OverviewControl* c, HWND window);
// Copies the view item of `slot` on the current spread into the album's slot (OVM_SETITEM).
LRESULT CopySlot(OverviewControl* c, const AlbumPageState* s, HWND window, int slot);
// While one lives on the thread, the view's procedure copies no selection change back onto the
// album (the album is pushing its own selection to the view).
class MirrorGuard {
 public:
  MirrorGuard();
  ~MirrorGuard();
  MirrorGuard(const MirrorGuard&) = delete;
  MirrorGuard& operator=(const MirrorGuard&) = delete;
  static bool Active();
};
// OVM_ALBUM_SETSPREAD.
LRESULT SetSpread(OverviewControl* c, AlbumPageState* s, HWND window, int spread, LPARAM flags);
// The view's selection made that of the album's slots: cleared without notification, then
// every selected slot selected in the view (notification with the last one).
void SelectionToView(OverviewControl* c, HWND window);
// The view's selection state of every item of the current spread copied onto the slots.
void SelectionFromView(OverviewControl* c, HWND window);

// OVM_ALBUM_OPEN, OVM_ALBUM_SETZOOM, OVM_PAINTBACKGROUND and IDM_ALBUM_SHOWVIEW.
LRESULT OpenMount(OverviewControl* c, AlbumPageState* s, HWND window, WPARAM w, LPCSTR path);
LRESULT SetZoom(OverviewControl* c, HWND window, DWORD zoom);
LRESULT PaintPage(OverviewControl* c, HWND window, HDC dc);
void ShowView(OverviewControl* c, AlbumPageState* s, HWND window);

// The procedure OVM_ALBUM_SETVIEW installs in the linked view.
LRESULT CALLBACK AlbumViewProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace albumpage

// The class procedure of kqImageAlbum (registered with the library's classes).
LRESULT CALLBACK AlbumClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Frees the zoom cache with every picture in it; the last control of the process is gone.
void ReleaseZoomCache();
