// The system record: language, volumes, counters and the game kind. File "System".
#pragma once

#include "app/GameData.h"
#include "data/RecordField.h"

class DataSystem {
public:
    DataSystem();
    virtual ~DataSystem() = default;
    DataSystem(const DataSystem&) = default;
    DataSystem& operator=(const DataSystem&) = default;

    [[nodiscard]] static bool checkLang(int id) { return unsigned(id) < 4u; }
    void SetLang(int id);
    // The language id; an invalid stored id is replaced by the device language first.
    int GetLang();

    // Stored order, which is not the declaration order.
    RecordFields Fields();

    int lang;
    int reserved = 0;
    float seVolume = 1.0f;
    float bgmVolume = 1.0f;
    int reviewCount = 0;
    int howtoFlag = 1;
    GameData::GAME_KIND gameKind = 0;
    int playCount = 0;
    int useSavedLang = 0;
};
