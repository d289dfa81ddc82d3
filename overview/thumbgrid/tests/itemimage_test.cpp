// Item pictures: icon and animated cursor files read by index and by their read parameters,
// the progress messages around a read, icon data and alpha blocks, file information.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../../tests/support/image_files.h"
#include "core.h"
#include "iconcodec.h"
#include "pixcore.h"
#include "pixops.h"
#include "thumbgrid.h"

namespace itemimage_test {  // one unity batch may hold several test files

namespace {

using suitetest::MemoryFile;

// Writes the low byte first, so every field built here is little-endian, as icon files and bitmap
// headers need. Bits above the sixteenth are dropped.
void Put16(std::string& s, int v) { s += char(v), s += char(v >> 8); }
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

// One icon image as stored in a file: 8 bits, a grey table, rows from `seed`, an empty mask.
std::string IconData(int side, int seed) {
  std::string s;
  // The height field is doubled because an icon's header counts the colour rows and the mask rows
  // together: side 16 gives 40, 16, 32.
  for (int v : {40, side, 2 * side}) Put32(s, v);
  Put16(s, 1);
  Put16(s, 8);
  // Six more fields complete the header at 12 + 4 + 24 = 40 bytes, the size stated in its first
  // field.
  for (int i = 0; i < 6; ++i) Put32(s, 0);
  for (int i = 0; i < 256; ++i) Put32(s, i * 0x010101);
  // Rows carry no padding, which is right only while `side` is a multiple of 4. The seed makes the
  // pixels of two images of the same side differ.
  for (int i = 0; i < side * side; ++i) s += char(i * seed);
  // Mask rows hold one bit per pixel, rounded up to four bytes: side 48 gives 2 * 4 = 8 bytes a
  // row and 384 in all.
  s.append(static_cast<size_t>((side + 31) / 32 * 4 * side), '\0');
  return s;
}

// Joins exactly three images behind one directory; the caller's array must hold that many.
std::string IcoFile(const std::string* images3) {
  std::string s;
  Put16(s, 0);
  Put16(s, 1);
  Put16(s, 3);
  // The first image starts after the 6-byte header and three 16-byte entries, at byte 54.
  uint32_t offset = 6 + 16 * 3;
  for (int i = 0; i < 3; ++i) {
    const std::string& im = images3[i];
    // The side is read back from the low byte of the width field at byte 4, so it works only for
    // sides below 256.
    const int side = static_cast<unsigned char>(im[4]);
    s += char(side), s += char(side), s += '\0', s += '\0';
    Put16(s, 1);
    Put16(s, 8);
    Put32(s, static_cast<uint32_t>(im.size()));
    Put32(s, offset);
    // An image of side 16 takes 40 + 1024 + 256 + 64 = 1384 bytes, so the second one starts at 54
    // + 1384 = 1438.
    offset += static_cast<uint32_t>(im.size());
  }
  for (int i = 0; i < 3; ++i) s += images3[i];
  return s;
}

// A window that counts the IPD_Progress messages it receives.
int g_progress = 0;
// Registering the same message name again returns the same number, so this matches whatever the
// sender registered under that name.
LRESULT CALLBACK CountProgress(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == RegisterWindowMessageA("IPD_Progress")) ++g_progress;
  return DefWindowProcA(w, m, wp, lp);
}

// A repeated registration of the class fails, but the result is ignored and the window is still
// made from the class that exists. The caller destroys the window.
HWND ProgressWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountProgress;
  wc.lpszClassName = "ItemImageProgress";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "ItemImageProgress", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         nullptr, nullptr);
}

// Owns what a read returns and releases it at the end of the scope, also when an assertion leaves
// the test early. Use a fresh one for each read, or the earlier pointers are overwritten.
struct Read {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  DWORD extSize = 0;
  ItemImageExt* ext = nullptr;
  ~Read() {
    DIB_Free(header, bits);
    kqImageOverView_FreeImageExt(&ext);
  }
};

TEST(ItemImage, AnIconFileIsReadByIndexWithItsIconData) {
  const std::string images[3] = {IconData(16, 3), IconData(32, 5), IconData(48, 7)};
  MemoryFile file(IcoFile(images));
  HWND window = ProgressWindow();
  // The counter is global, so it is cleared after the window exists and just before the read it
  // measures.
  g_progress = 0;
  {
    Read r;
    // Indexes start at 0, so 3 is one past the last of the three images.
    EXPECT_EQ(kqImageOV_ReadImage(window, file.get(), IMGTYPE_ICON, 0, 3, 0, nullptr, nullptr,
                                  0xFFFFFF, &r.header, &r.bits, &r.extSize, &r.ext),
              0);
    EXPECT_EQ(r.header, nullptr);
    EXPECT_EQ(g_progress, 2);  // start and end, even when nothing was read
  }
  // The second read must start from the beginning of the file, wherever the first one left the
  // position.
  kqSetFilePosMem(file, 0);
  Read r;
  // Goes in with a count and filled parameters, and the count comes back as 0: an icon is found by
  // its index alone. Index 1 is the image of side 32.
  INT count = 2, params[3] = {9, 9, 9};
  ASSERT_GT(
      kqImageOV_ReadImageEx(nullptr, file.get(), IMGTYPE_ICON, 0, 1, &count, params, 0, nullptr,
                            nullptr, 0xFFFFFF, &r.header, &r.bits, &r.extSize, &r.ext),
      0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(r.header->biWidth, 32);
  ASSERT_NE(r.ext, nullptr);
  EXPECT_EQ(r.extSize, 16u);
  EXPECT_EQ(r.ext->kind, static_cast<DWORD>(IMGTYPE_ICON));
  // The extra data is the whole stored image, with header, grey table, pixels and mask, and is
  // compared byte for byte with what went into the file.
  EXPECT_EQ(r.ext->dataSize, images[1].size());
  EXPECT_EQ(std::memcmp(r.ext->data, images[1].data(), images[1].size()), 0);
  DestroyWindow(window);
}

TEST(ItemImage, AnAnimatedCursorIsWalkedOnceAndThenReadByItsPlace) {
  std::string data[3] = {IconData(32, 3), IconData(32, 5), IconData(32, 9)};
  IconImage images[3];
  for (int i = 0; i < 3; ++i) ICO_SetIconImage(data[i].data(), &images[i]);
  IconFileParam hot[2] = {{2, 4, 5, 0}, {2, 4, 5, 0}};
  // The first frame holds images 0 and 1, the second holds only image 2.
  AniWriteFrame frames[] = {{2, hot, images}, {1, hot, images + 2}};
  MemoryFile file;
  ASSERT_EQ(ANI_Write(nullptr, file, nullptr, 2, frames), 1);
  kqSetFilePosMem(file, 0);
  Read walked;
  // A count of 0 makes the read walk the frames by index. It then hands back the place it found in
  // `count` and `params`.
  INT count = 0, params[3] = {};
  ASSERT_GT(kqImageOV_ReadImageEx(nullptr, file.get(), IMGTYPE_ANICURSOR, 0, 2, &count, params, 0,
                                  nullptr, nullptr, 0, &walked.header, &walked.bits,
                                  &walked.extSize, &walked.ext),
            0);
  EXPECT_EQ(count, 2);
  // Index 2 passes over the two images of frame 0, so it lands on frame 1, image 0.
  EXPECT_EQ(params[0], 1);
  EXPECT_EQ(params[1], 0);
  ASSERT_NE(walked.ext, nullptr);
  EXPECT_EQ(walked.ext->kind, static_cast<DWORD>(IMGTYPE_ANICURSOR));
  // The same picture read straight from its place (the index no longer matters).
  Read direct;
  ASSERT_GT(
      kqImageOV_ReadImageEx(nullptr, file.get(), IMGTYPE_ANICURSOR, 0, 0, &count, params, 0,
                            nullptr, nullptr, 0, &direct.header, &direct.bits, nullptr, nullptr),
      0);
  const size_t bytes = static_cast<size_t>(DIB_GetLineLength(walked.header, 0)) * 32;
  EXPECT_EQ(std::memcmp(walked.bits, direct.bits, bytes), 0);
  // Beyond the last image the walk finds nothing.
  Read none;
  // With the count still at 2 the read would go by `params` and ignore the index, so it is cleared
  // to force a new walk.
  count = 0;
  EXPECT_EQ(kqImageOV_ReadImageEx(nullptr, file.get(), IMGTYPE_ANICURSOR, 0, 3, &count, params, 0,
                                  nullptr, nullptr, 0, &none.header, &none.bits, nullptr, nullptr),
            0);
}

TEST(ItemImage, IconPathsWithoutAFileFail) {
  Read r;
  // With neither a path nor an open file the answer is -1, distinct from the 0 for an index past
  // the end.
  EXPECT_EQ(kqImageOV_ReadImageEx(nullptr, nullptr, IMGTYPE_ICON, 0, 0, nullptr, nullptr, 0,
                                  nullptr, nullptr, 0, &r.header, &r.bits, nullptr, nullptr),
            -1);
}

TEST(ItemImage, AlphaBlocksAreFreedAndTurnedWithTheirPicture) {
  // Freeing a zeroed block succeeds and also stamps its size field, so the same call prepares a
  // block for use.
  ItemAlphaBlock block{};
  EXPECT_EQ(kqImageOverView_FreeAlpha(&block), 1);
  EXPECT_EQ(block.size, static_cast<DWORD>(ITEMALPHABLOCK_SIZE));
  EXPECT_EQ(kqImageOverView_FreeAlpha(nullptr), 0);
  EXPECT_EQ(kqImageOverView_FreeImageExt(nullptr), 0);
  BITMAPINFOHEADER* dib = nullptr;
  BYTE* bits = nullptr;
  EXPECT_EQ(kqImageOverView_GetAlphaDIB(&block, &dib, &bits), 0);

  BITMAPINFOHEADER t{40, 20, 10, 1, 8};
  ASSERT_GT(DIB_Alloc(&t, 0, &block.alphaDib, &bits), 0);
  // The DIB has a positive height, so its rows run bottom-up and the first byte belongs to the
  // bottom row.
  bits[0] = 200;  // bottom-left pixel
  block.screenWidth = 100;
  block.screenHeight = 50;
  block.left = 10, block.top = 5, block.width = 20, block.height = 10;
  // The mirror comes first: left becomes 100 - 10 - 20 = 70. The turn then makes the old top the
  // new left, 5, and the new top 100 - 70 - 20 = 10. Without the mirror the top would be 70.
  ASSERT_EQ(kqImageOverView_OperateAlpha(MIRROR_LEFTRIGHT, 90, &block), 1);
  // Mirrored: the frame moves to x 70; turned 90 degrees: screen 50 x 100, frame (5, 10) 10 x 20.
  EXPECT_EQ(block.screenWidth, 50);
  EXPECT_EQ(block.screenHeight, 100);
  EXPECT_EQ(block.left, 5);
  EXPECT_EQ(block.top, 10);
  EXPECT_EQ(block.width, 10);
  EXPECT_EQ(block.height, 20);
  ASSERT_EQ(kqImageOverView_GetAlphaDIB(&block, &dib, &bits), 1);
  // The alpha picture is turned together with its frame, from 20 x 10 to 10 x 20.
  EXPECT_EQ(dib->biWidth, 10);
  EXPECT_EQ(dib->biHeight, 20);
  EXPECT_EQ(bits, DIB_GetBitsPtr(dib));
  kqImageOverView_FreeAlpha(&block);
  EXPECT_EQ(block.alphaDib, nullptr);
}

TEST(ItemImage, FileInformationOfAnOpenPictureNeverOpensThePath) {
  MemoryFile file(std::string(1234, 'x'));
  BY_HANDLE_FILE_INFORMATION info{};
  // The expected value comes from asking the open file directly, so the test holds whichever
  // answer that gives.
  EXPECT_EQ(kqImageOV_GetFileInformationByHandle("/no/such/file.jpg", IMGTYPE_JPEG, file, &info),
            kqGetFileInformationByHandleMem(file, &info) ? 1 : 0);
  // The type decides here: the same open file gives 0 when it is named as a program.
  EXPECT_EQ(kqImageOV_GetFileInformationByHandle("/no/such/file.exe", IMGTYPE_EXE, file, &info), 0);
  EXPECT_EQ(kqImageOV_GetFileInformationByHandle(nullptr, IMGTYPE_JPEG, nullptr, &info), 0);
}

}  // namespace

}  // namespace itemimage_test
