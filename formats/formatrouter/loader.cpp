// Codec libraries loaded by name, one slot per library, kept for the life of the process.
#include <atomic>
#include <mutex>
#include <string>

#include "formatrouter_internal.h"
#include "formatrouter_testing.h"

namespace {

// Turns an image type into a codec library handle. SlotOf picks the slot, and DIB_LoadLibrary
// loads that slot's library on first use and afterwards hands back the remembered answer, a failed
// load included. Names, handles and service flags live in one Loader behind one lock. The video
// and QuickTime slots also start a service, which DIB_ExitLibrary ends while the slot keeps its
// handle. FindEntry resolves a codec's function from a handle and the type's prefix.
enum Slot {
  kBitmap,
  kJpeg,
  kTiff,
  kGif,
  kPng,
  kPhotoCd,
  kIcon,
  kPalette,
  kVideo,
  kQuickTime,
  kMpeg
};
// Derived from the last enumerator, so a new slot goes before kMpeg or this line changes with it.
constexpr int kSlots = kMpeg + 1;
// Indexed by Slot, so the order must follow the enum. riffcodec stands twice because palettes and
// video are separate slots: only the video slot starts the AVI service.
const char* const kDefaultNames[kSlots] = {"bmpcodec",  "jpegcodec",      "tiffcodec", "gifcodec",
                                           "pngcodec",  "photocdcodec",   "iconcodec", "riffcodec",
                                           "riffcodec", "quicktimecodec", "mpegcodec"};

// The loader's state. The lock is recursive: a library's attach code may use the router.
struct Loader {
  std::recursive_mutex lock;
  std::string names[kSlots];
  // Set after the first attempt whatever it gave: loaded with a null module means the library is
  // missing and is not tried again.
  bool loaded[kSlots] = {};
  HMODULE modules[kSlots] = {};
  bool aviInitialised = false;
  bool qtInitialised = false;
  // Once set, QT_IsInitialized is no longer asked; only a renamed slot clears it.
  bool qtReady = false;
  Loader() {
    for (int i = 0; i < kSlots; ++i) names[i] = kDefaultNames[i];
  }
};

Loader& State() {
  static Loader loader;
  return loader;
}

int SlotOf(int type) {
  switch (type) {
    case IMGTYPE_BITMAP:
      return kBitmap;
    case IMGTYPE_JPEG:
      return kJpeg;
    case IMGTYPE_TIFF:
      return kTiff;
    case IMGTYPE_GIF:
      return kGif;
    case IMGTYPE_PNG:
      return kPng;
    case IMGTYPE_PHOTOCD:
    case IMGTYPE_PHOTOCD_OVERVIEW:
      return kPhotoCd;
    case IMGTYPE_ICON:
    case IMGTYPE_CURSOR:
    case IMGTYPE_ANIICON:
    case IMGTYPE_ANICURSOR:
    case IMGTYPE_ICONLIB:
    case IMGTYPE_EXE:
    case IMGTYPE_DLL:
      return kIcon;
    case IMGTYPE_PALETTE:
      return kPalette;
    case IMGTYPE_AVI:
      return kVideo;
    case IMGTYPE_QUICKTIME:
    case IMGTYPE_PICT:
    case IMGTYPE_PHOTOSHOP:
      return kQuickTime;
    case IMGTYPE_MPEG:
      return kMpeg;
    default:
      return -1;
  }
}

QtProc QtEntry(HMODULE module, const char* name) {
  return reinterpret_cast<QtProc>(GetProcAddress(module, name));
}

// First use of the QuickTime slot: the library is kept only when it can be started.
void LoadQuickTime(Loader& s) {
  HMODULE m = LoadLibraryA(s.names[kQuickTime].c_str());
  s.loaded[kQuickTime] = true;
  if (m != nullptr) {
    QtProc init = QtEntry(m, "QT_Initialize");
    // QT_IsInitialized is only looked up here; ReadyQuickTime calls it on later uses, so a library
    // without it is of no use.
    if (init != nullptr && QtEntry(m, "QT_IsInitialized") != nullptr) {
      init();
      s.qtInitialised = true;
    } else {
      m = nullptr;
    }
  }
  s.modules[kQuickTime] = m;
}

// Later uses: the handle only once the library says it is ready.
HMODULE ReadyQuickTime(Loader& s) {
  HMODULE m = s.modules[kQuickTime];
  if (m == nullptr || s.qtReady) return m;
  QtProc ready = QtEntry(m, "QT_IsInitialized");
  if (ready == nullptr) {
    s.modules[kQuickTime] = nullptr;
    return nullptr;
  }
  // Not ready is a passing state: the handle stays in the slot and the next call asks again.
  if (ready() == 0) return nullptr;
  s.qtReady = true;
  return m;
}

// The library of a slot loaded again by name only to reach its service; the extra
// reference is given back at once.
template <typename Body>
void WithLibrary(const std::string& name, Body body) {
  HMODULE m = LoadLibraryA(name.c_str());
  // With no library the body does not run, so the flags it would clear stay set.
  if (m == nullptr) return;
  body(m);
  FreeLibrary(m);
}

std::atomic<int> g_attachCount{0};
__attribute__((constructor)) void Attach() { ++g_attachCount; }
__attribute__((destructor)) void Detach() {
  if (--g_attachCount == 0) formatrouter::ReleaseImageCache();
}

}  // namespace

namespace formatrouter {

const char* EntryPrefix(int type) {
  static const char* const kPrefixes[] = {"BMP", "IOCA", "JPEG", "TIFF", "GIF", "PNG"};
  // Types count from 1 and the table from 0: IMGTYPE_GIF, 5, takes kPrefixes[4], "GIF".
  return type >= IMGTYPE_BITMAP && type <= IMGTYPE_PNG ? kPrefixes[type - 1] : nullptr;
}

FARPROC FindEntry(HMODULE module, int type, const char* operation) {
  const char* prefix = EntryPrefix(type);
  if (module == nullptr || prefix == nullptr) return nullptr;
  // Type 3 with "ReadDIB" gives "JPEG_ReadDIB".
  std::string name = std::string(prefix) + "_" + operation;
  return GetProcAddress(module, name.c_str());
}

}  // namespace formatrouter

PF_EXTERN_C PF_API HMODULE DIB_LoadLibrary(int type) try {
  int slot = SlotOf(type);
  if (slot < 0) return nullptr;
  Loader& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (slot == kQuickTime) {
    if (!s.loaded[slot]) {
      LoadQuickTime(s);
      return s.modules[slot];
    }
    return ReadyQuickTime(s);
  }
  if (!s.loaded[slot]) {
    s.modules[slot] = LoadLibraryA(s.names[slot].c_str());
    s.loaded[slot] = true;
    if (slot == kVideo) {
      // Runs even when the load gave null; the loaded flag keeps it to one start per slot name.
      AVIFileInit();
      s.aviInitialised = true;
    }
  }
  return s.modules[slot];
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int DIB_ExitLibrary(int type) try {
  Loader& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (type == IMGTYPE_AVI && s.aviInitialised) {
    WithLibrary(s.names[kVideo], [&](HMODULE) {
      AVIFileExit();
      s.aviInitialised = false;
    });
  } else if (SlotOf(type) == kQuickTime && s.qtInitialised) {
    WithLibrary(s.names[kQuickTime], [&](HMODULE m) {
      if (QtProc end = QtEntry(m, "QT_Exit")) {
        end();
        s.qtInitialised = false;
      }
    });
  }
  return 1;
}
PF_BOUNDARY(1)

PF_EXTERN_C PF_API void FormatRouterTest_SetLibraryName(int type, LPCSTR name) {
  int slot = SlotOf(type);
  if (slot < 0) return;
  Loader& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.names[slot] = name != nullptr ? name : kDefaultNames[slot];
  // Forgetting the earlier attempt makes the next DIB_LoadLibrary try the new name.
  s.loaded[slot] = false;
  s.modules[slot] = nullptr;
  if (slot == kVideo) s.aviInitialised = false;
  if (slot == kQuickTime) s.qtInitialised = s.qtReady = false;
}

PF_EXTERN_C PF_API int FormatRouterTest_GetFlags(void) {
  Loader& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return (s.aviInitialised ? 1 : 0) | (s.qtInitialised ? 2 : 0) | (s.qtReady ? 4 : 0);
}
