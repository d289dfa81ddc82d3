// The album shelf in one process: the panel's composition (against Pillow), its buttons, the
// start-up with its design set and folders, the album list's scan and the state at exit.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "basekit.h"
#include "child_process.h"
#include "python_oracle.h"
#include "shelf.h"
#include "shelf_test_support.h"
#include "thumbgrid.h"

namespace albumshelf_test {  // one unity batch may hold several test files

namespace {

// Drives a real panel window with sent messages and cursor moves, and checks its pixels, commands
// and album type; further tests cover the path helpers, parameter quoting and the compiled-in
// pictures. The panel's owner is a plain test window that appends each command id to this list,
// which the fixture empties once the panel is set up. No test runs a message loop, so a command
// must have arrived by the time the sent click returns. The composition test needs Python with
// Pillow, and the quoting test starts this program again as a child.
std::vector<UINT> g_commands;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
  // Private queries from the panel end here too and get 0, which the tests rely on as the answer
  // for no selected album.
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeOwner() {
  // A class name can be registered only once in a process, so the static runs this for the first
  // fixture and later ones reuse the result.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ShelfTestOwner";
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "ShelfTestOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 500,
                         nullptr, nullptr, nullptr, nullptr);
}

using shelftest::Point;
using shelftest::Resource;

class ShelfPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shelf.instance = GetModuleHandleA(nullptr);
    // The classes outlive a test, so registering them again fails when several tests run in one
    // process; finding the panel's class already there counts as success.
    ASSERT_TRUE(ShelfRegisterClasses(g_shelf.instance) ||
                GetClassInfoA(g_shelf.instance, SHELFMENU_CLASS, &info_));
    owner_ = MakeOwner();
    panel_ = CreateWindowExA(0, SHELFMENU_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 370, owner_,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
    ASSERT_NE(panel_, nullptr);
    ASSERT_EQ(
        SendMessageA(panel_, PSM_SETDESIGNSET, 0, reinterpret_cast<LPARAM>("shelfskinlarge.dll")),
        1);
    // Windows activates top-level windows only, so the child panel has to be sent this message by
    // hand.
    SendMessageA(panel_, WM_ACTIVATE, WA_ACTIVE, 0);
    g_commands.clear();
  }
  // Destroying the owner also destroys the panel, its child.
  void TearDown() override { DestroyWindow(owner_); }

  // Moves the cursor over the panel's client point.
  void MoveTo(POINT client) {
    ClientToScreen(panel_, &client);
    SetCursorPos(client.x, client.y);
  }
  // Moves the real cursor as well as passing the point in the message, so the panel gets the same
  // position whichever of the two it reads. The release goes out with no button flag, since the
  // button is up by then.
  void Click(POINT down, POINT up) {
    MoveTo(down);
    SendMessageA(panel_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
    MoveTo(up);
    SendMessageA(panel_, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
  }

  WNDCLASSA info_{};
  HWND owner_ = nullptr, panel_ = nullptr;
};

TEST_F(ShelfPanel, CompositionEqualsPillowsFromTheSameGifsAndStrings) {
  SIZE size{};
  ASSERT_EQ(SendMessageA(panel_, PSM_GETDESIGNSIZE, 0, reinterpret_cast<LPARAM>(&size)), 1);
  EXPECT_EQ(size.cx, 800);
  EXPECT_EQ(size.cy, 370);
  // Album type 1, no selection (the owner answers 0), the title of button 3 shown.
  SendMessageA(panel_, PSM_SETALBUMTYPE, 1, 0);
  MoveTo(POINT{100, 150});
  // Sends the timer message directly, so the title appears without a real pause over the button.
  SendMessageA(panel_, WM_TIMER, 1, 0);
  SendMessageA(panel_, PSM_PREPARE, 0, 0);
  ASSERT_EQ(SendMessageA(panel_, PSM_COMPOSE, 0, 0), 1);
  const DibImage* buffer = ShelfPanelBuffer(panel_);
  ASSERT_NE(buffer, nullptr);

  // LoadLibrary adds .dll to a name without an extension, so this is the same library that SetUp
  // gave the panel.
  HMODULE set = LoadLibraryA("shelfskinlarge");
  ASSERT_NE(set, nullptr);
  // The expected layers: background, every button's face for this state, the title of button
  // 3 masked at its point, its caption at the point plus the caption's offset.
  std::string plan = "800 370\n";
  std::vector<std::string> pieces;
  // Writes one plan line of piece index, x, y and mask index, then stores the pieces. The index is
  // taken before the push, and a mask always follows its picture: the background gives "0 0 0 -",
  // the nine faces take 1 to 9, the title is 10 with mask 11, and the caption is 12. Later layers
  // paint over earlier ones, so the order of calls matters.
  auto layer = [&](int id, POINT at, int mask) {
    plan += std::to_string(pieces.size()) + " " + std::to_string(at.x) + " " +
            std::to_string(at.y) + " " + (mask ? std::to_string(pieces.size() + 1) : "-") + "\n";
    pieces.push_back(Resource(set, id));
    if (mask) pieces.push_back(Resource(set, mask));
  };
  layer(16, POINT{0, 0}, 0);
  for (int face : {2, 0x103, 4, 0x405, 0x406, 0x407, 8, 41, 42}) layer(face, Point(set, face), 0);
  const POINT title = Point(set, 0x1003), caption = Point(set, 0x803);
  layer(0x1000, title, 0x1200);
  layer(0x803, POINT{title.x + caption.x, title.y + caption.y}, 0);
  // An empty line ends the plan. Each piece is preceded by its byte count because picture data may
  // itself contain line breaks.
  std::string input = plan + "\n";
  for (const std::string& piece : pieces) input += std::to_string(piece.size()) + "\n" + piece;
  FreeLibrary(set);

  // The mask is turned to grey and any non-zero value becomes 255, so a title pixel is either
  // copied whole or left out, with no blending.
  const char* code =
      "import io\n"
      "from PIL import Image\n"
      "def answer(data):\n"
      "  head, rest = data.split(b'\\n\\n', 1)\n"
      "  lines = head.decode().split('\\n')\n"
      "  w, h = map(int, lines[0].split())\n"
      "  pieces = []\n"
      "  while rest:\n"
      "    n, rest = rest.split(b'\\n', 1)\n"
      "    pieces.append(Image.open(io.BytesIO(rest[:int(n)])).convert('RGB'))\n"
      "    rest = rest[int(n):]\n"
      "  canvas = Image.new('RGB', (w, h))\n"
      "  for line in lines[1:]:\n"
      "    i, x, y, m = line.split()\n"
      "    mask = None if m == '-' else pieces[int(m)].convert('L').point(lambda v: 255 if v else "
      "0)\n"
      "    canvas.paste(pieces[int(i)], (int(x), int(y)), mask)\n"
      "  return canvas.tobytes()\n";
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, {input}, &answers))
    GTEST_SKIP() << "python3 with Pillow missing";
  ASSERT_TRUE(answers[0].has_value());
  const std::string& expected = *answers[0];
  ASSERT_EQ(expected.size(), 800u * 370 * 3);
  // DIB rows are padded to a multiple of 4 bytes; 800 * 3 = 2400 already is one. The comparison
  // reads 3 bytes a pixel, so it needs the 24-bit buffer and thus a display of more than 8 bits.
  const int stride = (800 * 3 + 3) / 4 * 4;
  int different = 0;
  for (int y = 0; y < 370; ++y) {
    // The DIB is stored bottom row first and in blue, green, red order, while Pillow gives top row
    // first and red, green, blue. So y = 0 reads row 369, and c = 0 (blue) is compared with the
    // expected byte at offset 2.
    const BYTE* row = buffer->bits + static_cast<size_t>(369 - y) * stride;
    for (int x = 0; x < 800; ++x)
      for (int c = 0; c < 3; ++c)
        different += row[x * 3 + c] != static_cast<BYTE>(expected[(y * 800 + x) * 3 + 2 - c]);
  }
  EXPECT_EQ(different, 0);
}

TEST_F(ShelfPanel, APressReleasedOverAnotherButtonRunsNothing) {
  Click(POINT{100, 150}, POINT{400, 150});  // down on button 3, up on button 4
  EXPECT_TRUE(g_commands.empty());
  Click(POINT{100, 150}, POINT{100, 160});  // down and up on button 3
  EXPECT_EQ(g_commands, std::vector<UINT>{IDC_SHELF_ADDFILES});
  g_commands.clear();
  Click(POINT{100, 240}, POINT{110, 240});  // button 5 without a selection still sends 260
  Click(POINT{600, 240}, POINT{600, 240});  // button 8: album type 1
  // Comparing the whole list also proves that button 8 changed the album type without sending a
  // command.
  EXPECT_EQ(g_commands, std::vector<UINT>{IDC_SHELF_SLIDESHOW});
  EXPECT_EQ(SendMessageA(panel_, PSM_GETALBUMTYPE, 0, 0), 1);
  Click(POINT{600, 150}, POINT{600, 150});  // button 7: album type 0
  EXPECT_EQ(SendMessageA(panel_, PSM_GETALBUMTYPE, 0, 0), 0);
}

TEST(ShelfPaths, JoinsRefuseWhatDoesNotFitAndDesignSetsComeFromTheInstallFolder) {
  // ShelfJoinPath adds no separator: "C:\ab" and "cd" give "C:\abcd", 7 characters that fill the 8
  // bytes with the terminator. One more letter needs 9 bytes and is refused, so a folder must
  // bring its own trailing backslash.
  char out[8];
  EXPECT_TRUE(ShelfJoinPath(out, sizeof out, "C:\\ab", "cd"));
  EXPECT_STREQ(out, "C:\\abcd");
  EXPECT_FALSE(ShelfJoinPath(out, sizeof out, "C:\\ab", "cde"));
  EXPECT_STREQ(out, "");
  lstrcpyA(g_shelf.installFolder, "C:\\Suite\\");
  // The comparison ignores case, and a bare file name passes. The path with ".." is refused
  // although it begins with the PLUG folder, so a prefix match is not enough; other subfolders are
  // refused as well.
  const struct {
    const char* path;
    BOOL allowed;
  } cases[] = {{"shelfskinsmall.dll", TRUE},
               {"C:\\Suite\\shelfskinlarge.dll", TRUE},
               {"C:\\Suite\\Plug\\shelfskinalt.dll", TRUE},
               {"c:\\suite\\PLUG\\x.dll", TRUE},
               {"C:\\Other\\shelfskinalt.dll", FALSE},
               {"C:\\Suite\\Plug\\..\\..\\x.dll", FALSE},
               {"C:\\Suite\\Sub\\x.dll", FALSE},
               {"..\\x.dll", FALSE}};
  for (const auto& c : cases) EXPECT_EQ(ShelfDesignSetAllowed(c.path), c.allowed) << c.path;
}

}  // namespace

namespace {

// The child writes the arguments it got, one a line, into the file its first argument names.
PF_CHILD(shelf_echo_args) {
  std::ofstream out(args.at(0), std::ios::binary);
  // Argument 0 is the output file itself, so the echo starts at 1. Binary mode keeps each line end
  // a single byte for the parent's getline.
  for (size_t i = 1; i < args.size(); ++i) out << args[i] << '\n';
  return 0;
}

// Quoted parameters come back whole through the platform's command-line splitting.
TEST(ShelfParameters, QuotedPathsSplitBackIntoTheSameArguments) {
  // Backslashes are literal on a command line unless a quote follows them. So "C:\ends in\" needs
  // its last backslash doubled before the closing quote, the inner quote needs one in front, and
  // the double backslash before "b c" must stay as it is. The second byte of 表 in code page 932
  // equals a backslash, which tests counting by bytes.
  const std::vector<std::string> paths = {"C:\\My Pictures 表\\a b.alf", "C:\\plain.alf",
                                          "C:\\ends in\\", "C:\\q\"uote", "C:\\a\\\\b c"};
  const std::string echo = pftest::TestDataFolder() + "/echo.txt";
  char self[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, self, sizeof self);
  // The first word only fills argv[0], as CreateProcess gets the program's path separately. The
  // echo path is added without quotes, so it must contain no blank.
  std::string line = "self --pf-child=shelf_echo_args " + echo;
  for (const std::string& p : paths) line += " " + ShelfQuoted(p.c_str());
  STARTUPINFOA startup{sizeof startup};
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  WaitForSingleObject(process.hProcess, 20000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::ifstream in(echo, std::ios::binary);
  std::vector<std::string> got;
  for (std::string arg; std::getline(in, arg);) {  // the child's argv is UTF-8
    // Goes through UTF-16 to code page 932, the encoding in which the paths are compared. A length
    // of -1 converts the terminator too, so back is a complete string.
    WCHAR wide[MAX_PATH];
    char back[MAX_PATH * 2];
    MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), -1, wide, MAX_PATH);
    WideCharToMultiByte(932, 0, wide, -1, back, sizeof back, nullptr, nullptr);
    got.push_back(back);
  }
  EXPECT_EQ(got, paths);
}

}  // namespace

TEST(ShelfPictures, IconsCursorAndFormBitmapsLoad) {
  const HINSTANCE self = GetModuleHandleA(nullptr);
  for (LPCSTR name : {LPCSTR(SHELF_CLASS), LPCSTR(MAKEINTRESOURCEA(IDI_SHELF_DELETE))}) {
    for (int side : {16, 32}) {
      HICON icon = static_cast<HICON>(LoadImageA(self, name, IMAGE_ICON, side, side, 0));
      ASSERT_NE(icon, nullptr) << side;
      ICONINFO info{};
      // GetIconInfo creates new copies of both bitmaps, which the caller must delete apart from
      // the icon.
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP colour{};
      GetObjectA(info.hbmColor, sizeof colour, &colour);
      EXPECT_TRUE(info.fIcon);
      EXPECT_EQ(colour.bmWidth, side);
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
      DestroyIcon(icon);
    }
  }
  // LoadCursor returns a shared cursor that must not be destroyed, unlike the icons above, which
  // LoadImage made without LR_SHARED.
  HCURSOR hand = LoadCursorA(self, MAKEINTRESOURCEA(IDC_SHELF_HAND));
  ASSERT_NE(hand, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(hand, &info));
  EXPECT_FALSE(info.fIcon);
  // The hot spot is the fingertip given to MakeCursor; if it moved, clicks would land beside the
  // point the hand shows.
  EXPECT_EQ(info.xHotspot, 11u);
  EXPECT_EQ(info.yHotspot, 1u);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  const SIZE forms[] = {{48, 64}, {64, 48}};  // upright, on its side
  // The order of forms follows the ids: 100 is the upright picture and 101 the one on its side, so
  // swapped resources fail on the width.
  for (int i = 0; i < 2; ++i) {
    HBITMAP bitmap = LoadBitmapA(self, MAKEINTRESOURCEA(100 + i));
    ASSERT_NE(bitmap, nullptr) << i;
    BITMAP shape{};
    GetObjectA(bitmap, sizeof shape, &shape);
    EXPECT_EQ(shape.bmWidth, forms[i].cx);
    EXPECT_EQ(shape.bmHeight, forms[i].cy);
    DeleteObject(bitmap);
  }
}

}  // namespace albumshelf_test
