// Resources of PE32 and PE32+ files loaded as data modules, checked against icoutils'
// wrestool on libraries built with the mingw-w64 tools; the enumerations of the layer's own
// modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/peimage.h"
#include "pe_files.h"
#include "test_folder.h"
#include "windows.h"

namespace peresources_test {  // one unity batch may hold several test files

namespace {

using suitetest::WrestoolEntry;

// A LANGUAGE line holds for the resources after it until the next one. The ids join the primary
// language and the sublanguage shifted by ten bits: 9 and 1 give 0x0409 (1033), 0x11 and 1 give
// 0x0411 (1041), 0 and 0 give 0. Resource 20 stands under three languages for the language
// lookups; the tests below rely on these names, numbers and texts.
const char kScript[] = R"(LANGUAGE 9, 1
1 ICON "a.ico"
2 ICON "b.ico"
APPICON ICON "c.ico"
5 CURSOR "p.cur"
10 BITMAP "b16.bmp"
11 BITMAP "b24.bmp"
7 21 "anim.ani"
20 RCDATA { "english" }
LANGUAGE 0x11, 1
20 RCDATA { "japanese" }
LANGUAGE 0, 0
20 RCDATA { "neutral" }
)";

// The keys must match the file names quoted in kScript. The icon files hold one, two and three
// images, which decides how many icon entries the built libraries have. The length 12 is given for
// anim.ani because its text contains zero bytes that would otherwise end it after five.
std::map<std::string, std::string> ScriptFiles() {
  using suitetest::IconFile;
  return {
      {"a.ico", IconFile({{16, 16, 4}}, false, 1)},
      {"b.ico", IconFile({{32, 32, 8}, {16, 16, 32}}, false, 2)},
      {"c.ico", IconFile({{32, 32, 24}, {16, 16, 1}, {48, 48, 32}}, false, 3)},
      {"p.cur", IconFile({{32, 32, 1, 5, 9}}, true, 4)},
      {"b16.bmp", suitetest::BmpFile(40, 16, 24, 5)},
      {"b24.bmp", suitetest::BmpFile(240, 24, 8, 6)},
      {"anim.ani", std::string("RIFF\4\0\0\0ACON", 12)},
  };
}

// The libraries, built once for all tests (empty paths when the tools are missing).
struct Built {
  std::string folder, dll64, dll32;
  // The message of the last build that failed. It is also empty when no build ran, so the folder
  // has to be looked at first to tell missing tools from success.
  std::string error;
};

// The static is filled by the first caller and shared by later ones, so tests must not change
// these files; one that needs to write works on a copy. The paths are set before the build runs,
// so a path alone does not prove that its file exists: error must be empty too.
const Built& Libraries() {
  static const Built built = [] {
    Built b;
    if (!suitetest::HavePeTools()) return b;
    b.folder = pftest::TestDataFolder() + "/peres";
    mkdir(b.folder.c_str(), 0700);
    auto files = ScriptFiles();
    for (bool plus : {true, false}) {
      std::string& out = plus ? b.dll64 : b.dll32;
      out = b.folder + (plus ? "/res64.dll" : "/res32.dll");
      std::string failed = suitetest::BuildPe(b.folder, out, plus, kScript, files);
      if (!failed.empty()) b.error = failed;
    }
    return b;
  }();
  return built;
}

// A macro rather than a function, because GTEST_SKIP and ASSERT_EQ return from the function they
// stand in and must therefore end the test itself. Missing tools skip the test, while a failed
// build fails it.
#define REQUIRE_LIBRARIES()                                                        \
  if (Libraries().folder.empty()) GTEST_SKIP() << "mingw-w64 or icoutils missing"; \
  ASSERT_EQ(Libraries().error, "")

// Gives a type or name the form used in WrestoolEntry, so both lists compare directly. The quotes
// keep a text apart from a number: the id 20 becomes 20, the text 20 becomes '20'. The integer
// test comes first because an id is no pointer that could be read.
std::string Text(LPCSTR s) {
  return IS_INTRESOURCE(s) ? std::to_string(reinterpret_cast<uintptr_t>(s))
                           : "'" + std::string(s) + "'";
}

// Every resource through the three enumerations, as wrestool lists them.
struct Walk {
  HMODULE module;
  std::vector<WrestoolEntry> found;
};

// The innermost of the three callbacks and the one that records. A resource that was enumerated
// but cannot be found gets the size ~0u, so it shows as a difference in the final comparison and
// the walk goes on.
BOOL CALLBACK OnLanguage(HMODULE h, LPCSTR type, LPCSTR name, WORD lang, LONG_PTR p) {
  auto* w = reinterpret_cast<Walk*>(p);
  HRSRC r = FindResourceExA(h, type, name, lang);
  w->found.push_back({Text(type), Text(name), lang, r ? SizeofResource(h, r) : ~0u});
  return TRUE;
}

// The Walk pointer is handed down unchanged, and the inner enumeration's result is returned, so a
// failure there also stops the outer one.
BOOL CALLBACK OnName(HMODULE h, LPCSTR type, LPSTR name, LONG_PTR p) {
  return EnumResourceLanguagesA(h, type, name, OnLanguage, p);
}

BOOL CALLBACK OnType(HMODULE h, LPSTR type, LONG_PTR p) {
  return EnumResourceNamesA(h, type, OnName, p);
}

// The reverse of Text. 'APPICON' with its quotes has 9 characters, of which the 7 from index 1 are
// kept; 14 becomes an integer id. For a text the result points into keep, which must stay alive
// and unchanged while the result is used.
LPCSTR Id(const std::string& wrestoolName, std::string& keep) {
  if (wrestoolName[0] == '\'') {
    keep = wrestoolName.substr(1, wrestoolName.size() - 2);
    return keep.c_str();
  }
  return MAKEINTRESOURCEA(std::stoi(wrestoolName));
}

// Resource data has no terminating zero, so the length comes from SizeofResource. A resource that
// cannot be loaded gives a marker text, which turns the caller's comparison into a readable
// failure.
std::string Bytes(HMODULE h, HRSRC r) {
  HGLOBAL g = LoadResource(h, r);
  if (!g) return "<none>";
  return std::string(static_cast<const char*>(LockResource(g)), SizeofResource(h, r));
}

TEST(PeResources, EnumerationsAndBytesAgreeWithWrestool) {
  REQUIRE_LIBRARIES();
  for (const std::string& file : {Libraries().dll64, Libraries().dll32}) {
    SCOPED_TRACE(file);
    auto expected = suitetest::WrestoolList(file);
    // The count follows from the script: 1 + 2 + 3 icon images, 3 icon groups, a cursor and its
    // group, 2 bitmaps, the type 21 entry and three languages of resource 20 make 17.
    ASSERT_EQ(expected.size(), 17u);  // 8 icons, 3 groups, cursor + group, 2 bitmaps, 21, 3 x 20
    HMODULE h = LoadLibraryExA(pf::ToSuitePath(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr) << GetLastError();
    Walk walk{h, {}};
    EXPECT_TRUE(EnumResourceTypesA(h, OnType, reinterpret_cast<LONG_PTR>(&walk)));
    // Compares the order as well as the contents, so the walk has to visit types, names and
    // languages in the order in which wrestool lists them.
    EXPECT_EQ(walk.found, expected);
    for (auto& e : expected) {
      // Two buffers, because the type and the name may both be texts and both pointers must be
      // valid during the same call.
      std::string t, n;
      HRSRC r = FindResourceExA(h, Id(e.type, t), Id(e.name, n), static_cast<WORD>(e.language));
      ASSERT_NE(r, nullptr) << e.type << " " << e.name;
      EXPECT_EQ(Bytes(h, r), suitetest::WrestoolRaw(file, e)) << e.type << " " << e.name;
    }
    EXPECT_EQ(GetProcAddress(h, "pe_test_value"), nullptr);  // never run, never linked
    EXPECT_TRUE(FreeLibrary(h));
  }
}

TEST(PeResources, LookupsLanguagesAndErrors) {
  REQUIRE_LIBRARIES();
  HMODULE h =
      LoadLibraryExA(pf::ToSuitePath(Libraries().dll64).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(h, nullptr);
  // Resource 20 in the given language, or an empty string when the lookup fails. None of the
  // script's texts is empty, so the two cases cannot be confused.
  auto rc = [&](WORD lang) {
    HRSRC r = FindResourceExA(h, RT_RCDATA, MAKEINTRESOURCE(20), lang);
    return r ? Bytes(h, r) : std::string();
  };
  EXPECT_EQ(rc(0x0409), "english");
  EXPECT_EQ(rc(0x0411), "japanese");
  EXPECT_EQ(rc(0x0000), "neutral");   // the language itself first
  EXPECT_EQ(rc(0x0400), "japanese");  // then the user's language
  // A text of # and decimal digits stands for the integer id: this is resource 20 of type 10,
  // which is RT_RCDATA. With no language given, the neutral entry is the one returned.
  EXPECT_EQ(Bytes(h, FindResourceA(h, "#20", "#10")), "neutral");
  HRSRC english = FindResourceA(h, MAKEINTRESOURCE(1), RT_GROUP_ICON);  // the only one
  ASSERT_NE(english, nullptr);
  // 0x0800 has primary language 0, so it names no particular language, and the group's single
  // 0x0409 entry is accepted. The same handle must come back as from the lookup without a
  // language.
  EXPECT_EQ(FindResourceExA(h, RT_GROUP_ICON, MAKEINTRESOURCE(1), 0x0800), english);
  SetLastError(0);
  // 0x040C names a real language that resource 20 lacks. Unlike the neutral ids above, it does not
  // fall back to another entry.
  EXPECT_EQ(rc(0x040C), "");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_LANG_NOT_FOUND);
  EXPECT_NE(FindResourceA(h, "appicon", RT_GROUP_ICON), nullptr);  // ASCII case ignored
  // The two failures differ in how far the search got: icon groups exist but none is numbered 3,
  // whereas the file has no menus whatever the name.
  EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCE(3), RT_GROUP_ICON), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCE(1), RT_MENU), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);

  // The groups' names in file order: the text first.
  std::vector<std::string> names;
  EnumResourceNamesA(
      h, RT_GROUP_ICON,
      [](HMODULE, LPCSTR, LPSTR name, LONG_PTR p) {
        // A lambda without captures is needed to convert to the plain callback pointer, so the
        // list travels through the LONG_PTR argument.
        reinterpret_cast<std::vector<std::string>*>(p)->push_back(Text(name));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&names));
  EXPECT_EQ(names, (std::vector<std::string>{"'APPICON'", "1", "2"}));
  SetLastError(0);
  EXPECT_FALSE(EnumResourceNamesA(
      h, RT_GROUP_ICON, [](HMODULE, LPCSTR, LPSTR, LONG_PTR) { return FALSE; }, 0));
  // A callback that stops the enumeration makes the call fail with an error of its own, which lets
  // a caller tell its own stop from a missing type.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_ENUM_USER_STOP);
  EXPECT_FALSE(EnumResourceNamesA(
      h, RT_MENU, [](HMODULE, LPCSTR, LPSTR, LONG_PTR) { return TRUE; }, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);

  // A second load is a module of its own; freeing one leaves the other's resources.
  HMODULE again =
      LoadLibraryExA(pf::ToSuitePath(Libraries().dll64).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, h);
  HRSRC r = FindResourceA(h, MAKEINTRESOURCE(7), MAKEINTRESOURCE(21));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(h, r), 12u);
  EXPECT_TRUE(FreeLibrary(h));
  SetLastError(0);
  // The handle r came from h, which is now freed. The calls must notice the dead module and
  // refuse, not read through r, even though the same file is still loaded as again.
  EXPECT_EQ(SizeofResource(h, r), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(LoadResource(h, r), nullptr);
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(Bytes(again, FindResourceA(again, MAKEINTRESOURCE(7), MAKEINTRESOURCE(21))),
            std::string("RIFF\4\0\0\0ACON", 12));
  EXPECT_TRUE(FreeLibrary(again));
}

class PeRefusals : public pftest::FolderTest {};

TEST_F(PeRefusals, OtherFilesAreNoDataModules) {
  MakeFolder("perefuse");
  // A 16-bit NE file, a DOS program, a PE header cut short, text.
  std::string ne(128, '\0');
  // The four bytes at offset 60 give the position of the new header, here 64, where the letters NE
  // mark a 16-bit file. The DOS program below leaves that field zero and ends at byte 64.
  ne[0] = 'M', ne[1] = 'Z', ne[60] = 64, ne[64] = 'N', ne[65] = 'E';
  std::string dos(64, '\0');
  dos[0] = 'M', dos[1] = 'Z';
  std::string cut = ne;
  cut[64] = 'P', cut[65] = 'E', cut[66] = 0, cut[67] = 0;
  // Of the 80 bytes, 64 are the DOS header and 4 the PE signature, so only 12 of the 20 bytes of
  // the file header remain. The signature alone must not be enough.
  cut.resize(80);
  for (auto& [name, bytes] : std::map<std::string, std::string>{
           {"icons.icl", ne}, {"dos.exe", dos}, {"cut.dll", cut}, {"x.exe", "not a program"}}) {
    suitetest::WriteBytes(L(name), bytes);
    // Cleared in each round, since the error left by the previous file would otherwise satisfy the
    // check.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA(S(name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr) << name;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT) << name;
  }
  EXPECT_EQ(LoadLibraryExA(S("missing.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
}

TEST(PeResources, ARelativeNameIsReadAsData) {
  REQUIRE_LIBRARIES();
  char cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(pf::ToSuitePath(Libraries().folder).c_str()));
  HMODULE h = LoadLibraryExA("res32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // Put back before the first assertion on h, because a failed ASSERT leaves the test and later
  // tests in this process would run in the wrong folder.
  SetCurrentDirectoryA(cwd);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(FindResourceA(h, "APPICON", RT_GROUP_ICON), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

// The layer's own modules answer the enumerations of types and languages.
TEST(PeResources, LayerModulesEnumerateTypesAndLanguages) {
  HMODULE h = LoadLibraryA("pftestmodule");
  ASSERT_NE(h, nullptr);
  std::vector<std::string> types;
  EXPECT_TRUE(EnumResourceTypesA(
      h,
      [](HMODULE, LPSTR type, LONG_PTR p) {
        reinterpret_cast<std::vector<std::string>*>(p)->push_back(Text(type));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&types)));
  // Text types come before numbered ones, as in the PE files; 10 is RT_RCDATA.
  EXPECT_EQ(types, (std::vector<std::string>{"'PNG'", "10"}));
  std::vector<WORD> langs;
  EXPECT_TRUE(EnumResourceLanguagesA(
      h, RT_RCDATA, "OVERVIEWDESIGN",
      [](HMODULE, LPCSTR, LPCSTR, WORD lang, LONG_PTR p) {
        reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&langs)));
  EXPECT_EQ(langs, std::vector<WORD>{0});
  SetLastError(0);
  EXPECT_FALSE(EnumResourceLanguagesA(
      h, RT_RCDATA, "NOSUCH", [](HMODULE, LPCSTR, LPCSTR, WORD, LONG_PTR) { return TRUE; }, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace

// ---- updates ---------------------------------------------------------------------------

class PeUpdates : public pftest::FolderTest {
 protected:
  // A copy of a built library, or a program built here (its resource section is the last).
  std::string Program(bool pe32plus) {
    std::string out = L(pe32plus ? "prog64.exe" : "prog32.exe");
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_EQ(suitetest::BuildPe(linux_, out, pe32plus, kScript, ScriptFiles()), "");
    return out;
  }
  // Runs one whole update and writes it. The data "-" stands for deletion and is passed as a null
  // pointer with size 0, so a resource holding just that character cannot be written this way.
  // False means that opening or writing failed, and the callers then read GetLastError.
  static bool Update(const std::string& file, BOOL deleteExisting,
                     const std::vector<std::tuple<LPCSTR, LPCSTR, WORD, std::string>>& edits) {
    HANDLE u = BeginUpdateResourceA(pf::ToSuitePath(file).c_str(), deleteExisting);
    if (!u) return false;
    for (auto& [type, name, lang, data] : edits) {
      bool remove = data == "-";
      EXPECT_TRUE(UpdateResourceA(u, type, name, lang,
                                  remove ? nullptr : const_cast<char*>(data.data()),
                                  remove ? 0 : static_cast<DWORD>(data.size())));
    }
    return EndUpdateResourceA(u, FALSE);
  }
  static uint32_t ChecksumField(const std::string& bytes) {
    pf::PeImage image;
    EXPECT_TRUE(pf::ParsePeImage(bytes, image));
    // The checksum is 64 bytes into the optional header in PE32 and PE32+ alike, stored low byte
    // first. The casts to uint8_t prevent sign extension, and the top byte is widened before its
    // shift because a value of 0x80 or more would not fit an int.
    std::string_view f = std::string_view(bytes).substr(image.optional + 64, 4);
    return static_cast<uint8_t>(f[0]) | static_cast<uint8_t>(f[1]) << 8 |
           static_cast<uint8_t>(f[2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(f[3])) << 24;
  }
  static uint32_t Checksum(const std::string& bytes) {
    pf::PeImage image;
    EXPECT_TRUE(pf::ParsePeImage(bytes, image));
    return pf::PeChecksum(bytes, image);
  }
};

TEST_F(PeUpdates, RewrittenFilesReadBackWithWrestoolAndObjdump) {
  if (!suitetest::HavePeTools()) GTEST_SKIP() << "mingw-w64 or icoutils missing";
  MakeFolder("peupdate");
  for (bool plus : {true, false}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    std::string file = Program(plus);
    std::string original = suitetest::ReadBytes(file);
    // Ties the layer's calculation to the linker's value first; without this, the later check of
    // the rewritten file would only compare the layer with itself.
    EXPECT_EQ(Checksum(original), ChecksumField(original));  // as the linker computed it
    auto before = suitetest::WrestoolList(file);
    std::map<std::string, std::string> raw;
    auto key = [](const WrestoolEntry& e) {
      return e.type + "/" + e.name + "/" + std::to_string(e.language);
    };
    // From here raw is the model of what the file should hold, keyed like 10/20/1033. The same
    // edits are applied to the file and to this map, and then the two are compared.
    for (auto& e : before) raw[key(e)] = suitetest::WrestoolRaw(file, e);

    std::string big(9000, '\0');  // grows the section past its alignment slack
    // The bytes step by 13 modulo 256, so data written a byte too early or too late does not
    // compare equal.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13);
    ASSERT_TRUE(Update(file, FALSE,
                       {{RT_RCDATA, MAKEINTRESOURCE(20), 0x409, "replaced"},
                        {RT_GROUP_ICON, MAKEINTRESOURCE(2), 0x409, "-"},
                        {RT_RCDATA, "NewData", 0x411, big},
                        {"MYTYPE", MAKEINTRESOURCE(3), 0, "typed"}}))
        << GetLastError();
    raw["10/20/1033"] = "replaced";
    // Type 14 is RT_GROUP_ICON. Only the group goes: its two images are entries of their own and
    // stay expected. One removal and two additions turn 17 entries into 18; the replacement
    // changes no count.
    raw.erase("14/2/1033");
    raw["10/'NewData'/1041"] = big;
    raw["'MYTYPE'/3/0"] = "typed";
    auto after = suitetest::WrestoolList(file);
    // Equal counts matter because the loop below only shows that each listed entry is expected,
    // not that each expected entry is listed.
    ASSERT_EQ(after.size(), raw.size());
    for (auto& e : after) {
      ASSERT_TRUE(raw.count(key(e))) << key(e);
      EXPECT_EQ(suitetest::WrestoolRaw(file, e), raw[key(e)]) << key(e);
      EXPECT_EQ(e.size, raw[key(e)].size()) << key(e);
    }
    std::string rewritten = suitetest::ReadBytes(file);
    EXPECT_GT(rewritten.size(), original.size());
    EXPECT_EQ(ChecksumField(rewritten), Checksum(rewritten));
    std::string dump;
    EXPECT_EQ(suitetest::RunTool(
                  std::string(suitetest::PeToolPrefix(plus)) + "objdump -p '" + file + "'", &dump),
              0);
    EXPECT_NE(dump.find("Resource Directory"), std::string::npos);
    // The bytes before the resource section are the original's (headers aside).
    pf::PeImage image;
    ASSERT_TRUE(pf::ParsePeImage(rewritten, image));
    size_t headers = image.sections.front().rawOffset;
    // One pair of offsets, taken from the rewritten file, serves both files, so this also shows
    // that the sections before the resources have not moved.
    EXPECT_EQ(rewritten.substr(headers, image.sections.back().rawOffset - headers),
              original.substr(headers, image.sections.back().rawOffset - headers));
    // Our own reader agrees too, languages included.
    HMODULE h = LoadLibraryExA(pf::ToSuitePath(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr);
    // Stored as NewData and, below, MYTYPE: names and types are found whatever their ASCII case.
    // No language is given, and the single 0x411 entry is found.
    EXPECT_EQ(Bytes(h, FindResourceA(h, "NEWDATA", RT_RCDATA)), big);
    EXPECT_EQ(Bytes(h, FindResourceExA(h, RT_RCDATA, MAKEINTRESOURCE(20), 0x409)), "replaced");
    EXPECT_EQ(Bytes(h, FindResourceA(h, MAKEINTRESOURCE(3), "mytype")), "typed");
    EXPECT_TRUE(FreeLibrary(h));
  }
}

TEST_F(PeUpdates, RefusedOrDiscardedUpdatesLeaveTheFile) {
  REQUIRE_LIBRARIES();
  MakeFolder("perefused");
  // The library's relocations follow its resource section.
  std::string file = L("lib.dll");
  // A private copy, since the built library is shared with the other tests.
  suitetest::WriteBytes(file, suitetest::ReadBytes(Libraries().dll64));
  std::string original = suitetest::ReadBytes(file);
  SetLastError(0);
  // 20000 bytes do not fit the section's slack, and the section cannot grow because the
  // relocations lie behind it. The refusal comes when the update is written and must leave every
  // byte as it was.
  EXPECT_FALSE(Update(file, FALSE, {{RT_RCDATA, "BIG", 0, std::string(20000, 'x')}}));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  EXPECT_EQ(suitetest::ReadBytes(file), original);
  HANDLE u = BeginUpdateResourceA(S("lib.dll").c_str(), TRUE);
  ASSERT_NE(u, nullptr);
  // Although the update was opened to delete the existing resources, nothing reaches the file when
  // it is discarded. The handle is used up all the same.
  EXPECT_TRUE(EndUpdateResourceA(u, TRUE));   // discarded
  EXPECT_FALSE(EndUpdateResourceA(u, TRUE));  // the handle is gone
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(suitetest::ReadBytes(file), original);
  std::vector<std::string> left;
  for (auto& d : std::filesystem::directory_iterator(linux_)) left.push_back(d.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"lib.dll"});  // no temporary file left

  // Within the section's slack the library can change; deleting all keeps only the new one.
  ASSERT_TRUE(Update(file, TRUE, {{RT_RCDATA, MAKEINTRESOURCE(1), 0, "only"}}));
  auto list = suitetest::WrestoolList(file);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(suitetest::WrestoolRaw(file, list[0]), "only");
  EXPECT_EQ(suitetest::RunTool("x86_64-w64-mingw32-objdump -p '" + file + "'"), 0);

  // Other files.
  std::string ne(128, '\0');
  ne[0] = 'M', ne[1] = 'Z', ne[60] = 64, ne[64] = 'N', ne[65] = 'E';
  suitetest::WriteBytes(L("icons.icl"), ne);
  // A file of the wrong kind is refused when the update is opened, before any edit is taken, and
  // the error tells it from a file that is not there.
  EXPECT_EQ(BeginUpdateResourceA(S("icons.icl").c_str(), FALSE), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(BeginUpdateResourceA(S("missing.dll").c_str(), FALSE), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

}  // namespace peresources_test
#undef REQUIRE_LIBRARIES
