// Resource updates of PE files: BeginUpdateResourceA reads the file and its resources,
// UpdateResourceA edits that list, EndUpdateResourceA rebuilds the resource section in place
// and replaces the file through a temporary file.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/paths_internal.h"
#include "kernel/peimage.h"

namespace pf {
namespace {

// Edits the resources of a PE file as one transaction. Beginning an update reads the whole file
// into memory and lists its resources; updates change that list alone, under the object's lock.
// Ending it closes the handle and, unless the changes are discarded, builds a new resource
// section, patches the headers that describe it and replaces the file. Nothing on disk changes
// before that last step. Other sections are never moved, so a resource section that outgrows its
// place is refused.
struct ResourceUpdate : KernelObject {
  std::mutex lock;   // over the entries
  std::string path;  // Linux path of the file
  std::string file;  // its bytes when the update began
  PeImage image;
  std::vector<PeEntry> entries;
};

// Limits both the file read and the end of the rebuilt section.
constexpr size_t kMaxFile = 0x7FFFFFFF;

// Rounds up to a multiple of a: Align(0x1234, 0x200) is 0x1400. a must not be 0, which Rebuild
// checks before its first call.
uint64_t Align(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }
bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Overwrites four bytes in place, lowest first as PE headers store them; higher bits of v are
// dropped.
void Put32(std::string& b, size_t at, uint64_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// The file with its resource section rebuilt from the update's entries, or the error.
DWORD Rebuild(const ResourceUpdate& u, std::string& out) {
  const PeImage& img = u.image;
  // Only a section that starts exactly at the resource directory can be rebuilt; a file without
  // resources has none and gets ERROR_NOT_SUPPORTED.
  auto own = std::find_if(img.sections.begin(), img.sections.end(), [&](const PeSection& s) {
    return img.resourceRva && s.rva == img.resourceRva;
  });
  if (own == img.sections.end()) return ERROR_NOT_SUPPORTED;
  if (!PowerOfTwo(img.fileAlignment) || !PowerOfTwo(img.sectionAlignment) ||
      uint64_t{own->rawOffset} + own->rawSize > u.file.size())
    return ERROR_BAD_EXE_FORMAT;
  std::string section = BuildResourceSection(u.entries, own->rva);
  uint64_t rawEnd = uint64_t{own->rawOffset} + own->rawSize;
  bool followed = u.file.size() > rawEnd;  // other sections, symbols or appended data
  uint64_t raw = Align(section.size(), img.fileAlignment);
  // Whatever follows must keep its file offset, so the section may not outgrow its old raw size.
  // With alignment 0x200 and an old size of 0x400, a section of 0x450 bytes needs 0x600: refused
  // when data follows, otherwise the file just grows.
  if (followed && raw > own->rawSize) return ERROR_NOT_SUPPORTED;
  if (followed) raw = own->rawSize;
  for (auto& s : img.sections) {
    if (&s == &*own || s.rva <= own->rva) continue;
    // The same limit in memory: a section at 0x5000 with 0x1200 bytes and alignment 0x1000 reaches
    // 0x7000, so a neighbour at 0x6000 refuses the update.
    if (uint64_t{own->rva} + Align(std::max<uint64_t>(section.size(), raw), img.sectionAlignment) >
        s.rva)
      return ERROR_NOT_SUPPORTED;
  }
  if (uint64_t{own->rawOffset} + raw > kMaxFile) return ERROR_NOT_SUPPORTED;

  out = u.file.substr(0, own->rawOffset);
  out += section;
  // Only ever pads, because raw is at least the section's size by now.
  out.resize(own->rawOffset + raw, '\0');
  if (followed) out.append(u.file, rawEnd, std::string::npos);
  // These fields are the section's virtual size, its raw size and the size in the resource
  // directory entry.
  Put32(out, own->header + 8, section.size());
  Put32(out, own->header + 16, raw);
  Put32(out, img.resourceEntry + 4, section.size());
  uint64_t imageEnd = 0;
  for (auto& s : img.sections) {
    uint64_t size = &s == &*own ? section.size() : s.virtualSize ? s.virtualSize : s.rawSize;
    imageEnd = std::max(imageEnd, uint64_t{s.rva} + size);
  }
  // The image size covers the furthest section end, which may no longer be where it was.
  Put32(out, img.optional + 56, Align(imageEnd, img.sectionAlignment));
  // Comes last, since the checksum covers the fields patched above.
  Put32(out, img.optional + 64, PeChecksum(out, img));
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace pf

using namespace pf;

PF_EXTERN_C PF_API HANDLE BeginUpdateResourceA(LPCSTR pFileName,
                                               BOOL bDeleteExistingResources) try {
  if (!pFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto u = std::make_shared<ResourceUpdate>();
  if (!ResolvePath(pFileName, u->path)) return nullptr;
  if (int err = ReadRegularFile(u->path, kMaxFile, u->file)) {
    SetLastError(err == ENOENT ? MissingError(u->path) : ErrnoToError(err));
    return nullptr;
  }
  if (!ParsePeImage(u->file, u->image)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  // When existing resources are to be deleted the list starts empty, and the rebuilt file holds
  // just what is added.
  if (!bDeleteExistingResources)
    for (auto& r : ReadPeResources(u->file, u->image))
      u->entries.push_back({r.type, r.name, r.language, u->file.substr(r.offset, r.size)});
  return NewHandle(u);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL UpdateResourceA(HANDLE hUpdate, LPCSTR lpType, LPCSTR lpName,
                                        WORD wLanguage, LPVOID lpData, DWORD cb) try {
  auto u = Lookup<ResourceUpdate>(hUpdate);
  if (!u) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Null data with size 0 asks for a deletion; null data with a size is an error.
  if (!lpType || !lpName || (!lpData && cb)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PeEntry e{PeNameFromA(lpType), PeNameFromA(lpName), wLanguage, {}};
  std::lock_guard<std::mutex> g(u->lock);
  // Removing first makes an update a replacement. The same name in another language stays, and
  // deleting an entry that is not there still succeeds.
  std::erase_if(u->entries, [&](const PeEntry& x) {
    return x.language == e.language && SamePeName(x.type, e.type) && SamePeName(x.name, e.name);
  });
  if (lpData) {
    e.data.assign(static_cast<const char*>(lpData), cb);
    u->entries.push_back(std::move(e));
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EndUpdateResourceA(HANDLE hUpdate, BOOL fDiscard) try {
  auto u = Lookup<ResourceUpdate>(hUpdate);
  if (!u) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Closed before the work, so the handle is used up whether the update succeeds, fails or is
  // discarded.
  CloseHandleEntry(hUpdate);
  if (fDiscard) return TRUE;
  std::string out;
  DWORD error;
  {
    // Keeps a concurrent UpdateResourceA from changing the entries while they are built in; the
    // file is written after the lock is released.
    std::lock_guard<std::mutex> g(u->lock);
    error = Rebuild(*u, out);
  }
  if (error == ERROR_SUCCESS) error = ReplaceFileContents(u->path, out, FileKind::kUser);
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}
PF_BOUNDARY(FALSE)
