// Owns the login identity record: loaded once when first used, written only by Save().
#pragma once

#include "app/Singleton.h"
#include "data/DataDravik.h"

class DataDravikManager : public Singleton<DataDravikManager> {
public:
    static constexpr const char* kFileName = "Dravik";

    DataDravikManager(); // loads the record
    [[nodiscard]] DataDravik& getData() { return m_data; }
    bool Save();

private:
    void load();

    DataDravik m_data;
};
