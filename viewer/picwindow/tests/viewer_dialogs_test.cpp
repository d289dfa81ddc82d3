// The viewer's modal dialogs driven through the modal hook as a person would: resize with a
// kept aspect ratio and the too-large question, the drop choices, the options dialog's
// choices, splash copies and file-type associations, and the thumbnail road against a
// stand-in overview control.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appcore.h"
#include "modal_support.h"
#include "overview_thumb.h"
#include "picwindow.h"
#include "picwindow_dialogs.h"
#include "picwindow_view.h"
#include "python_oracle.h"
#include "windows.h"

namespace viewer_dialogs_test {  // one unity batch may hold several test files

namespace {

// Runs `answer` from the modal hook for every dialog, `box` for every message box.
struct Hook {
  // Both handlers run inside the hook while the modal window waits, and they have to close it
  // themselves or DialogBoxParamA doesn't return.
  std::function<void(HWND)> answer;
  std::function<void(HWND)> box;
  int dialogs = 0;
  int depth = 0;
  // A box raised while a dialog is being answered (kqMessageBox is a dialog too) goes to box.
  static void CALLBACK Call(HWND window, int kind, void* self) {
    // depth is above zero only while answer runs, so a window opened by a click inside answer
    // reaches box whatever its kind; dialogs counts just the outer ones.
    auto* h = static_cast<Hook*>(self);
    if (kind == PF_MODAL_MESSAGEBOX || h->depth > 0) {
      if (h->box) h->box(window);
      return;
    }
    ++h->dialogs;
    ++h->depth;
    if (h->answer) h->answer(window);
    --h->depth;
  }
  explicit Hook(std::function<void(HWND)> a, std::function<void(HWND)> b = nullptr)
      : answer(std::move(a)), box(std::move(b)) {
    // The hook holds this pointer, so a Hook must stay in place and outlive the DialogBoxParamA
    // call it serves. The destructor clears the hook instead of restoring an earlier one, so two
    // can't be nested.
    PfSetModalHook(&Hook::Call, this);
  }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

using pftest::DlgItemText;

// BM_CLICK is sent, not posted: the dialog has handled the button, including any nested dialog it
// opened, by the time Click returns.
void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

// Whether a window below `top` is an overview control (the open dialog's preview).
bool HasOverviewControl(HWND top) {
  bool found = false;
  // EnumChildWindows also walks the children of children, which matters because the preview sits
  // in a child dialog of the open dialog. Returning FALSE ends the walk at the first match.
  EnumChildWindows(
      top,
      [](HWND child, LPARAM found) -> BOOL {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "kqImageOverView") != 0) return TRUE;
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND MakeView(const char* cls) {
  return CreateWindowExA(0, cls, "", WS_CHILD, 0, 0, 200, 150, GetDesktopWindow(), nullptr, nullptr,
                         nullptr);
}

TEST(ViewerDialogs, ResizeKeepsTheAspectRatioAndAsksAboutTooLargeSizes) {
  // The record is overwritten whole before the dialog opens, so values from an earlier test can't
  // leak in; on OK the dialog writes its answer back into it.
  ResizeParam* p = ViewResizeParam();
  *p = ResizeParam{RESIZEPARAM_SIZE, 400, 300, 400, 300, 1, 1, 2000, 2000, 0};
  std::string afterWidth, afterHeight, labels;
  bool okDisabledAtZero = false;
  Hook hook([&](HWND dialog) {
    labels = DlgItemText(dialog, 256) + "|" + DlgItemText(dialog, 257);
    // Setting an edit control's text sends EN_CHANGE before the call returns, so the other field
    // can be read on the next line: 200 * 300 / 400 = 150.
    SetDlgItemTextA(dialog, 258, "200");
    afterWidth = DlgItemText(dialog, 259);
    // Now the height leads: 301 * 400 / 300 = 401.33, shown as 401.
    SetDlgItemTextA(dialog, 259, "301");
    afterHeight = DlgItemText(dialog, 258);
    SetDlgItemTextA(dialog, 258, "0");
    okDisabledAtZero = !IsWindowEnabled(GetDlgItem(dialog, IDOK));
    // The zero left OK disabled, so a valid height is entered again; it brings the width back to
    // 401 and lets the click below close the dialog.
    SetDlgItemTextA(dialog, 259, "301");
    // CB_SETCURSEL doesn't notify the parent, so the selection change a user would cause is sent
    // by hand.
    SendDlgItemMessageA(dialog, 261, CB_SETCURSEL, 0, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(261, CBN_SELCHANGE), 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWRESIZE), nullptr,
                            ViewResizeDialogProc, (LPARAM)p),
            IDOK);
  EXPECT_EQ(labels, "400 ﾋﾟｸｾﾙ|300 ﾋﾟｸｾﾙ");
  EXPECT_EQ(afterWidth, "150");   // 200 wide gives 150 high
  EXPECT_EQ(afterHeight, "401");  // 301 high gives 401 wide
  EXPECT_TRUE(okDisabledAtZero);
  EXPECT_EQ(p->newWidth, 401);
  EXPECT_EQ(p->newHeight, 301);
  EXPECT_EQ(p->method, 0);
}

// Typing into one size field with the aspect ratio kept: every key lands after the ones before
// (the field keeps its text and caret) and only the other field follows.
TEST(ViewerDialogs, ResizeFieldBeingTypedKeepsItsCaret) {
  // For the typed width, 500 * 300 / 400 = 375; for the typed height, 1200 * 400 / 300 = 1600.
  // Both results stay inside the 2000 limits.
  const struct {
    int typedInto, other;
    const char* keys;
    const char* follows;
    INT width, height;
  } cases[] = {
      {258, 259, "500", "375", 500, 375},
      {259, 258, "1200", "1600", 1600, 1200},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.keys);
    ResizeParam* p = ViewResizeParam();
    *p = ResizeParam{RESIZEPARAM_SIZE, 400, 300, 400, 300, 1, 1, 2000, 2000, 0};
    std::string typed, other;
    DWORD caret = 0;
    Hook hook(
        [&](HWND dialog) {
          HWND edit = GetDlgItem(dialog, t.typedInto);
          SetFocus(edit);
          // Selecting the whole text makes the first key replace the old number; later keys go in
          // at the caret. If the dialog rewrote this field after each key, the caret would return
          // to the start and the digits would come out in another order.
          SendMessageA(edit, EM_SETSEL, 0, -1);
          for (const char* k = t.keys; *k; ++k) SendMessageA(edit, WM_CHAR, WPARAM(*k), 1);
          typed = DlgItemText(dialog, t.typedInto);
          other = DlgItemText(dialog, t.other);
          SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
          Click(dialog, IDOK);
        },
        [&](HWND box) { Click(box, IDYES); });
    EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWRESIZE), nullptr,
                              ViewResizeDialogProc, (LPARAM)p),
              IDOK);
    EXPECT_EQ(typed, t.keys);
    EXPECT_EQ(other, t.follows);
    EXPECT_EQ(caret, strlen(t.keys));
    EXPECT_EQ(p->newWidth, t.width);
    EXPECT_EQ(p->newHeight, t.height);
  }
}

TEST(ViewerDialogs, ResizeBeyondTheLimitNeedsYes) {
  ResizeParam* p = ViewResizeParam();
  // Both answers start from the same record. Its sixth value is 0 here, which leaves the aspect
  // ratio free, so the height stays 300 while the width goes to 3000, beyond 2000.
  for (int answer : {IDNO, IDYES}) {
    *p = ResizeParam{RESIZEPARAM_SIZE, 400, 300, 400, 300, 0, 1, 2000, 2000, 0};
    int boxes = 0;
    bool stayedOpen = false;
    Hook hook(
        [&](HWND dialog) {
          SetDlgItemTextA(dialog, 258, "3000");
          Click(dialog, IDOK);
          // By now the question box has been opened and answered inside Click. EndDialog hides a
          // dialog before the modal call returns, so visibility as well as existence tells whether
          // it is still open.
          stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
          // After No the dialog is still waiting, and without this cancel DialogBoxParamA would
          // not return.
          if (answer == IDNO) Click(dialog, IDCANCEL);
        },
        [&](HWND box) {
          ++boxes;
          Click(box, answer);
        });
    const INT_PTR result = DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWRESIZE), nullptr,
                                           ViewResizeDialogProc, (LPARAM)p);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result, answer == IDYES ? IDOK : IDCANCEL);
    EXPECT_EQ(p->newHeight, 300);  // the aspect was not kept
    if (answer == IDNO) {
      EXPECT_TRUE(stayedOpen);
    }
  }
}

TEST(ViewerDialogs, DropOffersWhatTheViewAndTheFileAllow) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string text = std::string(temp) + "dropped.txt";
  const std::string picture = std::string(temp) + "dropped.bmp";
  DWORD written = 0;
  HANDLE h = CreateFileA(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  WriteFile(h, "not a picture", 13, &written, nullptr);
  CloseHandle(h);
  // A 1 x 1 24-bit BMP.
  static const unsigned char kBmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0,   0, 0,  40,
                                       0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1,   0, 24, 0,
                                       0,   0,   0,  0, 4, 0, 0, 0, 0, 0, 0,  0,   0, 0,  0,
                                       0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  255, 0};
  h = CreateFileA(picture.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  WriteFile(h, kBmp, sizeof kBmp, &written, nullptr);
  CloseHandle(h);

  HWND watermark = MakeView(WATERMARKVIEW_CLASS);
  DropChoiceParam* p = ViewDropParam();
  // Not a picture on a watermark view without a picture: cancelled before it is shown.
  *p = DropChoiceParam{DROPCHOICEPARAM_SIZE, watermark, 0, text.c_str()};
  {
    Hook hook([](HWND) {});
    EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWDROP), nullptr,
                              ViewDropDialogProc, (LPARAM)p),
              IDCANCEL);
    EXPECT_EQ(hook.dialogs, 0);
  }
  // A picture on a view without a frame and without a picture: neither embedding nor new
  // windows; the last choice 2 becomes 1.
  *p = DropChoiceParam{DROPCHOICEPARAM_SIZE, watermark, 2, picture.c_str()};
  // Each flag starts at the opposite of what is expected, so a handler that never ran fails the
  // test.
  bool embed = true, here = false, open = true, hereChecked = false;
  {
    Hook hook([&](HWND dialog) {
      embed = IsWindowEnabled(GetDlgItem(dialog, 256));
      here = IsWindowEnabled(GetDlgItem(dialog, 257));
      open = IsWindowEnabled(GetDlgItem(dialog, 258));
      hereChecked = IsDlgButtonChecked(dialog, 257) == BST_CHECKED;
      Click(dialog, IDOK);
    });
    EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWDROP), nullptr,
                              ViewDropDialogProc, (LPARAM)p),
              IDOK);
  }
  EXPECT_FALSE(embed);
  EXPECT_TRUE(here);
  EXPECT_FALSE(open);
  EXPECT_TRUE(hereChecked);
  EXPECT_EQ(p->choice, 1);
  DestroyWindow(watermark);
  DeleteFileA(text.c_str());
  DeleteFileA(picture.c_str());
}

// A stand-in for the overview control: records the design and the items it is given.
struct ThumbRecord {
  OverviewDesign design{};
  // The starting values of escape and isPicture lie outside 0 and 1, so a message that never
  // arrived can be told from one that passed 0.
  int designs = 0, items = 0, slots = 0, maxItems = 0, escape = -1;
  DWORD mask = 0;
  std::string path;
  const BITMAPINFOHEADER* header = nullptr;
  DWORD isPicture = 99;
};
ThumbRecord gThumb;

LRESULT CALLBACK StandInOverview(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The open dialog's own preview lies in its child template: not the thumbnail under test.
  if (GetWindowLongPtrA(GetParent(window), GWL_STYLE) & WS_CHILD)
    return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case OVM_GETDESIGN: {
      auto* d = (OverviewDesign*)lParam;
      *d = OverviewDesign{};
      d->size = OVERVIEWDESIGN_SIZE;
      // The 7 is a marker: a caller that reads the design, changes some fields and sends it back
      // returns the 7, while one that sends a design of its own loses it.
      d->cellsPerLine = 7;
      return 1;
    }
    case OVM_SETDESIGN:
      gThumb.design = *(const OverviewDesign*)lParam;
      ++gThumb.designs;
      return 1;
    case OVM_SETITEMCOUNT:
      gThumb.slots = (int)wParam;
      return 1;
    case OVM_SETMAXITEMS:
      gThumb.maxItems = (int)wParam;
      return 1;
    case OVM_ENABLEESCAPE:
      gThumb.escape = (int)wParam;
      return 1;
    case OVM_UPDATEITEM: {
      const auto* info = (const OverviewItemInfo*)lParam;
      ++gThumb.items;
      gThumb.mask = info->mask;
      gThumb.path = info->path ? info->path : "";
      gThumb.header = info->dibHeader;
      gThumb.isPicture = info->dibIsPicture;
      return 1;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The stand-in class for the life of a test (other tests register their own). The control's
// real class, registered once its library is loaded by an earlier case, steps aside for the
// test and comes back after it.
struct StandInOverviewClass {
  StandInOverviewClass() {
    WNDCLASSA real{};
    if (GetClassInfoA(nullptr, "kqImageOverView", &real) && real.lpfnWndProc != StandInOverview &&
        UnregisterClassA("kqImageOverView", real.hInstance)) {
      real_ = real;
      // The name pointers from GetClassInfoA aren't kept: real_ is used again in the destructor,
      // so the name points to a literal and no menu is named.
      real_.lpszClassName = "kqImageOverView";
      real_.lpszMenuName = nullptr;
      hadReal_ = true;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = StandInOverview;
    wc.lpszClassName = "kqImageOverView";
    wc.hInstance = GetModuleHandleA(nullptr);
    // CS_GLOBALCLASS lets dialog templates created from the viewer's module find a class
    // registered by the test program.
    wc.style = CS_GLOBALCLASS;
    EXPECT_TRUE(RegisterClassA(&wc));
    // A dialog with a control of an unregistered class is not created, so the library is loaded
    // before the tests open one.
    LoadLibraryA("controlkit");  // kqListBox
  }
  ~StandInOverviewClass() {
    UnregisterClassA("kqImageOverView", GetModuleHandleA(nullptr));
    if (hadReal_) RegisterClassA(&real_);
  }
  WNDCLASSA real_{};
  bool hadReal_ = false;
};

TEST(ViewerDialogs, OptionsReadTheControlAndReturnTheChoices) {
  StandInOverviewClass overviewClass;
  HWND view = MakeView(IMAGEVIEW_CLASS);
  SendMessageA(view, IVM_SETOPTIONS, IVOPT_SMOOTHZOOM | 0x100, 0);
  SendMessageA(view, IVM_SETCOLOR, 0, 0x112233);
  // Only size and view are filled in. The dialog reads the options and colour set above from the
  // control and writes its answer into param.
  ViewerOptionsParam param{};
  param.size = VIEWEROPTIONSPARAM_SIZE;
  param.view = view;
  bool smoothChecked = false, filterEnabled = true;
  std::string limit;
  Hook hook([&](HWND dialog) {
    smoothChecked = IsDlgButtonChecked(dialog, 257) == BST_CHECKED;
    filterEnabled = IsWindowEnabled(GetDlgItem(dialog, 270));
    limit = DlgItemText(dialog, 260) + "x" + DlgItemText(dialog, 261);
    // 256 replaces the smooth zoom choice at 257, so IVOPT_SMOOTHZOOM is missing from the result.
    // CheckDlgButton for 265 sets the state without a click notification; the dialog picks it up
    // on OK.
    Click(dialog, 256);
    CheckDlgButton(dialog, 265, BST_CHECKED);
    SetDlgItemTextA(dialog, 260, "1500");
    Click(dialog, IDOK);
  });
  EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWOPTIONS), nullptr,
                            ViewOptionsDialogProc, (LPARAM)&param),
            IDOK);
  EXPECT_TRUE(smoothChecked);
  EXPECT_FALSE(filterEnabled);  // not a multi-image control
  EXPECT_EQ(limit, "2000x2000");
  EXPECT_EQ(param.options, DWORD(0x100 | IVOPT_SHRINKTOFIT));  // 270 ticked: no 0x1
  EXPECT_EQ(param.limitWidth, 1500);
  EXPECT_EQ(param.limitHeight, 2000);
  EXPECT_EQ(param.colors[0], 0x112233u);
  DestroyWindow(view);
}

TEST(ViewerDialogs, UserSplashPicturesAlternateBetweenTwoCopies) {
  StandInOverviewClass overviewClass;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string install = std::string(temp) + "viewer_install";
  CreateDirectoryA(install.c_str(), nullptr);
  CreateDirectoryA((install + "\\Sys").c_str(), nullptr);
  // The folder name holds a dot: for the source without an extension, a search for the last dot
  // over the whole path would find the one in my.dir and take what follows as the extension.
  const std::string chosen = std::string(temp) + "my.dir\\";
  CreateDirectoryA(chosen.c_str(), nullptr);
  const std::string source = chosen + "splash.png";
  const std::string noExtension = chosen + "splash";
  for (const std::string& name : {source, noExtension}) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
  }
  const std::string ini = std::string(temp) + "viewer_options.ini";
  DeleteFileA(ini.c_str());
  IPI_SetIniFile(ini.c_str());
  kqImageView_SetSystemParameters(VIEWPARAM_INSTALLPATH, 0, install.c_str());
  HWND view = MakeView(WATERMARKVIEW_CLASS);
  // The rounds build on one another's state: the first copy gets 1, the second 2, the third 1
  // again. The extension follows the source, so the third has none.
  const std::string expected[] = {install + "\\Sys\\hideusersplash1.png",
                                  install + "\\Sys\\hideusersplash2.png",
                                  install + "\\Sys\\hideusersplash1"};
  const std::string sources[] = {source, source, noExtension};
  for (int round = 0; round < 3; ++round) {
    ViewerOptionsParam param{};
    param.size = VIEWEROPTIONSPARAM_SIZE;
    param.view = view;
    gThumb = ThumbRecord{};
    // The options dialog asks for a picture; the picture dialogs' open dialog, with its
    // preview, answers with it.
    bool preview = false;
    // Button 283 opens the file dialog from inside the first handler, so depth sends it to the
    // second. The click on 283 returns once the file dialog has closed, and only then is OK
    // pressed.
    Hook hook(
        [&](HWND dialog) {
          Click(dialog, 283);
          Click(dialog, IDOK);
        },
        [&](HWND open) {
          preview = HasOverviewControl(open);
          SetDlgItemTextA(open, 1152, sources[round].c_str());
          Click(open, IDOK);
        });
    EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_WATERMARKOPTIONS), nullptr,
                              ViewOptionsDialogProc, (LPARAM)&param),
              IDOK);
    EXPECT_TRUE(preview) << round;
    EXPECT_EQ(param.splashChoice, 2);
    EXPECT_STREQ(param.splashFile, expected[round].c_str()) << round;
    char value[300] = {};
    kqImageView_GetSystemParameters(VIEWPARAM_SPLASHFILE, sizeof value, value);
    EXPECT_STREQ(value, expected[round].c_str());
    GetPrivateProfileStringA("IVCTLENV", "SplashFile", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, expected[round].c_str());
    EXPECT_NE(GetFileAttributesA(expected[round].c_str()), INVALID_FILE_ATTRIBUTES);
    // The thumbnail road: one slot, one item, the chosen file by path.
    EXPECT_EQ(gThumb.designs, 1);
    EXPECT_EQ(gThumb.design.viewFlags, 0x102D0u);
    EXPECT_EQ(gThumb.design.frameKind, 2);
    EXPECT_EQ(gThumb.design.cellsPerLine, 7);  // the rest of the design is kept
    EXPECT_EQ(gThumb.slots, 1);
    EXPECT_EQ(gThumb.maxItems, 1);
    EXPECT_EQ(gThumb.escape, 0);
    EXPECT_EQ(gThumb.mask, DWORD(ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO));
    EXPECT_EQ(gThumb.path, sources[round]);
  }
  DestroyWindow(view);
  IPI_SetIniFile("");  // none: a null path would leave the case's ini set
  // Both parameters belong to the process, not the window, and would reach later tests.
  kqImageView_SetSystemParameters(VIEWPARAM_INSTALLPATH, 0, "");
  kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, "");
  // The ini keys as Python's configparser reads them (Shift-JIS file).
  char linux[1024];
  ASSERT_GT(PfToLinuxPath(ini.c_str(), linux, sizeof linux), 0u);
  std::vector<std::optional<std::string>> answers;
  // configparser lowercases keys and expands percent signs by default; optionxform and
  // interpolation turn both off, so the keys are matched as written and the path arrives
  // unchanged.
  ASSERT_TRUE(suitetest::PythonTable(
      "import configparser\n"
      "def answer(path):\n"
      "    c = configparser.ConfigParser(interpolation=None)\n"
      "    c.optionxform = str\n"
      "    c.read(path.decode(), encoding='cp932')\n"
      "    s = c['IVCTLENV']\n"
      "    return (s['EnableSplash'] + '|' + s['SplashFile']).encode('cp932')\n",
      {linux}, &answers));
  EXPECT_EQ(answers[0].value_or("(unreadable)"), "0|" + expected[2]);  // splash not enabled
  DeleteFileA(ini.c_str());
}

int RowOfType(HWND list, int type) {
  // The row is looked up by type rather than assumed. -1 means no row has it; LB_SETSEL reads a
  // row of -1 as every row, so callers rely on the type being listed.
  const int rows = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (int row = 0; row < rows; ++row)
    if (kqImage_GetImageTypeListBox(list, row) == type) return row;
  return -1;
}

std::string DefaultValue(const std::string& key) {
  char value[261] = {};
  DWORD size = sizeof value;
  // A null new value makes this a read; the zeroed buffer gives an empty string when nothing is
  // returned.
  kqImage_RegFileType(key.c_str(), nullptr, value, &size);
  return value;
}

TEST(ViewerDialogs, FileTypesAreAssociatedAndGivenBack) {
  StandInOverviewClass overviewClass;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string ini = std::string(temp) + "viewer_assoc.ini";
  IPI_SetIniFile(ini.c_str());
  ExpandedImageType png{}, gif{};
  ASSERT_TRUE(kqImage_ExpandImageType(IMGTYPE_PNG, 0, &png) && png.count > 0);
  ASSERT_TRUE(kqImage_ExpandImageType(IMGTYPE_GIF, 0, &gif) && gif.count > 0);
  const std::string pngKey = png.texts[0], gifKey = gif.texts[0];
  kqImage_FreeExpandImageType(&png);
  kqImage_FreeExpandImageType(&gif);
  ASSERT_TRUE(kqImage_RegFileType(pngKey.c_str(), "otherapp.exe", nullptr, nullptr));
  ASSERT_TRUE(kqImage_RegFileType(gifKey.c_str(), "hideapp.EXE", nullptr, nullptr));
  // Deleting GIF's entry makes sure no earlier owner is on record for it, which decides what it
  // gets back at the end.
  WritePrivateProfileStringA("IVCTLENV", gifKey.c_str(), nullptr, "hidestarter.ini");
  char module[MAX_PATH] = {};
  GetModuleFileNameA(IPI_GetAppInstance(), module, sizeof module);
  std::string app = module;
  // The value compared later is a bare file name, so the folder is cut off; if there is no
  // backslash, npos + 1 is 0 and the whole string stays.
  app = app.substr(app.find_last_of('\\') + 1);

  HWND view = MakeView(WATERMARKVIEW_CLASS);
  auto run = [&](std::function<void(HWND list)> choose, bool* pngSelected, bool* gifSelected) {
    ViewerOptionsParam param{};
    param.size = VIEWEROPTIONSPARAM_SIZE;
    param.view = view;
    Hook hook([&](HWND dialog) {
      // The selection is read before choose changes it, so it shows what was registered when this
      // dialog opened, including the effect of the run before.
      HWND list = GetDlgItem(dialog, 280);
      *pngSelected = SendMessageA(list, LB_GETSEL, RowOfType(list, IMGTYPE_PNG), 0) > 0;
      *gifSelected = SendMessageA(list, LB_GETSEL, RowOfType(list, IMGTYPE_GIF), 0) > 0;
      choose(list);
      Click(dialog, IDOK);
    });
    EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_WATERMARKOPTIONS), nullptr,
                              ViewOptionsDialogProc, (LPARAM)&param),
              IDOK);
    EXPECT_EQ(param.associations, 1);
  };
  bool pngSelected = true, gifSelected = true;
  // Ticking PNG keeps the other program's value and takes the extension.
  run([](HWND list) { SendMessageA(list, LB_SETSEL, TRUE, RowOfType(list, IMGTYPE_PNG)); },
      &pngSelected, &gifSelected);
  EXPECT_FALSE(pngSelected);
  EXPECT_FALSE(gifSelected);  // registered to the starter's old name, not to this program
  EXPECT_EQ(DefaultValue(pngKey), app);
  char kept[261] = {};
  GetPrivateProfileStringA("IVCTLENV", pngKey.c_str(), "", kept, sizeof kept, "hidestarter.ini");
  EXPECT_STREQ(kept, "otherapp.exe");
  // Unticking gives PNG back; GIF, ours under the old name and never kept, gets an empty value.
  run([](HWND list) { SendMessageA(list, LB_SETSEL, FALSE, RowOfType(list, IMGTYPE_PNG)); },
      &pngSelected, &gifSelected);
  EXPECT_TRUE(pngSelected);
  EXPECT_EQ(DefaultValue(pngKey), "otherapp.exe");
  EXPECT_EQ(DefaultValue(gifKey), "");
  DestroyWindow(view);
  IPI_SetIniFile("");  // none: a null path would leave the case's ini set
  // A null key name deletes the whole section, which clears any values kept there.
  WritePrivateProfileStringA("IVCTLENV", nullptr, nullptr, "hidestarter.ini");
}

TEST(ViewerDialogs, AFailedSplashCopyKeepsThePreviousSplash) {
  StandInOverviewClass overviewClass;
  kqImageView_SetSystemParameters(VIEWPARAM_INSTALLPATH, 0, "C:\\no\\such\\install");
  kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, "C:\\old\\splash.bmp");
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string source = std::string(temp) + "splash_source.bmp";
  HANDLE h = CreateFileA(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(h);
  HWND view = MakeView(WATERMARKVIEW_CLASS);
  ViewerOptionsParam param{};
  param.size = VIEWEROPTIONSPARAM_SIZE;
  param.view = view;
  int boxes = 0;
  Hook hook(
      [&](HWND dialog) {
        Click(dialog, 283);
        Click(dialog, IDOK);
      },
      [&](HWND window) {  // the open dialog, then the error box
        // Both windows come through the same handler; only the open dialog has control 1152, so
        // anything else counts as an error box.
        if (GetDlgItem(window, 1152)) {
          SetDlgItemTextA(window, 1152, source.c_str());
        } else {
          ++boxes;
        }
        Click(window, IDOK);
      });

  DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_WATERMARKOPTIONS), nullptr,
                  ViewOptionsDialogProc, (LPARAM)&param);
  EXPECT_EQ(boxes, 1);  // the error is shown
  char value[300] = {};
  kqImageView_GetSystemParameters(VIEWPARAM_SPLASHFILE, sizeof value, value);
  EXPECT_STREQ(value, "C:\\old\\splash.bmp");
  DestroyWindow(view);
  DeleteFileA(source.c_str());
  kqImageView_SetSystemParameters(VIEWPARAM_INSTALLPATH, 0, "");
  kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, "");
}

}  // namespace

namespace {

TEST(ViewerDialogs, VersionShowsTheSplashWhenTheModuleHasNoPicture) {
  StandInOverviewClass overviewClass;
  kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, "C:\\splash.bmp");
  HWND view = MakeView(WATERMARKVIEW_CLASS);
  VersionParam param{view, ViewModule(), MAKEINTRESOURCE(1001)};
  gThumb = ThumbRecord{};
  std::string url;
  Hook hook([&](HWND dialog) {
    url = DlgItemText(dialog, 11);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWVERSION), nullptr,
                            ViewVersionDialogProc, (LPARAM)&param),
            IDOK);
  // rfind from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  EXPECT_EQ(gThumb.design.viewFlags, 0x10210u);
  EXPECT_EQ(gThumb.mask, DWORD(ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO));
  EXPECT_EQ(gThumb.path, "C:\\splash.bmp");
  DestroyWindow(view);
  kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, "");
}

}  // namespace

}  // namespace viewer_dialogs_test
