// The shared random engine: one 32-bit Mersenne Twister for the whole process.
#pragma once

#include <cstdint>
#include <random>

namespace zen {

// Seeded once from the random device on first use. Main thread only.
[[nodiscard]] std::mt19937& randomEngine();

// Makes later draws repeatable (tests, the scripted player).
void reseedRandom(uint32_t seed);

// Uniform integer in [lo, hi] (lo when hi <= lo); a seed gives the same draws on every machine.
[[nodiscard]] int randomInt(int lo, int hi);

// Uniform float in [0, 1).
[[nodiscard]] float randomFloat01();

} // namespace zen
