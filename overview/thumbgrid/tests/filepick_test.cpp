// The file pick dialog, answered through the modal hook as a person would: the tree's folder
// fills the grid, a click and a Ctrl-click select two files, OK returns their paths; the type list
// and the wildcard filter the grid; the copy folder is made after the question; the grid's design
// and the status bar's parts follow the dialog's size.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "command_support.h"
#include "folder.h"
#include "formatrouter.h"
#include "item_model.h"
#include "message_pump.h"
#include "platform/commctrl.h"

namespace filepick_test {  // one unity batch may hold several test files

namespace {

std::string TextOf(HWND w) {
  char text[512] = "";
  GetWindowTextA(w, text, sizeof text);
  return text;
}

// Modal windows are answered in order by the queued steps; the browser is kind 4, the
// wildcard dialog and the message boxes kind 1.
std::vector<std::function<void(HWND)>> g_steps;

void CALLBACK Answer(HWND window, int kind, void*) {
  if ((kind != PF_MODAL_COMMONDIALOG && kind != PF_MODAL_DIALOG) || g_steps.empty()) return;
  auto step = g_steps.front();
  g_steps.erase(g_steps.begin());
  step(window);
  // A step that failed before it closed its window must not leave the modal loop waiting.
  if (IsWindow(window)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
}

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

LRESULT Send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return kqSendMsg(w, m, wp, lp); }

// No folder thread runs (read from the record: the control's own answer also looks at a flag the
// worker writes).
bool Idle(HWND grid) {
  const OverviewControl* c = LiveControl(grid);
  return c && !c->workerThread.load();
}

// Waits until the grid lists `count` items and its folder thread has ended.
bool Listed(HWND grid, int count) {
  return pftest::PumpMessagesUntil(
      [&] { return Idle(grid) && Send(grid, OVM_GETITEMCOUNT) == count; });
}

std::string PathOf(HWND grid, int index) {
  auto* item = reinterpret_cast<const OverviewItem*>(Send(grid, OVM_GETITEMRECORD, index));
  return item && item->path ? item->path : "";
}

class FilePickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWorkerPacing(0);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static int n = 0;
    folder_ = std::string(temp) + "ovpick" + std::to_string(GetCurrentProcessId()) + "_" +
              std::to_string(++n);
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    char linux[1024] = "";
    ASSERT_TRUE(PfToLinuxPath(folder_.c_str(), linux, sizeof linux));
    linux_ = linux;
    const std::string command = "cd '" + linux_ +
                                "' && convert -size 40x30 xc:red a.bmp && convert -size 30x40 "
                                "xc:blue b.gif && convert -size 50x20 xc:green c.jpg && convert "
                                "-size 20x50 xc:white d.jpg";
    ASSERT_EQ(system(command.c_str()), 0);
    strcpy(folderBuffer_, folder_.c_str());
    request_.size = THUMBPICKREQUEST_SIZE;
    request_.owner = owner_.window();
    request_.typeCount = 3;
    request_.types = types_;
    request_.pattern = nullptr;
    request_.folder = folderBuffer_;
    request_.folderSize = sizeof folderBuffer_;
    request_.copyMode = -1;
    request_.insertPos = -1;
    PfSetModalHook(Answer, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    g_steps.clear();
    for (int i = 0; i < request_.fileCount; ++i) kqFree(request_.files[i]);
    kqFree(request_.files);
    SetWorkerPacing(1);
    ASSERT_EQ(system(("rm -rf '" + linux_ + "'").c_str()), 0);
  }

  std::string folder_, linux_;
  char folderBuffer_[MAX_PATH] = "";
  INT types_[3] = {IMGTYPE_BITMAP, IMGTYPE_GIF, IMGTYPE_JPEG};
  cmdtest::Host host_;
  ovtest::ItemModel owner_{3, 3, true, IMGTYPE_JPEG, WS_CHILD, host_.window()};
  ThumbPickRequest request_{};
};

// The centre of an item's cell on the screen.
POINT CellCentre(HWND grid, int index) {
  RECT thumb{};
  Send(grid, OVM_GETTHUMBRECT, index, reinterpret_cast<LPARAM>(&thumb));
  POINT p{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  Send(grid, OVM_VIEWTOCLIENT, 1, reinterpret_cast<LPARAM>(&p));
  ClientToScreen(grid, &p);
  EXPECT_EQ(WindowFromPoint(p), grid) << p.x << "," << p.y;
  return p;
}

void Settle() {
  pftest::PumpMessagesUntil([] { return false; }, 50);
}

// A click, with the Ctrl key held when `control`, each input handled before the next.
void Click(HWND grid, int index, bool control) {
  const POINT p = CellCentre(grid, index);
  static DWORD time = 1000;
  if (control) PfInjectKey(VK_CONTROL, TRUE, time += 700);
  Settle();
  PfInjectMouseMove(p.x, p.y, time += 700);
  PfInjectMouseButton(VK_LBUTTON, TRUE, time += 700);
  PfInjectMouseButton(VK_LBUTTON, FALSE, time += 700);
  Settle();
  if (control) PfInjectKey(VK_CONTROL, FALSE, time += 700);
  Settle();
}

TEST_F(FilePickTest, TwoClickedFilesAreReturned) {
  request_.title = "写真の追加";
  request_.flags = 0x200;  // a grid of several selected files
  std::vector<std::string> expected;
  std::string status[4], title;
  bool okBefore = true, okAfter = false, positionDisabled = false;
  int selectedBefore = -1;
  int parts[4] = {}, partHeight = 0, clientWidth = 0;
  RECT cell0{}, grid{};
  g_steps.push_back([&](HWND dialog) {
    HWND g = GetDlgItem(dialog, 256);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(Listed(g, 4));
    title = TextOf(dialog);
    okBefore = IsWindowEnabled(GetDlgItem(dialog, IDOK));
    selectedBefore = static_cast<int>(Send(g, OVM_GETSELITEMS));
    positionDisabled = IsDlgButtonChecked(dialog, 280) && !IsWindowEnabled(GetDlgItem(dialog, 282));
    GetClientRect(g, &grid);
    EXPECT_EQ(Send(g, OVM_GETCELLRECT, 0, reinterpret_cast<LPARAM>(&cell0)), 1);
    Send(g, OVM_VIEWTOCLIENT, 2, reinterpret_cast<LPARAM>(&cell0));
    HWND bar = FindWindowExA(dialog, nullptr, STATUSCLASSNAMEA, nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageA(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(parts));
    RECT part{}, client{};
    SendMessageA(bar, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&part));
    partHeight = part.bottom - part.top;
    GetClientRect(dialog, &client);
    clientWidth = client.right;
    SetForegroundWindow(dialog);
    Click(g, 1, false);
    Click(g, 3, true);
    ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Send(g, OVM_GETSELITEMS) == 2; }));
    okAfter = IsWindowEnabled(GetDlgItem(dialog, IDOK));
    expected = {PathOf(g, 1), PathOf(g, 3)};
    char text[128];
    for (int i = 0; i < 4; ++i) {
      text[0] = '\0';
      SendMessageA(bar, SB_GETTEXTA, i, reinterpret_cast<LPARAM>(text));
      status[i] = text;
    }
    Click(dialog, IDOK);
  });
  ASSERT_EQ(kqImageOV_GetOpenFileName(&request_), 1);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(title, "写真の追加");
  EXPECT_EQ(okBefore, selectedBefore > 0);
  EXPECT_TRUE(okAfter);
  EXPECT_TRUE(positionDisabled);
  ASSERT_EQ(request_.fileCount, 2);
  EXPECT_EQ(request_.files[0], expected[0]);
  EXPECT_EQ(request_.files[1], expected[1]);
  EXPECT_EQ(request_.insertPos, -1);
  EXPECT_STRCASEEQ(folderBuffer_, folder_.c_str());
  EXPECT_EQ(status[1], "ﾚﾃﾞｨ");  // the listing's progress has ended
  EXPECT_EQ(status[2], "ﾌｧｲﾙ数:    4");
  EXPECT_EQ(status[3], "選択数:    2");
  // Three columns and rows of s x s frames with 20-pixel labels, 10 pixels from the left and
  // centred vertically.
  const int W = grid.right, H = grid.bottom;
  const int s = std::min((W - 10 - GetSystemMetrics(SM_CXHSCROLL)) / 3, (H - 80) / 3);
  ASSERT_GT(s, 31);
  EXPECT_EQ(cell0.left, 10);
  EXPECT_EQ(cell0.top, (H - 3 * (s + 20)) / 2);
  EXPECT_EQ(cell0.right - cell0.left, s);
  EXPECT_EQ(cell0.bottom - cell0.top, s);
  const int R = clientWidth - 10, h = partHeight;
  EXPECT_EQ(parts[0], 10);
  EXPECT_EQ(parts[1], R - 10 * h);
  EXPECT_EQ(parts[2], R - 5 * h);
  EXPECT_EQ(parts[3], R);
}

// Keys pressed in the grid, in order, with `held` down around them (each input handled
// before the next, as the grid reads the keys held when it handles a key).
void Keys(std::initializer_list<BYTE> held, std::initializer_list<BYTE> keys) {
  static DWORD time = 500000;
  for (BYTE k : held) PfInjectKey(k, TRUE, time += 700);
  Settle();
  for (BYTE k : keys) {
    PfInjectKey(k, TRUE, time += 700);
    PfInjectKey(k, FALSE, time += 700);
    Settle();
  }
  for (BYTE k : held) PfInjectKey(k, FALSE, time += 700);
  Settle();
}

// The grid lays out three files to a row: Shift+End from the first file and Ctrl+A each select
// every file, whichever column it is in, and OK returns them all in list order.
TEST_F(FilePickTest, ShiftEndAndCtrlASelectEveryFileForOk) {
  request_.flags = 0x200;
  for (bool ctrlA : {false, true}) {
    SCOPED_TRACE(ctrlA ? "Ctrl+A" : "Shift+End");
    std::vector<std::string> expected;
    g_steps.push_back([&](HWND dialog) {
      HWND g = GetDlgItem(dialog, 256);
      ASSERT_TRUE(Listed(g, 4));
      SetForegroundWindow(dialog);
      Click(g, 0, false);
      SetFocus(g);
      if (ctrlA)
        Keys({VK_CONTROL}, {'A'});
      else
        Keys({VK_SHIFT}, {VK_END});
      ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Send(g, OVM_GETSELITEMS) == 4; }))
          << Send(g, OVM_GETSELITEMS) << " selected, focus " << Send(g, OVM_GETFOCUSITEM)
          << ", focus window " << (GetFocus() == g);
      for (int i = 0; i < 4; ++i) expected.push_back(PathOf(g, i));
      Click(dialog, IDOK);
    });
    ASSERT_EQ(kqImageOV_GetOpenFileName(&request_), 1);
    ASSERT_EQ(request_.fileCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(request_.files[i], expected[static_cast<size_t>(i)]);
    for (int i = 0; i < request_.fileCount; ++i) kqFree(request_.files[i]);
    kqFree(request_.files);
    request_.files = nullptr;
    request_.fileCount = 0;
  }
}

TEST_F(FilePickTest, TypeListAndWildcardFilterTheGrid) {
  request_.insertPos = 1;
  std::vector<int> counts;
  std::string label, emptyLabel, position;
  g_steps.push_back([&](HWND dialog) {
    HWND g = GetDlgItem(dialog, 256);
    ASSERT_TRUE(Listed(g, 4));
    position = TextOf(GetDlgItem(dialog, 282));
    EXPECT_EQ(GetWindowContextHelpId(GetDlgItem(dialog, 270)), 1811u);
    EXPECT_EQ(GetWindowContextHelpId(g), 1804u);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog, 14145), GWL_STYLE) & TVS_SHOWSELALWAYS);
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & WS_TABSTOP);
    HWND combo = GetDlgItem(dialog, 270);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 4);
    // JPEG alone, then every type again.
    for (int index : {3, 0}) {
      SendMessageA(combo, CB_SETCURSEL, index, 0);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(270, CBN_SELENDOK),
                   reinterpret_cast<LPARAM>(combo));
      ASSERT_TRUE(Listed(g, index == 3 ? 2 : 4));
      counts.push_back(static_cast<int>(Send(g, OVM_GETITEMCOUNT)));
    }
    // "*.gif" in the wildcard dialog.
    g_steps.push_back([](HWND box) {
      SetDlgItemTextA(box, 256, "*.gif");
      Click(box, IDOK);
    });
    Click(dialog, 10);
    ASSERT_TRUE(Listed(g, 1));
    counts.push_back(static_cast<int>(Send(g, OVM_GETITEMCOUNT)));
    EXPECT_EQ(PathOf(g, 0), folder_ + "\\b.gif");
    label = TextOf(GetDlgItem(dialog, 305));
    // An empty wildcard becomes "*".
    g_steps.push_back([](HWND box) {
      SetDlgItemTextA(box, 256, "");
      Click(box, IDOK);
    });
    Click(dialog, 10);
    ASSERT_TRUE(Listed(g, 4));
    emptyLabel = TextOf(GetDlgItem(dialog, 305));
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(kqImageOV_GetOpenFileName(&request_), 0);
  EXPECT_EQ(position, "2");
  EXPECT_EQ(counts, (std::vector<int>{2, 4, 1}));
  EXPECT_EQ(request_.filterIndex, 0);
  EXPECT_EQ(label, "[ﾜｲﾙﾄﾞｶｰﾄﾞ: *.gif]");
  EXPECT_EQ(emptyLabel, "[ﾜｲﾙﾄﾞｶｰﾄﾞ: *]");
}

TEST_F(FilePickTest, AMissingCopyFolderIsMadeAfterYes) {
  char copy[MAX_PATH];
  const std::string target = folder_ + "\\copies\\deep";
  strcpy(copy, target.c_str());
  request_.dialogTemplate = 10034;
  request_.copyMode = 2;
  request_.flags = 0x800;
  request_.copyFolder = copy;
  request_.copyFolderSize = sizeof copy;
  std::string question;
  bool stayedOpen = false;
  int focus = 0;
  g_steps.push_back([&](HWND dialog) {
    EXPECT_TRUE(IsDlgButtonChecked(dialog, 260));
    EXPECT_TRUE(IsDlgButtonChecked(dialog, 263));
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 261)), target);
    // No: the dialog stays with the focus on the folder.
    g_steps.push_back([&](HWND box) {
      question = TextOf(GetDlgItem(box, 256));
      Click(box, IDNO);
    });
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
    focus = GetDlgCtrlID(GetFocus());
    Click(dialog, 264);
    g_steps.push_back([](HWND box) { Click(box, IDYES); });
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(kqImageOV_GetOpenFileName(&request_), 1);
  EXPECT_EQ(question, "下記の複写先フォルダーが存在しません。\n\n" + target +
                          "\n\nフォルダーを作成しますか？");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(focus, 261);
  EXPECT_EQ(request_.copyMode, 1);
  EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(request_.fileCount, 0);
}

TEST_F(FilePickTest, AnEmptyOwnerDisablesThePositionChoice) {
  ovtest::ItemModel empty(0, 1, true, IMGTYPE_JPEG, WS_CHILD, host_.window());
  request_.owner = empty.window();
  request_.insertPos = 3;
  bool disabled = false, checked = false;
  g_steps.push_back([&](HWND dialog) {
    disabled = !IsWindowEnabled(GetDlgItem(dialog, 280));
    checked = IsDlgButtonChecked(dialog, 280) == BST_CHECKED;
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(kqImageOV_GetOpenFileName(&request_), 0);
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(checked);
  EXPECT_EQ(request_.insertPos, -1);
  EXPECT_EQ(kqImageOV_GetOpenFileName(nullptr), 0);
}

// A caller's template whose grid is too small for three rows of cells.
constexpr DWORD kTinyStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION;
const PF_DLGITEM kTinyItems[] = {
    {"STATIC", WS_VISIBLE, 0, 4, 4, 60, 60, 14145, ""},
    {"STATIC", WS_VISIBLE, 0, 70, 4, 30, 20, 256, ""},
    {"BUTTON", BS_PUSHBUTTON | WS_VISIBLE, 0, 4, 70, 40, 14, 1, "OK"},
    {"BUTTON", BS_PUSHBUTTON | WS_VISIBLE, 0, 50, 70, 40, 14, 2, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kTiny =
    PF_DIALOG_TEMPLATE(kTinyStyle, 110, 90, "小", 9, "ＭＳ Ｐゴシック", kTinyItems);
const PF_RESOURCE_ENTRY kTestResources[] = {PF_DIALOG_RESOURCE(MAKEINTRESOURCE(29001), kTiny)};
PF_RESOURCE_TABLE(kTestResources);

TEST_F(FilePickTest, ASmallGridKeepsCellsOfAtLeastOnePixel) {
  request_.instance = GetModuleHandleA(nullptr);
  request_.dialogTemplate = 29001;
  OverviewDesign design{};
  design.size = OVERVIEWDESIGN_SIZE;
  bool typeListMissing = false;
  g_steps.push_back([&](HWND dialog) {
    HWND g = GetDlgItem(dialog, 256);
    ASSERT_NE(g, nullptr);
    typeListMissing = GetDlgItem(dialog, 270) == nullptr && GetDlgItem(dialog, 257) == nullptr;
    ASSERT_TRUE(Listed(g, 4));  // the listing and its thumbnails survive the tiny cells
    Send(g, OVM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&design));
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(kqImageOV_GetOpenFileName(&request_), 0);
  EXPECT_TRUE(typeListMissing);
  EXPECT_EQ(design.frameWidth, 31);
  EXPECT_EQ(design.frameHeight, 31);
  EXPECT_EQ(design.thumbWidth, 1);
  EXPECT_EQ(design.thumbHeight, 1);
  EXPECT_EQ(design.frameImageRect.right - design.frameImageRect.left, 1);
}

}  // namespace

}  // namespace filepick_test
