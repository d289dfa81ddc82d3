// The process-wide progress range.
#include <gtest/gtest.h>

#include "formatrouter.h"

namespace progress_range_test {  // one unity batch may hold several test files

TEST(ProgressRange, StartsAtFiftyAndSetReturnsThePreviousValue) {
  EXPECT_EQ(DIB_GetProgressRange(), 50);
  EXPECT_EQ(DIB_SetProgressRange(20), 50);
  EXPECT_EQ(DIB_GetProgressRange(), 20);
  EXPECT_EQ(DIB_SetProgressRange(-3), 20);
  EXPECT_EQ(DIB_GetProgressRange(), -3);
  // Zero stands for the default.
  EXPECT_EQ(DIB_SetProgressRange(0), -3);
  EXPECT_EQ(DIB_GetProgressRange(), 50);
  EXPECT_EQ(DIB_SetProgressRange(32767), 50);
  EXPECT_EQ(DIB_SetProgressRange(50), 32767);
}

}  // namespace progress_range_test
