// Owns the system record: loaded once when first used, written only by Save().
#pragma once

#include "app/Singleton.h"
#include "data/DataSystem.h"

class DataSystemManager : public Singleton<DataSystemManager> {
public:
    static constexpr const char* kFileName = "System";

    DataSystemManager(); // loads the record
    [[nodiscard]] DataSystem& getData() { return m_data; }
    bool Save();

private:
    void load();

    DataSystem m_data;
};
