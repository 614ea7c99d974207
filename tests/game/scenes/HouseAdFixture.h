// A booted game (its reference service serving the house-ad pages) with the generated assets,
// and the two house-ad holders created as the logo scene creates them.
#pragma once

#include "support/GameHarness.h"
#include "support/ResourceFixture.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "platform/CommonDispatcher.h"
#include "platform/CommonInterface.h"
#include "scenes/htmlIcon.h"
#include "scenes/htmlProduction.h"

#include "engine/Scene.h"
#include "engine/Stage.h"

#include <zindrel/Settings.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Keeps every address the game asks the host to open.
class UrlRecorder : public CommonInterface {
public:
    explicit UrlRecorder(std::vector<std::string>* opened) : m_opened(opened) {}
    void UrlOpen(const char* url) override { m_opened->push_back(url ? url : ""); }
    void Review() override {}

private:
    std::vector<std::string>* m_opened;
};

class HouseAdFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness = std::make_unique<testsupport::GameHarness>(options());
        ASSERT_TRUE(harness->launched());
        testsupport::useResourceRoot(std::string(settings::kBuildDir) + "/assets/");
        CommonDispatcher::getInstance()->SetInterface(new UrlRecorder(&opened));
        // A still scene in place of the logo, whose status line and steps would change the picture.
        auto still = zen::Scene::create();
        still->addChild(zen::Layer::create());
        zen::Stage::instance().replaceScene(still);
        harness->runFrames(1);
    }
    void TearDown() override
    {
        harness.reset();
        CommonDispatcher::getInstance()->SetInterface(nullptr);
        testsupport::useResourceRoot("");
    }
    virtual testsupport::GameHarness::Options options() { return {}; }

    // create() with the page's address, then frames until its load has ended (at most 10 s).
    bool createAndLoad(BasehtmlHelper& holder, const std::string& url)
    {
        if (!holder.create(url)) {
            return false;
        }
        return harness->runUntil([&] { return holder.isLoadFinish(); }, 10.0);
    }

    static CommonGlobal& global() { return *CommonGlobal::getInstance(); }
    static htmlIcon& icon() { return *htmlIcon::getInstance(); }
    static htmlProduction& production() { return *htmlProduction::getInstance(); }

    std::unique_ptr<testsupport::GameHarness> harness;
    std::vector<std::string> opened; // addresses handed to CommonDispatcher::UrlOpen
};
