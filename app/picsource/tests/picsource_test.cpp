// The image source: file: URLs, URLs from loopback servers, the type matrix of
// kqImage_GetFileType, albums and movies through a stub library, the process mutex.
#include <sys/stat.h>
#include <wininet.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appcore.h"
#include "child_process.h"
#include "formatrouter_testing.h"
#include "loopback_server.h"
#include "picsource_internal.h"
#include "picsource_testing.h"
#include "python_oracle.h"

namespace picsource_test {  // one unity batch may hold several test files

namespace {

const std::string kFixtures = IMAGEFILES_DIR;

// A file that cannot be opened comes back as an empty string, so a missing fixture shows up as a
// wrong type or count in the test that uses it, not as an error here.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A picture as its header and bit bytes, freed on destruction.
struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  // This also runs with both pointers null, as after a refused open. Pass a Picture by pointer: a
  // copy would free the same buffers a second time.
  ~Picture() { DIB_Free(header, bits); }
  // The height is negative in a top-down DIB, hence the abs. Padding at the line ends is included,
  // so two pictures compare equal only if their padding matches too.
  std::string Bytes() const {
    if (header == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(bits),
                       static_cast<size_t>(DIB_GetLineLength(header, 0)) *
                           static_cast<size_t>(std::abs(header->biHeight)));
  }
};

class PicSourceTest : public ::testing::Test {
 protected:
  // The counter gives each test of this process a new folder. mkdir fails on a folder that already
  // exists, so the test data folder must not hold one from an earlier run.
  void SetUp() override {
    static int n = 0;
    folder_ = pftest::TestDataFolder() + "/picsource" + std::to_string(++n);
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  }
  // The internet handle and the album library outlast a test, so both are reset here. The file URL
  // test relies on it: its first opens must find no handle.
  void TearDown() override {
    kqImage_InternetClose();
    PicSourceTest_SetAlbumLibrary(nullptr);
  }
  // The temporary stream is closed at the end of its statement, so the bytes are in the file
  // before the path is returned.
  std::string Put(const std::string& name, const std::string& bytes) {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The picture of image n of a source opened by name as `type`.
  int Read(const char* name, int type, Picture* picture, COLORREF background = 0) {
    MemFile* file = kqImage_CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    // -100 stands for a failed open and keeps it apart from the codes of the read itself, such as
    // -1.
    if (file == nullptr) return -100;
    int r = kqImage_ReadFile(nullptr, type, 0, file, 0, 0, nullptr, nullptr, background,
                             &picture->header, &picture->bits);
    kqImage_CloseHandle(file);
    return r;
  }
  // A 16 x 8 GIF of 16 colours written by Pillow, or empty without it.
  static std::string PillowGif() {
    // One empty input gives one answer, the GIF bytes. Palette entry i has the components (i * 37
    // + c * 91) % 256, so colour 1 is 37, 128, 219; the 16 colours used all differ, and a wrong
    // index or swapped channel changes the pixels.
    std::vector<std::optional<std::string>> answers;
    if (!suitetest::PythonTable(
            "from PIL import Image\nimport io\n"
            "def answer(data):\n"
            "  im = Image.new('P', (16, 8))\n"
            "  im.putpalette([(i * 37 + c * 91) % 256 for i in range(256) "
            "for c in range(3)])\n"
            "  im.putdata([(x * 3 + y) % 16 for y in range(8) for x in range(16)])\n"
            "  out = io.BytesIO()\n"
            "  im.save(out, 'GIF')\n"
            "  return out.getvalue()\n",
            {""}, &answers) ||
        !answers[0])
      return {};
    return *answers[0];
  }
  bool OpenInternet() {
    // A direct connection ignores any configured proxy, which could not reach the loopback servers
    // of the tests.
    return kqImage_InternetOpen("picsource_test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0) ==
           1;
  }
  std::string folder_;
};

// An accepted URL has no host or localhost, then a drive with ':' or '|' and a slash. Escapes are
// decoded once and malformed ones stay as text: a%2Fb%4G% becomes a/b%4G%. A 0x5C byte after 0x83
// is kept, whether escaped or raw. Control bytes are refused, again escaped or raw.
TEST(FileUrl, LocalFormsGiveDrivePathsAndOthersNone) {
  const struct {
    const char* url;
    const char* path;  // null: refused
  } cases[] = {
      {"file:///C:/My%20Pictures/a.bmp", "C:/My Pictures/a.bmp"},
      {"FILE:/C:/x.bmp", "C:/x.bmp"},
      {"file:C:/x.bmp", "C:/x.bmp"},
      {"file://localhost/C:/x.bmp", "C:/x.bmp"},
      {"file://LOCALHOST/d|/x.bmp", "d:/x.bmp"},
      {"file:///C:/%83%5C/\x83\x5c%41.bmp",
       "C:/\x83\\/\x83\x5c"
       "A.bmp"},
      {"file:///C:/a%2Fb%4G%", "C:/a/b%4G%"},
      {"file://host/share/x.bmp", nullptr},
      {"file:///", nullptr},
      {"file:///x.bmp", nullptr},
      {"file:///C:x.bmp", nullptr},
      {"file:///C:/a%00b.bmp", nullptr},
      {"file:///C:/a%0D%0Ab.bmp", nullptr},
      {"file:///C:/a\tb.bmp", nullptr},
      {"http://h/C:/x.bmp", nullptr},
  };
  for (const auto& c : cases) {
    std::string path;
    bool ok = picsource::FileUrlToPath(c.url, &path);
    EXPECT_EQ(ok, c.path != nullptr) << c.url;
    if (ok && c.path) {
      EXPECT_EQ(path, c.path) << c.url;
    }
  }
}

TEST_F(PicSourceTest, FileUrlsOpenLocalFilesOnlyWithAnInternetHandle) {
  ASSERT_EQ(mkdir((folder_ + "/My Pictures").c_str(), 0700), 0);
  Put("My Pictures/a.bmp", ReadBytes(kFixtures + "/im_bmp3_24.bmp"));
  // The folder has to begin with a slash here, because a drive without one after it is refused.
  // The %20 must become the space of the folder made above.
  std::string url = "file:///C:" + folder_ + "/My%20Pictures/a.bmp";
  auto open = [](const std::string& name) {
    return kqImage_CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  EXPECT_EQ(open(url), nullptr);  // without a handle the name is a file name
  EXPECT_EQ(open("http://127.0.0.1:1/a.gif"), nullptr);
  ASSERT_TRUE(OpenInternet());
  MemFile* file = open(url);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, static_cast<DWORD>(MEMFILE_HANDLE));
  EXPECT_EQ(kqImage_GetCount(file, IMGTYPE_BITMAP, 0), 1);
  EXPECT_EQ(kqImage_CloseHandle(file), 1);
  // Clearing the error first keeps a stale code from passing the check, which is made once, after
  // both refused opens.
  SetLastError(0);
  EXPECT_EQ(open("file:///"), nullptr);
  EXPECT_EQ(open("file://server/share/a.bmp"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(PicSourceTest, GifOverHttpAndFtpGivesTheLocalPixelsAndBadUrlsAreRefused) {
  std::string gif = PillowGif();
  if (gif.empty()) GTEST_SKIP() << "python3 with Pillow not available";
  std::string path = Put("a.gif", gif);
  // All three servers serve the test's own folder, so the remote a.gif is the same file as the
  // local one.
  suitetest::LoopbackServer http("http", folder_), ftp("ftp", folder_), https("https", folder_);
  if (!http.Started() || !ftp.Started() || !https.Started()) GTEST_SKIP() << "cannot serve";
  Picture local;
  ASSERT_GT(Read(path.c_str(), IMGTYPE_GIF, &local), 0);
  ASSERT_TRUE(OpenInternet());
  std::string upper = http.Url("/a.gif");
  // Only the scheme is changed to capitals, to show that its case does not matter.
  upper.replace(0, 4, "HTTP");
  for (const std::string& url : {http.Url("/a.gif"), ftp.Url("/a.gif"), upper}) {
    Picture remote;
    EXPECT_GT(Read(url.c_str(), IMGTYPE_GIF, &remote), 0) << url;
    EXPECT_EQ(remote.Bytes(), local.Bytes()) << url;
  }
  // Each refusal has its own error code: the test server's certificate, a redirect that may not be
  // followed, and escaped line breaks or a zero byte in the URL.
  const struct {
    std::string url;
    DWORD error;
  } refused[] = {
      {https.Url("/a.gif"), ERROR_INTERNET_INVALID_CA},
      {http.Url("/to-file"), ERROR_HTTP_REDIRECT_FAILED},
      {http.Url("/a.gif%0D%0AX-Injected:%201"), ERROR_INTERNET_INVALID_URL},
      {http.Url("/a%00.gif"), ERROR_INTERNET_INVALID_URL},
  };
  for (const auto& c : refused) {
    Picture none;
    SetLastError(0);
    // -100 shows that the open was refused, before any image data could be decoded.
    EXPECT_EQ(Read(c.url.c_str(), IMGTYPE_GIF, &none), -100) << c.url;
    EXPECT_EQ(GetLastError(), c.error) << c.url;
  }
}

TEST_F(PicSourceTest, ClosingTheInternetHandleWhileWorkersOpenUrlsIsSafe) {
  std::string gif = PillowGif();
  if (gif.empty()) GTEST_SKIP() << "python3 with Pillow not available";
  Put("a.gif", gif);
  suitetest::LoopbackServer http("http", folder_);
  if (!http.Started()) GTEST_SKIP() << "cannot serve";
  ASSERT_TRUE(OpenInternet());
  std::string url = http.Url("/a.gif");
  std::atomic<bool> stop{false};
  std::atomic<int> opened{0};
  std::thread worker([&] {
    while (!stop) {
      MemFile* f =
          kqImage_CreateFile(url.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (f) {
        ++opened;
        // The main thread may have closed the internet handle since this file was opened. An open
        // file must stay readable all the same.
        EXPECT_EQ(kqImage_GetCount(f, IMGTYPE_GIF, 0), 1);
        kqImage_CloseHandle(f);
      }
    }
  });
  // Close and reopen the handle until the worker has opened a few URLs in between (on a busy
  // machine the worker may need many turns before its first open).
  const DWORD start = GetTickCount();
  // The loop ends after five opens or 20 seconds. The unsigned subtraction stays right even if the
  // tick count wraps to zero in between.
  while (opened < 5 && GetTickCount() - start < 20000) {
    // The checks in this loop are EXPECT and not ASSERT: an early return would destroy a thread
    // that is still joinable, which ends the process.
    EXPECT_EQ(kqImage_InternetClose(), 1);
    EXPECT_TRUE(OpenInternet());
    EXPECT_EQ(kqImage_SetOpenUrlParams(PICSOURCE_OPENURL_DEFAULT, 0), PICSOURCE_OPENURL_DEFAULT);
  }
  stop = true;
  worker.join();
  // One open is enough here, since a slow machine may reach the time limit before the fifth.
  EXPECT_GT(opened.load(), 0);
}

TEST_F(PicSourceTest, GetFileTypeModeMatrix) {
  // The album cases depend on the stub, which knows an album by its first nine bytes.
  PicSourceTest_SetAlbumLibrary("picsourcestub");
  const std::string gif = ReadBytes(kFixtures + "/gif89.gif");
  const std::string bmp = ReadBytes(kFixtures + "/im_bmp3_24.bmp");
  const std::string ico = ReadBytes(kFixtures + "/im.ico");
  const std::string pcd = ReadBytes(kFixtures + "/im_head.pcd");
  const std::string png = ReadBytes(kFixtures + "/im.png");
  const std::string album = "ALBUMSTUB and the rest of an album";
  const struct {
    const char* name;
    const std::string* bytes;  // null: no such file
    // The mode 2 cases have no file, so the name alone decides. Mode 1 believes a known extension
    // (a GIF named a.png gives 6) but needs the file for x.pcd: -1 without it, 7 with it. Mode 0
    // looks at the contents, so the same a.png gives 5; yet b.jpg holding a GIF still gives 3.
    int mode;
    // In these cases -1 goes with a missing file and 0 with a type that could not be settled. An
    // icon named a.bmp gives 0, not 40.
    int expected;
  } cases[] = {
      {"a.ial", nullptr, 2, 900}, {"a.UML", nullptr, 1, 900},      {"a.ico", &ico, 0, 40},
      {"a.ico", nullptr, 0, -1},  {"a.xyz", nullptr, 1, 0},        {"a.xyz", &gif, 0, 5},
      {"a.bmp", &ico, 0, 0},      {"a.bmp", &bmp, 0, 1},           {"a.bmp", nullptr, 1, 1},
      {"a.png", &gif, 0, 5},      {"a.png", &gif, 1, 6},           {"noext", &png, 0, 6},
      {"a.gi", &gif, 1, 0},       {"x.pcd", nullptr, 2, 7},        {"x.pcd", nullptr, 1, -1},
      {"x.pcd", &pcd, 1, 7},      {"OVERVIEW.PCD", nullptr, 1, 8}, {"overview.pcd", nullptr, 2, 8},
      {"a.exe", nullptr, 0, -1},  {"a.exe", &gif, 0, 200},         {"b.jpg", &gif, 0, 3},
      {"b.mov", &gif, 0, 5},      {"album.dat", &album, 0, 900},   {"album.ALF", &album, 1, 900},
      {"a.xyz", &album, 1, 0},    {"a.pct", nullptr, 2, 102},
  };
  for (const auto& c : cases) {
    std::string path = folder_ + "/" + c.name;
    if (c.bytes) Put(c.name, *c.bytes);
    EXPECT_EQ(kqImage_GetFileType(path.c_str(), nullptr, c.mode, nullptr), c.expected)
        << c.name << " mode " << c.mode;
    // Names come back in later cases with no file. Left in place, the first a.ico would turn the
    // expected -1 of the second into 40.
    std::remove(path.c_str());
  }
  EXPECT_EQ(kqImage_GetFileType(nullptr, nullptr, 0, nullptr), 0);
}

TEST_F(PicSourceTest, GetFileTypeDatesAndLockedFiles) {
  SYSTEMTIME date{};
  std::string exif = kFixtures + "/exif.jpg";
  EXPECT_EQ(kqImage_GetFileType(exif.c_str(), nullptr, 1, &date), 3);
  // 0xFFFF lies outside the weekdays 0 to 6 and marks the date of this JPEG; the GIF below, dated
  // without such data, must get another value.
  EXPECT_EQ(date.wDayOfWeek, 0xFFFF);
  std::string gifAsJpeg = Put("x.jpg", ReadBytes(kFixtures + "/gif89.gif"));
  // The structure is cleared so that the 0xFFFF of the first call cannot carry over into the
  // checks below.
  date = {};
  // In the matrix a GIF with a .jpg name gives 3 in mode 0 without a date. Here, in mode 1 with a
  // date asked for, its contents decide.
  EXPECT_EQ(kqImage_GetFileType(gifAsJpeg.c_str(), nullptr, 1, &date), 5);
  EXPECT_GE(date.wYear, 2000);
  EXPECT_NE(date.wDayOfWeek, 0xFFFF);
  std::string locked = Put("locked.xyz", ReadBytes(kFixtures + "/gif89.gif"));
  // Share mode 0 keeps other opens out while the handle lives. The unknown extension then gives 0,
  // but the same locked file under a .gif name gives -1.
  HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(kqImage_GetFileType(locked.c_str(), nullptr, 0, nullptr), 0);
  std::string lockedGif = folder_ + "/locked.gif";
  ASSERT_EQ(rename(locked.c_str(), lockedGif.c_str()), 0);
  EXPECT_EQ(kqImage_GetFileType(lockedGif.c_str(), nullptr, 0, nullptr), -1);
  CloseHandle(h);
}

TEST_F(PicSourceTest, AlbumsThroughTheStubAndTheFallbackAnswersWithoutALibrary) {
  MemFile* file = kqImage_CreateFile(Put("a.ial", "ALBUMSTUB...").c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, nullptr);
  // The library is changed while the file stays open. Without one, count and read give -1 and the
  // type is 0; once the stub is named, the same file has three items, so the earlier failure must
  // not be remembered.
  PicSourceTest_SetAlbumLibrary("no-such-album-library");
  Picture none;
  EXPECT_EQ(kqImage_GetCount(file, IMGTYPE_ALBUM, 0), -1);
  EXPECT_EQ(kqImage_ReadFile(nullptr, IMGTYPE_ALBUM, 0, file, 0, 0, nullptr, nullptr, 0,
                             &none.header, &none.bits),
            -1);
  EXPECT_EQ(kqImage_GetFileType((folder_ + "/a.ial").c_str(), file, 0, nullptr), 0);
  PicSourceTest_SetAlbumLibrary("picsourcestub");
  EXPECT_EQ(kqImage_GetCount(file, IMGTYPE_ALBUM_UML, 0), 3);
  Picture item;
  // The depth starts at 5 so that the 0 checked below must have been written by the read.
  int depth = 5, positions[3] = {};
  EXPECT_EQ(kqImage_ReadFileEx(nullptr, IMGTYPE_ALBUM, 0, file, 2, &depth, positions, 0, nullptr,
                               nullptr, 0, &item.header, &item.bits),
            1);
  EXPECT_EQ(depth, 0);
  ASSERT_NE(item.bits, nullptr);
  // The stub fills the picture with the item number, so the first byte tells which item was read.
  EXPECT_EQ(item.bits[0], 2);
  kqImage_CloseHandle(file);
}

TEST_F(PicSourceTest, MovieFramesMiddleHintedAndClampedToTheLastFrame) {
  for (int type : {IMGTYPE_AVI, IMGTYPE_QUICKTIME, IMGTYPE_MPEG})
    FormatRouterTest_SetLibraryName(type, "picsourcestub");
  const struct {
    int type;
    int depth;     // -1: no hint record
    int position;  // 16.16 percent
    // With the stub's 40 frames, 25 percent is frame 10 and 50 percent is 20. 100 percent would be
    // 40 and is clamped to 39; a negative position gives 0. Without a usable hint MPEG reads frame
    // 10, a quarter in, and the others frame 20.
    int frame;
  } cases[] = {
      {IMGTYPE_MPEG, -1, 0, 10},
      {IMGTYPE_MPEG, 1, 50 << 16, 20},
      {IMGTYPE_MPEG, 1, 100 << 16, 39},
      {IMGTYPE_MPEG, 1, -(5 << 16), 0},
      {IMGTYPE_MPEG, 0, 50 << 16, 10},
      {IMGTYPE_AVI, -1, 0, 20},
      {IMGTYPE_AVI, 2, 100 << 16, 39},
      {IMGTYPE_AVI, 1, 25 << 16, 10},
      {IMGTYPE_QUICKTIME, 1, 100 << 16, 39},
      {IMGTYPE_QUICKTIME, -1, 0, 20},
      {IMGTYPE_PHOTOSHOP, 1, 100 << 16, 20},  // no hint for Photoshop files
  };
  int movie = 0;  // the stub ignores the source
  for (const auto& c : cases) {
    Picture p;
    int depth = c.depth, positions[3] = {c.position, 0, 0};
    int type = c.type;
    int r = kqImage_ReadFileEx(nullptr, type, 0, &movie, 0, c.depth < 0 ? nullptr : &depth,
                               positions, 0, nullptr, nullptr, 0, &p.header, &p.bits);
    EXPECT_EQ(r, 1) << type;
    ASSERT_NE(p.bits, nullptr);
    EXPECT_EQ(p.bits[0], c.frame) << type << " at " << (c.position >> 16);
    if (c.depth >= 0) {
      EXPECT_EQ(depth, 0);
    }
  }
  void* handle = nullptr;
  int typeOut = 0, error = 7;
  // No such file exists: the stub opens any name containing "movie" and refuses others, hence the
  // failure for nothing.mov below. The error starts at 7 to show that success writes 0.
  EXPECT_EQ(kqImage_ReadOpen("a movie.mov", IMGTYPE_QUICKTIME, &typeOut, &handle, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(kqImage_GetCount(handle, IMGTYPE_QUICKTIME, 0), 1);
  EXPECT_EQ(kqImage_Close(handle, IMGTYPE_QUICKTIME), 1);
  EXPECT_EQ(kqImage_ReadOpen("nothing.mov", IMGTYPE_QUICKTIME, nullptr, &handle, &error), -1);
  EXPECT_EQ(error, -1);
  // TearDown does not touch these names, so the test drops the stub itself.
  for (int type : {IMGTYPE_AVI, IMGTYPE_QUICKTIME, IMGTYPE_MPEG})
    FormatRouterTest_SetLibraryName(type, nullptr);
}

TEST_F(PicSourceTest, ReadOpenWithoutLibrariesAndTheProcessMutexIsLeftFree) {
  // A non-null start value makes the later check prove that the handle was cleared by the calls
  // and not merely left alone.
  void* handle = reinterpret_cast<void*>(1);
  int error = 0;
  std::string bmp = kFixtures + "/im_bmp3_24.bmp";
  EXPECT_EQ(kqImage_ReadOpen(bmp.c_str(), 0, nullptr, &handle, &error), 0);
  EXPECT_EQ(kqImage_ReadOpen(bmp.c_str(), IMGTYPE_ELEMENT, nullptr, &handle, &error), -1);
  EXPECT_EQ(kqImage_ReadOpen(bmp.c_str(), IMGTYPE_IOCA, nullptr, &handle, &error), -1);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(kqImage_ReadOpen(nullptr, IMGTYPE_BITMAP, nullptr, &handle, &error), 0);
  EXPECT_EQ(kqImage_ReadOpen(bmp.c_str(), IMGTYPE_BITMAP, nullptr, nullptr, &error), 0);
  // A GIF read takes the process mutex and gives it back.
  HANDLE mutex = IPI_CreateMutex(0);
  ASSERT_NE(mutex, nullptr);
  std::string gif = PillowGif();
  if (gif.empty()) GTEST_SKIP() << "python3 with Pillow not available";
  Picture picture;
  EXPECT_GT(Read(Put("a.gif", gif).c_str(), IMGTYPE_GIF, &picture), 0);
  DWORD wait = WAIT_FAILED;
  // The wait needs another thread: a mutex can be taken again by the thread that owns it, so
  // waiting here would succeed even if the read had kept it. The zero timeout makes a held mutex
  // fail the test instead of hanging it.
  std::thread([&] {
    wait = WaitForSingleObject(mutex, 0);
    if (wait == WAIT_OBJECT_0) ReleaseMutex(mutex);
  }).join();
  EXPECT_EQ(wait, static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(mutex);
}

TEST_F(PicSourceTest, TransparentGifComesOutInTheBackgroundColour) {
  // Pillow writes a 4 x 2 GIF of two colours whose index 1 is transparent, and says where.
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(
          "from PIL import Image\nimport io\n"
          "def answer(data):\n"
          "  im = Image.new('P', (4, 2))\n"
          "  im.putpalette([10, 20, 30, 200, 0, 0] + [0] * 762)\n"
          "  im.putdata([0, 1, 1, 0, 1, 0, 0, 1])\n"
          "  out = io.BytesIO()\n"
          "  im.save(out, 'GIF', transparency=1)\n"
          "  back = Image.open(io.BytesIO(out.getvalue()))\n"
          "  mask = bytes(int(v == back.info['transparency']) for v in back.getdata())\n"
          "  return mask + out.getvalue()\n",
          {""}, &answers) ||
      !answers[0])
    GTEST_SKIP() << "python3 with Pillow not available";
  // The answer starts with one mask byte for each of the 4 x 2 pixels, top row first; the GIF
  // follows. The mask is taken from the saved file, so it holds even if saving renumbered the
  // colours.
  std::string mask = answers[0]->substr(0, 8), gif = answers[0]->substr(8);
  std::string path = Put("t.gif", gif);
  Picture p;
  // Green is in neither palette entry, so a background pixel cannot be mistaken for a picture
  // colour.
  ASSERT_GT(Read(path.c_str(), IMGTYPE_GIF, &p, RGB(0, 255, 0)), 0);
  ASSERT_NE(p.header, nullptr);
  ASSERT_EQ(p.header->biWidth, 4);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      COLORREF c = 0;
      // With a positive height the rows run bottom-up, so picture row 0 is memory row 1.
      const BYTE* row =
          p.bits + DIB_GetLineLength(p.header, 0) * (p.header->biHeight > 0 ? 1 - y : y);
      if (p.header->biBitCount == 24) {
        c = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      } else {
        // Depths other than 24 and 8 are read as 4 bits, the left pixel in the high half: x = 2 is
        // the high half of byte 1, x = 3 its low half.
        int index = p.header->biBitCount == 8 ? row[x] : (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        c = DIB_GetIndexColor(p.header, index);
      }
      EXPECT_EQ(c, mask[y * 4 + x] ? RGB(0, 255, 0) : RGB(10, 20, 30)) << x << "," << y;
    }
  }
}

}  // namespace

}  // namespace picsource_test
