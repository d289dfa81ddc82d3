// The design and settings dialogs driven through the modal hook as a person would, over a host
// window that answers the frames' API for one thumbnail control (as the folder gallery does):
// design files written and read back (checked by a Python reader of the album format), the
// temporary picture copies, a design file naming a file outside SYS, the thumbnail and
// backing-sheet pages, the settings tree of a folder view, the settings OK without memory and
// the copy/move list following the frames.
#include <commctrl.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "appcore.h"
#include "child_process.h"
#include "design_dialogs.h"
#include "dib_images.h"
#include "formatrouter.h"
#include "message_pump.h"
#include "modal_support.h"
#include "python_oracle.h"
#include "scratch_folder.h"
#include "thumbgrid.h"
#include "uikit.h"
#include "windows.h"

namespace design_dialogs_test {  // one unity batch may hold several test files

namespace {

// Runs `answer` from the modal hook for the first dialog; nested modals (colour, message boxes)
// go to `nested` or end with their default.
struct Hook {
  // Plays the user for the first dialog. It must end that dialog, or the modal call does not
  // return.
  std::function<void(HWND)> answer;
  std::function<void(HWND, int)> nested;
  // Above 0 while answer runs, which is how a modal opened from inside it is told from the first
  // one.
  int depth = 0;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<Hook*>(self);
    // The dialog being answered has opened another modal. Without a nested handler only message
    // boxes are answered, with IDCANCEL, posted so that the box handles it in its own message
    // loop.
    if (h->depth > 0) {
      if (h->nested)
        h->nested(window, kind);
      else if (kind == PF_MODAL_MESSAGEBOX)
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    // Raised before answer runs, because a click in there may open a modal and come back into this
    // function before it returns.
    ++h->depth;
    if (h->answer) h->answer(window);
    --h->depth;
  }
  // The hook keeps a pointer to this object, so it must stay in place until the dialogs have
  // ended. The destructor clears the one global hook, so two of these must not overlap.
  explicit Hook(std::function<void(HWND)> a) : answer(std::move(a)) {
    PfSetModalHook(&Hook::Call, this);
  }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

// The list-box class kqListBox of the dialogs, loaded as the application core loads it.
const HMODULE g_controls = LoadLibraryA("controlkit");

// BM_CLICK toggles an automatic check box or radio button and sends its WM_COMMAND, so the dialog
// sees what a mouse click would give it.
void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

using pftest::DlgItemText;

// Takes a native path, from folder.L, where the suite's functions take the one from folder.S. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file read through the layer (suite path), while the sheet keeps it open.
std::string ReadSuiteFile(const char* path) {
  std::string bytes;
  // Both share flags are given because the sheet's own handle on the file is still open, and a
  // stricter mode could make this open fail.
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(h, buffer, sizeof buffer, &read, nullptr) && read) bytes.append(buffer, read);
  CloseHandle(h);
  return bytes;
}

// The "THV" temporary files of the temporary folder.
std::vector<std::string> TempCopies() {
  // Gives names without the folder. Callers compare the number of files before and after a dialog,
  // so copies left by something else do not disturb the check.
  char folder[MAX_PATH + 1];
  GetTempPathA(sizeof folder, folder);
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((std::string(folder) + "THV*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

// Writes a 24-bit BMP of w x h with a colour ramp through the codec router.
void WriteBmp(const std::string& suitePath, int w, int h, int seed) {
  // Uses ASSERT_NE, so it must return void; a caller goes on even when the file could not be
  // created.
  dibtest::Dib dib(w, h, 24);
  // Rows are padded to four bytes: 90 pixels take 270 bytes and a row of 272, 40 pixels take
  // exactly 120.
  int row = (w * 3 + 3) & ~3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = dib.bits + y * row + x * 3;
      // Bytes are in blue, green, red order. The seed shifts blue and sets red, so pictures made
      // with different seeds differ; values past 255 wrap, which does no harm here.
      p[0] = static_cast<BYTE>(x * 7 + seed);
      p[1] = static_cast<BYTE>(y * 11);
      p[2] = static_cast<BYTE>(seed * 3);
    }
  HANDLE file = CreateFileA(suitePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  MemFile* mem = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  EXPECT_GT(DIB_WriteFile(nullptr, mem, 1, 0, nullptr, nullptr, dib.header, dib.bits), 0);
  kqFreeFileMem(mem);
  CloseHandle(file);
}

// A window answering the frames' API for one control, with its own live design and frames.
struct Host {
  // Stands in for a frame window: it answers the design and window-list messages from its own
  // fields and passes the other suite messages to a real thumbnail control.
  HWND window = nullptr;
  HWND control = nullptr;
  FrameWindowData data{};
  FrameDesign design{};
  std::string install, ini;
  CHAR backName[16] = FRAME_BACKPICTURE_NAME;
  CHAR itemBackName[16] = FRAME_ITEMBACKPICTURE_NAME;
  // The count and the list are handed out by address, in both data and design, so a test that
  // changes them during a dialog is seen at once.
  INT frameCount = 0;
  HWND* frameList = nullptr;
  // Counts SDM_SETDESIGN with a nonzero wParam only. Tests use it to show that Cancel writes
  // nothing and that OK writes once.
  int designWrites = 0;
  LRESULT enumAnswer = -1;  // SDM_ENUMWINDOWS without a list: -1 answers the frame count

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* h = reinterpret_cast<Host*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // The pointer is still null while the window is being created, so those messages go to the
    // default procedure, as does everything outside 0x6E00..0x6FFF.
    if (!h || message < 0x6E00 || message > 0x6FFF)
      return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
      case SDM_GETDESIGN: {
        auto* out = reinterpret_cast<FrameDesign*>(lParam);
        // A record without the right size is refused and left as it was, so a caller must fill in
        // size before asking.
        if (!out || out->size != FRAMEDESIGN_SIZE) return 0;
        *out = h->design;
        return 1;
      }
      case SDM_SETDESIGN: {
        auto* in = reinterpret_cast<const FrameDesign*>(lParam);
        if (!in || in->size != FRAMEDESIGN_SIZE) return 0;
        // Stops at FRAMEDESIGN_TAIL_OFFSET, so the host keeps its own values in the tail of the
        // record whatever the dialog sends.
        memcpy(&h->design, in, FRAMEDESIGN_TAIL_OFFSET);
        if (wParam) ++h->designWrites;
        return 1;
      }
      case SDM_GETWINDOWDATA:
        return reinterpret_cast<LRESULT>(&h->data);
      case SDM_GETDESIGNDATA:
        return reinterpret_cast<LRESULT>(&h->design);
      case SDM_ENUMWINDOWS:
        // A call without a list asks for the count and a second one fetches the windows.
        // enumAnswer replaces only the count, which lets a test claim more frames than there are.
        if (!lParam) return h->enumAnswer >= 0 ? h->enumAnswer : h->frameCount;
        memcpy(reinterpret_cast<HWND*>(lParam), h->frameList, h->frameCount * sizeof(HWND));
        return h->frameCount;
    }
    // Messages such as OVM_GETDESIGN reach the control this way, so a dialog can send them to its
    // owner without knowing the control.
    return kqSendMsg(h->control, message, wParam, lParam);
  }

  // Builds the SYS folder, the window, the control and a complete design. The folder must outlive
  // the host, since the design's paths point into it.
  Host(const pftest::ScratchFolder& folder, DWORD controlStyle = 0, const char* title = "host") {
    // A class name can be registered only once in a process, and many hosts are created, so a
    // static initialiser does it for the first.
    static ATOM atom = [] {
      WNDCLASSA c{};
      c.lpfnWndProc = &Host::Proc;
      c.lpszClassName = "DesignTestHost";
      return RegisterClassA(&c);
    }();
    (void)atom;
    install = folder.S("");
    ini = install + FRAME_INI_NAME;
    CreateDirectoryA((install + "SYS").c_str(), nullptr);
    // The picture that SplashFile names below; the version dialog tests expect to see this very
    // path.
    WriteBmp(install + "SYS\\splashkit", 64, 48, 9);
    window = CreateWindowExA(0, "DesignTestHost", title, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                             nullptr, nullptr, nullptr, nullptr);
    // From here on Proc answers the suite's messages. The control is created afterwards, so
    // whatever it sends its parent already finds the host.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD | WS_VISIBLE | controlStyle, 0, 0,
                              600, 400, window, reinterpret_cast<HMENU>(2), nullptr, nullptr);
    kqSendMsg(control, OVM_SETERRORMODE, 1, 0);
    data.kind = 0x10000100;
    data.control = control;
    data.resources = albumwindow::Module();
    data.frameCount = &frameCount;
    data.frameList = &frameList;
    design.size = FRAMEDESIGN_SIZE;
    design.albumType = 900;
    // 262 is 0x106, so bits 0x1 and 0x10 start clear; tests that need another starting point
    // change them before ApplyLook.
    design.Style = 262;
    // 17 is 0x11: the low digit 1 selects the check by name and the 0x10 bit is kept apart from
    // it.
    design.DupCheck = 17;
    design.typeCount = kqImage_GetImageTypeListEx(0, 30, design.types);
    snprintf(design.ImagePath, sizeof design.ImagePath, "%sIMAGE\\", install.c_str());
    snprintf(design.ItemImagePath, sizeof design.ItemImagePath, "%sITEMIMAGE\\", install.c_str());
    snprintf(design.DesignPath, sizeof design.DesignPath, "%sDESIGN\\", install.c_str());
    snprintf(design.sysFolder, sizeof design.sysFolder, "%sSYS\\", install.c_str());
    strcpy(design.SplashFile, "splashkit");
    design.DblClkCmd = 1024;
    // 65536 is 0x10000, whose low word 0 stands for the first choice of the footer and hint
    // buttons.
    design.FooterType = design.HintType = 65536;
    design.MaxDIB = 1000;
    design.MoviePos = 196608;
    // The size is set first, as the record is to be filled by the control on the next line.
    design.design.size = OVERVIEWDESIGN_SIZE;
    kqSendMsg(control, OVM_GETDESIGN, 0, (LPARAM)&design.design);
    // The ini defaults of the look: the small horizontal film of Style 262.
    design.design.frameKind = 1;
    design.design.frameWidth = 78;
    design.design.frameHeight = 98;
    // The picture area is 75 - 3 = 72 wide and 85 - 13 = 72 high, matching the thumbnail size set
    // below. Change one and the other must follow.
    design.design.frameImageRect = {3, 13, 75, 85};
    design.design.thumbWidth = design.design.thumbHeight = 72;
    // These pointers lead into the host's own strings, so a host must not be copied and the
    // strings must not be reassigned while a dialog runs.
    design.installFolder = install.data();
    design.iniFile = ini.data();
    design.backPictureName = backName;
    design.itemBackPictureName = itemBackName;
    design.frameCount = &frameCount;
    design.frameList = &frameList;
  }
  // Destroying the window takes the child control with it. The list is freed here, so a test must
  // allocate it with kqAlloc and must not free it as well.
  ~Host() {
    DestroyWindow(window);
    kqFree(frameList);
  }
  // The control takes the design's look (as a frame does at creation).
  void ApplyLook() { kqSendMsg(control, OVM_SETDESIGN, 0, (LPARAM)&design.design); }
};

// Only the sizes, the owner and the album type are filled in; the sheet gets the live design from
// the owner. Tests read p.design afterwards to see the edits, even after Cancel.
DesignDialogParam NewParam(Host& host) {
  DesignDialogParam p{};
  p.size = DESIGNDIALOGPARAM_SIZE;
  p.owner = host.window;
  p.design.size = FRAMEDESIGN_SIZE;
  p.design.albumType = 900;
  return p;
}

// Returns only once the dialog has ended, so a Hook that ends it must be in place before the call.
INT_PTR RunDialog(int id, DLGPROC proc, DesignDialogParam* p) {
  return DialogBoxParamA(albumwindow::Module(), MAKEINTRESOURCE(id), p->owner, proc, (LPARAM)p);
}

// Null when the sheet does not answer for that kind. Two kinds may give the same window.
HWND Page(HWND sheet, int kind) {
  HWND page = nullptr;
  kqSendMessage(sheet, DSM_GETPAGE, kind, (LPARAM)&page);
  return page;
}

// CB_SETCURSEL sends no notification, so the CBN_SELCHANGE that a person's choice would cause is
// sent by hand.
void Choose(HWND dialog, int combo, int index) {
  SendDlgItemMessageA(dialog, combo, CB_SETCURSEL, index, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE),
               (LPARAM)GetDlgItem(dialog, combo));
}

// Makes a design file through an overview control: the given look, a back picture read from
// `backFile` and recorded under `backName`, a frame picture file.
void SaveAlbum(const std::string& target, const OverviewDesign& look, const std::string& backName,
               const std::string& backFile, const std::string& frameFile, int filter) {
  // A throwaway control of its own does the writing, which keeps the host's control and design out
  // of the file.
  HWND view = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  kqSendMsg(view, OVM_SETERRORMODE, 1, 0);
  kqSendMsg(view, OVM_SETDESIGN, 0, (LPARAM)&look);
  if (!frameFile.empty()) {
    // The name length counts the closing zero, hence size() + 1. Cell size and picture area come
    // from the look so that the file agrees with itself.
    FramePicture frame = {FRAMEPICTURE_SIZE,
                          0,
                          static_cast<INT>(frameFile.size() + 1),
                          const_cast<LPSTR>(frameFile.c_str()),
                          look.frameWidth,
                          look.frameHeight,
                          look.frameImageRect};
    kqSendMsg(view, OVM_SETFRAMEPICTURE, 0, (LPARAM)&frame);
  }
  kqSendMsg(view, OVM_SETFILTER, filter, 0);
  // The name recorded in the album and the file the pixels are read from are separate arguments,
  // which lets a test record a name that points elsewhere.
  kqSendMsg(view, OVM_SETBACKPICTURE, (WPARAM)backName.c_str(), (LPARAM)backFile.c_str());
  kqSendMsg(view, OVM_LOADFRAMEPICTURE, 0, 0);
  EXPECT_GT(kqSendMsg(view, OVM_SAVEALBUM, 0, (LPARAM)target.c_str()), 0);
  DestroyWindow(view);
}

// A Python reader of the album header and its name blocks (the album file format).
const char* const kAlbumReader = R"(
import struct
def answer(data):
    i = lambda o: struct.unpack_from('<i', data, o)[0]
    u = lambda o: struct.unpack_from('<I', data, o)[0]
    assert data[:6] == b'ALBHDR'
    lengths = [u(52), u(60), u(68), u(100), u(172) * 4, struct.unpack_from('<H', data, 254)[0]]
    pos, blocks = 300, []
    for n in lengths:
        blocks.append(data[pos:pos + n]); pos += n
    back = blocks[2].split(b'\0')[0].decode('cp932')
    frame = 'builtin' if i(104) == -1 else blocks[3].split(b'\0')[0].decode('cp932')
    values = [u(44) & 0xFFFF, u(48) & 0xFFFF] + [i(o) for o in range(76, 92, 4)]
    values += [i(o) for o in range(112, 168, 4)] + [u(o) for o in range(180, 204, 4)]
    values += [u(220), u(260), u(20) > 0, u(28) > 0]
    return (back + '|' + frame + '|' + ' '.join(str(int(v)) for v in values)).encode('cp932')
)";

// Pixels of a picture file in Pillow, as RGB bytes.
const char* const kPixels = R"(
from PIL import Image
import io
def answer(data):
    return Image.open(io.BytesIO(data)).convert('RGB').tobytes()
)";

// The values are nearly all different, so two fields swapped on the way to the file or back show
// up. The picture area is 85 - 5 = 80 by 87 - 7 = 80, the thumbnail size.
OverviewDesign SampleLook() {
  OverviewDesign look{};
  look.size = OVERVIEWDESIGN_SIZE;
  look.viewFlags = 0x26010;
  look.cellsPerLine = 5;
  look.frameKind = 2;
  look.frameWidth = 90;
  look.frameHeight = 110;
  look.frameImageRect = {5, 7, 85, 87};
  look.thumbWidth = 80;
  look.thumbHeight = 80;
  look.gapX = 6;
  look.gapY = 9;
  look.margins = {11, 12, 13, 14};
  look.imageAreaColor = 0x123456;
  look.cellColor = 0x654321;
  look.attachedColor = 0x0000FF;
  look.selFrameColor = 0x00FF00;
  look.selFrameWidth = 3;
  look.backColor = 0xABCDEF;
  return look;
}

TEST(DesignSheets, SavedDesignFileReadsBackAndTheCopiesHoldTheControlsPictures) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  WriteBmp(folder.S("back.bmp"), 40, 30, 1);
  WriteBmp(folder.S("frame.bmp"), 90, 110, 2);
  host.design.design = SampleLook();
  // Kind 0 goes with a frame picture read from a file, so the sample's kind 2 is replaced before
  // the file name is set.
  host.design.design.frameKind = 0;
  strcpy(host.design.design.frameFile, folder.S("frame.bmp").c_str());
  strcpy(host.design.design.backPictureFile, folder.S("back.bmp").c_str());
  host.design.Filter = 4;
  host.ApplyLook();
  kqSendMsg(host.control, OVM_SETBACKPICTURE, 0, (LPARAM)folder.S("back.bmp").c_str());
  kqSendMsg(host.control, OVM_SETFILTER, 4, 0);
  kqSendMsg(host.control, OVM_LOADFRAMEPICTURE, 0, 0);
  // Taken before the sheet opens and compared after it closes, which shows that the sheet removes
  // the copies it makes.
  size_t before = TempCopies().size();
  std::string backCopy, frameCopy;
  LRESULT saved = 0;
  DesignDialogParam p = NewParam(host);
  Hook hook([&](HWND sheet) {
    char* back = nullptr;
    char* frame = nullptr;
    // The sheet hands out pointers to its own names, so they are turned into strings at once.
    kqSendMessage(sheet, DSM_GETPICTURENAMES, (WPARAM)&back, (LPARAM)&frame);
    std::string b = back, f = frame;
    EXPECT_NE(b.find("THV"), std::string::npos) << b;
    EXPECT_NE(f.find("THV"), std::string::npos) << f;
    // The copies have to be read here, while the sheet is open; they are gone once it has closed.
    backCopy = ReadSuiteFile(back);
    frameCopy = ReadSuiteFile(frame);
    // Nothing has been edited yet, and OK is enabled only by a difference from the live design.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDOK)));
    // Saving is independent of OK: the file is written although the sheet is then cancelled.
    saved = kqSendMessage(sheet, DSM_SAVEDESIGNFILE, (WPARAM)folder.S("saved.alf").c_str(), 0);
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(RunDialog(IDD_CURRENTDESIGN, kqImageOverViewSDI_CurrentDesignDlg, &p), IDCANCEL);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(TempCopies().size(), before) << "the sheet left a THV file";

  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(kAlbumReader, {ReadAll(folder.L("saved.alf"))}, &answers))
    GTEST_SKIP() << "python3 not available";
  ASSERT_TRUE(answers[0].has_value());
  // back | frame | style, item style, margins, image size, cell size, rectangle, gaps, source,
  // lines, focus, colours, width, blit, filter, pictures present.
  std::string expected = folder.S("back.bmp") + "|" + folder.S("frame.bmp") + "|";
  // The recorded names must be the original files, not the THV copies the sheet works on.
  EXPECT_EQ(answers[0]->substr(0, expected.size()), expected) << *answers[0];
  // In order: margins 11 to 14, image size 80 80, cell 90 110, picture area 5 7 85 87, gaps 6 9.
  EXPECT_NE(answers[0]->find(" 11 12 13 14 80 80 90 110 5 7 85 87 6 9 "), std::string::npos)
      << *answers[0];
  // The colours in decimal: 0x123456 is 1193046, 0x654321 is 6636321 and 0xABCDEF is 11259375.
  // Then come 255, 65280, the width 3, a 0, the filter 4, and two ones for the pictures present.
  EXPECT_NE(answers[0]->find(" 1193046 6636321 11259375 255 65280 3 0 4 1 1"), std::string::npos)
      << *answers[0];

  if (!suitetest::PythonTable(
          kPixels,
          {backCopy, ReadAll(folder.L("back.bmp")), frameCopy, ReadAll(folder.L("frame.bmp"))},
          &answers))
    GTEST_SKIP() << "Pillow not available";
  // An entry without a value means that the picture could not be decoded, so all four are checked
  // before they are dereferenced.
  ASSERT_TRUE(answers[0] && answers[1] && answers[2] && answers[3]);
  // Decoded pixels are compared, not file bytes, so a copy may have a different header and still
  // pass.
  EXPECT_EQ(*answers[0], *answers[1]);
  EXPECT_EQ(*answers[2], *answers[3]);
}

TEST(DesignSheets, LoadingADesignFileTakesItsLookAndPictures) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  host.ApplyLook();
  WriteBmp(folder.S("back.bmp"), 40, 30, 3);
  OverviewDesign look = SampleLook();
  // A built-in frame goes into the first file and a frame picture file into the second, so loading
  // them in turn shows the fields changing in both directions.
  look.frameKind = 1;
  SaveAlbum(folder.S("design.alf"), look, "", folder.S("back.bmp"), "", 13);
  WriteBmp(folder.S("frame.bmp"), 90, 110, 4);
  OverviewDesign framed = SampleLook();
  SaveAlbum(folder.S("framed.alf"), framed, "", "", folder.S("frame.bmp"), 0);

  DesignDialogParam p = NewParam(host);
  // Each starts at the opposite of the expected answer, so a message that was never answered fails
  // the test.
  LRESULT loaded = 0, refused = 1;
  FrameDesign after{}, framedAfter{};
  bool okEnabled = false;
  Hook hook([&](HWND sheet) {
    loaded = kqSendMessage(sheet, DSM_LOADDESIGNFILE, (WPARAM)folder.S("design.alf").c_str(), 0);
    // Copied at once, because the loads that follow write into the same design.
    after = p.design;
    okEnabled = IsWindowEnabled(GetDlgItem(sheet, IDOK));
    // A failed load in between; framed.alf must still load afterwards.
    refused = kqSendMessage(sheet, DSM_LOADDESIGNFILE, (WPARAM)folder.S("missing.alf").c_str(), 0);
    kqSendMessage(sheet, DSM_LOADDESIGNFILE, (WPARAM)folder.S("framed.alf").c_str(), 0);
    framedAfter = p.design;
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(RunDialog(IDD_NEWDESIGN, kqImageOverViewSDI_InitDesignDlg, &p), IDCANCEL);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(okEnabled);
  const OverviewDesign& d = after.design;
  EXPECT_EQ(d.frameKind, 1);
  EXPECT_STREQ(d.frameFile, "");
  EXPECT_EQ(d.margins.left, 11);
  EXPECT_EQ(d.margins.bottom, 14);
  EXPECT_EQ(d.gapY, 9);
  EXPECT_EQ(d.imageAreaColor, 0x123456u);
  EXPECT_EQ(d.backColor, 0xABCDEFu);
  EXPECT_EQ(d.selFrameWidth, 3u);
  EXPECT_EQ(after.Filter, 13);
  // Only the low word is compared: the file was saved with 0x26010, which leaves 0x6010.
  EXPECT_EQ(d.viewFlags & 0xFFFF, 0x6010u);
  EXPECT_STREQ(d.backPictureFile, folder.S("back.bmp").c_str());
  // A design without a back picture empties the name; a frame picture file is kind 0.
  EXPECT_STREQ(framedAfter.design.backPictureFile, "");
  // SampleLook asks for kind 2, but the file was saved with a frame picture, and that decides the
  // kind.
  EXPECT_EQ(framedAfter.design.frameKind, 0);
  EXPECT_STREQ(framedAfter.design.frameFile, folder.S("frame.bmp").c_str());
  EXPECT_EQ(framedAfter.design.frameWidth, 90);
  EXPECT_EQ(framedAfter.design.frameHeight, 110);
  EXPECT_EQ(framedAfter.design.frameImageRect.right, 85);
}

// A sender (through the dialog manager, not a direct call of the procedure) gets the sheets'
// answers: 1 for a design file written or loaded, 0 for one that cannot be read.
TEST(DesignSheets, ASenderGetsTheLoadAndSaveAnswers) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  host.ApplyLook();
  struct {
    int id;
    DLGPROC proc;
  } sheets[] = {{IDD_NEWDESIGN, kqImageOverViewSDI_InitDesignDlg},
                {IDD_CURRENTDESIGN, kqImageOverViewSDI_CurrentDesignDlg}};
  for (const auto& sheet : sheets) {
    // Each sheet writes a file of its own, so the second one cannot pass by loading what the first
    // one saved.
    const std::string name = folder.S("sent" + std::to_string(sheet.id) + ".alf");
    DesignDialogParam p = NewParam(host);
    // -1 is neither answer, so an unanswered message is told from both success and refusal.
    LRESULT saved = -1, loaded = -1, refused = -1;
    Hook hook([&](HWND dialog) {
      // What a dialog procedure returns only says whether it handled the message. The sender gets
      // the value stored in DWLP_MSGRESULT, so this path can fail where a direct call succeeds.
      saved = SendMessageA(dialog, DSM_SAVEDESIGNFILE, (WPARAM)name.c_str(), 0);
      loaded = SendMessageA(dialog, DSM_LOADDESIGNFILE, (WPARAM)name.c_str(), 0);
      refused =
          SendMessageA(dialog, DSM_LOADDESIGNFILE, (WPARAM)folder.S("missing.alf").c_str(), 0);
      Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunDialog(sheet.id, sheet.proc, &p), IDCANCEL);
    EXPECT_EQ(saved, 1) << sheet.id;
    EXPECT_EQ(loaded, 1) << sheet.id;
    EXPECT_EQ(refused, 0) << sheet.id;
  }
}

// Splices a back picture name of `length` bytes into a saved album (moving what follows).
std::string WithLongBackName(const std::string& album, size_t length) {
  // Reads from the untouched album while put writes to the copy, so every shift starts from the
  // original value.
  auto get = [&](size_t o) { return *reinterpret_cast<const uint32_t*>(album.data() + o); };
  std::string out = album;
  uint32_t old = get(68);
  // The name blocks follow the 300-byte header. The lengths at 52 and 60 belong to the two blocks
  // in front of the back picture's name.
  uint32_t offset = 300 + get(52) + get(60);
  std::string name(length, 'n');
  name += '\0';
  out.replace(offset, old, name);
  // How far everything behind the name moves: a 260-character name takes 261 bytes, so an old
  // block of 31 bytes gives 230. It is signed because the new name may be shorter.
  int32_t delta = static_cast<int32_t>(name.size()) - static_cast<int32_t>(old);
  auto put = [&](size_t o, uint32_t v) { memcpy(&out[o], &v, 4); };
  put(68, static_cast<uint32_t>(name.size()));
  // These header fields hold positions behind the name and move with it. A zero marks an absent
  // part and must stay zero.
  for (size_t o : {16, 24, 32, 264})
    if (get(o)) put(o, get(o) + delta);
  if (get(268)) put(268, get(268) + delta);
  return out;
}

TEST(DesignSheets, ADesignFileNamingAFileOutsideSysLeavesThatFileAlone) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  host.ApplyLook();
  // Stands for a user's own file. The crafted design records its path as the back picture's name,
  // and its content must survive both sheets.
  WriteAll(folder.L("victim.jpg"), "precious");
  WriteBmp(folder.S("back.bmp"), 40, 30, 5);
  SaveAlbum(folder.S("crafted.alf"), SampleLook(), folder.S("victim.jpg"), folder.S("back.bmp"), "",
            0);
  // 260 characters and the closing zero make 261 bytes, one more than a MAX_PATH buffer holds.
  WriteAll(folder.L("long.alf"), WithLongBackName(ReadAll(folder.L("crafted.alf")), 260));

  // The new-album sheet: the embedded picture becomes SYS\OVBKGND.BMP.
  DesignDialogParam p = NewParam(host);
  LRESULT longName = 1;
  Hook hook([&](HWND sheet) {
    // The whole record is compared byte by byte, so a load that is refused halfway through would
    // be noticed.
    FrameDesign before = p.design;
    longName = kqSendMessage(sheet, DSM_LOADDESIGNFILE, (WPARAM)folder.S("long.alf").c_str(), 0);
    EXPECT_EQ(memcmp(&before, &p.design, sizeof before), 0) << "a refused file changed the design";
    EXPECT_EQ(kqSendMessage(sheet, DSM_LOADDESIGNFILE, (WPARAM)folder.S("crafted.alf").c_str(), 0),
              1);
    // OK is what puts the embedded picture on disk, so Cancel would not test anything here.
    Click(sheet, IDOK);
  });
  EXPECT_EQ(RunDialog(IDD_NEWDESIGN, kqImageOverViewSDI_InitDesignDlg, &p), IDOK);
  EXPECT_EQ(longName, 0);
  EXPECT_TRUE(ReadAll(folder.L("victim.jpg")) == "precious") << "the victim was overwritten";
  // The live design must name the copy in SYS, not the path recorded in the file.
  EXPECT_STREQ(host.design.design.backPictureFile, folder.S("SYS\\OVBKGND.BMP").c_str());
  EXPECT_EQ(host.designWrites, 1);
  std::vector<std::optional<std::string>> answers;
  // An if instead of a skip: the second half of the test does not need Python and should still
  // run.
  if (suitetest::PythonTable(kPixels,
                             {ReadAll(folder.L("SYS/OVBKGND.BMP")), ReadAll(folder.L("back.bmp"))},
                             &answers)) {
    ASSERT_TRUE(answers[0] && answers[1]);
    EXPECT_EQ(*answers[0], *answers[1]);
  }

  // The window sheet: the design keeps the recorded name; nothing is copied over it.
  DesignDialogParam q = NewParam(host);
  // The same hook serves the second dialog; only its answer is replaced, as a second Hook would
  // clear this one.
  hook.answer = [&](HWND sheet) {
    EXPECT_EQ(kqSendMessage(sheet, DSM_LOADDESIGNFILE, (WPARAM)folder.S("crafted.alf").c_str(), 0),
              1);
    Click(sheet, IDOK);
  };
  EXPECT_EQ(RunDialog(IDD_CURRENTDESIGN, kqImageOverViewSDI_CurrentDesignDlg, &q), IDOK);
  // The applied field tells the caller that the window sheet wrote its design.
  EXPECT_EQ(q.applied, 1u);
  EXPECT_TRUE(ReadAll(folder.L("victim.jpg")) == "precious") << "the victim was overwritten";
}

TEST(DesignPages, FilmPresetThreeSetsTheLargeHorizontalFilm) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  // Starts with 0x100 and 0x10 set and 0x4 clear, the reverse of what the preset should leave, so
  // each of the three bits must really change.
  host.design.Style = 0x100 | 0x10;
  host.ApplyLook();
  DesignDialogParam p = NewParam(host);
  bool groupsDisabled = false;
  std::string width;
  Hook hook([&](HWND sheet) {
    HWND film = Page(sheet, DESIGNPAGE_FILM);
    ASSERT_NE(film, nullptr);
    // Row 3 of the preset list, counted from 0.
    Choose(film, 256, 3);
    // A preset fixes the sizes, so the groups for entering them by hand must be disabled.
    groupsDisabled = !IsWindowEnabled(GetDlgItem(film, 302)) &&
                     !IsWindowEnabled(GetDlgItem(film, 304)) &&
                     !IsWindowEnabled(GetDlgItem(film, 270));
    width = DlgItemText(film, 259);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDOK)));
    // With three pages the style kind answers the thumbnail page.
    EXPECT_EQ(Page(sheet, DESIGNPAGE_STYLE), film);
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(RunDialog(IDD_NEWDESIGN, kqImageOverViewSDI_InitDesignDlg, &p), IDCANCEL);
  const OverviewDesign& d = p.design.design;
  EXPECT_EQ(d.frameKind, 1);
  // The large film: 96 by 120 with a picture area of 93 - 3 = 90 by 105 - 15 = 90.
  EXPECT_EQ(d.frameWidth, 96);
  EXPECT_EQ(d.frameHeight, 120);
  EXPECT_EQ(d.frameImageRect.left, 3);
  EXPECT_EQ(d.frameImageRect.top, 15);
  EXPECT_EQ(d.frameImageRect.right, 93);
  EXPECT_EQ(d.frameImageRect.bottom, 105);
  EXPECT_TRUE(p.design.Style & 0x4);
  EXPECT_FALSE(p.design.Style & 0x100);
  EXPECT_FALSE(p.design.Style & 0x10);
  EXPECT_TRUE(groupsDisabled);
  EXPECT_EQ(width, "96");
  // The edits are in p.design, but after Cancel none of them may have reached the owner.
  EXPECT_EQ(host.designWrites, 0);
}

TEST(DesignPages, ARubberBandOnTheFilmPreviewSetsTheForegroundClippedToTheCell) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  WriteBmp(folder.S("frame.bmp"), 90, 110, 6);
  host.design.design.frameKind = 0;
  strcpy(host.design.design.frameFile, folder.S("frame.bmp").c_str());
  host.design.design.frameWidth = 90;
  host.design.design.frameHeight = 110;
  host.ApplyLook();
  DesignDialogParam p = NewParam(host);
  LRESULT inside = 0, outside = 1;
  RECT afterInside{}, afterOutside{};
  Hook hook([&](HWND sheet) {
    HWND preview = GetDlgItem(Page(sheet, DESIGNPAGE_FILM), 300);
    RECT cell{};
    // The cell comes in view coordinates and is converted to client ones, so that the band below
    // can be placed relative to it even if the preview is scrolled.
    SendMessageA(preview, OVM_GETCELLRECT, 0, (LPARAM)&cell);
    SendMessageA(preview, OVM_VIEWTOCLIENT, 2, (LPARAM)&cell);
    HDC dc = GetDC(preview);
    // Starts 20 pixels left of the cell and ends 30 inside it. Clipped and measured from the
    // cell's corner this is 0, 10, 30, 40, which makes a 30 by 30 thumbnail.
    RECT band = {cell.left - 20, cell.top + 10, cell.left + 30, cell.top + 40};
    inside = SendMessageA(preview, OVM_DRAWDRAGFRAME, (WPARAM)dc, (LPARAM)&band);
    afterInside = p.design.design.frameImageRect;
    // Lies wholly to the right of the cell, so nothing is left after clipping. The answer must be
    // 0 and the former area must stay.
    RECT away = {cell.right + 5, cell.top, cell.right + 40, cell.top + 30};
    outside = SendMessageA(preview, OVM_DRAWDRAGFRAME, (WPARAM)dc, (LPARAM)&away);
    afterOutside = p.design.design.frameImageRect;
    ReleaseDC(preview, dc);
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(RunDialog(IDD_NEWDESIGN, kqImageOverViewSDI_InitDesignDlg, &p), IDCANCEL);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(outside, 0);
  RECT expected = {0, 10, 30, 40};
  EXPECT_TRUE(EqualRect(&afterInside, &expected))
      << afterInside.left << "," << afterInside.top << "," << afterInside.right << ","
      << afterInside.bottom;
  EXPECT_TRUE(EqualRect(&afterOutside, &expected));
  EXPECT_EQ(p.design.design.thumbWidth, 30);
  EXPECT_EQ(p.design.design.thumbHeight, 30);
}

TEST(DesignPages, TurningVerticalWithAutoCorrectSwapsTheSpacings) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  // Clears the direction bit so that the sheet starts horizontal. The gaps 4 and 10 differ,
  // otherwise a swap could not be seen.
  host.design.Style &= ~0x1u;
  host.design.design.gapX = 4;
  host.design.design.gapY = 10;
  host.ApplyLook();
  DesignDialogParam p = NewParam(host);
  bool autoTicked = false, okAfterBack = true;
  std::string caption, x, y;
  Hook hook([&](HWND sheet) {
    HWND album = Page(sheet, DESIGNPAGE_ALBUM);
    ASSERT_NE(album, nullptr);
    // The swap depends on this box, so the test first makes sure that it is ticked by default.
    autoTicked = IsDlgButtonChecked(album, 272) == BST_CHECKED;
    Click(album, 271);
    caption = DlgItemText(album, 304);
    x = DlgItemText(album, 290);
    y = DlgItemText(album, 291);
    // Going back swaps the gaps to 4 and 10 again. The design then equals the live one, which is
    // why OK must be disabled.
    Click(album, 270);
    okAfterBack = IsWindowEnabled(GetDlgItem(sheet, IDOK));
    // Vertical once more, so that the checks after the dialog see the swapped values.
    Click(album, 271);
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(RunDialog(IDD_NEWDESIGN, kqImageOverViewSDI_InitDesignDlg, &p), IDCANCEL);
  EXPECT_TRUE(autoTicked);
  EXPECT_EQ(x, "10");
  EXPECT_EQ(y, "4");
  EXPECT_EQ(caption, "一列のｻﾑﾈｲﾙ数");
  EXPECT_FALSE(okAfterBack) << "changing a value and back disables OK again";
  EXPECT_EQ(p.design.design.gapX, 10);
  EXPECT_EQ(p.design.design.gapY, 4);
  EXPECT_TRUE(p.design.Style & 0x1);
}

// Why a control's text does not show whole on its page ("" when it does): the text, as the
// control draws it in its font, is wider than the room the control leaves for it (a push
// button its width less the edges, a check box or radio button less its box, a group box less
// the indent of its caption, a label its width).
std::string CutText(HWND control) {
  // Works in pixels on the real control and font, so the result depends on the fonts in use.
  char cls[32] = {}, text[256] = {};
  GetClassNameA(control, cls, sizeof cls);
  GetWindowTextA(control, text, sizeof text);
  const LONG style = GetWindowLongA(control, GWL_STYLE);
  RECT client{};
  GetClientRect(control, &client);
  // Starts at the full client width; the branches below take off what each kind of button needs
  // for itself.
  int room = client.right;
  if (lstrcmpiA(cls, "BUTTON") == 0) {
    // The button kinds are numbers in the low bits, not separate flags, so they are masked out and
    // compared whole.
    const LONG type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX)
      room -= 16;
    else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
      room -= 4;
    else
      room -= 17;
  } else if (lstrcmpiA(cls, "STATIC") != 0 || (style & SS_TYPEMASK) > SS_RIGHT) {
    return "";  // no text of its own drawn (edits, lists, pictures, swatches)
  }
  std::string shown;
  // Drops the ampersand that marks an access key, which is not drawn. A doubled one keeps its
  // first and loses its second, so it counts as one character.
  for (const char* p = text; *p; ++p)
    if (*p != '&' || p[1] == '&') shown += *p;
  if (shown.empty()) return "";
  HDC dc = GetDC(control);
  // A fresh device context has the system font; measuring with that would give the wrong width.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
  // A label of more than one line wraps its text: all its lines must fit its height.
  RECT wrapped{0, 0, room, 0};
  // A label at least two text lines high is taken to wrap: with lines of 12 pixels, one of 24
  // wraps and one of 20 does not.
  const bool lines = lstrcmpiA(cls, "STATIC") == 0 && client.bottom >= 2 * extent.cy;
  // DT_CALCRECT draws nothing and grows the rectangle. It also widens it for a single word that
  // does not fit, so the check below looks at the width as well as the height.
  if (lines) DrawTextA(dc, shown.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_LEFT);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  if (lines ? wrapped.right <= room && wrapped.bottom <= client.bottom : extent.cx <= room)
    return "";
  return "\"" + shown + "\" (control " + std::to_string(GetDlgCtrlID(control)) + ") needs " +
         std::to_string(lines ? wrapped.bottom : extent.cx) + " pixels, has " +
         std::to_string(lines ? client.bottom : room);
}

// The rectangle of a control on the screen, a closed combo box's only.
RECT ShownRect(HWND control) {
  // A combo box may report its drop-down part too, which would overlap whatever lies beneath it.
  // Its height is therefore worked out from the selection field: 14 pixels plus 6 for the edges
  // gives 20.
  RECT r{};
  GetWindowRect(control, &r);
  char cls[32] = {};
  GetClassNameA(control, cls, sizeof cls);
  if (lstrcmpiA(cls, "COMBOBOX") == 0)
    r.bottom = r.top + static_cast<LONG>(SendMessageA(control, CB_GETITEMHEIGHT, -1, 0)) + 6;
  return r;
}

// Overlap checks leave group boxes out, because they surround other controls on purpose.
bool IsGroupBox(HWND control) {
  char cls[32] = {};
  GetClassNameA(control, cls, sizeof cls);
  return lstrcmpiA(cls, "BUTTON") == 0 &&
         (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// Every page of both design sheets shows its texts whole: no label, button, check box or group
// caption is cut off, and no two controls (but a group box and what it frames, or an up-down
// control and the edit it belongs to) cover each other.
TEST(DesignPages, EveryTextOfEveryPageShowsWhole) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  host.ApplyLook();
  struct {
    int id;
    DLGPROC proc;
  } sheets[] = {{IDD_NEWDESIGN, kqImageOverViewSDI_InitDesignDlg},
                {IDD_CURRENTDESIGN, kqImageOverViewSDI_CurrentDesignDlg}};
  for (const auto& sheet : sheets) {
    DesignDialogParam p = NewParam(host);
    std::vector<HWND> pages;
    // Gathered while the dialog is open and reported after it has closed, so one run lists every
    // fault and the dialog is still ended properly.
    std::vector<std::string> faults;
    Hook hook([&](HWND dialog) {
      for (int kind : {DESIGNPAGE_DESIGN, DESIGNPAGE_STYLE, DESIGNPAGE_ALBUM, DESIGNPAGE_FILM}) {
        HWND page = Page(dialog, kind);
        // A sheet may lack a page or answer two kinds with the same one, as the three-page sheet
        // does for style and film. Each window is examined once.
        if (!page || std::find(pages.begin(), pages.end(), page) != pages.end()) continue;
        pages.push_back(page);
        std::vector<HWND> shown;
        for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
          // Tests the control's own style bit. IsWindowVisible would also be false for controls on
          // a page that is not in front.
          if (!(GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE)) continue;
          const std::string cut = CutText(c);
          if (!cut.empty()) faults.push_back("page " + std::to_string(kind) + ": " + cut);
          if (!IsGroupBox(c)) shown.push_back(c);
        }
        // Compares each pair once. Controls whose edges merely touch have an empty intersection
        // and pass.
        for (size_t i = 0; i < shown.size(); ++i)
          for (size_t j = i + 1; j < shown.size(); ++j) {
            char a[32] = {}, b[32] = {};
            GetClassNameA(shown[i], a, sizeof a);
            GetClassNameA(shown[j], b, sizeof b);
            if (lstrcmpiA(a, UPDOWN_CLASS) == 0 || lstrcmpiA(b, UPDOWN_CLASS) == 0) continue;
            RECT ri = ShownRect(shown[i]), rj = ShownRect(shown[j]), both{};
            if (IntersectRect(&both, &ri, &rj))
              faults.push_back("page " + std::to_string(kind) + ": controls " +
                               std::to_string(GetDlgCtrlID(shown[i])) + " and " +
                               std::to_string(GetDlgCtrlID(shown[j])) + " overlap");
          }
      }
      Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunDialog(sheet.id, sheet.proc, &p), IDCANCEL);
    // Without this the test would pass even if no page had been found at all.
    EXPECT_GE(pages.size(), 3u) << sheet.id;
    for (const std::string& f : faults) ADD_FAILURE() << "sheet " << sheet.id << ", " << f;
  }
}

// Walks the tree depth first and lists every parent before its children, as they stand on the
// screen when all is expanded.
std::vector<std::string> TreeTitles(HWND tree) {
  std::vector<std::string> titles;
  std::vector<HTREEITEM> stack;
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  while (item || !stack.empty()) {
    // Nothing further down: go on with the next sibling of the item on top of the stack. For A
    // with child A1, followed by B, the titles come out as A, A1, B.
    if (!item) {
      item = reinterpret_cast<HTREEITEM>(
          SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)stack.back()));
      stack.pop_back();
      continue;
    }
    char text[64] = {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    // Titles longer than 63 bytes would be cut here.
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv);
    titles.push_back(text);
    stack.push_back(item);
    item =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item));
  }
  return titles;
}

TEST(SettingsDialog, AFolderViewHasNoCheckNodeAndNoAlbumChoices) {
  pftest::ScratchFolder folder("design");
  // The style bit 0x40 makes the host's control the folder view this test is about; without it the
  // dialog takes it for an album.
  Host host(folder, 0x40);
  host.ApplyLook();
  DesignDialogParam p = NewParam(host);
  std::vector<std::string> titles;
  int footerChoices = 0, dblClkRows = 0;
  // Starts true and the counts start at 0, so the test also fails when the pages are not found.
  bool albumLimit = true;
  Hook hook([&](HWND dialog) {
    titles = TreeTitles(GetDlgItem(dialog, 256));
    HWND child = GetWindow(dialog, GW_CHILD);
    for (; child; child = GetWindow(child, GW_HWNDNEXT)) {
      // A page is recognised by two controls that it alone is expected to have, so the test does
      // not depend on the order of the pages.
      if (GetDlgItem(child, 291) && GetDlgItem(child, 292))
        footerChoices = static_cast<int>(SendDlgItemMessageA(child, 291, CB_GETCOUNT, 0, 0));
      if (GetDlgItem(child, 280) && GetDlgItem(child, 261)) {
        dblClkRows = static_cast<int>(SendDlgItemMessageA(child, 280, LB_GETCOUNT, 0, 0));
        albumLimit = GetDlgItem(child, 270) != nullptr;
      }
    }
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(RunDialog(IDD_SETTINGS, kqImageOverViewSDI_InitParamsDlgEx, &p), IDCANCEL);
  std::vector<std::string> expected = {"ﾌｯﾀｰ､ﾂｰﾙﾋﾝﾄ",   "ｻﾑﾈｲﾙ",    "ｲﾒｰｼﾞﾌｧｲﾙ",   "保存ｵﾌﾟｼｮﾝ",
                                       "ﾕｰｻﾞｰｲﾝﾀｰﾌｪｲｽ", "ﾊﾟﾌｫｰﾏﾝｽ", "ｽﾌﾟﾗｯｼｭｲﾒｰｼﾞ"};
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(footerChoices, 2);
  EXPECT_EQ(dblClkRows, 4);
  EXPECT_FALSE(albumLimit);
  EXPECT_EQ(host.designWrites, 0);
}

TEST(SettingsDialog, TheFlatStylePageEditsDuplicatesLimitAndDoubleClick) {
  pftest::ScratchFolder folder("design");
  Host host(folder, 0x40);
  host.ApplyLook();
  // 0 means no limit: the dialog then ticks 270 and shows 10 in the edit field, but disabled.
  host.design.MaxInstance = 0;
  DesignDialogParam p = NewParam(host);
  bool groupOff = false, limitShown = false;
  int rows = 0;
  Hook hook([&](HWND dialog) {
    limitShown = IsDlgButtonChecked(dialog, 270) == BST_CHECKED &&
                 DlgItemText(dialog, 272) == "10" && !IsWindowEnabled(GetDlgItem(dialog, 272));
    // Choosing no check takes DupCheck from 0x11 to 0x10 and must disable the three controls that
    // say what to do with a duplicate.
    Click(dialog, 258);
    groupOff = !IsWindowEnabled(GetDlgItem(dialog, 310)) &&
               !IsWindowEnabled(GetDlgItem(dialog, 311)) &&
               !IsWindowEnabled(GetDlgItem(dialog, 312));
    // The field is emptied first, so the click that follows reads the limit from a blank edit.
    SetDlgItemTextA(dialog, 272, "");
    Click(dialog, 270);
    HWND list = GetDlgItem(dialog, 280);
    rows = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    // LB_SETCURSEL sends no notification, so LBN_SELCHANGE follows by hand. Row 2 is the entry
    // whose command is 1004.
    SendMessageA(list, LB_SETCURSEL, 2, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(280, LBN_SELCHANGE), (LPARAM)list);
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(RunDialog(IDD_PARAMS, kqImageOverViewSDI_InitParamsDlg, &p), IDCANCEL);
  EXPECT_TRUE(limitShown);
  EXPECT_TRUE(groupOff);
  EXPECT_EQ(p.design.DupCheck, 0x10u) << "no check keeps the action bit";
  EXPECT_EQ(p.design.MaxInstance, 0) << "an empty limit is no limit";
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(p.design.DblClkCmd, 1004);
  EXPECT_EQ(host.designWrites, 0);
}

TEST(SettingsDialog, TheFullPathHintKeepsItsNumbering) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  host.ApplyLook();
  host.design.HintType = 0x20001;  // the title, without numbers
  // Allocated with kqAlloc because the host's destructor frees it with kqFree.
  ASSERT_TRUE(kqAlloc(nullptr, sizeof(HWND), &host.frameList));
  // The host lists itself as the only open frame, so OK has a window to apply the settings to.
  host.frameList[0] = host.window;
  host.frameCount = 1;
  DesignDialogParam p = NewParam(host);
  Hook hook([&](HWND dialog) {
    // Looks for the page that has both 301 and 302, then picks row 1 of its hint list.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (GetDlgItem(child, 301) && GetDlgItem(child, 302)) Choose(child, 301, 1);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(RunDialog(IDD_SETTINGS, kqImageOverViewSDI_InitParamsDlgEx, &p), IDOK);
  // The high word 2 stays and only the low word changes, from 1 to 5.
  EXPECT_EQ(p.design.HintType, 0x20005);
  EXPECT_EQ(host.designWrites, 1);
  // OK must reach the control as well, not only the design record.
  EXPECT_EQ(kqSendMsg(host.control, OVM_GETLABELCONTENT, 0, 0), 0x20005);
}

TEST(SettingsDialog, ChangingTheSplashAlternatesItsNameAndKeepsTheOldOneWhenTheCopyFails) {
  struct Case {
    const char* live;      // the live design's splash picture
    const char* blocked;   // a folder in SYS under the name the copy needs, or null
    const char* expected;  // SplashFile afterwards
    int boxes;             // error boxes shown
  };
  // The copy takes the name that is not in use, so 1 is followed by 2 and the picture in use is
  // not overwritten. In the third case a folder already has the name, the copy fails and the old
  // name stays.
  const Case cases[] = {
      {"splashkit", nullptr, "albumwindowUSRSPL1.bmp", 0},
      {"albumwindowUSRSPL1.bmp", nullptr, "albumwindowUSRSPL2.bmp", 0},
      {"splashkit", "albumwindowUSRSPL1.bmp", "splashkit", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.live);
    pftest::ScratchFolder folder("design");
    Host host(folder);
    host.ApplyLook();
    WriteBmp(folder.S("new.bmp"), 32, 24, 7);
    strcpy(host.design.SplashFile, c.live);
    // A folder with that name makes the file impossible to create, whatever rights the test runs
    // with.
    if (c.blocked) CreateDirectoryA(folder.S(std::string("SYS\\") + c.blocked).c_str(), nullptr);
    DesignDialogParam p = NewParam(host);
    int boxes = 0;
    // The button opens a file dialog, which the nested handler answers before the click returns.
    Hook hook([&](HWND dialog) {
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, 300) && GetDlgItem(child, 258)) Click(child, 257);
      Click(dialog, IDCANCEL);
    });
    // Handles two kinds of modal: an error box is counted and confirmed, anything else is taken
    // for the file dialog.
    hook.nested = [&](HWND window, int kind) {
      if (kind == PF_MODAL_MESSAGEBOX) {
        ++boxes;
        PostMessageA(window, WM_COMMAND, IDOK, 0);
        return;
      }
      // 1152 is the file name field of the common file dialog.
      SetDlgItemTextA(window, 1152, folder.S("new.bmp").c_str());
      SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
    };
    EXPECT_EQ(RunDialog(IDD_SETTINGS, kqImageOverViewSDI_InitParamsDlgEx, &p), IDCANCEL);
    // The name changes in the dialog's own design as soon as the file is copied, so it can be
    // checked although the dialog was cancelled.
    EXPECT_STREQ(p.design.SplashFile, c.expected);
    EXPECT_EQ(boxes, c.boxes);
    if (!c.blocked) {
      EXPECT_EQ(ReadAll(folder.L(std::string("SYS/") + c.expected)), ReadAll(folder.L("new.bmp")));
    }
    // Choosing a picture must not touch the live design; that is left to OK.
    EXPECT_EQ(host.designWrites, 0);
  }
}

TEST(SettingsDialog, OkWithoutMemoryForTheFrameListStaysOpenAndWritesNothing) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  host.ApplyLook();
  host.enumAnswer = 0x7FFFFFF0;  // a frame list no allocation can hold
  DesignDialogParam p = NewParam(host);
  bool stillOpen = false;
  Hook hook([&](HWND dialog) {
    Click(dialog, IDOK);
    // EndDialog hides the window at once but destroys it later, so being a window is not enough:
    // it must still be visible too.
    stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
    // The host answers with its real count again, so the second OK can succeed and end the dialog.
    host.enumAnswer = -1;
    Click(dialog, IDOK);
  });
  EXPECT_EQ(RunDialog(IDD_SETTINGS, kqImageOverViewSDI_InitParamsDlgEx, &p), IDOK);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(host.designWrites, 1) << "only the second OK writes";
}

TEST(VersionDialog, WithoutItsBitmapShowsTheSplashPicture) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  // The dialog is given a bitmap number that the module is expected not to have, which forces it
  // to fall back on the splash picture.
  VersionDialogParam p = {host.window, albumwindow::Module(), MAKEINTRESOURCE(4999)};
  std::string shown;
  Hook hook([&](HWND dialog) {
    char path[MAX_PATH] = {};
    OverviewItemQuery query{};
    query.size = 108;
    // The control writes the path into the caller's buffer, so its size goes along with the
    // pointer.
    query.pathBufferSize = sizeof path;
    query.pathBuffer = path;
    SendDlgItemMessageA(dialog, 256, OVM_GETITEM, 0, (LPARAM)&query);
    // Copied into the outer string because the buffer is gone when the hook returns.
    shown = path;
    Click(dialog, IDOK);
  });
  EXPECT_EQ(DialogBoxParamA(albumwindow::Module(), MAKEINTRESOURCE(IDD_VERSION), host.window,
                            kqImageOverViewSDI_VersionDlg, (LPARAM)&p),
            IDOK);
  EXPECT_EQ(shown, folder.S("SYS\\splashkit"));
}

// The picture control of the version dialog shows one picture that fills it: one slot, no
// frame picture, no gaps or margins, button-face cells.
TEST(VersionDialog, ShowsOnePictureFillingItsControl) {
  pftest::ScratchFolder folder("design");
  Host host(folder);
  VersionDialogParam p = {host.window, albumwindow::Module(), MAKEINTRESOURCE(4999)};
  OverviewDesign look{};
  RECT client{};
  LRESULT slots = 0;
  Hook hook([&](HWND dialog) {
    HWND view = GetDlgItem(dialog, 256);
    // Read while the dialog is open, as the look has to be compared with the size the control
    // really has.
    GetClientRect(view, &client);
    look.size = OVERVIEWDESIGN_SIZE;
    SendMessageA(view, OVM_GETDESIGN, 0, (LPARAM)&look);
    slots = SendMessageA(view, OVM_GETITEMCOUNT, 0, 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(DialogBoxParamA(albumwindow::Module(), MAKEINTRESOURCE(IDD_VERSION), host.window,
                            kqImageOverViewSDI_VersionDlg, (LPARAM)&p),
            IDOK);
  EXPECT_EQ(look.viewFlags, 0x10210u);
  EXPECT_EQ(look.frameKind, 2);
  // Thumbnail and cell are both as large as the client area, so no border is left around the
  // picture.
  EXPECT_EQ(look.thumbWidth, client.right);
  EXPECT_EQ(look.thumbHeight, client.bottom);
  EXPECT_EQ(look.frameWidth, client.right);
  EXPECT_EQ(look.gapX, 0);
  EXPECT_EQ(look.margins.left, 0);
  EXPECT_EQ(look.cellColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(slots, 1);
}

TEST(CopyMoveDialog, TheListDropsAClosedFrameAndKeepsTheSelection) {
  pftest::ScratchFolder folder("design");
  Host a(folder, 0, "a.alf"), b(folder, 0, "b.alf"), c(folder, 0, "c.alf");
  HWND* list = nullptr;
  // One list shared by the test and host a, which plays the owner. The other two hosts only serve
  // as windows with titles of their own.
  ASSERT_TRUE(kqAlloc(nullptr, 3 * sizeof(HWND), &list));
  list[0] = a.window;
  list[1] = b.window;
  list[2] = c.window;
  a.frameList = list;
  a.frameCount = 3;
  CopyMoveParam p{COPYMOVEPARAM_SIZE, a.window, nullptr, 0, 0, nullptr};
  int rowsBefore = 0, rowsAfter = 0;
  std::string kept;
  Hook hook([&](HWND dialog) {
    HWND box = GetDlgItem(dialog, 256);
    rowsBefore = static_cast<int>(SendMessageA(box, LB_GETCOUNT, 0, 0));
    // Selects the last row, c.alf. Removing the row in front of it later shifts its number, which
    // is the point of the test.
    SendMessageA(box, LB_SETCURSEL, 2, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(256, LBN_SELCHANGE), (LPARAM)box);
    // Closes b as a frame would: the last window moves up and the count falls to 2. Both change
    // without a message to the dialog.
    list[1] = list[2];
    a.frameCount = 2;
    // The dialog must notice the change by itself, so messages are pumped until the list is
    // shorter, for at most 5 seconds.
    EXPECT_TRUE(
        pftest::PumpMessagesUntil([&] { return SendMessageA(box, LB_GETCOUNT, 0, 0) == 2; }, 5000));
    rowsAfter = static_cast<int>(SendMessageA(box, LB_GETCOUNT, 0, 0));
    kept = DlgItemText(dialog, 256);
    // c.alf has moved from row 2 to row 1. A selection kept by row number would now be lost or
    // wrong, so the text is compared.
    int row = static_cast<int>(SendMessageA(box, LB_GETCURSEL, 0, 0));
    char text[64] = {};
    SendMessageA(box, LB_GETTEXT, row, (LPARAM)text);
    kept = text;
    Click(dialog, 260);  // position: typed, 0 inserts at the beginning
    // The typed 0 asks for the beginning, but c holds no thumbnails, so the answer is expected as
    // -1, the end.
    SetDlgItemTextA(dialog, 262, "0");
    Click(dialog, IDOK);
  });
  EXPECT_EQ(DialogBoxParamA(albumwindow::Module(), MAKEINTRESOURCE(IDD_COPYMOVE), a.window,
                            albumwindow::CopyMoveDlgProc, (LPARAM)&p),
            IDOK);
  EXPECT_EQ(rowsBefore, 3);
  EXPECT_EQ(rowsAfter, 2);
  EXPECT_EQ(kept, "c.alf");
  EXPECT_EQ(p.target, c.window);
  EXPECT_EQ(p.position, -1) << "an empty target has no position 0 before its end";
  // Taken away from the host before it is freed, since the host's destructor would otherwise free
  // the same list again.
  a.frameList = nullptr;
  kqFree(list);
}

}  // namespace

}  // namespace design_dialogs_test
