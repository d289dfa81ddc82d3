// The platform layer's umbrella header: the suite's sources include this one header, as
// they did on the original platform. Each area has its own header under platform/.
#pragma once

#include "platform/types.h"
#include "platform/layer.h"
#include "platform/handles.h"

#if __has_include("platform/memory.h")
#include "platform/memory.h"
#endif
#if __has_include("platform/codepage.h")
#include "platform/codepage.h"
#endif
#if __has_include("platform/files.h")
#include "platform/files.h"
#endif
#if __has_include("platform/profile.h")
#include "platform/profile.h"
#endif
#if __has_include("platform/registry.h")
#include "platform/registry.h"
#endif
#if __has_include("platform/sync.h")
#include "platform/sync.h"
#endif
#if __has_include("platform/modules.h")
#include "platform/modules.h"
#endif
#if __has_include("platform/process.h")
#include "platform/process.h"
#endif
#if __has_include("platform/environment.h")
#include "platform/environment.h"
#endif
#if __has_include("platform/resources.h")
#include "platform/resources.h"
#endif
#if __has_include("platform/window.h")
#include "platform/window.h"
#endif
#if __has_include("platform/message.h")
#include "platform/message.h"
#endif
#if __has_include("platform/gdi.h")
#include "platform/gdi.h"
#endif
#if __has_include("platform/menus.h")
#include "platform/menus.h"
#endif
#if __has_include("platform/dialogs.h")
#include "platform/dialogs.h"
#endif
#if __has_include("platform/controls.h")
#include "platform/controls.h"
#endif
#if __has_include("platform/automation.h")
#include "platform/automation.h"
#endif
#if __has_include("platform/sysparams.h")
#include "platform/sysparams.h"
#endif
#if __has_include("platform/com.h")
#include "platform/com.h"
#endif
#if __has_include("platform/shell.h")
#include "platform/shell.h"
#endif
#if __has_include("platform/vfw.h")
#include "platform/vfw.h"
#endif
#if __has_include("platform/clipboard.h")
#include "platform/clipboard.h"
#endif
#if __has_include("platform/ole.h")
#include "platform/ole.h"
#endif
#if __has_include("platform/mci.h")
#include "platform/mci.h"
#endif
#if __has_include("platform/print.h")
#include "platform/print.h"
#endif
#if __has_include("platform/help.h")
#include "platform/help.h"
#endif
#if __has_include("platform/shellapi.h")
#include "platform/shellapi.h"
#endif
#if __has_include("platform/oleauto.h")
#include "platform/oleauto.h"
#endif
#if __has_include("platform/shlobj.h")
#include "platform/shlobj.h"
#endif
