#include "VeltrimTest.h"
#include "common/Paths.h"

TEST(LongPath, Basic) {
  EXPECT_EQ(LongPath("C:/a//b"), "\\\\?\\C:\\a\\b");
}
