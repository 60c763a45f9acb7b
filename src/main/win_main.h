// The show's entry point: settings, window, loading, main loop, teardown.
#pragma once

// Returns the process's exit status.
int WinMain();
