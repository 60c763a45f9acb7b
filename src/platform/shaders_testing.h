// Test hooks of the shader set-up.
#pragma once

// Destroys the run's shader context, as if SetUpShaders had never run.
void DestroyShaderContextForTesting();
