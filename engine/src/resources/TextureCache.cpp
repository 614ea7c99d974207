#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/Texture.h"

namespace zen {

TextureCache& TextureCache::instance()
{
    static TextureCache cache;
    return cache;
}

Ptr<Texture> TextureCache::load(const std::string& file)
{
    if (auto it = m_textures.find(file); it != m_textures.end()) {
        return it->second;
    }
    std::string path = FileUtils::instance().fullPathForFilename(file);
    if (path.empty()) {
        log("TEXTURE: file not found: %s", file.c_str());
        return nullptr;
    }
    Ptr<Texture> texture = Texture::createFromFile(path, m_pixelFormat, file);
    if (texture) {
        m_textures.emplace(file, texture);
    }
    return texture;
}

Texture* TextureCache::find(const std::string& key) const
{
    auto it = m_textures.find(key);
    return it == m_textures.end() ? nullptr : it->second.get();
}

void TextureCache::add(const std::string& key, Ptr<Texture> texture)
{
    if (texture) {
        m_textures.insert_or_assign(key, std::move(texture));
    }
}

bool TextureCache::remove(const std::string& key)
{
    return m_textures.erase(key) > 0;
}

void TextureCache::removeUnused()
{
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second->refCount() == 1) {
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::clear()
{
    m_textures.clear();
}

} // namespace zen
