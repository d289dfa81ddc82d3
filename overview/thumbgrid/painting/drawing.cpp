// Item and background drawing: cells drawn into the cell bitmap cache (OVM_DRAWITEM) with their
// frame picture, thumbnail, label, info area, focus rectangle and selection frame; the tiled view
// background, labels, info areas, drag frames and the frame picture's reading.
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "dispatch.h"
#include "paint_internal.h"

namespace ovpaint {
namespace {

const BITMAPINFO* Info(const DibImage& d) { return reinterpret_cast<const BITMAPINFO*>(d.header); }

// The built-in frame picture of the control's layout as a packed DIB among the resources.
DibImage BuiltInPicture(const OverviewControl* c) {
  // Gives 256 to 259: the style bit chooses the pair and the lowest bit of layoutKind the member,
  // so a set bit with layoutKind 1 gives 259.
  const int id = (c->styleCopy & 0x0100 ? 258 : 256) + (c->layoutKind & 1);
  HMODULE module = ThumbgridModule();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCE(id), RT_BITMAP);
  if (!found) return {};
  // The picture stays in the module's resource memory, so the result must not be freed.
  auto* header = static_cast<BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
  if (!header) return {};
  int colours = 0, entrySize = 0;
  DIB_GetColorTable(header, &colours, &entrySize);
  // The pixels follow the header and the colour table: a 40-byte header and 256 entries of 4 bytes
  // put them at byte 1064.
  return {header, reinterpret_cast<BYTE*>(header) + header->biSize + colours * entrySize};
}

// Copies `picture` (or its part starting at `source` of `size`) into `dest` unscaled or
// stretched; source coordinates count from the picture's top-left corner.
void DrawPicture(HDC dc, const RECT& dest, const DibImage& picture, POINT source, SIZE size) {
  // StretchDIBits counts source rows of a bottom-up picture from its lower edge, so the top offset
  // is turned round: height 200, source y 10 and 50 rows give 200 - 10 - 50 = 140. A top-down
  // picture has a negative height, hence the absolute value.
  const int height = std::abs(picture.header->biHeight);
  StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source.x,
                height - source.y - size.cy, size.cx, size.cy, picture.bits, Info(picture),
                DIB_RGB_COLORS, SRCCOPY);
}

// Makes the region on the first call and reuses it afterwards. Windows works with a copy of a
// selected region, so after each change it must be selected again. The caller deletes the returned
// region.
HRGN SelectClip(HDC dc, HRGN region, const RECT& r) {
  if (!region)
    region = CreateRectRgnIndirect(&r);
  else
    SetRectRgn(region, r.left, r.top, r.right, r.bottom);
  SelectClipRgn(dc, region);
  return region;
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

RECT Offset(RECT r, int dx, int dy) {
  OffsetRect(&r, dx, dy);
  return r;
}

bool HasFocus(HWND hwnd) { return GetFocus() == hwnd; }

// A rectangle of the view (cell coordinates) moved into the cache bitmap, keeping its size.
bool IntoCache(HWND hwnd, RECT* r, HDC* dc) {
  // The cell is found by the rectangle's top-left corner, so that corner must hit the cell. If the
  // cell is not cached, the rectangle stays unchanged.
  POINT p{r->left, r->top};
  *dc = reinterpret_cast<HDC>(Send(hwnd, OVM_GETCELLBITMAPAT, 0, &p));
  if (!*dc) return false;
  *r = Offset(*r, p.x - r->left, p.y - r->top);
  return true;
}

// Draws one cell into the cache; 0 nothing drawn, 1 drawn, 2 stop painting.
int DrawOne(OverviewControl* c, HWND hwnd, int index) {
  const DWORD vf = c->viewFlags;
  UINT cellEdge = 0, thumbEdge = 0;
  // Raised wins over sunken if both bits are set. The two tests below then switch off the cell's
  // edge or the thumbnail's edge separately.
  if (vf & 0x10)
    cellEdge = BDR_RAISEDINNER, thumbEdge = EDGE_ETCHED;
  else if (vf & 0x100)
    cellEdge = BDR_SUNKENINNER, thumbEdge = EDGE_BUMP;
  if (vf & 0x200) cellEdge = 0;
  if (vf & 0x20) thumbEdge = 0;

  if (index < 0 || index >= c->itemCount || !c->items) return 0;
  OverviewItem* item = c->items[index];
  RECT cell{};
  if (Send(hwnd, OVM_GETCELLRECT, static_cast<WPARAM>(index), &cell) != 1) return 0;
  // The corner goes in as a point of the view and comes back as the cell's place in the cache DC.
  // An item outside the cache window gives no DC and is not drawn, so OVM_UPDATEBKCACHE has to
  // come first.
  POINT corner{cell.left, cell.top};
  HDC dc = reinterpret_cast<HDC>(Send(hwnd, OVM_GETCELLBITMAPAT, 0, &corner));
  if (!dc) return 0;
  // From here on, rectangles count from the frame's place in the cache, not in the view. What is
  // stored in the item is made relative to this frame, so it still holds when the cell gets
  // another slot.
  const RECT frame{corner.x, corner.y, corner.x + c->frameWidth, corner.y + c->frameHeight};

  const bool focusItem = index == c->focusItem;
  const bool focused = HasFocus(hwnd);
  bool keep = false;
  if (item && CellValid(item)) {
    // A picture made under another filter than the one in force is not reused.
    if (FilterInForce(hwnd, index) != item->thumbFilter) CellValid(item) = 0;
  }
  if (item && CellValid(item) && LabelDrawn(item)) {
    // The label remembers how it was drawn: 0 plain, 1 focus item with the window focused, 2 focus
    // item without. When the window loses the focus, the focus item has 1 where 2 is wanted, so
    // its label is drawn again.
    const int h = LabelHighlight(item);
    if ((h == 0 && focusItem) || (h != 0 && !focusItem) || (focusItem && h != (focused ? 1 : 2)))
      LabelDrawn(item) = 0;
  }
  if (item && CellValid(item)) {
    // A kept cell skips the picture, the thumbnail and the texts. For this its label and info must
    // be up to date and its focus mark must agree with whether it is the focus item.
    keep = LabelDrawn(item) && InfoDrawn(item) && (FocusShown(item) != 0) == focusItem;
  } else if (item) {
    // An invalid cell loses its texts too, so both are drawn again below.
    LabelDrawn(item) = InfoDrawn(item) = 0;
  }

  // A depth of 0, as OVM_SETPALETTE leaves it, does not count as a palette display.
  const bool palette = c->displayDepth > 0 && c->displayDepth <= 8;
  const bool filePicture = c->framePictureName.text && c->framePictureName.text != kBuiltInPicture;
  const RECT& ir = c->frameImageRect;
  const RECT area{frame.left + ir.left, frame.top + ir.top, frame.left + ir.right,
                  frame.top + ir.bottom};
  int result = 1;
  bool built = false;

  // A cell kept as it is only gets its focus rectangle and selection frame: no clip for it.
  HRGN clip = keep ? nullptr : SelectClip(dc, nullptr, frame);
  // The DC lives on in the cache, so a clip region left in it would cut later drawing. The early
  // exits below go through this helper for that reason.
  auto finish = [&](int result) {
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    return result;
  };
  if (!keep) {
    DibImage picture{};
    if (c->framePictureName.text == kBuiltInPicture) {
      // On a palette display the 8-bit copy made earlier is preferred; without one the resource is
      // used and converted below.
      picture = palette && c->framePicture8.header ? c->framePicture8 : BuiltInPicture(c);
      if (!picture.header) return finish(0);
    } else if (filePicture) {
      // The file is read on first use and kept for the following cells. If no picture results, the
      // cell is filled with cellColor.
      if (!c->framePicture.header)
        ReadPictureFile(c->framePictureName.text, c->imageAreaColor, &c->framePicture);
      picture = c->framePicture;
    }
    // The copy is made once and shared by all cells. If it cannot be made, the picture is drawn in
    // its own depth.
    if (picture.header && palette && picture.header->biBitCount > 8) {
      if (!c->framePicture8.header) c->framePicture8 = PaletteCopy(c, picture);
      if (c->framePicture8.header) picture = c->framePicture8;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    if (palette && c->palette) {
      // The palette must be realized after it is selected, and it is set for each cell because
      // single cells have DCs of their own.
      SelectPalette(dc, c->palette, TRUE);
      RealizePalette(dc);
    }
    RECT edge = frame;
    if (picture.header) {
      // `size` is the part of the picture that is read. With the flag set it is the whole picture,
      // stretched to the frame; otherwise it is as large as the frame, so that part is copied
      // without scaling.
      const SIZE size = vf & 0x1000
                            ? SIZE{picture.header->biWidth, std::abs(picture.header->biHeight)}
                            : SIZE{c->frameWidth, c->frameHeight};
      DrawPicture(dc, frame, picture, POINT{c->pictureSourceX, c->pictureSourceY}, size);
      // An edge is drawn over a picture from a file or a plain fill, not over the built-in
      // picture.
      if (filePicture && cellEdge) DrawEdge(dc, &edge, cellEdge, BF_RECT);
    } else {
      Fill(dc, frame, c->cellColor);
      if (cellEdge) DrawEdge(dc, &edge, cellEdge, BF_RECT);
    }
    // An empty entry gets the bare frame. `keep` is true only with an item, so a missing item ends
    // here at the latest, and the code after this block may use `item` without a test.
    if (!item) return finish(1);
    // Painting the frame has wiped out any focus rectangle. The flag must follow, or the next
    // DrawFocusRect would be taken for an erasure.
    FocusShown(item) = 0;
    if (index == c->progressItem) return finish(1);

    // The low word is the state: below 1 the cell stays a bare frame, 1 means a thumbnail can be
    // drawn, and other values give an empty image area. A high word of 1 marks a thumbnail that
    // was built during this call, which decides the steps at the end.
    const LRESULT loaded = Send(hwnd, OVM_LOADITEMTHUMB, static_cast<WPARAM>(index), 1);
    const short state = static_cast<short>(LOWORD(loaded));
    built = HIWORD(loaded) == 1;
    if (state < 1) return finish(1);
    RECT drawn = area;
    if (state == 1 && item->thumb) {
      DibImage thumb{item->thumb, item->thumbBitsPtr};
      DibImage copy{};
      // The converted copy lives for this one drawing and is freed after it; the item's own
      // thumbnail stays untouched.
      if (palette && thumb.header->biBitCount > 8) {
        copy = PaletteCopy(c, thumb);
        if (copy.header) thumb = copy;
      }
      const SIZE natural{thumb.header->biWidth, std::abs(thumb.header->biHeight)};
      const SIZE box{area.right - area.left, area.bottom - area.top};
      SIZE size = natural;
      // Both bits scale the thumbnail through DIB_GetZoomSize, 0x80 alone stretches it to the box,
      // and otherwise it keeps its natural size.
      if ((vf & 0xC0) == 0xC0)
        DIB_GetZoomSize(&box, 0, &size);
      else if ((vf & 0xC0) == 0x80)
        size = box;
      // Left, right or centred, and the same below for top, bottom and middle. In a box of 160 a
      // width of 120 starts 20 further in. A width of 200 starts 20 before the box, and the clip
      // region cuts both sides equally.
      const int x = vf & 0x1   ? area.left
                    : vf & 0x2 ? area.right - size.cx
                               : area.left + static_cast<int>((box.cx - size.cx) * 0.5);
      const int y = vf & 0x4   ? area.top
                    : vf & 0x8 ? area.bottom - size.cy
                               : area.top + static_cast<int>((box.cy - size.cy) * 0.5);
      // Where the image area reaches the frame's border, one pixel is left free so that the
      // thumbnail does not cover the edge drawn there.
      RECT inner = area;
      if (inner.left == frame.left) ++inner.left;
      if (inner.top == frame.top) ++inner.top;
      if (inner.right == frame.right) --inner.right;
      if (inner.bottom == frame.bottom) --inner.bottom;
      SelectClip(dc, clip, inner);
      DrawPicture(dc, RECT{x, y, x + size.cx, y + size.cy}, thumb, POINT{0, 0}, natural);
      drawn = {x, y, x + size.cx, y + size.cy};
      FreeDib(&copy);
      // The thumbnail may be larger than the image area, so the part recorded for the item is the
      // one inside it.
      RECT a = area;
      Send(hwnd, OVM_INTERSECTRECT, reinterpret_cast<WPARAM>(&a), &drawn);
      item->thumbRect = Offset(drawn, -frame.left, -frame.top);
    } else {
      Fill(dc, area, c->imageAreaColor);
      RECT e = area;
      if (filePicture && thumbEdge) DrawEdge(dc, &e, thumbEdge, BF_SOFT | BF_RECT);
      // An empty rectangle records that no thumbnail is on show.
      item->thumbRect = {};
    }

    RECT whole{};
    Send(hwnd, OVM_GETCELLFRAMERECT, static_cast<WPARAM>(index), &whole);
    // The clip was narrowed to the thumbnail and is now set to the size of the whole cell, so that
    // label and info can be drawn outside the image area.
    SelectClip(dc, clip,
               RECT{frame.left, frame.top, frame.left + whole.right - whole.left,
                    frame.top + whole.bottom - whole.top});
    if (!LabelDrawn(item)) {
      item->labelRect = {};
      LabelDrawTarget target{};
      // A chain in which each step needs the one before: labels switched on, a rectangle for the
      // label, its place in the cache, and the drawing itself. If one fails, labelRect stays
      // empty. DrawLabel may narrow the rectangle, so the box really drawn is recorded.
      if ((vf & 0x20000) &&
          Send(hwnd, OVM_GETLABELRECT, static_cast<WPARAM>(index), &target.rect) >= 0 &&
          IntoCache(hwnd, &target.rect, &target.dc) &&
          Send(hwnd, OVM_DRAWLABEL, static_cast<WPARAM>(index), &target))
        item->labelRect = Offset(target.rect, -frame.left, -frame.top);
      // Set even if no label was drawn: it means the label is settled, not that one is visible.
      // Otherwise cells without a label would be rebuilt at each draw.
      LabelDrawn(item) = 1;
    }
    // Works like the label: InfoDrawn is set in either case, and infoRect tells whether something
    // is there.
    if (!InfoDrawn(item)) {
      item->infoRect = {};
      LabelDrawTarget target{};
      if (InfoSize(c).cy > 0 &&
          Send(hwnd, OVM_GETINFORECT, static_cast<WPARAM>(index), &target.rect) >= 0 &&
          IntoCache(hwnd, &target.rect, &target.dc) &&
          Send(hwnd, OVM_DRAWINFO, static_cast<WPARAM>(index), &target))
        item->infoRect = Offset(target.rect, -frame.left, -frame.top);
      InfoDrawn(item) = 1;
    }
    // The pixels are already in the cell, so the thumbnail itself can go once too many are held.
    if (c->keptCount > c->cacheLimit + c->cacheFloor)
      Send(hwnd, OVM_FREEITEMTHUMB, static_cast<WPARAM>(index));
    // Drawn after the thumbnail, which would otherwise cover it.
    if (state == 1 && filePicture && thumbEdge) DrawEdge(dc, &drawn, thumbEdge, BF_SOFT | BF_RECT);
  }

  SelectClipRgn(dc, nullptr);
  if (focusItem && focused) {
    // DrawFocusRect inverts pixels, so a second call at the same place would remove the rectangle.
    // FocusShown tells whether it is there now.
    if (!FocusShown(item)) {
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
      DrawFocusRect(dc, &frame);
    }
    FocusShown(item) = 1;
  } else if (FocusShown(item)) {
    // Drawing it once more erases it. The colours must be the same as when it was drawn, because
    // the inversion depends on them.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &frame);
    FocusShown(item) = 0;
  }

  if (item->selected) {
    // A width of 0 still gives a frame of one pixel. Nothing here removes a selection frame, so a
    // cell has to be stale for the frame to disappear after deselection.
    const int width = c->selFrameWidth > 0 ? c->selFrameWidth : 1;
    RECT r = area;
    // The rectangle grows by the full width and each ring then moves in by one: with the image
    // area at x = 10 and width 3, the rings are at 7, 8 and 9. The frame is kept one pixel inside
    // the cell frame, and a rectangle that becomes empty ends the loop.
    InflateRect(&r, width, width);
    if (r.left <= frame.left) r.left = frame.left + 1;
    if (r.top <= frame.top) r.top = frame.top + 1;
    if (r.right >= frame.right) r.right = frame.right - 1;
    if (r.bottom >= frame.bottom) r.bottom = frame.bottom - 1;
    HBRUSH brush = CreateSolidBrush(c->selFrameColor);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    for (int k = 0; k < width && r.right > r.left && r.bottom > r.top; ++k) {
      FrameRect(dc, &r, brush);
      InflateRect(&r, -1, -1);
    }
    SelectObject(dc, oldPen);
    DeleteObject(brush);
  }

  // With this style bit, a cell whose item has no stored size yet stays invalid, so it is built
  // again at the next draw.
  CellValid(item) = (c->styleCopy & 0x0040) && item->storedSize == 0 ? 0 : 1;

  // The new thumbnail calls for repainting the whole window, so the result 2 makes DrawItem
  // abandon the rest of its range.
  if (built && (c->styleCopy & 0x0040)) {
    if (c->paint.thumbTracking) {
      kqImageOV_InvalidateRect(hwnd, nullptr, TRUE);
      c->thumbJobFlag = 0;
      result = 2;
    }
  } else if (built && CacheInUse(c)) {
    // A thumbnail that has just been built is shown at once, without waiting for the remaining
    // cells of the range.
    ShowDrawnCell(c, hwnd, index);
  }
  if (clip) DeleteObject(clip);
  return result;
}

LRESULT DrawItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  int first = static_cast<int>(w), count = static_cast<int>(l);
  if (count <= 0) return 0;
  // Done before the lock is taken, so the lock is not held while the error is shown.
  if (OnControlThread(c)) ShowPendingReadError(c, hwnd);
  ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
  if (!lock) return 0;
  // A single index is passed on without a check because DrawOne tests the range itself.
  if (count == 1) return DrawOne(c, hwnd, first);
  first = std::max(first, 0);
  if (first >= c->itemCount) return 0;
  count = std::min(count, c->itemCount - first);
  int result = 0;
  for (int i = first; i < first + count; ++i) {
    const int r = DrawOne(c, hwnd, i);
    // One drawn cell is enough for a result of 1; a 2 ends the range at once and is passed to the
    // caller.
    if (r == 1) result = 1;
    if (r == 2) return 2;
  }
  return result;
}

// The frame is drawn by inversion: the same call with the same rectangle removes it again, so the
// caller must repeat the old rectangle before drawing a new one.
LRESULT DrawDragFrame(OverviewControl*, HWND, UINT, WPARAM w, LPARAM l) {
  HDC dc = reinterpret_cast<HDC>(w);
  auto* r = reinterpret_cast<const RECT*>(l);
  if (!dc || !r) return 0;
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ pen = SelectObject(dc, GetStockObject(WHITE_PEN));
  SetTextColor(dc, 0x00FFFF);
  SetBkColor(dc, 0x00FFFF);
  DrawFocusRect(dc, r);
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  return 1;
}

LRESULT LoadFramePicture(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM) {
  // Having nothing to read counts as success, as does a picture already read. DrawOne also reads
  // the file itself when it is still needed.
  if (!c->framePictureName.text || c->framePictureName.text == kBuiltInPicture ||
      c->framePicture.header)
    return 1;
  return ReadPictureFile(c->framePictureName.text, c->imageAreaColor, &c->framePicture) < 0 ? 0 : 1;
}

LRESULT PaintBackground(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  HDC dc = reinterpret_cast<HDC>(l);
  if (!dc) return 0;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  const bool palette = c->displayDepth > 0 && c->displayDepth <= 8;
  // On a palette display just the 8-bit copy is used; while there is none, the background is the
  // plain colour even if a back picture is set.
  const DibImage& picture = palette ? c->backPicture8 : c->backPicture;
  if (!picture.header) {
    Fill(dc, client, c->backColor);
    return 1;
  }
  SetStretchBltMode(dc, COLORONCOLOR);
  const int pw = picture.header->biWidth, ph = std::abs(picture.header->biHeight);
  // Rounded up to cover the remainder. A picture without width or height gives no tiles and avoids
  // a division by zero.
  const int columns = pw < 1 ? 0 : (width + pw - 1) / pw;
  const int rows = ph < 1 ? 0 : (height + ph - 1) / ph;
  for (int r = 0; r < rows; ++r) {
    const int th = std::min(ph, height - r * ph);
    if (th < 1) break;
    for (int k = 0; k < columns; ++k) {
      // Tiles at the right and lower border are cut, not squeezed, because the source part is as
      // large as the target. A client width of 500 and a picture width of 200 give three columns,
      // the last 100 wide.
      const int tw = std::min(pw, width - k * pw);
      if (tw < 1) break;
      DrawPicture(dc, RECT{k * pw, r * ph, k * pw + tw, r * ph + th}, picture, POINT{0, 0},
                  SIZE{tw, th});
    }
  }
  return 1;
}

// The file-name part of a path: after the last backslash, slash or colon.
const char* NamePart(const char* path) {
  if (!path) return nullptr;
  char* part = nullptr;
  kqGetFullPathName(path, nullptr, 0, nullptr, &part);
  // If no separate name is found, the whole path is used.
  return part ? part : path;
}

std::string LabelText(OverviewControl* c, const OverviewItem* item) {
  const char* text = nullptr;
  std::string own;
  switch (LOWORD(c->labelContent[1])) {
    case 1:
      text = item->title;
      break;
    case 2:
      text = NamePart(item->linkPath);
      break;
    case 3:
      text = item->memo;
      break;
    case 4:
      // One character for each keyword, an asterisk for a filled one and # for an empty one: the
      // first filled and the second empty begin with "*#".
      for (const char* k : item->keywords) own += k && *k ? '*' : '#';
      text = own.c_str();
      break;
    case 6:
      if (item->storedSize > 0) {
        // A value of 0 counts as unknown and is shown as question marks. A 640 x 480 picture with
        // 24 bits begins with "640x480,24". Items without a stored size fall through to their
        // name.
        auto value = [](int v) { return v ? std::to_string(v) : std::string("??"); };
        own = value(item->imageWidth) + "x" + value(item->imageHeight) + "," +
              value(item->thumbBits) + "ﾋﾞｯﾄ";
        text = own.c_str();
        break;
      }
      [[fallthrough]];
    default:
      text = item->name;
      break;
  }
  // `text` may point into the local string, so a copy is returned. A missing field gives an empty
  // label.
  return text ? std::string(text) : std::string();
}

// The target is used both ways: DC and rectangle come in, and the rectangle goes back narrowed to
// the box that was drawn. DrawOne stores it as the item's label rectangle.
LRESULT DrawLabel(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* target = reinterpret_cast<LabelDrawTarget*>(l);
  const int index = static_cast<int>(w);
  if (!target || index < 0 || index >= c->itemCount || !c->items[index]) return 0;
  OverviewItem* item = c->items[index];
  std::string text = LabelText(c, item);
  // Unless the high word is 2, the item's number goes in front, so index 4 begins with "5. ".
  if (HIWORD(c->labelContent[1]) != 2) {
    const LRESULT number = Send(hwnd, OVM_GETITEMNUMBER, static_cast<WPARAM>(index));
    text = std::to_string(number) + ". " + text;
  }
  // Happens for labels without a number. The 0 makes DrawOne leave the label rectangle empty.
  if (text.empty()) return 0;
  HDC dc = target->dc;
  HGDIOBJ oldFont = c->labelFont ? SelectObject(dc, c->labelFont) : nullptr;
  RECT& r = target->rect;
  RECT measure = r;
  // This call just measures; nothing is drawn by it.
  DrawTextA(dc, text.c_str(), -1, &measure, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  const int box = measure.right - measure.left + 5;
  // A short text gets a centred box: 55 pixels of text make a box of 60, which in a width of 100
  // starts 20 further in. A longer text keeps the full width, and its end is cut off.
  if (box < r.right - r.left) {
    r.left += static_cast<int>((r.right - r.left - box) * 0.5);
    r.right = r.left + box;
  }
  int boxColour = COLOR_WINDOW, textColour = COLOR_WINDOWTEXT, highlight = 0;
  if (index == c->focusItem) {
    highlight = HasFocus(hwnd) ? 1 : 2;
    boxColour = highlight == 1 ? COLOR_HIGHLIGHT : COLOR_MENU;
    textColour = highlight == 1 ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
  }
  // Remembered so that DrawOne notices when the focus has moved and the label no longer fits.
  LabelHighlight(item) = static_cast<BYTE>(highlight);
  HBRUSH brush = CreateSolidBrush(GetSysColor(boxColour));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  RECT textRect{r.left + 3, r.top, r.right, r.bottom};
  SetTextColor(dc, GetSysColor(textColour));
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text.c_str(), -1, &textRect, DT_SINGLELINE | DT_VCENTER);
  // The DC belongs to the cache and is used again, so the control's font must not stay selected in
  // it.
  if (oldFont) SelectObject(dc, oldFont);
  return 1;
}

// Draws a form of four captioned lines and a free field below them. A missing item still gets the
// empty form, but the result is then 0.
LRESULT DrawInfo(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM l) {
  auto* target = reinterpret_cast<LabelDrawTarget*>(l);
  const int index = static_cast<int>(w);
  if (!target || index < 0 || index >= c->itemCount) return 0;
  const OverviewItem* item = c->items ? c->items[index] : nullptr;
  HDC dc = target->dc;
  HGDIOBJ oldFont = c->labelFont ? SelectObject(dc, c->labelFont) : nullptr;
  const RECT& r = target->rect;
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  static const char* const kCaptions[4] = {"ﾀｲﾄﾙ", "日時", "著者", "場所"};
  const COLORREF grey = 0xC0C0C0;
  HBRUSH greyBrush = CreateSolidBrush(grey);
  const int h = c->labelLineHeight;
  SetBkMode(dc, TRANSPARENT);
  int top = r.top;
  for (int line = 0; line < 5; ++line) {
    if (top > r.bottom) break;
    // The last line takes all the remaining height. With a line height of 14 and a top of 0, the
    // lines start at 0, 15, 30, 45 and 60, one pixel apart.
    const RECT lr{r.left, top, r.right, line == 4 ? r.bottom : top + h};
    FrameRect(dc, &lr, greyBrush);
    if (line < 4) {
      RECT caption{lr.left, lr.top, lr.left + 30, lr.bottom};
      FillRect(dc, &caption, greyBrush);
      FrameRect(dc, &caption, greyBrush);
      RECT ct{caption.left + 2, caption.top, caption.right, caption.bottom};
      SetTextColor(dc, RGB(255, 255, 255));
      DrawTextA(dc, kCaptions[line], -1, &ct, DT_SINGLELINE | DT_VCENTER);
    }
    if (item) {
      // Declared outside the switch because `text` may point into it until the drawing below.
      std::string value;
      const char* text = nullptr;
      switch (line) {
        case 0:
          text = item->title;
          break;
        case 1:
          // One known part is enough to show the date; with none the line stays empty.
          if (item->shotYear || item->shotMonth || item->shotDay) {
            char parts[3][8];
            const int y = item->shotYear, m = item->shotMonth, d = item->shotDay;
            kqLongToChar(1, &y, 1, 4, parts[0]);
            kqLongToChar(1, &m, 1, 2, parts[1]);
            kqLongToChar(1, &d, 1, 2, parts[2]);
            value = std::string(parts[0]) + "年 " + parts[1] + "月 " + parts[2] + "日 ";
            text = value.c_str();
          }
          break;
        case 2:
          text = item->photographer;
          break;
        case 3:
          text = item->place;
          break;
        default:
          text = item->memo;
          break;
      }
      if (text) {
        SetTextColor(dc, RGB(0, 0, 0));
        RECT vt = line < 4 ? RECT{lr.left + 32, lr.top, lr.right, lr.bottom}
                           : RECT{lr.left + 2, lr.top, lr.right, lr.bottom};
        // The last field has no caption and starts near the left border; it wraps at word ends,
        // while the others stay on one line.
        DrawTextA(dc, text, -1, &vt, line < 4 ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK);
      }
    }
    top = lr.bottom + 1;
  }
  DeleteObject(greyBrush);
  if (oldFont) SelectObject(dc, oldFont);
  return item ? 1 : 0;
}

const OvRegister kDrawingHandlers{
    {OVM_DRAWITEM, &DrawItem},
    {OVM_DRAWDRAGFRAME, &DrawDragFrame},
    {OVM_LOADFRAMEPICTURE, &LoadFramePicture},
    {OVM_PAINTBACKGROUND, &PaintBackground},
    {OVM_DRAWLABEL, &DrawLabel},
    {OVM_DRAWINFO, &DrawInfo},
    {OVM_GETITEMNUMBER,
     [](OverviewControl*, HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
       // Numbers shown to the user start at 1.
       return static_cast<LRESULT>(static_cast<int>(w) + 1);
     }},
};

}  // namespace

// Shows a cell that was just drawn: on the control's thread it is copied from the cache to the
// window at once; elsewhere its rectangles are handed to the control's thread for redrawing.
void ShowDrawnCell(OverviewControl* c, HWND hwnd, int index) {
  RECT parts[3]{};
  // The label and info rectangles are asked for as drawn, so a part that does not exist is left
  // out.
  const bool present[3] = {
      Send(hwnd, OVM_GETCELLRECT, static_cast<WPARAM>(index), &parts[0]) == 1,
      Send(hwnd, OVM_GETDRAWNLABELRECT, static_cast<WPARAM>(index), &parts[1]) == 1,
      Send(hwnd, OVM_GETDRAWNINFORECT, static_cast<WPARAM>(index), &parts[2]) == 1};
  RECT view{};
  Send(hwnd, OVM_GETVIEWRECT, 0, &view);
  // A window DC is taken on the control's own thread alone; `window` being null later selects
  // invalidation instead of copying.
  const bool here = OnControlThread(c);
  HDC window = here ? GetDC(hwnd) : nullptr;
  for (int k = 0; k < 3; ++k) {
    if (!present[k]) continue;
    RECT r = parts[k];
    // Each part looks up its place in the cache through its own corner, before the rectangle is
    // changed to client coordinates.
    POINT p{r.left, r.top};
    HDC cache = reinterpret_cast<HDC>(Send(hwnd, OVM_GETCELLBITMAPAT, 0, &p));
    if (!cache) continue;
    // The rectangle is passed as two points, its upper left and lower right corners.
    Send(hwnd, OVM_VIEWTOCLIENT, 2, reinterpret_cast<POINT*>(&r));
    // The distance between window and cache is taken before the rectangle is cut to the view, so
    // the source still fits afterwards. With r.left 300 and p.x 100, dx is 200; if the view cuts
    // the left side to 310, copying starts at 110 in the cache.
    const int dx = r.left - p.x, dy = r.top - p.y;
    if (Send(hwnd, OVM_INTERSECTRECT, reinterpret_cast<WPARAM>(&view), &r) != 1) continue;
    if (window)
      BitBlt(window, r.left, r.top, r.right - r.left, r.bottom - r.top, cache, r.left - dx,
             r.top - dy, SRCCOPY);
    else
      kqImageOV_InvalidateRect(hwnd, &r, FALSE);
  }
  if (window) ReleaseDC(hwnd, window);
}

}  // namespace ovpaint
