// The clipboard: the open state, the formats the process owns, and CF_BITMAP / CF_DIB each
// made from the other on demand. It is the desktop session's: closing it after a change
// publishes its formats (pictures as a DIB, palettes left out), and a process whose copy is
// older than the session's reads them back as its own blocks when it next looks.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "gdi/dib_format.h"
#include "session/session_internal.h"
#include "user/backend.h"

namespace {

struct Entry {
  UINT format = 0;
  HANDLE handle = nullptr;
  bool made = false;  // made from the other picture format
};

struct Clipboard {
  std::mutex lock;
  DWORD openThread = 0;  // 0: closed
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  bool noOwner = false;  // emptied while opened without a window
  std::vector<Entry> entries;
  bool changed = false;  // emptied or given data since it was opened
  uint64_t seq = 0;      // the session clipboard's sequence number of these entries
};

Clipboard& Board() {
  static Clipboard* c = new Clipboard;  // outlives every static destructor
  return *c;
}

bool IsGdiFormat(UINT format) { return format == CF_BITMAP || format == CF_PALETTE; }

void Release(const Entry& e) {
  if (IsGdiFormat(e.format))
    DeleteObject(static_cast<HGDIOBJ>(e.handle));
  else
    GlobalFree(e.handle);
}

Entry* Find(Clipboard& c, UINT format) {
  for (Entry& e : c.entries)
    if (e.format == format) return &e;
  return nullptr;
}

// The format the missing one of CF_BITMAP / CF_DIB is made from (0: none can be made).
UINT SourceOf(const Clipboard& c, UINT format) {
  if (format != CF_BITMAP && format != CF_DIB) return 0;
  UINT other = format == CF_BITMAP ? CF_DIB : CF_BITMAP;
  bool has = false, hasOther = false;
  for (const Entry& e : c.entries) {
    has = has || e.format == format;
    hasOther = hasOther || e.format == other;
  }
  return !has && hasOther ? other : 0;
}

// The formats in enumeration order: those put, then those that can be made.
std::vector<UINT> Formats(Clipboard& c) {
  std::vector<UINT> out;
  for (const Entry& e : c.entries)
    if (!e.made) out.push_back(e.format);
  for (const Entry& e : c.entries)
    if (e.made) out.push_back(e.format);
  for (UINT f : {UINT(CF_BITMAP), UINT(CF_DIB)})
    if (SourceOf(c, f)) out.push_back(f);
  return out;
}

// A screen DC with the clipboard's palette (if any) selected and realised; Done() restores it.
struct ScreenDC {
  HDC dc = GetDC(nullptr);
  HPALETTE old = nullptr;
  explicit ScreenDC(HPALETTE pal) {
    if (dc && pal) {
      old = SelectPalette(dc, pal, FALSE);
      RealizePalette(dc);
    }
  }
  ~ScreenDC() {
    if (dc && old) SelectPalette(dc, old, FALSE);
    if (dc) ReleaseDC(nullptr, dc);
  }
};

// A screen-compatible bitmap from a packed DIB block (checked against its size).
HANDLE BitmapFromDib(HGLOBAL dib, HPALETTE pal) {
  const auto* p = static_cast<const BYTE*>(GlobalLock(dib));
  if (p == nullptr) return nullptr;
  HBITMAP bm = nullptr;
  pf::gdi::DibFormat f;
  if (pf::gdi::ReadDib(p, GlobalSize(dib), DIB_RGB_COLORS, pf::gdi::DibPart::kPacked, f)) {
    ScreenDC screen(pal);
    if (screen.dc)
      bm = CreateDIBitmap(screen.dc, reinterpret_cast<const BITMAPINFOHEADER*>(p), CBM_INIT, f.bits,
                          reinterpret_cast<const BITMAPINFO*>(p), DIB_RGB_COLORS);
  }
  GlobalUnlock(dib);
  return bm;
}

// A packed bottom-up BI_RGB DIB of the bitmap at its own depth, in a new moveable block.
HANDLE DibFromBitmap(HBITMAP bm, HPALETTE pal) {
  BITMAP info{};
  if (GetObjectA(bm, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0)
    return nullptr;
  int bpp = info.bmBitsPixel * info.bmPlanes;
  if (!pf::gdi::KnownDepth(bpp)) bpp = 32;
  size_t colours = bpp <= 8 ? size_t(1) << bpp : 0;
  int64_t stride = pf::gdi::DibStride(info.bmWidth, bpp);
  if (!pf::gdi::FitsDibBytes(stride, info.bmHeight)) return nullptr;
  size_t head = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
  size_t image = size_t(stride) * size_t(info.bmHeight);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, head + image);
  auto* p = static_cast<BYTE*>(GlobalLock(block));
  if (p == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  auto* bmi = reinterpret_cast<BITMAPINFO*>(p);
  bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi->bmiHeader.biWidth = info.bmWidth;
  bmi->bmiHeader.biHeight = info.bmHeight;
  bmi->bmiHeader.biPlanes = 1;
  bmi->bmiHeader.biBitCount = WORD(bpp);
  bmi->bmiHeader.biCompression = BI_RGB;
  bmi->bmiHeader.biSizeImage = DWORD(image);
  int rows = 0;
  {
    ScreenDC screen(pal);
    if (screen.dc)
      rows = GetDIBits(screen.dc, bm, 0, UINT(info.bmHeight), p + head, bmi, DIB_RGB_COLORS);
  }
  // GetDIBits may have filled in the header's own idea of the table size: keep it whole.
  bmi->bmiHeader.biClrUsed = 0;
  bmi->bmiHeader.biSizeImage = DWORD(image);
  GlobalUnlock(block);
  if (rows != info.bmHeight) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

bool OpenHere(const Clipboard& c) { return c.openThread == GetCurrentThreadId(); }

// With a display: another program's clipboard is read in when nobody has this one open.
void ImportFromDisplay() {
  const pf::win::Backend* b = pf::win::GetBackend();
  if (!b || !b->clipboard_import) return;
  {
    std::lock_guard<std::mutex> g(Board().lock);
    if (Board().openThread != 0) return;
  }
  b->clipboard_import();
}

thread_local bool t_emptied = false;  // this thread emptied the clipboard since opening it

// The formats as the session keeps them (lock held).
pf::session::ClipboardSnapshot Snapshot(Clipboard& c) {
  pf::session::ClipboardSnapshot snap;
  snap.owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.owner));
  auto add = [&](UINT format, HANDLE block) {
    const void* p = GlobalLock(block);
    if (!p) return;
    snap.formats.emplace_back(format, std::string(static_cast<const char*>(p), GlobalSize(block)));
    GlobalUnlock(block);
  };
  for (const Entry& e : c.entries)
    if (!IsGdiFormat(e.format)) add(e.format, e.handle);
  if (Find(c, CF_BITMAP) && !Find(c, CF_DIB)) {
    Entry* pal = Find(c, CF_PALETTE);
    HANDLE dib = DibFromBitmap(static_cast<HBITMAP>(Find(c, CF_BITMAP)->handle),
                               pal ? static_cast<HPALETTE>(pal->handle) : nullptr);
    if (dib) add(CF_DIB, dib);
    GlobalFree(dib);
  }
  return snap;
}

// Takes the session's clipboard when it is newer than this process's (lock held, closed).
void Import(Clipboard& c) {
  if (c.openThread != 0) return;
  uint64_t seq = pf::session::ClipboardSequence();
  pf::session::ClipboardSnapshot snap;
  if (seq == c.seq || !pf::session::ReadClipboard(&snap)) return;
  std::vector<Entry> fresh;
  for (auto& [format, bytes] : snap.formats) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
      GlobalFree(block);
      continue;
    }
    memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    fresh.push_back(Entry{format, block, false});
  }
  for (const Entry& e : c.entries) Release(e);
  c.entries.swap(fresh);
  c.owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(snap.owner));
  c.seq = seq;
}

}  // namespace

PF_EXTERN_C PF_API BOOL OpenClipboard(HWND hWndNewOwner) try {
  ImportFromDisplay();
  Clipboard& c = Board();
  std::lock_guard<std::mutex> g(c.lock);
  if (c.openThread != 0 && !OpenHere(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Import(c);
  c.openThread = GetCurrentThreadId();
  c.openWindow = hWndNewOwner;
  c.changed = false;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL CloseClipboard(void) try {
  Clipboard& c = Board();
  pf::session::ClipboardSnapshot snap;
  bool changed;
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (!OpenHere(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    changed = c.changed;
    if (changed) snap = Snapshot(c);
  }
  // Published before the clipboard counts as closed: no import can run in between.
  uint64_t seq = changed ? pf::session::PublishClipboard(snap) : 0;
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (seq) c.seq = seq;
    c.openThread = 0;
    c.openWindow = nullptr;
  }
  if (t_emptied) {  // new data: other programs see it (the display's selection)
    t_emptied = false;
    const pf::win::Backend* b = pf::win::GetBackend();
    if (b && b->clipboard_owned) b->clipboard_owned();
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EmptyClipboard(void) try {
  Clipboard& c = Board();
  HWND previous;
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (!OpenHere(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    previous = c.owner;
  }
  // The previous owner is told before its data goes (without the lock: it may read it); an
  // owner in another process is not.
  DWORD pid = 0;
  if (previous && GetWindowThreadProcessId(previous, &pid) && pid == GetCurrentProcessId())
    SendMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
  std::vector<Entry> old;
  {
    std::lock_guard<std::mutex> g(c.lock);
    old.swap(c.entries);
    c.owner = c.openWindow;
    c.noOwner = c.openWindow == nullptr;
    c.changed = true;
  }
  t_emptied = true;
  for (const Entry& e : old) Release(e);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) try {
  Clipboard& c = Board();
  if (hMem == nullptr) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  bool valid = uFormat == CF_BITMAP    ? GetObjectType(hMem) == OBJ_BITMAP
               : uFormat == CF_PALETTE ? GetObjectType(hMem) == OBJ_PAL
                                       : uFormat != 0 && GlobalFlags(hMem) != GMEM_INVALID_HANDLE;
  Entry old;
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (!OpenHere(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    if (c.noOwner) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (!valid) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    c.changed = true;
    Entry* e = Find(c, uFormat);
    if (e && e->handle == hMem) {
      e->made = false;
      return hMem;
    }
    if (e) {
      old = *e;
      *e = Entry{uFormat, hMem, false};
    } else {
      c.entries.push_back(Entry{uFormat, hMem, false});
    }
    // A picture made from the other format no longer matches: it goes.
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
      if (it->made && (uFormat == CF_DIB || uFormat == CF_BITMAP || uFormat == CF_PALETTE)) {
        Entry gone = *it;
        c.entries.erase(it);
        Release(gone);
        break;
      }
  }
  if (old.handle) Release(old);
  return hMem;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HANDLE GetClipboardData(UINT uFormat) try {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenHere(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (Entry* e = Find(c, uFormat)) return e->handle;
  UINT source = SourceOf(c, uFormat);
  if (source == 0) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  Entry* palette = Find(c, CF_PALETTE);
  HPALETTE pal = palette ? static_cast<HPALETTE>(palette->handle) : nullptr;
  HANDLE from = Find(c, source)->handle;
  HANDLE made = uFormat == CF_BITMAP ? BitmapFromDib(from, pal)
                                     : DibFromBitmap(static_cast<HBITMAP>(from), pal);
  if (made == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  c.entries.push_back(Entry{uFormat, made, true});
  return made;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL IsClipboardFormatAvailable(UINT format) try {
  ImportFromDisplay();
  Clipboard& c = Board();
  std::lock_guard<std::mutex> g(c.lock);
  Import(c);
  std::vector<UINT> all = Formats(c);
  return std::find(all.begin(), all.end(), format) != all.end();
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int CountClipboardFormats(void) try {
  ImportFromDisplay();
  Clipboard& c = Board();
  std::lock_guard<std::mutex> g(c.lock);
  Import(c);
  return int(Formats(c).size());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT EnumClipboardFormats(UINT format) try {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenHere(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  std::vector<UINT> all = Formats(c);
  auto it = format == 0 ? all.begin() : std::find(all.begin(), all.end(), format);
  if (format != 0 && it != all.end()) ++it;
  SetLastError(NO_ERROR);
  return it == all.end() ? 0 : *it;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HWND GetClipboardOwner(void) try {
  Clipboard& c = Board();
  HWND owner;
  {
    std::lock_guard<std::mutex> g(c.lock);
    Import(c);
    owner = c.owner;
  }
  return owner && IsWindow(owner) ? owner : nullptr;
}
PF_BOUNDARY(nullptr)
