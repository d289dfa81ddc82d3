// hideshell: the shell context-menu extension of the watermark container. Its one class,
// WatermarkMenuExtension, adds "透かしの抽出(ｶｸﾚﾝﾎﾞ)..." between two separators to the menu of a
// picture file of a writable image type and runs the extract dialog on it. The library does
// not register itself: `shellmenu --register` (or `./build.sh install`) writes its keys.
#pragma once

#include <windows.h>

#include "platform/shlobj.h"

PF_BEGIN_DECLS
// {58D3F1B6-0A2E-4C97-A41D-92E7B6C3F805}
extern const CLSID CLSID_WatermarkMenuExtension;
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT DllCanUnloadNow(void);
PF_END_DECLS
