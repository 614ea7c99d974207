// A clean stage for each test: a view of the given frame and design size, a headless platform
// stepping frames of 1/60 s, and everything put back afterwards.
#pragma once

#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "enginehost/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

namespace testsupport {

class StageFixture : public ::testing::Test {
protected:
    void SetUp() override { resetStage({320, 568}, {320, 568}); }
    void TearDown() override { zen::Stage::instance().reset(); }

    void resetStage(zen::Size frame, zen::Size design)
    {
        zen::Stage& stage = zen::Stage::instance();
        stage.reset();
        m_platform = std::make_unique<zen::HeadlessPlatform>(frame);
        auto view = zen::View::create("test", frame);
        view->setDesignResolution(design.width, design.height, zen::ResolutionPolicy::ShowAll);
        stage.setView(view);
        stage.setPlatform(m_platform.get());
        stage.setRenderer(&m_platform->getNullRenderer());
    }

    // Runs `scene` and steps the frame that makes it the running scene.
    zen::Ptr<zen::Scene> runScene(zen::Ptr<zen::Scene> scene = nullptr)
    {
        if (!scene) {
            scene = zen::Scene::create();
        }
        zen::Stage::instance().runScene(scene);
        step();
        return scene;
    }

    void step(int frames = 1) { m_platform->stepFrames(frames); }
    zen::HeadlessPlatform& platform() { return *m_platform; }

    std::unique_ptr<zen::HeadlessPlatform> m_platform;
};

} // namespace testsupport
