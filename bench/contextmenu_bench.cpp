// links: shellmenucore
// The context-menu extension as the shell meets it: QueryContextMenu on a picture after the
// first call (which loads the codecs), each time into a new menu.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <windows.h>

#include "shellmenu.h"

namespace {

// A 64x48 24-bit BMP in the temporary folder: its suite path.
std::string WritePicture() {
  // Rows in a BMP are padded to a multiple of four bytes. 64 * 3 = 192 already is one, so no
  // padding is written; another width could need the stride rounded up.
  constexpr int kWidth = 64, kHeight = 48, kStride = kWidth * 3;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  file.bfType = 0x4D42;
  // The pixels follow the two headers directly: 14 + 40 = 54 bytes, and 192 * 48 = 9216 bytes of
  // pixels make the file 9270 bytes long.
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + kStride * kHeight;
  info.biSize = sizeof info;
  info.biWidth = kWidth;
  info.biHeight = kHeight;
  info.biPlanes = 1;
  info.biBitCount = 24;
  const std::vector<BYTE> pixels(kStride * kHeight, 0x80);
  const std::string path = "/tmp/contextmenu_bench_" + std::to_string(getpid()) + ".bmp";
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return "";
  fwrite(&file, sizeof file, 1, f);
  fwrite(&info, sizeof info, 1, f);
  fwrite(pixels.data(), 1, pixels.size(), f);
  fclose(f);
  char suite[MAX_PATH];
  // The result is copied into the returned string, so the local buffer may go. An empty string
  // reports failure, and the caller tests for it.
  return PfFromLinuxPath(path.c_str(), suite, sizeof suite) > 0 ? suite : "";
}

void BM_QueryContextMenu(benchmark::State& state) {
  const CLSID clsid = {
      0x58D3F1B6, 0x0A2E, 0x4C97, {0xA4, 0x1D, 0x92, 0xE7, 0xB6, 0xC3, 0xF8, 0x05}};
  const std::string picture = WritePicture();
  HMODULE module = LoadLibraryA("hideshell");
  auto get = module != nullptr
                 ? reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"))
                 : nullptr;
  IClassFactory* factory = nullptr;
  IShellExtInit* init = nullptr;
  IContextMenu* menu = nullptr;
  // The order matters: each test uses the pointer that the one before it filled, and the first
  // failure stops the chain with the later pointers still null.
  if (picture.empty() || get == nullptr ||
      FAILED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(
          factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init))) ||
      FAILED(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)))) {
    state.SkipWithError("the extension cannot be made");
  } else {
    IDataObject* files = ShellMenuFileList({picture});
    init->Initialize(nullptr, files, nullptr);
    files->Release();
    // Each call gets its own menu, so entries do not pile up from one call to the next. Making and
    // destroying the menu is therefore part of the time measured.
    auto query = [&] {
      HMENU popup = CreatePopupMenu();
      const HRESULT answer = menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL);
      DestroyMenu(popup);
      return answer;
    };
    // On success the code part of the answer is the highest command offset used plus one, so 3
    // stands for offsets 0 to 2. This untimed call also takes the loading cost; after an error the
    // timed loop runs no iterations.
    if (query() != MAKE_HRESULT(SEVERITY_SUCCESS, 0, 3)) state.SkipWithError("no entries");
    for (auto _ : state) benchmark::DoNotOptimize(query());
  }
  // The interfaces go before the library, since their Release code lives in it. The null tests
  // cover a setup that stopped halfway.
  if (menu != nullptr) menu->Release();
  if (init != nullptr) init->Release();
  if (factory != nullptr) factory->Release();
  if (module != nullptr) FreeLibrary(module);
  // The path is built again because the picture string holds the suite path, while unlink needs
  // the Linux one.
  unlink(("/tmp/contextmenu_bench_" + std::to_string(getpid()) + ".bmp").c_str());
}
BENCHMARK(BM_QueryContextMenu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
