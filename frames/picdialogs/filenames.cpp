// kqImage_GetFileName and kqImage_FreeFileName: the file-name lists of multi-selection dialogs,
// the dialogs' file-name text, command lines and NUL-separated lists as one list of names.
#include <string.h>

#include <string>
#include <vector>

#include "basekit.h"
#include "picdialogs.h"
#include "uikit.h"

namespace {

using Names = std::vector<std::string>;

// folder + name, with a '\' between them unless the folder's last character is one. The
// folder is walked by characters, so a trail byte 0x5C of a double-byte character is no '\'.
std::string Join(const std::string& folder, const std::string& name) {
  bool endsInBackslash = false;
  for (size_t i = 0; i < folder.size(); ++i) {
    endsInBackslash = folder[i] == '\\';
    if (IsDBCSLeadByte(static_cast<BYTE>(folder[i])) && i + 1 < folder.size()) ++i;
  }
  return folder.empty() || endsInBackslash ? folder + name : folder + '\\' + name;
}

// The strings of a NUL-separated list that ends with an empty string.
Names SplitNulList(const char* text) {
  Names strings;
  for (const char* p = text; *p != '\0'; p += strlen(p) + 1) strings.emplace_back(p);
  return strings;
}

Names SplitMultiSelect(const char* text) {
  Names strings = SplitNulList(text);
  if (strings.size() <= 1) return strings;
  Names names;
  for (size_t i = 1; i < strings.size(); ++i) names.push_back(Join(strings[0], strings[i]));
  return names;
}

// The dialog's file-name text: `"a" "b"` is quoted names, anything else one name. The folder
// (unless null or keepNames) goes before each; *prefix counts it with its '\'.
Names SplitFolderSpec(const char* folder, const char* text, bool keepNames, int* prefix) {
  Names typed;
  if (text[0] != '"') {
    if (text[0] != '\0') typed.emplace_back(text);
  } else {
    // Tokens separated by any number of blanks: a quoted name runs to the next '"' (or the
    // text's end), a bare word to the next blank or '"'. Neither '"' nor ' ' is ever the trail
    // byte of a double-byte character.
    for (const char* p = text;;) {
      while (*p == ' ') ++p;
      if (*p == '\0') break;
      const char* start = *p == '"' ? p + 1 : p;
      const char* end = *p == '"' ? start + strcspn(start, "\"") : p + strcspn(p, " \"");
      if (end > start) typed.emplace_back(start, end);
      p = *end == '"' && *p == '"' ? end + 1 : end;
    }
  }
  if (folder == nullptr || keepNames) return typed;
  *prefix = static_cast<int>(Join(folder, "").size());
  for (std::string& name : typed) name = Join(folder, name);
  return typed;
}

// A command line: the whole text when it names an existing file (a name with blanks handed
// over unquoted), else its arguments by the platform's command-line rules (PfSplitArgumentsA:
// blanks separate, quotes hold blanks, \" is a quote, backslashes before a quote halve), the
// rules by which a program's command line quotes its arguments. An empty argument names no
// file and is left out.
Names SplitCommandLine(const char* text) {
  if (text[0] != '\0' && kqFileExist(const_cast<LPSTR>(text)) == 1) return {text};
  Names names;
  const DWORD length = static_cast<DWORD>(strlen(text));
  std::string joined(PfSplitArgumentsA(text, length, nullptr, 0, nullptr), '\0');
  int count = 0;
  if (joined.empty() || PfSplitArgumentsA(text, length, joined.data(),
                                          static_cast<DWORD>(joined.size()), &count) == 0)
    return names;
  const char* p = joined.c_str();
  for (int i = 0; i < count; ++i, p += strlen(p) + 1)
    if (*p != '\0') names.emplace_back(p);
  return names;
}

void Clear(FileNameList* list) {
  list->prefixLength = 0;
  list->count = 0;
  list->names = nullptr;
}

// Moves the names into blocks of the base allocator; false (list empty) without memory.
bool Store(const Names& names, FileNameList* list) {
  if (names.empty()) return true;
  char** array = nullptr;
  if (!kqAlloc(nullptr, static_cast<int>(names.size() * sizeof(char*)), &array)) return false;
  list->names = array;
  for (const std::string& name : names) {
    char* copy = nullptr;
    if (!kqAlloc(nullptr, static_cast<int>(name.size() + 1), &copy)) {
      kqImage_FreeFileName(list);
      return false;
    }
    memcpy(copy, name.c_str(), name.size() + 1);
    array[list->count++] = copy;
  }
  return true;
}

}  // namespace

PF_EXTERN_C PF_API int kqImage_GetFileName(int mode, LPCSTR folder, LPCSTR text,
                                           FileNameList* list) try {
  if (list == nullptr) return 0;
  Clear(list);
  if (text == nullptr) return 0;
  Names names;
  int prefix = 0;
  switch (mode) {
    case GETFILENAME_MULTISELECT:
      names = SplitMultiSelect(text);
      break;
    case GETFILENAME_FOLDERSPEC:
      names = SplitFolderSpec(folder, text, list->keepNames != 0, &prefix);
      break;
    case GETFILENAME_COMMANDLINE:
      names = SplitCommandLine(text);
      break;
    case GETFILENAME_NULLLIST:
      names = SplitNulList(text);
      break;
    default:
      return 0;
  }
  if (!Store(names, list)) return 0;
  list->prefixLength = prefix;
  return 1;
}
PF_BOUNDARY((Clear(list), 0))

PF_EXTERN_C PF_API void kqImage_FreeFileName(FileNameList* list) {
  if (list == nullptr || list->names == nullptr) return;
  for (int i = 0; i < list->count; ++i) kqFree(list->names[i]);
  kqFree(list->names);
  Clear(list);
}
