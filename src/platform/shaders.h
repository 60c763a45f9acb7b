// The show's shader programs: a fragment and a vertex program compiled from
// "data/shader.cg" and loaded into the GL during loading. Nothing draws with
// them; the step proves the source compiles. Any shader error ends the process.
#pragma once

#include "platform/cg.h"

// The context of the whole run (null before SetUpShaders); the error report
// asks it for the listing.
CGcontext ShaderContext();

// Needs the window's GL context to be current. Ends the process (status 1)
// with a "CG-Error" box when the source cannot be read, compiled or loaded.
void SetUpShaders();

// The error callback: shows the error text and the compiler's listing in a
// "CG-Error" box and ends the process with status 1. Does not return.
[[noreturn]] void OnShaderError();
