// Moves a record between memory and its save file as one msgpack array of its fields, in the
// byte layout of the older msgpack format (raw strings, fixed-size floats as 32-bit).
// T is DataSystem, DataRanking, DataDravik or DataPlayer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

template <class T> class MessagepackUtil {
public:
    virtual ~MessagepackUtil() = default;

    // Reads the file through FileDispatcher and unpacks it into record; false when there is no
    // data or it does not unpack (record may then be partly overwritten, see Unpack).
    static bool Load(const std::string& path, T& record);

    // Loads the save file `name` from the writable directory, or, when that fails, from the
    // legacy directory if there is one. False when neither loads.
    static bool LoadSaved(const std::string& name, T& record);

    // Packs the record and writes it through FileDispatcher.
    static bool Save(T record, const std::string& path);

    // The record's bytes; false only when memory runs out.
    static bool Pack(T& record, std::string& out);

    // Decodes the first msgpack object of the bytes (anything after it is ignored). It must be an
    // array; its elements go to the fields in stored order until either runs out. An element of
    // the wrong type (or an integer out of the field's range) stops with false, leaving the
    // fields before it assigned.
    static bool Unpack(const uint8_t* bytes, size_t size, T& record);
};
