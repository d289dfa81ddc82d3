// Per-control state of the geometry, selection and scrolling code that the compatible control
// record (OverviewControl) does not hold.
#pragma once

#include <string>
#include <vector>

// What the control hands the slide-show window for one slide (SSM_SHOWSLIDE).
#define SLIDEITEM_SIZE 80
struct SlideItem {
  int size;  // SLIDEITEM_SIZE
  int imageNumber;
  int readParamCount;
  int readParams[3];
  int fileType;
  int readType;
  const char* path;
  const char* caption;
  int minusOne;
  int captionLayout[9];
};

struct GeometryState {
  // The extended hit test's list of the items touching the view.
  std::vector<int> hitScratch;
  // The slide handed to the slide-show window and the texts it points at.
  std::string slidePath, slideCaption;
  SlideItem slide{};
};
