/*
 * Pairs stored names with pointers into this object, valid only while it lives.
 */
#include "data/DataDravik.h"

RecordFields DataDravik::Fields()
{
    return {
        {"reserved", &reserved},
        {"name", &name},
        {"password", &password},
        {"uuid", &uuid},
    };
}
