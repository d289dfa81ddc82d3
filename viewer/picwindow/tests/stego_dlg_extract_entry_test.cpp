// kqStego_ExtractUI with hostile pictures, driven as a person would: saved items stay inside the
// chosen folder under distinct names without an execute bit, only data items are handed to the
// desktop (a recording xdg-open on PATH), executable items opened from memory are skipped with
// a word, each call writes into a new private temporary folder, and a cancelled dialog still
// hands out the stream.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dib_images.h"
#include "stego_support.h"
#include "wait_until.h"
#include "windows.h"

namespace stego_dlg_extract_entry_test {  // one unity batch may hold several test files

namespace {

namespace fs = std::filesystem;
using pftest::ScratchFolder;
using stegotest::Item;
using stegotest::List;

// Writes its arguments, NUL-separated, to $PF_RECORDS/xdg-open.<pid> (complete once renamed).
const char kRecorder[] =
    "#!/bin/sh\n"
    "f=\"$PF_RECORDS/$(basename \"$0\").$$\"\n"
    ": > \"$f.tmp\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$f.tmp\"; done\n"
    "mv \"$f.tmp\" \"$f\"\n";

// The hostile list: names leaving the folder, a name twice beside its renamed form, a batch
// file, a shortcut and a program under a picture's name, beside plain data.
const std::vector<Item> kHostile = {
    {0, STEGO_ITEM_FILE, "..\\..\\x.bat", "", "echo hi"},
    {0, STEGO_ITEM_FILE, "a.txt", "", "A1"},
    {0, STEGO_ITEM_FILE, "a.txt", "", "A2"},
    {0, STEGO_ITEM_FILE, "a_1.txt", "", "A3"},
    {0, STEGO_ITEM_SHORTCUT, "l.lnk", "", "C:\\target.txt"},
    {0, STEGO_ITEM_FILE, "photo.jpg", "",
     std::string("\x7F"
                 "ELF\x02\x01",
                 6)},
    {6, STEGO_ITEM_FILE, "/etc/doc.txt", "", "plain words plain words"},
};
const std::set<std::string> kDataNames = {"a.txt", "a_1.txt", "a_1_1.txt", "doc.txt"};

struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  explicit Picture(const std::vector<Item>& items) {
    dibtest::AllocDib(160, 120, 24, &header, &bits);
    uint32_t seed = 3;
    const size_t size = size_t(DIB_GetLineLength(header, 0)) * 120;
    for (size_t i = 0; i < size; ++i) bits[i] = BYTE((seed = seed * 1664525u + 1013904223u) >> 24);
    List list(items);
    const std::string stream = stegotest::Stream(&list.h);
    int method = 13;
    EXPECT_EQ(kqStego_Embed(&header, &bits, stream.data(), DWORD(stream.size()), 0, 0, nullptr, 0,
                            &method, 1),
              1);
  }
  ~Picture() { DIB_Free(header, bits); }
};

// Answers the extract dialog by choosing `action` (and `folder`) and OK, or Cancel; every box
// and other dialog (the open-with chooser) with Yes where it has one, else Cancel or OK.
struct Hook {
  int action = 0;
  std::string folder;
  bool cancel = false;
  std::vector<std::string> boxes;
  int dialogs = 0;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<Hook*>(self);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 270) && h->dialogs++ == 0) {
      SendDlgItemMessageA(window, 270 + h->action, BM_CLICK, 0, 0);
      SetDlgItemTextA(window, 280, h->folder.c_str());
      SendDlgItemMessageA(window, h->cancel ? IDCANCEL : IDOK, BM_CLICK, 0, 0);
      return;
    }
    std::string all;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM out) -> BOOL {
          char t[600] = {};
          GetWindowTextA(child, t, sizeof t);
          *(std::string*)out += std::string(t) + "|";
          return TRUE;
        },
        (LPARAM)&all);
    h->boxes.push_back(all);
    const int id = GetDlgItem(window, IDYES)      ? IDYES
                   : GetDlgItem(window, IDCANCEL) ? IDCANCEL
                                                  : IDOK;
    SendDlgItemMessageA(window, id, BM_CLICK, 0, 0);
  }
  Hook() { PfSetModalHook(&Call, this); }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& b : boxes) n += b.find(text) != std::string::npos;
    return n;
  }
};

class StegoExtractUI : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"bin", "records"}) fs::create_directories(folder_.L(d));
    std::ofstream(folder_.L("bin/xdg-open")) << kRecorder;
    chmod(folder_.L("bin/xdg-open").c_str(), 0755);
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "/usr/bin:/bin";
    setenv("PATH", (folder_.L("bin") + ":" + oldPath_).c_str(), 1);
    setenv("PF_RECORDS", folder_.L("records").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("PF_RECORDS");
  }
  // The file names xdg-open was run with, once `count` runs are recorded.
  std::set<std::string> Opened(size_t count) {
    std::set<std::string> out;
    pftest::WaitUntil(
        [&] {
          out.clear();
          for (auto& e : fs::directory_iterator(folder_.L("records"))) {
            if (e.path().extension() == ".tmp") continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::string arg;
            std::getline(in, arg, '\0');
            out.insert(fs::path(arg).filename().string());
          }
          return out.size() >= count;
        },
        "xdg-open");
    return out;
  }
  static std::string TempLinux() {
    char temp[MAX_PATH] = {}, linux[4096] = {};
    GetTempPathA(sizeof temp, temp);
    PfToLinuxPath(temp, linux, sizeof linux);
    return linux;
  }
  static std::set<std::string> PrivateFolders() {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(TempLinux()))
      if (e.is_directory() && e.path().filename().string().rfind("THV", 0) == 0)
        out.insert(e.path().string());
    return out;
  }
  static void ExpectNoExecuteBits(const std::string& linuxFolder) {
    for (auto& e : fs::directory_iterator(linuxFolder)) {
      struct stat st {};
      lstat(e.path().c_str(), &st);
      EXPECT_EQ(st.st_mode & 0111, 0u) << e.path();
    }
  }
  static std::set<std::string> Names(const std::string& linuxFolder) {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(linuxFolder)) out.insert(e.path().filename().string());
    return out;
  }
  ScratchFolder folder_;
  std::string oldPath_;
};

TEST_F(StegoExtractUI, SaveAndOpenKeepsNamesInsideAndOpensDataOnly) {
  Picture p(kHostile);
  Hook hook;
  hook.action = 2;  // save, then open
  hook.folder = folder_.S("out\\deep");
  void* stream = nullptr;
  DWORD length = 0;
  ASSERT_EQ(kqStego_ExtractUI(nullptr, nullptr, p.header, p.bits, 0, nullptr, &stream, &length), 1);
  EXPECT_GT(length, 8u);
  kqFree(stream);
  EXPECT_EQ(hook.Count("このファイルは実行ファイルです。"), 3);  // x.bat, the shortcut, the ELF
  EXPECT_EQ(Names(folder_.L("")), (std::set<std::string>{"bin", "out", "records"}));
  std::set<std::string> saved = kDataNames;
  saved.insert({"x.bat", "l.lnk", "photo.jpg"});
  EXPECT_EQ(Names(folder_.L("out/deep")), saved);
  EXPECT_EQ(folder_.Read("out/deep/a_1_1.txt"), "A3");
  ExpectNoExecuteBits(folder_.L("out/deep"));
  EXPECT_EQ(Opened(kDataNames.size()), kDataNames);
}

TEST_F(StegoExtractUI, OpeningFromMemoryUsesANewPrivateFolderAndSkipsExecutables) {
  Picture p(kHostile);
  for (int round = 0; round < 2; ++round) {
    const std::set<std::string> before = PrivateFolders();
    Hook hook;
    hook.action = 0;
    ASSERT_EQ(kqStego_ExtractUI(nullptr, nullptr, p.header, p.bits, 0, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(hook.Count("開きませんでした"), 3);
    std::set<std::string> made;
    for (const auto& f : PrivateFolders())
      if (!before.count(f)) made.insert(f);
    ASSERT_EQ(made.size(), 1u) << "round " << round;
    const std::string mine = *made.begin();
    struct stat st {};
    ASSERT_EQ(stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Names(mine), kDataNames);
    ExpectNoExecuteBits(mine);
    for (auto& e : fs::directory_iterator(mine)) fs::permissions(e.path(), fs::perms::owner_all);
    fs::remove_all(mine);
  }
}

TEST_F(StegoExtractUI, CancelStillHandsOutTheStreamAndNoDataIsRefused) {
  Picture p({{0, STEGO_ITEM_FILE, "a.txt", "", "A"}});
  {
    Hook hook;
    hook.cancel = true;
    void* stream = nullptr;
    DWORD length = 0;
    EXPECT_EQ(kqStego_ExtractUI(nullptr, nullptr, p.header, p.bits, 0, nullptr, &stream, &length),
              1);
    List list;
    EXPECT_EQ(kqStego_GetFileHeader(stream, length, &list.h), 1);
    EXPECT_EQ(list.h.count, 1);
    kqFree(stream);
  }
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  dibtest::AllocDib(32, 32, 24, &header, &bits);
  {
    Hook hook;
    void* stream = (void*)1;
    DWORD length = 5;
    EXPECT_EQ(kqStego_ExtractUI(nullptr, nullptr, header, bits, 0, nullptr, &stream, &length), -1);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(hook.Count("透かしデータが埋め込まれていません。"), 1);
    EXPECT_EQ(hook.dialogs, 0);
  }
  void* stream = nullptr;  // a stream slot without a length slot
  EXPECT_EQ(kqStego_ExtractUI(nullptr, nullptr, header, bits, 0, nullptr, &stream, nullptr), -1);
  DIB_Free(header, bits);
}

}  // namespace

}  // namespace stego_dlg_extract_entry_test
