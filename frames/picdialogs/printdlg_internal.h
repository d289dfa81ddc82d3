// The print dialog's measures: the preview on the sample page turned into printer pixels and
// millimetres, and back.
#pragma once

#include <windows.h>

// What the measures read: the paper, the sample page that stands for it, the printer, the
// picture and its preview inside the margin window.
struct PrintGeometry {
  double paperW = 0, paperH = 0;              // paper in inches
  int sampleW = 0, sampleH = 0;               // the sample page's paper in pixels
  int dpiX = 0, dpiY = 0;                     // printer resolution
  int shownW = 0, shownH = 0;                 // the preview's shown picture size
  bool keepAspect = false;                    // the preview fits the picture keeping its ratio
  int imageW = 0, imageH = 0;                 // the picture's own size
  int x = 0, y = 0;                           // the preview's place in the margin window
  int marginW = 0, marginH = 0;               // the margin window's size
  double printableMmW = 0, printableMmH = 0;  // paper less margins in millimetres
};

// The printed size and the position from the top-left margin corner, in one unit.
struct PrintMeasure {
  double width = 0, height = 0, x = 0, y = 0;
};
struct PrintPixels {
  int width = 0, height = 0, x = 0, y = 0;
};

// The picture of `imageW` x `imageH` fitted into `box` keeping its ratio (at least 1 x 1).
SIZE FitPicture(SIZE box, int imageW, int imageH);

// Each false when a divisor (paper, sample page, resolution) or the picture is 0.
bool PixelSizePreview(const PrintGeometry& g, SIZE* shown);
bool MeasurePixels(const PrintGeometry& g, PrintPixels* out);
bool MeasureMillimetres(const PrintGeometry& g, PrintMeasure* out);
// The preview's place and shown size that show the printer-pixel geometry `pixels`.
bool PlaceFromPixels(const PrintGeometry& g, const PrintPixels& pixels, POINT* place, SIZE* shown);
// The printable margin area in printer pixels, relative to the printable origin.
RECT PrintAreaOf(int dpiX, int dpiY, POINT paper, RECT margins, int offsetX, int offsetY);

// Context help of template 259's controls: the help id of a control, 0 for none.
DWORD PrintHelpId(int control);
void SetPrintHelpIds(HWND dialog);
