#include "frame_host.h"

#include <vector>

#include "uikit.h"

namespace framehost {

void BindPlugIns(FrameDesign& d) {
  if (d.PlugInMenu_Initialize == nullptr) {
    HMODULE lib = LoadLibraryA("addonmenu");
    if (lib == nullptr) return;
    auto find = [lib](LPCSTR name) { return GetProcAddress(lib, name); };
    d.PlugInMenu_Initialize =
        reinterpret_cast<PlugInMenu_InitializeProc>(find("PlugInMenu_Initialize"));
    d.PlugInMenu_Release = reinterpret_cast<PlugInMenu_ReleaseProc>(find("PlugInMenu_Release"));
    d.PlugInMenu_AppendMenu =
        reinterpret_cast<PlugInMenu_AppendMenuProc>(find("PlugInMenu_AppendMenu"));
    d.PlugInMenu_LoadString =
        reinterpret_cast<PlugInMenu_LoadStringProc>(find("PlugInMenu_LoadString"));
    d.PlugInMenu_IsEnabled =
        reinterpret_cast<PlugInMenu_IsEnabledProc>(find("PlugInMenu_IsEnabled"));
    d.PlugInMenu_Execute = reinterpret_cast<PlugInMenu_ExecuteProc>(find("PlugInMenu_Execute"));
  }
  if (d.PlugInMenu_Initialize)
    d.PlugInMenu_Initialize(&d.plugInHost, d.hostKind, FRAME_PLUGIN_NUMBER, d.plugFolder,
                            FRAME_PLUGIN_FIRSTID);
}

void TellViewer(const FrameDesign& d) {
  HMODULE viewer = LoadLibraryA("picwindow");
  if (viewer == nullptr) return;
  using SetParams = int (*)(int, int, LPCSTR);
  auto set = reinterpret_cast<SetParams>(GetProcAddress(viewer, "kqImageView_SetSystemParameters"));
  if (set == nullptr) return;
  set(1, 0, d.sysFolder);
  set(2, 0, d.plugFolder);
}

int SetMenuPictures(HMENU menu, HIMAGELIST first, const int (*firstPairs)[2], size_t firstCount,
                    HIMAGELIST second, const int (*secondPairs)[2], size_t secondCount) {
  SIZE icon{16, 16};
  int cx = 16, cy = 16;
  if (first && ImageList_GetIconSize(first, &cx, &cy)) icon = {cx, cy};
  auto apply = [&](HIMAGELIST list, const int(*pairs)[2], size_t count) {
    std::vector<MenuOwnerDrawDesc> table(count);
    for (size_t i = 0; i < count; ++i) table[i] = {list, pairs[i][0], UINT(pairs[i][1]), nullptr};
    return kqSetMenuOwnerDraw(menu, int(count), table.data(), &icon);
  };
  apply(first, firstPairs, firstCount);
  return apply(second, secondPairs, secondCount);
}

}  // namespace framehost
