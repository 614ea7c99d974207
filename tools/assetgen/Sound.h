// Synthesized effects and tunes, written as 16-bit mono WAV; MP3 through the lame encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 22050;

// The samples of a sound kind ("hit", "tune_play", ...); empty for an unknown kind.
[[nodiscard]] std::vector<int16_t> synthesize(const std::string& kind);

[[nodiscard]] bool writeWav(const std::string& path, const std::vector<int16_t>& samples);

// Writes `samples` to `path` in the format its extension names (.wav or .mp3).
[[nodiscard]] bool writeSound(const std::string& path, const std::vector<int16_t>& samples,
                              std::string& error);

} // namespace assetgen
