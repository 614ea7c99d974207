// The player record of one data kind: the best time. File "PlayLayer_<kind>".
#pragma once

#include "data/RecordField.h"

#include <string>

class DataPlayer {
public:
    enum DataKind {
        DATA_KIND_MAIN = 0,
        DATA_KIND_MAX = 1,
    };

    DataPlayer() = default;
    virtual ~DataPlayer() = default;
    DataPlayer(const DataPlayer&) = default;
    DataPlayer& operator=(const DataPlayer&) = default;

    // Stored order: reserved, bestTime, reservedText.
    RecordFields Fields();

    int bestTime = 99999; // milliseconds
    std::string reservedText;
    int reserved = 0;
};
