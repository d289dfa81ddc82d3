// Text: extents and metrics, TextOutA/ExtTextOutA/TabbedTextOutA and DrawTextA with its
// layout flags (word breaks that never split a double-byte character, prefixes, ellipses).
#include <algorithm>
#include <cstring>
#include <map>

#include "gdi/gdi_internal.h"

namespace pf {
namespace gdi {
namespace {

// Four parallel arrays: index i means the same character in all of them, so code that adds or
// removes characters must change all four.
struct Glyphs {
  std::vector<Char> chars;
  std::vector<int> adv;         // advance of each character
  std::vector<uint8_t> under;   // prefix underline
  std::vector<uint8_t> hidden;  // not drawn (tabs)
  // Sums the advances of [from, to). Hidden characters count too, which is how tabs take up room
  // without being drawn.
  int Width(size_t from, size_t to) const {
    int w = 0;
    for (size_t i = from; i < to; ++i) w += adv[i];
    return w;
  }
};

// Init() must have returned true before Advance() or Height() is called, since both go through
// face without a check.
struct Context {
  std::shared_ptr<DC> dc;
  Font* font = nullptr;
  std::shared_ptr<FontFace> face;
  bool Init(HDC hdc) {
    dc = FindDC(hdc);
    if (!dc) return false;
    font = SelectedFont(*dc);
    if (!font) return false;
    face = ResolveFont(*font);
    return face != nullptr;
  }
  // The DC's extra spacing follows the last character as well: with charExtra 2, three characters
  // measure 6 wider.
  int Advance(const Char& c) { return face->Glyph(c.code).advance + dc->s.charExtra; }
  int Height() const { return face->ascent + face->descent; }
};

// n counts bytes while the arrays hold one entry per character, so they are shorter than n when
// the text has double-byte characters.
Glyphs Measure(Context& cx, const char* s, int n) {
  Glyphs g;
  g.chars = SplitText(s, n);
  for (auto& c : g.chars) g.adv.push_back(cx.Advance(c));
  g.under.assign(g.chars.size(), 0);
  g.hidden.assign(g.chars.size(), 0);
  return g;
}

// Draws characters [from, to) with the pen at (x, baseline) (device coordinates).
void DrawRun(Context& cx, Target& t, const Glyphs& g, size_t from, size_t to, int x, int baseline,
             const Region* clip, bool background, bool prefixOnly = false) {
  DC& dc = *cx.dc;
  FontFace& face = *cx.face;
  int width = g.Width(from, to);
  int top = baseline - face.ascent;
  // A null clip means the region is used as it is.
  auto clipped = [&](Region r) { return clip ? Region::Combine(r, *clip, RGN_AND) : r; };
  // The background goes first so that the ink lands on top. It covers the full advance width and
  // font height, not just the glyph shapes.
  if (background && dc.s.bkMode == OPAQUE && width > 0) {
    BrushFill bg;
    bg.null = false;
    bg.value = t.Solid(dc.s.bkColor);
    FillRegionRop(dc, t, clipped(Region::FromRect(RECT{x, top, x + width, top + cx.Height()})), bg,
                  0xF0);
  }
  // Ink is gathered as pixel spans by row and filled in one call. Overlapping glyphs and lines
  // fuse in FromSpans, so no pixel is painted twice.
  std::map<int, std::vector<std::pair<int, int>>> rows;
  int pen = x;
  const LOGFONTA& lf = cx.font->lf;
  for (size_t i = from; i < to; ++i) {
    const GlyphBits& gb = face.Glyph(g.chars[i].code);
    if (!g.hidden[i] && !prefixOnly)
      for (int yy = 0; yy < gb.height; ++yy)
        for (int xx = 0; xx < gb.width; ++xx)
          if (gb.mask[size_t(yy) * gb.width + xx]) {
            // gb.top is the height of the bitmap's first row above the baseline: with baseline 20
            // and gb.top 8 the glyph starts at row 12.
            int px = pen + gb.left + xx, py = baseline - gb.top + yy;
            rows[py].push_back({px, px + 1});
          }
    // Sits outside the test above, so the prefix line is drawn even when prefixOnly suppresses the
    // glyphs.
    if (g.under[i]) rows[baseline + 1].push_back({pen, pen + g.adv[i]});
    pen += g.adv[i];
  }
  if (lf.lfUnderline && !prefixOnly) rows[baseline + 1].push_back({x, x + width});
  // Runs a third of the ascent above the baseline, 4 rows up for an ascent of 12.
  if (lf.lfStrikeOut && !prefixOnly) rows[baseline - face.ascent / 3].push_back({x, x + width});
  // Spaces alone leave no ink, and begin() and rbegin() below need at least one row.
  if (rows.empty()) return;
  int y0 = rows.begin()->first, y1 = rows.rbegin()->first + 1;
  // The map is sorted by row, so its ends give the range. Rows without ink stay empty vectors,
  // which FromSpans skips.
  std::vector<std::vector<std::pair<int, int>>> v(size_t(y1 - y0));
  for (auto& r : rows) v[size_t(r.first - y0)] = std::move(r.second);
  BrushFill ink;
  ink.null = false;
  ink.value = t.Solid(dc.s.textColor);
  FillRegionRop(dc, t, clipped(Region::FromSpans(y0, v)), ink, 0xF0);
}

// Gives each tab the advance that brings the pen to its next stop. pen counts from the start of
// the text, and origin is subtracted from the stops to bring them into the same measure.
void ExpandTabs(Context& cx, Glyphs& g, int origin, int tabWidth, const INT* stops, int nStops) {
  int pen = 0;
  for (size_t i = 0; i < g.chars.size(); ++i) {
    if (g.chars[i].code == '\t') {
      g.hidden[i] = 1;
      int next = pen + 1;
      if (stops && nStops > 0) {
        int k = 0;
        while (k < nStops && stops[k] - origin <= pen) ++k;
        if (k < nStops)
          next = stops[k] - origin;
        else {
          // Past the last stop, a list of one repeats as an interval: stop 50 with origin 0 and
          // pen 60 gives 100. Longer lists fall back to tabWidth. The max keeps the division away
          // from zero.
          int w = nStops == 1 ? std::max(1, stops[0]) : std::max(1, tabWidth);
          next = (pen / w + 1) * w;
        }
      } else {
        int w = std::max(1, tabWidth);
        // Rounds up to the next multiple, moving on even from an exact stop: with width 64, pen 70
        // goes to 128 and pen 64 also goes to 128.
        next = (pen / w + 1) * w;
      }
      g.adv[i] = next - pen;
    }
    pen += g.adv[i];
  }
}

}  // namespace
}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

PF_EXTERN_C PF_API BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) try {
  Lock l(Mutex());
  Context cx;
  if (!tm || !cx.Init(hdc)) return FALSE;
  FontFace& f = *cx.face;
  *tm = TEXTMETRICA{};
  tm->tmHeight = f.ascent + f.descent;
  tm->tmAscent = f.ascent;
  tm->tmDescent = f.descent;
  tm->tmInternalLeading = f.internalLeading;
  tm->tmExternalLeading = f.externalLeading;
  tm->tmAveCharWidth = f.aveWidth;
  tm->tmMaxCharWidth = f.maxWidth;
  tm->tmWeight = f.weight;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFC;
  tm->tmDefaultChar = 0x81;
  tm->tmBreakChar = 0x20;
  // These three come from the font as requested in its LOGFONT, whereas the sizes above come from
  // the resolved face.
  tm->tmItalic = cx.font->lf.lfItalic;
  tm->tmUnderlined = cx.font->lf.lfUnderline;
  tm->tmStruckOut = cx.font->lf.lfStrikeOut;
  // The platform's flag is set for variable pitch.
  tm->tmPitchAndFamily =
      BYTE((f.fixedPitch ? 0 : TMPF_FIXED_PITCH) | (f.scalable ? TMPF_TRUETYPE | TMPF_VECTOR : 0) |
           (cx.font->lf.lfPitchAndFamily & 0xF0));
  tm->tmCharSet = SHIFTJIS_CHARSET;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int GetTextFaceA(HDC hdc, int c, LPSTR lpName) try {
  Lock l(Mutex());
  Context cx;
  if (!cx.Init(hdc)) return 0;
  const char* name = cx.font->lf.lfFaceName;
  // The name may fill the whole field without a terminator, so the scan is bounded.
  int len = int(strnlen(name, LF_FACESIZE));
  // A null buffer asks for the size needed, terminator included.
  if (!lpName) return len + 1;
  if (c <= 0) return 0;
  // Keeps one byte for the terminator: with c = 4, "Arial" is stored as "Ari" and 3 is returned.
  int n = std::min(len, c - 1);
  std::memcpy(lpName, name, size_t(n));
  lpName[n] = 0;
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR s, int c, LPSIZE psizl) try {
  Lock l(Mutex());
  Context cx;
  // A null string is accepted with a count of 0 and yields width 0 with the normal height.
  if (!psizl || c < 0 || (c > 0 && !s) || !cx.Init(hdc)) return FALSE;
  Glyphs g = Measure(cx, s, c);
  psizl->cx = g.Width(0, g.chars.size());
  psizl->cy = cx.Height();
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetTextExtentPointA(HDC hdc, LPCSTR s, int c, LPSIZE lpsz) try {
  return GetTextExtentPoint32A(hdc, s, c, lpsz);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetTextExtentExPointA(HDC hdc, LPCSTR s, int n, int nMaxExtent,
                                              LPINT lpnFit, LPINT lpnDx, LPSIZE lpSize) try {
  Lock l(Mutex());
  Context cx;
  if (n < 0 || (n > 0 && !s) || !cx.Init(hdc)) return FALSE;
  Glyphs g = Measure(cx, s, n);
  // fit counts bytes and moves by whole characters, so it cannot end inside a double-byte one.
  // Advances 8, 16, 8 with byte lengths 1, 2, 1 and a limit of 20 give fit 1 and lpnDx 8, 24, 24,
  // 32.
  int pen = 0, fit = 0;
  bool fitting = true;
  for (size_t i = 0; i < g.chars.size(); ++i) {
    pen += g.adv[i];
    // A negative limit means no limit. Once one character fails, fitting stays false, so a later
    // one with a small or negative advance cannot reopen the count.
    if (fitting && (nMaxExtent < 0 || pen <= nMaxExtent))
      fit = g.chars[i].offset + g.chars[i].length;
    else
      fitting = false;
    if (lpnDx)
      for (int k = 0; k < g.chars[i].length; ++k) lpnDx[g.chars[i].offset + k] = pen;
  }
  if (lpnFit) *lpnFit = fit;
  // The size covers the whole string, not just the part that fits.
  if (lpSize) *lpSize = SIZE{pen, cx.Height()};
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetCharWidth32A(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer) try {
  Lock l(Mutex());
  Context cx;
  if (!lpBuffer || iLast < iFirst || iLast - iFirst > 0xFFFF || !cx.Init(hdc)) return FALSE;
  for (UINT c = iFirst; c <= iLast; ++c) {
    // Codes above 0xFF are split into lead and trail byte, high byte first: 0x8140 becomes 0x81,
    // 0x40.
    char b[2] = {char(c > 0xFF ? (c >> 8) : c), char(c & 0xFF)};
    auto chars = SplitText(b, c > 0xFF ? 2 : 1);
    // Reads the face directly, so the DC's extra character spacing is not part of these widths.
    lpBuffer[c - iFirst] = chars.empty() ? 0 : cx.face->Glyph(chars[0].code).advance;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetCharWidthA(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer) try {
  return GetCharWidth32A(hdc, iFirst, iLast, lpBuffer);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect,
                                    LPCSTR s, UINT c, const INT* lpDx) try {
  Lock l(Mutex());
  Context cx;
  // The upper bound on c keeps the later conversion to int from turning negative.
  if ((c > 0 && !s) || c > 0x7FFFFFFF || !cx.Init(hdc)) return FALSE;
  DC& dc = *cx.dc;
  Glyphs g = Measure(cx, s, int(c));
  if (lpDx)
    for (size_t i = 0; i < g.chars.size(); ++i) {
      int a = 0;
      // lpDx has one entry per byte, so a double-byte character advances by the sum of its two.
      // The result replaces the measured advance, extra spacing included.
      for (int k = 0; k < g.chars[i].length; ++k) a += lpDx[g.chars[i].offset + k];
      g.adv[i] = a;
    }
  int width = g.Width(0, g.chars.size());
  UINT align = dc.s.textAlign;
  // With TA_UPDATECP the x and y arguments are ignored in favour of the current position.
  if (align & TA_UPDATECP) {
    x = dc.s.pos.x;
    y = dc.s.pos.y;
  }
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The field is
  // therefore masked with the wider value and compared whole; testing a single bit would confuse
  // the two.
  int hx = align & TA_CENTER;
  int left = hx == TA_CENTER ? x - width / 2 : hx == TA_RIGHT ? x - width : x;
  int vy = align & TA_BASELINE;
  int baseline = vy == TA_BASELINE ? y
                 : vy == TA_BOTTOM ? y - cx.face->descent
                                   : y + cx.face->ascent;
  // Done before the target is made, so the current position advances even when there is nothing to
  // draw on. Centred text leaves it where it was.
  if (align & TA_UPDATECP)
    dc.s.pos.x = hx == TA_RIGHT ? x - width : hx == TA_CENTER ? x : x + width;
  Target t;
  if (!MakeTarget(dc, t)) return TRUE;
  POINT d = ToDevice(dc, left, baseline);
  Region clip;
  bool useClip = false;
  if (lprect) {
    RECT r = ToDeviceRect(dc, *lprect);
    // ETO_OPAQUE fills the rectangle whatever the background mode is, and before the text so that
    // the ink stays visible.
    if (options & ETO_OPAQUE) {
      BrushFill bg;
      bg.null = false;
      bg.value = t.Solid(dc.s.bkColor);
      FillRegionRop(dc, t, Region::FromRect(r), bg, 0xF0);
    }
    if (options & ETO_CLIPPED) {
      clip = Region::FromRect(r);
      useClip = true;
    }
  }
  // When the rectangle has just been filled, the run draws no background box of its own.
  DrawRun(cx, t, g, 0, g.chars.size(), d.x, d.y, useClip ? &clip : nullptr,
          !(options & ETO_OPAQUE) || !lprect);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) try {
  // Checked before the conversion to UINT, which would turn a negative count into a huge one.
  if (c < 0) return FALSE;
  return ExtTextOutA(hdc, x, y, 0, nullptr, lpString, UINT(c), nullptr);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR s, int n, int nTabPositions,
                                       const INT* lpnTabStopPositions, int nTabOrigin) try {
  Lock l(Mutex());
  Context cx;
  if (n < 0 || (n > 0 && !s) || !cx.Init(hdc)) return 0;
  Glyphs g = Measure(cx, s, n);
  // Stops count from nTabOrigin but the pen from x. With x 30, origin 10 and a stop at 50, the pen
  // moves to 30, which is 60 on the page, or 50 from the origin.
  ExpandTabs(cx, g, x - nTabOrigin, 8 * cx.face->aveWidth, lpnTabStopPositions, nTabPositions);
  int width = g.Width(0, g.chars.size());
  Target t;
  if (MakeTarget(*cx.dc, t)) {
    POINT d = ToDevice(*cx.dc, x, y + cx.face->ascent);
    DrawRun(cx, t, g, 0, g.chars.size(), d.x, d.y, nullptr, true);
  }
  // Width in the low word, height in the high word, returned even if no target could be made.
  return MAKELONG(width, cx.Height());
}
PF_BOUNDARY(0)

// ---- DrawTextA -----------------------------------------------------------------------------

namespace {

struct Line {
  Glyphs g;  // the characters of the visual line (with ellipsis added)
};

bool IsDbcs(const Char& c) { return c.length == 2; }

// Splits characters [from, to) of a logical line into visual lines no wider than `limit`.
void Wrap(const Glyphs& g, size_t from, size_t to, int limit, UINT fmt,
          std::vector<std::pair<size_t, size_t>>& out) {
  bool breakDbcs = !(fmt & DT_NOFULLWIDTHCHARBREAK);
  size_t start = from;
  while (start < to) {
    int w = 0;
    // lastBreak is where the current line would end and resume where the next would start; they
    // differ by the spaces dropped between them. lastBreak equal to start means no break has been
    // found yet.
    size_t i = start, lastBreak = start;
    size_t resume = start;
    bool broke = false;
    for (; i < to; ++i) {
      const Char& c = g.chars[i];
      bool space = c.code == ' ';
      // A break may come before a double-byte character (not at the line start).
      if (i > start && breakDbcs && (IsDbcs(c) || IsDbcs(g.chars[i - 1])) && !space) {
        lastBreak = i;
        resume = i;
      }
      if (space) {
        lastBreak = i;
        size_t k = i;
        while (k < to && g.chars[k].code == ' ') ++k;
        // Looks past the whole run of spaces so that the next line starts on a visible character.
        resume = k;
      }
      // Spaces may run past the limit without forcing a break, and i > start guarantees a line at
      // least one character, so the loop always moves on. With advances of 10 and limit 30, "ab
      // cd" overflows at 'c' and splits into [0,2) and [3,5).
      if (!space && w + g.adv[i] > limit && i > start) {
        if (lastBreak > start) {
          out.push_back({start, lastBreak});
          start = resume;
        } else if (fmt & DT_EDITCONTROL) {
          // DT_EDITCONTROL cuts an overlong word at the character that no longer fits.
          out.push_back({start, i});
          start = i;
        } else {
          // One word wider than the line: it stays whole, up to the next break.
          size_t k = i;
          while (k < to && g.chars[k].code != ' ' && !(breakDbcs && IsDbcs(g.chars[k]))) ++k;
          out.push_back({start, k});
          while (k < to && g.chars[k].code == ' ') ++k;
          start = k;
        }
        broke = true;
        break;
      }
      w += g.adv[i];
    }
    if (!broke) {
      out.push_back({start, to});
      break;
    }
  }
}

// Copies [a, b) from all four arrays, so tab widths and underlines set earlier survive the cut.
Glyphs Slice(const Glyphs& g, size_t a, size_t b) {
  Glyphs r;
  r.chars.assign(g.chars.begin() + ptrdiff_t(a), g.chars.begin() + ptrdiff_t(b));
  r.adv.assign(g.adv.begin() + ptrdiff_t(a), g.adv.begin() + ptrdiff_t(b));
  r.under.assign(g.under.begin() + ptrdiff_t(a), g.under.begin() + ptrdiff_t(b));
  r.hidden.assign(g.hidden.begin() + ptrdiff_t(a), g.hidden.begin() + ptrdiff_t(b));
  return r;
}

void Append(Glyphs& g, const Char& c, int adv) {
  g.chars.push_back(c);
  g.adv.push_back(adv);
  g.under.push_back(0);
  g.hidden.push_back(0);
}

// Leaves text that fits untouched. Otherwise it keeps as much of the front as possible, adds three
// dots and, for a path, puts back everything from the last backslash.
void Ellipsis(Context& cx, Glyphs& g, int limit, bool path) {
  if (g.Width(0, g.chars.size()) <= limit) return;
  Char dot;
  dot.code = '.';
  int dw = cx.Advance(dot) * 3;
  // Equal to the size, this means no tail: the case without path, or a path that has no backslash.
  size_t tail = g.chars.size();
  if (path)
    for (size_t i = g.chars.size(); i-- > 0;)
      if (g.chars[i].code == '\\') {
        tail = i;
        break;
      }
  int tailWidth = g.Width(tail, g.chars.size());
  // Shrinks the front until front, dots and tail fit. With ten characters of 10, dots of 5 and
  // limit 70, 5 characters remain: 50 + 15 = 65. If even 0 is too wide, dots and tail are kept and
  // exceed the limit.
  size_t keep = tail;
  while (keep > 0 && g.Width(0, keep) + dw + tailWidth > limit) --keep;
  Glyphs r = Slice(g, 0, keep);
  for (int k = 0; k < 3; ++k) Append(r, dot, cx.Advance(dot));
  Glyphs t = Slice(g, tail, g.chars.size());
  for (size_t i = 0; i < t.chars.size(); ++i) {
    r.chars.push_back(t.chars[i]);
    r.adv.push_back(t.adv[i]);
    r.under.push_back(t.under[i]);
    r.hidden.push_back(t.hidden[i]);
  }
  g = std::move(r);
}

}  // namespace

PF_EXTERN_C PF_API int DrawTextA(HDC hdc, LPCSTR text, int cchText, LPRECT lprc, UINT fmt) try {
  Lock l(Mutex());
  Context cx;
  if (!lprc || !cx.Init(hdc)) return 0;
  if (!text) cchText = 0;
  // A negative count means the text is zero-terminated; null text was given count 0 just above, so
  // strlen does not see it.
  int n = cchText < 0 ? int(std::strlen(text)) : cchText;
  DC& dc = *cx.dc;
  // With DT_TABSTOP the second byte of the format is the tab width in characters.
  int tabChars = (fmt & DT_TABSTOP) ? int((fmt >> 8) & 0xFF) : 8;
  // The tab width shares its bits with other flags: a width of 4 would otherwise read as
  // DT_CALCRECT. The byte is cleared once it has been taken out.
  if (fmt & DT_TABSTOP) fmt &= ~UINT(0xFF00);
  // Prefix characters: "&x" underlines x, "&&" is one '&'.
  std::string s;
  std::vector<uint8_t> underline;
  {
    auto raw = SplitText(text, n);
    bool prefixes = !(fmt & DT_NOPREFIX);
    for (size_t i = 0; i < raw.size(); ++i) {
      const Char& c = raw[i];
      bool mark = false;
      // An '&' at the very end has no character to mark and stays as text. DT_HIDEPREFIX still
      // removes the '&' but sets no underline.
      if (prefixes && c.code == '&' && i + 1 < raw.size()) {
        ++i;
        mark = raw[i].code != '&' && !(fmt & DT_HIDEPREFIX);
      }
      const Char& d = raw[i];
      s.append(text + d.offset, size_t(d.length));
      underline.push_back(mark ? 1 : 0);
    }
  }
  // Measured after the prefixes are gone, so they take no width. The marks were collected per
  // remaining character and line up with the new indices.
  Glyphs all = Measure(cx, s.data(), int(s.size()));
  all.under = underline;
  all.under.resize(all.chars.size(), 0);
  if (fmt & DT_EXPANDTABS)
    ExpandTabs(cx, all, 0, std::max(1, tabChars) * cx.face->aveWidth, nullptr, 0);
  int limit = lprc->right - lprc->left;
  // Logical lines, then visual lines.
  std::vector<std::pair<size_t, size_t>> spans;
  size_t start = 0;
  // Runs one step past the last character so that a final line without a line break is closed too.
  for (size_t i = 0; i <= all.chars.size(); ++i) {
    bool end = i == all.chars.size();
    uint32_t code = end ? 0 : all.chars[i].code;
    bool nl = !end && (code == '\n' || code == '\r');
    // A single-line text keeps its line breaks in place as hidden characters of zero width.
    if ((fmt & DT_SINGLELINE) && nl) {
      all.hidden[i] = 1;
      all.adv[i] = 0;
      continue;
    }
    if (!end && !nl) continue;
    if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE))
      Wrap(all, start, i, limit, fmt, spans);
    else
      spans.push_back({start, i});
    // Skips the '\n' of a "\r\n" pair, which would otherwise count as a second line break.
    if (!end && code == '\r' && i + 1 < all.chars.size() && all.chars[i + 1].code == '\n') ++i;
    start = i + 1;
  }
  std::vector<Glyphs> lines;
  int maxWidth = 0;
  for (auto& sp : spans) {
    Glyphs g = Slice(all, sp.first, sp.second);
    if (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
      Ellipsis(cx, g, limit, (fmt & DT_PATH_ELLIPSIS) != 0);
    maxWidth = std::max(maxWidth, g.Width(0, g.chars.size()));
    lines.push_back(std::move(g));
  }
  int lineHeight = cx.Height() + ((fmt & DT_EXTERNALLEADING) ? cx.face->externalLeading : 0);
  int total = lineHeight * int(lines.size());
  // Measuring alone: right and bottom are moved to fit the text, left and top stay, and nothing is
  // drawn.
  if (fmt & DT_CALCRECT) {
    lprc->right = lprc->left + maxWidth;
    lprc->bottom = lprc->top + total;
    return total;
  }
  int y = lprc->top;
  // Vertical alignment applies to single-line text; other text starts at the top. A 16 high line
  // centred in a rectangle from 0 to 40 starts at 12.
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER)
      y = lprc->top + (lprc->bottom - lprc->top - total) / 2;
    else if (fmt & DT_BOTTOM)
      y = lprc->bottom - total;
  }
  Target t;
  if (MakeTarget(dc, t)) {
    Region clip = Region::FromRect(ToDeviceRect(dc, *lprc));
    for (size_t k = 0; k < lines.size(); ++k) {
      const Glyphs& g = lines[k];
      int w = g.Width(0, g.chars.size());
      int x = lprc->left;
      if (fmt & DT_CENTER)
        x = lprc->left + (limit - w) / 2;
      else if (fmt & DT_RIGHT)
        x = lprc->right - w;
      // DrawRun expects the baseline, so the ascent is added to the top of the line before the
      // conversion to device coordinates.
      POINT d = ToDevice(dc, x, y + lineHeight * int(k) + cx.face->ascent);
      DrawRun(cx, t, g, 0, g.chars.size(), d.x, d.y, (fmt & DT_NOCLIP) ? nullptr : &clip, true,
              (fmt & DT_PREFIXONLY) != 0);
    }
  }
  // For these alignments the result reaches from the rectangle's top to the bottom of the text: 12
  // + 16 = 28 in the case above.
  if ((fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM))) return y - lprc->top + total;
  return total;
}
PF_BOUNDARY(0)
