/*
 * Turns group, sheet, language and game kind into a base path and keeps one TLHelperAdmin per path
 * held. Load, Release and Prefetch all go through WithFallback, so they try the same candidate
 * paths in the same order. The language and game kind are read from the system data at the time of
 * each call.
 */
#include "resources/TextureLoadHelper.h"

#include "data/DataSystemManager.h"
#include "localize/LangData.h"
#include "resources/TextureConfig.h"

#include "engine/Texture.h"

TextureLoadHelper::~TextureLoadHelper()
{
    // Cleared before printing, so that the log shows the counts left after this holder's sheets
    // are released.
    m_admins.clear();
    if (const TLHelperLoader* loader = TLHelperLoader::getInstance()) {
        loader->DebugPrint();
    }
}

template <typename Op>
bool TextureLoadHelper::WithFallback(const std::string& group, const std::string& sheet, int32_t lang,
                                     int32_t gameKind, Op op)
{
    const TextureConfig* config = TextureConfig::getInstance();
    // Without a language there is a single candidate path and no fallback.
    if (lang < 0) {
        return op(config->GetPath(group, sheet, -1, gameKind));
    }
    return LangData::WithFallback(lang,
                                  [&](int id) { return op(config->GetPath(group, sheet, id, gameKind)); });
}

namespace {

int32_t recordLang(bool localize)
{
    // -1 is what GetPath and WithFallback take as "no language folder".
    return localize ? DataSystemManager::getInstance()->getData().GetLang() : -1;
}

int32_t recordGameKind(bool byGameKind)
{
    return byGameKind ? DataSystemManager::getInstance()->getData().gameKind : -1;
}

} // namespace

bool TextureLoadHelper::Load(const std::string& group, const std::string& sheet, bool localize,
                             bool byGameKind)
{
    return LoadManual(group, sheet, recordLang(localize), recordGameKind(byGameKind));
}

bool TextureLoadHelper::Prefetch(const std::string& group, const std::string& sheet, bool localize,
                                 bool byGameKind)
{
    return WithFallback(
        group, sheet, recordLang(localize), recordGameKind(byGameKind),
        [](const std::string& base) { return zen::TextureCache::instance().prefetch(base + ".png"); });
}

bool TextureLoadHelper::LoadManual(const std::string& group, const std::string& sheet, int32_t lang,
                                   int32_t gameKind)
{
    return WithFallback(group, sheet, lang, gameKind, [this](const std::string& base) { return Load(base); });
}

bool TextureLoadHelper::Load(const std::string& base)
{
    if (Holds(base)) {
        return true;
    }
    auto admin = std::make_unique<TLHelperAdmin>(base);
    // The admin dropped here releases nothing, because its destructor checks the same flag.
    if (!admin->loaded) {
        return false;
    }
    m_admins.emplace(base, std::move(admin));
    return true;
}

bool TextureLoadHelper::Release(const std::string& group, const std::string& sheet, bool localize,
                                bool byGameKind)
{
    return ReleaseManual(group, sheet, recordLang(localize), recordGameKind(byGameKind));
}

bool TextureLoadHelper::ReleaseManual(const std::string& group, const std::string& sheet, int32_t lang,
                                      int32_t gameKind)
{
    return WithFallback(group, sheet, lang, gameKind,
                        [this](const std::string& base) { return Release(base); });
}

bool TextureLoadHelper::Release(const std::string& base)
{
    if (auto it = m_admins.find(base); it != m_admins.end()) {
        // Erasing destroys the admin, and its destructor gives back the count; calling the shared
        // Release here as well would count down twice.
        m_admins.erase(it);
        return true;
    }
    return TLHelperAdmin::Release(base);
}
