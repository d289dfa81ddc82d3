// The image file front end: reading and writing through the codec of a type with the depth
// rules, counting images, the multi-image TIFF write, and splitting and joining files.
#include <cstring>

#include "formatrouter_internal.h"

using formatrouter::FindEntry;

namespace {

template <typename Proc>
Proc Entry(HMODULE module, int type, const char* operation) {
  return reinterpret_cast<Proc>(FindEntry(module, type, operation));
}

// The bit count of a header of any stored size.
int BitCountOf(const BITMAPINFOHEADER* header) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  DIB_GetHeader(header, &h);
  return h.biBitCount;
}

// A 1-bit GIF frame stays 1-bit only with a black and white table (either order).
bool BlackAndWhite(const BITMAPINFOHEADER* header) {
  int count = 0, size = 0;
  const BYTE* table = DIB_GetColorTable(header, &count, &size);
  auto colour = [&](int i) {
    const BYTE* e = table + i * size;
    return e[0] | e[1] << 8 | e[2] << 16;
  };
  int a = colour(0), b = colour(1);
  return (a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0);
}

// Replaces a two-colour 1-bit image by a 4-bit copy; false (both freed) when that fails.
bool WidenTo4Bits(BITMAPINFOHEADER** header, BYTE** bits) {
  BITMAPINFOHEADER tmpl = **header;
  tmpl.biBitCount = 4;
  BITMAPINFOHEADER* h4 = nullptr;
  BYTE* b4 = nullptr;
  bool ok = DIB_Alloc(&tmpl, 0, &h4, &b4) && DIB_ConvertBuff(*header, *bits, h4, b4);
  if (!ok) DIB_Free(h4, b4);
  DIB_Free(*header, *bits);
  *header = ok ? h4 : nullptr;
  *bits = ok ? b4 : nullptr;
  return ok;
}

int Raise(int d) { return d <= 1 ? 1 : d <= 4 ? 4 : d <= 8 ? 8 : 24; }

// Opens a file for reading and detects its type: the type, <= 0 as detection answers it, -1
// when the file cannot be opened.
int DetectFile(LPCSTR path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  int type = -1;
  if (MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, h, 0)) {
    type = DIB_GetImageType(file, nullptr);
    kqFreeFileMem(file);
  }
  CloseHandle(h);
  return type;
}

// Runs `body` with the wait cursor shown.
template <typename Body>
int WithWaitCursor(Body body) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  int result = body();
  SetCursor(previous);
  return result;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_InitFileParam(int type, FileParam* param) {
  if (param == nullptr) return 0;
  switch (type) {
    case IMGTYPE_BITMAP:
      param->bmp = BmpFileParam{1, 0};
      return 1;
    case IMGTYPE_IOCA:
      param->ioca = IocaFileParam{1, 0};
      return 1;
    case IMGTYPE_JPEG:
      param->jpegRead = JpegReadParam{};
      param->jpeg.quality = 75;
      param->jpeg.progressive = 1;
      return 1;
    case IMGTYPE_TIFF:
      param->tiff = TiffFileParam{{2, 0, 0, 0}};
      return 1;
    case IMGTYPE_GIF:
      param->gif = GifFileParam{};
      param->gif.backgroundIndex = -1;
      param->gif.backgroundColor = -1;
      param->gif.transparentIndex = -1;
      param->gif.transparentColor = -1;
      param->gif.alphaFlag = 1;
      param->gif.placeFlag = 1;
      return 1;
    case IMGTYPE_PNG:
      param->png = PngFileParam{1, {0, 0, 0}};
      return 1;
    case IMGTYPE_PHOTOCD:
      param->pcd = PcdFileParam{2, 4, {0, 0}};
      return 1;
    case IMGTYPE_ELEMENT:
      param->element = ElementFileParam{1};
      return 1;
    default:
      return 0;
  }
}

PF_EXTERN_C PF_API int DIB_ReadFile(HWND window, MemFile* file, int type, int image, int flags,
                                    DibResolution* resolution, FileParam* param,
                                    BITMAPINFOHEADER** header, BYTE** bits) try {
  HMODULE module = DIB_LoadLibrary(type);
  if (module == nullptr) return -1;
  FileParam work;
  std::memset(&work, 0, sizeof work);
  DIB_InitFileParam(type, &work);
  if (param != nullptr) work = *param;
  int result;
  if (type == IMGTYPE_PHOTOCD || type == IMGTYPE_PHOTOCD_OVERVIEW) {
    FARPROC proc = GetProcAddress(module, type == IMGTYPE_PHOTOCD ? "PCD_ReadDIB" : "PCDO_ReadDIB");
    if (proc == nullptr) return -1;
    result =
        type == IMGTYPE_PHOTOCD
            ? reinterpret_cast<PcdReadProc>(proc)(window, file, resolution, &work.pcd, header, bits)
            : reinterpret_cast<PcdoReadProc>(proc)(window, file, image, resolution, header, bits);
  } else if (type > IMGTYPE_PHOTOCD_OVERVIEW) {
    return 0;
  } else if (type == IMGTYPE_BITMAP) {
    auto read = Entry<BmpReadProc>(module, type, "ReadDIB");
    if (read == nullptr) return -1;
    result = read(window, file, image, flags, resolution, &work.bmp, header, bits);
  } else if (type == IMGTYPE_GIF) {
    auto read = Entry<GifReadProc>(module, type, "ReadDIB");
    if (read == nullptr) return -1;
    result = read(window, file, image, flags, resolution, &work.gif, header, bits);
  } else {
    auto read = reinterpret_cast<DibReadProc>(type == IMGTYPE_JPEG
                                                  ? GetProcAddress(module, "JPEG_StegoReadDIB")
                                                  : FindEntry(module, type, "ReadDIB"));
    if (read == nullptr) return -1;
    result = read(window, file, image, flags, resolution, type == IMGTYPE_PNG ? nullptr : &work,
                  header, bits);
  }
  if (result > 0 && type == IMGTYPE_JPEG) result = BitCountOf(*header);
  if (result == 1 && type == IMGTYPE_GIF && BitCountOf(*header) == 1 && !BlackAndWhite(*header) &&
      !WidenTo4Bits(header, bits))
    return -1;
  if (result > 0 && param != nullptr) *param = work;
  return result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_WriteFile(HWND window, MemFile* file, int type, int bitCount,
                                     const DibResolution* resolution, const FileParam* param,
                                     const BITMAPINFOHEADER* header, const BYTE* bits) try {
  const DibResolution dpi72{DIBRESOLUTION_DEFAULT, DIBRESOLUTION_DEFAULT};
  if (resolution == nullptr) resolution = &dpi72;
  HMODULE module = DIB_LoadLibrary(type);
  if (module == nullptr) return -1;
  FileParam work;
  std::memset(&work, 0, sizeof work);
  DIB_InitFileParam(type, &work);
  if (param != nullptr) work = *param;

  // A GIF file holds at most 8 bits: a deeper wanted depth writes nothing.
  if (type == IMGTYPE_GIF && bitCount > 8) return 0;
  int own = BitCountOf(header);
  int d = bitCount == 0 ? own : bitCount;
  if (d > 8) d = 24;
  BITMAPINFOHEADER* converted = nullptr;
  BYTE* convertedBits = nullptr;
  if (d != own) {
    if (type == IMGTYPE_GIF) {
      if (d > 8) return 0;
      work.gif.bitCount = WORD(d);
    } else {
      d = Raise(d);
      BITMAPINFOHEADER tmpl{};
      tmpl.biSize = sizeof tmpl;
      DIB_GetHeader(header, &tmpl);
      tmpl.biBitCount = WORD(d);
      tmpl.biCompression = BI_RGB;
      if (DIB_Alloc(&tmpl, 0, &converted, &convertedBits) &&
          DIB_ConvertBuff(header, bits, converted, convertedBits)) {
        header = converted;
        bits = convertedBits;
      } else {
        DIB_Free(converted, convertedBits);
        converted = nullptr;
        convertedBits = nullptr;
      }
    }
  }
  int result = -1;
  if (type > IMGTYPE_PNG) {
    result = 0;
  } else if (type == IMGTYPE_BITMAP) {
    if (auto write = Entry<BmpWriteProc>(module, type, "WriteDIB"))
      result = write(window, file, d, resolution, &work.bmp, header, bits);
  } else if (type == IMGTYPE_GIF) {
    if (auto write = Entry<GifWriteProc>(module, type, "WriteDIB"))
      result = write(window, file, resolution, &work.gif, header, bits);
  } else if (auto write = Entry<DibWriteProc>(module, type, "WriteDIB")) {
    result = write(window, file, resolution, &work, header, bits);
  }
  DIB_Free(converted, convertedBits);
  return result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_GetImageCount(MemFile* file, int* type) try {
  if (type == nullptr) return 0;
  if (*type == 0) {
    int detected = DIB_GetImageType(file, nullptr);
    if (detected <= 0) return detected;
    *type = detected;
  }
  HMODULE module = DIB_LoadLibrary(*type);
  if (module == nullptr) return 0;
  auto count = [&](const char* name) {
    auto proc = reinterpret_cast<ImageCountProc>(GetProcAddress(module, name));
    return proc ? proc(file) : -1;
  };
  switch (*type) {
    case IMGTYPE_BITMAP:
    case IMGTYPE_JPEG:
    case IMGTYPE_PNG:
    case IMGTYPE_PHOTOCD:
      return 1;
    case IMGTYPE_TIFF:
      return count("TIFF_GetImageCount");
    case IMGTYPE_GIF:
      return count("GIF_GetImageCount");
    case IMGTYPE_PHOTOCD_OVERVIEW:
      return count("PCDO_GetImageCount");
    case IMGTYPE_ICON:
    case IMGTYPE_CURSOR:
      return count("ICO_GetImageCount");
    case IMGTYPE_ANIICON:
    case IMGTYPE_ANICURSOR: {
      auto steps = reinterpret_cast<ImageCountProc>(GetProcAddress(module, "ANI_GetStepCount"));
      auto images =
          reinterpret_cast<StepImageCountProc>(GetProcAddress(module, "ANI_GetStepImageCount"));
      if (steps == nullptr || images == nullptr) return -1;
      int n = steps(file);
      if (n <= 0) return n;
      int sum = 0;
      for (int s = 0; s < n; ++s) {
        int k = images(file, s);
        if (k < 0) return k;
        sum += k;
      }
      return sum;
    }
    default:
      return 0;
  }
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_InitFileParamEx(int type, int checkOnly, TiffFileParamEx* param) {
  if (param == nullptr || type != IMGTYPE_TIFF) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  if (!checkOnly) *param = TiffFileParamEx{0, {1, 75, 1, 0, 6, 0, 0}};
  return 1;
}

PF_EXTERN_C PF_API int DIB_SetImageCountEx(int type, TiffFileParamEx* param, int count) {
  if (param == nullptr || count < 1 || type != IMGTYPE_TIFF) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  param->count = count;
  return 1;
}

PF_EXTERN_C PF_API int DIB_WriteFileEx(HWND window, MemFile* file, int bitCount, int type,
                                       int unused, const BITMAPINFOHEADER* const* headers,
                                       const TiffWriteOptions* options,
                                       const TiffFileParamEx* param, const BYTE* const* bits,
                                       LPARAM reserved) try {
  HMODULE module = DIB_LoadLibrary(type);
  if (module == nullptr) {
    DIB_SetLastError(DIBERR_EXTERNAL);
    return -1;
  }
  TiffResolution dpi72{1, 72.0, 72.0};
  TiffWriteOptions work{};
  if (options != nullptr) work = *options;
  if (work.resolution == nullptr) work.resolution = &dpi72;
  TiffFileParamEx images{};
  if (param != nullptr) {
    images = *param;
  } else if (int r = DIB_InitFileParamEx(type, 0, &images); r < 1) {
    return r;
  }
  if (type != IMGTYPE_TIFF) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  auto write = reinterpret_cast<TiffWriteExProc>(GetProcAddress(module, "TIFF_WriteDIBEx"));
  if (write == nullptr) {
    DIB_SetLastError(DIBERR_EXTERNAL);
    return -1;
  }
  int result = write(window, file, bitCount, headers, &work, &images, bits, reserved);
  return result > 0 ? 1 : result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_SeparateFile(LPCSTR path, int type, LPCSTR destination, int value) try {
  if (destination == nullptr) return 0;
  int detected = DetectFile(path);
  if (detected <= 0) return detected;
  if (type == 0) type = detected;
  if (type != detected) return 0;
  HMODULE module = DIB_LoadLibrary(type);
  if (module == nullptr) return -1;
  if (formatrouter::EntryPrefix(type) == nullptr) return 0;
  auto split = Entry<SeparateFileProc>(module, type, "SeparateFile");
  if (split == nullptr) return -1;
  return WithWaitCursor([&] { return split(path, destination, value); });
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_CombineFile(int count, LPCSTR* paths, LPCSTR destination) try {
  if (count == 0) return 0;
  if (paths == nullptr) return -1;
  int type = DetectFile(paths[0]);
  if (type <= 0) return type;
  HMODULE module = DIB_LoadLibrary(type);
  if (module == nullptr) return -1;
  if (formatrouter::EntryPrefix(type) == nullptr) return 0;
  auto join = Entry<CombineFileProc>(module, type, "CombineFile");
  if (join == nullptr) return -1;
  int result = WithWaitCursor([&] { return join(count, paths, destination); });
  return result > 0 ? type : result;
}
PF_BOUNDARY(-1)
