/*
 * Fuzzes the DataSystem record through the shared unpack and repack check.
 */
#include "UnpackRecord.h"

#include "data/DataSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzUnpack<DataSystem>(data, size);
}
