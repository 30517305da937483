// Tests of the operating-system kind and description on Linux.
#include <gtest/gtest.h>

#include "platform/COSInfo.h"

namespace calyra {
namespace {

TEST(LinuxOSInfo, LinuxIsNoServerEditionAndNamesTheKernel) {
  COSInfo info;
  EXPECT_EQ(info.kind(), COSInfo::kUnknown);
  EXPECT_EQ(info.Description().rfind("Linux ", 0), 0u) << info.Description();
}

}  // namespace
}  // namespace calyra
