#include "main/scene_schedule.h"

#include "main/demo_resources.h"

void DrawScene(std::uint32_t clock, DemoResources& resources) {
    // The scenes join here; until then frames after the fade stay black.
    (void)clock;
    (void)resources;
}
