#include <gtest/gtest.h>

#include "platform/COSInfo.h"

namespace calyra {
namespace {

TEST(LinuxOSInfo, LinuxIsNoServerEditionAndNamesTheKernel) {
  COSInfo info;
  EXPECT_EQ(info.kind(), COSInfo::kUnknown);
  EXPECT_EQ(info.description().rfind("Linux ", 0), 0u) << info.description();
}

}  // namespace
}  // namespace calyra
