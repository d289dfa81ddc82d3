// Adding files on a generated tree: sub-folders, duplicates by name and path with the
// duplicate question answered, dated copies (named by base 36, checked with Python), converted
// copies read back by Pillow, the album shelf's command strings and the insert position.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "icon_support.h"
#include "item_model.h"
#include "paint_fixture.h"
#include "scratch_folder.h"
#include "platform/automation.h"
#include "python_oracle.h"

namespace addfiles_test {  // one unity batch may hold several test files

namespace {

using ovpainttest::Control;
using ovpainttest::WriteBmp;

struct Tree {
  pftest::ScratchFolder folder{"ovpaint"};
  Tree() {
    mkdir(folder.L("sub").c_str(), 0700);
    for (const char* name : {"a.bmp", "b.bmp", "sub/c.bmp"})
      WriteBmp(folder.L(name), 8, 6, [](int x, int y) { return 0x102030u + x * 8 + y; });
  }
  std::string Path(const std::string& name) const { return folder.L(name); }
};

// A quiet control (no error boxes).
struct AddControl : Control {
  AddControl() { Send(OVM_SETERRORMODE, 1); }
  int Count() const { return record()->itemCount; }
  LRESULT Add(std::vector<std::string> paths, WORD duplicates = DUPCHECK_NONE) const {
    std::vector<LPSTR> list;
    for (std::string& p : paths) list.push_back(p.data());
    return Send(OVM_ADDFILES, MAKELONG(list.size(), duplicates), list.data());
  }
  std::string Name(int index) const { return record()->items[index]->name; }
};

struct Clicks {
  std::vector<int> buttons;  // the button each box gets, in order
  int shown = 0;
  static void CALLBACK Hook(HWND dialog, int, void* user) {
    auto* self = static_cast<Clicks*>(user);
    const int button = self->shown < static_cast<int>(self->buttons.size())
                           ? self->buttons[self->shown]
                           : IDCANCEL;
    ++self->shown;
    SendDlgItemMessageA(dialog, button, BM_CLICK, 0, 0);
  }
};

TEST(AddFiles, FoldersWithAndWithoutSubFolders) {
  Tree tree;
  AddControl control;
  EXPECT_EQ(control.Add({tree.folder.LinuxRoot()}), 1);
  EXPECT_EQ(control.Count(), 2);
  control.Send(OVM_SETREADFLAGS, ALBFLAG_SUBFOLDERS);
  EXPECT_EQ(control.Add({tree.folder.LinuxRoot()}), 1);
  EXPECT_EQ(control.Count(), 5);
  EXPECT_EQ(control.record()->find.lookup, nullptr);  // no index left behind
}

// A picture whose full path is longer than an item holds is left out (never an item with a cut
// or empty name); the others are added and the last error says why one was not.
TEST(AddFiles, PicturesWhosePathsAreTooLongAreLeftOut) {
  Tree tree;
  std::string deep = tree.folder.LinuxRoot();
  while (deep.size() < MAX_PATH) {
    deep += "/a_folder_with_a_long_name";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  const std::string longPicture = deep + "/long.bmp";
  ASSERT_TRUE(WriteBmp(longPicture, 8, 6, [](int x, int y) { return 0x405060u + x + y; }));
  AddControl control;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(control.Add({longPicture, tree.Path("a.bmp")}), 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  ASSERT_EQ(control.Count(), 1);
  EXPECT_EQ(control.Name(0), "a.bmp");
}

// Duplicates: by name without asking; asked through dialog 10005 with 10 add, 11 add all,
// 12 skip and Cancel, which stops the add (still 1, items kept).
TEST(AddFiles, DuplicatesByNameAndPath) {
  Tree tree;
  const std::string a = tree.Path("a.bmp"), b = tree.Path("b.bmp"), c = tree.Path("sub/c.bmp");
  {
    AddControl control;
    EXPECT_EQ(control.Add({a, a, b}, DUPCHECK_NAME), 1);
    EXPECT_EQ(control.Count(), 2);
    EXPECT_EQ(control.Add({tree.Path("sub/../a.bmp")}, DUPCHECK_PATH), 1);
    EXPECT_EQ(control.Count(), 2);  // the same full path
  }
  struct Case {
    std::vector<int> answers;
    int shown, count;
  } cases[] = {{{10, 10}, 2, 4}, {{11}, 1, 4}, {{12, 12}, 2, 2}, {{IDCANCEL}, 1, 2}};
  for (const Case& k : cases) {
    AddControl control;
    ASSERT_EQ(control.Add({a, b}), 1);
    Clicks clicks{k.answers};
    PfSetModalHook(&Clicks::Hook, &clicks);
    EXPECT_EQ(control.Add({a, b, c}, DUPCHECK_NAME | DUPCHECK_ASK), 1);
    PfSetModalHook(nullptr, nullptr);
    EXPECT_EQ(clicks.shown, k.shown) << k.answers[0];
    EXPECT_EQ(control.Count(), k.count + (k.answers[0] == IDCANCEL ? 0 : 1)) << k.answers[0];
  }
}

TEST(AddFiles, CommandStringsAndInsertPosition) {
  Tree tree;
  AddControl control;
  EXPECT_EQ(control.Add({"/ADDFILES"}), 0);
  EXPECT_EQ(control.Add({"/PASTEFILES"}), 0);
  MSG msg;
  while (PeekMessageA(&msg, control.hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
  }
  EXPECT_EQ(control.Add({"/cmd_addfiles"}), 1);
  ASSERT_TRUE(PeekMessageA(&msg, control.hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), IDM_ADDIMAGEFILES);
  EXPECT_EQ(control.Count(), 0);
  EXPECT_EQ(control.Add({"/ADDFILES", tree.Path("a.bmp")}), 1);
  EXPECT_EQ(control.Count(), 1);

  for (int i = 0; i < 4; ++i) control.Add({tree.Path("b.bmp")});
  ASSERT_EQ(control.Count(), 5);
  EXPECT_EQ(control.Send(OVM_SETINSERTPOS, 2), 1);
  control.Send(OVM_SETREADFLAGS, ALBFLAG_SUBFOLDERS);
  EXPECT_EQ(control.Add({tree.Path("sub")}), 1);
  EXPECT_EQ(control.Add({tree.Path("a.bmp")}), 1);  // appended: the position was used once
  EXPECT_EQ(control.Send(OVM_GETADDRESULT), -1);
  ASSERT_EQ(control.Count(), 7);
  EXPECT_EQ(control.Name(2), "c.bmp");
  EXPECT_EQ(control.Name(6), "a.bmp");
  control.Send(OVM_SETINSERTPOS, 2);
  EXPECT_EQ(control.Add({tree.Path("a.bmp"), tree.Path("sub/c.bmp")}), 1);
  EXPECT_EQ(control.Send(OVM_GETADDRESULT), 2);
  EXPECT_EQ(control.Name(2), "a.bmp");
  EXPECT_EQ(control.Name(3), "c.bmp");
}

bool WriteJpeg(const std::string& path) {
  DibImage picture = ovtest::MakeTestPicture(16, 12, 1);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  const int written =
      DIB_WriteFile(nullptr, mf, IMGTYPE_JPEG, 24, nullptr, nullptr, picture.header, picture.bits);
  kqFreeFileMem(mf);
  CloseHandle(file);
  DIB_Free(picture.header, picture.bits);
  return written > 0;
}

// An icon library of 3 icon groups of 2 images each: 4 images per file give 4 items, each an
// icon with its group and image number.
TEST(AddFiles, IconLibraryGivesOneItemPerImageUpToTheLimit) {
  using namespace icontest;
  std::vector<NeResource> images;
  for (int i = 1; i <= 6; ++i) images.push_back({0x8000 + i, ImageData(16, 16, 4, i)});
  auto group = [](int a, int b) {
    return Group(1, {{ImageData(16, 16, 4, a), a}, {ImageData(16, 16, 4, b), b}});
  };
  const std::string library =
      NeFile({{0x800E, {{0x8001, group(1, 2)}, {0x8002, group(3, 4)}, {0x8003, group(5, 6)}}},
              {0x8003, images}});
  pftest::ScratchFolder folder("ovpaint");
  const std::string path = folder.L("icons.icl");
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, library.data(), static_cast<DWORD>(library.size()), &written, nullptr);
  CloseHandle(f);
  AddControl control;
  control.Send(OVM_SETIMAGESPERFILE, 4);
  ASSERT_EQ(control.Add({path}), 1);
  ASSERT_EQ(control.Count(), 4);
  const int expected[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    const OverviewItem* item = control.record()->items[i];
    EXPECT_EQ(item->imageType, IMGTYPE_ICON);
    EXPECT_EQ(item->readParamCount, 2u);
    EXPECT_EQ(item->readParams[0], expected[i][0]);
    EXPECT_EQ(item->readParams[1], expected[i][1]);
  }
}

void SetWritten(const std::string& path, WORD year, WORD month, WORD day, WORD h, WORD m, WORD s,
                WORD ms) {
  SYSTEMTIME t{};
  t.wYear = year, t.wMonth = month, t.wDay = day;
  t.wHour = h, t.wMinute = m, t.wSecond = s, t.wMilliseconds = ms;
  FILETIME local, utc;
  SystemTimeToFileTime(&t, &local);
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(f, nullptr, nullptr, &utc);
  CloseHandle(f);
}

// Dated copies: 20030715 and 123456789 in base 36; the next copy gets "_1". A converted copy
// whose final name (with the new extension) exists is never replaced (copy mode 1).
TEST(AddFiles, DatedCopiesAreNamedByTheirTimeAndNeverReplaced) {
  Tree tree;
  pftest::ScratchFolder out("ovpaint");
  std::string source = tree.Path("photo.jpg");
  ASSERT_TRUE(WriteJpeg(source));
  SetWritten(source, 2003, 7, 15, 12, 34, 56, 789);
  AddControl control;
  std::string folder = out.LinuxRoot();
  LPSTR paths[] = {source.data()};
  AddCopyRequest copy{1, 0, nullptr, 1, paths};
  ASSERT_EQ(control.Send(OVM_ADDFILESEX, reinterpret_cast<WPARAM>(folder.c_str()), &copy), 1);
  ASSERT_EQ(control.Send(OVM_ADDFILESEX, reinterpret_cast<WPARAM>(folder.c_str()), &copy), 1);
  ASSERT_EQ(control.Count(), 2);
  EXPECT_EQ(control.Name(0), "0bxbsr21i3v9.jpg");
  EXPECT_EQ(control.Name(1), "0bxbsr21i3v9_1.jpg");
  std::vector<std::optional<std::string>> answers;
  if (suitetest::PythonTable("def answer(d):\n  s = d.decode()\n  return f'{int(s[:6], 36)} "
                             "{int(s[6:12], 36)}'.encode()",
                             {control.Name(0)}, &answers)) {
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(*answers[0], "20030715 123456789");
  }

  // An earlier converted file of the same time.
  WriteBmp(out.L("0bxbsr21i3v9.png"), 2, 2, [](int, int) { return 0u; });
  int size[2] = {5, 4};
  AddConvertRequest convert{1, 1, nullptr, IMGTYPE_PNG, 0, 2, size, 1, paths};
  ASSERT_EQ(control.Send(OVM_ADDFILESNOW, reinterpret_cast<WPARAM>(folder.c_str()), &convert), 1);
  ASSERT_EQ(control.Count(), 3);
  EXPECT_EQ(control.Name(2), "0bxbsr21i3v9_1.png");
  WIN32_FILE_ATTRIBUTE_DATA kept;
  ASSERT_TRUE(
      GetFileAttributesExA(out.L("0bxbsr21i3v9.png").c_str(), GetFileExInfoStandard, &kept));
  EXPECT_EQ(kept.nFileSizeLow, 54u + 16u);  // the earlier file is untouched
}

// Converted copies open in Pillow at the asked size: resize to a size, and by 16.16 factors.
TEST(AddFiles, ConvertedCopiesHaveTheAskedSize) {
  Tree tree;
  pftest::ScratchFolder out("ovpaint");
  AddControl control;
  std::string source = tree.Path("a.bmp");  // 8 x 6
  LPSTR paths[] = {source.data()};
  int fixed[2] = {20, 3}, scaled[2] = {0x18000, 0x8000};
  AddConvertRequest to{0, 1, nullptr, IMGTYPE_PNG, 0, 2, fixed, 1, paths};
  AddConvertRequest by{0, 1, const_cast<LPSTR>("s_"), IMGTYPE_JPEG, 0, 1, scaled, 1, paths};
  ASSERT_EQ(control.Send(OVM_ADDFILESNOW, reinterpret_cast<WPARAM>(out.LinuxRoot().c_str()), &to),
            1);
  ASSERT_EQ(control.Send(OVM_ADDFILESNOW, reinterpret_cast<WPARAM>(out.LinuxRoot().c_str()), &by),
            1);
  ASSERT_EQ(control.Count(), 2);
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("from PIL import Image\n"
                              "def answer(d):\n"
                              "  im = Image.open(d.decode())\n"
                              "  return f'{im.format} {im.size[0]}x{im.size[1]}'.encode()",
                              {out.L("a.png"), out.L("s_a.jpg")}, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  ASSERT_TRUE(answers[0] && answers[1]);
  EXPECT_EQ(*answers[0], "PNG 20x3");
  EXPECT_EQ(*answers[1], "JPEG 12x3");
  // A bad request is refused and takes the insert position.
  control.Send(OVM_SETINSERTPOS, 0);
  AddConvertRequest bad{0, 1, nullptr, IMGTYPE_PNG, 16, 0, nullptr, 1, paths};
  EXPECT_EQ(control.Send(OVM_ADDFILESNOW, reinterpret_cast<WPARAM>(out.LinuxRoot().c_str()), &bad),
            0);
  EXPECT_EQ(control.record()->insertPos, -1);
}

}  // namespace

}  // namespace addfiles_test
