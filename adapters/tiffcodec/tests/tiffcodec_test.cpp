/*
 * Registers one GoogleTest case with an empty body, beside the codec's header.
 */
#include <gtest/gtest.h>
#include "tiffcodec.h"
TEST(TiffRead, Placeholder) {}
