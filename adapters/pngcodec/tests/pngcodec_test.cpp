/*
 * Registers one GoogleTest case with an empty body, beside the codec's header.
 */
#include <gtest/gtest.h>
#include "pngcodec.h"
TEST(PngRead, Placeholder) {}
