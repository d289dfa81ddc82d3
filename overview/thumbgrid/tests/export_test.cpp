// Exporting thumbnails: the numbered series and the GIF animation, read back by other tools
// (ImageMagick's identify, giflib's giftext, Pillow).
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export.h"
#include "item_model.h"
#include "modal_support.h"
#include "python_oracle.h"
#include "scratch_folder.h"

// The picture dialogs' save dialog: the album commands' stand-in (cmd_album_test.cpp).
extern std::function<int(ImageFileDialogRequest*)> g_saveDialog;

namespace export_test {  // one unity batch may hold several test files

namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and returns what it wrote to standard output. The exit status
// is dropped: a tool that is absent or fails shows up as empty or unparsable text, which the
// callers' assertions then report.
std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A 24-bit picture of `width` x `height` held as the item's thumbnail, and the item's recorded
// source picture size.
void GiveThumbnail(OverviewItem* item, int width, int height, int seed, int sourceWidth,
                   int sourceHeight) {
  // The item is pointed at the picture's own memory, not at a copy, so nothing may free it here.
  // The source size is set apart from the thumbnail's, which lets a test make the two disagree.
  DibImage picture = ovtest::MakeTestPicture(width, height, seed);
  item->thumb = picture.header;
  item->thumbBitsPtr = picture.bits;
  item->imageWidth = sourceWidth;
  item->imageHeight = sourceHeight;
}

void Select(HWND window, std::initializer_list<int> items) {
  for (int index : items) SendMessageA(window, OVM_SELECTITEM, index, MAKELONG(1, 0));
}

TEST(Export, NumberedSeriesNamesAndSizes) {
  ovtest::ItemModel model(10);
  HWND w = model.window();
  pftest::ScratchFolder folder("export");
  ThumbExportSettings s{THUMBEXPORTSETTINGS_SIZE, w, "img", "", 0, 1, 0, 4, IMGTYPE_BITMAP};
  strcpy(s.folder, folder.S("").c_str());
  // Indices 3 and 7 make the two numberings tell apart. With serialKind 0 the files carry the
  // one-based item numbers, img0004 and img0008; with 1 they count on from the base, giving
  // img0001 and img0002.
  const int items[] = {3, 7};
  EXPECT_EQ(ExportSeries(w, &s, items, 2), 2);
  s.serialKind = 1;
  EXPECT_EQ(ExportSeries(w, &s, items, 2), 2);
  // The thumbnail's size as the control holds it (the 400 x 300 picture fitted).
  ASSERT_EQ(LOWORD(SendMessageA(w, OVM_LOADITEMTHUMB, 3, 0)), 1);
  const int tw = model.control()->items[3]->thumb->biWidth;
  const int th = model.control()->items[3]->thumb->biHeight;
  for (const char* name : {"img0004.bmp", "img0008.bmp", "img0001.bmp", "img0002.bmp"}) {
    SCOPED_TRACE(name);
    // L gives the path the tools outside the platform layer can open, while S, used for the export
    // itself, gives the platform's own form.
    const std::string unix = folder.L(name);
    ASSERT_TRUE(fs::exists(unix));
    const std::string got = RunTool("identify -format '%w %h' '" + unix + "' 2>/dev/null");
    int width = 0, height = 0;
    ASSERT_EQ(sscanf(got.c_str(), "%d %d", &width, &height), 2) << got;
    EXPECT_EQ(width, tw);
    EXPECT_EQ(height, th);
  }
}

TEST(Export, SeriesFileNames) {
  ThumbExportSettings s{
      THUMBEXPORTSETTINGS_SIZE, nullptr, "p", "C:\\out\\", 0, 1, 0, 4, IMGTYPE_BITMAP};
  // With serialKind 0 the name uses number; with 1 it uses base + position, so base 10 and
  // position 5 give 15, padded to "015" by three digits. The digits are a minimum: 123 with two
  // digits stays "123". Alignment 1 drops the padding, so 4 stays "4".
  struct Case {
    int serialKind, base, alignment, digits, position, number;
    const char* name;
  } cases[] = {
      {0, 1, 0, 4, 0, 4, "C:\\out\\p0004.bmp"},  {1, 1, 0, 4, 1, 8, "C:\\out\\p0002.bmp"},
      {0, 1, 0, 2, 0, 123, "C:\\out\\p123.bmp"}, {0, 1, 1, 4, 0, 4, "C:\\out\\p4.bmp"},
      {1, 10, 0, 3, 5, 1, "C:\\out\\p015.bmp"},
  };
  for (const Case& c : cases) {
    s.serialKind = c.serialKind;
    s.base = c.base;
    s.alignment = c.alignment;
    s.digits = c.digits;
    EXPECT_EQ(SeriesFileName(&s, c.position, c.number), c.name);
  }
  s.imageType = 0;  // a type without an extension
  EXPECT_EQ(SeriesFileName(&s, 0, 1), "");
}

// giftext's screen and per-frame lines of a file.
struct GifText {
  explicit GifText(const std::string& path) {
    std::string all = RunTool("giftext '" + path + "' 2>&1");
    sscanf(all.c_str() + std::max<size_t>(all.find("Screen Size"), 0),
           "Screen Size - Width = %d, Height = %d", &width, &height);
    // Collects one Frame for each size line. The ++at steps off the match just handled; without it
    // find would return the same place for ever.
    for (size_t at = 0; (at = all.find("Image Size - Left = ", at)) != std::string::npos; ++at) {
      Frame f{};
      sscanf(all.c_str() + at, "Image Size - Left = %d, Top = %d, Width = %d, Height = %d", &f.left,
             &f.top, &f.width, &f.height);
      // The search for a colour map stops at the next frame's heading. Otherwise a later frame's
      // own table would be credited to this one.
      const size_t next = all.find("Image #", at);
      const std::string rest =
          all.substr(at, next == std::string::npos ? std::string::npos : next - at);
      f.localTable = rest.find("Image Has Color Map") != std::string::npos;
      frames.push_back(f);
    }
    text = all;
  }
  struct Frame {
    int left, top, width, height;
    bool localTable;
  };
  int width = 0, height = 0;
  std::vector<Frame> frames;
  std::string text;
};

TEST(Export, AnimationPlacesFramesOnTheLargestPicture) {
  ovtest::ItemModel model(3);
  HWND w = model.window();
  OverviewControl* c = model.control();
  GiveThumbnail(c->items[0], 90, 68, 1, 640, 480);
  GiveThumbnail(c->items[1], 68, 90, 2, 480, 640);
  GiveThumbnail(c->items[2], 90, 68, 1, 640, 480);  // the first frame's picture again
  pftest::ScratchFolder folder("export");
  const std::string path = folder.S("") + "anim.gif";
  const int items[] = {0, 1, 2};
  ASSERT_EQ(ExportAnimation(w, path.c_str(), items, 3), 3);
  const std::string unix = folder.L("anim.gif");

  GifText gif(unix);
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 640);
  ASSERT_EQ(gif.frames.size(), 3u) << gif.text;
  // Each thumbnail is centred on a screen as wide as the widest and as high as the highest source
  // picture. For 90 x 68 on 640 x 640 that is (640 - 90) / 2 = 275 and (640 - 68) / 2 = 286; the
  // upright second frame has the two swapped.
  EXPECT_EQ(gif.frames[0].left, 275);
  EXPECT_EQ(gif.frames[0].top, 286);
  EXPECT_EQ(gif.frames[1].left, 286);
  EXPECT_EQ(gif.frames[1].top, 275);
  // Only a frame whose table differs from the first frame's carries its own.
  EXPECT_FALSE(gif.frames[0].localTable);
  EXPECT_TRUE(gif.frames[1].localTable);
  EXPECT_FALSE(gif.frames[2].localTable);

  std::vector<std::optional<std::string>> answers;
  // Pillow reports the duration of the current frame only, so the script seeks through the frames
  // one at a time. Without Python the test is skipped here, after the giftext checks have already
  // run.
  if (!suitetest::PythonTable(
          "from PIL import Image\n"
          "def answer(data):\n"
          "  im = Image.open(data.decode())\n"
          "  d = [im.info['duration']]\n"
          "  for i in range(1, im.n_frames):\n"
          "    im.seek(i); d.append(im.info['duration'])\n"
          "  return f'{im.n_frames} {im.info[\"loop\"]} {im.size} {d}'.encode()",
          {unix}, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  ASSERT_TRUE(answers[0].has_value());
  // Three frames, loop count 0, which in a GIF means endless, the screen size, and 50 ms for each
  // frame. The file stores delays in hundredths of a second, so that is a stored 5.
  EXPECT_EQ(*answers[0], "3 0 (640, 640) [50, 50, 50]");
}

TEST(Export, AnimationScreenHoldsEveryFrame) {
  // No size information, and a recorded picture smaller than its thumbnail.
  ovtest::ItemModel model(2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  GiveThumbnail(c->items[0], 90, 68, 1, 0, 0);
  GiveThumbnail(c->items[1], 68, 90, 2, 50, 40);
  pftest::ScratchFolder folder("export");
  const std::string path = folder.S("") + "fit.gif";
  const int items[] = {0, 1};
  ASSERT_EQ(ExportAnimation(w, path.c_str(), items, 2), 2);
  GifText gif(folder.L("fit.gif"));
  ASSERT_EQ(gif.frames.size(), 2u) << gif.text;
  // The recorded sizes, 0 x 0 and 50 x 40, are too small for the thumbnails, so the thumbnails set
  // the screen: the width 90 comes from the first and the height 90 from the second.
  EXPECT_EQ(gif.width, 90);
  EXPECT_EQ(gif.height, 90);
  for (const auto& f : gif.frames) {
    EXPECT_GE(f.left, 0);
    EXPECT_GE(f.top, 0);
    EXPECT_LE(f.left + f.width, gif.width);
    EXPECT_LE(f.top + f.height, gif.height);
  }
}

TEST(Export, OneItemInTheTypeChosenInTheSaveDialog) {
  ovtest::ItemModel model(4);
  HWND w = model.window();
  Select(w, {2});
  pftest::ScratchFolder folder("export");
  const std::string path = folder.S("") + "one.png";
  // Plays the user: fills in the path and picks PNG by searching the offered types, since the test
  // does not rely on their order. filterIndex counts from 1, hence i + 1. Returning 1 stands for
  // OK.
  g_saveDialog = [&](ImageFileDialogRequest* request) {
    lstrcpynA(request->file, path.c_str(), static_cast<int>(request->fileSize));
    for (int i = 0; i < request->typeCount; ++i)
      if (request->types[i] == IMGTYPE_PNG) request->filterIndex = i + 1;
    return 1;
  };
  kqSendMsg(w, WM_COMMAND, IDM_EXPORTTHUMBS, 0);
  // The hook is global and its lambda refers to this test's local path, so it must be cleared
  // before the test ends or a later dialog would use a dead reference.
  g_saveDialog = nullptr;
  // Loads the thumbnail before its header is read below; the exported file must have exactly that
  // size.
  ASSERT_EQ(LOWORD(SendMessageA(w, OVM_LOADITEMTHUMB, 2, 0)), 1);
  const BITMAPINFOHEADER* thumb = model.control()->items[2]->thumb;
  EXPECT_EQ(RunTool("identify -format '%m %w %h' '" + folder.L("one.png") + "' 2>/dev/null"),
            "PNG " + std::to_string(thumb->biWidth) + " " + std::to_string(thumb->biHeight));
}

// A picture or animation that cannot be written whole leaves the file it would replace as it
// was: the encoder refuses the type, or no item gives a frame.
TEST(Export, AFailedWriteLeavesTheOldFile) {
  ovtest::ItemModel model(2);
  HWND w = model.window();
  pftest::ScratchFolder folder("export");
  const std::string path = folder.S("") + "kept.gif";
  folder.Write("kept.gif", "old contents");
  DibImage picture = ovtest::MakeTestPicture(8, 8, 1);
  FileParam param{};
  DIB_InitFileParam(IMGTYPE_BITMAP, &param);
  // Both failing calls aim at the same existing file, and its contents are checked after each, so
  // a failure shows which of them touched it. Here the type 0x7FFF is what gets refused; the
  // picture itself is valid.
  EXPECT_LE(WriteImageFile(nullptr, nullptr, path.c_str(), 0x7FFF, &param, picture.header,
                           picture.bits, 0),
            0);
  EXPECT_EQ(folder.Read("kept.gif"), "old contents");
  // The model has only items 0 and 1, so index 99 yields no frame and the count returned is 0.
  const int missing[] = {99};
  EXPECT_EQ(ExportAnimation(w, path.c_str(), missing, 1), 0);
  EXPECT_EQ(folder.Read("kept.gif"), "old contents");
  // This picture was never handed to an item, so the test has to free it itself.
  DIB_Free(picture.header, picture.bits);
}

TEST(Export, CommandCancelledWritesNothing) {
  ovtest::ItemModel model(4);
  HWND w = model.window();
  Select(w, {1});
  // Empties the record of dialogs left by earlier tests; the count at the end depends on it.
  pftest::TakeModalRecords();
  EXPECT_EQ(kqSendMsg(w, WM_COMMAND, IDM_EXPORTTHUMBS, 0), 0);
  // Several items: the animation question comes first (ended at once without a display).
  Select(w, {1, 2});
  EXPECT_EQ(kqSendMsg(w, WM_COMMAND, IDM_EXPORTTHUMBS, 0), 0);
  PfModalRecord records[4];
  // The single record belongs to the command with two items selected. The one with a single item
  // asks no animation question and adds none.
  ASSERT_EQ(PfGetModalRecords(records, 4), 1);
  EXPECT_STREQ(records[0].title, "ｻﾑﾈｲﾙｲﾒｰｼﾞの保存");
}

}  // namespace

}  // namespace export_test
