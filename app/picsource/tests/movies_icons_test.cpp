// Movies and icons through the image source, against ffmpeg's rgb24 frames and Pillow: the
// middle and hinted frames of AVI, QuickTime and MPEG-1 files made by ffmpeg, and an icon made
// by icotool composed over green. Skipped where a library or tool is missing.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "child_process.h"
#include "picsource.h"

namespace movies_icons_test {  // one unity batch may hold several test files

namespace {

// The standard output of a shell command, or empty when it fails.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  // A failing exit status discards the output. Commands that print nothing therefore end in "&&
  // echo ok", so that an empty result means failure only.
  return pclose(p) == 0 ? out : std::string();
}

// A picture as top-down rgb24 bytes (24-bit and 32-bit pictures only).
std::string Rgb24(const BITMAPINFOHEADER* h, const BYTE* bits) {
  std::string out;
  const int width = h->biWidth, height = std::abs(h->biHeight), step = h->biBitCount / 8;
  // The distance between rows is asked for and not computed as width * step, because rows of a DIB
  // are padded to four bytes.
  const int line = DIB_GetLineLength(h, 0);
  for (int y = 0; y < height; ++y) {
    // A positive height means that the rows are stored bottom-up, so y = 0 reads row height - 1.
    // Each pixel is stored blue first and is turned round below; the fourth byte of 32-bit pixels
    // is dropped.
    const BYTE* row = bits + static_cast<size_t>(line) * (h->biHeight > 0 ? height - 1 - y : y);
    for (int x = 0; x < width; ++x)
      out += {static_cast<char>(row[x * step + 2]), static_cast<char>(row[x * step + 1]),
              static_cast<char>(row[x * step])};
  }
  return out;
}

// Owns the picture a read returns, so it is freed even when an ASSERT leaves the test early.
struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~Picture() { DIB_Free(header, bits); }
};

class MoviesIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so it counts across the tests of the process and gives each its own folder. mkdir
    // fails if the folder already exists, and the test body is then not run.
    static int n = 0;
    folder_ = pftest::TestDataFolder() + "/movies" + std::to_string(++n);
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  }
  std::string folder_;
};

TEST_F(MoviesIconsTest, MiddleAndHintedFramesEqualFfmpegsRgb24Frames) {
  const struct {
    int type;
    const char* name;
    const char* codec;
    const char* reader;
  } movies[] = {
      {IMGTYPE_AVI, "m.avi", "-c:v rawvideo -pix_fmt bgr24", "AVI_ReadDIB"},
      {IMGTYPE_QUICKTIME, "m.mov", "-c:v png", "QT_ReadDIB"},
      {IMGTYPE_MPEG, "m.mpg", "-c:v mpeg1video -q:v 2", "MPEG_ReadDIB"},
  };
  constexpr int kFrames = 30;
  for (const auto& m : movies) {
    SCOPED_TRACE(m.name);
    // A reader missing from this build passes over its own format only, while a missing ffmpeg
    // below skips the rest of the test.
    if (GetProcAddress(DIB_LoadLibrary(m.type), m.reader) == nullptr) {
      std::printf("no %s in this build\n", m.reader);
      continue;
    }
    std::string path = folder_ + "/" + m.name;
    if (Capture("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v " +
                std::to_string(kFrames) + " " + m.codec + " " + path + " && echo ok")
            .empty())
      GTEST_SKIP() << "ffmpeg not available";
    void* source = nullptr;
    int typeOut = 0;
    ASSERT_EQ(kqImage_ReadOpen(path.c_str(), m.type, &typeOut, &source, nullptr), 1);
    EXPECT_EQ(kqImage_GetCount(source, m.type, 0), 1);
    // Mirrors ReadMovie: min(30 / 2, 10) = 10 for MPEG and 30 / 2 = 15 for the others.
    const int middle = m.type == IMGTYPE_MPEG ? 10 : kFrames / 2;
    // (depth, 16.16 percentage, frame): the middle, 50.0, the end clamped to the last frame.
    const int hints[][3] = {
        {-1, 0, middle}, {1, 50 << 16, kFrames / 2}, {1, 100 << 16, kFrames - 1}};
    for (const auto& hint : hints) {
      Picture p;
      // Set afresh for each read because ReadMovie clears the depth. A depth of -1 stands for
      // passing no depth at all, which makes the positions count for nothing.
      int depth = hint[0], positions[3] = {hint[1], 0, 0};
      ASSERT_GT(kqImage_ReadFileEx(nullptr, m.type, 0, source, 0, hint[0] < 0 ? nullptr : &depth,
                                   positions, 0, nullptr, nullptr, 0, &p.header, &p.bits),
                0)
          << "frame " << hint[2];
      // ffmpeg decodes the same file and picks the frame by its number. The backslash keeps the
      // comma inside eq() from ending the filter.
      std::string expected =
          Capture("ffmpeg -loglevel error -i " + path + " -vf 'select=eq(n\\," +
                  std::to_string(hint[2]) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
      // Also catches a failed ffmpeg run, whose output Capture returns as an empty string.
      ASSERT_EQ(expected.size(), 64u * 48u * 3u);
      EXPECT_EQ(Rgb24(p.header, p.bits), expected) << "frame " << hint[2];
    }
    EXPECT_EQ(kqImage_Close(source, m.type), 1);
  }
}

TEST_F(MoviesIconsTest, IconComposedOverGreenThroughTheSource) {
  if (DIB_LoadLibrary(IMGTYPE_ICON) == nullptr) GTEST_SKIP() << "no icon codec";
  // Pillow draws a 16 x 16 picture whose left columns are transparent; icotool makes the icon.
  std::string png = folder_ + "/i.png", ico = folder_ + "/i.ico";
  if (Capture("/usr/bin/python3 -c \"from PIL import Image\nim = Image.new('RGBA', (16, 16))\n"
              "im.putdata([(x * 16, y * 16, 128, 0 if x < 5 else 255) for y in range(16) "
              "for x in range(16)])\nim.save('" +
              png + "')\" && icotool -c -b 24 -o " + ico + " " + png + " && echo ok")
          .empty())
    GTEST_SKIP() << "python3 with Pillow or icotool not available";
  MemFile* file = kqImage_CreateFile(ico.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(kqImage_GetCount(file, IMGTYPE_ICON, 0), 1);
  Picture p;
  EXPECT_GT(kqImage_ReadFile(nullptr, IMGTYPE_ICON, 0, file, 0, 0, nullptr, nullptr, RGB(0, 255, 0),
                             &p.header, &p.bits),
            0);
  kqImage_CloseHandle(file);
  ASSERT_NE(p.header, nullptr);
  // Rgb24 can only read pictures of 24 or 32 bits.
  ASSERT_GE(p.header->biBitCount, 24);
  std::string rgb = Rgb24(p.header, p.bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const char* px = rgb.data() + (y * 16 + x) * 3;
      // Columns 0 to 4 have alpha 0 and must show the green background; the others must keep the
      // colour Pillow gave them, such as (80, 0, 128) at x = 5, y = 0.
      std::string want = x < 5 ? std::string{0, static_cast<char>(255), 0}
                               : std::string{static_cast<char>(x * 16), static_cast<char>(y * 16),
                                             static_cast<char>(128)};
      EXPECT_EQ(std::string(px, 3), want) << x << "," << y;
    }
}

TEST_F(MoviesIconsTest, SixteenBitIconLibraryNamedAsAProgramOpensAsAMemoryFile) {
  if (DIB_LoadLibrary(IMGTYPE_EXE) == nullptr) GTEST_SKIP() << "no icon codec";
  std::string exe = folder_ + "/x.exe";
  {
    // The block closes both streams, so the copy is complete on disk before it is opened below.
    std::ifstream in(std::string(IMAGEFILES_DIR) + "/ne.icl", std::ios::binary);
    std::ofstream(exe, std::ios::binary) << in.rdbuf();
  }
  void* handle = nullptr;
  int typeOut = 0, error = 0;
  ASSERT_EQ(kqImage_ReadOpen(exe.c_str(), IMGTYPE_EXE, &typeOut, &handle, &error), 1);
  // The name says program, but the type handed back is that of an icon library. The handle is then
  // a memory file and not a module, so later calls must be given this type.
  EXPECT_EQ(typeOut, IMGTYPE_ICONLIB);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(static_cast<MemFile*>(handle)->kind, static_cast<DWORD>(MEMFILE_HANDLE));
  EXPECT_EQ(kqImage_GetCount(handle, IMGTYPE_ICON, IMGTYPE_ICONLIB), 0);  // no resource table
  // kqImage_GetCount answers 0 for a bitmap because an icon library is counted only for icon,
  // cursor and icon library types.
  EXPECT_EQ(kqImage_GetCount(handle, IMGTYPE_BITMAP, IMGTYPE_ICONLIB), 0);
  EXPECT_EQ(kqImage_Close(handle, IMGTYPE_ICONLIB), 1);
  // With no place to report the changed type, the same open is refused: the handle is reset to
  // null and an error is set.
  EXPECT_EQ(kqImage_ReadOpen(exe.c_str(), IMGTYPE_EXE, nullptr, &handle, &error), -1);
  EXPECT_EQ(handle, nullptr);
  EXPECT_NE(error, 0);
}

}  // namespace

}  // namespace movies_icons_test
