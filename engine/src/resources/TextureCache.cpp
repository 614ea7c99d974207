#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/Texture.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace zen {

namespace {

// Enough for the sheets of a screen or two.
constexpr size_t kDefaultAsideBudget = 64u << 20;

size_t pixelBytes(const Texture& texture)
{
    return static_cast<size_t>(texture.pixelsWide()) * static_cast<size_t>(texture.pixelsHigh()) * 4;
}

} // namespace

// One thread that makes the textures of the files asked for ahead, in the order asked: it decodes
// the file and stores its pixels in the format asked for, which leaves the frame that loads the
// texture only its upload, itself readied as far as it can be without the renderer. The web edition has no
// threads to spare and decodes on load.
struct TextureCache::Decoder {
    struct Job {
        std::string file;
        std::string path;
        PixelFormat format;
        bool readyUpload;
    };
    struct Made {
        Ptr<Texture> texture; // null when the file did not decode
        PixelFormat format;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    std::string working; // the file being decoded now, empty for none
    std::unordered_map<std::string, Made> done;
    std::vector<std::string> doneOrder; // the keys of `done`, oldest first
    bool stop = false;
    std::thread thread;

    Decoder()
    {
        thread = std::thread([this] { run(); });
    }
    ~Decoder()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
            queue.clear();
        }
        changed.notify_all();
        thread.join();
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || !queue.empty(); });
            if (stop) {
                return;
            }
            Job job = std::move(queue.front());
            queue.pop_front();
            working = job.file;
            lock.unlock();
            std::optional<Image> image = Image::loadFile(job.path);
            Made made{image ? Texture::createFromImage(*image, job.format, job.file) : nullptr, job.format};
            image.reset();
            if (made.texture && job.readyUpload) {
                made.texture->prepareUpload();
            }
            lock.lock();
            if (working == job.file) { // not dropped by forget() meanwhile
                if (done.insert_or_assign(job.file, std::move(made)).second) {
                    doneOrder.push_back(job.file);
                }
            }
            working.clear();
            changed.notify_all();
        }
    }

    [[nodiscard]] bool has(const std::string& file)
    {
        std::lock_guard lock(mutex);
        return working == file || done.count(file) > 0 ||
               std::any_of(queue.begin(), queue.end(), [&](const Job& j) { return j.file == file; });
    }

    void add(std::string file, std::string path, PixelFormat format, bool readyUpload)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back({std::move(file), std::move(path), format, readyUpload});
        }
        changed.notify_all();
    }

    // What was made of the file, waiting for it while it is decoded; a file still queued goes to
    // the front, as it is needed now. False when the file was not asked for.
    bool take(const std::string& file, Made& made)
    {
        std::unique_lock lock(mutex);
        if (auto it = std::find_if(queue.begin(), queue.end(), [&](const Job& j) { return j.file == file; });
            it != queue.end()) {
            std::rotate(queue.begin(), it, it + 1);
        }
        changed.wait(lock, [&] {
            return working != file &&
                   std::none_of(queue.begin(), queue.end(), [&](const Job& j) { return j.file == file; });
        });
        auto it = done.find(file);
        if (it == done.end()) {
            return false;
        }
        made = std::move(it->second);
        done.erase(it);
        doneOrder.erase(std::find(doneOrder.begin(), doneOrder.end(), file));
        return true;
    }

    [[nodiscard]] std::vector<Ptr<Texture>> ready(PixelFormat format)
    {
        std::lock_guard lock(mutex);
        std::vector<Ptr<Texture>> out;
        for (const std::string& file : doneOrder) {
            const Made& made = done.at(file);
            if (made.texture && made.format == format) {
                out.push_back(made.texture);
            }
        }
        return out;
    }

    // Drops what was asked for and not yet taken, the decode under way included.
    void forget()
    {
        std::lock_guard lock(mutex);
        queue.clear();
        done.clear();
        doneOrder.clear();
        working.clear();
    }
};

TextureCache::TextureCache() : m_asideBudget(kDefaultAsideBudget) {}

TextureCache::~TextureCache() = default;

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
    if (auto it = std::find_if(m_aside.begin(), m_aside.end(), [&](const Aside& a) { return a.key == file; });
        it != m_aside.end()) {
        Ptr<Texture> texture = std::move(it->texture);
        m_asideBytes -= it->bytes;
        m_aside.erase(it);
        // Kept in another format than the one asked for now: made again from the file.
        if (texture->pixelFormat() == m_pixelFormat) {
            m_textures.emplace(file, texture);
            return texture;
        }
    }
    Decoder::Made made;
    Ptr<Texture> texture;
    if (m_decoder && m_decoder->take(file, made) && made.format == m_pixelFormat) {
        texture = std::move(made.texture);
    } else {
        // Not asked for ahead, or asked for in another format.
        const std::string path = FileUtils::instance().fullPathForFilename(file);
        if (path.empty()) {
            log("TEXTURE: file not found: %s", file.c_str());
            return nullptr;
        }
        std::optional<Image> image = Image::loadFile(path);
        texture = image ? Texture::createFromImage(*image, m_pixelFormat, file) : nullptr;
    }
    if (!texture) {
        log("TEXTURE: cannot load %s", file.c_str());
        return nullptr;
    }
    m_textures.emplace(file, texture);
    return texture;
}

bool TextureCache::prefetch(const std::string& file)
{
    if (m_textures.count(file) > 0 ||
        std::any_of(m_aside.begin(), m_aside.end(), [&](const Aside& a) { return a.key == file; })) {
        return true;
    }
    if (m_decoder && m_decoder->has(file)) {
        return true;
    }
    std::string path = FileUtils::instance().fullPathForFilename(file);
    if (path.empty()) {
        return false;
    }
#ifndef __EMSCRIPTEN__
    if (!m_decoder) {
        m_decoder = std::make_unique<Decoder>();
    }
    m_decoder->add(file, std::move(path), m_pixelFormat, m_readiesUploads);
#endif
    return true;
}

std::vector<Ptr<Texture>> TextureCache::madeAhead() const
{
    return m_decoder ? m_decoder->ready(m_pixelFormat) : std::vector<Ptr<Texture>>{};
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
    auto it = m_textures.find(key);
    if (it == m_textures.end()) {
        return false;
    }
    keepAside(key, std::move(it->second));
    m_textures.erase(it);
    return true;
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
    dropAside();
}

void TextureCache::clear()
{
    m_textures.clear();
    dropAside();
    if (m_decoder) {
        m_decoder->forget();
    }
}

void TextureCache::setKeptAsideBudget(size_t bytes)
{
    m_asideBudget = bytes;
    trimAside();
}

void TextureCache::keepAside(std::string key, Ptr<Texture> texture)
{
    // A texture added by hand may not come from the file its key names.
    if (FileUtils::instance().fullPathForFilename(key).empty()) {
        return;
    }
    const size_t bytes = pixelBytes(*texture);
    m_aside.push_back({std::move(key), std::move(texture), bytes});
    m_asideBytes += bytes;
    trimAside();
}

void TextureCache::trimAside()
{
    size_t drop = 0;
    while (drop < m_aside.size() && m_asideBytes > m_asideBudget) {
        m_asideBytes -= m_aside[drop].bytes;
        ++drop;
    }
    m_aside.erase(m_aside.begin(), m_aside.begin() + static_cast<std::ptrdiff_t>(drop));
}

void TextureCache::dropAside()
{
    m_aside.clear();
    m_asideBytes = 0;
}

} // namespace zen
