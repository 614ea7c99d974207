// One text per language id.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class LocalizeString {
public:
    struct LocalizeStringParam {
        int lang;
        std::string text;
    };

    LocalizeString() = default;
    // The i-th text becomes the text of language id i.
    LocalizeString(std::initializer_list<std::string> texts);
    explicit LocalizeString(const std::vector<std::string>& texts);
    explicit LocalizeString(const std::vector<LocalizeStringParam>& params);
    virtual ~LocalizeString() = default;

    LocalizeString(const LocalizeString&) = default;
    LocalizeString& operator=(const LocalizeString&) = default;
    LocalizeString(LocalizeString&&) = default;
    LocalizeString& operator=(LocalizeString&&) = default;

    // True and `out` set when there is a text for `id`; `out` is left alone otherwise.
    bool Find(int id, std::string& out) const;

    [[nodiscard]] bool empty() const { return m_texts.empty(); }

private:
    std::unordered_map<int, std::string> m_texts;
};
