/*
 * Fuzzes the DataPlayer record through the shared unpack and repack check.
 */
#include "UnpackRecord.h"

#include "data/DataPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzUnpack<DataPlayer>(data, size);
}
