/*
 * Fuzzes the DataDravik record through the shared unpack and repack check.
 */
#include "UnpackRecord.h"

#include "data/DataDravik.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzUnpack<DataDravik>(data, size);
}
