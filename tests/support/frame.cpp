#include "support/frame.h"

#include <gtest/gtest.h>

#include "main/demo_resources.h"
#include "main/main_loop.h"

namespace testsupport {

void StartFrame() {
    // Clock 0 lies in the opening fade, which uses no resource.
    DemoResources none;
    EXPECT_EQ(DrawFrame(0, none), FrameOutcome::Drawn);
}

}  // namespace testsupport
