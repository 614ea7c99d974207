/*
 * Keeps one count per sheet path in m_counts and moves sheets in and out of the engine's caches as
 * the count starts and ends. A TLHelperAdmin loads in its constructor, remembers whether that
 * worked, and gives back its one count in its destructor. Both go through the singleton, which may
 * be gone at exit.
 */
#include "resources/TLHelperLoader.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

bool TLHelperLoader::Load(const std::string& base)
{
    const std::string plist = base + ".plist";
    zen::SpriteFrameCache& frames = zen::SpriteFrameCache::instance();
    if (!frames.isLoaded(plist)) {
        zen::log("TLHelperLoader Load:%s", base.c_str());
        // The cache logs the reason when the files are missing or malformed.
        (void)frames.addFrames(plist, base + ".png");
        if (!frames.isLoaded(plist)) {
            return false;
        }
    }
    // Reached only once the frames are in the cache, so a failed load leaves no entry. The first
    // holder creates the entry at 0 and raises it to 1.
    int32_t& count = m_counts[base];
    ++count;
    zen::log("TLHelperLoader CntUp%s => %d", base.c_str(), count);
    return true;
}

bool TLHelperLoader::Release(const std::string& base)
{
    if (auto it = m_counts.find(base); it != m_counts.end()) {
        const int32_t count = --it->second;
        zen::log("TLHelperLoader CntDown%s => %d", base.c_str(), count);
        if (count > 0) {
            return true;
        }
        // The last holder falls through to the removal below, as does a sheet that never had a
        // count.
        m_counts.erase(it);
    }
    zen::log("TLHelperLoader Release:%s", base.c_str());
    const std::string plist = base + ".plist";
    if (zen::FileUtils::instance().fullPathForFilename(plist).empty()) {
        return false;
    }
    zen::SpriteFrameCache::instance().removeFrames(plist);
    zen::TextureCache::instance().remove(base + ".png");
    return true;
}

void TLHelperLoader::DebugPrint() const
{
    zen::log("TLHelperLoader DebugPrint START++++++");
    for (const auto& [base, count] : m_counts) {
        zen::log("%s => %d", base.c_str(), count);
    }
    zen::log("TLHelperLoader DebugPrint END++++++");
}

int32_t TLHelperLoader::Count(const std::string& base) const
{
    auto it = m_counts.find(base);
    return it == m_counts.end() ? 0 : it->second;
}

TLHelperAdmin::TLHelperAdmin(std::string base) : name(std::move(base))
{
    // Reads the member, since the parameter has already been moved from.
    loaded = Load(name);
}

TLHelperAdmin::~TLHelperAdmin()
{
    if (loaded) {
        Release(name);
    }
}

// After the loader's at-exit hook has run there is nothing left to count.
bool TLHelperAdmin::Load(const std::string& base)
{
    TLHelperLoader* loader = TLHelperLoader::getInstance();
    return loader != nullptr && loader->Load(base);
}

bool TLHelperAdmin::Release(const std::string& base)
{
    TLHelperLoader* loader = TLHelperLoader::getInstance();
    return loader != nullptr && loader->Release(base);
}
