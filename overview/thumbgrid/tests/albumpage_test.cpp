// The album page window: the spread arithmetic against an independent model, the zoom cache
// shared between windows, zooms scaled from the mount's own pictures, the info area of a
// mount, the label band, page painting, and the spread refilled from the view.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "item_model.h"
#include "geometry.h"
#include "paint.h"
#include "python_oracle.h"

namespace albumpage_test {  // one unity batch may hold several test files

namespace {

std::string TempName(const char* prefix) {
  char folder[MAX_PATH], path[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  GetTempFileNameA(folder, prefix, 0, path);
  return path;
}

// A mount album: a page picture of 200 x 150, `perRow` cells per row and the given gap.
class Mount {
 public:
  explicit Mount(int perRow, int gapX = 20, int gapY = 4) {
    picture_ = TempName("PGP");
    DibImage page = ovtest::MakeTestPicture(kWidth, kHeight, 3);
    HANDLE file = CreateFileA(picture_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
    DIB_WriteFile(nullptr, mf, IMGTYPE_BITMAP, 24, nullptr, nullptr, page.header, page.bits);
    kqFreeFileMem(mf);
    CloseHandle(file);
    DIB_Free(page.header, page.bits);
    path_ = TempName("MNT");
    DeleteFileA(path_.c_str());
    HWND design = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400,
                                  nullptr, nullptr, nullptr, nullptr);
    kqSendMsg(design, OVM_SETBACKPICTURE, 0, reinterpret_cast<LPARAM>(picture_.c_str()));
    kqSendMsg(design, OVM_SETITEMSPERLINEH, perRow, 0);
    INT gap[2] = {gapX, gapY};
    kqSendMsg(design, OVM_SETCELLGAP, 0, reinterpret_cast<LPARAM>(gap));
    saved_ = kqSendMsg(design, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(path_.c_str())) != 0;
    DestroyWindow(design);
  }
  ~Mount() {
    DeleteFileA(path_.c_str());
    DeleteFileA(picture_.c_str());
  }
  const char* path() const { return path_.c_str(); }
  bool saved() const { return saved_; }
  static constexpr int kWidth = 200, kHeight = 150;

 private:
  std::string picture_, path_;
  bool saved_ = false;
};

HWND NewAlbum() {
  return CreateWindowExA(0, ALBUM_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                         nullptr, nullptr);
}

LRESULT Msg(HWND window, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  return kqSendMsg(window, msg, w, l);
}

SIZE PageSize(HWND album) {
  INT size[2] = {0, 0};
  Msg(album, OVM_ALBUM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(size));
  return SIZE{size[0], size[1]};
}

std::string SlotTitle(HWND album, int slot) {
  const OverviewItem* item =
      reinterpret_cast<const OverviewItem*>(Msg(album, OVM_GETITEMRECORD, slot));
  return item && item->title ? item->title : "";
}

// The spread arithmetic as the documentation states it, written afresh: spreads, pages, items
// per spread, page and slot, and the index mapping both ways.
const char kSpreadOracle[] = R"(
def answer(data):
    n, pages, lines, per_row = map(int, data.split())
    q = lines * per_row
    p = pages * q
    def on_spread(s):
        return p if p * (s + 1) <= n else max(0, n - p * s)
    def pages_on(s):
        return -(-on_spread(s) // q)
    def on_page(s, pg):
        k = on_spread(s)
        if pg >= pages_on(s): return 0
        return q if q * (pg + 1) <= k else max(0, k - q * pg)
    spreads = n // p + 1
    out = [p, q, spreads, -(-n // q)]
    for s in range(spreads + 1):
        out += [on_spread(s), pages_on(s)] + [on_page(s, pg) for pg in range(3)]
        out += [s * p + slot for slot in (0, p - 1)]
    for i in (-1, 0, p - 1, p, n - 1, n):
        out += [0, 0] if i < 0 else [i // p, i % p]
    return ' '.join(map(str, out)).encode()
)";

TEST(AlbumPage, SpreadArithmeticMatchesTheModel) {
  Mount mount(3);
  ASSERT_TRUE(mount.saved());
  HWND album = NewAlbum();
  HWND view = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(album && view);
  EXPECT_EQ(Msg(album, OVM_ALBUM_GETSPREADCOUNT), 0);  // no mount: every count is 0
  EXPECT_EQ(Msg(album, OVM_ALBUM_SETVIEW, reinterpret_cast<WPARAM>(view)), 1);
  EXPECT_EQ(Msg(album, OVM_ALBUM_OPEN, MAKELONG(3, 2), reinterpret_cast<LPARAM>(mount.path())), 0);
  struct Case {
    int n, pages, lines;
  };
  const Case cases[] = {{0, 1, 1},   {1, 1, 1},  {3, 1, 1},  {6, 2, 1},  {7, 2, 1},
                        {12, 2, 2},  {13, 2, 2}, {11, 1, 2}, {24, 2, 4}, {25, 2, 4},
                        {100, 1, 3}, {99, 2, 3}, {5, 2, 3}};
  std::vector<std::string> inputs, got;
  for (const Case& k : cases) {
    ASSERT_EQ(Msg(album, OVM_ALBUM_OPEN, MAKELONG(k.pages, k.lines),
                  reinterpret_cast<LPARAM>(mount.path())),
              1);
    Msg(view, OVM_SETITEMCOUNT, k.n);
    ASSERT_EQ(Msg(album, OVM_ALBUM_GETVIEWITEMCOUNT), k.n);
    const int p = static_cast<int>(Msg(album, OVM_ALBUM_GETITEMSPERSPREAD));
    const int spreads = static_cast<int>(Msg(album, OVM_ALBUM_GETSPREADCOUNT));
    std::string line =
        std::to_string(p) + " " + std::to_string(Msg(album, OVM_ALBUM_GETITEMSPERPAGE)) + " " +
        std::to_string(spreads) + " " + std::to_string(Msg(album, OVM_ALBUM_GETPAGECOUNT));
    auto add = [&line](LRESULT v) { line += " " + std::to_string(v); };
    for (int s = 0; s <= spreads; ++s) {
      add(Msg(album, OVM_ALBUM_GETSPREADITEMCOUNT, s));
      add(Msg(album, OVM_ALBUM_GETSPREADPAGECOUNT, s));
      for (int page = 0; page < 3; ++page) add(Msg(album, OVM_ALBUM_GETPAGEITEMCOUNT, s, page));
      add(Msg(album, OVM_ALBUM_SPREADTOITEM, 0, s));
      add(Msg(album, OVM_ALBUM_SPREADTOITEM, p - 1, s));
    }
    for (int i : {-1, 0, p - 1, p, k.n - 1, k.n}) {
      INT spread = -7;
      const LRESULT slot = Msg(album, OVM_ALBUM_ITEMTOSPREAD, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(&spread));
      add(spread);
      add(slot);
    }
    got.push_back(line);
    inputs.push_back(std::to_string(k.n) + " " + std::to_string(k.pages) + " " +
                     std::to_string(k.lines) + " 3");
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(kSpreadOracle, inputs, &answers)) GTEST_SKIP() << "no python3";
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_TRUE(answers[i]) << inputs[i];
    EXPECT_EQ(got[i], *answers[i]) << "n pages lines perRow: " << inputs[i];
  }
  // The current spread stands for -1.
  Msg(view, OVM_SETITEMCOUNT, 10);
  Msg(album, OVM_ALBUM_OPEN, MAKELONG(1, 1), reinterpret_cast<LPARAM>(mount.path()));
  Msg(album, OVM_ALBUM_SETSPREAD, 3, 0);
  EXPECT_EQ(Msg(album, OVM_ALBUM_GETSPREAD), 3);
  EXPECT_EQ(Msg(album, OVM_ALBUM_GETSPREADITEMCOUNT, static_cast<WPARAM>(-1)), 1);
  EXPECT_EQ(Msg(album, OVM_ALBUM_SPREADTOITEM, 0, -1), 9);
  Msg(album, OVM_ALBUM_SETSPREAD, 99, 0x10000);  // beyond the last: the last
  EXPECT_EQ(Msg(album, OVM_ALBUM_GETSPREAD), 3);
  DestroyWindow(album);
  DestroyWindow(view);
}

TEST(AlbumPage, AMountSetsTheInfoAreaWithoutANegativeWidth) {
  struct Case {
    int gapX;
    int infoWidth, gapAfter;  // built-in frame: image rectangle left 3, so L x 3 = 9
  };
  for (const Case& k : {Case{20, 11, 6}, Case{9, 0, 6}, Case{4, 0, 1}}) {
    Mount mount(3, k.gapX);
    ASSERT_TRUE(mount.saved());
    HWND album = NewAlbum();
    ASSERT_EQ(Msg(album, OVM_ALBUM_OPEN, MAKELONG(2, 1), reinterpret_cast<LPARAM>(mount.path())),
              1);
    const OverviewControl* c = LiveControl(album);
    EXPECT_EQ(c->infoArea[INFO_WIDTH], k.infoWidth) << k.gapX;
    EXPECT_EQ(c->gapX, k.gapAfter) << k.gapX;
    EXPECT_EQ(c->margins.right, 0);
    EXPECT_EQ(c->margins.bottom, 0);
    EXPECT_EQ(Msg(album, OVM_ALBUM_GETITEMSPERSPREAD), 6);
    DestroyWindow(album);
  }
}

TEST(AlbumPage, ZoomedPicturesAreSharedAndNeverCompound) {
  Mount mount(3);
  ASSERT_TRUE(mount.saved());
  HWND first = NewAlbum(), second = NewAlbum(), third = NewAlbum();
  for (HWND album : {first, second, third})
    ASSERT_EQ(Msg(album, OVM_ALBUM_OPEN, MAKELONG(1, 2), reinterpret_cast<LPARAM>(mount.path())),
              1);
  EXPECT_EQ(PageSize(first).cx, Mount::kWidth);
  // Two windows at 150 % share one entry and its pictures.
  EXPECT_NE(Msg(first, OVM_ALBUM_SETZOOM, 0x18000), 0);
  EXPECT_NE(Msg(second, OVM_ALBUM_SETZOOM, 0x18000), 0);
  const OverviewControl* a = LiveControl(first);
  const OverviewControl* b = LiveControl(second);
  EXPECT_NE(a->sharedPictures, 0);
  EXPECT_EQ(a->sharedPictures, b->sharedPictures);
  EXPECT_EQ(a->backPicture.header, b->backPicture.header);
  EXPECT_EQ(PageSize(second).cx, Mount::kWidth * 3 / 2);
  EXPECT_EQ(PageSize(second).cy, Mount::kHeight * 3 / 2);
  // 100 % -> 150 % -> 200 % gives the mount's size x 2.0, the picture another window gets for
  // 200 % straight away.
  EXPECT_EQ(Msg(third, OVM_ALBUM_SETZOOM, 0x10000), 1);
  EXPECT_EQ(PageSize(third).cx, Mount::kWidth);
  EXPECT_NE(Msg(third, OVM_ALBUM_SETZOOM, 0x18000), 0);
  EXPECT_NE(Msg(third, OVM_ALBUM_SETZOOM, 0x20000), 0);
  EXPECT_EQ(PageSize(third).cx, Mount::kWidth * 2);
  EXPECT_EQ(PageSize(third).cy, Mount::kHeight * 2);
  EXPECT_NE(Msg(first, OVM_ALBUM_SETZOOM, 0x20000), 0);
  EXPECT_EQ(a->backPicture.header, LiveControl(third)->backPicture.header);
  // A reduction, and the frame picture scaled with the page.
  EXPECT_NE(Msg(second, OVM_ALBUM_SETZOOM, 0x8000), 0);
  EXPECT_EQ(PageSize(second).cx, Mount::kWidth / 2);
  EXPECT_EQ(Msg(second, OVM_ALBUM_SETZOOM, 0), 0);  // nothing left to show: refused
  EXPECT_EQ(PageSize(second).cx, Mount::kWidth / 2);
  for (HWND album : {first, second, third}) DestroyWindow(album);
  // Without a page picture there is nothing to zoom.
  HWND bare = NewAlbum();
  EXPECT_EQ(Msg(bare, OVM_ALBUM_SETZOOM, 0x18000), 0);
  DestroyWindow(bare);
}

TEST(AlbumPage, TheLabelBandKeepsItsSizeAsFarAsTheGapAllows) {
  for (int gapY : {40, 1}) {
    Mount mount(3, 20, gapY);
    ASSERT_TRUE(mount.saved());
    HWND album = NewAlbum();
    Msg(album, OVM_ALBUM_OPEN, MAKELONG(1, 2), reinterpret_cast<LPARAM>(mount.path()));
    const OverviewControl* c = LiveControl(album);
    const int above = c->labelGapAbove, below = c->labelGapBelow;
    ASSERT_GT(above + below + c->labelLineHeight, 0);
    EXPECT_NE(Msg(album, OVM_ALBUM_SETZOOM, 0x8000), 0);
    if (gapY == 40) {  // a wide gap takes the whole difference
      EXPECT_EQ(c->labelGapAbove, above);
      EXPECT_EQ(c->labelGapBelow, below);
      EXPECT_LT(c->gapY, 20);
    } else {  // a narrow one: the label spaces shrink, never below 0, and so does the gap
      EXPECT_LT(c->labelGapAbove + c->labelGapBelow, above + below);
      EXPECT_GE(c->gapY, 0);
    }
    DestroyWindow(album);
  }
}

TEST(AlbumPage, ThePagePictureIsTiledFromTheViewOrigin) {
  Mount mount(3);
  ASSERT_TRUE(mount.saved());
  HWND album = NewAlbum();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 450, 320);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(Msg(album, OVM_PAINTBACKGROUND), 0);  // no device context
  Msg(album, OVM_SETBACKCOLOR, 0, RGB(10, 20, 30));
  EXPECT_EQ(Msg(album, OVM_PAINTBACKGROUND, 0, reinterpret_cast<LPARAM>(dc)), 1);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(10, 20, 30));
  ASSERT_EQ(Msg(album, OVM_ALBUM_OPEN, MAKELONG(1, 1), reinterpret_cast<LPARAM>(mount.path())), 1);
  thumbgrid::SetOrigin(LiveControl(album), 30, 10);
  EXPECT_EQ(Msg(album, OVM_PAINTBACKGROUND, 0, reinterpret_cast<LPARAM>(dc)), 1);
  // The test picture (seed 3) at column x, row y from the top.
  auto expected = [](int x, int y) {
    return RGB(30 + (x + y) * 120 / (Mount::kWidth + Mount::kHeight) + 24,
               20 + y * 180 / Mount::kHeight + 9, 20 + x * 180 / Mount::kWidth + 15);
  };
  for (POINT p : {POINT{0, 0}, POINT{169, 139}, POINT{170, 140}, POINT{371, 291}, POINT{449, 319}})
    EXPECT_EQ(GetPixel(dc, p.x, p.y),
              expected((p.x + 30) % Mount::kWidth, (p.y + 10) % Mount::kHeight))
        << p.x << "," << p.y;
  // At 200 % the page shows the same picture twice as large (a smooth ramp: interpolation
  // stays within a few levels of the source pixel).
  ASSERT_NE(Msg(album, OVM_ALBUM_SETZOOM, 0x20000), 0);
  thumbgrid::SetOrigin(LiveControl(album), 0, 0);
  EXPECT_EQ(Msg(album, OVM_PAINTBACKGROUND, 0, reinterpret_cast<LPARAM>(dc)), 1);
  auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 4 &&
           std::abs(GetGValue(a) - GetGValue(b)) <= 4 && std::abs(GetBValue(a) - GetBValue(b)) <= 4;
  };
  for (POINT p : {POINT{10, 10}, POINT{100, 70}, POINT{190, 140}})
    EXPECT_TRUE(near(GetPixel(dc, 2 * p.x, 2 * p.y), expected(p.x, p.y))) << p.x << "," << p.y;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DestroyWindow(album);
}

// An album page on a view of `count` items with three items per spread.
struct Linked {
  explicit Linked(int count) : model(count), mount(3) {
    album = NewAlbum();
    view = model.window();
    Msg(album, OVM_ALBUM_SETVIEW, reinterpret_cast<WPARAM>(view));
    Msg(album, OVM_ALBUM_OPEN, MAKELONG(1, 1), reinterpret_cast<LPARAM>(mount.path()));
  }
  ~Linked() {
    if (IsWindow(album)) DestroyWindow(album);
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (int i = 0; i < Msg(album, OVM_GETITEMCOUNT); ++i) titles.push_back(SlotTitle(album, i));
    return titles;
  }
  ovtest::ItemModel model;
  Mount mount;
  HWND album = nullptr, view = nullptr;
};

using Titles = std::vector<std::string>;

TEST(AlbumPage, ASpreadShowsItsViewItemsAndIsRefilledAfterDeletes) {
  Linked s(10);
  ASSERT_EQ(Msg(s.album, OVM_ALBUM_GETITEMSPERSPREAD), 3);
  EXPECT_EQ(Msg(s.album, OVM_ALBUM_SETSPREAD, 1, 0), 1);
  EXPECT_EQ(s.Titles(), (Titles{"item 4", "item 5", "item 6"}));
  // Slot messages reach the view item of the spread.
  EXPECT_EQ(Msg(s.album, OVM_GETITEMNUMBER, 2), 6);
  Msg(s.album, OVM_SETITEMROTATION, 1, 90);
  EXPECT_EQ(s.model.control()->items[4]->rotation, 90);
  EXPECT_EQ(LiveControl(s.album)->items[1]->rotation, 90);
  // Deleting view items 3-5 (the spread's first two and one before it) refills the spread.
  EXPECT_NE(Msg(s.view, OVM_DELETEITEMS, 2, 3), 0);
  EXPECT_EQ(s.Titles(), (Titles{"item 7", "item 8", "item 9"}));
  // Deleting through the album maps its slots: slot 0 of spread 1 is view item 3.
  EXPECT_NE(Msg(s.album, OVM_DELETEITEMS, 0, 1), 0);
  EXPECT_EQ(Msg(s.view, OVM_GETITEMCOUNT), 6);
  EXPECT_EQ(s.Titles(), (Titles{"item 8", "item 9", "item 10"}));
  // A delete that empties the spread's range leaves the last spread shown.
  EXPECT_NE(Msg(s.view, OVM_DELETEITEMS, 3, 3), 0);
  EXPECT_EQ(Msg(s.album, OVM_ALBUM_GETSPREAD), 1);
  EXPECT_EQ(s.Titles(), Titles{});
  EXPECT_NE(Msg(s.view, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0), 0);
  EXPECT_EQ(Msg(s.album, OVM_ALBUM_GETSPREAD), 0);
  EXPECT_EQ(Msg(s.album, OVM_GETITEMCOUNT), 0);
  // The view only hides when closed.
  ShowWindow(s.view, SW_SHOW);
  SendMessageA(s.view, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(s.view));
  EXPECT_FALSE(IsWindowVisible(s.view));
}

// A slot filled with a picture made from the view item's file keeps that picture in the
// album's picture store, from where the next request takes it.
TEST(AlbumPage, APictureMadeForASlotIsKeptInTheAlbumPictureStore) {
  Linked s(6);
  OverviewControl* view = s.model.control();
  HGLOBAL block = nullptr;
  view->secondStream = kqAllocFileMem(1, &block, 0);
  ASSERT_NE(view->secondStream, nullptr);
  EXPECT_EQ(Msg(s.album, OVM_ALBUM_SETSPREAD, 1, 0), 1);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(view->items[i]->albumBits, 1) << i;
  EXPECT_EQ(view->items[0]->albumBits, 0);
  DibImage picture{};
  EXPECT_EQ(Msg(s.view, OVM_GETITEMFULLIMAGE, 3, reinterpret_cast<LPARAM>(&picture)), 2);
  ASSERT_NE(picture.header, nullptr);
  DIB_Free(picture.header, picture.bits);
  DestroyWindow(s.album);
  kqFreeFileMem(view->secondStream);
  view->secondStream = nullptr;
}

// A slot keeps the picture it was filled with, and every later read of it (each paint asks)
// answers that a picture is there, whether it was read just now or kept from before.
TEST(AlbumPage, ASlotsPictureInMemoryAnswersAsThere) {
  Linked s(5);
  ASSERT_EQ(Msg(s.album, OVM_ALBUM_SETSPREAD, 0, 1), 1);
  ASSERT_EQ(Msg(s.album, OVM_GETITEMCOUNT), 3);
  for (int slot = 0; slot < 3; ++slot) {
    const OverviewItem* item = LiveControl(s.album)->items[slot];
    ASSERT_NE(item->thumb, nullptr) << slot;
    for (int again = 0; again < 2; ++again)
      EXPECT_EQ(LOWORD(Msg(s.album, OVM_LOADITEMTHUMB, slot, 1)), 1) << slot << " " << again;
    // Dropped, it is read again through the view.
    Msg(s.album, OVM_FREEITEMTHUMB, slot);
    EXPECT_EQ(LOWORD(Msg(s.album, OVM_LOADITEMTHUMB, slot, 1)), 1) << slot;
    EXPECT_NE(item->thumb, nullptr) << slot;
  }
}

// The add's worker fills the slots of the shown spread while the page's thread paints them
// through the view: both take the page's mutexes before the view's, so the add ends and every
// slot shows its picture, with no wait reaching its limit (an inverted order stops the
// process in this build).
TEST(AlbumPage, AnAddToTheShownSpreadEndsWhileThePagePaints) {
  ovtest::ItemModel pictures(0, 6);
  Mount mount(3);
  ASSERT_TRUE(mount.saved());
  HWND album = CreateWindowExA(0, ALBUM_CLASS, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                               nullptr, nullptr, nullptr, nullptr);
  HWND view = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(album && view);
  Msg(album, OVM_SETERRORMODE, 1);
  Msg(album, OVM_ALBUM_SETVIEW, reinterpret_cast<WPARAM>(view));
  ASSERT_EQ(Msg(album, OVM_ALBUM_OPEN, MAKELONG(2, 1), reinterpret_cast<LPARAM>(mount.path())), 1);
  const int limitedBefore = LimitedControlWaits();
  for (int round = 0; round < 3; ++round) {
    std::vector<LPSTR> list;
    for (int k = 0; k < 6; ++k) list.push_back(const_cast<LPSTR>(pictures.file(k).c_str()));
    const int before = static_cast<int>(Msg(view, OVM_GETITEMCOUNT));
    ASSERT_EQ(Msg(album, OVM_ADDFILESASYNC, list.size(), reinterpret_cast<LPARAM>(list.data())), 1);
    // The page paints (and so reads its slots through the view) until the add has ended.
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          InvalidateRect(album, nullptr, FALSE);
          UpdateWindow(album);
          pftest::Pump();
          return LiveControl(view)->workerThread.load() == nullptr;
        },
        "the add's end"));
    ASSERT_EQ(Msg(view, OVM_GETITEMCOUNT), before + 6) << round;
    // The shown spread, refilled after the add, reads each slot's picture once more.
    Msg(album, OVM_ALBUM_SETSPREAD, 0, 1);
    ASSERT_EQ(Msg(album, OVM_GETITEMCOUNT), 6) << round;
    for (int slot = 0; slot < 6; ++slot) {
      EXPECT_EQ(LOWORD(Msg(album, OVM_LOADITEMTHUMB, slot, 1)), 1) << round << " " << slot;
      EXPECT_NE(LiveControl(album)->items[slot]->thumb, nullptr) << round << " " << slot;
    }
    if (round == 1) Msg(view, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
  }
  EXPECT_EQ(LimitedControlWaits(), limitedBefore);
  DestroyWindow(album);
  DestroyWindow(view);
}

TEST(AlbumPage, AnAlbumOpenedThroughThePageFillsTheViewAndShowsSpreadZero) {
  std::string saved = TempName("ALB");
  {
    Linked source(5);
    ASSERT_NE(Msg(source.view, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(saved.c_str())), 0);
  }
  Mount mount(3);
  HWND album = NewAlbum();
  HWND view = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  Msg(album, OVM_ALBUM_SETVIEW, reinterpret_cast<WPARAM>(view));
  Msg(album, OVM_ALBUM_OPEN, MAKELONG(1, 1), reinterpret_cast<LPARAM>(mount.path()));
  EXPECT_EQ(Msg(album, OVM_OPENALBUM, 0, reinterpret_cast<LPARAM>(saved.c_str())), 1);
  EXPECT_EQ(Msg(view, OVM_GETITEMCOUNT), 5);
  EXPECT_EQ(Msg(album, OVM_ALBUM_GETSPREADCOUNT), 2);
  EXPECT_EQ(SlotTitle(album, 0), "item 1");
  EXPECT_EQ(SlotTitle(album, 2), "item 3");
  // A new album empties the page with the view.
  Msg(album, OVM_NEWALBUM);
  EXPECT_EQ(Msg(album, OVM_GETITEMCOUNT), 0);
  DestroyWindow(album);
  DestroyWindow(view);
  DeleteFileA(saved.c_str());
}

TEST(AlbumPage, PageCommandsAndSelectionFollowTheView) {
  Linked s(8);
  Msg(s.album, OVM_ALBUM_SETSPREAD, 0, 0);
  SendMessageA(s.album, WM_COMMAND, IDM_ALBUM_LASTSPREAD, 0);
  EXPECT_EQ(Msg(s.album, OVM_ALBUM_GETSPREAD), 2);
  EXPECT_EQ(s.Titles(), (Titles{"item 7", "item 8"}));
  SendMessageA(s.album, WM_COMMAND, IDM_ALBUM_BACK3, 0);
  EXPECT_EQ(Msg(s.album, OVM_ALBUM_GETSPREAD), 0);
  SendMessageA(s.album, WM_COMMAND, IDM_ALBUM_NEXTSPREAD, 0);
  EXPECT_EQ(Msg(s.album, OVM_ALBUM_GETSPREAD), 1);
  // The hidden view is shown sized for one spread's cells in a row.
  ShowWindow(s.view, SW_HIDE);
  SendMessageA(s.album, WM_COMMAND, IDM_ALBUM_SHOWVIEW, 0);
  EXPECT_TRUE(IsWindowVisible(s.view));
  RECT client{};
  GetClientRect(s.view, &client);
  EXPECT_GE(client.right, 3 * s.model.control()->metrics.cellWidth);
  EXPECT_LT(client.right, 4 * s.model.control()->metrics.cellWidth);
  // Selecting a slot selects its view item; a view selection inside the spread comes back.
  EXPECT_EQ(Msg(s.album, OVM_SELECTITEM, 1, 1), 1);
  EXPECT_EQ(Msg(s.view, OVM_ISSELECTED, 4), 1);
  EXPECT_EQ(s.model.control()->selection.count, LiveControl(s.album)->selection.count);
  Msg(s.view, OVM_SELECTITEM, 5, 1);
  EXPECT_EQ(Msg(s.album, OVM_ISSELECTED, 2), 1);
  EXPECT_EQ(Msg(s.album, OVM_ISSELECTED, 1), 1);
  // A new view item before the spread shifts it by one.
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_TEXT | ITEMMASK_PATH | ITEMMASK_IMAGEREF;
  info.title = const_cast<LPSTR>("new");
  info.path = const_cast<LPSTR>(s.model.file(0).c_str());
  info.imageType = IMGTYPE_JPEG;
  EXPECT_NE(Msg(s.view, OVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(s.Titles(), (Titles{"item 3", "item 4", "item 5"}));
}

}  // namespace

}  // namespace albumpage_test
