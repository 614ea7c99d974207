/*
 * Pairs the record's stored names with pointers into this object, valid only while it lives.
 */
#include "data/DataPlayer.h"

RecordFields DataPlayer::Fields()
{
    return {
        {"reserved", &reserved},
        {"bestTime", &bestTime},
        {"reservedText", &reservedText},
    };
}
