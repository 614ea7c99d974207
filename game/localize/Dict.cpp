/*
 * Looks up texts by key in a hash map, either the dictionary's own or one passed in; Register lets
 * the latest texts for a key win.
 */
#include "localize/Dict.h"

LocalizeString Dict::Find(const std::string& key) const
{
    return Find(key, m_data);
}

LocalizeString Dict::Find(const std::string& key, const sDictData& table)
{
    auto it = table.find(key);
    return it == table.end() ? LocalizeString() : it->second;
}

void Dict::Register(const std::string& key, const LocalizeString& texts)
{
    m_data.insert_or_assign(key, texts);
}
