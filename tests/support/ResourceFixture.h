// Tests that load sheets, textures or fonts: the file search pointed at one folder and the
// engine's resource caches empty, both put back when the test ends.
#pragma once

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Points the file search at `root` alone (at nothing when empty) and empties the sprite frame,
// bitmap font and texture caches.
void useResourceRoot(const std::string& root);

// Each test gets a fresh `dir` as its resource root. `Base` is the fixture to build on, such as
// StageFixture.
template <class Base = ::testing::Test> class ResourceFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        useResourceRoot(dir.str());
    }
    void TearDown() override
    {
        useResourceRoot("");
        Base::TearDown();
    }

    TempDir dir;
};

} // namespace testsupport
