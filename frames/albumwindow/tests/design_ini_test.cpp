// The design record over the ini file: the writer read back by an independent ini reader, the
// reader's edge cases, the save options and the system parameters for plug-ins.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "appcore.h"
#include "formatrouter.h"
#include "frame_support.h"
#include "scratch_folder.h"
#include "python_oracle.h"

namespace design_ini_test {  // one unity batch may hold several test files

namespace {

using frametest::HostWindow;

// Runs the design record through the ini reader and writer against real files in a scratch folder.
// Read() puts lines into the ini, clears the record and loads it, so a test starts from the
// defaults plus what its lines say, then changes fields, saves, and compares the file or a second
// reading. Expectations come from sources other than the writer where possible: configparser, the
// profile functions, inotify and a neighbour process. The folder member must stay declared first,
// because the two paths are initialised from it.
struct DesignIni : ::testing::Test {
  pftest::ScratchFolder folder{"albumwindow"};
  FrameDesign design{};
  std::string install = folder.S("");
  std::string ini = folder.S("albumwindow.INI");
  HostWindow host{nullptr};

  // A record read from an ini file of these lines.
  void Read(const std::string& lines, WORD hostKind = 0) {
    // The record is cleared before each reading, so nothing from an earlier Read() can pass for a
    // value out of the file. What the caller must supply, namely album type, install folder and
    // host kind, is set again afterwards.
    frametest::WriteText(ini, lines);
    design = FrameDesign{};
    design.albumType = IMGTYPE_ALBUM;
    // The record holds a pointer into the fixture's string, not a copy, so `install` must not be
    // changed or reallocated while `design` is in use.
    design.installFolder = install.data();
    design.hostKind = hostKind;
    // A failed ASSERT here returns from Read() only; the calling test goes on with the record as
    // it stands.
    ASSERT_EQ(albumwindow::ReadDesign(host.hwnd, &design, ini.c_str()), 1);
  }
  // Looks at the first typeCount entries only; array slots past the count may hold leftovers and
  // do not count as offered.
  bool Offers(int type) const {
    for (int i = 0; i < design.typeCount; ++i)
      if (design.types[i] == type) return true;
    return false;
  }
};

TEST_F(DesignIni, WriterOutputReadsBackKeyByKeyInConfigparser) {
  // An empty ini fills the record with defaults, so the table below mixes those defaults with the
  // handful of fields changed next.
  Read("");
  // Numbers are written in decimal: 0x10106 is 65536 + 262, hence "65798" in the table.
  design.Style = 0x10106;
  design.MaxInstance = 3;
  // The file stores the types left out, not those offered. With two offered, the excluded count is
  // the full count less two.
  design.typeCount = 2;  // offer only the first two of the full list
  design.ImageCount = -2;
  design.saveOptions.jpegQuality = 90;
  design.design.margins.left = 150;
  design.design.cellColor = 0x123456;
  strcpy(design.ImagePath, (install + "写真\\").c_str());
  strcpy(design.design.backPictureFile, (install + "SYS\\台紙.BMP").c_str());
  ASSERT_EQ(albumwindow::WriteDesign(nullptr, &design, ini.c_str()), 1);

  int full[30];
  const int fullCount = kqImage_GetImageTypeListEx(0, 30, full);
  std::map<std::string, std::string> expected = {
      {"GLOBALPARAMS.Style", "65798"},
      {"GLOBALPARAMS.DupCheck", "17"},
      {"GLOBALPARAMS.MaxInstance", "3"},
      {"GLOBALPARAMS.ExcImageTypeCount", std::to_string(fullCount - 2)},
      {"GLOBALPARAMS.ImageCount", "-2"},
      {"GLOBALPARAMS.DblClkCmd", "1024"},
      {"GLOBALPARAMS.HintType", "65536"},
      {"GLOBALPARAMS.FooterType", "65536"},
      {"GLOBALPARAMS.FileMode", "0"},
      {"GLOBALPARAMS.Filter", "0"},
      {"GLOBALPARAMS.MaxDIB", "1000"},
      {"GLOBALPARAMS.MoviePos", "196608"},
      {"GLOBALPARAMS.UIMode", "4096"},
      {"GLOBALPARAMS.Bmp_Format", "1"},
      {"GLOBALPARAMS.Bmp_Comp", "0"},
      {"GLOBALPARAMS.Jpeg_Quality", "90"},
      {"GLOBALPARAMS.Jpeg_Smoothing", "0"},
      {"GLOBALPARAMS.Jpeg_OptEncode", "0"},
      {"GLOBALPARAMS.Jpeg_Progressive", "1"},
      {"GLOBALPARAMS.Png_Interlace", "1"},
      {"GLOBALPARAMS.ImagePath", install + "写真\\"},
      {"GLOBALPARAMS.ItemImagePath", install + "ITEMIMAGE\\"},
      {"GLOBALPARAMS.OVSysPath", install + "SYS\\"},
      {"GLOBALPARAMS.DesignPath", install + "DESIGN\\"},
      {"GLOBALPARAMS.SplashFile", "splashkit"},
      {"DESIGN.ItemStyle", "155664"},
      {"DESIGN.LineCount", "6"},
      {"DESIGN.DefImage", "1"},
      {"DESIGN.ItemSize.cx", "78"},
      {"DESIGN.ItemSize.cy", "98"},
      {"DESIGN.ItemFgndRect.left", "3"},
      {"DESIGN.ItemFgndRect.top", "13"},
      {"DESIGN.ItemFgndRect.right", "75"},
      {"DESIGN.ItemFgndRect.bottom", "85"},
      {"DESIGN.ItemImageSize.cx", "72"},
      {"DESIGN.ItemImageSize.cy", "72"},
      {"DESIGN.ItemMargin.cx", "0"},
      {"DESIGN.ItemMargin.cy", "4"},
      {"DESIGN.BackMargin.left", "150"},
      {"DESIGN.BackMargin.top", "4"},
      {"DESIGN.BackMargin.right", "4"},
      {"DESIGN.BackMargin.bottom", "4"},
      {"DESIGN.ItemFgndColor", "16777215"},
      {"DESIGN.ItemBkgndColor", std::to_string(0x123456)},
      {"DESIGN.ProgressColor", std::to_string(GetSysColor(COLOR_HIGHLIGHT))},
      {"DESIGN.SelectColor", "8388863"},
      {"DESIGN.SelectLineWidth", "2"},
      {"DESIGN.BkImgBlt", "0"},
      {"DESIGN.BackColor", "16777215"},
      {"DESIGN.szItemBkImg", ""},
      {"DESIGN.szBkImg", install + "SYS\\台紙.BMP"},
  };
  // The excluded types are numbered from zero in list order: full[2] is expected as ExcImageType0,
  // full[3] as ExcImageType1, and so on.
  for (int i = 2; i < fullCount; ++i)
    expected["GLOBALPARAMS.ExcImageType" + std::to_string(i - 2)] = std::to_string(full[i]);

  std::vector<std::optional<std::string>> answers;
  // Strict mode makes the parser reject a section or key that occurs twice, so a duplicate from
  // the writer fails the test. Interpolation is off so that a percent sign stays literal, and
  // optionxform keeps the case of the keys, which configparser would otherwise turn to lower case.
  if (!suitetest::PythonTable(
          "import configparser\n"
          "def answer(data):\n"
          "  c = configparser.ConfigParser(interpolation=None, strict=True)\n"
          "  c.optionxform = str\n"
          "  c.read_string(data.decode('cp932'))\n"
          "  return '\\n'.join(f'{s}.{k}={v}' for s in c.sections() for k, v in c[s].items())"
          ".encode('cp932')\n",
          {frametest::ReadText(ini)}, &answers))
    GTEST_SKIP() << "python3 not available";
  // No answer for the one input means the Python code raised no usable result, for instance on a
  // duplicate key or on bytes that are not valid cp932.
  ASSERT_TRUE(answers[0].has_value());
  std::map<std::string, std::string> got;
  std::stringstream lines(*answers[0]);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign, so a value may itself contain one.
    size_t eq = line.find('=');
    got[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const auto& [key, value] : expected) EXPECT_EQ(got[key], value) << key;
  // Looking up got[key] above has added any expected key that was absent, so a larger size here
  // means the writer produced keys the table does not know.
  EXPECT_EQ(got.size(), expected.size());

  // And our reader gives the same record back (the offered types and the values above).
  FrameDesign written = design;
  // Lowering typeCount left the rest of the default list in the array, while a fresh reading has
  // zeros there. Without this the byte comparison would stop at the third type.
  std::fill(written.types + 2, written.types + FRAME_TYPES_MAX, 0);  // not part of the record
  // Replaces `design` with the record read back, which is why the written one was copied first.
  // The text is fetched before Read() rewrites the same file with it.
  Read(frametest::ReadText(ini));
  EXPECT_EQ(design.typeCount, 2);
  // Compared byte by byte instead of with one memcmp so that a failure names the offset of the
  // first differing byte. The stretch from sysFolder up to SplashFile is left out of both
  // comparisons.
  for (size_t i = 0; i < offsetof(FrameDesign, sysFolder); ++i)
    ASSERT_EQ(reinterpret_cast<BYTE*>(&written)[i], reinterpret_cast<BYTE*>(&design)[i]) << i;
  EXPECT_EQ(0, memcmp(&written.SplashFile, &design.SplashFile,
                      FRAMEDESIGN_TAIL_OFFSET - offsetof(FrameDesign, SplashFile)));
}

// A save puts into the file what the profile functions make of it when its two sections are
// written and then its path and picture keys one by one (the writer's way before it edited the
// file in memory): byte for byte, whatever the file held (other sections, its sections in
// another case, twice, with comments and blank lines, line ends of either kind, a byte-order
// mark, no file at all). A value with a line break refuses the save, as the profile functions
// refuse it, and leaves the file as it was.
TEST_F(DesignIni, SaveEditsTheFileAsTheProfileWritesDo) {
  using namespace std::string_literals;
  Read("");
  design.MaxInstance = 5;
  design.typeCount = 3;
  strcpy(design.ImagePath, (install + "写真\\").c_str());
  // The leading blank brings a value that starts with white space into the comparison with the
  // profile functions.
  strcpy(design.SplashFile, " 起動画面.BMP");
  strcpy(design.design.frameFile, (install + "SYS\\枠.BMP").c_str());
  strcpy(design.design.backPictureFile, (install + "SYS\\台紙.BMP").c_str());
  // A save into a name that does not exist yet yields just the writer's own lines; they become the
  // input for the profile functions below, so both ways write the same keys and values in the same
  // order.
  const std::string clean = folder.S("clean.INI");
  ASSERT_EQ(albumwindow::WriteDesign(nullptr, &design, clean.c_str()), 1);

  // The sections' lines of a save into no file, in order, by section.
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  {
    std::stringstream text(frametest::ReadText(clean));
    for (std::string line; std::getline(text, line);) {
      // getline strips only the line feed, so the carriage return of a CR LF ending is dropped
      // here; otherwise it would end up inside the values.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // A header loses its two brackets, "[DESIGN]" becoming "DESIGN". Key lines go to the latest
      // section, so the file has to open with a header.
      if (line[0] == '[')
        sections.push_back({line.substr(1, line.size() - 2), {}});
      else
        sections.back().second.push_back(line);
    }
  }
  ASSERT_EQ(sections.size(), 2u);
  ASSERT_EQ(sections[0].first, "GLOBALPARAMS");
  ASSERT_EQ(sections[1].first, "DESIGN");
  // Keys that are written one by one after their section; all others go in with the section call.
  const std::set<std::string> stringKeys = {"ImagePath",  "ItemImagePath", "OVSysPath",
                                            "DesignPath", "SplashFile",    "szItemBkImg",
                                            "szBkImg"};
  // The same keys written into `file` by the profile functions, a section then its strings.
  const auto writeByProfile = [&](const std::string& file) {
    for (const auto& [section, lines] : sections) {
      std::string list;
      std::vector<std::pair<std::string, std::string>> strings;
      for (const std::string& line : lines) {
        const std::string key = line.substr(0, line.find('='));
        if (stringKeys.count(key))
          strings.push_back({key, line.substr(key.size() + 1)});
        else
          list += line + '\0';
      }
      // The section call takes entries that each end in a NUL, with one more NUL closing the list,
      // as in "Style=262\0DupCheck=17\0\0". The std::string carries the embedded NULs, and c_str()
      // hands over all of them.
      list += '\0';
      ASSERT_TRUE(WritePrivateProfileSectionA(section.c_str(), list.c_str(), file.c_str()));
      for (const auto& [key, value] : strings)
        ASSERT_TRUE(
            WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
    }
  };
  // Puts the low byte first, as UTF-16LE needs: U+65E5 becomes the bytes E5 65.
  const auto utf16 = [](const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    return bytes;
  };
  struct Case {
    const char* name;
    // Kept apart from an empty string, since a missing file and a file of zero bytes are separate
    // cases.
    std::optional<std::string> bytes;  // none: no file
  };
  // Some inputs need care when edited. In code page 932 the byte 81 takes the following "]" as its
  // second byte, so that bracket does not close the header. The NUL case needs the s suffix, or
  // the literal would end at its first NUL. The marked files contain "ä", which code page 932
  // lacks, so passing their text through that code page would lose it.
  const std::vector<Case> cases = {
      {"no file", std::nullopt},
      {"empty", ""},
      {"blank lines only", "\r\n \t\r\n"},
      {"another section", "[OTHER]\r\nkeep=1\r\n"},
      {"comment first, LF", "; head\n\n[OTHER]\nkeep=1\n"},
      {"both sections, comments and blanks",
       "[GLOBALPARAMS]\r\n; note\r\nStyle=1\r\nOld=2\r\n  \t\r\n\r\n[OTHER]\r\nk=1\r\n"
       "[DESIGN]\r\nItemStyle=3\r\n; gone\r\n\r\n\r\n"},
      {"other case, blanks in headers, no last line end",
       "[ globalparams ]\nstyle=9\n[Design]\nx=1\n[Tail]\nt=1"},
      {"each section twice",
       "[DESIGN]\na=1\n[GLOBALPARAMS]\nb=2\n[design]\nc=3\n[GlobalParams]\nd=4\n"},
      {"headers without or with more after the bracket",
       "[GLOBALPARAMS\nx=1\n[ DESIGN ] tail\ny=2\n"},
      {"a bracket as a trail byte", "[\x81]GLOBALPARAMS]\nx=1\n[\x93\xFA]\nz=1\n"},
      {"mixed line ends and stray returns", "[A]\r\r\nk=v\n[GLOBALPARAMS]\r\nz=1\r\nlast"},
      {"NUL bytes", "[GLOBALPARAMS]\0junk\nk=1\n\0tail\n[B]\nq=1\n"s},
      {"entries without a value", "[GLOBALPARAMS]\nflag\n=empty\n[OTHER]\nflag\n"},
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF[OTHER]\r\nname=\xE6\x97\xA5\xE6\x9C\xAC\xC3\xA4\r\n[GLOBALPARAMS]\r\n"
       "Style=1\r\n"},
      {"UTF-16LE with a mark",
       utf16(u"\uFEFF[DESIGN]\r\nItemStyle=1\r\n[OTHER]\r\nname=\u65E5\u672C\u00E4\r\n")},
  };
  const std::string saved = folder.S("saved.INI"), expected = folder.S("expected.INI");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both names are reused for each case, so leftovers must go first; in the "no file" case
    // nothing is put in their place.
    DeleteFileA(saved.c_str());
    DeleteFileA(expected.c_str());
    // Both files start from identical bytes, so any difference afterwards comes from the way of
    // writing.
    if (c.bytes) {
      frametest::WriteText(saved, *c.bytes);
      frametest::WriteText(expected, *c.bytes);
    }
    ASSERT_EQ(albumwindow::WriteDesign(nullptr, &design, saved.c_str()), 1);
    writeByProfile(expected);
    EXPECT_EQ(frametest::ReadText(saved), frametest::ReadText(expected));
  }

  // `saved` still holds the result of the last case, the UTF-16 file.
  const std::string before = frametest::ReadText(saved);
  // Written as it is, this value would end its own line and start a second [DESIGN] header,
  // turning data into structure.
  strcpy(design.SplashFile, "SPLASH\r\n[DESIGN]");
  // Cleared so that the error code checked below can only come from this save.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(albumwindow::WriteDesign(nullptr, &design, saved.c_str()), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(frametest::ReadText(saved), before);
}

TEST_F(DesignIni, ReaderEdgeCases) {
  // Chosen so that the value fits the line but the path joined from it and the install folder is
  // too long; the reader then has to take the default folder.
  const std::string big(250, 'x');
  struct Case {
    const char* name;
    std::string lines;
    std::function<void(const DesignIni&)> check;
  };
  // Each check gets the fixture after its lines were read. Where a value is refused, the check
  // expects that key's default, so a refused value looks the same as a missing key.
  const std::vector<Case> cases = {
      {"42 excludes 43", "[GLOBALPARAMS]\nExcImageTypeCount=1\nExcImageType0=42\n",
       [](const DesignIni& t) {
         EXPECT_FALSE(t.Offers(IMGTYPE_ANICURSOR));
         // One less than the 17 types an empty ini gives: the single entry 42 takes out one type,
         // and it is the animated cursor.
         EXPECT_EQ(t.design.typeCount, 16);
       }},
      {"install token with backslash", "[GLOBALPARAMS]\nImagePath=[OVAPP_INSTALLPATH]\\MYPICS\n",
       [](const DesignIni& t) { EXPECT_EQ(t.design.ImagePath, t.install + "MYPICS\\"); }},
      {"install token without backslash", "[GLOBALPARAMS]\nImagePath=[OVAPP_INSTALLPATH]MYPICS\n",
       [](const DesignIni& t) { EXPECT_EQ(t.design.ImagePath, t.install + "MYPICS\\"); }},
      {"token compared with case", "[GLOBALPARAMS]\nImagePath=[ovapp_installpath]A\n",
       [](const DesignIni& t) { EXPECT_STREQ(t.design.ImagePath, "[ovapp_installpath]A\\"); }},
      {"empty DesignPath", "[GLOBALPARAMS]\nDesignPath=\n",
       [](const DesignIni& t) {
         // An empty value counts as missing and gives the default folder; the second check shows
         // that a neighbouring path key is unaffected.
         EXPECT_EQ(t.design.DesignPath, t.install + "DESIGN\\");
         EXPECT_EQ(t.design.ItemImagePath, t.install + "ITEMIMAGE\\");
       }},
      {"sys token", "[DESIGN]\nszBkImg=[OVAPP_SYSPATH]BACK.BMP\nszItemBkImg=D:\\F.BMP\n",
       [](const DesignIni& t) {
         // The token stands for the folder with its closing backslash, so the file name follows it
         // directly. A path without a token is taken as written.
         EXPECT_EQ(t.design.design.backPictureFile, t.install + "SYS\\BACK.BMP");
         EXPECT_STREQ(t.design.design.frameFile, "D:\\F.BMP");
       }},
      {"OVSysPath ignored", "[GLOBALPARAMS]\nOVSysPath=C:\\ELSEWHERE\\\n",
       [](const DesignIni& t) {
         // The system and plug-in folders follow from the install folder alone, even though the
         // writer puts an OVSysPath key into the file.
         EXPECT_EQ(t.design.sysFolder, t.install + "SYS\\");
         EXPECT_EQ(t.design.plugFolder, t.install + "PLUG\\");
       }},
      {"negative count is none", "[GLOBALPARAMS]\nExcImageTypeCount=-3\nExcImageType0=1\n",
       [](const DesignIni& t) { EXPECT_EQ(t.design.typeCount, 17); }},
      {"huge count reads thirty",
       "[GLOBALPARAMS]\nExcImageTypeCount=2000000000\nExcImageType29=1\n"
       "ExcImageType30=3\n",
       [](const DesignIni& t) {
         // Entries 0 to 29 are read whatever the count says. ExcImageType29 therefore still
         // removes type 1, while ExcImageType30 is never looked at and type 3 stays.
         EXPECT_FALSE(t.Offers(1));
         EXPECT_TRUE(t.Offers(3));
       }},
      {"over-long join falls back", "[GLOBALPARAMS]\nImagePath=[OVAPP_INSTALLPATH]" + big + "\n",
       [](const DesignIni& t) { EXPECT_EQ(t.design.ImagePath, t.install + "IMAGE\\"); }},
      {"over-long values are refused, not cut",
       "[GLOBALPARAMS]\nImagePath=C:\\" + std::string(300, 'y') + "\nSplashFile=" +
           std::string(300, 's') + "\n[DESIGN]\nszBkImg=C:\\" + std::string(300, 'z') + "\n",
       [](const DesignIni& t) {
         // Refusing the whole value matters because a cut path could name some other existing file
         // or folder.
         EXPECT_EQ(t.design.ImagePath, t.install + "IMAGE\\");
         EXPECT_STREQ(t.design.SplashFile, "splashkit");
         EXPECT_STREQ(t.design.design.backPictureFile, "");
       }},
      {"layout values past the bound read as missing",
       "[DESIGN]\nItemMargin.cx=1073741824\nBackMargin.left=-2147483644\nItemSize.cx=40000\n"
       "ItemFgndRect.top=-32768\nItemImageSize.cy=99999\nBackMargin.top=-32767\n"
       "ItemMargin.cy=32767\nLineCount=100000\n",
       [](const DesignIni& t) {
         // Layout sizes count from -32767 to 32767. So 40000 and -32768 give the defaults 78 and
         // 13, while -32767 and 32767 themselves are kept.
         EXPECT_EQ(t.design.design.gapX, 0);
         EXPECT_EQ(t.design.design.margins.left, 4);
         EXPECT_EQ(t.design.design.frameWidth, 78);
         EXPECT_EQ(t.design.design.frameImageRect.top, 13);
         EXPECT_EQ(t.design.design.thumbHeight, 72);
         EXPECT_EQ(t.design.design.margins.top, -32767);
         EXPECT_EQ(t.design.design.gapY, 32767);
         EXPECT_EQ(t.design.design.cellsPerLine, 100000);  // not a layout size
       }},
      {"defaults", "",
       [](const DesignIni& t) {
         EXPECT_EQ(t.design.size, FRAMEDESIGN_SIZE);
         EXPECT_EQ(t.design.Style, 262u);
         EXPECT_EQ(t.design.DupCheck, 17u);
         EXPECT_EQ(t.design.UIMode, 4096);
         EXPECT_STREQ(t.design.SplashFile, "splashkit");
         EXPECT_EQ(t.design.design.size, 620u);
         EXPECT_EQ(t.design.design.viewFlags, 155664u);
         // Taken from the system colours at run time, so it is compared with GetSysColor and not
         // with a fixed number.
         EXPECT_EQ(t.design.design.cellColor, GetSysColor(COLOR_BTNFACE));
         EXPECT_EQ(t.design.saveOptions.jpegQuality, 75);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read(c.lines);
    c.check(*this);
  }
  // The host kind changes a default: the same empty ini gives 4096 for host kind 0 and 0 for a
  // viewer.
  Read("", PLGHOST_VIEWER);
  EXPECT_EQ(design.UIMode, 0);
  // A missing record, window or path is answered with 0 instead of being used.
  EXPECT_EQ(albumwindow::ReadDesign(host.hwnd, nullptr, ini.c_str()), 0);
  EXPECT_EQ(albumwindow::ReadDesign(nullptr, &design, ini.c_str()), 0);
  EXPECT_EQ(albumwindow::WriteDesign(nullptr, &design, nullptr), 0);
}

// A save is one atomic replacement of the file (one rename onto its name, seen by inotify), so
// a save cut short leaves the old or the new file whole, and it is the save's only one: nothing
// is made or replaced in the temporary folder on the way. A save that cannot be written answers
// 0: into a missing folder (nothing made), and with writes refused by the file-size limit as
// on a full disk (the old file unchanged).
TEST_F(DesignIni, SaveIsOneReplacementAndAFailedWriteAnswersZero) {
  // Done before the watches exist, so the fixture's own in-place write of the ini is not among the
  // counted events.
  Read("[OTHER]\r\nkeep=1\r\n");
  char temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  // inotify can only watch a folder that exists. The result is ignored because failing on a folder
  // already there is fine.
  CreateDirectoryA(temp, nullptr);  // the layer's temporary folder, made if it is not there yet
  const std::string tempFolder = Linux(temp);
  ASSERT_FALSE(tempFolder.empty());
  // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting for
  // further events.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // IN_MOVED_TO reports a rename onto a name in the folder; IN_CLOSE_WRITE would betray a file
  // that was opened there and written in place.
  const int iniWatch =
      inotify_add_watch(watch, folder.LinuxRoot().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  ASSERT_GE(iniWatch, 0);
  ASSERT_GE(inotify_add_watch(watch, tempFolder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  ASSERT_EQ(albumwindow::WriteDesign(nullptr, &design, ini.c_str()), 1);
  int renames = 0, closes = 0, otherRenames = 0, tempChanges = 0;
  // The kernel fills this buffer with inotify_event records that are read through a cast pointer,
  // so it needs their alignment.
  alignas(inotify_event) char events[65536];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (char* p = events; p < events + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      // The watch descriptor tells the two folders apart; whatever arrives for the temporary
      // folder counts against the save.
      if (e->wd != iniWatch) {
        ++tempChanges;
      } else if (e->len && std::string(e->name) == "albumwindow.INI") {
        renames += (e->mask & IN_MOVED_TO) != 0;
        closes += (e->mask & IN_CLOSE_WRITE) != 0;
      } else {
        // Only renames count for other names here. A file written beside the ini and then renamed
        // onto it closes under its own name, and that is allowed.
        otherRenames += (e->mask & IN_MOVED_TO) != 0;
      }
      // Records vary in length: a fixed header, then e->len bytes of name including its padding.
      p += sizeof(inotify_event) + e->len;
    }
  close(watch);
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(closes, 0);  // never written in place
  EXPECT_EQ(otherRenames, 0);
  EXPECT_EQ(tempChanges, 0) << "files made or replaced in the temporary folder";
  const std::string saved = frametest::ReadText(ini);
  // The foreign section has to survive, and both a GLOBALPARAMS and a DESIGN key must have
  // arrived.
  EXPECT_NE(saved.find("keep=1"), std::string::npos);
  EXPECT_NE(saved.find("SplashFile="), std::string::npos);
  EXPECT_NE(saved.find("szBkImg="), std::string::npos);

  EXPECT_EQ(albumwindow::WriteDesign(nullptr, &design, folder.S("missing\\x.INI").c_str()), 0);
  EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(GetFileAttributesA(folder.S("missing").c_str()), INVALID_FILE_ATTRIBUTES);

  // Makes the next save differ from the file, so the final comparison would notice if it went
  // through.
  design.MaxInstance = 7;
  // With a limit of zero bytes even the first write fails. SIGXFSZ must be ignored first, since by
  // default it ends the process before the write can report an error. The exit code is 0 exactly
  // when WriteDesign answers 0, and _exit leaves without running exit handlers.
  const auto fullDisk = [&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    _exit(albumwindow::WriteDesign(nullptr, &design, ini.c_str()) == 0 ? 0 : 1);
  };
  // EXPECT_EXIT runs the lambda in a child process, so the size limit and the ignored signal do
  // not reach this process or later tests.
  EXPECT_EXIT(fullDisk(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(frametest::ReadText(ini), saved);
}

// A design saved through a symbolic link is written into the file the link names, and the link
// stays; a read-only design file is refused (ERROR_ACCESS_DENIED) and left as it was.
TEST_F(DesignIni, SaveWritesThroughALinkAndRefusesAReadOnlyFile) {
  Read("[OTHER]\r\nkeep=1\r\n");
  const std::string real = folder.L("albumwindow.INI");
  const std::string link = folder.L("linked.INI");
  // The target is relative and is resolved from the folder the link is in, so it names the
  // fixture's ini beside it.
  ASSERT_EQ(symlink("albumwindow.INI", link.c_str()), 0);
  ASSERT_EQ(albumwindow::WriteDesign(nullptr, &design, folder.S("linked.INI").c_str()), 1);
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. Had the save renamed a new file
  // onto the link's name, an ordinary file would be found here.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Read through the real name, which shows that the save reached the link's target.
  const std::string saved = frametest::ReadText(ini);
  EXPECT_NE(saved.find("keep=1"), std::string::npos);
  EXPECT_NE(saved.find("SplashFile="), std::string::npos);

  ASSERT_EQ(chmod(real.c_str(), 0444), 0);
  // A changed field, so that a save getting past the read-only mode would alter the text compared
  // below.
  design.MaxInstance = 7;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(albumwindow::WriteDesign(nullptr, &design, ini.c_str()), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(frametest::ReadText(ini), saved);
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  // The mode is checked too, since a save could otherwise make the file writable or replace it
  // with a new one of the same content.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  chmod(real.c_str(), 0600);
}

TEST_F(DesignIni, TheDeliveredMasterIniReadsAsTheDefaults) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string master = exe;
  master = master.substr(0, master.rfind('\\') + 1) + "SYS\\" FRAME_INI_NAME;
  Read("");
  FrameDesign defaults = design;
  Read(frametest::ReadText(master));
  EXPECT_EQ(design.typeCount, 17);
  EXPECT_EQ(design.ImagePath, install + "IMAGE\\");
  // Both records went through Read() and share the same install pointer, so everything before the
  // tail can be compared as raw bytes.
  EXPECT_EQ(0, memcmp(&defaults, &design, FRAMEDESIGN_TAIL_OFFSET));
}

TEST_F(DesignIni, SaveOptionsOfAnEmptyIniAreTheFileDefaults) {
  frametest::WriteText(ini, "[OTHER]\nA=1\n");
  SaveOptions o;
  // A pattern no default matches, so a field the call leaves untouched shows up in the checks. The
  // size is set again afterwards because the fill has overwritten it.
  memset(&o, 0xCC, sizeof o);
  o.size = SAVEOPTIONS_SIZE;
  ASSERT_EQ(kqImageOV_GetSaveOptIniFile(&o, ini.c_str()), 1);
  EXPECT_EQ(o.bmpFormat, 1);
  EXPECT_EQ(o.bmpCompression, 0);
  EXPECT_EQ(o.jpegQuality, 75);
  EXPECT_EQ(o.jpegSmoothing, 0);
  EXPECT_EQ(o.jpegOptimize, 0);
  EXPECT_EQ(o.jpegProgressive, 1);
  EXPECT_EQ(o.pngInterlace, 1);
  EXPECT_EQ(kqImageOV_GetSaveOptIniFile(nullptr, ini.c_str()), 0);
  EXPECT_EQ(kqImageOV_GetSaveOptIniFile(&o, nullptr), 0);
}

TEST_F(DesignIni, SystemParametersNeedRoomForTheTerminator) {
  std::string iniName = ini;
  design.installFolder = install.data();
  design.iniFile = iniName.data();
  strcpy(design.plugFolder, (install + "PLUG\\").c_str());
  // The pointer is static and shared by all host windows, so it has to be cleared before the
  // fixture's record goes away; the end of the test does that and uses it for one more check.
  HostWindow::design = &design;
  const std::string plug = design.plugFolder;
  // The size counts the terminating NUL, and so does the return value.
  const UINT need = UINT(plug.size() + 1);
  // Filled with 'z' and a little longer than needed, so a missing terminator would leave extra
  // letters in the string read back.
  std::vector<char> buffer(need + 8, 'z');
  EXPECT_EQ(kqPlug_GetSystemParameters(host.hwnd, 2, need, buffer.data()), int(need));
  EXPECT_EQ(std::string(buffer.data()), plug);
  buffer.assign(need + 8, 'z');
  // One byte short: the answer is 0 and an empty string, not a path cut to fit.
  EXPECT_EQ(kqPlug_GetSystemParameters(host.hwnd, 2, need - 1, buffer.data()), 0);
  EXPECT_EQ(buffer[0], '\0');
  // With no buffer and size 0 the call only reports the room needed, so a plug-in can ask first
  // and allocate after. Number 2 gives the plug-in folder, 3 the ini file, 1 the install folder,
  // and the unknown 9 gives 0.
  EXPECT_EQ(kqPlug_GetSystemParameters(host.hwnd, 3, 0, nullptr), int(ini.size() + 1));
  EXPECT_EQ(kqPlug_GetSystemParameters(host.hwnd, 1, 0, nullptr), int(install.size() + 1));
  EXPECT_EQ(kqPlug_GetSystemParameters(host.hwnd, 9, 0, nullptr), 0);
  HostWindow::design = nullptr;
  EXPECT_EQ(kqPlug_GetSystemParameters(host.hwnd, 2, 0, nullptr), 0);
}

}  // namespace

// Writes `count` keys into a section of its own, one call each. args: ini, count.
PF_CHILD(design_neighbour_writer) {
  const int count = std::stoi(args.at(1));
  for (int i = 0; i < count; ++i) {
    // The value repeats the key, so the parent can check each entry without a list of its own.
    const std::string key = "key" + std::to_string(i);
    if (!WritePrivateProfileStringA("NEIGHBOUR", key.c_str(), key.c_str(), args.at(0).c_str()))
      return 1;
  }
  return 0;
}

namespace {

// Asks whether the child has ended without collecting it: WNOWAIT leaves its exit status for the
// later Wait(). With WNOHANG a running child gives success and si_pid 0, hence the zeroed info. An
// error from waitid counts as ended, so the save loop cannot run forever on it.
bool Ended(const pftest::ChildProcess& child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

// Saves in a loop beside another process that writes keys with the profile functions: every
// one of its keys is in the file at the end, and so is the design.
TEST_F(DesignIni, SavesRevertNoKeyThatAnotherProcessWrites) {
  Read("");
  const int count = 40;
  pftest::ChildProcess child =
      pftest::ChildProcess::Start("design_neighbour_writer", {ini, std::to_string(count)});
  int saves = 0;
  // Saves at least once, even if the child finishes first, and goes on until it has ended, so the
  // two processes work on the file side by side.
  do {
    // Each save writes its own number: after three saves the file holds 2 and `saves` is 3, which
    // is why the last check expects saves - 1.
    design.MaxInstance = saves++;
    ASSERT_EQ(albumwindow::WriteDesign(nullptr, &design, ini.c_str()), 1);
  } while (!Ended(child));
  ASSERT_EQ(child.Wait(), 0);
  int lost = 0;
  for (int i = 0; i < count; ++i) {
    const std::string key = "key" + std::to_string(i);
    char value[32] = {};
    GetPrivateProfileStringA("NEIGHBOUR", key.c_str(), "", value, sizeof value, ini.c_str());
    // A missing key reads as the empty default, which equals no key name, so lost and damaged
    // entries are both counted.
    lost += key != value;
  }
  EXPECT_EQ(lost, 0) << "of " << count << " keys, beside " << saves << " saves";
  EXPECT_EQ(GetPrivateProfileIntA("GLOBALPARAMS", "MaxInstance", -1, ini.c_str()), UINT(saves - 1));
}

}  // namespace

}  // namespace design_ini_test
