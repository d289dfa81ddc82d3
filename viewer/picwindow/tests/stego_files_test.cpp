// Item files and image files: saved items and shortcuts, carrier pictures written (checked by
// pngcheck and Pillow) and read back, the save-type lists, item files, and writes that fail
// half-way (a file-size limit in a child process) leaving the old file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "dib_images.h"
#include "stego_support.h"

namespace stego_files_test {  // one unity batch may hold several test files

using pftest::ScratchFolder;

namespace {

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::string Pixels(const BITMAPINFOHEADER* header, const void* bits) {
  return std::string((const char*)bits, size_t(DIB_GetLineLength(header, 0)) * header->biHeight);
}

}  // namespace

TEST(StegoFiles, SavedItemsReplaceFilesAndLinks) {
  ScratchFolder folder;
  EXPECT_EQ(kqStego_SaveDecodeData(0, folder.S("a.bin").c_str(), 3, nullptr), 0);
  EXPECT_EQ(kqStego_SaveDecodeData(0, folder.S("a.bin").c_str(), 5, "hello"), 1);
  EXPECT_EQ(folder.Read("a.bin"), "hello");
  chmod(folder.L("a.bin").c_str(), 0755);
  EXPECT_EQ(kqStego_SaveDecodeData(0, folder.S("a.bin").c_str(), 2, "hi"), 1);
  EXPECT_EQ(folder.Read("a.bin"), "hi");
  struct stat st {};
  ASSERT_EQ(stat(folder.L("a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);  // never executable

  // Through a symbolic link the file it names is replaced; the link stays a link.
  folder.Write("target.txt", "old");
  ASSERT_EQ(symlink(folder.L("target.txt").c_str(), folder.L("link.txt").c_str()), 0);
  EXPECT_EQ(kqStego_SaveDecodeData(0, folder.S("link.txt").c_str(), 3, "new"), 1);
  EXPECT_EQ(folder.Read("target.txt"), "new");
  ASSERT_EQ(lstat(folder.L("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(kqStego_SaveDecodeData(0, folder.S("missing\\x.bin").c_str(), 1, "x"), -1);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bin", "link.txt", "target.txt"}));
}

TEST(StegoFiles, ASavedShortcutPointsAtItsTarget) {
  if (Output("lnkinfo -V 2>/dev/null").empty()) GTEST_SKIP() << "lnkinfo not available";
  ScratchFolder folder;
  const std::string target = "C:\\docs\\notes.txt";  // the item's text has no NUL
  ASSERT_EQ(kqStego_SaveDecodeData(STEGO_ITEM_SHORTCUT, folder.S("go.lnk").c_str(),
                                   DWORD(target.size()), target.data()),
            1);
  const std::string info = Output("lnkinfo " + folder.L("go.lnk") + " 2>&1");
  EXPECT_NE(info.find("notes.txt"), std::string::npos) << info;
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"go.lnk"});
}

// A shortcut item is saved as every file item is: through a final symbolic link into the file
// it names, keeping that file's mode, a new one getting a file item's mode; no scratch file is
// left beside it, and what a save killed on the way left there goes with the next save of that
// file (the name says whose it is, and no live writer keeps it).
TEST(StegoFiles, ASavedShortcutReplacesItsFileAsFileItemsDo) {
  ScratchFolder folder;
  const std::string target = "C:\\docs\\notes.txt";
  auto save = [&](const std::string& name) {
    return kqStego_SaveDecodeData(STEGO_ITEM_SHORTCUT, folder.S(name).c_str(), DWORD(target.size()),
                                  target.data());
  };
  folder.Write("target.lnk", "old");
  ASSERT_EQ(chmod(folder.L("target.lnk").c_str(), 0640), 0);
  ASSERT_EQ(symlink("target.lnk", folder.L("link.lnk").c_str()), 0);
  ASSERT_EQ(save("link.lnk"), 1);
  struct stat st {};
  ASSERT_EQ(lstat(folder.L("link.lnk").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(folder.L("target.lnk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.Read("target.lnk").substr(0, 4), std::string("L\0\0\0", 4));

  folder.Write(".new.lnk.999999999-1.tmp~", "a save killed on the way");
  ASSERT_EQ(save("new.lnk"), 1);
  ASSERT_EQ(kqStego_SaveDecodeData(0, folder.S("item.bin").c_str(), 2, "hi"), 1);
  struct stat item {};
  ASSERT_EQ(stat(folder.L("new.lnk").c_str(), &st), 0);
  ASSERT_EQ(stat(folder.L("item.bin").c_str(), &item), 0);
  EXPECT_EQ(st.st_mode & 07777, item.st_mode & 07777);
  EXPECT_EQ(PfRemoveStaleTemporaries(folder.S("").c_str(), nullptr), 0u);  // gone already
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"item.bin", "link.lnk", "new.lnk", "target.lnk"}));
}

TEST(StegoFiles, CarrierPicturesWriteAndReadBack) {
  ScratchFolder folder;
  dibtest::Dib d(40, 30, 24);
  dibtest::PaintRamps(d);
  stegotest::List items({{6, STEGO_ITEM_TEXT, "t.txt", "c", "hidden", ""}});
  const std::string payload = stegotest::Stream(&items.h);
  int method = 13;
  ASSERT_EQ(kqStego_Embed(&d.header, &d.bits, payload.data(), DWORD(payload.size()), 1, 2, "pw", 2,
                          &method, 1),
            1);
  for (const char* name : {"c.png", "c.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.S(name);
    ASSERT_GT(kqStego_WriteFile(nullptr, path.c_str(), 0, d.header, d.bits, nullptr), 0);
    BITMAPINFOHEADER* header = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(kqStego_ReadFile(nullptr, path.c_str(), 0, 0, 0, &header, &bits), 1);
    EXPECT_EQ(Pixels(header, bits), Pixels(d.header, d.bits));
    stegotest::List back;
    EXPECT_EQ(kqStego_GetFileHeaderFromDIB(header, (BYTE*)bits, 2, "pw", &back.h), 1);
    EXPECT_EQ(back.Items(), items.Items());
    DIB_Free(header, (BYTE*)bits);
    // Pillow decodes the same pixels (bottom-up BGR rows of the picture).
    const std::string script =
        "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB');"
        "w, h = im.size; px = im.load();"
        "sys.stdout.buffer.write(bytes(c for y in range(h - 1, -1, -1) for x in range(w)"
        " for c in reversed(px[x, y])))";
    const std::string pillow =
        Output("/usr/bin/python3 -c \"" + script + "\" " + folder.L(name) + " 2>/dev/null");
    if (!pillow.empty()) {
      EXPECT_EQ(pillow, Pixels(d.header, d.bits));
    }
  }
  const std::string check = Output("pngcheck " + folder.L("c.png") + " 2>&1");
  EXPECT_EQ(check.rfind("OK:", 0), 0u) << check;
  BITMAPINFOHEADER* header = (BITMAPINFOHEADER*)1;
  void* bits = (void*)1;
  EXPECT_LT(kqStego_ReadFile(nullptr, folder.S("none.png").c_str(), 0, 0, 0, &header, &bits), 1);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(bits, nullptr);
}

// A carrier picture saved through a symbolic link is written into the file the link names,
// which keeps its mode; the link stays a link. A dangling link is replaced by the picture.
TEST(StegoFiles, CarrierPicturesAreWrittenThroughLinks) {
  ScratchFolder folder;
  dibtest::Dib d(8, 6, 24);
  dibtest::PaintRamps(d);
  folder.Write("target.bmp", "old");
  ASSERT_EQ(chmod(folder.L("target.bmp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("target.bmp", folder.L("link.bmp").c_str()), 0);
  ASSERT_GT(kqStego_WriteFile(nullptr, folder.S("link.bmp").c_str(), 0, d.header, d.bits, nullptr),
            0);
  struct stat st {};
  ASSERT_EQ(lstat(folder.L("link.bmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(folder.L("target.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  BITMAPINFOHEADER* header = nullptr;
  void* bits = nullptr;
  ASSERT_EQ(kqStego_ReadFile(nullptr, folder.S("target.bmp").c_str(), 0, 0, 0, &header, &bits), 1);
  EXPECT_EQ(Pixels(header, bits), Pixels(d.header, d.bits));
  DIB_Free(header, (BYTE*)bits);

  ASSERT_EQ(symlink("missing.bmp", folder.L("dangling.bmp").c_str()), 0);
  ASSERT_GT(
      kqStego_WriteFile(nullptr, folder.S("dangling.bmp").c_str(), 0, d.header, d.bits, nullptr),
      0);
  ASSERT_EQ(lstat(folder.L("dangling.bmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"dangling.bmp", "link.bmp", "target.bmp"}));
}

TEST(StegoFiles, SaveTypeListsByKind) {
  int all[30], noJpeg[30], jpegOnly[30];
  const int n = kqStego_GetSaveImageTypeList(0, nullptr, 24, STEGO_SAVETYPES_ALL, 30, all);
  const int m = kqStego_GetSaveImageTypeList(0, nullptr, 24, STEGO_SAVETYPES_NOJPEG, 30, noJpeg);
  const int j =
      kqStego_GetSaveImageTypeList(0, nullptr, 24, STEGO_SAVETYPES_JPEGONLY, 30, jpegOnly);
  ASSERT_GT(n, 1);
  const std::vector<int> full(all, all + n);
  std::vector<int> without = full;
  std::erase(without, IMGTYPE_JPEG);
  EXPECT_EQ(std::vector<int>(noJpeg, noJpeg + m), without);
  EXPECT_EQ(j, 1);
  EXPECT_EQ(jpegOnly[0], IMGTYPE_JPEG);
  EXPECT_EQ(kqStego_GetSaveImageTypeList(0, nullptr, 24, 3, 30, all), 0);
}

TEST(StegoFiles, ItemFilesHoldTheStreamByteForByte) {
  ScratchFolder folder;
  stegotest::List list({{6, STEGO_ITEM_TEXT, "t.txt", "c", "some text", "u"}});
  const std::string stream = stegotest::Stream(&list.h);
  ASSERT_EQ(StegoWriteItemFile(folder.S("x.emb").c_str(), DWORD(stream.size()), stream.data()), 1);
  EXPECT_EQ(folder.Read("x.emb"), stream);
  BYTE* bytes = nullptr;
  DWORD length = 0;
  ASSERT_EQ(StegoReadItemFile(folder.S("x.emb").c_str(), &bytes, &length), 1);
  EXPECT_EQ(std::string((const char*)bytes, length), stream);
  kqFree(bytes);
  EXPECT_EQ(StegoReadItemFile(folder.S("no.emb").c_str(), &bytes, &length), -1);

  stegotest::List empty;
  const std::string none = stegotest::Stream(&empty.h);
  ASSERT_EQ(StegoWriteItemFile(folder.S("e.emb").c_str(), DWORD(none.size()), none.data()), 1);
  EXPECT_EQ(folder.Read("e.emb"), std::string(8, '\0'));
}

// Each writer over an existing file with a file-size limit it passes.
PF_CHILD(stego_write_over_limit) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing
  rlimit limit{20000, 20000};
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::string big(50000, 'b');
  const std::string& path = args[1];
  if (args[0] == "data")
    return kqStego_SaveDecodeData(0, path.c_str(), DWORD(big.size()), big.data()) == -1 ? 0 : 2;
  if (args[0] == "emb")
    return StegoWriteItemFile(path.c_str(), DWORD(big.size()), big.data()) == -1 ? 0 : 2;
  dibtest::Dib d(200, 200, 24);
  dibtest::PaintRamps(d);
  SetLastError(ERROR_SUCCESS);
  if (kqStego_WriteFile(nullptr, path.c_str(), IMGTYPE_BITMAP, d.header, d.bits, nullptr) != -1)
    return 2;
  return GetLastError() != ERROR_SUCCESS ? 0 : 3;  // the failure says why
}

TEST(StegoFiles, AFailedWriteLeavesTheOldFile) {
  for (const char* writer : {"data", "emb", "picture"}) {
    SCOPED_TRACE(writer);
    ScratchFolder folder;
    const std::string old(5000, 'k');
    folder.Write("old.bmp", old);
    EXPECT_EQ(
        pftest::ChildProcess::Start("stego_write_over_limit", {writer, folder.S("old.bmp")}).Wait(),
        0);
    EXPECT_EQ(folder.Read("old.bmp"), old);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.bmp"});  // no new file left behind
  }
}

// A file marked read-only (no write bits, also for root) is refused by each writer as the
// platform's own delete and move refuse it, and stays as it was.
TEST(StegoFiles, ReadOnlyFilesAreRefused) {
  ScratchFolder folder;
  const std::string old(5000, 'k');
  folder.Write("old.bmp", old);
  ASSERT_EQ(chmod(folder.L("old.bmp").c_str(), 0444), 0);
  const std::string path = folder.S("old.bmp");
  dibtest::Dib d(8, 6, 24);
  dibtest::PaintRamps(d);
  const std::string bytes(100, 'n');
  const struct {
    const char* name;
    std::function<int()> write;
  } writers[] = {
      {"data", [&] { return kqStego_SaveDecodeData(0, path.c_str(), 100, bytes.data()); }},
      {"emb", [&] { return StegoWriteItemFile(path.c_str(), 100, bytes.data()); }},
      {"picture",
       [&] {
         return kqStego_WriteFile(nullptr, path.c_str(), IMGTYPE_BITMAP, d.header, d.bits, nullptr);
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(w.write(), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(folder.Read("old.bmp"), old);
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.bmp"});
  chmod(folder.L("old.bmp").c_str(), 0644);
}

}  // namespace stego_files_test
