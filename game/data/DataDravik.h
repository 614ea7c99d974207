// The login identity: player name, ranking-service password and device identifier. File "Dravik".
#pragma once

#include "data/RecordField.h"

#include <string>

class DataDravik {
public:
    DataDravik() = default;
    virtual ~DataDravik() = default;
    DataDravik(const DataDravik&) = default;
    DataDravik& operator=(const DataDravik&) = default;

    // Stored order: reserved, name, password, uuid.
    RecordFields Fields();

    std::string name;
    std::string password; // never logged
    std::string uuid;
    int reserved = 0;
};
