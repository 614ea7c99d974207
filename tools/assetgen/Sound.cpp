/*
 * Builds sound effects and tunes from simple waveforms and writes them as WAV or MP3. synthesize
 * picks a recipe by kind, which adds tones and noise into a Mix, a float buffer of fixed length;
 * pcm then turns the finished sum into 16-bit samples. Since notes are added, they may overlap and
 * come in any order, but pcm has to come last because it scales by the peak of the whole mix.
 * writeSound takes the samples and goes by the file extension, passing MP3 output through a
 * temporary WAV and the lame encoder.
 */
#include "Sound.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

namespace assetgen {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Equal temperament: note 69 is 440 Hz and 12 steps double it, so 81 gives 880 and 57 gives 220.
float noteHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

struct Mix {
    std::vector<float> buf;

    // The length is settled here; whatever a tone or noise would add past the end is cut off.
    explicit Mix(float seconds) : buf(static_cast<size_t>(seconds * kSampleRate), 0.0f) {}

    // A tone from `start` for `len` seconds; the frequency glides from f0 to f1. Shapes: 0 sine,
    // 1 square, 2 triangle, 3 saw. Attack 5 ms, exponential decay with `decay` per second.
    void tone(float start, float len, float f0, float f1, int shape, float amp, float decay)
    {
        const auto s0 = static_cast<size_t>(start * kSampleRate);
        const auto n = static_cast<size_t>(len * kSampleRate);
        float phase = 0.0f;
        for (size_t i = 0; i < n && s0 + i < buf.size(); ++i) {
            const float t = static_cast<float>(i) / kSampleRate;
            const float f = f0 + (f1 - f0) * (t / len);
            // The phase is summed step by step, in cycles, so a gliding frequency bends the wave
            // without jumps. Keeping it within 0 to 1 lets the shapes below read it as a position
            // in the cycle.
            phase += f / kSampleRate;
            phase -= std::floor(phase);
            float v = 0.0f;
            switch (shape) {
            case 0: v = std::sin(kTwoPi * phase); break;
            case 1: v = phase < 0.5f ? 0.6f : -0.6f; break;
            case 2: v = 4.0f * std::abs(phase - 0.5f) - 1.0f; break;
            default: v = (2.0f * phase - 1.0f) * 0.7f; break;
            }
            const float attack = std::min(1.0f, t / 0.005f);
            // A 10 ms fade to zero at the end, matching the attack at the start; a wave cut off
            // mid-swing would click.
            const float release = std::min(1.0f, (len - t) / 0.01f);
            buf[s0 + i] += v * amp * attack * release * std::exp(-decay * t);
        }
    }

    // Has no attack ramp, so it starts at full strength. A fixed seed repeats the same noise on
    // each run of a build.
    void noise(float start, float len, float amp, float decay, uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        const auto s0 = static_cast<size_t>(start * kSampleRate);
        const auto n = static_cast<size_t>(len * kSampleRate);
        for (size_t i = 0; i < n && s0 + i < buf.size(); ++i) {
            const float t = static_cast<float>(i) / kSampleRate;
            buf[s0 + i] += d(rng) * amp * std::exp(-decay * t);
        }
    }

    [[nodiscard]] std::vector<int16_t> pcm() const
    {
        float peak = 0.0f;
        for (float v : buf) {
            peak = std::max(peak, std::abs(v));
        }
        // Only ever turns the mix down: a peak of 1.8 gives gain 0.5, while a quiet sound keeps
        // its level.
        const float gain = peak > 0.9f ? 0.9f / peak : 1.0f;
        std::vector<int16_t> out(buf.size());
        for (size_t i = 0; i < buf.size(); ++i) {
            out[i] = static_cast<int16_t>(std::lround(std::clamp(buf[i] * gain, -1.0f, 1.0f) * 32767));
        }
        return out;
    }
};

// A loopable tune: bars of a melody over a bass line, `bpm` beats a minute, four beats a bar.
// Every note ends inside its bar, so the last sample runs straight into the first.
std::vector<int16_t> tune(int bpm, const std::vector<int>& melody, const std::vector<int>& bass,
                          int leadShape, bool drums)
{
    // At 150 bpm a beat lasts 0.4 s and a melody step 0.2 s, so 64 steps make 12.8 s. The melody
    // alone sets the length of the tune.
    const float beat = 60.0f / bpm;
    const float step = beat / 2; // melody in eighth notes
    const float total = step * static_cast<float>(melody.size());
    Mix m(total);
    for (size_t i = 0; i < melody.size(); ++i) {
        // 0 stands for a rest; it still takes up its step.
        if (melody[i] > 0) {
            m.tone(i * step, step * 0.9f, noteHz(melody[i]), noteHz(melody[i]), leadShape, 0.28f, 3.0f);
        }
    }
    // One bass note a beat, so the list needs half as many entries as the melody; a shorter one
    // leaves the end without bass.
    for (size_t i = 0; i < bass.size(); ++i) {
        m.tone(i * beat, beat * 0.85f, noteHz(bass[i]), noteHz(bass[i]), 2, 0.35f, 1.5f);
    }
    if (drums) {
        // The added half rounds to the nearest beat, because the division may land just under a
        // whole number and lose the last one.
        for (int b = 0; b < static_cast<int>(total / beat + 0.5f); ++b) {
            // A falling thump on even beats; odd beats get amplitude 0 and stay silent. The noise
            // follows half a beat later on each beat, with a new seed each time.
            m.tone(b * beat, 0.12f, 140.0f, 45.0f, 0, b % 2 == 0 ? 0.6f : 0.0f, 20.0f);
            m.noise(b * beat + beat / 2, 0.05f, 0.12f, 60.0f, 7u + b);
        }
    }
    return m.pcm();
}

// Alternates each root with the note 7 semitones above, a fifth: root 45 over 4 beats gives 45,
// 52, 45, 52.
std::vector<int> repeatBass(const std::vector<int>& roots, int beatsPerRoot)
{
    std::vector<int> out;
    for (int r : roots) {
        for (int i = 0; i < beatsPerRoot; ++i) {
            out.push_back(i % 2 == 0 ? r : r + 7);
        }
    }
    return out;
}

// Lowest byte first, as WAV requires, whatever the byte order of the host: 16 is written as 10 00
// 00 00 in hex.
void put32(std::ofstream& out, uint32_t v)
{
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out.write(b, 4);
}

void put16(std::ofstream& out, uint16_t v)
{
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

} // namespace

std::vector<int16_t> synthesize(const std::string& kind)
{
    if (kind == "hit") {
        Mix m(0.09f);
        m.tone(0, 0.08f, 1400, 900, 1, 0.5f, 30);
        return m.pcm();
    }
    if (kind == "miss") {
        Mix m(0.45f);
        m.tone(0, 0.42f, 420, 110, 3, 0.6f, 4);
        m.noise(0, 0.2f, 0.15f, 12, 3);
        return m.pcm();
    }
    if (kind == "go") {
        Mix m(0.42f);
        m.tone(0, 0.12f, 880, 880, 1, 0.4f, 4);
        // Starts just as the first tone ends and stops at 0.40 s, inside the 0.42 s buffer. Longer
        // notes need a longer Mix.
        m.tone(0.12f, 0.28f, 1320, 1320, 1, 0.45f, 5);
        return m.pcm();
    }
    if (kind == "kachi") {
        Mix m(0.12f);
        m.noise(0, 0.03f, 0.6f, 120, 11);
        m.tone(0, 0.06f, 2200, 1800, 0, 0.5f, 60);
        m.tone(0.045f, 0.06f, 1600, 1400, 0, 0.4f, 60);
        return m.pcm();
    }
    if (kind == "clear") {
        Mix m(0.9f);
        const int notes[] = {72, 76, 79, 84};
        for (int i = 0; i < 4; ++i) {
            // Notes start 0.11 s apart but last 0.12 s, so each fade-out overlaps the next attack.
            // The last one rings until 0.83 s of the 0.9 s.
            m.tone(i * 0.11f, i == 3 ? 0.5f : 0.12f, noteHz(notes[i]), noteHz(notes[i]), 1, 0.35f, 3);
        }
        return m.pcm();
    }
    if (kind == "fanfare" || kind == "fanfare2") {
        // The second variant is the same phrase raised by 5 semitones.
        const int shift = kind == "fanfare" ? 0 : 5;
        Mix m(1.4f);
        const int notes[] = {67, 72, 76, 79, 76, 79, 84};
        const float lens[] = {0.1f, 0.1f, 0.1f, 0.2f, 0.1f, 0.1f, 0.6f};
        float t = 0;
        for (int i = 0; i < 7; ++i) {
            m.tone(t, lens[i], noteHz(notes[i] + shift), noteHz(notes[i] + shift), 1, 0.3f, 1.5f);
            m.tone(t, lens[i], noteHz(notes[i] + shift - 12), noteHz(notes[i] + shift - 12), 2, 0.2f, 1.5f);
            // Each note begins where the previous one ended; the lengths add up to 1.3 s of the
            // 1.4 s buffer.
            t += lens[i];
        }
        return m.pcm();
    }
    if (kind == "tune_play") {
        // Driving minor tune for play, 150 bpm, 8 bars.
        const std::vector<int> melody = {
            69, 0, 72, 69, 76, 0, 74, 72, 69, 0, 72, 74, 72, 0, 67, 0,
            65, 0, 69, 65, 72, 0, 71, 69, 67, 0, 71, 72, 74, 0, 71, 0,
            69, 0, 72, 69, 76, 0, 74, 72, 77, 76, 74, 72, 74, 0, 76, 0,
            72, 0, 71, 69, 71, 0, 68, 0, 69, 0, 0, 0, 64, 0, 68, 0};
        // 64 eighth notes are 32 beats, matched by 8 roots of 4 beats. Changing one list means
        // changing the other.
        return tune(150, melody, repeatBass({45, 41, 43, 40, 45, 41, 43, 40}, 4), 1, true);
    }
    if (kind == "tune_title") {
        // Bright major tune for the title, 120 bpm, 8 bars.
        const std::vector<int> melody = {
            72, 0, 76, 79, 81, 79, 76, 0, 74, 0, 77, 81, 79, 0, 77, 76,
            72, 0, 76, 79, 84, 0, 83, 81, 79, 0, 77, 74, 76, 0, 0, 0,
            77, 0, 81, 84, 83, 81, 79, 0, 76, 0, 79, 84, 81, 0, 79, 77,
            76, 0, 74, 72, 74, 0, 79, 0, 72, 0, 0, 0, 67, 0, 71, 0};
        return tune(120, melody, repeatBass({48, 53, 48, 43, 53, 48, 50, 43}, 4), 2, false);
    }
    if (kind == "tune_develop") {
        // Calm tune for the maker's panel, 96 bpm, 4 bars.
        const std::vector<int> melody = {
            67, 0, 71, 0, 74, 0, 71, 0, 69, 0, 72, 0, 76, 0, 72, 0,
            67, 0, 71, 74, 79, 0, 78, 76, 74, 0, 72, 0, 71, 0, 69, 0};
        // Here 32 eighth notes make 16 beats, hence 4 roots; at 96 bpm the loop lasts 10 s.
        return tune(96, melody, repeatBass({43, 45, 43, 50}, 4), 0, false);
    }
    // An unknown kind yields no samples, which a caller can tell by the empty result.
    return {};
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        return false;
    }
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // Counts everything after this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header, plus the samples.
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kSampleRate);
    // Bytes per second, followed by bytes per sample frame and bits per sample. All three follow
    // from 16-bit mono and must change together with it.
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (int16_t s : samples) {
        put16(out, static_cast<uint16_t>(s));
    }
    return static_cast<bool>(out);
}

bool writeSound(const std::string& path, const std::vector<int16_t>& samples, std::string& error)
{
    const std::filesystem::path p(path);
    // The comparison is case-sensitive, so ".WAV" or ".MP3" ends in the "no encoder" error.
    if (p.extension() == ".wav") {
        if (!writeWav(path, samples)) {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }
    if (p.extension() != ".mp3") {
        error = "no encoder for " + path;
        return false;
    }
    const std::string wav = path + ".tmp.wav";
    if (!writeWav(wav, samples)) {
        error = "cannot write " + wav;
        return false;
    }
    // lame is run directly, never through a shell.
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("lame", "lame", "--quiet", "-b", "96", wav.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only when lame could not be started. _exit leaves without flushing the stream
        // buffers copied from the parent, and 127 is the code the parent looks for below.
        _exit(127);
    }
    int status = 0;
    // If fork failed, waitpid is skipped and status stays 0. Waiting has to finish before the
    // temporary WAV is removed, since lame reads it.
    const bool ran = pid > 0 && waitpid(pid, &status, 0) == pid;
    std::filesystem::remove(wav);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "lame failed for " + path + (WIFEXITED(status) && WEXITSTATUS(status) == 127 ? " (lame not installed)" : "");
        return false;
    }
    return true;
}

} // namespace assetgen
