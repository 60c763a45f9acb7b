// Test hooks of the star field: its random sequence and step time.
#pragma once

#include <cstdint>

std::uint32_t GetRandomState();
void SetRandomState(std::uint32_t state);
std::uint32_t LastStepTime();
void SetLastStepTime(std::uint32_t time);
