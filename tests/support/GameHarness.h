// Boots GameApp on the headless platform with a temporary data directory, and drives it: run
// for a time, run until a condition, tap nodes or layout positions, read the running scene.
#pragma once

#include "support/TestEnv.h"

#include "app/GameApp.h"
#include "app/SafeInsets.h"
#include "server/RankingServer.h"

#include "engine/Log.h"
#include "engine/Scene.h"
#include "enginehost/headless/HeadlessPlatform.h"

#include <functional>
#include <memory>

namespace testsupport {

class GameHarness {
public:
    struct Options {
        zen::Size frame{640, 1136};
        // Bottom, left, right, top, as the host reports them; empty for no cut-out.
        SafeInsets::Values insets;
        // A reference ranking service on a free port of 127.0.0.1, with its store in memory,
        // that the game's ranking interface is pointed at.
        bool rankingService = true;
        // The file search points at the build's generated sheets, font and sounds, as the
        // desktop edition's does.
        bool assets = true;
    };

    GameHarness() : GameHarness(Options{}) {}
    explicit GameHarness(const Options& options);
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    [[nodiscard]] bool launched() const { return m_launched; }
    [[nodiscard]] zen::HeadlessPlatform& platform() { return *m_platform; }
    [[nodiscard]] GameApp& app() { return *m_app; }
    [[nodiscard]] const zen::LogCapture& log() const { return *m_log; }
    [[nodiscard]] const TempDir& dataDir() const { return m_dataDir; }
    // The service of Options::rankingService, or null without one.
    [[nodiscard]] zsrv::RankingServer* rankingServer() { return m_rankingServer.get(); }

    void runFrames(int frames) { m_platform->stepFrames(frames); }
    void runSeconds(double seconds) { m_platform->stepSeconds(seconds); }
    // Steps frames until `done` holds or `maxSeconds` of game time have passed; true if it held.
    bool runUntil(const std::function<bool()>& done, double maxSeconds);

    // A tap in design units, delivered in the next frame (which this steps).
    void tap(zen::Vec2 design);
    // A tap at x and at distance d from the top of the 640-unit layout.
    void tapAt(float x, float d);
    // A tap at the centre of the node's world bounding box.
    void tapNode(const zen::Node* node);

    [[nodiscard]] zen::Scene* runningScene() const;
    // The running scene's first child of type T (scenes hold one root layer), or null.
    template <typename T> [[nodiscard]] T* runningLayer() const
    {
        zen::Scene* scene = runningScene();
        if (scene == nullptr) {
            return nullptr;
        }
        for (const auto& child : scene->getChildren()) {
            if (auto* t = dynamic_cast<T*>(child.get())) {
                return t;
            }
        }
        return nullptr;
    }

private:
    TempDir m_dataDir;
    std::unique_ptr<zsrv::RankingServer> m_rankingServer;
    std::string m_previousServiceUrl;
    std::unique_ptr<zen::LogCapture> m_log;
    std::unique_ptr<zen::HeadlessPlatform> m_platform;
    GameApp* m_app = nullptr;
    bool m_launched = false;
    bool m_assets = false;
    std::string m_previousWritable;
};

} // namespace testsupport
