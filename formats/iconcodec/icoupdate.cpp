// Replacing icon groups in programs: group-resource images of icon sets, and rewriting a
// file's icon and cursor groups (replaced, added, removed) with every icon and cursor image
// renumbered, through the platform's resource update.
#include <string>
#include <vector>

#include "icon_internal.h"

using namespace iconcodec;

namespace {

constexpr WORD kNeutralLanguage = 0x400;

// A resource type or name: a number, or a text.
struct Id {
  bool text = false;
  WORD number = 0;
  std::string s;
  static Id Of(LPCSTR p) {
    Id id;
    if (IS_INTRESOURCE(p)) {
      id.number = WORD(uintptr_t(p));
    } else {
      id.text = true;
      id.s = p;
    }
    return id;
  }
  LPCSTR get() const { return text ? s.c_str() : MAKEINTRESOURCEA(number); }
  bool Is(int n) const { return !text && number == n; }
  bool operator==(const Id& o) const {
    return text == o.text && (text ? s == o.s : number == o.number);
  }
};

struct Entry {
  Id type, name;
  WORD language = kNeutralLanguage;
  std::vector<BYTE> own;  // a copy of the data, or empty when `data` points into a caller's image
  BYTE* data = nullptr;
  DWORD size = 0;
  bool handled = false;
  bool missing = false;  // a kept group's image that is not in the file
};

struct Collection {
  std::vector<Entry> groups, images, others;
  std::vector<Entry> newGroups, newImages;
};

// The directory of a group image: the entry count when its `size` bytes hold it, else -1.
int GroupCount(const BYTE* data, DWORD size) {
  if (data == nullptr || size < 6) return -1;
  const int count = PfReadLE16(data + 4);
  return 6 + 14 * int64_t(count) <= size ? count : -1;
}
inline int ImageTypeOf(const BYTE* group) { return PfReadLE16(group + 2) == 1 ? 3 : 1; }

// The walk over every type, name and language of a module.
struct Walk {
  Collection* c;
  bool failed = false;
};

BOOL CALLBACK OnLanguage(HMODULE m, LPCSTR type, LPCSTR name, WORD language, LONG_PTR p) {
  auto* w = reinterpret_cast<Walk*>(p);
  HRSRC found = FindResourceExA(m, type, name, language);
  HGLOBAL loaded = found ? LoadResource(m, found) : nullptr;
  const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (data == nullptr) {
    w->failed = true;
    return FALSE;
  }
  Entry e;
  e.type = Id::Of(type);
  e.name = Id::Of(name);
  e.language = language;
  e.own.assign(data, data + SizeofResource(m, found));
  e.data = e.own.data();
  e.size = DWORD(e.own.size());
  const bool group = e.type.Is(12) || e.type.Is(14), image = e.type.Is(1) || e.type.Is(3);
  (group ? w->c->groups : image ? w->c->images : w->c->others).push_back(std::move(e));
  return TRUE;
}

BOOL CALLBACK OnName(HMODULE m, LPCSTR type, LPSTR name, LONG_PTR p) {
  EnumResourceLanguagesA(m, type, name, OnLanguage, p);
  return !reinterpret_cast<Walk*>(p)->failed;
}

BOOL CALLBACK OnType(HMODULE m, LPSTR type, LONG_PTR p) {
  EnumResourceNamesA(m, type, OnName, p);
  return !reinterpret_cast<Walk*>(p)->failed;
}

// Collects every resource of the module: 1, or -1 when one cannot be found, loaded or locked.
int Collect(HMODULE module, Collection* c) {
  Walk walk{c};
  EnumResourceTypesA(module, OnType, reinterpret_cast<LONG_PTR>(&walk));
  return walk.failed ? -1 : 1;
}

// Loads the file as a data module and collects its resources: 1, or -1.
int CollectFile(LPCSTR path, Collection* c) {
  HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return -1;
  int r = Collect(module, c);
  FreeLibrary(module);
  return r;
}

// The first collected image not yet handled of the type with the ID.
Entry* FindImage(Collection* c, int type, int id) {
  for (Entry& e : c->images)
    if (!e.handled && e.type.Is(type) && e.name.Is(id)) return &e;
  return nullptr;
}

// Adds a replacement's group and its images as new entries, their IDs written into the
// group image: false when the image does not hold its directory and images.
bool AddReplacement(Collection* c, const IconGroupReplacement& r) {
  BYTE* group = static_cast<BYTE*>(r.data);
  const int count = GroupCount(group, DWORD(r.size));
  if (count < 0) return false;
  Entry g;
  g.type.number = WORD(r.type);
  if (r.name < 0x10000) {
    g.name.number = WORD(r.name);
  } else {
    g.name.text = true;
    g.name.s = reinterpret_cast<const char*>(r.name);
  }
  g.data = group;
  g.size = 6 + 14 * count;
  int64_t at = g.size;
  for (int k = 0; k < count; ++k) {
    BYTE* dir = group + 6 + 14 * k;
    Entry e;
    e.type.number = WORD(ImageTypeOf(group));
    e.name.number = WORD(c->newImages.size() + 1);
    e.data = group + at;
    e.size = PfReadLE32(dir + 8);
    at += e.size;
    if (at > r.size) return false;
    PutU16(dir + 12, e.name.number);
    c->newImages.push_back(std::move(e));
  }
  c->newGroups.push_back(std::move(g));
  return true;
}

// Marks the first collected group of the replacement's type and name handled, with its images.
void RemoveCollected(Collection* c, const IconGroupReplacement& r) {
  Id name;
  if (r.name < 0x10000) {
    name.number = WORD(r.name);
  } else {
    name = Id::Of(reinterpret_cast<LPCSTR>(r.name));
  }
  for (Entry& g : c->groups) {
    if (g.handled || !g.type.Is(int(r.type)) || !(g.name == name)) continue;
    g.handled = true;
    const int count = GroupCount(g.data, g.size);
    for (int k = 0; k < count; ++k)
      if (Entry* image = FindImage(c, ImageTypeOf(g.data), PfReadLE16(g.data + 6 + 14 * k + 12)))
        image->handled = true;
    return;
  }
}

// Every collected group not handled is kept with its images renumbered after the new ones.
void KeepRest(Collection* c) {
  for (Entry& g : c->groups) {
    if (g.handled) continue;
    g.handled = true;
    Entry copy;
    copy.type = g.type;
    copy.name = g.name;
    copy.language = g.language;
    copy.own = g.own;
    copy.data = copy.own.data();
    copy.size = g.size;
    const int count = GroupCount(copy.data, copy.size);
    for (int k = 0; k < count; ++k) {
      BYTE* dir = copy.data + 6 + 14 * k;
      Entry e;
      e.type.number = WORD(ImageTypeOf(copy.data));
      e.name.number = WORD(c->newImages.size() + 1);
      if (Entry* image = FindImage(c, e.type.number, PfReadLE16(dir + 12))) {
        image->handled = true;
        e.language = image->language;
        e.own = image->own;
        e.data = e.own.data();
        e.size = image->size;
      } else {
        e.missing = true;
      }
      PutU16(dir + 12, e.name.number);
      c->newImages.push_back(std::move(e));
    }
    c->newGroups.push_back(std::move(copy));
  }
}

}  // namespace

PF_EXTERN_C PF_API int ICO_IcoToRes(HWND window, const IconFileParam* hotSpots, const IconSet* set,
                                    void** out) try {
  if (out) *out = nullptr;
  if (set == nullptr || set->count == 0 || set->images == nullptr || out == nullptr) return 0;
  const DWORD count = set->count;
  const bool cursor = hotSpots && hotSpots[0].kind == ICONKIND_CURSOR;
  int64_t size = 6 + 14 * int64_t(count);
  for (DWORD i = 0; i < count; ++i) {
    const BITMAPINFOHEADER* h = set->images[i].header;
    if (h == nullptr) return 0;
    size += ImageBytes(h, h->biHeight / 2) + (cursor ? 4 : 0);
  }
  Block block;
  if (!block.Alloc(size)) return -1;
  BYTE* p = PutU16(PutU16(PutU16(block.get(), 0), cursor ? 2 : 1), count);
  BYTE* data = block.get() + 6 + 14 * count;
  for (DWORD i = 0; i < count; ++i) {
    const IconImage& icon = set->images[i];
    const BITMAPINFOHEADER* h = icon.header;
    const int height = h->biHeight / 2, bits = h->biPlanes * h->biBitCount;
    const DWORD bytes = DWORD(ImageBytes(h, height));
    if (cursor) {
      p = PutU16(PutU16(p, h->biWidth), height);
      p = PutU32(PutU16(PutU16(p, h->biPlanes), h->biBitCount), bytes + 4);
      data = PutU16(PutU16(data, hotSpots[i].hotSpotX), hotSpots[i].hotSpotY);
    } else {
      *p++ = BYTE(h->biWidth);
      *p++ = BYTE(height);
      *p++ = bits < 8 ? BYTE(1 << bits) : 0;
      *p++ = 0;
      p = PutU32(PutU16(PutU16(p, h->biPlanes), h->biBitCount), bytes);
    }
    p = PutU16(p, i + 1);
    const size_t head = size_t(40 + TableBytes(h->biBitCount));
    std::memcpy(data, h, head);
    PutU32(data + 20, 0);
    const size_t colour = size_t(ColourRowBytes(h->biWidth, h->biBitCount, h->biPlanes) * height);
    std::memcpy(data + head, icon.colorBits, colour);
    std::memcpy(data + head + colour, icon.maskBits, bytes - head - colour);
    data += bytes;
  }
  *out = block.release();
  return int(size);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICO_UpdateResource(LPCSTR path, int count,
                                          IconGroupReplacement* replacements) try {
  if (path == nullptr || replacements == nullptr || count < 1) return 0;
  Collection c;
  if (CollectFile(path, &c) != 1) return -1;
  for (int i = 0; i < count; ++i) {
    const IconGroupReplacement& r = replacements[i];
    if (r.size > 0 && ((r.type != 12 && r.type != 14) || !AddReplacement(&c, r))) return 0;
    RemoveCollected(&c, r);
  }
  KeepRest(&c);
  HANDLE update = BeginUpdateResourceA(path, FALSE);
  if (update == nullptr) return -1;
  bool discard = false;
  for (const Entry& e : c.groups)
    UpdateResourceA(update, e.type.get(), e.name.get(), e.language, nullptr, 0);
  for (const Entry& e : c.images)
    discard |= !UpdateResourceA(update, e.type.get(), e.name.get(), e.language, nullptr, 0);
  for (const auto* list : {&c.newGroups, &c.newImages})
    for (const Entry& e : *list)
      discard = discard || e.missing ||
                !UpdateResourceA(update, e.type.get(), e.name.get(), e.language, e.data, e.size);
  if (!EndUpdateResourceA(update, discard)) return -1;
  return discard ? 0 : 1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API void ICO_UpdateResourceTest(LPCSTR path) try {
  Collection c;
  if (path) CollectFile(path, &c);
}
PF_BOUNDARY_VOID
