// Icon image data, ICO/CUR files and the Python oracle for the iconcodec tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iconcodec.h"
#include "image_files.h"
#include "python_oracle.h"

namespace icontest {

inline void Put16(std::string& s, int v) {
  s += char(v);
  s += char(v >> 8);
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}
inline uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
  return v;
}
inline int Get16(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8;
}

// One image's data as stored in a file: header (doubled height), full colour table, colour
// rows of a pattern from `seed`, mask rows with every third pixel set.
inline std::string ImageData(int w, int h, int bits, int seed = 1, int ppm = 0) {
  std::string s;
  Put32(s, 40);
  Put32(s, w);
  Put32(s, 2 * h);
  Put16(s, 1);
  Put16(s, bits);
  for (int i = 0; i < 2; ++i) Put32(s, 0);
  Put32(s, ppm);
  Put32(s, ppm);
  Put32(s, 0);
  Put32(s, 0);
  if (bits <= 8)
    for (int i = 0; i < (1 << bits); ++i) Put32(s, uint32_t(i * 0x010305 * seed) & 0xFFFFFF);
  const int row = (w * bits + 31) / 32 * 4, maskRow = (w + 31) / 32 * 4;
  for (int i = 0; i < row * h; ++i) s += char(i * 7 + seed);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < maskRow; ++i) s += char(i * 8 < w ? 0x92 >> (y % 3) : 0);
  return s;
}

// An ICO (kind 1) or CUR (kind 2) file of the images, entries filled from their headers.
inline std::string IcoFile(const std::vector<std::string>& images, int kind = 1, int hotX = 0,
                           int hotY = 0) {
  std::string s;
  Put16(s, 0);
  Put16(s, kind);
  Put16(s, int(images.size()));
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  for (const std::string& im : images) {
    const int bits = Get16(im, 14);
    s += char(Get32(im, 4));
    s += char(Get32(im, 8) / 2);
    s += char(bits < 8 ? 1 << bits : 0);
    s += '\0';
    Put16(s, kind == 2 ? hotX : 1);
    Put16(s, kind == 2 ? hotY : bits);
    Put32(s, uint32_t(im.size()));
    Put32(s, offset);
    offset += uint32_t(im.size());
  }
  for (const std::string& im : images) s += im;
  return s;
}

// An IconImage over its own copy of image data.
struct OwnedIcon {
  IconImage icon{};
  explicit OwnedIcon(const std::string& data) {
    void* block = nullptr;
    kqAlloc(nullptr, int(data.size()), &block);
    std::memcpy(block, data.data(), data.size());
    ICO_SetIconImage(block, &icon);
  }
  OwnedIcon() = default;
  ~OwnedIcon() { kqFree(icon.header); }
  OwnedIcon(const OwnedIcon&) = delete;
  OwnedIcon& operator=(const OwnedIcon&) = delete;
};

// A picture freed at scope end.
struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~Picture() { DIB_Free(header, bits); }
  int Stride() const { return (header->biBitCount * header->biWidth + 31) / 32 * 4; }
  const BYTE* Row(int y) const { return bits + (header->biHeight - 1 - y) * Stride(); }
};

// Answers of icon_fixtures.py; false when python3, Pillow or icotool is missing.
inline bool Oracle(const std::vector<std::string>& queries, std::vector<std::string>* answers) {
  std::vector<std::optional<std::string>> raw;
  if (!suitetest::PythonTable("exec(open('" ICON_FIXTURES "').read())", queries, &raw))
    return false;
  answers->clear();
  for (auto& a : raw) {
    if (!a) return false;
    answers->push_back(*a);
  }
  return true;
}

// ---- 16-bit icon libraries ----------------------------------------------------------------

struct NeResource {
  int id;  // 0x8000 + number
  std::string data;
};
struct NeType {
  int typeId;  // 0x8000 + type, or a name offset
  std::vector<NeResource> resources;
};

// A DOS stub, an NE header at 0x80 and a resource table with the given alignment shift; the
// data follows, each resource at a multiple of 2^shift.
inline std::string NeFile(const std::vector<NeType>& types, int shift = 4) {
  std::string table;
  Put16(table, shift);
  size_t tableSize = 2 + 2;
  for (const NeType& t : types) tableSize += 8 + 12 * t.resources.size();
  const size_t unit = size_t(1) << shift;
  size_t at = (0x80 + 64 + tableSize + unit - 1) / unit * unit;
  std::string data;
  for (const NeType& t : types) {
    Put16(table, t.typeId);
    Put16(table, int(t.resources.size()));
    Put32(table, 0);
    for (const NeResource& r : t.resources) {
      const size_t length = (r.data.size() + unit - 1) / unit;
      Put16(table, int(at / unit));
      Put16(table, int(length));
      Put16(table, 0x30);
      Put16(table, r.id);
      Put32(table, 0);
      data += r.data;
      data.resize(data.size() + length * unit - r.data.size(), '\0');
      at += length * unit;
    }
  }
  Put16(table, 0);
  std::string s = "MZ";
  s.resize(0x80, '\0');
  s[60] = char(0x80);
  std::string ne = "NE";
  ne.resize(64, '\0');
  ne[36] = 64;
  s += ne + table;
  s.resize((s.size() + unit - 1) / unit * unit, '\0');
  return s + data;
}

// A group resource of the images (IDs given) with entries from their headers.
inline std::string Group(int kind, const std::vector<std::pair<std::string, int>>& images) {
  std::string s;
  Put16(s, 0);
  Put16(s, kind);
  Put16(s, int(images.size()));
  for (const auto& [im, id] : images) {
    s += char(Get32(im, 4));
    s += char(Get32(im, 8) / 2);
    s += char(0);
    s += char(0);
    Put16(s, 1);
    Put16(s, Get16(im, 14));
    Put32(s, uint32_t(im.size()));
    Put16(s, id);
  }
  return s;
}

}  // namespace icontest
