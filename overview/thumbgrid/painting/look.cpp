// The look of a control (messages 0x6E00-0x6E2C): process-wide settings, designs, cells per
// line, view flags, frame and back pictures, sizes, margins, colours, label contents, the info
// area, the display filter, the extended style, the thumbnail cache limit and the movie value.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "dispatch.h"
#include "geometry.h"
#include "paint_internal.h"

namespace ovpaint {
namespace {

// Both the limit on a background picture's name and its buffer size: a name may have at most 259
// characters, leaving one byte for the terminator.
constexpr int kMaxName = 260;
// The built-in frame geometry of the control's layout kind and frame size style.
const FrameDefaults& BuiltInFrame(const OverviewControl* c) {
  // Each built-in image area is a square inset in its frame. In the first entry the rectangle runs
  // from 3 to 93 across and from 15 to 105 down, which is 90 by 90 inside a 96 by 120 frame.
  static const FrameDefaults kFrames[4] = {
      {1, "", 96, 120, {3, 15, 93, 105}, 90, 90},
      {1, "", 120, 96, {15, 3, 105, 93}, 90, 90},
      {1, "", 78, 98, {3, 13, 75, 85}, 72, 72},
      {1, "", 98, 78, {13, 3, 85, 75}, 72, 72},
  };
  // The low bit of the layout kind picks the entry within a pair, and style bit 0x0100 moves on to
  // the second pair. Layout kind 1 with that bit set gives 1 + 2 = 3, the 98 by 78 frame.
  return kFrames[(c->layoutKind & 1) + (c->styleCopy & 0x0100 ? 2 : 0)];
}

void Modified(HWND hwnd) { Send(hwnd, OVM_SETMODIFIED, 1); }
void Relayout(HWND hwnd) { Send(hwnd, OVM_RECALCLAYOUT); }

// Frees the frame picture and its palette-display copy unless another control owns them.
void DropFramePicture(OverviewControl* c) {
  // The pictures are freed only when this control owns them, but the fields are cleared either
  // way, so that a borrowed picture is let go without being destroyed.
  if (!c->sharedPictures) {
    FreeDib(&c->framePicture);
    FreeDib(&c->framePicture8);
  }
  c->framePicture = {};
  c->framePicture8 = {};
}

// Forgets the background picture together with its name. The name is the control's own heap copy
// and is freed even when the pictures are shared; the pictures themselves are freed only when they
// are not.
void DropBackPicture(OverviewControl* c) {
  kqFree(c->backPictureName.text);
  c->backPictureName = {};
  if (!c->sharedPictures) {
    FreeDib(&c->backPicture);
    FreeDib(&c->backPicture8);
  }
  c->backPicture = {};
  c->backPicture8 = {};
}

// Makes a heap copy that the control owns and later releases with kqFree. The name must not be
// null, because its length is taken first; a name of 3 characters takes 4 bytes. The result is
// null when the allocation fails, so callers must test it.
char* CopyName(const char* name) {
  char* copy = nullptr;
  if (kqAlloc(nullptr, static_cast<int>(strlen(name)) + 1, &copy)) strcpy(copy, name);
  return copy;
}

// Replaces the settings of the whole process, not those of the control that got the message, and
// repaints nothing. The size field must match before anything is copied.
LRESULT SetSettings(OverviewControl*, HWND, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const OverviewSettings*>(l);
  OverviewSettings* process = ProcessSettings();
  if (!in || in->size != OVERVIEWSETTINGS_SIZE || !process) return 0;
  *process = *in;
  return 1;
}

// Answers with a copy of the process settings, then overwrites the fields that depend on this
// control's layout. The in-force pointers lead into the caller's own record, so they hold only
// while that record stays where it is; a copy of it would still point at the first one.
LRESULT GetSettings(OverviewControl* c, HWND, UINT, WPARAM, LPARAM l) {
  auto* out = reinterpret_cast<OverviewSettings*>(l);
  const OverviewSettings* process = ProcessSettings();
  if (!out || out->size != OVERVIEWSETTINGS_SIZE || !process) return 0;
  *out = *process;
  // Layout kind 1 with style 0x0101 gives flags 0x111. Bit 0x1 then selects the column-major cells
  // per line, and entry becomes 1 + 2 = 3, the same numbering that BuiltInFrame uses.
  out->layoutFlags = (c->layoutKind == 1 ? 0x10u : 0u) | (c->styleCopy & 0x0101);
  out->cellsPerLineInForce = out->layoutFlags & 0x1 ? &out->cellsPerLineCol : &out->cellsPerLineRow;
  const int entry = (out->layoutFlags & 0x10 ? 1 : 0) + (out->layoutFlags & 0x100 ? 2 : 0);
  out->framesInForce = &out->frames[entry];
  out->spacingInForce = &out->spacing[entry];
  return 1;
}

// A fixed-size text field of a design as a terminated string.
template <size_t N>
void FieldText(const CHAR (&field)[N], char (&out)[N]) {
  // The field may be filled to its last character without a terminator. Overwriting the last byte
  // guarantees one, at the cost of that character when the field is full.
  memcpy(out, field, N);
  out[N - 1] = 0;
}

// Applies a design by sending the control one message per part, so each part goes through the
// checks, repaint and sharing rules of its own handler. The answers of these messages are not
// looked at: a part that is refused keeps its old value while the rest is still applied, and the
// result is 1.
LRESULT SetDesign(OverviewControl*, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* d = reinterpret_cast<const OverviewDesign*>(l);
  if (!d || d->size != OVERVIEWDESIGN_SIZE) return 0;
  Send(hwnd, OVM_SETITEMSPERLINE, static_cast<WPARAM>(d->cellsPerLine));
  char name[MAX_PATH], back[MAX_PATH];
  FieldText(d->frameFile, name);
  FieldText(d->backPictureFile, back);
  // The name is passed even when it is empty; the kind decides whether it is used at all.
  FramePicture fp{
      FRAMEPICTURE_SIZE, d->frameKind,     static_cast<INT>(strlen(name)), name, d->frameWidth,
      d->frameHeight,    d->frameImageRect};
  // With 0 as the first parameter, SetFramePicture takes the name from the record and does not
  // send the load message at its end.
  Send(hwnd, OVM_SETFRAMEPICTURE, 0, &fp);
  const INT thumb[2] = {d->thumbWidth, d->thumbHeight}, gap[2] = {d->gapX, d->gapY};
  Send(hwnd, OVM_SETTHUMBSIZE, 0, const_cast<INT*>(thumb));
  Send(hwnd, OVM_SETCELLGAP, 0, const_cast<INT*>(gap));
  RECT margins = d->margins;
  Send(hwnd, OVM_SETMARGINS, 0, &margins);
  Send(hwnd, OVM_SETBACKPICTURE, 0, back);
  Send(hwnd, OVM_SETBACKCOLOR, 0, static_cast<LPARAM>(d->backColor));
  OverviewColors colours{OVERVIEWCOLORS_SIZE, d->imageAreaColor, d->cellColor,
                         d->attachedColor,    d->selFrameColor,  d->selFrameWidth};
  Send(hwnd, OVM_SETCOLORS, 0, &colours);
  // The view flags go last because SetViewFlags ends with a layout recalculation even when the
  // flags are unchanged. The gap and margin handlers do not ask for one, so this one takes in
  // their new values.
  Send(hwnd, OVM_SETVIEWFLAGS, d->viewFlags);
  return 1;
}

// Collects a design by asking for each part, the reverse of SetDesign. The record is cleared
// first, so a part that is not filled in reads as zero or as an empty string.
LRESULT GetDesign(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* d = reinterpret_cast<OverviewDesign*>(l);
  if (!d || d->size != OVERVIEWDESIGN_SIZE) return 0;
  memset(d, 0, sizeof *d);
  d->size = OVERVIEWDESIGN_SIZE;
  d->cellsPerLine = static_cast<INT>(Send(hwnd, OVM_GETITEMSPERLINE));
  // The name pointer leads straight into the caller's record, so GetFramePicture writes the file
  // name there without an extra copy.
  FramePicture fp{FRAMEPICTURE_SIZE, 0, 0, d->frameFile, 0, 0, {}};
  const LRESULT answer = Send(hwnd, OVM_GETFRAMEPICTURE, 0, &fp);
  d->frameKind = fp.kind;
  d->frameWidth = fp.frameWidth;
  d->frameHeight = fp.frameHeight;
  d->frameImageRect = fp.imageRect;
  INT thumb[2] = {}, gap[2] = {};
  Send(hwnd, OVM_GETTHUMBSIZE, 0, thumb);
  Send(hwnd, OVM_GETCELLGAP, 0, gap);
  d->thumbWidth = thumb[0];
  d->thumbHeight = thumb[1];
  d->gapX = gap[0];
  d->gapY = gap[1];
  Send(hwnd, OVM_GETMARGINS, 0, &d->margins);
  Send(hwnd, OVM_GETBACKPICTURE, 0, d->backPictureFile);
  d->designExtra = c->designExtra;
  d->backColor = c->backColor;
  OverviewColors colours{OVERVIEWCOLORS_SIZE, 0, 0, 0, 0, 0};
  Send(hwnd, OVM_GETCOLORS, 0, &colours);
  d->imageAreaColor = colours.imageAreaColor;
  d->cellColor = colours.cellColor;
  d->attachedColor = colours.attachedColor;
  d->selFrameColor = colours.selFrameColor;
  d->selFrameWidth = colours.selFrameWidth;
  d->viewFlags = c->viewFlags;
  // The result is that of the frame picture request; the other requests do not affect it.
  return answer;
}

// Style bit 0x0001 means column-major order, so the count goes to the value for the order now in
// use. The answer is passed on, including the 0 for a count below 1.
LRESULT SetItemsPerLine(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM) {
  return Send(hwnd, c->styleCopy & 0x0001 ? OVM_SETITEMSPERLINEV : OVM_SETITEMSPERLINEH, w);
}

// The row-major (column = false) or column-major value; the value in force follows it while
// the style's order is that one and the cells per line do not follow the view.
LRESULT SetPerLine(OverviewControl* c, HWND hwnd, int count, bool columnMajor) {
  if (count < 1) return 0;
  // Style bit 0x0002 means the count follows the view, so neither stored value is in force. With
  // style 0x0001, a row-major count of 5 is stored for later while the count in force stays as it
  // is.
  const bool inForce = !(c->styleCopy & 0x0002) && (columnMajor == ((c->styleCopy & 0x0001) != 0));
  if (inForce) {
    if (count != c->cellsPerLineInForce) Repaint(c, hwnd);
    // The count in force is written through this helper, while the two per-order values below are
    // plain fields.
    thumbgrid::SetCellsPerLine(c, count);
  }
  (columnMajor ? c->cellsPerLineCol : c->cellsPerLineRow) = count;
  return 1;
}

LRESULT SetViewFlags(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM) {
  const DWORD flags = static_cast<DWORD>(w);
  if (flags != c->viewFlags) {
    // The exclusive or leaves only the bits that differ: going from 0x20000 to 0x30000 gives
    // 0x10000, so this test fails, while switching 0x20000 on or off passes it.
    if ((flags ^ c->viewFlags) & 0x20000) Relayout(hwnd);
    Repaint(c, hwnd);
  }
  c->viewFlags = flags;
  // This must follow the assignment, so that the layout is worked out with the new flags.
  Relayout(hwnd);
  return 1;
}

// Sets the frame's picture, size and image area in one step. The first parameter has three
// meanings: 0 only records the name, -1 also loads the picture at the end, and any other value is
// a pointer to a substitute file name to load from. Size and image area are applied even when the
// picture stays the same.
LRESULT SetFramePicture(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* fp = reinterpret_cast<const FramePicture*>(l);
  if (!fp || fp->size != FRAMEPICTURE_SIZE) return 0;
  const char* substitute =
      w != 0 && w != static_cast<WPARAM>(-1) ? reinterpret_cast<const char*>(w) : nullptr;
  char* name;
  switch (fp->kind) {
    case 0:
      if (!fp->name) return 0;
      name = const_cast<char*>(substitute ? substitute : fp->name);
      if (strlen(name) >= MAX_PATH) return 0;
      break;
    case 1:
      // The built-in picture is recognised by this pointer, not by its text, so the pointer must
      // be stored as it is and never copied or freed.
      name = kBuiltInPicture;
      break;
    case 2:
      name = nullptr;
      break;
    default:
      return 0;
  }
  if (substitute) c->frameFromSubstitute = 1;
  char* old = c->framePictureName.text;
  // The picture changes when the built-in one gives way to something else, when there was none and
  // now there is one, or when a file name is replaced by a different one. File names are compared
  // without regard to case, so "A.bmp" and "a.BMP" count as the same.
  const bool changed = (old == kBuiltInPicture && name != kBuiltInPicture) || (!old && name) ||
                       (IsFileName(old) && (!IsFileName(name) || lstrcmpiA(old, name) != 0));
  if (changed) {
    if (IsFileName(old)) kqFree(old);
    c->framePictureName = {};
    DropFramePicture(c);
    if (IsFileName(name)) {
      if (substitute) {
        // The load message takes its file from the stored name, so the substitute is put there for
        // the length of the call. The pointer belongs to the caller and is cleared right after,
        // before the control stores a name of its own.
        c->framePictureName.text = name;
        Send(hwnd, OVM_LOADFRAMEPICTURE);
        c->framePictureName.text = nullptr;
      }
      // The control remembers the name from the record even when the picture came from the
      // substitute.
      char* copy = CopyName(fp->name);
      if (!copy) return 0;
      // The length counts the terminator, 8 for "map.bmp". The handlers that return names copy
      // exactly this many bytes and rely on the terminator being among them.
      c->framePictureName = {static_cast<INT>(strlen(copy)) + 1, copy};
      c->forceRedraw = 1;
    } else {
      c->framePictureName.text = name;
    }
  }
  INT size[2] = {fp->frameWidth, fp->frameHeight};
  RECT rect = fp->imageRect;
  // A built-in picture only fits its own geometry, so the size and image area given by the caller
  // are replaced by those from the table.
  if (c->framePictureName.text == kBuiltInPicture) {
    const FrameDefaults& f = BuiltInFrame(c);
    size[0] = f.frameWidth;
    size[1] = f.frameHeight;
    rect = f.imageRect;
  }
  // SetFrameSize refuses a side below 1, in which case the old frame size stays in force and the
  // image area is still set.
  Send(hwnd, OVM_SETFRAMESIZE, 0, size);
  Send(hwnd, OVM_SETFRAMEIMAGERECT, 0, &rect);
  if (changed) Repaint(c, hwnd);
  Modified(hwnd);
  // The load comes last, when the name, size and image area are already in place.
  if (w == static_cast<WPARAM>(-1)) Send(hwnd, OVM_LOADFRAMEPICTURE);
  return 1;
}

// Works the kind out from the stored pointer: none gives 2, the built-in marker gives 1 and a file
// name gives 0. A caller can pass a null name to learn the length first, then provide a buffer of
// that many bytes, terminator included.
LRESULT GetFramePicture(OverviewControl* c, HWND, UINT, WPARAM, LPARAM l) {
  auto* fp = reinterpret_cast<FramePicture*>(l);
  if (!fp || fp->size != FRAMEPICTURE_SIZE) return 0;
  fp->frameWidth = c->frameWidth;
  fp->frameHeight = c->frameHeight;
  fp->imageRect = c->frameImageRect;
  if (fp->name) fp->name[0] = 0;
  fp->nameLength = c->framePictureName.length;
  const char* name = c->framePictureName.text;
  fp->kind = !name ? 2 : name == kBuiltInPicture ? 1 : 0;
  if (IsFileName(name) && fp->name) memcpy(fp->name, name, c->framePictureName.length);
  return 1;
}

// Stores a pair of values; a change repaints. False when nothing changed.
bool StorePair(OverviewControl* c, HWND hwnd, INT* a, INT* b, const INT* in) {
  const bool changed = *a != in[0] || *b != in[1];
  if (changed) Repaint(c, hwnd);
  thumbgrid::StoreShared(*a, in[0]);  // the gaps are read by workers' redraws
  thumbgrid::StoreShared(*b, in[1]);
  return changed;
}

// Both sides arrive as an array of two values, width first. The layout is recalculated even when
// the size is unchanged.
LRESULT SetFrameSize(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const INT*>(l);
  if (!in || in[0] < 1 || in[1] < 1) return 0;  // a frame below one pixel has no pitch
  StorePair(c, hwnd, &c->frameWidth, &c->frameHeight, in);
  Relayout(hwnd);
  Modified(hwnd);
  return 1;
}

LRESULT SetFrameImageRect(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const RECT*>(l);
  if (!in) return 0;
  // A RECT is four LONG values without padding, so comparing the bytes is the same as comparing
  // the fields.
  if (memcmp(in, &c->frameImageRect, sizeof(RECT)) != 0) Repaint(c, hwnd);
  // The rectangle is written through the same helper as the frame size and gaps, not by plain
  // assignment.
  thumbgrid::StoreShared(c->frameImageRect, *in);
  Modified(hwnd);
  return 1;
}

LRESULT SetCellGap(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const INT*>(l);
  if (!in || in[0] < 0 || in[1] < 0) return 0;  // a negative gap could make the pitch 0
  StorePair(c, hwnd, &c->gapX, &c->gapY, in);
  Modified(hwnd);
  return 1;
}

LRESULT CopyPair(INT a, INT b, LPARAM l) {
  if (!l) return 0;
  reinterpret_cast<INT*>(l)[0] = a;
  reinterpret_cast<INT*>(l)[1] = b;
  return 1;
}

LRESULT CopyRect(const RECT& r, LPARAM l) {
  if (!l) return 0;
  *reinterpret_cast<RECT*>(l) = r;
  return 1;
}

LRESULT SetColors(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const OverviewColors*>(l);
  if (!in || in->size != OVERVIEWCOLORS_SIZE) return 0;
  // Widths 0 and 1 are treated as looking the same: going from 0 to 1 does not repaint, while
  // going from 1 to 3 does. The attached colour is left out of the test because it concerns the
  // attached window, which is told separately below.
  const DWORD oldWidth = c->selFrameWidth, newWidth = in->selFrameWidth;
  if (in->imageAreaColor != c->imageAreaColor || in->cellColor != c->cellColor ||
      in->selFrameColor != c->selFrameColor ||
      (newWidth != oldWidth && (oldWidth > 1 || newWidth > 1)))
    Repaint(c, hwnd);
  c->imageAreaColor = in->imageAreaColor;
  c->cellColor = in->cellColor;
  c->attachedColor = in->attachedColor;
  c->selFrameColor = in->selFrameColor;
  c->selFrameWidth = newWidth;
  if (c->attachedWindow) SendMessageA(c->attachedWindow, PRGM_SETCOLOR, 0, in->attachedColor);
  Modified(hwnd);
  return 1;
}

LRESULT GetColors(OverviewControl* c, HWND, UINT, WPARAM, LPARAM l) {
  auto* out = reinterpret_cast<OverviewColors*>(l);
  if (!out || out->size != OVERVIEWCOLORS_SIZE) return 0;
  *out = {OVERVIEWCOLORS_SIZE, c->imageAreaColor, c->cellColor,
          c->attachedColor,    c->selFrameColor,  c->selFrameWidth};
  return 1;
}

// Takes a width and height, or null for a square as large as the longer side of the frame's image
// area. An image area of 3, 15, 93, 105 gives 90 by 90. Nothing is repainted or laid out again
// here.
LRESULT SetThumbSize(OverviewControl* c, HWND, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const INT*>(l);
  if (!in) {
    const RECT& r = c->frameImageRect;
    // The absolute values keep the result positive when the rectangle's edges are given in reverse
    // order.
    c->thumbWidth = c->thumbHeight = std::max(abs(r.right - r.left), abs(r.bottom - r.top));
    return 1;
  }
  if (in[0] < 1 || in[1] < 1) return 0;
  c->thumbWidth = in[0];
  c->thumbHeight = in[1];
  return 1;
}

// The second parameter is the file to read, and the first may give another name to remember for
// it. A null or empty name removes the picture. A name equal to the stored one, ignoring case,
// succeeds at once without reading the file again.
LRESULT SetBackPicture(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  const char* file = reinterpret_cast<const char*>(l);
  const char* named = reinterpret_cast<const char*>(w);
  const char* name = named && file && *named ? named : file;
  if ((c->backPictureName.text && name && lstrcmpiA(c->backPictureName.text, name) == 0) ||
      (!c->backPictureName.text && !name))
    return 1;
  if (!name || !*name) {
    DropBackPicture(c);
    Send(hwnd, OVM_INVALIDATEVIEW);
    return 1;
  }
  if (strlen(name) >= kMaxName) return 0;
  char* copy = CopyName(name);
  if (!copy) return 0;
  DibImage picture{};
  // The new picture is read before the old one is dropped, so a file that cannot be read leaves
  // the present background and its name untouched.
  if (ReadPictureFile(file, c->backColor, &picture) <= 0) {
    kqFree(copy);
    return 0;
  }
  // From here on nothing can fail: the old picture goes, and the control takes over both the
  // copied name and the new picture.
  DropBackPicture(c);
  c->backPictureName = {static_cast<INT>(strlen(copy)) + 1, copy};
  c->backPicture = picture;
  Repaint(c, hwnd);
  Modified(hwnd);
  return 1;
}

// Returns the stored length, terminator included, or 0 when there is no background picture. With a
// null buffer it only reports the length; otherwise the buffer must have room for that many bytes.
LRESULT GetBackPicture(OverviewControl* c, HWND, UINT, WPARAM, LPARAM l) {
  if (char* buffer = reinterpret_cast<char*>(l)) {
    buffer[0] = 0;
    if (c->backPictureName.text) memcpy(buffer, c->backPictureName.text, c->backPictureName.length);
  }
  return c->backPictureName.length;
}

LRESULT SetMargins(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const RECT*>(l);
  if (!in) return 0;
  if (memcmp(in, &c->margins, sizeof(RECT)) != 0) Repaint(c, hwnd);
  thumbgrid::StoreShared(c->margins, *in);
  return 1;
}

LRESULT SetBackColor(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  const COLORREF colour = static_cast<COLORREF>(l);
  if (colour != c->backColor) Repaint(c, hwnd);
  c->backColor = colour;
  Modified(hwnd);
  return 1;
}

// Copies the header of a picture into the caller's record.
LRESULT HeaderOut(const DibImage& picture, LPARAM l) {
  if (!picture.header || !picture.bits) return 0;
  auto* out = reinterpret_cast<BITMAPINFOHEADER*>(l);
  // 40 is the size of a BITMAPINFOHEADER. It is filled in here, so the caller need not set it.
  out->biSize = 40;
  return DIB_GetHeader(picture.header, out);
}

LRESULT GetFramePictureHeader(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  if (!l || !IsFileName(c->framePictureName.text)) return 0;  // the built-in pictures are bitmaps
  // The picture is loaded on first need and kept in the control, so later requests find it there.
  if (!c->framePicture.header)
    ReadPictureFile(c->framePictureName.text, c->imageAreaColor, &c->framePicture);
  return HeaderOut(c->framePicture, l);
}

LRESULT GetBackPictureHeader(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  if (!l || !c->backPictureName.text) return 0;
  // The stored background colour goes into the read, as it does when the picture is set.
  if (!c->backPicture.header &&
      ReadPictureFile(c->backPictureName.text, c->backColor, &c->backPicture) <= 0)
    return 0;
  return HeaderOut(c->backPicture, l);
}

// The low word of the first parameter selects the entry: 0 for the first, anything else for the
// label line. Only the label line can change the layout, so only it asks for a recalculation, and
// it repaints just when view flag 0x20000 is on.
LRESULT SetLabelContent(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  const bool labelLine = LOWORD(w) != 0;
  DWORD& stored = labelLine ? c->labelContent[1] : c->labelContent[0];
  DWORD value = static_cast<DWORD>(l);
  // A high word of 0 means the stored one is kept. With 0x00050003 stored, a value of 0x0007 gives
  // 0x00050007.
  if (HIWORD(value) == 0) value = (stored & 0xFFFF0000u) | LOWORD(value);
  if (labelLine) {
    if (value != stored && (c->viewFlags & 0x20000)) Repaint(c, hwnd);
    stored = value;
    Relayout(hwnd);
  } else {
    stored = value;
  }
  return 1;
}

// A null record or a width of 0 switches the info area off and clears all its values. Otherwise
// the values are checked together before the first is stored, so a refused record changes nothing.
LRESULT SetInfoArea(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const InfoAreaLayout*>(l);
  if (in && in->size != INFOAREALAYOUT_SIZE) return 0;
  INT* info = c->infoArea;
  bool changed;
  if (!in || in->width == 0) {
    changed = info[INFO_WIDTH] != 0 && info[INFO_HEIGHT] != 0;
    std::fill(info, info + 6, 0);
  } else {
    if (in->width < 0 || in->height < 0 || in->gap < 0 || in->top < 0) return 0;
    changed = in->height != info[INFO_HEIGHT] || in->width != info[INFO_WIDTH] ||
              in->gap != info[INFO_GAP] || in->top != info[INFO_TOP];
    info[INFO_GAP] = in->gap;
    info[INFO_TOP] = in->top;
    info[INFO_WIDTH] = in->width;
    info[INFO_HEIGHT] = in->height;
    // The bottom margin counts only when no fixed height is given. Height 40 with margin 8 stores
    // 0, while height 0 with margin 8 stores 8. It is compared after this choice, so a margin that
    // has no effect does not cause a repaint.
    const INT bottom = in->height == 0 ? in->bottomMargin : 0;
    changed = changed || bottom != info[INFO_BOTTOM];
    info[INFO_BOTTOM] = bottom;
  }
  if (changed) Repaint(c, hwnd);
  Relayout(hwnd);
  return 1;
}

LRESULT SetFilter(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM) {
  const int filter = static_cast<int>(w);
  // Setting the filter that is already in force does nothing, which spares the linked viewer a
  // needless notification.
  if (filter != c->itemFilter) {
    c->itemFilter = filter;
    Repaint(c, hwnd);
    if (c->linkedViewer) NotifyLinkedViewer(hwnd, c->viewerItem);
    Modified(hwnd);
  }
  return 1;
}

LRESULT SetExStyle(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM) {
  const DWORD old = c->exStyle;
  c->exStyle = static_cast<DWORD>(w);
  // The mask holds three bits, 0x200000, 0x100000 and 0x010000, and all of them must be set:
  // 0x300000 alone does not pass. The window style bits added here are not taken away when the
  // extended style is later cleared.
  if ((c->exStyle & 0x310000) == 0x310000) {
    SetWindowLongA(hwnd, GWL_STYLE, GetWindowLongA(hwnd, GWL_STYLE) | 0x88);
    Send(hwnd, OVM_SETDBLCLKCMD, IDM_OPENLINK);
  }
  return old;
}

// Keeps the requested limit and the effective one apart. The effective limit never falls below the
// floor: asking for 50 with a floor of 200 makes it 200. The result is the previous requested
// limit.
LRESULT SetCacheLimit(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM) {
  const INT old = c->cacheLimit;
  c->cacheLimit = static_cast<INT>(w);
  c->keepLimit = std::max(c->cacheLimit, c->cacheFloor);
  return old;
}

// Returns the limit as it was requested and, when a pointer is given, also writes the effective
// one, so the two can differ.
LRESULT GetCacheLimit(OverviewControl* c, HWND, UINT, WPARAM, LPARAM l) {
  if (l) *reinterpret_cast<int*>(l) = c->keepLimit;
  return c->cacheLimit;
}

LRESULT SetMovieParam(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM) {
  const DWORD old = c->movieParam;
  c->movieParam = static_cast<DWORD>(w);
  return old;
}

// Wraps a short body in a function with the handler signature. The window parameter has no name,
// so a body can use only c, w and l; handlers that need the window are written out in full. A
// comma in the body must stand inside parentheses, or the preprocessor splits the argument.
#define OV_LOOK(body) [](OverviewControl * c, HWND, UINT, WPARAM w, LPARAM l) -> LRESULT body

// Pairs each message with its handler. Composite handlers such as SetDesign reach the others
// through messages and not by direct calls, so a part missing from this table would not reach its
// handler from there either.
const OvRegister kLookHandlers{
    {OVM_SETSETTINGS, &SetSettings},
    {OVM_GETSETTINGS, &GetSettings},
    {OVM_SETDESIGN, &SetDesign},
    {OVM_GETDESIGN, &GetDesign},
    {OVM_SETITEMSPERLINE, &SetItemsPerLine},
    {OVM_GETITEMSPERLINE, OV_LOOK({ return thumbgrid::CellsPerLine(c); })},
    {OVM_SETITEMSPERLINEH,
     [](OverviewControl* c, HWND h, UINT, WPARAM w, LPARAM) -> LRESULT {
       return SetPerLine(c, h, static_cast<int>(w), false);
     }},
    {OVM_GETITEMSPERLINEH, OV_LOOK({ return c->cellsPerLineRow; })},
    {OVM_SETITEMSPERLINEV,
     [](OverviewControl* c, HWND h, UINT, WPARAM w, LPARAM) -> LRESULT {
       return SetPerLine(c, h, static_cast<int>(w), true);
     }},
    {OVM_GETITEMSPERLINEV, OV_LOOK({ return c->cellsPerLineCol; })},
    {OVM_SETVIEWFLAGS, &SetViewFlags},
    {OVM_GETVIEWFLAGS, OV_LOOK({ return c->viewFlags; })},
    {OVM_GETLAYOUTKIND,
     OV_LOOK({ return MAKELONG(c->layoutKind, c->styleCopy & 0x0001 ? 1 : 0); })},
    {OVM_SETFRAMEPICTURE, &SetFramePicture},
    {OVM_GETFRAMEPICTURE, &GetFramePicture},
    {OVM_SETFRAMESIZE, &SetFrameSize},
    {OVM_GETFRAMESIZE, OV_LOOK({ return CopyPair(c->frameWidth, c->frameHeight, l); })},
    {OVM_SETFRAMEIMAGERECT, &SetFrameImageRect},
    {OVM_GETFRAMEIMAGERECT, OV_LOOK({ return CopyRect(c->frameImageRect, l); })},
    {OVM_SETCELLGAP, &SetCellGap},
    {OVM_GETCELLGAP, OV_LOOK({ return CopyPair(c->gapX, c->gapY, l); })},
    {OVM_SETCOLORS, &SetColors},
    {OVM_GETCOLORS, &GetColors},
    {OVM_SETTHUMBSIZE, &SetThumbSize},
    {OVM_GETTHUMBSIZE, OV_LOOK({ return CopyPair(c->thumbWidth, c->thumbHeight, l); })},
    {OVM_SETBACKPICTURE, &SetBackPicture},
    {OVM_GETBACKPICTURE, &GetBackPicture},
    {OVM_SETMARGINS, &SetMargins},
    {OVM_GETMARGINS, OV_LOOK({ return CopyRect(c->margins, l); })},
    {OVM_SETBACKCOLOR, &SetBackColor},
    {OVM_GETBACKCOLOR, OV_LOOK({ return c->backColor; })},
    {OVM_GETFRAMEPICTUREHEADER, &GetFramePictureHeader},
    {OVM_GETBACKPICTUREHEADER, &GetBackPictureHeader},
    {OVM_SETLABELCONTENT, &SetLabelContent},
    {OVM_GETLABELCONTENT, OV_LOOK({ return c->labelContent[LOWORD(w) ? 1 : 0]; })},
    {OVM_SETINFOAREA, &SetInfoArea},
    {OVM_SETFILTER, &SetFilter},
    {OVM_GETFILTER, OV_LOOK({ return c->itemFilter; })},
    {OVM_TESTSTYLE, OV_LOOK({ return c->styleCopy & static_cast<DWORD>(w); })},
    {OVM_SETEXSTYLE, &SetExStyle},
    {OVM_GETEXSTYLE, OV_LOOK({ return c->exStyle; })},
    {OVM_SETCACHELIMIT, &SetCacheLimit},
    {OVM_GETCACHELIMIT, &GetCacheLimit},
    {OVM_SETMOVIEPARAM, &SetMovieParam},
    {OVM_GETMOVIEPARAM, OV_LOOK({ return c->movieParam; })},
};

}  // namespace
}  // namespace ovpaint
