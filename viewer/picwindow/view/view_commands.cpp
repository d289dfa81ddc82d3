// The view control's commands (WM_COMMAND): open, save, copy, print, turn, mirror, zoom,
// crop, tools, navigation, undo and the watermark commands.
#include <algorithm>
#include <string>
#include <vector>

#include "appcore.h"
#include "palettekit.h"
#include "picwindow_stego.h"
#include "picwindow_store.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "pixops.h"
#include "stego_internal.h"
#include "uikit.h"
#include "view_commands.h"
#include "view_dispatch.h"

namespace {

// Message texts (string resources of view_command_resources.cpp).
constexpr UINT kWriteErrorCaption = 311;  // "書き込みエラー: "
constexpr UINT kNotSaved = 320;           // "ファイルが保存されませんでした。"
constexpr UINT kAskCrop = 330;
constexpr UINT kAskDiscardEdits = 331;
constexpr UINT kAskDiscardWatermark = 333;
constexpr UINT kAskNoNewWatermark = 334;

std::string Text(const ViewControlState& s, UINT id) {
  char buffer[512];
  const int n =
      LoadStringA(s.resourceModule ? s.resourceModule : ViewModule(), id, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? size_t(n) : 0);
}

bool AskYes(HWND hwnd, const std::string& text, const std::string& caption) {
  return kqMessageBox(hwnd, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONEXCLAMATION, nullptr,
                      nullptr) == IDYES;
}

bool HasSelection(const ViewControlState& s) {
  const RECT& r = s.selection;
  return r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0;
}

// Builds the picture when it is not built yet; true when the control shows one.
bool HasPicture(ViewControlState* s, HWND hwnd) {
  if (!s->picture.header) SendMessageA(hwnd, IVM_LOADIMAGE, 0, 0);
  return s->picture.header != nullptr;
}

// The frame's title (at most 300 characters), the caption of the open questions.
std::string FrameTitle(HWND frame) {
  char title[301] = {};
  GetWindowTextA(frame, title, sizeof title);
  return title;
}

// A command notification (0x7100-0x7103) to the notification window, else the parent.
LRESULT NotifyOwner(ViewControlState* s, HWND hwnd, NMHDR* header) {
  header->hwndFrom = s->frameWindow ? s->frameWindow : hwnd;
  HWND target = s->notifyWindow ? s->notifyWindow : GetParent(hwnd);
  return SendMessageA(target, WM_NOTIFY, WPARAM(s->notifyId), reinterpret_cast<LPARAM>(header));
}

// The common dialogs' functions, bound by name; while the library or the function is absent
// the print dialog counts as cancelled and the save options as accepted.
template <class Proc>
Proc CommonDialogsProc(const char* name) {
  HMODULE module = GetModuleHandleA("picdialogs");
  if (!module) module = LoadLibraryA("picdialogs");
  return module ? reinterpret_cast<Proc>(GetProcAddress(module, name)) : nullptr;
}

int GetFileParam(HWND hwnd, int type, FileParam* param) {
  using Proc = int (*)(HWND, int, int, FileParam*);
  Proc proc = CommonDialogsProc<Proc>("kqImage_GetFileParam");
  return proc ? proc(hwnd, type, 0, param) : 1;
}

void SendOpen(HWND hwnd, WPARAM keep, int type, LPSTR name) {
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileType = type;
  info.fileName = name;
  SendMessageA(hwnd, IVM_OPENIMAGE, keep, reinterpret_cast<LPARAM>(&info));
}

// ---- Open ------------------------------------------------------------------------------------
void Open(ViewControlState* s, HWND hwnd) {
  if (s->frameWindow && s->modified &&
      !AskYes(hwnd, Text(*s, kAskDiscardEdits), FrameTitle(s->frameWindow)))
    return;
  std::string folder;
  if (!s->fileName.empty()) {
    char full[MAX_PATH + 1];
    LPSTR part = nullptr;
    const DWORD n = kqGetFullPathName(s->fileName.c_str(), nullptr, sizeof full, full, &part);
    if (n > 0 && n < sizeof full) folder.assign(full, part ? static_cast<size_t>(part - full) : 0);
  }
  LPSTR name = nullptr;
  int type = 0;
  if (kqStego_GetOpenFileNameUI(hwnd, folder.c_str(), 0, &name, &type) != 1) return;
  SendOpen(hwnd, 0, type, name);
  kqFree(name);
}

// ---- Save ------------------------------------------------------------------------------------
// The watermark data a save writes into a JPEG file and how it is hidden.
struct Watermark {
  std::vector<BYTE> payload;
  int method = 0, passwordMode = 0, cipher = 0;
  std::string password;
};

using StegoWriteProc = int (*)(HWND, MemFile*, const DibResolution*, const FileParam*,
                               const BITMAPINFOHEADER*, const BYTE*, WORD, DWORD, DWORD,
                               const BYTE*, WORD, DWORD, const BYTE*, WORD, LPCSTR);
using StegoReadProc = int (*)(HWND, MemFile*, int, int, DibResolution*, FileParam*,
                              BITMAPINFOHEADER**, BYTE**);
using StegoCapacityProc = int (*)(MemFile*, WORD, WORD, WORD, LPCSTR);

// A function of the JPEG library, bound by name.
template <class Proc>
Proc JpegProc(const char* name) {
  HMODULE module = LoadLibraryA("jpegcodec");
  return module ? reinterpret_cast<Proc>(GetProcAddress(module, name)) : nullptr;
}

// Reads the JPEG just written back and compares its hidden data with what was hidden.
bool WatermarkReadsBack(HWND hwnd, MemFile* file, const Watermark& w) {
  return ViewJpegHoldsWatermark(hwnd, file, w.payload.data(), w.payload.size(), w.passwordMode,
                                w.password);
}

// Encodes the picture into memory and replaces the file with it only when all of it was
// written: a failure leaves the file as it was. Above 0 written; 0 the encoder failed; below
// 0 the file could not be replaced (the system error is the last error). A JPEG with a
// watermark is read back: `verified` tells whether its hidden data came back unchanged.
int WriteReplacing(HWND hwnd, const std::string& path, int type, const FileParam& param,
                   const DibImage& picture, const Watermark* watermark, bool* verified) {
  BYTE* block = nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  if (!file) return -1;
  int result;
  if (watermark) {
    auto write = JpegProc<StegoWriteProc>("JPEG_StegoWriteDIB");
    const auto& w = *watermark;
    result = write
                 ? write(hwnd, file, nullptr, &param, picture.header, picture.bits, WORD(w.method),
                         0, DWORD(w.payload.size()), w.payload.data(), WORD(w.passwordMode),
                         DWORD(w.password.size()), reinterpret_cast<const BYTE*>(w.password.data()),
                         WORD(w.cipher), "PQ00.00.03")
                 : 0;
  } else {
    int needed = 0;
    DIB_GetAdjustBitCount(picture.header, picture.bits, &needed);
    result = DIB_WriteFile(hwnd, file, type, needed, nullptr, &param, picture.header, picture.bits);
  }
  const DWORD size = kqGetFileSizeMem(file, nullptr);
  // Through a symbolic link the file it names is replaced (with its mode); the link stays.
  if (result > 0 && !PfReplaceFileContents(path.c_str(), block, size, TRUE)) result = -1;
  const DWORD error = GetLastError();  // the memory file's release clears it
  *verified = result <= 0 || !watermark || WatermarkReadsBack(hwnd, file, *watermark);
  kqFreeFileMem(file);
  kqFree(block);
  SetLastError(error);
  return result;
}

// The box of a failed write: Retry/Cancel with the system error `error` (negative result) or
// "ファイルが保存されませんでした。"; true when the user asked to retry.
bool RetryWrite(ViewControlState* s, HWND hwnd, const std::string& path, int result, DWORD error) {
  if (s->silent) return false;
  const std::string caption = Text(*s, kWriteErrorCaption) + path;
  const UINT type = MB_RETRYCANCEL | MB_ICONEXCLAMATION;
  const int answer = result < 0 ? kqErrorMessageBox(hwnd, error, caption.c_str(), type, nullptr)
                                : kqMessageBox(hwnd, Text(*s, kNotSaved).c_str(), caption.c_str(),
                                               type, nullptr, nullptr);
  return answer == IDRETRY;
}

void NotSaved(ViewControlState* s, HWND hwnd, const std::string& path) {
  kqMessageBox(hwnd, Text(*s, kNotSaved).c_str(), (Text(*s, kWriteErrorCaption) + path).c_str(),
               MB_OK | MB_ICONEXCLAMATION, nullptr, nullptr);
}

// Command 3's questions about the watermark the picture carries; false stops the save.
bool ConfirmWatermarkSave(ViewControlState* s, HWND hwnd) {
  const char* text = nullptr;
  std::string ask;
  if (s->stego.embedded) {
    switch (s->embedResult) {
      case VIEWEMBED_EMPTY:
        text = "空の透かしが埋め込まれてます。\nこのまま保存しますか？";
        break;
      case VIEWEMBED_PARTIAL:
        text =
            "埋め込み領域不足により埋め込まれてない透かし情報があります。\nこのまま保存しますか？";
        break;
      case VIEWEMBED_NOROOM:
        text = "埋め込み領域不足により空の透かしが埋め込まれてます。\nこのまま保存しますか？";
        break;
      default:
        return true;
    }
    ask = text;
  } else {
    ask = Text(*s, kAskNoNewWatermark);
  }
  return AskYes(hwnd, ask, s->fileName);
}

// Before a JPEG is written without the control's own watermark: the file keeps the one the
// shown picture carries. False stops the save (a cancelled password silently, a question
// about unreadable data answered No with the not-saved box); `out` receives the data to
// re-embed, if any.
bool KeepPictureWatermark(ViewControlState* s, HWND hwnd, const std::string& path, Watermark* out,
                          bool* have) {
  *have = false;
  int flags = 0;
  StegoInfo info{};
  IsEmbeddedExInView(hwnd, s->picture.header, s->picture.bits, &info, &flags);
  if ((flags & 2) &&
      !AskYes(hwnd,
              "元の画像に透かしがﾊﾟｽﾜｰﾄﾞ有りで埋め込まれています。\nこの透かしをJPEGﾌｧｲﾙに保存"
              "するには、ﾊﾟｽﾜｰﾄﾞが必要です。\n透かしを保存しますか?",
              s->fileName))
    flags = 0;
  if (!(flags & 1)) return true;
  DWORD value = 0;
  LPSTR password = nullptr;
  if (kqStego_GetPassWordUI(hwnd, 0, s->picture.header, s->picture.bits, &value, &password) != 1)
    return false;
  BYTE* data = nullptr;
  const int got = ExtractInView(hwnd, s->picture.header, s->picture.bits, value, password, &data);
  const char* question = nullptr;
  if (got < 1) {
    question =
        "元の画像の透かしを抽出できませんでした。\n透かしを埋め込まずにJPEGﾌｧｲﾙに保存しますか？";
  } else {
    StegoFileHeader list{};
    const int read = kqStego_GetFileHeader(data, DWORD(got), &list);
    kqStego_FreeFileHeader(&list);
    if (read < 1)
      question =
          "透かしデータが抽出できません。\n錯乱イメージが加工されている可能性があります。\n透かし"
          "を埋め込まずにJPEGﾌｧｲﾙに保存しますか？";
    else if (read == 2)
      question =
          "透かしデータが途中までしか抽出できませんでした。\n透かしを埋め込まずにJPEGﾌｧｲﾙ"
          "に保存しますか？";
  }
  bool go = true;
  if (question) {
    go = AskYes(hwnd, question, s->fileName);
    if (!go) NotSaved(s, hwnd, path);
  } else {
    out->payload.assign(data, data + got);
    out->method = info.method;
    out->passwordMode = info.passwordMode;
    out->cipher = info.cipher;
    if (password) out->password.assign(password, value);
    *have = true;
  }
  kqFree(data);
  kqFree(password);
  return go;
}

// Whether the JPEG container of the plain encoding in `file` (from its start) holds the
// watermark with its method, password mode and cipher; a file the container's reader cannot
// take is left to the write.
bool JpegHolds(MemFile* file, const Watermark& w) {
  auto capacity = JpegProc<StegoCapacityProc>("JPEG_StegoGetCapacity");
  if (!capacity || kqSetFilePosMem(file, 0) != 1) return true;
  const int room =
      capacity(file, WORD(w.method), WORD(w.passwordMode), WORD(w.cipher), "PQ00.00.03");
  return room < 0 || w.payload.size() <= size_t(room);
}

// The first pass of a JPEG saved with a watermark: the shown picture is encoded as the file
// will be and decoded again, and the watermark must fit into what a JPEG reader sees and into
// the file's own container (its coefficients hold less than the decoded picture). The method
// the embedding settles on is kept for the write. False stops the save; `plain` asks for a
// save without the watermark.
bool WatermarkFits(ViewControlState* s, HWND hwnd, const std::string& path, const FileParam& param,
                   Watermark* w, bool* plain) {
  *plain = false;
  const std::string caption = Text(*s, kWriteErrorCaption) + path;
  for (;;) {
    int result = -1;
    DibImage shown{}, decoded{};
    BYTE* block = nullptr;
    MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
    if (file && SendMessageA(hwnd, IVM_GETDIB, 1, reinterpret_cast<LPARAM>(&shown)) &&
        DIB_WriteFile(hwnd, file, IMGTYPE_JPEG, 0, nullptr, &param, shown.header, shown.bits) > 0 &&
        kqSetFilePosMem(file, 0) == 1 &&
        DIB_ReadFile(hwnd, file, IMGTYPE_JPEG, 0, DIBALLOC_FORCE32, nullptr, nullptr,
                     &decoded.header, &decoded.bits) > 0) {
      ViewReportProgress(hwnd, PROGRESS_OP_EMBED, PROGRESS_BEGIN);
      result = kqStego_Embed(&decoded.header, &decoded.bits, w->payload.data(),
                             DWORD(w->payload.size()), w->passwordMode, DWORD(w->password.size()),
                             w->password.c_str(), w->cipher, &w->method, 1);
      ViewReportProgress(hwnd, PROGRESS_OP_EMBED, PROGRESS_END);
      if (result > 0 && !JpegHolds(file, *w)) result = -2;
    }
    const DWORD error = GetLastError();
    ViewFreeDib(&shown);
    ViewFreeDib(&decoded);
    kqFreeFileMem(file);
    kqFree(block);
    if (result > 0) return true;
    if (result == -2) {  // no room
      if (AskYes(hwnd,
                 "埋め込み領域が不足しています。透かしが保存できません。\n透かしを埋め込まずに"
                 "JPEGﾌｧｲﾙに保存しますか？",
                 path)) {
        *plain = true;
        return true;
      }
      NotSaved(s, hwnd, path);
      return false;
    }
    if (s->silent) return false;
    const UINT type = MB_RETRYCANCEL | MB_ICONEXCLAMATION;
    int answer;
    if (result == -3)
      answer = kqMessageBox(hwnd, "保存した透かしにﾊﾟﾘﾃｨｴﾗｰがありました。", caption.c_str(), type,
                            nullptr, nullptr);
    else if (result < 0)
      answer = kqErrorMessageBox(hwnd, error, caption.c_str(), type, nullptr);
    else
      answer =
          kqMessageBox(hwnd, Text(*s, kNotSaved).c_str(), caption.c_str(), type, nullptr, nullptr);
    if (answer != IDRETRY) return false;
  }
}

void Save(ViewControlState* s, HWND hwnd, bool withWatermark) {
  if (!HasPicture(s, hwnd)) return;
  const DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
  if (withWatermark && !(style & IVS_SAVESTYLE) && !ConfirmWatermarkSave(s, hwnd)) return;

  const bool payload = s->payload && s->payloadLength;
  const int depth = s->picture.header->biBitCount;
  int defaultType = s->fileType, bitCount = 0;
  if (withWatermark) {
    if (payload && s->fileType == IMGTYPE_JPEG) defaultType = depth > 8 ? IMGTYPE_PNG : IMGTYPE_GIF;
    if (payload || SendMessageA(hwnd, IVM_GETCOMMANDSTATE, IVCMD_EXTRACT, 0) != 0) bitCount = depth;
  }
  LPSTR chosen = nullptr;
  int type = 0;
  if (kqStego_GetSaveFileNameUI(hwnd, s->nameCopy.c_str(), defaultType, bitCount, 0, &chosen,
                                &type) != 1)
    return;
  const std::string path = chosen ? chosen : "";
  kqFree(chosen);
  if (path.empty()) return;
  if (path.size() > MAX_PATH) {  // a path the file functions cannot take is refused, not cut
    if (!s->silent)
      kqErrorMessageBox(hwnd, ERROR_FILENAME_EXCED_RANGE,
                        (Text(*s, kWriteErrorCaption) + path).c_str(), MB_OK | MB_ICONEXCLAMATION,
                        nullptr);
    return;
  }

  const bool indexed = type == IMGTYPE_GIF && !payload && (depth > 8 || !s->modified);
  Watermark mark;
  bool marked = false;
  if (type == IMGTYPE_JPEG) {
    if (payload) {
      mark.payload.assign(s->payload, s->payload + s->payloadLength);
      mark.method = s->stego.method;
      mark.passwordMode = s->stego.passwordMode;
      mark.cipher = s->stego.cipher;
      if (s->stego.password) mark.password.assign(s->stego.password, s->stego.passwordLength);
      marked = true;
    } else if (!KeepPictureWatermark(s, hwnd, path, &mark, &marked)) {
      return;
    }
  }

  struct {
    NMHDR header;
    FileParam param;
  } init{};
  DIB_InitFileParam(type, &init.param);
  init.header.idFrom = UINT_PTR(type);
  init.header.code = IVN_INITFILEPARAM;
  NotifyOwner(s, hwnd, &init.header);
  FileParam param = init.param;
  if (!GetFileParam(hwnd, type, &param)) return;
  if (marked) {
    bool plain = false;
    if (!WatermarkFits(s, hwnd, path, param, &mark, &plain)) return;
    marked = !plain;
  }

  // The picture to write: with a watermark the shown copy, else the picture (8-bit indexed
  // for a GIF that needs it, its transparent index in the GIF parameters).
  DibImage copy{};
  if (marked && !SendMessageA(hwnd, IVM_GETDIB, 1, reinterpret_cast<LPARAM>(&copy))) {
    NotSaved(s, hwnd, path);
    return;
  }
  if (indexed) {
    DibImage asRead{};
    SendMessageA(hwnd, IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&asRead));
    int transparent = -1;
    DIB_GetIndexImage(s->picture.header, s->picture.bits, asRead.header, asRead.bits, 8,
                      s->foregroundColor, &copy.header, &copy.bits, &transparent);
    ViewFreeDib(&asRead);
    param.gif.transparentIndex = SHORT(transparent);
  }
  const DibImage& picture = copy.header ? copy : s->picture;

  for (;;) {
    const BOOL hidden = BOOL(SendMessageA(hwnd, IVM_HIDESELFRAME, 0, 0));
    ViewReportProgress(hwnd, PROGRESS_OP_WRITE, PROGRESS_BEGIN);
    bool verified = true;
    const int result =
        WriteReplacing(hwnd, path, type, param, picture, marked ? &mark : nullptr, &verified);
    const DWORD error = GetLastError();
    ViewReportProgress(hwnd, PROGRESS_OP_WRITE, PROGRESS_END);
    if (!hidden) {
      SendMessageA(hwnd, IVM_SHOWSELFRAME, 0, 0);
      SendMessageA(hwnd, IVM_ANIMATESELFRAME, 1, 0);
    }
    if (result > 0) {
      if (!verified) {
        kqMessageBox(hwnd,
                     "保存した透かしにﾊﾟﾘﾃｨｴﾗｰがありました。\n保存したﾌｧｲﾙは、正常にﾃﾞｺｰﾄﾞできま"
                     "せん。",
                     (Text(*s, kWriteErrorCaption) + path).c_str(), MB_OK | MB_ICONEXCLAMATION,
                     nullptr, nullptr);
        break;
      }
      std::string name = path;
      SendOpen(hwnd, 1, type, name.data());
      break;
    }
    if (!RetryWrite(s, hwnd, path, result, error)) break;
  }
  ViewFreeDib(&copy);
}

// ---- Copy ------------------------------------------------------------------------------------
// The clipboard picture in shareable global memory (CF_DIB layout): the render as it is, or
// reduced to the display's depth with a colour table of 2^depth entries.
HGLOBAL ClipboardDib(const DibImage& render, int depth) {
  const BITMAPINFOHEADER& h = *render.header;
  const bool reduce = depth < h.biBitCount;
  const int colours = reduce ? 1 << depth : 0;
  const int64_t stride = pixview::RowBytes(reduce ? depth : h.biBitCount, h.biWidth);
  const int64_t size = 40 + 4 * colours + stride * h.biHeight;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, SIZE_T(size));
  auto* block = memory ? static_cast<BYTE*>(GlobalLock(memory)) : nullptr;
  if (!block) {
    if (memory) GlobalFree(memory);
    return nullptr;
  }
  BITMAPINFOHEADER out = h;
  out.biSize = 40;
  out.biCompression = BI_RGB;
  out.biSizeImage = 0;
  out.biClrUsed = out.biClrImportant = 0;
  bool ok = true;
  if (reduce) {
    out.biBitCount = WORD(depth);
    memcpy(block, &out, 40);
    ok = DIB_Quantizer(render.header, render.bits, 4, colours > 256 ? 256 : colours, depth,
                       block + 40, block + 40 + 4 * colours) > 0;
  } else {
    memcpy(block, &out, 40);
    memcpy(block + 40, render.bits, size_t(stride * h.biHeight));
  }
  GlobalUnlock(memory);
  if (!ok) {
    GlobalFree(memory);
    return nullptr;
  }
  return memory;
}

void Copy(ViewControlState* s, HWND hwnd) {
  // Nothing to copy without a picture and a selection: the clipboard is left alone.
  if (!HasPicture(s, hwnd) || !HasSelection(*s)) return;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  const int flags = 0x10 | ((s->options & IVOPT_COPYMODE) ? 1 : 0);
  const auto* render =
      reinterpret_cast<const DibImage*>(SendMessageA(hwnd, IVM_LOCKRENDER, 0, MAKELONG(flags, 24)));
  // The render above has run: the display depth is the current device's.
  HGLOBAL memory = nullptr;
  if (render && render->header && s->displayDepth != 0) {
    const int depth = s->displayDepth >= s->picture.header->biBitCount ? render->header->biBitCount
                                                                       : s->displayDepth;
    memory = ClipboardDib(*render, depth);
  }
  SetCursor(previous);
  SendMessageA(hwnd, IVM_LOCKRENDER, 1, 0);
  if (!memory) return;
  if (!OpenClipboard(hwnd)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
  const BYTE* bits =
      reinterpret_cast<const BYTE*>(dib) + 40 + (dib->biBitCount <= 8 ? 4 << dib->biBitCount : 0);
  if (dib->biBitCount < 24)
    if (HPALETTE palette = GDI_CreatePalette(0, 1 << dib->biBitCount, 4, dib + 1))
      SetClipboardData(CF_PALETTE, palette);
  HDC dc = GetDC(hwnd);
  HBITMAP bitmap =
      CreateDIBitmap(dc, dib, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
  ReleaseDC(hwnd, dc);
  GlobalUnlock(memory);
  if (bitmap) SetClipboardData(CF_BITMAP, bitmap);
  SetClipboardData(CF_DIB, memory);
  CloseClipboard();
}

// ---- Orientation, zoom and selection ---------------------------------------------------------
struct View {
  LONG zw, zh, sx, sy, vw, vh, cx, cy;
};

View ViewOf(const ViewControlState& s) {
  View v{s.zoomedSize.cx, s.zoomedSize.cy, s.scroll.x, s.scroll.y,
         s.visible.cx,    s.visible.cy,    0,          0};
  v.cx = LONG(v.sx + v.vw / 2.0 + 0.5);
  v.cy = LONG(v.sy + v.vh / 2.0 + 0.5);
  return v;
}

void SetUndoState(HWND hwnd, int angle, int mirror, int swap) {
  int state[3] = {angle, mirror, swap};
  SendMessageA(hwnd, IVM_SETUNDOSTATE, 0, reinterpret_cast<LPARAM>(state));
}

void SetScroll(HWND hwnd, LONG x, LONG y) {
  POINT p{x, y};
  SendMessageA(hwnd, IVM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&p));
}

void RepaintParent(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  RedrawWindow(parent ? parent : hwnd, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Turn(ViewControlState* s, HWND hwnd, bool left) {
  const View v = ViewOf(*s);
  const int angle = s->angle + (left ? 90 : -90);
  const LONG x = left ? LONG(v.cy - v.vh / 2.0) : LONG(v.zh - v.cy - v.vh / 2.0);
  const LONG y = left ? LONG(v.zw - v.cx - v.vw / 2.0) : LONG(v.cx - v.vw / 2.0);
  SetUndoState(hwnd, s->angle, s->mirror, 0);
  SendMessageA(hwnd, IVM_SETROTATION, WPARAM(angle), 0);
  SetScroll(hwnd, x, y);
  RepaintParent(hwnd);
}

void Mirror(ViewControlState* s, HWND hwnd, bool horizontal) {
  const View v = ViewOf(*s);
  const bool upright = s->angle % 180 == 0;
  const int bit = horizontal == upright ? 1 : 2;
  SetUndoState(hwnd, s->angle, s->mirror, 0);
  SendMessageA(hwnd, IVM_SETMIRROR, WPARAM(s->mirror ^ bit), 0);
  if (horizontal)
    SetScroll(hwnd, v.zw - v.sx - v.vw, v.sy);
  else
    SetScroll(hwnd, v.sx, v.zh - v.sy - v.vh);
  RepaintParent(hwnd);
}

void ResetOrientation(ViewControlState* s, HWND hwnd) {
  SetUndoState(hwnd, s->angle, s->mirror, 0);
  SendMessageA(hwnd, IVM_SETROTATION, 0, 0);
  SendMessageA(hwnd, IVM_SETMIRROR, 0, 0);
  RepaintParent(hwnd);
}

void Zoom(ViewControlState* s, HWND hwnd, int command) {
  static const LONG kFactors[] = {0x10000, 0x20000, 0x30000, 0x40000, 0x8000, 0x4000, 0x2000};
  const LONG factor = kFactors[command - IVCMD_ZOOM1];
  if (s->zoom.x == factor && s->zoom.y == factor) return;
  const View v = ViewOf(*s);
  const POINT before = s->scroll;
  const POINT oldZoom = s->zoom;
  POINT p{v.cx, v.cy};
  SendMessageA(hwnd, IVM_ZOOMEDTOCLIENT, 1, reinterpret_cast<LPARAM>(&p));
  SendMessageA(hwnd, IVM_CLIENTTOIMAGE, 1, reinterpret_cast<LPARAM>(&p));
  POINT zoom{factor, factor};
  SendMessageA(hwnd, IVM_SETZOOM, 0, reinterpret_cast<LPARAM>(&zoom));
  if (s->zoom.x != oldZoom.x || s->zoom.y != oldZoom.y) {
    SendMessageA(hwnd, IVM_IMAGETOCLIENT, 1, reinterpret_cast<LPARAM>(&p));
    SendMessageA(hwnd, IVM_CLIENTTOZOOMED, 1, reinterpret_cast<LPARAM>(&p));
    SetScroll(hwnd, LONG(p.x - s->visible.cx / 2.0), LONG(p.y - s->visible.cy / 2.0));
  } else {
    SetScroll(hwnd, before.x, before.y);
  }
  RepaintParent(hwnd);
}

// The selection in the unturned, unmirrored picture; false without one.
bool UnturnedSelection(ViewControlState* s, HWND hwnd, RECT* r) {
  if (!SendMessageA(hwnd, IVM_GETSELECTION, 0, reinterpret_cast<LPARAM>(r))) return false;
  int map[4] = {s->mirror, s->angle, 0, 0};
  return SendMessageA(hwnd, IVM_TRANSFORMRECT, reinterpret_cast<WPARAM>(map),
                      reinterpret_cast<LPARAM>(r)) != 0;
}

void Crop(ViewControlState* s, HWND hwnd) {
  RECT r{};
  if (!HasPicture(s, hwnd) ||
      !SendMessageA(hwnd, IVM_GETSELECTION, 0, reinterpret_cast<LPARAM>(&r)))
    return;
  if (!AskYes(hwnd, Text(*s, kAskCrop), s->fileName) || !UnturnedSelection(s, hwnd, &r)) return;
  DibImage whole{}, cut{};
  if (SendMessageA(hwnd, IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&whole)) &&
      DIB_Cut(whole.header, whole.bits, r.left, r.top, r.right - r.left, r.bottom - r.top,
              &cut.header, &cut.bits)) {
    SendMessageA(hwnd, IVM_SETSELECTION, 0, 0);
    ViewReplacePicture(s, hwnd, &cut);
  }
  ViewFreeDib(&whole);
  ViewFreeDib(&cut);
}

void Undo(ViewControlState* s, HWND hwnd) {
  if (!s->undoAvailable) return;
  const int angle = s->undoState[0], mirror = s->undoState[1], swapped = s->undoState[2];
  SetUndoState(hwnd, s->angle, s->mirror, swapped);
  SendMessageA(hwnd, IVM_SETROTATION, WPARAM(angle), 0);
  SendMessageA(hwnd, IVM_SETMIRROR, WPARAM(mirror), 0);
  if (swapped) {
    s->rebuildForced = 1;
    SendMessageA(hwnd, IVM_RENDER, 0, 0);
    s->layoutValid = 0;
    SendMessageA(hwnd, IVM_UPDATE, 0, 0);
  }
}

void Navigate(ViewControlState* s, HWND hwnd, int command) {
  static const UINT kKeys[] = {VK_UP,   VK_DOWN, VK_PRIOR, VK_NEXT,
                               VK_HOME, VK_END,  VK_LEFT,  VK_RIGHT};
  if (GetCapture() == hwnd) return;
  NMHDR header{nullptr, kKeys[command - IVCMD_NAV_UP], IVN_NAVIGATE};
  NotifyOwner(s, hwnd, &header);
}

// ---- Watermark commands ---------------------------------------------------------------------
std::vector<HWND>& Extracting() {
  static std::vector<HWND> windows;  // controls whose extraction runs (UI thread only)
  return windows;
}

void Extract(ViewControlState* s, HWND hwnd) {
  auto& running = Extracting();
  for (HWND w : running)
    if (w == hwnd) return;
  running.push_back(hwnd);
  kqStego_ExtractUI(hwnd, nullptr, s->picture.header, s->picture.bits, 0, 0, 0, 0);
  std::erase(running, hwnd);
}

void Embed(ViewControlState* s, HWND hwnd) {
  DWORD value = 0;
  LPSTR password = nullptr;
  if (kqStego_GetPassWordUI(hwnd, 1, s->picture.header, s->picture.bits, &value, &password) != 1)
    return;
  BYTE* packed = nullptr;
  DWORD length = 0;
  if (s->preparedItems.count > 0) {
    length = kqStego_AddEmbedData(&s->preparedItems, 0, 0, &packed, nullptr);
    if (int(length) <= 0) {
      kqFree(password);
      return;
    }
  }
  ViewSettleStore(s);  // the embedding changes the picture in place
  kqStego_EmbedUI(hwnd, &s->picture.header, &s->picture.bits, value, password, 0, &packed, &length);
  kqFree(packed);
  kqFree(password);
}

// The create dialog edits the list kept for the next embedding; only OK replaces it.
void CreateWatermark(ViewControlState* s, HWND hwnd) {
  LoadLibraryA("controlkit");  // the item list's window class
  CreateDataDialogParam param{sizeof(CreateDataDialogParam)};
  param.view = hwnd;
  param.instance = ViewModule();
  param.header = s->picture.header;
  param.bits = s->picture.bits;
  param.list = s->preparedItems;
  const INT_PTR answer =
      DialogBoxParamA(param.instance, MAKEINTRESOURCEA(IDD_STEGOCREATE), hwnd,
                      CreateWatermarkDataDlgProc, reinterpret_cast<LPARAM>(&param));
  if (answer == IDOK) s->preparedItems = param.list;  // the dialog freed the old list
}

void DiscardWatermark(ViewControlState* s, HWND hwnd) {
  if (!AskYes(hwnd, Text(*s, kAskDiscardWatermark), s->fileName)) return;
  SendMessageA(hwnd, IVM_FREESTEGOPARAM, 0, 0);
  SendMessageA(hwnd, IVM_SETMODIFIED, 0, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT FreePrepared(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) {
  kqStego_FreeFileHeader(&s->preparedItems);
  return 1;
}

void SetStyleBit(HWND hwnd, DWORD bit, bool on) {
  const DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
  SetWindowLongA(hwnd, GWL_STYLE, LONG(on ? style | bit : style & ~bit));
}

void Maximise(HWND hwnd) {
  RECT r{};
  if (HWND parent = GetParent(hwnd)) GetWindowRect(parent, &r);
  MoveWindow(hwnd, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
}

LRESULT OnCommand(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  const int command = LOWORD(wParam);
  switch (command) {
    case IVCMD_OPEN:
      Open(s, hwnd);
      break;
    case IVCMD_SAVE:
    case IVCMD_SAVEWATERMARK:
      Save(s, hwnd, command == IVCMD_SAVEWATERMARK);
      break;
    case IVCMD_TOOL_HAND:
    case IVCMD_TOOL_ZOOM:
    case IVCMD_TOOL_ZOOMIN:
    case IVCMD_TOOL_ZOOMOUT:
      SendMessageA(hwnd, IVM_SETTOOL, WPARAM(command - IVCMD_TOOL_HAND + IVTOOL_HAND), 0);
      break;
    case IVCMD_TOOL_SELECT:
      SendMessageA(hwnd, IVM_SETTOOL, IVTOOL_SELECT, 0);
      break;
    case IVCMD_ROTATELEFT:
    case IVCMD_ROTATERIGHT:
      Turn(s, hwnd, command == IVCMD_ROTATELEFT);
      break;
    case IVCMD_MIRRORHORZ:
    case IVCMD_MIRRORVERT:
      Mirror(s, hwnd, command == IVCMD_MIRRORHORZ);
      break;
    case IVCMD_RESETORIENTATION:
      ResetOrientation(s, hwnd);
      break;
    case IVCMD_PROPERTIES:
      ViewShowProperties(s, hwnd);
      break;
    case IVCMD_SELECTALL:
      if (HasPicture(s, hwnd)) {
        RECT all{0, 0, s->picture.header->biWidth, s->picture.header->biHeight};
        SendMessageA(hwnd, IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&all));
      }
      break;
    case IVCMD_SELECTNONE:
      SendMessageA(hwnd, IVM_SETSELECTION, 0, 0);
      break;
    case IVCMD_COPY:
      Copy(s, hwnd);
      break;
    case IVCMD_PRINT:
      ViewPrint(s, hwnd);
      break;
    case IVCMD_ZOOMFAST:
      SendMessageA(hwnd, IVM_SETOPTIONS, s->options & ~DWORD(IVOPT_SMOOTHZOOM), 0);
      break;
    case IVCMD_ZOOMSMOOTH:
      SendMessageA(hwnd, IVM_SETOPTIONS, s->options | IVOPT_SMOOTHZOOM, 0);
      break;
    case IVCMD_OPTIONS:
      ViewRunOptions(s, hwnd);
      break;
    case IVCMD_MAXIMIZE:
      Maximise(hwnd);
      break;
    case IVCMD_KEEPASPECT:
    case IVCMD_FITTOWINDOW:
      SetStyleBit(hwnd, IVS_STRETCH, command == IVCMD_FITTOWINDOW);
      break;
    case IVCMD_EMBED:
      Embed(s, hwnd);
      break;
    case IVCMD_EXTRACT:
      Extract(s, hwnd);
      break;
    case IVCMD_CREATEWATERMARK:
      CreateWatermark(s, hwnd);
      break;
    case IVCMD_DISCARDEMBED:
      DiscardWatermark(s, hwnd);
      break;
    case IVCMD_CROP:
      Crop(s, hwnd);
      break;
    case IVCMD_RESIZE:
      ViewResize(s, hwnd);
      break;
    case IVCMD_UNDO:
      Undo(s, hwnd);
      break;
    default:
      if (command >= IVCMD_NAV_UP && command <= IVCMD_NAV_RIGHT) Navigate(s, hwnd, command);
      if (command >= IVCMD_ZOOM1 && command <= IVCMD_ZOOMEIGHTH) Zoom(s, hwnd, command);
      break;
  }
  return 0;
}

const IvRegister kViewCommandsHandlers{
    {WM_COMMAND, &OnCommand},
    {IVX_FREEPREPARED, &FreePrepared},
};

}  // namespace

void ViewReplacePicture(ViewControlState* s, HWND hwnd, DibImage* picture) {
  SetUndoState(hwnd, s->angle, s->mirror, 1);
  SendMessageA(hwnd, IVM_SETDIB, 0, reinterpret_cast<LPARAM>(picture));
  SendMessageA(hwnd, IVM_SETMODIFIED, 1, 0);
}

bool ViewJpegHoldsWatermark(HWND hwnd, MemFile* file, const BYTE* payload, size_t length,
                            int passwordMode, const std::string& password) {
  auto read = JpegProc<StegoReadProc>("JPEG_StegoReadDIB");
  DibImage back{};
  if (!read || kqSetFilePosMem(file, 0) != 1 ||
      read(hwnd, file, 0, DIBALLOC_FORCE32, nullptr, nullptr, &back.header, &back.bits) <= 0)
    return false;
  // The reader puts the hidden data back into the 24-bit picture it decodes and hands that out
  // at 32 bits; the engine reads hidden data from the 24-bit form of a picture (the form it
  // hides into), so the check reads the picture at 24 bits again.
  DibImage rgb{};
  const bool ok = DIB_ConvertBitCount1(back.header, back.bits, 24, &rgb.header, &rgb.bits) == 1;
  ViewFreeDib(&back);
  if (!ok) return false;
  const bool withPassword = passwordMode == 1;
  BYTE* data = nullptr;
  const int got = kqStego_Extract(rgb.header, rgb.bits, withPassword ? DWORD(password.size()) : 0,
                                  withPassword ? password.c_str() : nullptr, &data);
  const bool same = got > 0 && size_t(got) == length && std::equal(payload, payload + length, data);
  kqFree(data);
  ViewFreeDib(&rgb);
  return same;
}
