// STAND-IN for the watermark container's dialogs until they are built in this library: the
// embed, extract and password dialogs answer "cancelled", and the file dialogs are the
// platform's open and save dialogs listing the image types.
#include <commdlg.h>

#include <string>
#include <vector>

#include "appcore.h"
#include "picwindow_stego.h"
#include "uikit.h"

namespace {

// "name(*.ext)\0*.ext\0" for each type, ended by a second zero.
std::string Filter(const std::vector<int>& types) {
  std::string filter;
  for (int type : types) {
    LPCSTR name = kqImage_GetImageTypeName(type, IMGTYPE_NAME_FILTERALL);
    LPCSTR pattern = kqImage_GetImageTypeName(type, IMGTYPE_NAME_WILDCARDALL);
    if (!name || !pattern) continue;
    filter += name;
    filter += '\0';
    filter += pattern;
    filter += '\0';
  }
  filter += '\0';
  return filter;
}

// Runs the open or save dialog; on OK hands out the chosen name (kqAlloc) and type.
int RunFileDialog(bool save, HWND owner, LPCSTR folder, LPCSTR initialName,
                  const std::vector<int>& types, int defaultType, LPSTR* name, int* type) {
  if (name) *name = nullptr;
  if (!name || types.empty()) return 0;
  const std::string filter = Filter(types);
  char file[MAX_PATH + 1] = {};
  if (initialName) lstrcpynA(file, initialName, sizeof file);
  OPENFILENAMEA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = filter.c_str();
  request.nFilterIndex = 1;
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i] == defaultType) request.nFilterIndex = DWORD(i + 1);
  request.lpstrFile = file;
  request.nMaxFile = sizeof file;
  request.lpstrInitialDir = folder && *folder ? folder : nullptr;
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER |
                  (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  if (!(save ? GetSaveFileNameA(&request) : GetOpenFileNameA(&request))) return 0;
  const int length = lstrlenA(file) + 1;
  if (!kqAlloc(nullptr, length, name)) return 0;
  lstrcpynA(*name, file, length);
  if (type) {
    const DWORD index = request.nFilterIndex;
    *type = index >= 1 && index <= types.size() ? types[index - 1] : 0;
  }
  return 1;
}

std::vector<int> TypeList(bool save, int bitCount) {
  int buffer[64];
  const int n = save ? kqImage_GetSaveImageTypeList(0, nullptr, 0, bitCount, 64, buffer)
                     : kqImage_GetImageTypeList(64, buffer);
  return std::vector<int>(buffer, buffer + (n < 0 ? 0 : n > 64 ? 64 : n));
}

}  // namespace

PF_EXTERN_C PF_API int kqStego_ExtractUI(HWND, LPCSTR, BITMAPINFOHEADER*, BYTE*, int, int, int,
                                         int) {
  return 0;
}

PF_EXTERN_C PF_API int kqStego_GetPassWordUI(HWND, int, BITMAPINFOHEADER*, BYTE*, DWORD* value,
                                             LPSTR* text) {
  if (value) *value = 0;
  if (text) *text = nullptr;
  return 0;
}

PF_EXTERN_C PF_API int kqStego_EmbedUI(HWND, BITMAPINFOHEADER**, BYTE**, DWORD, LPCSTR, int, BYTE**,
                                       DWORD*) {
  return 0;
}

PF_EXTERN_C PF_API int kqStego_GetOpenFileNameUI(HWND owner, LPCSTR folder, int, LPSTR* name,
                                                 int* type) try {
  return RunFileDialog(false, owner, folder, nullptr, TypeList(false, 0), 0, name, type);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqStego_GetSaveFileNameUI(HWND owner, LPCSTR fileName, int defaultType,
                                                 int bitCount, int, LPSTR* name, int* type) try {
  return RunFileDialog(true, owner, nullptr, fileName, TypeList(true, bitCount), defaultType, name,
                       type);
}
PF_BOUNDARY(0)
