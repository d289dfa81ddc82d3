// links: picwindow thumbgrid albumwindow picdialogs viewerextras
// The public headers of the viewer, the overview control, the frames, the picture dialogs and
// the viewer plug-in in one source: each command set keeps names of its own, so no macro is
// defined twice (this file is compiled with -Werror: a redefinition warning fails the build).
#include <gtest/gtest.h>

#include "albumwindow.h"
#include "picdialogs.h"
#include "picwindow.h"
#include "thumbgrid.h"
#include "thumbgrid_commands.h"
#include "viewerextras.h"

namespace command_names_test {

// The view's and the overview's commands of the same meaning, side by side with their numbers.
TEST(CommandNames, BothSetsKeepTheirNumbersInOneSource) {
  EXPECT_EQ(IVCMD_SELECTALL, 21);
  EXPECT_EQ(IVCMD_PRINT, 32);
  EXPECT_EQ(IVCMD_PROPERTIES, 19);
  EXPECT_EQ(IVCMD_CLOSEALL, 5);
  EXPECT_EQ(IDM_SELECTALL, 1050);
  EXPECT_EQ(IDM_PRINT, 1040);
  EXPECT_EQ(IDM_PROPERTIES, 1051);
  EXPECT_EQ(FRAMECMD_CLOSEALL, 15);
}

}  // namespace command_names_test
