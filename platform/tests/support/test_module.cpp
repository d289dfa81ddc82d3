// A module for the module-loading tests: exports a few functions, counts its attaches,
// keeps the HINSTANCE its DllMain receives and declares a string table and binary resources.
#include "windows.h"

static int g_attached = 0;
__attribute__((constructor)) static void Attach() { ++g_attached; }

static HINSTANCE g_instance = nullptr;
static char g_attachText[64];
static char g_attachPath[MAX_PATH];

static BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = hinst;
    // A library may read its own resources and file name while it attaches.
    LoadStringA(hinst, 1, g_attachText, sizeof g_attachText);
    GetModuleFileNameA(hinst, g_attachPath, sizeof g_attachPath);
    // A test asks a copy of this module to refuse its attach.
    return GetEnvironmentVariableA("PFTESTMODULE_REFUSE", nullptr, 0) == 0;
  }
  if (reason == DLL_PROCESS_DETACH) SetEnvironmentVariableA("PFTESTMODULE_DETACHED", "1");
  return TRUE;
}
PF_DLLMAIN(DllMain)

extern "C" PF_API int PfTestModuleAttachCount() { return g_attached; }
extern "C" PF_API int PfTestModuleAdd(int a, int b) { return a + b; }
extern "C" PF_API HINSTANCE PfTestModuleInstance() { return g_instance; }
extern "C" PF_API const char* PfTestModuleAttachText() { return g_attachText; }
extern "C" PF_API const char* PfTestModuleAttachPath() { return g_attachPath; }

static const PF_STRING_ENTRY kStrings[] = {
    {1, "Test module"},
    {104, "個のｱｲﾃﾑが検索されました"},
    {0x10005, "high bits are not part of the id"},
    {300, ""},
};
PF_STRING_TABLE(kStrings);

static const unsigned char kBytes[] = {1, 2, 3, 4, 5};
static const char kDesign[] = "design";
static const PF_RESOURCE_ENTRY kResources[] = {
    {RT_RCDATA, MAKEINTRESOURCE(7), kBytes, sizeof kBytes},
    {RT_RCDATA, "OVERVIEWDESIGN", kDesign, sizeof kDesign - 1},
    {RT_RCDATA, "alpha", kBytes + 4, 1},
    {RT_RCDATA, MAKEINTRESOURCE(3), kBytes, 2},
    {"PNG", "Logo", kBytes, 3},
};
PF_RESOURCE_TABLE(kResources);
