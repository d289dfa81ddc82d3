// hidecom through the script host only (CoCreateInstance, GetIDsOfNames, Invoke): the round
// trip of items through pictures and item files checked by Pillow and the stream's Python
// reader, the dispatch codes, the hostile scripts of the mended faults, registration and
// unloading, aggregation.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <commdlg.h>

#include <atomic>

#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "dispscript.h"
#include "platform/typelib.h"
#include "pixhide.h"
#include "python_oracle.h"

namespace hidecom_test {  // one unity batch may hold several test files

namespace {

const CLSID kStegano = {
    0x6A1D0C52, 0x93E7, 0x4B18, {0x8C, 0x2F, 0x5D, 0x7E, 0x01, 0xA9, 0x4B, 0x36}};

std::string Suite(const std::string& linuxPath) {
  char path[MAX_PATH];
  return PfFromLinuxPath(linuxPath.c_str(), path, sizeof path) ? path : "";
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

HRESULT CallServer(const char* function) {
  HMODULE module = LoadLibraryA("hidecom");
  if (module == nullptr) return E_FAIL;
  auto call = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, function));
  const HRESULT hr = call != nullptr ? call() : E_FAIL;
  FreeLibrary(module);
  return hr;
}

class Hidecom : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
    dir_ = pftest::TestDataFolder() + "/hidecom";
    system(("mkdir -p '" + dir_ + "'").c_str());
    // A 160 x 120 24-bit picture with texture, and a data file.
    const std::string make =
        "/usr/bin/python3 -c \"from PIL import Image; import random; random.seed(7); "
        "im = Image.new('RGB', (160, 120)); "
        "im.putdata([(x * 3 % 256, (y * 5 + random.randrange(40)) % 256, (x ^ y) % 256) "
        "for y in range(120) for x in range(160)]); im.save('" +
        dir_ + "/in.bmp')\"";
    ASSERT_EQ(system(make.c_str()), 0) << "python3 with Pillow is needed";
    Spit(dir_ + "/data.bin", std::string("\x00\x01\x02binary\xff", 10) + std::string(3000, 'z'));
    Spit(dir_ + "/text.txt", "hello text");
  }
  static void TearDownTestSuite() { CoUninitialize(); }

  // The script with %D (the folder, suite form) and %L (the folder, Linux form) filled in.
  std::string Run(dispscript::Host& host, std::string script) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"%D", Suite(dir_)}, {"%L", dir_}}) {
      for (size_t at; (at = script.find(key)) != std::string::npos;) script.replace(at, 2, value);
    }
    return host.Run(script);
  }

  static std::string dir_;
};
std::string Hidecom::dir_;

TEST_F(Hidecom, ItemsTravelThroughPicturesAndItemFiles) {
  dispscript::Host host;
  ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
ok = s.readimagefile("%D\in.bmp")
assert ok == -1
c = s.EMBEDCONTENTS
i = c.additem(1, "hello text", "a comment", "note.txt")
assert i == 0
i = c.AddItem(0, "%D\data.bin")
assert i == 1
ok = s.embed(0, 0)
assert ok == -1
ok = s.WriteImageFile("%D\out.png")
assert ok == -1
t = create "hidecom.Stegano"
ok = t.ReadImageFile("%D\out.png")
assert ok == -1
e = t.isembeded
assert e == 1
ok = t.Extract()
assert ok == -1
x = t.ExtractContents
n = x.ItemCount
assert ok == -1
assert n == 2
assert n == 2
d = x.ItemData(0)
assert d == file "%L/text.txt"
d = x.itemdata(1)
assert d == file "%L/data.bin"
f = x.ItemFilename(0)
assert f == "note.txt"
f = x.ItemComment(0)
assert f == "a comment"
k = x.ItemCompression(0)
assert k == 6
bits = t.BitmapBits
save bits "%L/bits.bin"
stream = x.FormatContents
save stream "%L/stream.bin"
ok = x.WriteEMBFile("%D\items.emb")
assert ok == -1
assert file "%L/items.emb" == stream
y = create "hidecom.SteganoContents"
ok = y.ReadEMBFile("%D\items.emb")
assert ok == -1
again = y.FormatContents
assert again == stream
raw = s.ReadEMBFile("%D\items.emb")
assert raw == stream
ok = s.WriteEMBFile("%D\copy.emb", raw)
assert file "%L/copy.emb" == stream
)"),
            "");
  // Pillow decodes the written PNG to the object's bits (bottom-up BGR rows, 4-byte aligned).
  std::vector<std::optional<std::string>> answers;
  ASSERT_TRUE(
      suitetest::PythonTable("from PIL import Image\n"
                             "def answer(path):\n"
                             "  im = Image.open(path.decode()).convert('RGB'); w, h = im.size\n"
                             "  raw = im.tobytes('raw', 'BGR'); pad = (-3 * w) % 4\n"
                             "  return b''.join(raw[3 * w * y:3 * w * (y + 1)] + bytes(pad) for y "
                             "in reversed(range(h)))\n",
                             {dir_ + "/out.png"}, &answers));
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(*answers[0], Slurp(dir_ + "/bits.bin"));
  // The stream's independent reader sees both items.
  ASSERT_TRUE(suitetest::PythonTable("exec(open('" SUPPORT_DIR "/stego_formats.py').read())",
                                     {"P" + Slurp(dir_ + "/stream.bin")}, &answers));
  ASSERT_TRUE(answers[0].has_value());
  std::istringstream lines(*answers[0]);
  int level, type;
  std::string name, comment, data, user;
  lines >> level >> type >> name >> comment >> data >> user;
  EXPECT_EQ(type, 10000);
  EXPECT_EQ(data, "68656c6c6f2074657874");  // "hello text"
  lines >> level >> type >> name >> comment >> data >> user;
  EXPECT_EQ(type, 0);
  EXPECT_EQ(name, "646174612e62696e");  // "data.bin"
}

TEST_F(Hidecom, DispatchCodesAndDefaults) {
  dispscript::Host host;
  ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\in.bmp")
s.Embed()
assert hr == -2147352561
s.NoSuchMember(1)
assert hr == -2147352570
n = s.MaxEmbedSize(0, 0, 0, 5)
assert hr == -2147352562
n = s.MaxEmbedSize("1", "3", 0)
assert hr == 0
m = s.MaxEmbedSize(1, 3, 0)
assert n == m
n = s.MaxEmbedSize(4, 4, 0)
assert n == -1
assert hr == 1
c = s.EmbedContents
i = c.AddItem(1, "x")
ok = s.Embed(1, 2)
assert ok == -1
e = s.IsEmbeded
assert e == 1
info = s.BitmapInfo
save info "%L/info.bin"
bits = s.BitmapBits
save bits "%L/embedded.bin"
k = c.ItemCompression(0)
assert k == 6
i = c.AddItem(3, "x")
assert i == -1
assert hr == 1
ok = c.DeleteItem(-1)
assert ok == 0
assert hr == 0
)"),
            "");
  // Embed with Algo and MapBitsCount alone: IDEA (cipher 1), no password, three LSB planes.
  const std::string info = Slurp(dir_ + "/info.bin"), bits = Slurp(dir_ + "/embedded.bin");
  ASSERT_GE(info.size(), 40u);
  StegoInfo stego{};
  ASSERT_EQ(DIB_IsHidedStegoEx(reinterpret_cast<const BITMAPINFOHEADER*>(info.data()),
                               reinterpret_cast<const BYTE*>(bits.data()), nullptr, &stego) &
                1,
            1);
  EXPECT_EQ(stego.cipher, 1);
  EXPECT_EQ(stego.passwordMode, 0);
  EXPECT_EQ(stego.method, 12);
}

TEST_F(Hidecom, HostileScriptsAreRefused) {
  dispscript::Host host;
  // 40 bytes of an 8-bit header: 1,064 bytes back, the table zero-filled.
  host.SetText("pw", "pass\xF0\x9F\x98\x80");  // U+1F600 has no Shift-JIS form
  std::string header(40, '\0');
  const int32_t fields[] = {40, 16, 16};
  memcpy(header.data(), fields, sizeof fields);
  header[12] = 1;  // planes
  header[14] = 8;  // bits
  Spit(dir_ + "/header8.bin", header);
  Spit(dir_ + "/short.bin", std::string(10, '\x55'));
  ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
s.BitmapInfo := file "%L/header8.bin"
assert hr == 0
info = s.BitmapInfo
save info "%L/header8.out"
s.BitmapBits := file "%L/short.bin"
assert hr == 0
ok = s.Embed(0, 0)
assert ok == 0
e = s.IsEmbeded
assert e == 0
ok = s.WriteImageFile("%D\never.bmp")
assert ok == 0
ok = s.Extract("", file "%L/header8.bin", file "%L/short.bin")
assert ok == 0
assert hr == 1
t = create "hidecom.Stegano"
ok = t.ReadImageFile("%D\in.bmp")
ok = t.Embed(0, 0, pw)
assert ok == 0
assert hr == 1
c = t.EmbedContents
i = c.AddItem(1, "payload", "", "..\..\x")
n = c.ItemFilename(0)
ok = c.SaveItem(0, "%D\\")
assert ok == -1
ok = t.IE_ReadImageFromCache("file://elsewhere/pics/in.bmp")
assert hr == 1
ok = t.IE_ReadImageFromCache("file:///%D\in.bmp")
assert ok == -1
)"),
            "");
  const std::string back = Slurp(dir_ + "/header8.out");
  ASSERT_EQ(back.size(), 1064u);
  EXPECT_EQ(back.substr(0, 40), header);
  EXPECT_EQ(back.substr(40), std::string(1024, '\0'));
  EXPECT_NE(access((dir_ + "/never.bmp").c_str(), F_OK), 0);
  // The item named "..\..\x" was saved inside the folder under a bare name.
  const VARIANT& name = host.Var("n");
  ASSERT_EQ(name.vt, VT_BSTR);
  std::string bare;
  for (UINT i = 0; i < SysStringLen(name.bstrVal); ++i) bare += static_cast<char>(name.bstrVal[i]);
  EXPECT_EQ(bare.find_first_of("/\\"), std::string::npos) << bare;
  EXPECT_EQ(Slurp(dir_ + "/" + bare), "payload");
}

// The list members' edge cases. (The container's extraction name of a text item always ends in
// ".txt", whatever name the item stores.) The names follow every change of the list.
TEST_F(Hidecom, ContentsEdgeCases) {
  dispscript::Host host;
  Spit(dir_ + "/empty8.bin", std::string(8, '\0'));
  ASSERT_EQ(Run(host, R"(
c = create "hidecom.SteganoContents"
f = c.FormatContents
assert f == file "%L/empty8.bin"
a = c.GetFormatContents(4)
assert hr == 0
assert a == empty
i = c.AddItem(0, "%D\data.bin", "", "photo.jpg")
i = c.AddItem(1, "text", "", "memo.txt")
c.ItemFilename(0) := "C:\some\folder\report.doc"
n = c.ItemFilename(0)
assert n == "report.jpg"
c.ItemFilename(1) := "report.doc"
n = c.ItemFilename(1)
assert n == "report.txt"
c.ItemFilename(0) := "REPORT.JPG"
n = c.ItemFilename(0)
assert n == "report.jpg"
a = c.GetFormatContents(20)
assert a == file "%L/empty8.bin"
t = c.ItemType(1)
assert t == 1
t = c.ItemType(2)
assert hr == 1
ok = c.AddFormatContents(file "%L/empty8.bin")
assert ok == -1
n = c.ItemCount
assert n == 2
c.ItemUserData(1) := file "%L/empty8.bin"
u = c.ItemUserData(1)
assert u == file "%L/empty8.bin"
c.ItemComment(1) := "note"
k = c.ItemComment(1)
assert k == "note"
ok = c.DeleteItem(0)
assert ok == -1
n = c.ItemCount
assert n == 1
ok = c.ResetContents()
n = c.ItemCount
assert n == 0
i = c.AddItem(1, "a", "", "memo")
i = c.AddItem(1, "b", "", "memo")
n = c.ItemFilename(1)
assert n == "memo_1.txt"
ok = c.DeleteItem(0)
n = c.ItemFilename(0)
assert n == "memo.txt"
i = c.AddItem(1, "c", "", "memo")
n = c.ItemFilename(1)
assert n == "memo_1.txt"
c.ItemFilename(0) := "other"
n = c.ItemFilename(0)
assert n == "other.txt"
n = c.ItemFilename(1)
assert n == "memo.txt"
)"),
            "");
}

TEST_F(Hidecom, LossyFilesHoldWhatFitsAndDecodeEverywhere) {
  dispscript::Host host;
  ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\in.bmp")
cap = s.MaxEmbedSizeAsLossyImageFile(0, 0, 0)
assert hr == 0
same = s.MaxEmbedSizeAsLossyImageFile(2, 0, 0)
assert same == cap
ok = s.EmbedLossyImageFile("%D\out.bmp", 0, 0)
assert ok == 0
assert hr == 0
)"),
            "");
  const LONG capacity = host.Var("cap").lVal;
  ASSERT_GT(capacity, 200);
  // Text items of a third of the capacity each, stored uncompressed: two fit, a third is cut.
  const std::string third(static_cast<size_t>(capacity / 3), 'q');
  Spit(dir_ + "/third.txt", third);
  host.SetText("big", third);
  ASSERT_EQ(Run(host, R"(
c = s.EmbedContents
i = c.AddItem(1, big)
c.ItemCompression(0) := 0
i = c.AddItem(1, big)
c.ItemCompression(1) := 0
ok = s.EmbedLossyImageFile("%D\two.jpg", 0, 0)
assert ok == -1
i = c.AddItem(1, big)
c.ItemCompression(2) := 0
ok = s.EmbedLossyImageFile("%D\three.jpg", 0, 0)
assert ok == -1
t = create "hidecom.Stegano"
ok = t.ReadImageFile("%D\two.jpg")
assert ok == -1
ok = t.Extract()
assert ok == -1
x = t.ExtractContents
n = x.ItemCount
assert ok == -1
assert n == 2
assert n == 2
d = x.ItemData(1)
assert d == file "%L/third.txt"
ok = t.ReadImageFile("%D\three.jpg")
ok = t.Extract()
assert ok == -1
n = x.ItemCount
assert ok == -1
assert n == 2
assert n == 2
)"),
            "");
  // djpeg and Pillow decode the files.
  EXPECT_EQ(system(("djpeg '" + dir_ + "/three.jpg' > /dev/null").c_str()), 0);
  EXPECT_EQ(system(("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + dir_ +
                    "/three.jpg').load()\"")
                       .c_str()),
            0);
}

// A cipher outside StgSecurity is refused with E_INVALIDARG by the members that embed, and
// nothing is written; the three ciphers of StgSecurity embed.
TEST_F(Hidecom, CiphersOutsideStgSecurityAreRefused) {
  dispscript::Host host;
  ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\in.bmp")
assert ok == -1
c = s.EmbedContents
i = c.AddItem(1, "secret text", "", "memo.txt")
assert i == 0
)"),
            "");
  const struct {
    int security;
    bool accepted;
  } cases[] = {{77, false}, {-5, false}, {3, false}, {0, true}, {1, true}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.security);
    const std::string value = std::to_string(c.security);
    const std::string hr = c.accepted ? "0" : "-2147024809";  // S_OK or E_INVALIDARG
    const std::string result = c.accepted ? "-1" : "empty";
    const std::string jpeg = "%D\\sec" + value + ".jpg";
    EXPECT_EQ(Run(host, "ok = s.Embed(0, 0, \"pw\", " + value + ")\nassert hr == " + hr +
                            "\nassert ok == " + result + "\nok = s.EmbedLossyImageFile(\"" + jpeg +
                            "\", 0, 0, \"pw\", " + value + ")\nassert hr == " + hr +
                            "\nassert ok == " + result + "\n"),
              "");
    EXPECT_EQ(access((dir_ + "/sec" + value + ".jpg").c_str(), F_OK) == 0, c.accepted);
  }
}

// A failed lossy embedding leaves the file it was to replace as it was: a child whose files
// may not grow past 100 bytes cannot write the picture.
TEST_F(Hidecom, FailedLossyEmbeddingKeepsTheOldFile) {
  Spit(dir_ + "/keep.jpg", "the user's old bytes");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    dispscript::Host host;
    const std::string result = Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\in.bmp")
c = s.EmbedContents
i = c.AddItem(1, "text")
ok = s.EmbedLossyImageFile("%D\keep.jpg", 0, 0)
assert ok == 0
)");
    _exit(result.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Slurp(dir_ + "/keep.jpg"), "the user's old bytes");
}

// A JPEG file carries hidden data only in its own container: a stream written by Embed goes
// there when it fits (read back whole; the file decodes with djpeg); one that fits the picture's
// pixels but not the container fails the write, which writes nothing; the hidden data of a picture
// read from a file, whose password the server does not know, is not dropped by a JPEG write either.
// Other types keep the pixels as they are.
TEST_F(Hidecom, JpegWritesKeepTheHiddenDataOrFail) {
  // A 640 x 480 cover of noise as JPEG: its pixels hold about 680 KB, its container about
  // 18 KB.
  ASSERT_EQ(system(("/usr/bin/python3 -c \"from PIL import Image; import random; "
                    "random.seed(3); im = Image.new('RGB', (640, 480)); "
                    "im.putdata([(random.randrange(256), random.randrange(256), "
                    "random.randrange(256)) for i in range(640 * 480)]); im.save('" +
                    dir_ + "/cover.jpg', quality=90)\"")
                       .c_str()),
            0);
  std::string random(300 * 1024, '\0');
  unsigned x = 1;
  for (char& c : random) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 16);
  }
  Spit(dir_ + "/r300k.bin", random);
  Spit(dir_ + "/r1k.bin", random.substr(0, 1000));
  const struct {
    const char* item;
    const char* target;
    const char* written;  // the write's answer
    bool carried;         // the file read back holds the item
  } cases[] = {
      {"r1k.bin", "small.jpg", "-1", true},
      {"r300k.bin", "large.jpg", "0", false},
      {"r300k.bin", "large.png", "-1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string old = "the user's old bytes";
    Spit(dir_ + "/" + c.target, old);
    dispscript::Host host;
    std::string script = R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\cover.jpg")
assert ok == -1
c = s.EmbedContents
i = c.AddItem(0, "%D\ITEM")
assert i == 0
ok = s.Embed(0, 0, "pw")
assert ok == -1
e = s.IsEmbeded
assert e == 3
ok = s.WriteImageFile("%D\TARGET")
assert hr == 0
assert ok == WRITTEN
)";
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"ITEM", c.item},
                                     {"TARGET", c.target},
                                     {"WRITTEN", c.written}})
      script.replace(script.find(key), key.size(), value);
    ASSERT_EQ(Run(host, script), "");
    if (!c.carried) {
      EXPECT_EQ(Slurp(dir_ + "/" + c.target), old);
      continue;
    }
    std::string check = R"(
t = create "hidecom.Stegano"
ok = t.ReadImageFile("%D\TARGET")
assert ok == -1
e = t.IsEmbeded
assert e == 3
ok = t.Extract("pw")
assert ok == -1
x = t.ExtractContents
d = x.ItemData(0)
assert d == file "%L/ITEM"
)";
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"TARGET", c.target}, {"ITEM", c.item}})
      check.replace(check.find(key), key.size(), value);
    EXPECT_EQ(Run(host, check), "");
    if (std::string(c.target).find(".jpg") != std::string::npos) {
      EXPECT_EQ(system(("djpeg '" + dir_ + "/" + c.target + "' > /dev/null").c_str()), 0);
    }
  }
  // The picture read back from the PNG holds the stream; its JPEG write cannot carry it.
  dispscript::Host host;
  Spit(dir_ + "/again.jpg", "the user's old bytes");
  EXPECT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\large.png")
assert ok == -1
e = s.IsEmbeded
assert e == 3
ok = s.WriteImageFile("%D\again.jpg")
assert hr == 0
assert ok == 0
ok = s.WriteImageFile("%D\again.bmp")
assert ok == -1
)"),
            "");
  EXPECT_EQ(Slurp(dir_ + "/again.jpg"), "the user's old bytes");
}

// A write refused because another program holds the file (open without delete sharing) answers
// False with the sharing violation as the last error, for a JPEG as for a PNG, whichever way
// the picture is written (its pixels, the hidden data carried in a JPEG's container, a lossy
// embedding), and leaves the file as it was.
TEST_F(Hidecom, WritesToAHeldFileTellTheSharingViolation) {
  ASSERT_EQ(system(("/usr/bin/python3 -c \"from PIL import Image; "
                    "Image.open('" +
                    dir_ + "/in.bmp').save('" + dir_ + "/in.jpg', quality=90)\"")
                       .c_str()),
            0);
  const struct {
    const char* picture;  // read, then embedded into when `embedded`
    bool embedded;
    const char* write;  // the member call, TARGET the file
  } cases[] = {
      {"in.bmp", false, "s.WriteImageFile(\"%D\\TARGET\")"},
      {"in.jpg", true, "s.WriteImageFile(\"%D\\TARGET\")"},
      {"in.bmp", false, "s.EmbedLossyImageFile(\"%D\\TARGET\", 0, 0)"},
  };
  for (const auto& c : cases)
    for (const char* target : {"held.jpg", "held.png"}) {
      SCOPED_TRACE(std::string(c.write) + " " + c.picture + " to " + target);
      if (std::string(c.write).find("Lossy") != std::string::npos &&
          std::string(target).find(".png") != std::string::npos)
        continue;  // a lossy embedding writes JPEG files only
      const std::string old = "the user's old bytes";
      Spit(dir_ + "/" + target, old);
      const HANDLE held = CreateFileA((Suite(dir_) + "\\" + target).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      std::string script =
          std::string("s = create \"hidecom.Stegano\"\nok = s.ReadImageFile(\"%D\\") + c.picture +
          "\")\nassert ok == -1\n";
      if (c.embedded)
        script +=
            "c = s.EmbedContents\ni = c.AddItem(1, \"a short note\")\nassert i == 0\n"
            "ok = s.Embed(0, 0, \"pw\")\nassert ok == -1\n";
      std::string write = c.write;
      write.replace(write.find("TARGET"), 6, target);
      script += "ok = " + write + "\nassert hr == 0\nassert ok == 0\nassert lasterror == 32\n";
      dispscript::Host host;
      EXPECT_EQ(Run(host, script), "");
      CloseHandle(held);
      EXPECT_EQ(Slurp(dir_ + "/" + target), old);
    }
}

// Answers the save dialog with `name` and any box after it with Yes (else OK).
struct SaveDialogHook {
  std::string name;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    if (kind == PF_MODAL_COMMONDIALOG) {
      SetDlgItemTextA(window, edt1, static_cast<SaveDialogHook*>(self)->name.c_str());
      SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
      return;
    }
    SendDlgItemMessageA(window, GetDlgItem(window, IDYES) ? IDYES : IDOK, BM_CLICK, 0, 0);
  }
};

// A save through the dialog that cannot be written leaves the chosen file as it was and still
// answers its name: a child whose files may not grow past 100 bytes.
TEST_F(Hidecom, FailedSaveThroughTheDialogKeepsTheOldFile) {
  const std::string script = R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\in.bmp")
assert ok == -1
name = s.SaveImageFileUI(0, "")
assert name == "%D\keep.png"
)";
  SaveDialogHook hook{Suite(dir_ + "/keep.png")};
  Spit(dir_ + "/keep.png", "the user's old bytes");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    PfSetModalHook(&SaveDialogHook::Call, &hook);
    dispscript::Host host;
    const std::string result = Run(host, script);
    if (!result.empty()) fprintf(stderr, "%s\n", result.c_str());
    _exit(result.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Slurp(dir_ + "/keep.png"), "the user's old bytes");
  // Without the limit the same answer replaces the file with the picture.
  PfSetModalHook(&SaveDialogHook::Call, &hook);
  dispscript::Host host;
  EXPECT_EQ(Run(host, script), "");
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(Slurp(dir_ + "/keep.png").substr(0, 4), "\x89PNG");
}

// The open dialog answered with a picture reads it and answers its name; cancelled, nothing.
// The extract dialog answered with its save action writes the embedded items.
TEST_F(Hidecom, OpenAndExtractThroughTheDialogs) {
  const std::string marked = R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\in.bmp")
c = s.EmbedContents
i = c.AddItem(1, "first item", "", "one.txt")
i = c.AddItem(1, "second item", "", "two.txt")
ok = s.Embed(0, 0)
assert ok == -1
ok = s.WriteImageFile("%D\marked.bmp")
assert ok == -1
)";
  dispscript::Host host;
  ASSERT_EQ(Run(host, marked), "");
  system(("rm -rf '" + dir_ + "/saved' && mkdir '" + dir_ + "/saved'").c_str());
  struct Answers {
    std::string open;
    std::string folder;
    static void CALLBACK Call(HWND window, int kind, void* self) {
      auto* a = static_cast<Answers*>(self);
      if (kind == PF_MODAL_COMMONDIALOG) {
        SetDlgItemTextA(window, edt1, a->open.c_str());
        SendDlgItemMessageA(window, a->open.empty() ? IDCANCEL : IDOK, BM_CLICK, 0, 0);
      } else if (GetDlgItem(window, 270) != nullptr) {
        SendDlgItemMessageA(window, 271, BM_CLICK, 0, 0);  // save
        SetDlgItemTextA(window, 280, a->folder.c_str());
        SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
      } else {
        SendDlgItemMessageA(window, GetDlgItem(window, IDYES) ? IDYES : IDOK, BM_CLICK, 0, 0);
      }
    }
  } answers{"", Suite(dir_ + "/saved")};
  PfSetModalHook(&Answers::Call, &answers);
  EXPECT_EQ(Run(host, R"(
t = create "hidecom.Stegano"
name = t.OpenImageFileUI(0, "")
assert name == ""
)"),
            "");
  answers.open = Suite(dir_ + "/marked.bmp");
  EXPECT_EQ(Run(host, R"(
name = t.OpenImageFileUI(0, "")
assert name == "%D\marked.bmp"
e = t.IsEmbeded
assert e == 1
ok = t.ExtractUI(0, "")
x = t.ExtractContents
n = x.ItemCount
assert ok == -1
assert n == 2
)"),
            "");
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(Slurp(dir_ + "/saved/one.txt"), "first item");
  EXPECT_EQ(Slurp(dir_ + "/saved/two.txt"), "second item");
}

// An outer object that aggregates Stegano: the inner object's interfaces count on the outer.
class Outer : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
  ULONG STDMETHODCALLTYPE Release() override { return --count; }
  std::atomic<ULONG> count{1};
  IUnknown* inner = nullptr;
};

// A script reaches the enumerations from an object: its type information names the library,
// whose enumerations hold every constant by name (stgCompress and stgEmbed with their
// enumerations' letters), and the interfaces come first.
TEST_F(Hidecom, TheLibraryHoldsTheSixEnumerations) {
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(CoCreateInstance(kStegano, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&dispatch)),
            S_OK);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
  ITypeLib* lib = nullptr;
  UINT index = 99;
  ASSERT_EQ(info->GetContainingTypeLib(&lib, &index), S_OK);
  EXPECT_EQ(index, 0u);
  info->Release();
  dispatch->Release();
  auto text = [](BSTR b) {
    char out[200] = {};
    WideCharToMultiByte(CP_ACP, 0, b, static_cast<int>(SysStringLen(b)), out, sizeof out - 1,
                        nullptr, nullptr);
    SysFreeString(b);
    return std::string(out);
  };
  // Each type as "name:" and its constants as " name=value(help)".
  std::string all;
  ASSERT_EQ(lib->GetTypeInfoCount(), 10u);
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    BSTR name = nullptr;
    ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr), S_OK);
    all += text(name) + ":";
    TYPEKIND kind;
    ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    if (kind != TKIND_ENUM) continue;
    ITypeInfo* e = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(i, &e), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(e->GetTypeAttr(&attr), S_OK);
    for (UINT k = 0; k < attr->cVars; ++k) {
      VARDESC* var = nullptr;
      ASSERT_EQ(e->GetVarDesc(k, &var), S_OK);
      BSTR help = nullptr;
      ASSERT_EQ(e->GetDocumentation(var->memid, &name, &help, nullptr, nullptr), S_OK);
      all +=
          " " + text(name) + "=" + std::to_string(var->lpvarValue->lVal) + "(" + text(help) + ")";
      e->ReleaseVarDesc(var);
    }
    e->ReleaseTypeAttr(attr);
    e->Release();
  }
  lib->Release();
  EXPECT_EQ(
      all,
      "IStegano:ISteganoContents:"
      "StgContentsType: stgFile=0(ﾌｧｲﾙ) stgText=1(ﾃｷｽﾄ) stgShortcut=2(ｼｮｰﾄｶｯﾄ)"
      "StgCompress: stgCompressNone=0(無圧縮) stgCompressSpeedy=1(圧縮(速度優先)) "
      "StgCompress=6(圧縮(ﾃﾞﾌｫﾙﾄ)) stgCompressEffecient=9(圧縮(効率優先))"
      "StgAlgorithm: stgRgbAuto=0(RGBｶﾗｰ自動(24ﾋﾞｯﾄ)) stgRgbLsb=1(RGBｶﾗｰLSB(24ﾋﾞｯﾄ)) "
      "stgRgbConjyu=2(RGBｶﾗｰｺﾝｼﾞｭｹｰﾄ(24ﾋﾞｯﾄ)) stgIndex4=4(ｲﾝﾃﾞｯｸｽｶﾗｰ(4ﾋﾞｯﾄ)) "
      "stgIndex8=8(ｲﾝﾃﾞｯｸｽｶﾗｰ(8ﾋﾞｯﾄ))"
      "StgPassword: stgPasswordNone=0(ﾊﾟｽﾜｰﾄﾞ無し) stgPasswordMD5=1(ﾊﾟｽﾜｰﾄﾞ有り)"
      "StgSecurity: stgSecurityNone=0(暗号化しない) stgSecurityIDEA=1(IDAEで暗号化) "
      "stgSecurityCAST=2(CAST128で暗号化)"
      "StgEmbed: stgEmbedNone=0(埋め込まれていない) StgEmbed=1(埋め込まれている(ﾊﾟｽﾜｰﾄﾞ無し)) "
      "stgEmbedPassword=3(埋め込まれている(ﾊﾟｽﾜｰﾄﾞ有り)) "
      "stgEmbedNotVersion=5(ﾊﾞｰｼﾞｮﾝ違い(ﾊﾟｽﾜｰﾄﾞ無し)) "
      "stgEmbedPasswordNotVersion=7(ﾊﾞｰｼﾞｮﾝ違い(ﾊﾟｽﾜｰﾄﾞ有り))"
      "Stegano:SteganoContents:");
}

// The library's classes, as an object browser or early binding sees them: each creatable,
// under the class id the registration writes for its program id, with its interface as the
// default and only one; an object created by that id answers that interface.
TEST_F(Hidecom, TheLibraryHoldsBothClassesEachWithItsInterface) {
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(CoCreateInstance(kStegano, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&dispatch)),
            S_OK);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(info->GetContainingTypeLib(&lib, nullptr), S_OK);
  info->Release();
  dispatch->Release();
  auto text = [](BSTR b) {
    char out[200] = {};
    WideCharToMultiByte(CP_ACP, 0, b, static_cast<int>(SysStringLen(b)), out, sizeof out - 1,
                        nullptr, nullptr);
    SysFreeString(b);
    return std::string(out);
  };
  auto guidText = [&](const GUID& guid) {
    OLECHAR wide[40] = {};
    StringFromGUID2(guid, wide, 40);
    return text(SysAllocString(wide));
  };
  auto registeredClsid = [](const char* progId) {
    char value[64] = {};
    LONG size = sizeof value;
    RegQueryValueA(HKEY_CLASSES_ROOT, (std::string(progId) + "\\CLSID").c_str(), value, &size);
    return std::string(value);
  };
  const struct {
    const char* name;
    const char* progId;
    const char* help;
    const char* interfaceName;
    const char* iid;
  } rows[] = {
      {"Stegano", "hidecom.Stegano", "Stegano Class", "IStegano",
       "{7C2E95A1-4B08-4F63-9D1E-3A5B8F0C2D47}"},
      {"SteganoContents", "hidecom.SteganoContents", "SteganoContents Class", "ISteganoContents",
       "{E4A06B3D-91C7-4E25-B8F2-6D13C0A7945E}"},
  };
  UINT classes = 0;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind;
    ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    classes += kind == TKIND_COCLASS;
  }
  EXPECT_EQ(classes, 2u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string clsidText = registeredClsid(row.progId);
    OLECHAR wide[40] = {};
    MultiByteToWideChar(CP_ACP, 0, clsidText.c_str(), -1, wide, 40);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(wide, &clsid), S_OK) << clsidText;
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(clsid, &coclass), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(guidText(attr->guid), clsidText);
    EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FCANCREATE, 0);
    EXPECT_EQ(attr->cImplTypes, 1);
    coclass->ReleaseTypeAttr(attr);
    BSTR name = nullptr, help = nullptr;
    ASSERT_EQ(coclass->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(text(name), row.name);
    EXPECT_EQ(text(help), row.help);
    ITypeLib* container = nullptr;
    UINT index = 99;
    ASSERT_EQ(coclass->GetContainingTypeLib(&container, &index), S_OK);
    EXPECT_EQ(container, lib);
    ITypeInfo* byIndex = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(index, &byIndex), S_OK);
    ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(index), &name, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(text(name), row.name);
    byIndex->Release();
    container->Release();
    // The one implemented interface, the default.
    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    HREFTYPE ref = 0, none = 0;
    EXPECT_EQ(coclass->GetRefTypeOfImplType(1, &none), TYPE_E_ELEMENTNOTFOUND);
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    ITypeInfo* implemented = nullptr;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, &implemented), S_OK);
    ASSERT_EQ(implemented->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(guidText(attr->guid), row.iid);
    implemented->ReleaseTypeAttr(attr);
    ASSERT_EQ(implemented->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(text(name), row.interfaceName);
    // An object of the class answers the interface.
    IID iid{};
    MultiByteToWideChar(CP_ACP, 0, row.iid, -1, wide, 40);
    ASSERT_EQ(CLSIDFromString(wide, &iid), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    object->Release();
    implemented->Release();
    coclass->Release();
  }
  lib->Release();
}

TEST_F(Hidecom, AggregationAndTheServerLifetime) {
  Outer outer;
  ASSERT_EQ(CoCreateInstance(kStegano, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(outer.count, 2u);  // the reference went to the outer object
  IUnknown* back = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, static_cast<IUnknown*>(&outer));
  back->Release();
  dispatch->Release();
  EXPECT_EQ(CoCreateInstance(kStegano, &outer, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&dispatch)),
            CLASS_E_NOAGGREGATION);
  outer.inner->Release();

  // A contents object handed out keeps the server after its Stegano object is gone.
  dispscript::Host host;
  ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
t = create "hidecom.Stegano"
c = s.EmbedContents
s = empty
t = empty
)"),
            "");
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleA("hidecom"), nullptr);
  // Two objects appended the server's folder to PATH once; its ini file lies there too.
  char module[MAX_PATH], path[32768];
  ASSERT_GT(GetModuleFileNameA(GetModuleHandleA("hidecom"), module, sizeof module), 0u);
  *strrchr(module, '\\') = '\0';
  ASSERT_GT(GetEnvironmentVariableA("PATH", path, sizeof path), 0u);
  const std::string entries = std::string(";") + path + ";";
  const std::string entry = std::string(";") + module + ";";
  EXPECT_NE(entries.find(entry), std::string::npos);
  EXPECT_EQ(entries.find(entry), entries.rfind(entry));
  auto iniFile =
      reinterpret_cast<LPCSTR (*)()>(GetProcAddress(GetModuleHandleA("appcore"), "IPI_GetIniFile"));
  ASSERT_NE(iniFile, nullptr);
  EXPECT_STREQ(iniFile(), (std::string(module) + "\\hidestarter.INI").c_str());
  ASSERT_EQ(host.Run("c = empty"), "");
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleA("hidecom"), nullptr);
}

TEST_F(Hidecom, RegistrationEntriesAndUnloading) {
  // Every entry the registration writes (key, value name, value; "" is the default value).
  const char* const kSte = "CLSID\\{6A1D0C52-93E7-4B18-8C2F-5D7E01A94B36}";
  const char* const kCon = "CLSID\\{B83F4E07-2C61-4D9A-9E45-A07C3D12F8E9}";
  char module[MAX_PATH];
  HMODULE loaded = LoadLibraryA("hidecom");
  GetModuleFileNameA(loaded, module, sizeof module);
  FreeLibrary(loaded);
  const struct {
    std::string key;
    const char* name;
    std::string value;
  } rows[] = {
      {"hidecom.Stegano.1", "", "Stegano Class"},
      {"hidecom.Stegano.1\\CLSID", "", "{6A1D0C52-93E7-4B18-8C2F-5D7E01A94B36}"},
      {"hidecom.Stegano", "", "Stegano Class"},
      {"hidecom.Stegano\\CLSID", "", "{6A1D0C52-93E7-4B18-8C2F-5D7E01A94B36}"},
      {"hidecom.Stegano\\CurVer", "", "hidecom.Stegano.1"},
      {kSte, "", "Stegano Class"},
      {std::string(kSte) + "\\ProgID", "", "hidecom.Stegano.1"},
      {std::string(kSte) + "\\VersionIndependentProgID", "", "hidecom.Stegano"},
      {std::string(kSte) + "\\Programmable", nullptr, ""},
      {std::string(kSte) + "\\InprocServer32", "", module},
      {std::string(kSte) + "\\TypeLib", "", "{1E95C7A4-60B3-4F2D-B871-C4D2096E5A13}"},
      {"hidecom.SteganoContents.1", "", "SteganoContents \\xff\\xff\\xff"},
      {"hidecom.SteganoContents.1\\CLSID", "", "{B83F4E07-2C61-4D9A-9E45-A07C3D12F8E9}"},
      {"hidecom.SteganoContents", "", "SteganoContents \\xff\\xff\\xff"},
      {"hidecom.SteganoContents\\CLSID", "", "{B83F4E07-2C61-4D9A-9E45-A07C3D12F8E9}"},
      {kCon, "", "SteganoContents \\xff\\xff\\xff"},
      {std::string(kCon) + "\\ProgID", "", "hidecom.SteganoContents.1"},
      {std::string(kCon) + "\\VersionIndependentProgID", "", "hidecom.SteganoContents"},
      {std::string(kCon) + "\\InprocServer32", "", module},
      {std::string(kCon) + "\\InprocServer32", "ThreadingModel", "both"},
      {"TypeLib\\{1E95C7A4-60B3-4F2D-B871-C4D2096E5A13}\\1.0\\409\\win32", "", module},
      {"Interface\\{7C2E95A1-4B08-4F63-9D1E-3A5B8F0C2D47}", "", "IStegano"},
      {"Interface\\{E4A06B3D-91C7-4E25-B8F2-6D13C0A7945E}", "", "ISteganoContents"},
  };
  for (const auto& row : rows) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, row.key.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
        << row.key;
    if (row.name != nullptr) {
      char value[400] = {};
      DWORD size = sizeof value;
      EXPECT_EQ(RegQueryValueExA(key, *row.name ? row.name : nullptr, nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(value), &size),
                ERROR_SUCCESS)
          << row.key;
      EXPECT_EQ(std::string(value), row.value) << row.key;
    }
    RegCloseKey(key);
  }
  // The classes without the keys they must not have.
  for (const std::string& absent :
       {std::string(kCon) + "\\TypeLib", std::string(kCon) + "\\Programmable",
        std::string("hidecom.SteganoContents\\CurVer")}) {
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, absent.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
        << absent;
  }
  HKEY key = nullptr;
  DWORD type = 0, bytes = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (std::string(kSte) + "\\InprocServer32").c_str(), 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_NE(RegQueryValueExA(key, "ThreadingModel", nullptr, &type, nullptr, &bytes),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // The type information answers from the same table.
  IDispatch* object = nullptr;
  ASSERT_EQ(CoCreateInstance(kStegano, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(object->GetTypeInfo(0, 0, &info), S_OK);
  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(20, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(SysStringLen(name), strlen("EmbedLossyImageFile"));
  EXPECT_GT(SysStringLen(doc), 10u);
  SysFreeString(name);
  SysFreeString(doc);
  info->Release();
  object->Release();

  // Objects alive keep the server; released, CoFreeUnusedLibraries unloads it.
  ASSERT_EQ(CoCreateInstance(kStegano, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleA("hidecom"), nullptr);
  object->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleA("hidecom"), nullptr);

  // Unregistered, the classes, ProgIDs and type library are gone; CLSID stays.
  ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
  for (const char* gone :
       {"hidecom.Stegano", "hidecom.Stegano.1", "hidecom.SteganoContents",
        "hidecom.SteganoContents.1", kSte, kCon, "TypeLib\\{1E95C7A4-60B3-4F2D-B871-C4D2096E5A13}",
        "Interface\\{7C2E95A1-4B08-4F63-9D1E-3A5B8F0C2D47}"}) {
    EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, gone, 0, KEY_READ, &key), ERROR_SUCCESS) << gone;
  }
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
}

}  // namespace

}  // namespace hidecom_test
