// HipBuffer: layout, validity bits, deciphering and the parser's bounds.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pixhide.h"
#include "uikit.h"

namespace {

TEST(HipBuffer, FiveBytesPlainIs31Bytes) {
  const BYTE payload[5] = {1, 2, 3, 4, 5};
  DWORD size = 0;
  BYTE* buffer = nullptr;
  ASSERT_EQ(1, kqImgCreateHipBuffer(0, 0, 5, payload, 0, 0, nullptr, 0, nullptr, &size, &buffer));
  EXPECT_EQ(31u, size);
  kqFree(buffer);
}

}  // namespace
