// StegoBindings: the functions every automation object looks up by name when it is built, in
// a fixed order (then the list's names made at once, which the item members keep);
// an entry stays null when its library or function is missing.
#pragma once

#include <windows.h>

#include "basekit.h"
#include "jpegcodec.h"
#include "jpegstego.h"
#include "picsource.h"
#include "picwindow_stego.h"
#include "pixcore.h"
#include "uikit.h"

// clang-format off
#define HIDE_BINDINGS(X) \
  X(uikit, kqAlloc) \
  X(uikit, kqRealloc) \
  X(uikit, kqFree) \
  X(uikit, kqMessageBox) \
  X(basekit, kqAllocFileMem) \
  X(basekit, kqFreeFileMem) \
  X(basekit, kqReadFile) \
  X(basekit, kqWriteFile) \
  X(basekit, kqGetFullPathName) \
  X(pixcore, DIB_Alloc) \
  X(pixcore, DIB_Free) \
  X(pixcore, DIB_GetHeader) \
  X(pixcore, DIB_ConvertBuff) \
  X(jpegcodec, JPEG_StegoWriteDIB) \
  X(jpegcodec, JPEG_StegoReadDIB) \
  X(jpegcodec, JPEG_StegoGetCapacity) \
  X(picsource, kqImage_GetFileType) \
  X(picsource, kqImage_ReadFile) \
  X(picwindow, kqStego_GetMaxEmbedSize) \
  X(picwindow, kqStego_AddFileInfo) \
  X(picwindow, kqStego_DeleteFileInfo) \
  X(picwindow, kqStego_AddEmbedData) \
  X(picwindow, kqStego_Embed) \
  X(picwindow, kqStego_IsEmbeded) \
  X(picwindow, kqStego_IsEmbededEx) \
  X(picwindow, kqStego_Extract) \
  X(picwindow, kqStego_GetFileHeader) \
  X(picwindow, kqStego_FreeFileHeader) \
  X(picwindow, kqStego_FreeFileInfo) \
  X(picwindow, kqStego_GetEmbedSize) \
  X(picwindow, kqStego_GetFileName) \
  X(picwindow, kqStego_SaveDecodeData) \
  X(picwindow, kqStego_WriteFile) \
  X(picwindow, kqStego_ReadFile) \
  X(picwindow, kqStego_GetSaveImageTypeList) \
  X(picwindow, kqStego_GetSaveFileNameUI) \
  X(picwindow, kqStego_GetOpenFileNameUI) \
  X(picwindow, kqStego_GetPassWordUI) \
  X(picwindow, kqStego_EmbedUI) \
  X(picwindow, kqStego_ExtractUI) \
  X(picwindow, kqStego_GetFileNames)
// clang-format on

struct StegoBindings {
#define HIDE_BINDING_SLOT(library, function) decltype(&::function) function = nullptr;
  HIDE_BINDINGS(HIDE_BINDING_SLOT)
#undef HIDE_BINDING_SLOT
};

namespace hidebind {
// Fills the table (the libraries stay loaded for the life of the process).
void Bind(StegoBindings* b);
}  // namespace hidebind
