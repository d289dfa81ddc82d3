// The watermark item records: building items (the name rule), moving them into lists,
// copying, measuring, and the extraction names (unique, bare, safe).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcore.h"
#include "stego_support.h"

namespace stego_records_test {  // one unity batch may hold several test files

using stegotest::Item;
using stegotest::List;

namespace {

// The name kqStego_SetFileInfo gives an item.
std::string BuiltName(LPCSTR name, DWORD type, const StegoItemSource* source) {
  // The name is copied out before the record is freed, since the record owns it.
  StegoFileInfo info{};
  EXPECT_EQ(kqStego_SetFileInfo(6, name, type, nullptr, 0, nullptr, source, &info), 1);
  std::string out = stegotest::Text(info.name);
  kqStego_FreeFileInfo(&info);
  return out;
}

// Asks for each name separately by index, the counterpart to fetching the whole list's names with
// kqStego_GetFileNames.
std::vector<std::string> Names(const std::vector<Item>& items) {
  List list(items);
  std::vector<std::string> out;
  for (int i = 0; i < list.h.count; ++i) out.push_back(list.Name(i));
  return out;
}

Item File(const std::string& name) { return {0, STEGO_ITEM_FILE, name}; }

}  // namespace

TEST(StegoRecords, TheNameRuleTakesTheFilePartAndTheTypesExtension) {
  pftest::ScratchFolder folder;
  folder.Write("data.bin", "12345");
  const std::string path = folder.S("data.bin");
  // A source of this form makes the record load its data from the file at the path; the five bytes
  // are checked further down.
  const StegoItemSource fromFile{1, path.c_str(), 0, nullptr};
  // A text item has its extension replaced by the type's own. A file item keeps the one it has,
  // and borrows the source file's only when it has none, as "report" does.
  EXPECT_EQ(BuiltName("memo.doc", STEGO_ITEM_TEXT, nullptr), "memo.txt");
  EXPECT_EQ(BuiltName("report", STEGO_ITEM_FILE, &fromFile), "report.bin");
  // A null name falls back to the source's file name, whereas the empty name further down stays
  // empty.
  EXPECT_EQ(BuiltName(nullptr, STEGO_ITEM_FILE, &fromFile), "data.bin");
  EXPECT_EQ(BuiltName("C:\\pics\\a.jpg", STEGO_ITEM_FILE, nullptr), "a.jpg");
  EXPECT_EQ(BuiltName("link", STEGO_ITEM_SHORTCUT, nullptr), "link.lnk");
  EXPECT_EQ(BuiltName("", STEGO_ITEM_TEXT, nullptr), "");  // no name whatever the type

  StegoFileInfo info{};
  ASSERT_EQ(kqStego_SetFileInfo(0, nullptr, 0x12345, nullptr, 0, nullptr, &fromFile, &info), 1);
  EXPECT_EQ(std::string((const char*)info.data, info.dataLength), "12345");
  EXPECT_EQ(info.type, 0x2345u);  // the low 16 bits
  kqStego_FreeFileInfo(&info);

  const std::string missing = folder.S("missing.bin");
  const StegoItemSource gone{1, missing.c_str(), 0, nullptr};
  // A leftover value that shows the record is cleared even when the call fails. An unreadable
  // source gives -1, while the bad arguments in the next test give 0.
  info.level = 7;
  EXPECT_EQ(kqStego_SetFileInfo(0, "x", 0, nullptr, 0, nullptr, &gone, &info), -1);
  EXPECT_EQ(info.level, 0);
  EXPECT_EQ(info.name, nullptr);
}

TEST(StegoRecords, NamesAndCommentsOverTheSixteenBitLengthAreRefused) {
  // The largest length 16 bits can hold, and one more.
  const std::string longest(65535, 'n'), over(65536, 'n');
  StegoFileInfo info{};
  // The name is within the limit here, so the comment is what gets refused; the next call swaps
  // the roles.
  EXPECT_EQ(kqStego_SetFileInfo(0, longest.c_str(), 0, over.c_str(), 0, nullptr, nullptr, &info),
            0);
  EXPECT_EQ(kqStego_SetFileInfo(0, over.c_str(), 0, nullptr, 0, nullptr, nullptr, &info), 0);
  EXPECT_EQ(kqStego_SetFileInfo(0, "a", 0, longest.c_str(), 0, nullptr, nullptr, &info), 1);
  kqStego_FreeFileInfo(&info);
  // A user data length of 3 with no pointer to go with it.
  EXPECT_EQ(kqStego_SetFileInfo(0, "a", 0, nullptr, 3, nullptr, nullptr, &info),
            0);  // no user data

  // The helper list can hold a comment that kqStego_SetFileInfo refuses. Serialising must then
  // refuse the whole list, although its first item is fine, and hand out no stream.
  List list({File("ok.txt"), {0, STEGO_ITEM_TEXT, "x", over}});
  BYTE* stream = nullptr;
  EXPECT_EQ(kqStego_AddEmbedData(&list.h, 0, 0, &stream, nullptr), 0u);
  EXPECT_EQ(stream, nullptr);
}

TEST(StegoRecords, InsertDeleteCopyAndMeasure) {
  List list;
  StegoFileInfo info{};
  ASSERT_EQ(kqStego_SetFileInfo(0, "b", STEGO_ITEM_TEXT, "c", 0, nullptr, nullptr, &info), 1);
  // The list takes over what the record owned and empties it, so there is nothing left to free
  // here.
  EXPECT_EQ(kqStego_AddFileInfo1(0, &info, &list.h), 1);
  EXPECT_EQ(info.name, nullptr);                            // moved into the list
  // A null record adds an empty item, which is why "z" ends up at index 2 below.
  EXPECT_EQ(kqStego_AddFileInfo1(1, nullptr, &list.h), 1);  // index == count appends
  EXPECT_EQ(kqStego_AddFileInfo1(3, nullptr, &list.h), 0);  // count + 1
  // Index -1 appends.
  EXPECT_EQ(kqStego_AddFileInfo(-1, 0, "z", STEGO_ITEM_FILE, nullptr, 0, nullptr, nullptr, &list.h),
            1);
  ASSERT_EQ(list.h.count, 3);
  EXPECT_EQ(stegotest::Text(list.h.items[0].name), "b.txt");
  EXPECT_EQ(stegotest::Text(list.h.items[2].name), "z");
  EXPECT_EQ(kqStego_GetEmbedSizeFromFileHeader(&list.h), 24);  // never serialised: 8 each

  StegoFileHeader copy{};
  // Measured on a copy, so the list itself stays as it is for the deletions below.
  ASSERT_EQ(kqStego_CopyFileHeader(&list.h, &copy), 1);
  // Has to run before the next line, which only adds up the sizes recorded in the items. After it,
  // both figures must match the length of the real stream.
  const int size = kqStego_GetEmbedSize(&copy);  // serialises: the items know their sizes
  EXPECT_EQ(size, kqStego_GetEmbedSizeFromFileHeader(&copy));
  EXPECT_EQ(size, int(stegotest::Stream(&copy).size()));
  EXPECT_EQ(kqStego_FreeFileHeader(&copy), 1);

  StegoFileInfo memo{};
  // The item is given as "memo", and its copy carries the extension of the text type.
  List text({{0, STEGO_ITEM_TEXT, "memo"}});
  ASSERT_EQ(kqStego_CopyFileInfo(&text.h.items[0], &memo), 1);
  EXPECT_EQ(stegotest::Text(memo.name), "memo.txt");
  kqStego_FreeFileInfo(&memo);

  // Deleting needs an existing item, so index 3 of three is refused, although inserting accepts an
  // index equal to the count.
  EXPECT_EQ(kqStego_DeleteFileInfo(3, &list.h), 0);
  // Later items move down, so deleting index 0 three times empties the list.
  EXPECT_EQ(kqStego_DeleteFileInfo(0, &list.h), 1);
  EXPECT_EQ(kqStego_DeleteFileInfo(0, &list.h), 1);
  EXPECT_EQ(kqStego_DeleteFileInfo(0, &list.h), 1);
  EXPECT_EQ(list.h.count, 0);
  EXPECT_EQ(list.h.items, nullptr);
  EXPECT_EQ(kqStego_GetEmbedSizeFromFileHeader(&list.h), 8);
}

TEST(StegoRecords, ExtractionNamesAreUniqueWithoutRegardToCase) {
  struct Case {
    std::vector<Item> items;
    std::vector<std::string> names;
  };
  // The suffix goes before the extension, and the number is the first one free. In the second row
  // "A.TXT" clashes with "a.txt" and becomes "A_1.TXT" in its own letter case; the third item then
  // finds _1 taken and gets _2.
  const Case cases[] = {
      {{File("a.txt"), File("a.txt"), File("a.txt")}, {"a.txt", "a_1.txt", "a_2.txt"}},
      {{File("a.txt"), File("A.TXT"), File("a.txt")}, {"a.txt", "A_1.TXT", "a_2.txt"}},
      // A name an earlier suffix took already gets a suffix of its own.
      {{File("a.txt"), File("a.txt"), File("a_1.txt")}, {"a.txt", "a_1.txt", "a_1_1.txt"}},
      {{File("a_1.txt"), File("a.txt"), File("a.txt")}, {"a_1.txt", "a.txt", "a_2.txt"}},
      {{{0, STEGO_ITEM_TEXT}, {0, STEGO_ITEM_TEXT}}, {"名称未設定.txt", "名称未設定_1.txt"}},
      {{File(""), File(".profile"), File("noext"), File("noext")},
       {"名称未設定", "名称未設定.profile", "noext", "noext_1"}},
      {{{0, STEGO_ITEM_SHORTCUT, "go.url"}, {0, STEGO_ITEM_MAIL, "m"}, {0, IMGTYPE_JPEG, "p.x"}},
       {"go.lnk", "m.eml",
        std::string("p") + kqImage_GetImageTypeName(IMGTYPE_JPEG, IMGTYPE_NAME_EXT)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.items), c.names) << stegotest::Lines(c.items);
}

TEST(StegoRecords, TheNamesOfAWholeListAreTheNamesOfItsItems) {
  // Duplicates that an earlier name or suffix has taken, in other letter cases, with letters
  // as trail bytes (ァ and ャ differ only in a trail byte's case), and cut to fit: the list's
  // names at once are the names one by one.
  const std::string ka = "\x83\x41", kya = "\x83\x61";
  // Longer than a name may be. Without a suffix 251 letters and ".txt" make 255 bytes; with "_1"
  // only 249 letters fit. The name ending in "b" loses that letter in the cut, so it clashes as
  // well and gets "_2".
  const std::string longBase(300, 'a');
  struct Case {
    std::vector<Item> items;
    std::vector<std::string> names;
  };
  // In the second row "A.TXT" finds _1 taken and becomes "A_2.TXT", "a.Txt" becomes "a_3.Txt", and
  // the real "a_3.txt" then clashes with that and ends as "a_3_1.txt". The two katakana names
  // count as equal, because their trail bytes 0x41 and 0x61 are compared like the letters A and a.
  const Case cases[] = {
      {{}, {}},
      {{File("a_1.txt"), File("a_2.txt"), File("a.txt"), File("a.txt"), File("a.txt")},
       {"a_1.txt", "a_2.txt", "a.txt", "a_3.txt", "a_4.txt"}},
      {{File("a_1.txt"), File("a.txt"), File("A.TXT"), File("a.Txt"), File("a_3.txt")},
       {"a_1.txt", "a.txt", "A_2.TXT", "a_3.Txt", "a_3_1.txt"}},
      {{File("a.txt"), File("a_2.txt"), File("a.txt"), File("a.txt"), File("a.txt")},
       {"a.txt", "a_2.txt", "a_1.txt", "a_3.txt", "a_4.txt"}},
      {{File(ka + ".txt"), File(kya + ".txt"), File(ka + ".txt"), File(kya + ".txt")},
       {ka + ".txt", kya + "_1.txt", ka + "_2.txt", kya + "_3.txt"}},
      {{File(longBase + ".txt"), File(longBase + ".txt"), File(longBase + "b.txt")},
       {std::string(251, 'a') + ".txt", std::string(249, 'a') + "_1.txt",
        std::string(249, 'a') + "_2.txt"}},
      {{{0, STEGO_ITEM_TEXT, "n"}, File("n.txt"), {0, STEGO_ITEM_TEXT, "N"}, File("n_1.txt")},
       {"n.txt", "n_1.txt", "N_2.txt", "n_1_1.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(stegotest::Lines(c.items));
    List list(c.items);
    LPSTR block = nullptr;
    // The count must be right before the block is walked: the loop below stops by count, and a
    // block with fewer names would be read past its end.
    ASSERT_EQ(kqStego_GetFileNames(&list.h, &block), int(c.names.size()));
    std::vector<std::string> all;
    // The names lie one after another, each with its NUL, so the next one starts a length plus one
    // further on. For an empty list the block is not read at all.
    for (const char* p = block; all.size() < c.names.size(); p += all.back().size() + 1)
      all.push_back(p);
    kqFree(block);
    EXPECT_EQ(all, c.names);
    EXPECT_EQ(Names(c.items), c.names);
  }
  // A non-null start value shows that the call clears the pointer when there is no list.
  LPSTR block = reinterpret_cast<LPSTR>(1);
  EXPECT_EQ(kqStego_GetFileNames(nullptr, &block), 0);
  EXPECT_EQ(block, nullptr);
  List one({File("x")});
  EXPECT_EQ(kqStego_GetFileNames(&one.h, nullptr), 0);
}

TEST(StegoRecords, ExtractionNamesAreBareSafeFileNames) {
  const std::string sjisBackslash = "\x95\x5C.txt";  // 表.txt: its trail byte is 0x5C
  std::string wide;
  // 100 of these take 300 bytes in UTF-8, over the limit of 255, though only 200 in code page 932.
  for (int i = 0; i < 100; ++i) wide += "\x82\xA0";  // あ: two bytes, three in UTF-8
  std::string wideCut;
  // 83 characters take 249 bytes, and ".txt" brings them to 253; one more would make 256.
  for (int i = 0; i < 83; ++i) wideCut += "\x82\xA0";
  // Only the part after the last slash, backslash or colon is kept. Characters not allowed in file
  // names, control characters included, turn into underscores, and dots and spaces at the end are
  // dropped. A name with nothing left gets the name for no name.
  const struct {
    std::string name, expected;
  } cases[] = {
      {"..\\..\\x.bat", "x.bat"},
      {"../../x.bat", "x.bat"},
      {"/etc/x", "x"},
      {"C:x", "x"},
      {"a\\b:c", "c"},
      {sjisBackslash, sjisBackslash},
      {"a<b>c|d?e*f\"g.txt", "a_b_c_d_e_f_g.txt"},
      {"tab\there\x01.txt", "tab_here_.txt"},
      {"..", "名称未設定"},
      {".", "名称未設定"},
      {"dir\\", "名称未設定"},
      {"trail. . ", "trail"},
      {"x.txt.", "x.txt"},
      {std::string(300, 'a') + ".txt", std::string(251, 'a') + ".txt"},
      {wide + ".txt", wideCut + ".txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Names({File(c.name)})[0], c.expected) << c.name;
  // Names that are all extension: a text item keeps its type's extension; a type without one
  // gets the name for no name rather than an empty one.
  EXPECT_EQ(Names({{0, STEGO_ITEM_TEXT, ".memo"}})[0], ".txt");
  // A type without an extension of its own loses the one in the name, and here that was the whole
  // name.
  EXPECT_EQ(Names({{0, 0x7777, ".tx"}})[0], "名称未設定");
  // The file part is "...t" and a tab. Dropping its extension leaves "..", and trimming the dots
  // leaves nothing.
  EXPECT_EQ(Names({{0, 0x7777, "...\\...t\t"}})[0], "名称未設定");  // not ".."
  // Dropping ".b" leaves "a. ", and trimming the dot and space at the end leaves "a".
  EXPECT_EQ(Names({{0, 0x7777, "a. .b"}})[0], "a");

  // Lead bytes whose next byte is no trail byte convert to two characters each: the name is
  // still cut to what fits 255 UTF-8 bytes once converted.
  for (const char* pair : {"\x81\x7f", "\x81\x20"}) {
    std::string odd;
    // 120 pairs are 240 bytes that convert to 240 characters, not 120, so a count by pairs would
    // come out too low.
    for (int i = 0; i < 120; ++i) odd += pair;
    const std::string name = Names({File(odd + ".txt")})[0];
    WCHAR wide16[512];
    // The length -1 makes the conversion include the closing NUL, which is then counted in the
    // UTF-8 size as well: 255 bytes of name give 256.
    const int n = MultiByteToWideChar(932, 0, name.c_str(), -1, wide16, 512);
    char utf8[2048];
    const int u = WideCharToMultiByte(CP_UTF8, 0, wide16, n, utf8, sizeof utf8, nullptr, nullptr);
    EXPECT_GT(n, 0);
    EXPECT_LE(u, 256) << name;  // with its NUL
    // The lower bound catches a cut that throws away much more than it has to.
    EXPECT_GT(u, 240) << name;
    // Without this check a shorter name would make the subtractions below wrap around.
    ASSERT_GE(name.size(), 4u);
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    // Apart from the extension the name must be an unchanged beginning of the original, so cutting
    // may not alter any byte.
    EXPECT_EQ(odd.compare(0, name.size() - 4, name, 0, name.size() - 4), 0) << name;
  }
}

TEST(StegoRecords, ExecutableContentIsRecognisedByNameKindAndBytes) {
  // Any one of the three signs is enough. "photo.jpg" is executable with ELF bytes and not with
  // JPEG ones, "setup.AppImage" counts by its name even when empty, and both shortcut kinds count
  // whatever they hold. A lone "M" is not yet the "MZ" mark.
  const struct {
    DWORD type;
    std::string name, data;
    BOOL executable;
  } cases[] = {
      {STEGO_ITEM_FILE, "photo.jpg",
       "\x7F"
       "ELF\x02\x01",
       TRUE},
      {STEGO_ITEM_FILE, "readme.txt", "#!/bin/sh\n", TRUE},
      {STEGO_ITEM_FILE, "x.dat", "MZ\x90", TRUE},
      {STEGO_ITEM_FILE, "RUN.BAT", "echo", TRUE},
      {STEGO_ITEM_FILE, "setup.AppImage", "", TRUE},
      {STEGO_ITEM_FILE, "a.zip", "PK", TRUE},
      {STEGO_ITEM_FILE, "tool.Desktop", "[Desktop Entry]", TRUE},
      {STEGO_ITEM_SHORTCUT, "x.lnk", "C:\\notes.txt", TRUE},
      {STEGO_ITEM_SHORTCUT2, "", "", TRUE},
      {STEGO_ITEM_FILE, "photo.jpg", "\xFF\xD8\xFF", FALSE},
      {STEGO_ITEM_TEXT, "memo.txt", "hello", FALSE},
      {STEGO_ITEM_FILE, "batch.txt", "M", FALSE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kqStego_IsExecutableItem(c.type, c.name.c_str(), DWORD(c.data.size()), c.data.data()),
              c.executable)
        << c.name;
}

}  // namespace stego_records_test
