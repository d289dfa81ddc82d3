// A small item model for the control's tests. It creates a control (headless, top-level or a
// child of `parent`), gives it `count` items through kqImageOV_Subclass and counts the
// OVM_READITEMIMAGE requests the control answers.
//
// Items are the control's own OverviewItem records. Each points at one of `distinct` test
// pictures (400 x 300, 24-bit, different per picture) written as files of `fileType` in the
// temporary folder; with `stored` every item's thumbnail is already in the control's stream
// (written with WriteItemImageToStream once per picture and shared by its items, so 100,000
// items cost ten encodings), else the items wait to be read (needsRead 1, nothing stored).
//
//   ovtest::ItemModel model(100);            // 100 items, JPEG thumbnails stored
//   HWND control = model.window();
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core.h"
#include "dispatch.h"
#include "pixcore.h"
#include "pixops.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace ovtest {

constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 300;

// A 24-bit test picture: smooth ramps that differ by seed (0-9). The caller frees it (DIB_Free).
inline DibImage MakeTestPicture(int width, int height, int seed) {
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = width;
  t.biHeight = height;
  t.biPlanes = 1;
  t.biBitCount = 24;
  DibImage dib{};
  if (DIB_Alloc(&t, 0, &dib.header, &dib.bits) <= 0) return DibImage{};
  int stride = (width * 3 + 3) & ~3;
  for (int y = 0; y < height; ++y) {
    BYTE* row = dib.bits + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      row[3 * x + 0] = static_cast<BYTE>(20 + x * 180 / width + seed * 5);
      row[3 * x + 1] = static_cast<BYTE>(20 + y * 180 / height + seed * 3);
      row[3 * x + 2] = static_cast<BYTE>(30 + (x + y) * 120 / (width + height) + seed * 8);
    }
  }
  return dib;
}

inline LPSTR CopyText(const std::string& text) {
  LPSTR copy = nullptr;
  if (kqAlloc(nullptr, static_cast<int>(text.size()) + 1, &copy))
    memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

class ItemModel {
 public:
  explicit ItemModel(int count, int distinct = 10, bool stored = true, int fileType = IMGTYPE_JPEG,
                     DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, int width = 1024,
                     int height = 768)
      : count_(count) {
    window_ = CreateWindowExA(0, OVERVIEW_CLASS, "", style, 0, 0, width, height, parent, nullptr,
                              nullptr, nullptr);
    if (!window_) return;
    control_ = LiveControl(window_);
    {
      std::lock_guard<std::mutex> guard(Models().lock);
      Models().map[window_] = this;
    }
    kqImageOV_Subclass(window_, &Proc);
    WritePictures(distinct, fileType);
    Fill(stored);
  }

  ~ItemModel() {
    if (!window_) return;
    if (IsWindow(window_)) DestroyWindow(window_);
    std::lock_guard<std::mutex> guard(Models().lock);
    Models().map.erase(window_);
    for (const std::string& path : files_) DeleteFileA(path.c_str());
  }

  ItemModel(const ItemModel&) = delete;
  ItemModel& operator=(const ItemModel&) = delete;

  HWND window() const { return window_; }
  OverviewControl* control() const { return control_; }
  int count() const { return count_; }
  const std::string& file(int picture) const { return files_[picture]; }
  // The test picture an item shows (its index modulo the distinct pictures).
  int PictureOf(int item) const { return item % static_cast<int>(files_.size()); }
  // Item filters the model answers for OVM_GETITEMFILTER (0 = the control's).
  void SetItemFilter(int item, int filter) { control_->items[item]->filter = filter; }
  // How many OVM_READITEMIMAGE requests the model answered.
  int reads() const { return reads_; }

 private:
  struct Registry {
    std::mutex lock;
    std::unordered_map<HWND, ItemModel*> map;
  };
  static Registry& Models() {
    static Registry registry;
    return registry;
  }
  static ItemModel* Find(HWND window) {
    std::lock_guard<std::mutex> guard(Models().lock);
    auto it = Models().map.find(window);
    return it == Models().map.end() ? nullptr : it->second;
  }

  // The test pictures are the same in every model: each is drawn and encoded as a file of a
  // type once per process, and fitted once per thumbnail size; the models only read them.
  struct PictureCache {
    std::mutex lock;
    std::map<int, DibImage> pictures;                          // by picture
    std::map<std::pair<int, int>, std::string> files;          // by picture and file type
    std::map<std::tuple<int, int, int>, DibImage> thumbnails;  // by picture and box
  };
  static PictureCache& Pictures() {
    static PictureCache cache;
    return cache;
  }

  void WritePictures(int distinct, int fileType) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    PictureCache& cache = Pictures();
    std::lock_guard<std::mutex> guard(cache.lock);
    for (int k = 0; k < distinct; ++k) {
      char path[MAX_PATH];
      GetTempFileNameA(folder, "OVT", 0, path);
      auto drawn = cache.pictures.find(k);
      if (drawn == cache.pictures.end())
        drawn = cache.pictures.emplace(k, MakeTestPicture(kPictureWidth, kPictureHeight, k)).first;
      const DibImage picture = drawn->second;
      auto encoded = cache.files.find({k, fileType});
      if (encoded == cache.files.end()) {
        HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
        DIB_WriteFile(nullptr, mf, fileType, 24, nullptr, nullptr, picture.header, picture.bits);
        kqFreeFileMem(mf);
        std::string bytes(GetFileSize(file, nullptr), '\0');
        DWORD read = 0;
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        if (read == bytes.size()) cache.files.emplace(std::pair{k, fileType}, std::move(bytes));
      } else {
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, encoded->second.data(), static_cast<DWORD>(encoded->second.size()),
                  &written, nullptr);
        CloseHandle(file);
      }
      // The stored thumbnail of this picture, fitted as the thumbnail reader would.
      const std::tuple box{k, control_->thumbWidth, control_->thumbHeight};
      auto fitted = cache.thumbnails.find(box);
      if (fitted == cache.thumbnails.end())
        fitted = cache.thumbnails.emplace(box, Thumbnail(picture)).first;
      const DibImage thumb = fitted->second;
      INT size = 0, offset = 0;
      WriteItemImageToStream(window_, control_->streamFile, control_->storedImageType, 1,
                             thumb.header, thumb.bits, &size, &offset);
      places_.push_back({offset, size});
      files_.push_back(path);
    }
  }

  // The picture fitted into the control's thumbnail size (a new DIB).
  DibImage Thumbnail(DibImage picture) const {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    if (DIB_Alloc(picture.header, 0, &header, &bits) <= 0) return DibImage{};
    memcpy(bits, picture.bits,
           static_cast<size_t>(DIB_GetLineLength(picture.header, 0)) * picture.header->biHeight);
    SIZE box{control_->thumbWidth, control_->thumbHeight};
    DIB_Thumnail(0, ZOOMSIZE_FIT, &box, 0, THUMBZOOM_AUTO, 0, 0, 24, 0, nullptr, &header, &bits,
                 nullptr, nullptr);
    return DibImage{header, bits};
  }

  void Fill(bool stored) {
    OverviewItem** items = nullptr;
    kqAlloc(window_, count_ * static_cast<int>(sizeof(OverviewItem*)), &items);
    for (int i = 0; i < count_; ++i) {
      OverviewItem* item = nullptr;
      kqAlloc(window_, sizeof(OverviewItem), &item);
      item->tag = OVERVIEW_ITEM_TAG;
      std::string title = "item " + std::to_string(i + 1);
      item->title = CopyText(title);
      item->titleLength = static_cast<DWORD>(title.size() + 1);
      const std::string& path = files_[PictureOf(i)];
      item->path = CopyText(path);
      item->pathLength = static_cast<DWORD>(path.size() + 1);
      size_t slash = path.find_last_of('\\');
      if (slash != std::string::npos) {
        item->nameOffset = static_cast<DWORD>(slash + 1);
        item->name = item->path + slash + 1;
      }
      item->imageType = IMGTYPE_JPEG;
      item->imageWidth = kPictureWidth;
      item->imageHeight = kPictureHeight;
      item->backColor = -1;
      item->lookupPos = -1;
      item->shownIndex = -1;
      item->alpha.size = ITEMALPHABLOCK_SIZE;
      if (stored) {
        item->storedOffset = static_cast<DWORD>(places_[PictureOf(i)].first);
        item->storedSize = static_cast<DWORD>(places_[PictureOf(i)].second);
        item->thumbBits = 24;
      } else {
        item->needsRead = 1;
      }
      items[i] = item;
    }
    // The control's workers may already look at the table: it changes under their mutexes.
    ControlLock frameBuffer(window_, OVMUTEX_FRAMEBUFFER);
    ControlLock image(window_, OVMUTEX_IMAGE);
    control_->items = items;
    control_->itemCount = count_;
  }

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == OVM_READITEMIMAGE)
      if (ItemModel* model = Find(window)) ++model->reads_;
    return kqImageOverView(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  OverviewControl* control_ = nullptr;
  int count_;
  std::atomic<int> reads_{0};
  std::vector<std::string> files_;
  std::vector<std::pair<INT, INT>> places_;
};

}  // namespace ovtest
