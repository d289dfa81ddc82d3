// The configuration messages OVM_SETRESOURCEINSTANCE to OVM_GETAPPMODULEPATH: resource module,
// ini files, sound program, slide-show settings (section OVCTLSLIDESHOW), preview parent,
// application instance and slide-show flags.
#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "appcore.h"
#include "dispatch.h"
#include "uikit.h"

namespace {

// Answers the configuration messages through one handler, OnConfig, which reads or changes fields
// of the control record or entries of an ini file. Messages about the sound program and those that
// load or save the slide show take their file from ChosenIni, and every slide-show record passes
// the tag check in Settings. LoadSettings fills a record, SaveSettings writes part of it back, and
// FreeSettings releases the lists and GDI objects it holds. A record must be freed before it is
// loaded again, because loading clears its pointers without releasing what they point to.
constexpr char kSlideSection[] = "OVCTLSLIDESHOW";
// Room for 260 characters and the terminator. The sound-file buffers are allocated with this size
// and the profile reads take it as their limit, so the two must change together.
constexpr int kPathSize = 261;
// Bounds of the hand-editable counts: an audio CD holds 99 tracks.
constexpr int kMaxTracks = 99, kMaxSoundFiles = 1000;

// The ini file a message chooses: low word 0 the application's, else the control's own.
LPCSTR ChosenIni(const OverviewControl* c, WPARAM wp) {
  // An empty path counts as no path: callers get null for both and answer 0 before any profile
  // call.
  LPCSTR ini = LOWORD(wp) == 0 ? IPI_GetIniFile() : c->iniPath;
  return ini && ini[0] ? ini : nullptr;
}

// The size field works as a type tag: the caller must set it to 168 before a load, a save or a
// free, and a zeroed record is refused.
SlideShowSettings* Settings(LPARAM lp) {
  auto* s = reinterpret_cast<SlideShowSettings*>(lp);
  return s && s->size == SLIDESHOWSETTINGS_SIZE ? s : nullptr;
}

// Copies text into buffer when one is given; the result is its length + 1, 0 when empty.
LRESULT CopyOut(LPCSTR text, LPARAM buffer) {
  if (!text || !text[0]) return 0;
  // The buffer comes without a length, so a caller asks first with a null buffer and allocates the
  // answer: "C:\a.ini" has 8 characters and gives 9.
  const size_t n = strlen(text) + 1;
  if (buffer) memcpy(reinterpret_cast<char*>(buffer), text, n);
  return static_cast<LRESULT>(n);
}

std::string Indexed(LPCSTR key, long i) { return key + std::to_string(i); }

void FreeSettings(SlideShowSettings* s) {
  kqFree(s->tracks);
  // The buffers go before the array that holds their addresses. A settings-only load leaves a
  // count without an array, which the null test covers.
  for (int i = 0; s->soundFiles && i < s->soundFileCount; ++i) kqFree(s->soundFiles[i]);
  kqFree(s->soundFiles);
  s->tracks = nullptr, s->soundFiles = nullptr;
  s->trackCount = s->soundFileCount = 0;
  // GDI does not delete a pen or brush that is still selected into a device context, so whoever
  // drew with these must have put the old objects back first.
  for (HGDIOBJ* object : {reinterpret_cast<HGDIOBJ*>(&s->font), reinterpret_cast<HGDIOBJ*>(&s->pen),
                          reinterpret_cast<HGDIOBJ*>(&s->brush)}) {
    if (*object) DeleteObject(*object);
    *object = nullptr;
  }
}

// Allocates the track array and the sound-file buffers for the counts read; a failure leaves
// that list empty.
void AllocateLists(HWND window, SlideShowSettings* s) {
  // The two lists fail independently: without memory for the tracks the sound files are still
  // tried.
  if (!kqAlloc(window, s->trackCount * 4, &s->tracks)) s->trackCount = 0;
  if (!kqAlloc(window, s->soundFileCount * int(sizeof(LPSTR)), &s->soundFiles)) {
    s->soundFileCount = 0;
    return;
  }
  for (int i = 0; i < s->soundFileCount; ++i) {
    // Undoes a partial allocation: if buffer 3 fails, buffers 2, 1 and 0 are freed, then the
    // array, so the list is either complete or empty.
    if (kqAlloc(window, kPathSize, &s->soundFiles[i])) continue;
    while (i > 0) kqFree(s->soundFiles[--i]);
    kqFree(s->soundFiles);
    s->soundFiles = nullptr;
    s->soundFileCount = 0;
  }
}

// The screen-saver preview shrinks the caption by the preview's share of the screen.
void ScaleForPreview(const OverviewControl* c, HWND window, SlideShowSettings* s) {
  if (!(GetWindowLongA(window, GWL_STYLE) & 0x1000) || !c->previewParent) return;
  RECT r{};
  GetClientRect(c->previewParent, &r);
  const int screenX = GetSystemMetrics(SM_CXSCREEN), screenY = GetSystemMetrics(SM_CYSCREEN);
  if (screenX <= 0 || screenY <= 0) return;
  // The smaller ratio wins, so the caption fits both ways: a 192x135 preview of a 1920x1080 screen
  // gives 0.1 and 0.125, and 0.1 turns a font height of 24 into 2.
  const double scale =
      std::min(double(r.right - r.left) / screenX, double(r.bottom - r.top) / screenY);
  auto scaled = [scale](auto v) { return static_cast<decltype(v)>(v * scale); };
  // Scaling cuts off fractions, and a font height or width of 0 would make GDI choose a size
  // itself, so both stop at 1.
  s->logFont.lfHeight = std::max(scaled(s->logFont.lfHeight), LONG{1});
  s->logFont.lfWidth = std::max(scaled(s->logFont.lfWidth), LONG{1});
  s->penWidth = std::max(scaled(s->penWidth), 1);
  s->marginX = scaled(s->marginX), s->marginY = scaled(s->marginY);
  s->marginTextX = scaled(s->marginTextX), s->marginTextY = scaled(s->marginTextY);
  // Only layout 0 has its two packed 16-bit halves scaled; for other layouts the value stays as
  // read.
  if (s->textLayout == 0)
    s->textParam = MAKELONG(scaled(LOWORD(s->textParam)), scaled(HIWORD(s->textParam)));
}

// With settingsOnly the scalar values and the counts are read, but the lists, font, pen and brush
// stay null, so a count then does not promise an array behind it.
void LoadSettings(const OverviewControl* c, HWND window, LPCSTR ini, bool settingsOnly,
                  SlideShowSettings* s) {
  // The profile call returns an unsigned number; the cast brings back negative entries such as -1.
  auto read = [ini](LPCSTR key, int fallback) {
    return static_cast<int>(GetPrivateProfileIntA(kSlideSection, key, fallback, ini));
  };
  *s = SlideShowSettings{};
  s->size = SLIDESHOWSETTINGS_SIZE;
  // The counts size allocations and bound loops, so they are clamped before use: 500 tracks in the
  // file become 99, and -3 becomes 0.
  s->trackCount = std::clamp(read("AudioCDTrackCount", 0), 0, kMaxTracks);
  s->soundFileCount = std::clamp(read("SoundFileCount", 0), 0, kMaxSoundFiles);
  // Must come before the lists are read, since a failed allocation sets its count to 0 and so
  // keeps the loops below off a null array.
  if (!settingsOnly) AllocateLists(window, s);
  s->slideCtl = read("SlideCtl", 1);
  s->soundType = static_cast<WORD>(read("SoundType", 0));
  s->slideType = static_cast<WORD>(read("SlideType", 0));
  // A presentation cannot end with the sound: control value 0 becomes 1, ending with the images.
  if (s->slideType == 1 && s->slideCtl == 0) s->slideCtl = 1;
  if (!settingsOnly) {
    int kept = 0;
    // Drops positions outside 0-98 and closes the gaps in place: 4, -1, 7 is stored as 4, 7 with a
    // count of 2.
    for (int i = 0; i < s->trackCount; ++i) {
      const int track = read(Indexed("AudioCDTrackNo", i).c_str(), 0);
      if (track >= 0 && track < kMaxTracks) s->tracks[kept++] = track;
    }
    s->trackCount = kept;
  }
  s->showType = read("ShowType", 0);
  s->showTime = read("ShowTime", 2500);
  s->showTimeFrom = read("ShowTimeFrom", 100);
  s->showTimeTo = read("ShowTimeTo", 10000);
  s->itemFrom = read("ItemFrom", -1);
  s->itemTo = read("ItemTo", -1);
  s->filterOn = read("FilterOn", 1);
  // A missing key leaves an empty string in its slot, so positions still match the key numbers; a
  // longer path is cut to the buffer.
  for (int i = 0; !settingsOnly && s->soundFiles && i < s->soundFileCount; ++i)
    GetPrivateProfileStringA(kSlideSection, Indexed("SoundFile", i).c_str(), "", s->soundFiles[i],
                             kPathSize, ini);
  s->textType = static_cast<SHORT>(read("TextType", -1));
  s->keyNum = static_cast<SHORT>(read("KeyNum", 0));
  if (s->keyNum < 0 || s->keyNum > 4) s->keyNum = 0;
  s->textColor = static_cast<COLORREF>(read("TextColor", 0xFFFFFF));
  s->penWidth = read("PenWidth", 1);
  s->textLayout = read("TextLayout", 1);
  s->textParam = static_cast<DWORD>(read("TextlParam", 0x20009));
  s->marginX = static_cast<SHORT>(read("MarginX", 10));
  s->marginY = static_cast<SHORT>(read("MarginY", 10));
  s->marginTextX = static_cast<SHORT>(read("MarginTextX", 3));
  s->marginTextY = static_cast<SHORT>(read("MarginTextY", 3));
  s->isFrameOutline = static_cast<BYTE>(read("IsFrameOutline", 1));
  s->isFrameInside = static_cast<BYTE>(read("IsFrameInside", 1));
  s->framePenColor = static_cast<COLORREF>(read("FramePenColor", 0xFFFFFF));
  s->frameBrushColor = static_cast<COLORREF>(read("FrameBrushColor", 0));
  LOGFONTA& f = s->logFont;
  f.lfHeight = read("FontHeiht", 24);
  f.lfWidth = read("FontWidth", 10);
  f.lfEscapement = read("FontEscapement", 0);
  f.lfOrientation = read("FontOrientation", 0);
  f.lfWeight = read("FontWeight", 100);
  f.lfItalic = static_cast<BYTE>(read("FontItalic", 0));
  f.lfUnderline = static_cast<BYTE>(read("FontUnderline", 0));
  f.lfStrikeOut = static_cast<BYTE>(read("FontStrikeOut", 0));
  f.lfCharSet = static_cast<BYTE>(read("FontCharSet", 128));
  f.lfOutPrecision = static_cast<BYTE>(read("FontOutPrecision", 8));
  f.lfClipPrecision = static_cast<BYTE>(read("FontClipPrecision", 0));
  f.lfQuality = static_cast<BYTE>(read("FontQuality", 0));
  f.lfPitchAndFamily = static_cast<BYTE>(read("FontPitchAndFamily", 0));
  GetPrivateProfileStringA(kSlideSection, "FontFaceName", "ＭＳ Ｐゴシック", f.lfFaceName,
                           sizeof f.lfFaceName, ini);
  // Runs after the font and margins are read and before the GDI objects are made, so that the font
  // and pen get the scaled sizes.
  ScaleForPreview(c, window, s);
  if (settingsOnly) return;
  s->font = CreateFontIndirectA(&f);
  if (s->isFrameInside) s->brush = CreateSolidBrush(s->frameBrushColor);
  if (s->isFrameOutline) s->pen = CreatePen(PS_SOLID, s->penWidth, s->framePenColor);
}

// The saved keys as a list of "key=value" strings ended by an empty one; it grows with the
// track count.
std::string SavedKeys(const SlideShowSettings& s) {
  std::string list;
  auto line = [&list](const std::string& key, long value) {
    list += key + "=" + std::to_string(value);
    list += '\0';
  };
  line("SlideCtl", s.slideCtl);
  line("SlideType", s.slideType);
  line("SoundType", s.soundType);
  line("SoundFileCount", s.soundFileCount);
  line("AudioCDTrackCount", s.trackCount);
  for (int i = 0; s.tracks && i < s.trackCount; ++i)
    line(Indexed("AudioCDTrackNo", i), s.tracks[i]);
  line("ShowType", s.showType);
  line("ShowTime", s.showTime);
  line("ShowTimeFrom", s.showTimeFrom);
  line("ShowTimeTo", s.showTimeTo);
  line("ItemFrom", s.itemFrom);
  line("ItemTo", s.itemTo);
  line("FilterOn", s.filterOn);
  // The extra terminator is the empty string that ends the list; the profile call reads up to it.
  list += '\0';
  return list;
}

// Building the strings can throw, and the handler turns that into 0 so no exception leaves through
// the window procedure. A failure partway keeps what was already written.
LRESULT SaveSettings(LPCSTR ini, const SlideShowSettings& s) try {
  const std::string list = SavedKeys(s);
  // This call replaces the whole section, which also clears SoundFile keys left from a longer
  // list. The file names must therefore be written after it.
  if (!WritePrivateProfileSectionA(kSlideSection, list.c_str(), ini)) return 0;
  for (int i = 0; s.soundFiles && i < s.soundFileCount; ++i)
    if (!WritePrivateProfileStringA(kSlideSection, Indexed("SoundFile", i).c_str(),
                                    s.soundFiles[i] ? s.soundFiles[i] : "", ini))
      return 0;
  return 1;
} catch (const std::bad_alloc&) {
  return 0;
}

LRESULT OnConfig(OverviewControl* c, HWND window, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case OVM_SETRESOURCEINSTANCE:
      if (!lp) return 0;
      c->resourceInstance = reinterpret_cast<HINSTANCE>(lp);
      return 1;
    case OVM_GETRESOURCEINSTANCE:
      return reinterpret_cast<LRESULT>(c->resourceInstance);
    case OVM_SETINIFILE: {
      const auto* path = reinterpret_cast<LPCSTR>(lp);
      if (LOWORD(wp) == 0) return IPI_SetIniFile(path);
      // The old copy goes first, so a null or empty path simply clears the setting, and a failed
      // allocation leaves the control without an ini file.
      kqFree(c->iniPath);
      c->iniPath = nullptr;
      if (!path || !path[0]) return 1;
      const size_t n = strlen(path) + 1;
      if (n > INT_MAX || !kqAlloc(window, static_cast<int>(n), &c->iniPath)) return 0;
      memcpy(c->iniPath, path, n);
      return 1;
    }
    case OVM_GETINIFILE:
      return CopyOut(LOWORD(wp) == 0 ? IPI_GetIniFile() : c->iniPath, lp);
    case OVM_SETSOUNDPROGRAM: {
      LPCSTR ini = ChosenIni(c, wp);
      if (!ini) return 0;
      const auto* path = reinterpret_cast<LPCSTR>(lp);
      // A null path is written as an empty value, because the profile call would take null as an
      // order to delete the key.
      return WritePrivateProfileStringA("OVCTLENV", "SoundPgm", path ? path : "", ini) ? 1 : 0;
    }
    case OVM_GETSOUNDPROGRAM: {
      LPCSTR ini = ChosenIni(c, wp);
      if (!ini) return 0;
      char path[kPathSize] = {};
      GetPrivateProfileStringA("OVCTLENV", "SoundPgm", "", path, sizeof path, ini);
      return CopyOut(path, lp);
    }
    case OVM_SAVESLIDESHOW: {
      LPCSTR ini = ChosenIni(c, wp);
      SlideShowSettings* s = Settings(lp);
      return ini && s ? SaveSettings(ini, *s) : 0;
    }
    case OVM_LOADSLIDESHOW: {
      LPCSTR ini = ChosenIni(c, wp);
      SlideShowSettings* s = Settings(lp);
      if (!ini || !s) return 0;
      // A nonzero high word asks for settings only: MAKELONG(1, 1) reads the control's own file
      // and allocates nothing.
      LoadSettings(c, window, ini, HIWORD(wp) != 0, s);
      return 1;
    }
    case OVM_FREESLIDESHOW: {
      SlideShowSettings* s = Settings(lp);
      if (!s) return 0;
      FreeSettings(s);
      return 1;
    }
    case OVM_SETPREVIEWPARENT:
      c->previewParent = reinterpret_cast<HWND>(lp);
      return 1;
    case OVM_SETAPPINSTANCE:
      c->appInstance = reinterpret_cast<HINSTANCE>(lp);
      // The instance is kept in two places: OVM_GETAPPINSTANCE answers from this call,
      // OVM_GETAPPMODULEPATH from the record.
      IPI_SetAppInstance(c->appInstance);
      return 1;
    case OVM_GETAPPINSTANCE:
      return reinterpret_cast<LRESULT>(IPI_GetAppInstance());
    case OVM_SETSLIDESHOWFLAGS:
      c->slideShowFlags = static_cast<INT>(wp);
      return 1;
    case OVM_GETAPPMODULEPATH: {
      if (!c->appInstance) return 0;
      char path[kPathSize] = {};
      // A truncated path reports the full buffer size, 261, so the length is capped at 260 to keep
      // n + 1 bytes inside the array. Unlike CopyOut, the result leaves the terminator out.
      const DWORD n =
          std::min<DWORD>(GetModuleFileNameA(c->appInstance, path, sizeof path), sizeof path - 1);
      if (lp) memcpy(reinterpret_cast<char*>(lp), path, n + 1);
      return static_cast<LRESULT>(n);
    }
    default:
      // Reached by 0x6F1E and 0x6F1F, which are registered below without a case of their own.
      kqAlarm(0);
      return 0;
  }
}

const OvRegister kConfigHandlers{{OVM_SETRESOURCEINSTANCE, &OnConfig},
                           {OVM_GETRESOURCEINSTANCE, &OnConfig},
                           {OVM_SETINIFILE, &OnConfig},
                           {OVM_GETINIFILE, &OnConfig},
                           {OVM_SETSOUNDPROGRAM, &OnConfig},
                           {OVM_GETSOUNDPROGRAM, &OnConfig},
                           {OVM_SAVESLIDESHOW, &OnConfig},
                           {OVM_LOADSLIDESHOW, &OnConfig},
                           {OVM_FREESLIDESHOW, &OnConfig},
                           {OVM_SETPREVIEWPARENT, &OnConfig},
                           {OVM_SETAPPINSTANCE, &OnConfig},
                           {OVM_GETAPPINSTANCE, &OnConfig},
                           {OVM_SETSLIDESHOWFLAGS, &OnConfig},
                           {OVM_GETAPPMODULEPATH, &OnConfig},
                           {0x6F1E, &OnConfig},
                           {0x6F1F, &OnConfig}};

}  // namespace

// Takes the record without the size check that OVM_SAVESLIDESHOW makes, so the caller vouches for
// it.
LRESULT SaveSlideShowSettings(LPCSTR ini, const SlideShowSettings* settings) {
  return ini && settings ? SaveSettings(ini, *settings) : 0;
}
