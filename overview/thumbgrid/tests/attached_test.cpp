// Attached views: a read-only second view of another control's items that owns copies of
// what it shows, so attaching again and destroying the source first stay clean under ASan.
#include <gtest/gtest.h>

#include <memory>

#include "command_support.h"
#include "item_model.h"

namespace attached_test {  // one unity batch may hold several test files

namespace {

// A plain control whose item-table messages (the album side's) are answered by stand-ins:
// OVM_DELETEITEMS with -1 frees every item, OVM_SETITEMCOUNT sizes the table.
class View {
 public:
  View() {
    window_ = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
    recorder_ = std::make_unique<cmdtest::Recorder>(window_);
    recorder_->Handle(OVM_DELETEITEMS, [this](WPARAM, LPARAM) {
      OverviewControl* c = control();
      for (int i = 0; i < c->itemCount; ++i) kqSendMsg(window_, OVM_FREEITEM, i, 0);
      kqFree(c->items);
      c->items = nullptr;
      c->itemCount = 0;
      return LRESULT{1};
    });
    recorder_->Handle(OVM_SETITEMCOUNT, [this](WPARAM count, LPARAM) {
      OverviewControl* c = control();
      if (!kqRealloc(window_, static_cast<int>(count * sizeof(OverviewItem*)), &c->items))
        return LRESULT{0};
      for (int i = c->itemCount; i < static_cast<int>(count); ++i) c->items[i] = nullptr;
      c->itemCount = static_cast<int>(count);
      return LRESULT{1};
    });
  }
  ~View() { Destroy(); }
  void Destroy() {
    if (!window_) return;
    recorder_.reset();
    DestroyWindow(window_);
    window_ = nullptr;
  }
  HWND window() const { return window_; }
  OverviewControl* control() const { return LiveControl(window_); }

 private:
  HWND window_ = nullptr;
  std::unique_ptr<cmdtest::Recorder> recorder_;
};

void Attach(const View& view, HWND source) {
  EXPECT_EQ(kqSendMsg(view.window(), OVM_ATTACHTO, reinterpret_cast<WPARAM>(source), 0), 0);
}

// The view's item shows its thumbnail from the source's stream: the same picture size.
void ExpectThumbnailReads(const View& view, int index) {
  ASSERT_EQ(LOWORD(kqSendMsg(view.window(), OVM_LOADITEMTHUMB, index, 0)), 1);
  const OverviewItem* item = view.control()->items[index];
  ASSERT_NE(item->thumb, nullptr);
  EXPECT_GT(item->thumb->biWidth, 0);
}

TEST(AttachedView, ShowsCopiesOfTheSourceItemsReadOnly) {
  ovtest::ItemModel source(6);
  source.control()->thumbWidth = 80;  // a look value of the source's own
  source.control()->items[2]->selected = 1;
  View view;
  Attach(view, source.window());
  OverviewControl* v = view.control();
  ASSERT_EQ(v->itemCount, 6);
  EXPECT_TRUE(GetWindowLongA(view.window(), GWL_STYLE) & 0x80);
  EXPECT_EQ(v->thumbWidth, 80);
  EXPECT_EQ(v->modified, 0);
  for (int i = 0; i < 6; ++i) {
    const OverviewItem* mine = v->items[i];
    const OverviewItem* theirs = source.control()->items[i];
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine->path, theirs->path);
    EXPECT_NE(mine->path, theirs->path);
    EXPECT_STREQ(mine->name, theirs->name);
    EXPECT_EQ(mine->thumb, nullptr);
    EXPECT_EQ(mine->lookupPos, -1);
  }
  EXPECT_EQ(v->items[2]->selected, 0);  // the source's selection is its own
  ExpectThumbnailReads(view, 2);
  // Nothing of another window: no record, nothing changes.
  Attach(view, nullptr);
  EXPECT_EQ(view.control()->itemCount, 6);
}

TEST(AttachedView, AttachingAgainAndDestroyingTheSourceFirst) {
  auto first = std::make_unique<ovtest::ItemModel>(3);
  auto second = std::make_unique<ovtest::ItemModel>(4, 4);
  View view;
  Attach(view, first->window());
  Attach(view, second->window());
  ASSERT_EQ(view.control()->itemCount, 4);
  // The first source keeps its texts and its files.
  for (int i = 0; i < 3; ++i)
    EXPECT_STREQ(first->control()->items[i]->path, first->file(first->PictureOf(i)).c_str());
  EXPECT_EQ(LOWORD(kqSendMsg(first->window(), OVM_LOADITEMTHUMB, 1, 0)), 1);
  // The second source goes first: the view still reads its thumbnails and ends cleanly.
  second.reset();
  ExpectThumbnailReads(view, 3);
  EXPECT_STREQ(view.control()->items[0]->title, "item 1");
  view.Destroy();
  EXPECT_EQ(LOWORD(kqSendMsg(first->window(), OVM_LOADITEMTHUMB, 2, 0)), 1);
}

TEST(AttachedView, DropsItsOwnFilesAndANeverSavedAlbum) {
  ovtest::ItemModel source(0);
  View view;
  OverviewControl* v = view.control();
  const std::string stream = v->streamPath;
  ASSERT_NE(GetFileAttributesA(stream.c_str()), INVALID_FILE_ATTRIBUTES);
  // A new album never saved: an empty album file.
  char folder[MAX_PATH], album[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  GetTempFileNameA(folder, "OVA", 0, album);
  HANDLE file = CreateFileA(album, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  v->albumFile = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  strcpy(v->albumPath, album);
  Attach(view, source.window());
  EXPECT_EQ(GetFileAttributesA(album), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(stream.c_str()), INVALID_FILE_ATTRIBUTES);
  // An empty source: an empty, read-only view; the source's own stream is untouched.
  EXPECT_EQ(v->itemCount, 0);
  EXPECT_TRUE(GetWindowLongA(view.window(), GWL_STYLE) & 0x80);
  view.Destroy();
  EXPECT_NE(GetFileAttributesA(source.control()->streamPath), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

}  // namespace attached_test
