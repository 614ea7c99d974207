// Any bytes given to a record's Unpack: no crash, no hang, no leak; and whatever a successful
// unpack leaves in the record packs and unpacks again to the same bytes.
#pragma once

#include "data/MessagepackUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>

template <class T> int fuzzUnpack(const uint8_t* data, size_t size)
{
    T record;
    if (!MessagepackUtil<T>::Unpack(data, size, record)) {
        return 0;
    }
    std::string first;
    if (!MessagepackUtil<T>::Pack(record, first)) {
        std::abort();
    }
    T again;
    if (!MessagepackUtil<T>::Unpack(reinterpret_cast<const uint8_t*>(first.data()), first.size(), again)) {
        std::abort();
    }
    std::string second;
    if (!MessagepackUtil<T>::Pack(again, second) || second != first) {
        std::abort();
    }
    return 0;
}
