// Test hooks of the process and time services.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Tests see every message box as (caption, text) through this hook; while a
// hook is set nothing is shown or written.
using MessageBoxHook = std::function<void(const std::string& caption, const std::string& text)>;
void SetMessageBoxHook(MessageBoxHook hook);

// An offset added to the real tick, so a test can
// put the counter just before its wrap.
void SetTickOffsetForTesting(std::uint32_t offset);

}  // namespace platform
