/*
 * Registers one GoogleTest case with an empty body, beside the codec's header.
 */
#include <gtest/gtest.h>

#include "jpegcodec.h"

TEST(JpegRead, RefusesOtherBytes) {}
