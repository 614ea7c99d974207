/*
 * Points the engine's file search at one root and drops the frames, fonts and textures cached so
 * far, so nothing loaded under the old root is served again.
 */
#include "support/ResourceFixture.h"

#include "engine/BitmapFont.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace testsupport {

void useResourceRoot(const std::string& root)
{
    if (root.empty()) {
        zen::FileUtils::instance().setSearchPaths({});
    } else {
        zen::FileUtils::instance().setSearchPaths({root});
    }
    zen::SpriteFrameCache::instance().clear();
    zen::BitmapFont::purgeCache();
    zen::TextureCache::instance().clear();
}

} // namespace testsupport
