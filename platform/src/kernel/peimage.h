// Programs and libraries of the platform's own file format (PE32 and PE32+) read as data:
// the headers, the resource tree and the resource section rebuilt (peimage.cpp), the data
// modules that map such files (datamodules.cpp) and the resource updates (resupdate.cpp).
// Every offset read from a file is checked against the bytes given. Not public.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources.h"

namespace pf {

struct PeSection {
  uint32_t virtualSize = 0, rva = 0, rawSize = 0, rawOffset = 0;
  size_t header = 0;  // file offset of the section's 40-byte header
};

struct PeImage {
  size_t optional = 0;  // file offset of the optional header
  uint32_t fileAlignment = 0, sectionAlignment = 0;
  size_t resourceEntry = 0;  // file offset of the resource data-directory entry, 0 when none
  uint32_t resourceRva = 0, resourceSize = 0;
  std::vector<PeSection> sections;
};

// A resource type or name: a number or a text (UTF-16 as the file stores it).
struct PeName {
  bool isInt = true;
  WORD id = 0;
  std::u16string text;
};

struct PeResource {
  PeName type, name;
  WORD language = 0;
  size_t offset = 0;  // file offset of the data
  uint32_t size = 0;
};

// Reads the headers of a PE32 or PE32+ file; false for anything else (NE, ELF, short files).
bool ParsePeImage(std::string_view file, PeImage& out);
// The file offset of [rva, rva + size) when it lies inside one section's bytes in the file,
// else SIZE_MAX.
size_t PeFileOffset(std::string_view file, const PeImage& image, uint32_t rva, uint32_t size);
// The resources of the tree in file order (types, names, languages). Entries that point
// outside the resource section or the file, directories met twice and levels below the
// third are left out.
std::vector<PeResource> ReadPeResources(std::string_view file, const PeImage& image);
// A type or name as the A functions take it (MAKEINTRESOURCE, "#123" or Shift-JIS text) and
// give it (a Shift-JIS copy of a text, '?' for what Shift-JIS lacks).
PeName PeNameFromA(LPCSTR s);
std::string PeNameToA(const PeName& name);
// Equal numbers, or texts equal without regard to ASCII case.
bool SamePeName(const PeName& a, const PeName& b);

// One resource to write: type, name, language and bytes.
struct PeEntry {
  PeName type, name;
  WORD language = 0;
  std::string data;
};
// A resource section holding the entries (sorted as the platform's loader expects: texts
// before numbers, texts without regard to ASCII case, numbers and languages rising), for a
// section placed at `rva`.
std::string BuildResourceSection(std::vector<PeEntry> entries, uint32_t rva);
// The platform's image checksum of the file (its own checksum field left out).
uint32_t PeChecksum(std::string_view file, const PeImage& image);

// Data modules: LoadLibraryExA's LOAD_LIBRARY_AS_DATAFILE of a PE file. Their handles have
// the low bit set (library handles never have).
inline bool IsDataModule(HMODULE h) { return (reinterpret_cast<uintptr_t>(h) & 1) != 0; }
// Maps the file (Linux path) read-only; null with ERROR_BAD_EXE_FORMAT when it is not a PE
// file, or the error of opening it.
HMODULE LoadDataModule(const std::string& path);
BOOL FreeDataModule(HMODULE h);
// Resource handles of data modules are above 32 bits (the registry's are not).
inline bool IsDataResource(HRSRC r) { return reinterpret_cast<uintptr_t>(r) > 0xFFFFFFFFu; }
HRSRC FindDataResource(HMODULE h, LPCSTR type, LPCSTR name, WORD language);
HGLOBAL LoadDataResource(HRSRC r);
DWORD SizeofDataResource(HRSRC r);
BOOL EnumDataResourceTypes(HMODULE h, ENUMRESTYPEPROCA proc, LONG_PTR lParam);
BOOL EnumDataResourceNames(HMODULE h, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR lParam);
BOOL EnumDataResourceLanguages(HMODULE h, LPCSTR type, LPCSTR name, ENUMRESLANGPROCA proc,
                               LONG_PTR lParam);

}  // namespace pf
