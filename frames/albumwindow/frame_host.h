// The parts of a first frame's set-up that every program hosting the overview control in a
// frame does the same way (the album frames and the folder gallery): the plug-in host, the
// viewer's folders and the menu's pictures.
#pragma once

#include <windows.h>

#include <cstddef>

#include "albumwindow.h"

namespace framehost {

// Looks addonmenu's functions up once per process into the design; every call sets the host
// up again (the last frame of the process released it).
void BindPlugIns(FrameDesign& d);

// Gives the viewer library the design's system and plug-in folders.
void TellViewer(const FrameDesign& d);

// Puts the pictures of two image lists on the menu's commands: pairs of picture index and
// command id, the first list's, then the second's. The second call's answer.
int SetMenuPictures(HMENU menu, HIMAGELIST first, const int (*firstPairs)[2], size_t firstCount,
                    HIMAGELIST second, const int (*secondPairs)[2], size_t secondCount);

}  // namespace framehost
