// The images of an icon resource file, in the order the adding, the folder listing and the cell
// filling take them.
#include "folder.h"
#include "iconcodec.h"
#include "picsource.h"

// Walks the images of an icon resource file and hands each one to a visitor with the numbers that
// locate it. The file is opened once, its groups come first and a module's animations after them,
// and it is closed at the end. One countdown and one flag run through all the loops, so reaching
// the limit or a refusal by the visitor ends the whole walk.
bool IsIconResource(int type) { return type == 200 || type == 201 || type == 44; }

bool WalkIconImages(LPCSTR path, int type, int limit, const IconImageVisitor& image) {
  void* source = nullptr;
  int opened = type, error = 0;
  if (kqImage_ReadOpen(path, type, &opened, &source, &error) <= 0 || !source) return true;
  // The opened type decides what the source pointer really is: a module handle for an EXE or DLL,
  // otherwise a MemFile. Only the matching cast below may be used.
  const bool module = opened == IMGTYPE_EXE || opened == IMGTYPE_DLL;
  auto* file = static_cast<MemFile*>(source);
  auto* library = static_cast<HMODULE>(source);
  int left = limit > 0 ? limit : 0x7FFFFFFF;
  bool go = true;
  for (int kind : {14, 12}) {
    const int groups =
        module ? ICO_GetResourceCount(library, kind) : ICL_GetResourceCount(file, kind);
    for (int g = 0; go && g < groups && left > 0; ++g) {
      const int images =
          module ? ICO_GetResImageCount(library, kind, g) : ICL_GetResImageCount(file, kind, g);
      // With a limit of 5 and groups of 3 and 4 images, the second group gives only its images 0
      // and 1.
      for (int i = 0; go && i < images && left > 0; ++i, --left) {
        const int params[2] = {g, i};
        go = image(kind == 14 ? IMGTYPE_ICON : IMGTYPE_CURSOR, 2, params);
      }
    }
  }
  if (module)
    for (int kind : {22, 21}) {
      const int resources = ICO_GetResourceCount(library, kind);
      for (int r = 0; go && r < resources && left > 0; ++r) {
        const int steps = ANI_GetResStepCount(library, kind, r);
        for (int s = 0; go && s < steps && left > 0; ++s) {
          const int images = ANI_GetResStepImageCount(library, kind, r, s);
          for (int i = 0; go && i < images && left > 0; ++i, --left) {
            const int params[3] = {r, s, i};
            go = image(kind == 22 ? IMGTYPE_ANIICON : IMGTYPE_ANICURSOR, 3, params);
          }
        }
      }
    }
  kqImage_Close(source, opened);
  return go;
}
