#include <gtest/gtest.h>
TEST(Gallery, Builds) {}
