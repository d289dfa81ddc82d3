// Cursors: the standard cursors (drawn here), a module's cursor resources with their hot
// spots, and the cursor's confinement rectangle.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/byteorder.h"
#include "user/backend.h"
#include "user/icons_internal.h"
#include "user/winsys.h"

namespace {

// ---- the standard cursors ---------------------------------------------------------------------

constexpr int kSide = 32;

// A 32 x 32 picture: pixels not painted keep the background.
struct Picture {
  std::vector<uint8_t> mask = std::vector<uint8_t>(kSide * kSide, 1);
  std::vector<uint32_t> colour = std::vector<uint32_t>(kSide * kSide, 0);
  void Set(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
    mask[size_t(y) * kSide + x] = 0;
    colour[size_t(y) * kSide + x] = c;
  }
  // A filled rectangle with a one-pixel white border around it (outside it).
  void Bar(int x0, int y0, int x1, int y1) {
    for (int y = y0 - 1; y <= y1 + 1; ++y)
      for (int x = x0 - 1; x <= x1 + 1; ++x)
        Set(x, y, x < x0 || x > x1 || y < y0 || y > y1 ? 0xFFFFFF : 0);
  }
  // A double-headed arrow through the centre, horizontal or vertical.
  void Arrow(bool vertical) {
    auto put = [&](int along, int across, uint32_t c) {
      vertical ? Set(16 + across, along, c) : Set(along, 16 + across, c);
    };
    for (int t = 4; t <= 28; ++t) {
      int head = std::min(t - 4, 28 - t);  // 0 at the tips
      int half = head < 5 ? head : 1;
      for (int a = -half - 1; a <= half + 1; ++a)
        put(t, a, (a == -half - 1 || a == half + 1 || t == 4 || t == 28) ? 0xFFFFFF : 0);
    }
  }
};

constexpr uintptr_t kFirstId = 32512;
enum Standard { kArrow, kIbeam, kWait, kSizeWE, kSizeNS, kSizeAll, kNo, kHelp, kStandardCount };

// The standard cursor for an IDC_* id, or -1.
int StandardIndex(LPCSTR name) {
  switch (reinterpret_cast<uintptr_t>(name)) {
    case kFirstId:
      return kArrow;
    case kFirstId + 1:
      return kIbeam;
    case kFirstId + 2:
      return kWait;
    case 32644:
      return kSizeWE;
    case 32645:
      return kSizeNS;
    case 32646:
      return kSizeAll;
    case 32648:
      return kNo;
    case 32651:
      return kHelp;
    default:
      return -1;
  }
}

HCURSOR DrawStandard(int which) {
  Picture p;
  POINT hot{16, 16};
  switch (which) {
    case kArrow:  // a black arrow with a white border, the hot spot at its tip
    case kHelp:   // the arrow with a question mark beside it
      hot = {0, 0};
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x <= y / 2 + y / 4 && x < 12; ++x)
          p.Set(x, y, (x == 0 || x == y / 2 + y / 4 || y == 19) ? 0xFFFFFF : 0);
      if (which == kHelp) {
        static const char* const kMark[7] = {".###.", "#...#", "....#", "...#.",
                                             "..#..", ".....", "..#.."};
        for (int y = 0; y < 7; ++y)
          for (int x = 0; x < 5; ++x)
            if (kMark[y][x] == '#')
              for (int k = 0; k < 4; ++k) p.Set(16 + 2 * x + k % 2, 4 + 2 * y + k / 2, 0);
      }
      break;
    case kIbeam:  // a text beam with serifs
      p.Bar(16, 6, 16, 26);
      p.Bar(13, 5, 19, 5);
      p.Bar(13, 27, 19, 27);
      break;
    case kWait:  // an hourglass
      for (int y = 4; y < 28; ++y) {
        int half = y < 16 ? 16 - y : y - 15;  // narrowest in the middle
        for (int x = 16 - half; x < 16 + half; ++x)
          p.Set(x, y, (x == 16 - half || x == 15 + half || y == 4 || y == 27) ? 0 : 0xFFFFFF);
      }
      break;
    case kSizeWE:
    case kSizeNS:
      p.Arrow(which == kSizeNS);
      break;
    case kSizeAll:
      p.Arrow(false);
      p.Arrow(true);
      break;
    default: {  // kNo: a red ring with a bar across
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          double dx = x + 0.5 - 16, dy = y + 0.5 - 16, d2 = dx * dx + dy * dy;
          bool ring = d2 <= 14 * 14 && d2 >= 10 * 10;
          bool bar = d2 < 10 * 10 && std::abs(dx - dy) < 2.5;
          if (ring || bar) p.Set(x, y, 0xFF0000);
        }
      break;
    }
  }
  return pf::icons::FromPixels(kSide, kSide, std::move(p.mask), std::move(p.colour), true, hot,
                               true);
}

HCURSOR StandardCursor(LPCSTR name) {
  int which = StandardIndex(name);
  if (which < 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  static std::once_flag once;
  static HCURSOR standard[kStandardCount];
  std::call_once(once, [] {
    for (int i = 0; i < kStandardCount; ++i) standard[i] = DrawStandard(i);
  });
  return standard[which];
}

// ---- module cursors ---------------------------------------------------------------------------

constexpr size_t kDirHeader = 6;  // reserved, type 2, count
constexpr size_t kDirEntry = 14;  // width, height (twice the picture's), planes, bits, size, id

// The RT_CURSOR id of the directory entry that fits cx x cy best: the closest size, then the
// most colours (one bit with LR_MONOCHROME), then the first. 0 for a bad directory.
UINT PickCursor(const BYTE* dir, size_t size, int cx, int cy, UINT flags) {
  if (dir == nullptr || size < kDirHeader || PfReadLE16(dir) != 0 || PfReadLE16(dir + 2) != 2)
    return 0;
  size_t count = PfReadLE16(dir + 4);
  if (count == 0 || size < kDirHeader + count * kDirEntry) return 0;
  UINT best = 0;
  long long bestSize = 0, bestDepth = 0;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = dir + kDirHeader + i * kDirEntry;
    long long w = PfReadLE16(e), h = PfReadLE16(e + 2) / 2;
    long long sizeScore = std::llabs(w - cx) + std::llabs(h - cy);
    long long depth = (long long)PfReadLE16(e + 4) * PfReadLE16(e + 6);
    long long depthScore = (flags & LR_MONOCHROME) ? std::llabs(depth - 1) : -depth;
    if (best == 0 || sizeScore < bestSize || (sizeScore == bestSize && depthScore < bestDepth)) {
      best = PfReadLE16(e + 12);
      bestSize = sizeScore;
      bestDepth = depthScore;
    }
  }
  return best;
}

std::mutex g_sharedLock;
std::map<std::tuple<uintptr_t, uintptr_t, int, int>, HCURSOR>& Shared() {
  static auto* shared = new std::map<std::tuple<uintptr_t, uintptr_t, int, int>, HCURSOR>;
  return *shared;
}

// A module's RT_GROUP_CURSOR resource at cx x cy (0: the system size with LR_DEFAULTSIZE,
// else the picture's own), shared with LR_SHARED.
HCURSOR ModuleCursor(HINSTANCE module, LPCSTR name, int cx, int cy, UINT flags) {
  HRSRC group = FindResourceA(module, name, RT_GROUP_CURSOR);
  if (group == nullptr) return nullptr;
  const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  size_t dirSize = SizeofResource(module, group);
  int wantX = cx ? cx : GetSystemMetrics(SM_CXCURSOR),
      wantY = cy ? cy : GetSystemMetrics(SM_CYCURSOR);
  UINT id = PickCursor(dir, dirSize, wantX, wantY, flags);
  HRSRC image = id ? FindResourceA(module, MAKEINTRESOURCE(id), RT_CURSOR) : nullptr;
  if (image == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (flags & LR_DEFAULTSIZE) {
    cx = cx ? cx : wantX;
    cy = cy ? cy : wantY;
  }
  bool shared = (flags & LR_SHARED) != 0;
  auto key = std::make_tuple(reinterpret_cast<uintptr_t>(module),
                             reinterpret_cast<uintptr_t>(image), cx, cy);
  std::lock_guard<std::mutex> lock(g_sharedLock);
  if (shared) {
    auto it = Shared().find(key);
    if (it != Shared().end()) return it->second;
  }
  const BYTE* bits = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
  HCURSOR cursor =
      pf::icons::CursorFromResource(bits, SizeofResource(module, image), cx, cy, shared);
  if (cursor == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (shared) Shared()[key] = cursor;
  return cursor;
}

}  // namespace

HANDLE pf::icons::LoadCursorImage(HINSTANCE hInst, LPCSTR name, int cx, int cy, UINT flags) {
  if (name == nullptr || cx < 0 || cy < 0 || cx > 1024 || cy > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (hInst == nullptr) return StandardCursor(name);
  return ModuleCursor(hInst, name, cx, cy, flags);
}

PF_EXTERN_C PF_API HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) try {
  return static_cast<HCURSOR>(
      pf::icons::LoadCursorImage(hInstance, lpCursorName, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL DestroyCursor(HCURSOR hCursor) try { return DestroyIcon(hCursor); }
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ClipCursor(const RECT* lpRect) try {
  using namespace pf::win;
  POINT at;
  bool outside;
  const Backend* b = GetBackend();
  RECT clip;
  {
    Guard g;
    auto& s = Sys();
    s.cursorClipped = lpRect != nullptr;
    if (lpRect == nullptr) {
      g.unlock();
      if (b && b->clip_cursor) b->clip_cursor(nullptr);
      return TRUE;
    }
    // Kept within the screen; an empty rectangle holds the cursor at its corner.
    RECT r = *lpRect;
    const PfScreenInfo& screen = s.screen;
    r.left = std::clamp<LONG>(r.left, 0, screen.width - 1);
    r.top = std::clamp<LONG>(r.top, 0, screen.height - 1);
    r.right = std::clamp<LONG>(r.right, r.left + 1, screen.width);
    r.bottom = std::clamp<LONG>(r.bottom, r.top + 1, screen.height);
    s.cursorClip = r;
    clip = r;
    at = s.cursor;
    outside = !PtInRect(&r, at);
  }
  if (b && b->clip_cursor) b->clip_cursor(&clip);
  if (outside) SetCursorPos(at.x, at.y);  // brought in (PfInjectMouseMove clips)
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetClipCursor(LPRECT lpRect) try {
  if (lpRect == nullptr) return FALSE;
  using namespace pf::win;
  Guard g;
  auto& s = Sys();
  *lpRect = s.cursorClipped ? s.cursorClip : RECT{0, 0, s.screen.width, s.screen.height};
  return TRUE;
}
PF_BOUNDARY(FALSE)
