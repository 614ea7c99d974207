#include "engine/Random.h"

namespace zen {

std::mt19937& randomEngine()
{
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

void reseedRandom(uint32_t seed) { randomEngine().seed(seed); }

// The standard distributions may differ between standard libraries; this one is spelled out, so
// that a seed gives the same draws on every machine: reject the top of the 32-bit range that
// would favour low values, then take the remainder.
int randomInt(int lo, int hi)
{
    if (hi <= lo) {
        return lo;
    }
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t draw = 0;
    do {
        draw = randomEngine()();
    } while (draw >= limit);
    return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(draw % span));
}

float randomFloat01() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(randomEngine()); }

} // namespace zen
