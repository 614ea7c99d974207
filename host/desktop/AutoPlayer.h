// The desktop's scripted player: plays the whole game as a person would, for demos, smoke tests
// and benchmarks. It types its name in the register scene, starts a game from the title, passes
// the tutorial, shoots each target by reading the column with a reaction time, goes through the
// result and opens the ranking; then it is done. It answers the host's panels too (closes ads
// once it may, declines personalised ads, stays when asked whether to quit). Every action is
// input through the same paths as a player's: taps at the centres of what it presses, text for
// the focused field.
#pragma once

#include "engine/Math.h"

#include <functional>
#include <string>

namespace zen {
class Node;
class Platform;
} // namespace zen
class ResultLayer;

namespace desktop {

class AutoPlayer {
public:
    struct Options {
        std::string name = "AUTO";
        double reaction = 0.12; // seconds between seeing a target and shooting it
        // How a tap at a design point reaches the game; by default it is queued for the next
        // frame. The window sends it through the platform's own events instead.
        std::function<void(zen::Vec2 design, int id)> tap;
        // Also visits what a round does not need: the sound panel and the maker's panel from the
        // title, and during the game the pause panel and the question whether to quit (for
        // screenshots of every screen).
        bool tour = false;
    };

    AutoPlayer(Options options, zen::Platform& platform);
    ~AutoPlayer();
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;

    // Plays from the next frame on.
    void start();
    // Runs once when the player has seen the ranking (the desktop quits there).
    std::function<void()> onFinished;
    // Runs once a phase, when the screen has settled and the player is about to act on it (the
    // desktop takes its screenshots there).
    std::function<void(const std::string& phase)> onSettled;

    // One frame of play.
    void step(float dt);

    // What it is doing, for its log lines and for tests.
    [[nodiscard]] const std::string& phase() const { return m_phase; }
    [[nodiscard]] int gamesPlayed() const { return m_games; }

private:
    // True once the situation (`where`, `what`) has held for `hold` seconds (the reaction time by
    // default), and again after each further second, in case a tap went astray; a new situation
    // starts the wait again.
    bool ready(const void* where, int what, float dt, double hold = -1);
    void setPhase(const std::string& phase);
    void settled();
    void tap(zen::Vec2 design, int id = 0);
    void tapNode(const zen::Node* node);
    bool playGame(float dt);
    void playResult(ResultLayer& result, float dt);
    // One step of the title's tour; false once it is over.
    bool tourTitle(zen::Node& title, float dt);
    void finish();

    Options m_options;
    zen::Platform& m_platform;
    bool m_started = false;
    bool m_finished = false;
    std::string m_phase;
    std::string m_settledPhase;
    const void* m_where = nullptr;
    int m_what = -1;
    double m_held = 0;
    double m_shotWait = 0;
    int m_games = 0;
    int m_shots = 0;
    int m_tourStage = 0;
    bool m_tourPanelSeen = false;
    bool m_paused = false;
    // The tour's question whether to quit: not yet asked, asked, seen, answered.
    enum class Asking { No, Asked, Shown, Done };
    Asking m_asking = Asking::No;
    double m_rankingShown = 0;
};

} // namespace desktop
