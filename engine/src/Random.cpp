#include "engine/Random.h"

namespace zen {

std::mt19937& randomEngine()
{
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

void reseedRandom(uint32_t seed) { randomEngine().seed(seed); }

int randomInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(randomEngine()); }

float randomFloat01() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(randomEngine()); }

} // namespace zen
