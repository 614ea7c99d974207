// Texts keyed by name, each with its languages.
#pragma once

#include "localize/LocalizeString.h"

#include <string>
#include <unordered_map>

using sDictData = std::unordered_map<std::string, LocalizeString>;

class Dict {
public:
    Dict() = default;
    virtual ~Dict() = default;

    // A copy of the key's texts, or an empty LocalizeString when the key is absent.
    [[nodiscard]] LocalizeString Find(const std::string& key) const;
    [[nodiscard]] static LocalizeString Find(const std::string& key, const sDictData& table);

    // Inserts the key, or replaces the texts of a key already there.
    void Register(const std::string& key, const LocalizeString& texts);

private:
    sDictData m_data;
};
