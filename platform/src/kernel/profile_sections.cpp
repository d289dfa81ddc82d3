// PfWriteProfileSections: several sections of an ini file written in one replacement, with the
// profile functions' own model of the file (ini_parser.h) and their whole-file edit
// (PfEditProfileFile over pf::ini::EditFile), so the file becomes what WritePrivateProfileSectionA
// would make of it section by section.
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/ini_parser.h"
#include "kernel/profile_internal.h"
#include "platform/profile.h"

namespace {

// One section to write: its new lines, or none to delete it.
struct SectionWrite {
  std::string name;
  bool remove = false;
  std::vector<std::string> entries;
};

// The section as WritePrivateProfileSectionA takes it, with its checks; false for one it refuses.
bool TakeSection(const PFPROFILESECTION& in, SectionWrite& out) {
  if (!in.lpAppName || !pf::ini::ValidSectionName(in.lpAppName)) return false;
  out.name = in.lpAppName;
  out.remove = in.lpString == nullptr;
  if (out.remove) return true;
  return pf::ini::TakeSectionLines(in.lpString, out.entries);
}

struct SectionsEdit {
  const std::vector<SectionWrite>* writes;
  std::string bytes;  // the edited file, kept for PfEditProfileFile
  bool same = false;  // the writes leave the file as it is
};

BOOL CALLBACK EditSections(LPCVOID data, DWORD size, BOOL, LPCVOID* result, DWORD* resultSize,
                           LPVOID context) {
  auto* edit = static_cast<SectionsEdit*>(context);
  try {
    pf::ini::Document doc = pf::ini::Parse(std::string_view(static_cast<const char*>(data), size));
    bool changed = false;
    for (const SectionWrite& w : *edit->writes)
      changed |= w.remove ? pf::ini::DeleteSection(doc, w.name)
                          : pf::ini::ReplaceSection(doc, w.name, w.entries);
    // As for the profile writes, a file the writes do not change is not written (nor made).
    edit->same = !changed;
    if (edit->same) {
      SetLastError(ERROR_CANCELLED);
      return FALSE;
    }
    edit->bytes = pf::ini::Serialize(doc);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *result = edit->bytes.data();
  *resultSize = DWORD(edit->bytes.size());
  return TRUE;
}

}  // namespace

PF_EXTERN_C PF_API BOOL PfWriteProfileSections(LPCSTR lpFileName, const PFPROFILESECTION* sections,
                                               UINT count) try {
  if (!sections && count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<SectionWrite> writes(count);
  for (UINT i = 0; i < count; ++i) {
    if (!TakeSection(sections[i], writes[i])) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (writes.empty()) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  SectionsEdit edit{&writes, {}};
  if (PfEditProfileFile(lpFileName, EditSections, &edit)) return TRUE;
  if (!edit.same || GetLastError() != ERROR_CANCELLED) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
PF_BOUNDARY(FALSE)
