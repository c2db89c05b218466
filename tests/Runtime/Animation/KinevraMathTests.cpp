#include <gtest/gtest.h>

#include "Runtime/Animation/Kinevra/KinevraMath.h"

TEST(KinevraMath, Placeholder) { EXPECT_EQ(kinevra::math::Nearest(2.5f), 2.0f); }
