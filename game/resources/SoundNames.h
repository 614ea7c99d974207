// The sound files the screens play and preload, named once so that every screen asks the audio
// helper for the same path.
#pragma once

namespace sounds {

inline constexpr const char* kHit = "Sound/hit.wav";
inline constexpr const char* kMiss = "Sound/miss.wav";
inline constexpr const char* kClear = "Sound/clear.mp3";
inline constexpr const char* kKachi = "Sound/kachi.mp3";
inline constexpr const char* kGo = "Sound/go.mp3";
inline constexpr const char* kUpdateScore = "Sound/update_score.mp3";
inline constexpr const char* kUpdateScore2 = "Sound/update_score_2.mp3";

inline constexpr const char* kPlayMusic = "Sound/bgm.wav";
inline constexpr const char* kTitleMusic = "Sound/title_bgm.mp3";
inline constexpr const char* kDevelopMusic = "Sound/bgm_develop.mp3";

} // namespace sounds
