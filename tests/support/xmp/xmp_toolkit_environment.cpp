#include <gtest/gtest.h>

#include "platform/xmp/xmp_toolkit.h"

namespace {

// The toolkit runs for the whole test program, as it does for the application.
class XmpToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_FALSE(start_xmp_toolkit().has_value()); }
  void TearDown() override { stop_xmp_toolkit(); }
};

testing::Environment* const toolkit_environment =
    testing::AddGlobalTestEnvironment(new XmpToolkitEnvironment);

}  // namespace
