// Thumbnail read-ahead: the pictures of the items the folder-mode builder is about to make are
// read and fitted into the thumbnail size on helper threads (one per processor, shared by every
// control of the process), so that the builder itself only stores what they made, item by
// item, in its own order.
//
// Nothing an item holds is touched by a helper: a helper works on a copy of what the read
// needs (path, type, read parameters, thumbnail size and options, colours) and answers the
// same OVM_READITEMIMAGE request the builder would send. The builder takes a helper's result
// inside OVM_BUILDITEMTHUMB, under the control's locks, only when the item is still the one it
// was made for and everything the read took from the item and the control is still the same;
// otherwise the item is read there as before. The stored thumbnails, the item fields and the
// builder's messages (OVM_REDRAWITEM after each item, in position order) therefore stay what
// the builder alone makes.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "thumbgrid.h"

// What reading an item's picture for its thumbnail takes from the item and the control.
struct ThumbReadInput {
  std::string path;
  int itemType = 0;  // the item's own type, which the container rules are given
  int imageIndex = 0;
  INT paramCount = 0;
  INT params[3] = {};
  INT thumbSize[2] = {};
  bool iconAlbum = false;  // the icon album reads the whole picture and no alpha block
  DWORD options = 0;       // OVM_READITEMIMAGE options (0x2: never enlarge)
  COLORREF areaColor = 0;  // the control's image-area colour
  DWORD movieParam = 0;
  bool operator==(const ThumbReadInput&) const = default;
};

// The result of one such read, as OVM_BUILDITEMTHUMB would have left it in the item.
struct ThumbRead {
  bool opened = false;  // the file was typed and opened (else nothing below was read)
  SYSTEMTIME date{};
  int type = 0, container = 0;
  LRESULT read = 0;  // the answer of OVM_READITEMIMAGE
  DibImage image{};
  INT fullSize[2] = {};
  DWORD extSize = 0;
  ItemImageExt* ext = nullptr;
  INT hiddenFlags = 0;
  ItemAlphaBlock alpha{};
  INT params[3] = {};
  ThumbRead() = default;
  ThumbRead(const ThumbRead&) = delete;
  ThumbRead& operator=(const ThumbRead&) = delete;
  ~ThumbRead();
};

// The input of the item as the control holds it now (under the control's locks).
ThumbReadInput ThumbReadInputOf(const OverviewControl* control, const OverviewItem* item);

// Types and opens the item's file the way OVM_BUILDITEMTHUMB does (one attempt): the file's
// type (and its date) by kqImageOverView_GetImageType, the item's own type for a container.
// False when the file cannot be typed or opened.
bool OpenForThumb(LPCSTR path, int itemType, SYSTEMTIME* date, int* type, int* container,
                  void** source);

struct ThumbReadJob;

// The builder's side: jobs for the items it will make next, handed to the helpers in its
// order, and their results. Lives on the builder thread; its end cancels the jobs not started
// and waits for the running ones (they send to the control).
class ThumbReadAhead {
 public:
  ThumbReadAhead(HWND window, OverviewControl* control);
  ~ThumbReadAhead();
  ThumbReadAhead(const ThumbReadAhead&) = delete;
  ThumbReadAhead& operator=(const ThumbReadAhead&) = delete;

  // Before the builder makes the item at `index`: the items waiting from there on (with
  // `visible`, only those it accepts besides the one at `index`) get jobs, in order, up to the
  // helpers' depth; jobs for other items are dropped. Then waits for the job of the item at
  // `index`. False when the builder was told to stop meanwhile.
  using VisibleTest = bool (*)(HWND window, int index);
  bool Prepare(int index, VisibleTest visible);

  // Inside OVM_BUILDITEMTHUMB on the builder thread, under the control's locks: the finished
  // read made for `item` with `input`, or null (the item is then read as before).
  static std::unique_ptr<ThumbRead> Take(const OverviewItem* item, const ThumbReadInput& input);

 private:
  // The jobs for the waiting items from `index` on; the job of the item at `index`, if any.
  std::shared_ptr<ThumbReadJob> Plan(int index, VisibleTest visible);

  HWND window_;
  OverviewControl* control_;
  ThumbReadAhead* outer_;                            // the thread's previous one (none)
  std::vector<std::shared_ptr<ThumbReadJob>> jobs_;  // wanted, in the builder's order
  std::vector<std::shared_ptr<ThumbReadJob>> left_;  // dropped while a helper ran them
};

// The number of helper threads: the processors the process may run on, unless set here
// (benchmarks compare thread counts; 0 goes back to the processors).
void SetThumbReadThreads(int count);
int ThumbReadThreads();
