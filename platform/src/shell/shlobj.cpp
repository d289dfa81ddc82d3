// Identifiers of the shell-extension interfaces (shlobj.h).
#include <windows.h>

PF_EXTERN_C PF_API const IID IID_IShellExtInit = {
    0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_IContextMenu = {
    0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
