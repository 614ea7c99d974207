/*
 * Stores texts in a map by language id, filled either by position or from explicit id and text
 * pairs; an id without a text is simply absent, which lets callers fall back.
 */
#include "localize/LocalizeString.h"

LocalizeString::LocalizeString(std::initializer_list<std::string> texts)
    : LocalizeString(std::vector<std::string>(texts))
{
}

LocalizeString::LocalizeString(const std::vector<std::string>& texts)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        m_texts[static_cast<int>(i)] = texts[i];
    }
}

LocalizeString::LocalizeString(const std::vector<LocalizeStringParam>& params)
{
    for (const LocalizeStringParam& p : params) {
        // If two params name the same language, the later text wins.
        m_texts[p.lang] = p.text;
    }
}

bool LocalizeString::Find(int id, std::string& out) const
{
    auto it = m_texts.find(id);
    if (it == m_texts.end()) {
        return false;
    }
    out = it->second;
    return true;
}
