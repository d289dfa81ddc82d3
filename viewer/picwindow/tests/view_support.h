// Shared pieces of the view control's tests: a host window with a control filling it, the
// picture handed over in memory, captures of the painted control, and a synchronous
// stand-in for the picture store where the library has none registered.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basekit.h"
#include "cryptkit.h"
#include "dib_images.h"
#include "picwindow.h"
#include "picwindow_view.h"
#include "view_dispatch.h"
#include "windows.h"

namespace viewtest {

// ---- Stand-in store (only when no store handlers are registered) -----------------------------
inline LRESULT StandInSaveUndo(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  // Converts the picture into a newly allocated DIB, packs that into one block and compresses it
  // into s->currentStore, which StandInGetDib unpacks again. A null header or pixel pointer
  // returns 0 and leaves the store as it was.
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(wParam);
  auto* bits = reinterpret_cast<BYTE*>(lParam);
  if (!header || !bits) return 0;
  BITMAPINFOHEADER* copy = nullptr;
  BYTE* copyBits = nullptr;
  if (!DIB_Alloc(header, 0, &copy, &copyBits) || !DIB_ConvertBuff(header, bits, copy, copyBits))
    return 0;
  // DIB_Alloc hands out header and pixels as two pointers, while the store takes one run of bytes,
  // so head measures everything in front of the pixels and the rest of length is filled from
  // copyBits.
  int length = DIB_GetAllocLength(copy, 0);
  std::vector<BYTE> packed(static_cast<size_t>(length));
  size_t head = static_cast<size_t>(DIB_GetBitsPtr(copy) - reinterpret_cast<BYTE*>(copy));
  std::memcpy(packed.data(), copy, head);
  std::memcpy(packed.data() + head, copyBits, packed.size() - head);
  DIB_Free(copy, copyBits);
  BYTE* block = packed.data();
  // The memory file reads from packed through block, so packed has to stay alive and unresized
  // until kqFreeFileMem below.
  MemFile* source = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(length));
  // Rewinding and cutting first empties the store, so a shorter compressed picture can't be
  // followed by the tail of a longer one; the second cut ends the file where the compressor
  // stopped.
  kqSetFilePosMem(s->currentStore, 0);
  kqSetEndOfFileMem(s->currentStore);
  int ok = ZLIB_Compress(nullptr, source, s->currentStore, 1);
  kqSetEndOfFileMem(s->currentStore);
  kqFreeFileMem(source);
  return ok == 1;
}

inline LRESULT StandInGetDib(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  auto* pair = reinterpret_cast<DibImage*>(lParam);
  if (!pair) return 0;
  return ViewUnpackDib(s->currentStore, pair);
}

inline LRESULT StandInNothing(ViewControlState*, HWND, UINT, WPARAM, LPARAM) { return 1; }

inline void UseStandInStoreWhereMissing() {
  static const bool once = [] {
    if (!IvFindHandler(IVM_SAVEUNDO))
      IvRegister{{IVM_SAVEUNDO, &StandInSaveUndo},
                 {IVM_GETDIB, &StandInGetDib},
                 {IVM_CLEARUNDO, &StandInNothing},
                 {IVM_FREESTEGOPARAM, &StandInNothing},
                 {IVM_ENDTRACKING, &StandInNothing}};
    return true;
  }();
  (void)once;
}

// ---- Notifications the host receives ----------------------------------------------------------
inline std::vector<UINT> g_notified;

inline LRESULT CALLBACK RecordingHost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The codes pile up in order of arrival for the life of the process; a test that counts them has
  // to clear g_notified first.
  if (message == WM_NOTIFY) g_notified.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// ---- A control in a host window ----------------------------------------------------------------
struct Host {
  HWND frame = nullptr;
  HWND view = nullptr;
  Host(int width, int height, DWORD style = 0, const char* cls = IMAGEVIEW_CLASS) {
    UseStandInStoreWhereMissing();
    static const ATOM hostClass = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = RecordingHost;
      wc.lpszClassName = "ViewTestHost";
      return RegisterClassA(&wc);
    }();
    (void)hostClass;
    frame = CreateWindowExA(0, "ViewTestHost", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                            nullptr, nullptr, nullptr, nullptr);
    view = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, frame,
                           reinterpret_cast<HMENU>(7), nullptr, nullptr);
  }
  ~Host() {
    DestroyWindow(view);
    DestroyWindow(frame);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ViewControlState* State() const { return ViewGetState(view); }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageA(view, message, wParam, lParam);
  }
  // Hands a picture over as an open request (the control copies it).
  void Show(const dibtest::Dib& dib, int angle = 0, int mirror = 0) const {
    // An ASSERT in a helper returns only from the helper, so after a failed open the calling test
    // runs on with the failure recorded.
    ViewImageInfo info{};
    info.size = VIEWIMAGEINFO_SIZE;
    info.angle = angle;
    info.mirror = mirror;
    info.sourceKind = VIEWSOURCE_DIB;
    info.source = dib.header;
    info.sourceBits = dib.bits;
    ASSERT_EQ(Send(IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info)), 1);
  }
  void Open(const std::string& path, int keep = 0) const {
    ViewImageInfo info{};
    info.size = VIEWIMAGEINFO_SIZE;
    info.fileName = const_cast<LPSTR>(path.c_str());
    ASSERT_EQ(Send(IVM_OPENIMAGE, keep, reinterpret_cast<LPARAM>(&info)), 1);
  }
  void SetZoom(LONG x, LONG y) const {
    LONG factors[2] = {x, y};
    Send(IVM_SETZOOM, 0, reinterpret_cast<LPARAM>(factors));
  }
  POINT Scroll() const {
    POINT p{};
    Send(IVM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&p));
    return p;
  }
  // Paints the control and returns its client area as a packed 24-bit bottom-up DIB.
  std::vector<BYTE> Capture() const {
    // UpdateWindow sends WM_PAINT at once for the area just invalidated, so the capture shows the
    // current state rather than an earlier painting. A failed capture gives an empty vector.
    InvalidateRect(view, nullptr, TRUE);
    UpdateWindow(view);
    HGLOBAL block = PfCaptureWindow(view, TRUE);
    std::vector<BYTE> bytes;
    if (!block) return bytes;
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    bytes.assign(p, p + GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return bytes;
  }
};

// A packed DIB's bytes as a BMP file (14-byte file header in front).
inline std::string AsBmpFile(const std::vector<BYTE>& packed) {
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(packed.data());
  // Up to 8 bits there is a colour table of four-byte entries, and biClrUsed 0 means the full
  // count: an 8-bit picture with a 40-byte header has its pixels at 14 + 40 + 256 * 4 = 1078. A
  // 24-bit one starts at 54.
  DWORD table = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : 1u << h->biBitCount) * 4 : 0;
  DWORD offset = 14 + h->biSize + table;
  DWORD size = 14 + static_cast<DWORD>(packed.size());
  std::string file = "BM";
  // Appending field by field gives exactly 14 bytes with no struct padding; the four zero bytes
  // are the two reserved words.
  file.append(reinterpret_cast<const char*>(&size), 4);
  file.append(4, '\0');
  file.append(reinterpret_cast<const char*>(&offset), 4);
  file.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  return file;
}

}  // namespace viewtest
