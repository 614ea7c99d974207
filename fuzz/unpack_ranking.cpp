/*
 * Fuzzes the DataRanking record through the shared unpack and repack check.
 */
#include "UnpackRecord.h"

#include "data/DataRanking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzUnpack<DataRanking>(data, size);
}
