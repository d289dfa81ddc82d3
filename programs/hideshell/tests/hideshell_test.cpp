// hideshell as the shell meets it, through the `shellmenu` tool: the entries for pictures,
// folders and other files, the menu flags, the first file of several, the commands and their
// help texts in both widths.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "dispscript.h"

namespace hideshell_test {  // one unity batch may hold several test files

namespace {

constexpr char kClass[] = "{58D3F1B6-0A2E-4C97-A41D-92E7B6C3F805}";

// Takes the folder of the running test program, where shellmenu is expected too. readlink writes
// no terminating zero, so the string is built from the returned length.
std::string BinFolder() {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/'));
}

// Runs shellmenu with the arguments: its output, and its status in *status.
std::string ShellMenu(const std::string& arguments, int* status = nullptr) {
  // Error output is dropped, so the comparisons see only what the tool prints to standard output.
  const std::string command = BinFolder() + "/shellmenu " + arguments + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while (p != nullptr && (n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int code = p != nullptr ? pclose(p) : -1;
  // A code of -1 does not count as a normal exit, so a failed popen gives the status -1, just like
  // a child ended by a signal.
  if (status != nullptr) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return out;
}

// The result line carries the 3 from MAKE_HRESULT in QueryContextMenu, and a line for each of the
// offsets 0, 1 and 2 follows. The texts are expected in UTF-8.
const std::string& Entries() {
  static const std::string lines =
      std::string(kClass) + "\tresult\t0x00000003\n" + kClass + "\t0\tseparator\n" + kClass +
      "\t1\tstring\t" + reinterpret_cast<const char*>(u8"透かしの抽出(ｶｸﾚﾝﾎﾞ)...") + "\t" +
      reinterpret_cast<const char*>(u8"拡張メニュー") + "\t" +
      reinterpret_cast<const char*>(u8"拡張メニュー") + "\n" + kClass + "\t2\tseparator\n";
  return lines;
}
// A result of zero is what QueryContextMenu returns from each of its early exits, before any item
// is inserted.
const std::string& Nothing() {
  static const std::string line = std::string(kClass) + "\tresult\t0x00000000\n";
  return line;
}

class HideShell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = pftest::TestDataFolder() + "/hideshell";
    // The folder carries a picture's extension, so its name alone cannot be what keeps the entries
    // away.
    ASSERT_EQ(system(("mkdir -p '" + dir_ + "/folder.jpg'").c_str()), 0);
    ASSERT_EQ(system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (64, 48), "
                      "(90, 120, 200)).save('" +
                      dir_ + "/pic.jpg')\"")
                         .c_str()),
              0);
    std::ofstream(dir_ + "/notes.txt") << "text";
    // A picture's name on plain text gives the Commands test a file that cannot be read as an
    // image.
    std::ofstream(dir_ + "/broken.jpg") << "no picture at all";
    int status = -1;
    ShellMenu(std::string("--register ") + kClass + " hideshell watermark", &status);
    // Without the registration the listing tests would fail for the wrong reason, so setup stops
    // here.
    ASSERT_EQ(status, 0);
  }
  static void TearDownTestSuite() {
    ShellMenu(std::string("--unregister ") + kClass + " watermark");
  }
  // The single quotes keep a path with blanks one word for the shell; the path itself must not
  // contain a single quote.
  static std::string F(const char* name) { return "'" + dir_ + "/" + name + "'"; }
  static std::string dir_;
};
std::string HideShell::dir_;

TEST_F(HideShell, EntriesForWritablePicturesOnly) {
  EXPECT_EQ(ShellMenu("--list " + F("pic.jpg")), Entries());
  EXPECT_EQ(ShellMenu("--list " + F("notes.txt")), Nothing());
  EXPECT_EQ(ShellMenu("--list " + F("folder.jpg")), Nothing());
  // Only the first of several files decides.
  EXPECT_EQ(ShellMenu("--list " + F("pic.jpg") + " " + F("notes.txt")), Entries());
  // The same two files in the other order: the picture in second place does not bring the entries
  // back.
  EXPECT_EQ(ShellMenu("--list " + F("notes.txt") + " " + F("pic.jpg")), Nothing());
}

TEST_F(HideShell, MenuFlags) {
  // 6 adds nothing because the verbs-only bit (2) is tested first and the explore bit (4) cannot
  // lift it. Only the low four bits count, so 0x10 behaves like 0 and 0x11 like 1.
  const struct {
    unsigned flags;
    bool added;
  } cases[] = {{0, true}, {1, false}, {2, false},   {4, true},    {5, true},
               {8, true}, {6, false}, {0x10, true}, {0x11, false}};
  for (const auto& c : cases)
    EXPECT_EQ(ShellMenu("--flags " + std::to_string(c.flags) + " --list " + F("pic.jpg")),
              c.added ? Entries() : Nothing())
        << c.flags;
}

TEST_F(HideShell, Commands) {
  int status = -1;
  // The separators are no commands; the item on an unreadable picture does nothing.
  ShellMenu(std::string("--invoke ") + kClass + " 0 " + F("pic.jpg"), &status);
  EXPECT_EQ(status, 1);
  ShellMenu(std::string("--invoke ") + kClass + " 1 " + F("broken.jpg"), &status);
  // InvokeCommand answers S_OK even if the picture could not be read, so this status shows only
  // that the command was accepted.
  EXPECT_EQ(status, 0);
  ShellMenu(std::string("--invoke ") + kClass + " 1 " + F("notes.txt"), &status);
  EXPECT_EQ(status, 1);  // no entry was added
  // A picture without hidden data: the extract step runs and answers on its own.
  ShellMenu(std::string("--invoke ") + kClass + " 1 " + F("pic.jpg"), &status);
  EXPECT_EQ(status, 0);
}

// The install step's desktop entry passes desktop-file-validate; its GNOME Files script runs
// `shellmenu --invoke` once per chosen file (a recording stand-in plays shellmenu).
TEST(HideShellInstall, DesktopEntryAndFilesScript) {
  const std::string dir = pftest::TestDataFolder() + "/desktop_files";
  ASSERT_EQ(system(("mkdir -p '" + dir + "/dest'").c_str()), 0);
  std::ofstream(dir + "/dest/shellmenu") << "#!/bin/sh\necho \"$@\" >> '" << dir << "/calls'\n";
  ASSERT_EQ(system(("chmod +x '" + dir + "/dest/shellmenu'").c_str()), 0);
  ASSERT_EQ(system(("'" SOURCE_DIR "/desktop_files.sh' '" + dir + "/dest' '" + dir + "/apps' '" +
                    dir + "/scripts'")
                       .c_str()),
            0);
  const std::string entry = dir + "/apps/imagesuite-watermark-extract.desktop";
  // The validator is optional: where it is not installed this check is left out, and the text
  // checks below still run.
  if (system("command -v desktop-file-validate > /dev/null") == 0) {
    EXPECT_EQ(system(("desktop-file-validate '" + entry + "'").c_str()), 0);
  }
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(std::string("Name=") + reinterpret_cast<const char*>(u8"透かしの抽出")),
            std::string::npos);
  EXPECT_NE(text.find("MimeType=image/bmp;image/jpeg;image/png;image/gif;image/tiff;"),
            std::string::npos);
  EXPECT_NE(text.find(std::string("Exec=") + dir + "/dest/shellmenu --invoke " + kClass + " 1 %F"),
            std::string::npos);
  const std::string script = dir + "/scripts/" + reinterpret_cast<const char*>(u8"透かしの抽出");
  ASSERT_EQ(system(("cd '" + dir + "' && '" + script + "' 'a b.jpg' second.png").c_str()), 0);
  std::ifstream calls(dir + "/calls");
  std::string first, second;
  std::getline(calls, first);
  std::getline(calls, second);
  EXPECT_EQ(first, std::string("--invoke ") + kClass + " 1 a b.jpg");
  EXPECT_EQ(second, std::string("--invoke ") + kClass + " 1 second.png");
}

// A class object asked for an interface it lacks is freed at once: the server can unload.
TEST(HideShellServer, ARefusedInterfaceLeavesNoClassObject) {
  HMODULE module = LoadLibraryA("hideshell");
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  auto can = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_TRUE(get != nullptr && can != nullptr);
  const CLSID clsid = {
      0x58D3F1B6, 0x0A2E, 0x4C97, {0xA4, 0x1D, 0x92, 0xE7, 0xB6, 0xC3, 0xF8, 0x05}};
  // Starts as a non-null value, so the check for null below proves that a refused call clears the
  // output.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(get(clsid, IID_IPersistFile, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(can(), S_OK);
  // Interface and class identifiers are both GUIDs, so IID_IUnknown serves here as a class the
  // library does not have.
  EXPECT_EQ(get(IID_IUnknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The class object alone, with no Extension created, already holds the library; releasing it
  // lets the library go again.
  EXPECT_EQ(can(), S_FALSE);
  factory->Release();
  EXPECT_EQ(can(), S_OK);
  FreeLibrary(module);
}

// Help texts only for the item, only when they fit with their zero; nothing else is written.
TEST(HideShellServer, CommandStrings) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  HMODULE module = LoadLibraryA("hideshell");
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  const CLSID clsid = {
      0x58D3F1B6, 0x0A2E, 0x4C97, {0xA4, 0x1D, 0x92, 0xE7, 0xB6, 0xC3, 0xF8, 0x05}};
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IContextMenu* menu = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)),
            S_OK);
  factory->Release();
  // Six characters of two bytes each make 12 bytes, 13 with the zero. That is why a size of 13
  // succeeds below and 12 is refused.
  const std::string help = "\x8a\x67\x92\xa3\x83\x81\x83\x6a\x83\x85\x81\x5b";  // Shift-JIS
  char narrow[32];
  memset(narrow, '#', sizeof narrow);
  EXPECT_EQ(menu->GetCommandString(1, GCS_HELPTEXTA, nullptr, narrow, 13), S_OK);
  EXPECT_EQ(std::string(narrow), help);
  // The buffer is filled again because the successful call overwrote it; a surviving '#' then
  // shows that the refused call wrote nothing.
  memset(narrow, '#', sizeof narrow);
  EXPECT_EQ(menu->GetCommandString(1, GCS_HELPTEXTA, nullptr, narrow, 12), E_INVALIDARG);
  EXPECT_EQ(narrow[0], '#');
  // The separators' offsets are answered with S_OK, so only the untouched buffer tells that they
  // have no help text.
  for (UINT offset : {0u, 2u}) {
    EXPECT_EQ(menu->GetCommandString(offset, GCS_HELPTEXTA, nullptr, narrow, 32), S_OK);
    EXPECT_EQ(narrow[0], '#');
  }
  WCHAR wide[16];
  // memset works on bytes, so each wide character becomes 0x2323, the value that the refused call
  // further down must leave in place.
  memset(wide, 0x23, sizeof wide);
  // The size counts wide characters: six and the zero make 7, so the call with 6 is refused.
  EXPECT_EQ(menu->GetCommandString(1, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(wide), 7),
            S_OK);
  EXPECT_EQ(wide[0], 0x62E1);  // 拡
  EXPECT_EQ(wide[6], 0);
  memset(wide, 0x23, sizeof wide);
  EXPECT_EQ(menu->GetCommandString(1, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(wide), 6),
            E_INVALIDARG);
  EXPECT_EQ(wide[0], 0x2323);
  // The fourth field is lpVerb. A string there is a real pointer and not a small number, so
  // InvokeCommand refuses it whatever the text says.
  CMINVOKECOMMANDINFO verb = {sizeof verb, 0, nullptr, "open"};
  EXPECT_EQ(menu->InvokeCommand(&verb), E_INVALIDARG);
  // This drops the last reference and runs the destructor, whose code lies in the module, so it
  // must come before FreeLibrary.
  menu->Release();
  FreeLibrary(module);
  CoUninitialize();
}

// Answers the extract dialog with the save action into `folder` and OK; any other box with
// Yes, else Cancel or OK.
struct SaveHook {
  std::string folder;
  int dialogs = 0;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<SaveHook*>(self);
    // Control 270 marks the extract dialog. The increment stands last in the condition, so message
    // boxes are not counted, and a second extract dialog is counted but gets the general answer
    // below instead of another save.
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 270) && h->dialogs++ == 0) {
      SendDlgItemMessageA(window, 271, BM_CLICK, 0, 0);  // save
      SetDlgItemTextA(window, 280, h->folder.c_str());
      SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
      return;
    }
    // Yes is preferred, so a question asked while saving is agreed to. Cancel comes before OK, so
    // an unexpected dialog with both is dismissed.
    const int id = GetDlgItem(window, IDYES)      ? IDYES
                   : GetDlgItem(window, IDCANCEL) ? IDCANCEL
                                                  : IDOK;
    SendDlgItemMessageA(window, id, BM_CLICK, 0, 0);
  }
};

// The item's command on a picture that hidecom filled: the extract dialog's save action
// writes the items as they were embedded.
TEST(HideShellServer, TheCommandSavesTheEmbeddedItems) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  HMODULE server = LoadLibraryA("hidecom");
  ASSERT_NE(server, nullptr);
  // The script below creates its object by the name "hidecom.Stegano", so the class has to be
  // registered before the script runs.
  ASSERT_EQ(reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"))(), S_OK);
  const std::string dir = pftest::TestDataFolder() + "/command";
  ASSERT_EQ(system(("mkdir -p '" + dir +
                    "/saved' && /usr/bin/python3 -c \"from PIL import Image; "
                    "Image.new('RGB', (96, 80), (30, 160, 90)).save('" +
                    dir + "/in.bmp')\"")
                       .c_str()),
            0);
  char suite[MAX_PATH];
  ASSERT_GT(PfFromLinuxPath(dir.c_str(), suite, sizeof suite), 0u);
  // The script's asserts compare with -1, the value of VARIANT_TRUE. Each %D stands for the test
  // folder and is filled in below.
  std::string script =
      "s = create \"hidecom.Stegano\"\n"
      "ok = s.ReadImageFile(\"%D\\in.bmp\")\n"
      "c = s.EmbedContents\n"
      "i = c.AddItem(1, \"first item\", \"\", \"one.txt\")\n"
      "i = c.AddItem(1, \"second item\", \"\", \"two.txt\")\n"
      "ok = s.Embed(0, 0)\n"
      "assert ok == -1\n"
      "ok = s.WriteImageFile(\"%D\\marked.bmp\")\n"
      "assert ok == -1\n";
  for (size_t at; (at = script.find("%D")) != std::string::npos;) script.replace(at, 2, suite);
  {
    // The inner block destroys the script host before hideshell is loaded and reads the picture.
    dispscript::Host host;
    ASSERT_EQ(host.Run(script), "");
  }
  HMODULE module = LoadLibraryA("hideshell");
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  const CLSID clsid = {
      0x58D3F1B6, 0x0A2E, 0x4C97, {0xA4, 0x1D, 0x92, 0xE7, 0xB6, 0xC3, 0xF8, 0x05}};
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file)),
            S_OK);
  factory->Release();
  const std::string picture = std::string(suite) + "\\marked.bmp";
  std::vector<WCHAR> wide(picture.begin(), picture.end());
  // Load converts with the length -1 and so reads up to a zero, which the copied characters do not
  // include.
  wide.push_back(0);
  // The path comes in through Load here; Initialize and QueryContextMenu are not called, and
  // InvokeCommand needs only file_.
  EXPECT_EQ(file->Load(wide.data(), 0), S_OK);
  IContextMenu* menu = nullptr;
  // Both pointers belong to one object that now has two references, so the path given to file is
  // the one menu works on.
  ASSERT_EQ(file->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
  SaveHook hook;
  hook.folder = std::string(suite) + "\\saved";
  // The hook gets a pointer to a local variable, so it is set just for the command and removed
  // again before the checks.
  PfSetModalHook(&SaveHook::Call, &hook);
  CMINVOKECOMMANDINFO command = {sizeof command, 0, nullptr, MAKEINTRESOURCEA(1)};
  EXPECT_EQ(menu->InvokeCommand(&command), S_OK);
  PfSetModalHook(nullptr, nullptr);
  // Without this check, a missing dialog would show only as missing files.
  EXPECT_EQ(hook.dialogs, 1);
  menu->Release();
  // file holds the object's last reference; as the destructor runs code of the module, both
  // releases stand before FreeLibrary.
  file->Release();
  // Binary mode keeps the bytes as they are in the file. A file that does not exist reads as an
  // empty string and fails the comparison.
  auto read = [&](const char* name) {
    std::ifstream in(dir + "/saved/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read("one.txt"), "first item");
  EXPECT_EQ(read("two.txt"), "second item");
  FreeLibrary(module);
  FreeLibrary(server);
  CoUninitialize();
}

}  // namespace

}  // namespace hideshell_test
