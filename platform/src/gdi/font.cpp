// Fonts: logical fonts, face matching through fontconfig, monochrome FreeType rendering and
// the built-in fallback font, and Shift-JIS text split into characters.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "gdi/gdi_internal.h"
#include "kernel/codepage_internal.h"

namespace pf {
namespace gdi {
namespace {

std::atomic<int> g_builtin{-1};  // -1: not read from the environment yet
// Stamped into each Font and into the keys of both caches. Adding one makes earlier results
// unreachable without touching the maps, and their old entries stay there.
std::atomic<int> g_generation{0};

bool BuiltinOnly() {
  int v = g_builtin.load();
  if (v < 0) {
    const char* e = std::getenv("IMAGESUITE_FONTS");
    v = (e && std::strcmp(e, "builtin") == 0) ? 1 : 0;
    int expected = -1;
    // The exchange succeeds only while the value is still -1, so a choice stored by
    // PfUseBuiltinFont in the meantime wins over the environment. The reload then returns
    // whichever value stood.
    g_builtin.compare_exchange_strong(expected, v);
    v = g_builtin.load();
  }
  return v == 1;
}

bool IsHalfWidth(uint32_t c) { return c < 0x100 || (c >= 0xFF61 && c <= 0xFF9F); }

// The deterministic fallback: boxes, half an em wide for single-byte characters and a full em
// for double-byte ones.
struct BuiltinFace : FontFace {
  int em = 16;
  bool bold = false;
  std::unordered_map<uint32_t, GlyphBits> glyphs;
  // A cell of 16 gives descent 3, ascent 13, aveWidth 8 and maxWidth 16. The lower bound of 2
  // keeps the ascent at 1 or more.
  BuiltinFace(int cell, bool b) : em(std::max(2, cell)), bold(b) {
    descent = std::max(1, em / 5);
    ascent = em - descent;
    aveWidth = std::max(1, (em + 1) / 2);
    maxWidth = em;
    weight = b ? FW_BOLD : FW_NORMAL;
    familyUtf8 = "builtin";
  }
  const GlyphBits& Glyph(uint32_t code) override {
    // The reference returned stays valid while other glyphs are added, because an unordered_map
    // never moves its elements when it rehashes.
    auto it = glyphs.find(code);
    if (it != glyphs.end()) return it->second;
    GlyphBits g;
    g.advance = IsHalfWidth(code) ? aveWidth : em;
    // Spaces and control codes keep an empty mask and only move the pen.
    if (code > 0x20 && code != 0x3000 && code != 0x7F) {
      g.width = std::max(1, g.advance - 1);
      g.height = std::max(1, ascent - 1);
      g.left = 0;
      // Top and height are equal, so the box stands on the baseline. At em 16 an 'A' has advance
      // 8, width 7, height 12 and top 12.
      g.top = ascent - 1;
      g.mask.assign(size_t(g.width) * g.height, 0);
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
          if (bold || x == 0 || y == 0 || x == g.width - 1 || y == g.height - 1)
            g.mask[size_t(y) * g.width + x] = 1;
      if (g.width > 2 && g.height > 2) {
        // One dot inside the outline, placed by the code, tells many characters apart. In a 7x12
        // box 'A' (65) sets x = 1 + 65 % 5 = 1 and y = 1 + 9 % 10 = 10, while 'B' (66) sets x = 2
        // in the same row. In bold the box is already full and the dot changes nothing.
        int x = 1 + int(code % uint32_t(g.width - 2)),
            y = 1 + int((code / 7) % uint32_t(g.height - 2));
        g.mask[size_t(y) * g.width + x] = 1;
      }
    }
    return glyphs.emplace(code, std::move(g)).first->second;
  }
};

FT_Library Library() {
  // Initialised once. A failure is kept as null, and Resolve then answers with the built-in font
  // for the rest of the run.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

struct FreeTypeFace : FontFace {
  // Owned: the destructor releases it, so code that releases it earlier must set it to null first.
  FT_Face face = nullptr;
  bool emboldenBold = false, oblique = false;
  int em = 16;
  std::unique_ptr<BuiltinFace> missing;
  std::unordered_map<uint32_t, GlyphBits> glyphs;
  ~FreeTypeFace() override {
    if (face) FT_Done_Face(face);
  }
  const GlyphBits& Glyph(uint32_t code) override {
    auto it = glyphs.find(code);
    if (it != glyphs.end()) return it->second;
    GlyphBits g;
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 && code > 0x20 && code != 0x3000) {
      // A character the face lacks: the fallback font's box, so that it still shows.
      if (!missing) missing = std::make_unique<BuiltinFace>(em, false);
      g = missing->Glyph(code);
      // The box is sized from the em, and this face's ascent may be smaller. Lowering the copy
      // keeps its top row within the ascent and leaves the fallback's own cached glyph alone.
      g.top = std::min(g.top, ascent - 1);
      return glyphs.emplace(code, std::move(g)).first->second;
    }
    // A glyph that fails to load is cached too, empty and with advance 0, so the load is not tried
    // again.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0) {
      FT_GlyphSlot slot = face->glyph;
      // The slant shears the outline, so it has to come before rendering turns the outline into
      // pixels.
      if (oblique) FT_GlyphSlot_Oblique(slot);
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
        const FT_Bitmap& b = slot->bitmap;
        g.width = int(b.width);
        g.height = int(b.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.mask.assign(size_t(g.width) * g.height, 0);
        for (int y = 0; y < g.height; ++y) {
          // The pitch is signed and may exceed the packed width, so rows are found through it and
          // not through g.width.
          const uint8_t* row = b.buffer + ptrdiff_t(y) * b.pitch;
          for (int x = 0; x < g.width; ++x)
            g.mask[size_t(y) * g.width + x] = uint8_t(ReadIndex(row, x, 1));
        }
      }
      // Advances are in 1/64 pixel and are rounded to the nearest pixel: 7.5 pixels is 480, and
      // (480 + 32) >> 6 gives 8. This runs even when rendering failed, so the text keeps its
      // spacing.
      g.advance = int((slot->advance.x + 32) >> 6);
      if (emboldenBold && g.width > 0) {
        // Synthetic bold: the glyph drawn twice, one pixel apart.
        std::vector<uint8_t> wide(size_t(g.width + 1) * g.height, 0);
        // The two buffers have different row lengths, g.width and g.width + 1. That is why g.width
        // may grow only after this loop.
        for (int y = 0; y < g.height; ++y)
          for (int x = 0; x < g.width; ++x)
            if (g.mask[size_t(y) * g.width + x])
              wide[size_t(y) * (g.width + 1) + x] = wide[size_t(y) * (g.width + 1) + x + 1] = 1;
        g.mask.swap(wide);
        g.width += 1;
        g.advance += 1;
      }
      // A glyph whose ink starts left of its pen (the hook of a J, the tail of a j in many
      // outline faces) would land on the character before it: at the sizes of dialogs a
      // '.' before a capital J vanishes into the hook. The ink starts at the pen and the
      // advance grows by what it moved, as the bitmap faces of the system's own fonts are
      // drawn.
      if (g.left < 0 && g.width > 0) {
        // The advance must change before left is cleared: left -2 with advance 5 becomes left 0
        // with advance 7.
        g.advance -= g.left;
        g.left = 0;
      }
    }
    return glyphs.emplace(code, std::move(g)).first->second;
  }
};

// The fontconfig families for a face name of the suite (Shift-JIS, as the suite writes it).
std::vector<std::string> Families(const std::string& sjis, bool fixed) {
  std::string n = SjisFoldCase(sjis);
  auto has = [&](const char* s) { return n.find(s) != std::string::npos; };
  std::vector<std::string> f;
  bool mincho = has("明朝") || has("mincho");
  bool proportional = has("Ｐ") || has("pgothic") || has("pmincho");
  // A gothic name counts as fixed pitch unless it is marked proportional. "MS PGothic" without a
  // fixed pitch request gives IPAPGothic, then the name itself, then sans-serif. Mincho is tested
  // first below, so such a name keeps its mincho family even when a fixed pitch is asked for.
  bool gothicFixed = (has("ゴシック") || has("gothic")) && !proportional;
  if (mincho)
    f.push_back(proportional ? "IPAPMincho" : "IPAMincho");
  else if (gothicFixed || fixed || has("terminal") || has("courier") || has("fixedsys"))
    f.push_back("IPAGothic");
  else
    f.push_back("IPAPGothic");
  std::string utf8 = SjisToUtf8Lossy(sjis);
  if (!utf8.empty()) f.push_back(utf8);
  f.push_back(fixed || gothicFixed ? "monospace" : "sans-serif");
  return f;
}

struct FcState {
  FcConfig* config = nullptr;
  bool ok = false;
};
FcState& Fc() {
  static FcState s = [] {
    FcState st;
    st.ok = FcInit() == FcTrue;
    if (st.ok) std::atexit([] { FcFini(); });
    return st;
  }();
  return s;
}

// What fontconfig matched for a logical font's face name, pitch, weight and slant (each asked
// once per font generation: a match costs milliseconds, and windows make their fonts anew for
// every paint).
struct Match {
  bool ok = false;
  std::string file, family;
  int index = 0;
  bool fileIsBold = false, fileIsItalic = false;
};
using MatchKey = std::tuple<std::string, bool, bool, bool, int>;

bool MatchFileUncached(const LOGFONTA& lf, std::string& file, int& index, bool& fileIsBold,
                       bool& fileIsItalic, std::string& family);

// The font file for a logical font, empty when none.
bool MatchFile(const LOGFONTA& lf, std::string& file, int& index, bool& fileIsBold,
               bool& fileIsItalic, std::string& family) {
  static std::mutex lock;
  static auto* matches = new std::map<MatchKey, Match>;
  // The low two bits hold the pitch and the high four the family. Either one is enough to ask for
  // a fixed pitch font.
  const bool fixed =
      (lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
  // The key must hold everything that MatchFileUncached reads from the LOGFONTA, reduced in the
  // same way (weight only as 600 or more). A new field read there has to be added here, or
  // different fonts would share one match.
  MatchKey key{std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)), fixed,
               lf.lfWeight >= 600, lf.lfItalic != 0, g_generation.load()};
  {
    std::lock_guard<std::mutex> g(lock);
    auto it = matches->find(key);
    if (it != matches->end()) {
      const Match& m = it->second;
      file = m.file;
      family = m.family;
      index = m.index;
      fileIsBold = m.fileIsBold;
      fileIsItalic = m.fileIsItalic;
      return m.ok;
    }
  }
  // The match runs without the lock, so two threads may both miss and ask for the same key. They
  // store the same kind of answer and the later one stays. Failed matches are stored as well, with
  // ok false.
  Match m;
  m.ok = MatchFileUncached(lf, m.file, m.index, m.fileIsBold, m.fileIsItalic, m.family);
  // The strings are copied out before m is moved into the map, which would leave them unspecified.
  file = m.file;
  family = m.family;
  index = m.index;
  fileIsBold = m.fileIsBold;
  fileIsItalic = m.fileIsItalic;
  const bool ok = m.ok;
  std::lock_guard<std::mutex> g(lock);
  (*matches)[key] = std::move(m);
  return ok;
}

bool MatchFileUncached(const LOGFONTA& lf, std::string& file, int& index, bool& fileIsBold,
                       bool& fileIsItalic, std::string& family) {
  if (!Fc().ok) return false;
  std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  bool fixed =
      (lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
  FcPattern* pat = FcPatternCreate();
  for (auto& fam : Families(face, fixed))
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pat, FC_WEIGHT, lf.lfWeight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Both substitutions must run before FcFontMatch: the first applies the configuration's rules,
  // the second fills in what is still unset. The null argument means the current configuration.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* path = nullptr;
  FcChar8* fam = nullptr;
  int idx = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    // The string belongs to the matched pattern, so it is copied before FcPatternDestroy(m) frees
    // it. The family name and the matrix are likewise read before that call.
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(m, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
    FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(m, FC_SLANT, 0, &slant);
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
      family = reinterpret_cast<const char*>(fam);
  }
  // fontconfig asks for synthetic bold and slant (embolden, matrix) where the face lacks them.
  FcBool embolden = FcFalse;
  FcMatrix* matrix = nullptr;
  bool synthBold = FcPatternGetBool(m, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden;
  bool synthSlant =
      FcPatternGetMatrix(m, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix && matrix->xy != 0;
  FcPatternDestroy(m);
  index = idx;
  // The matched pattern can report bold although the file is regular and embolden is set. Such a
  // file counts as not bold, so Resolve turns on emboldenBold for it; slant works the same way.
  fileIsBold = weight >= FC_WEIGHT_DEMIBOLD && !synthBold;
  fileIsItalic = slant != FC_SLANT_ROMAN && !synthSlant;
  return ok;
}

using FaceKey = std::tuple<std::string, int, int, int, bool, bool, int>;
// The map has no lock of its own, unlike the one in MatchFile, so callers must hold the GDI lock.
// It is never destroyed and nothing here erases entries, so a cached face lives until the process
// ends.
std::map<FaceKey, std::shared_ptr<FontFace>>& FaceCache() {
  static auto* m = new std::map<FaceKey, std::shared_ptr<FontFace>>;
  return *m;
}

std::shared_ptr<FontFace> Builtin(const LOGFONTA& lf) {
  // The built-in font takes a negative (em) height and a positive (cell) height alike as its cell:
  // -12 and 12 both give 12, and 0 gives 16.
  int cell = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight == 0 ? 16 : lf.lfHeight;
  cell = std::min(cell, 2048);
  bool bold = lf.lfWeight >= 600;
  // The slant is always false in this key because BuiltinFace has no slanted form, so italic and
  // upright requests share one face.
  FaceKey key{"", 0, cell, 0, bold, false, g_generation.load()};
  auto& cache = FaceCache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  auto f = std::make_shared<BuiltinFace>(cell, bold);
  cache[key] = f;
  return f;
}

}  // namespace

namespace {
std::shared_ptr<FontFace> Resolve(Font& f);
}

std::shared_ptr<FontFace> ResolveFont(Font& f) {
  // Read before resolving: if the setting changes meanwhile, the font carries the older number and
  // is resolved again on its next use.
  int gen = g_generation.load();
  BuiltinOnly();
  if (f.face && f.generation == gen) return f.face;
  f.face = Resolve(f);
  f.generation = gen;
  return f.face;
}

namespace {
std::shared_ptr<FontFace> Resolve(Font& f) {
  const LOGFONTA& lf = f.lf;
  if (BuiltinOnly() || !Library()) return f.face = Builtin(lf);
  std::string file, family;
  int index = 0;
  bool fileBold = false, fileItalic = false;
  if (!MatchFile(lf, file, index, fileBold, fileItalic, family)) return f.face = Builtin(lf);
  bool bold = lf.lfWeight >= 600, italic = lf.lfItalic != 0;
  int h = std::clamp<int>(lf.lfHeight, -2048, 2048);
  // The signed height is part of the key, since -16 asks for an em of 16 and 16 for a cell of 16,
  // which usually give different sizes.
  FaceKey key{file, index, h, lf.lfWeight, bold, italic, g_generation.load()};
  auto& cache = FaceCache();
  auto it = cache.find(key);
  if (it != cache.end()) return f.face = it->second;
  auto ft = std::make_shared<FreeTypeFace>();
  if (FT_New_Face(Library(), file.c_str(), index, &ft->face) != 0 || !ft->face ||
      !FT_IS_SCALABLE(ft->face)) {
    ft->face = nullptr;
    return f.face = Builtin(lf);
  }
  FT_Face face = ft->face;
  int em;
  if (h < 0)
    em = -h;
  else {
    int cell = h == 0 ? 16 : h;
    int units = face->ascender - face->descender;
    // Scales the cell by em units over ascender minus descender (the descender is negative),
    // rounded to nearest. With 2048 units per em, ascender 1900, descender -500 and a cell of 20:
    // (40960 + 1200) / 2400 gives an em of 17.
    em = units > 0 ? int((int64_t(cell) * face->units_per_EM + units / 2) / units) : cell;
  }
  em = std::max(1, em);
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) {
    // Cleared first, so that the destructor of ft does not release the same face a second time.
    ft->face = nullptr;
    FT_Done_Face(face);
    return f.face = Builtin(lf);
  }
  ft->scalable = true;
  ft->em = em;
  ft->emboldenBold = bold && !fileBold;
  ft->oblique = italic && !fileItalic;
  // Both metrics are in 1/64 pixel and are rounded up, so that no part of a row is cut off.
  ft->ascent = int((face->size->metrics.ascender + 63) >> 6);
  ft->descent = int((-face->size->metrics.descender + 63) >> 6);
  if (h > 0) {
    // A cell height was asked for: keep exactly that height.
    int total = ft->ascent + ft->descent;
    // The descent absorbs the difference and the baseline stays put: ascent 16 and descent 5 for a
    // cell of 20 become 16 and 4. An ascent above the cell leaves descent 0.
    if (total != h) ft->descent = std::max(0, h - ft->ascent);
  }
  // Must follow the descent correction: 16 + 4 with an em of 17 leaves 3.
  ft->internalLeading = std::max(0, ft->ascent + ft->descent - em);
  ft->externalLeading = 0;
  ft->weight = bold ? FW_BOLD : (lf.lfWeight ? int(lf.lfWeight) : FW_NORMAL);
  ft->fixedPitch = FT_IS_FIXED_WIDTH(face);
  ft->familyUtf8 = family;
  // Measured by rendering real glyphs, which stay cached. The em, ascent, bold and slant settings
  // must therefore be final by now.
  ft->aveWidth = std::max(1, ft->Glyph('x').advance);
  ft->maxWidth = std::max({ft->Glyph('W').advance, ft->Glyph(0x3042).advance, ft->aveWidth});
  // Stored only once it is complete. The failure paths above store nothing under this key, so
  // another Font with the same request tries the file again.
  cache[key] = ft;
  return f.face = ft;
}
}  // namespace

// A stale or foreign handle falls back to the system font. The pointer returned owns nothing and
// relies on the object table to keep the font alive, so it is for use under the GDI lock.
Font* SelectedFont(DC& dc) {
  auto f = FindAs<Font>(dc.s.font, OBJ_FONT);
  if (!f) f = FindAs<Font>(GetStockObject(SYSTEM_FONT), OBJ_FONT);
  return f.get();
}

HFONT StockFont(int which) {
  LOGFONTA lf{};
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfWeight = FW_NORMAL;
  const char* face = "ＭＳ Ｐゴシック";
  switch (which) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      lf.lfHeight = 16;
      face = "System";
      break;
    case OEM_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
      lf.lfHeight = 16;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      face = "ＭＳ ゴシック";
      break;
    default:
      // Every other stock font gets an em height of 12 in the proportional face, while the cases
      // above ask for a cell height of 16.
      lf.lfHeight = -12;
      break;
  }
  // The structure was zeroed and at most LF_FACESIZE - 1 bytes are copied, so the name stays
  // terminated.
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  auto f = std::make_shared<Font>();
  f->type = OBJ_FONT;
  f->stock = true;
  f->lf = lf;
  return static_cast<HFONT>(Register(f));
}

// The bytes 41 82 A0 B1 give three characters: offset 0 with code 0x41, offset 1 with length 2 and
// code 0x3042, and offset 3 with code 0xFF71. Null text or a count of 0 or less gives an empty
// list.
std::vector<Char> SplitText(const char* s, int n) {
  std::vector<Char> out;
  if (!s || n <= 0) return out;
  out.reserve(size_t(n));
  for (int i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    Char ch;
    ch.offset = i;
    // A lead byte that ends the text has no partner. It falls through to the last branch and
    // becomes a single-byte 0x30FB (a middle dot), so nothing is read past n.
    if (IsSjisLead(c) && i + 1 < n) {
      ch.length = 2;
      std::u16string u;
      SjisDecode(std::string_view(s + i, 2), u, false);
      ch.code = u.empty() ? 0x30FB : u[0];
    } else if (c < 0x80) {
      ch.code = c;
    } else if (c >= 0xA1 && c <= 0xDF) {
      // Single-byte katakana map in order onto the half-width block: 0xB1 is 0xFF61 + 0x10 =
      // 0xFF71.
      ch.code = 0xFF61 + (c - 0xA1);
    } else {
      ch.code = 0x30FB;
    }
    out.push_back(ch);
    i += ch.length;
  }
  return out;
}

}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

PF_EXTERN_C PF_API void PfUseBuiltinFont(BOOL builtinOnly) try {
  Lock l(Mutex());
  BuiltinOnly();
  g_builtin.store(builtinOnly ? 1 : 0);
  // Raised after the setting is stored, so whoever sees the new generation also sees the new
  // setting. Fonts pick up the change at their next ResolveFont.
  g_generation.fetch_add(1);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API BOOL PfFontIsScalable(HFONT hfont) try {
  Lock l(Mutex());
  auto f = FindAs<Font>(hfont, OBJ_FONT);
  if (!f) return FALSE;
  // The query resolves the font if needed. Only FreeTypeFace objects are marked scalable, so the
  // built-in font answers FALSE.
  return ResolveFont(*f)->scalable ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HFONT CreateFontIndirectA(const LOGFONTA* lplf) try {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock l(Mutex());
  auto f = std::make_shared<Font>();
  f->type = OBJ_FONT;
  // Only the description is copied here. No font file is looked for until ResolveFont is first
  // called.
  f->lf = *lplf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Register(f));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                     int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                     DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                     DWORD iQuality, DWORD iPitchAndFamily,
                                     LPCSTR pszFaceName) try {
  LOGFONTA lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  // Compared with zero before narrowing, since a plain cast to BYTE would turn a true value such
  // as 0x100 into 0.
  lf.lfItalic = BYTE(bItalic != 0);
  lf.lfUnderline = BYTE(bUnderline != 0);
  lf.lfStrikeOut = BYTE(bStrikeOut != 0);
  lf.lfCharSet = BYTE(iCharSet);
  lf.lfOutPrecision = BYTE(iOutPrecision);
  lf.lfClipPrecision = BYTE(iClipPrecision);
  lf.lfQuality = BYTE(iQuality);
  lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
  // A null name leaves the zeroed, empty face name, and matching then depends on the pitch and
  // family alone.
  if (pszFaceName) std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}
PF_BOUNDARY(nullptr)
