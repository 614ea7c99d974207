/*
 * Makes textures out of pictures by handing their pixels to a TextureStore from the backend.
 * Loading by file decodes the image and goes on to the creation from an image, which ends in
 * adopt, where the Texture object is built. A failure at any of these steps comes back as a null
 * Ptr.
 */
#include "engine/Texture.h"

#include "BackendMakers.h"
#include "engine/Log.h"

namespace zen {

Texture::~Texture() = default;

Ptr<Texture> Texture::adopt(std::unique_ptr<TextureStore> store, int width, int height,
                            PixelFormat format, std::string key)
{
    if (!store) {
        return nullptr;
    }
    Ptr<Texture> t(new Texture());
    t->m_width = width;
    t->m_height = height;
    t->m_format = format;
    t->m_key = std::move(key);
    t->m_store = std::move(store);
    return t;
}

Ptr<Texture> Texture::createFromImage(const Image& image, PixelFormat format, std::string key)
{
    if (image.empty()) {
        return nullptr;
    }
    std::unique_ptr<TextureStore> store = backendMaker(&Backends::textureStore)(image, format);
    if (!store) {
        log("TEXTURE: cannot store %s", key.c_str());
        return nullptr;
    }
    return adopt(std::move(store), image.width(), image.height(), format, std::move(key));
}

Ptr<Texture> Texture::createFromFile(const std::string& path, PixelFormat format, std::string key)
{
    std::optional<Image> image = Image::loadFile(path);
    if (!image) {
        log("TEXTURE: cannot load %s", path.c_str());
        return nullptr;
    }
    // Without a key of its own the texture goes by its path, so the later log message can still
    // name it.
    return createFromImage(*image, format, key.empty() ? path : std::move(key));
}

Image Texture::toImage() const
{
    return m_store ? m_store->toImage() : Image{};
}

} // namespace zen
