// The save-file layer as the records see it: whole enciphered files in, plain bytes out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class FileInterface {
public:
    virtual ~FileInterface() = default;

    // The deciphered contents of the file at path (a whole number of 8-byte blocks) with size set
    // to the length of the data they carry; null when the file is missing, unreadable or malformed.
    virtual std::unique_ptr<uint8_t[]> Load(const std::string& path, uint32_t& size) = 0;

    // Writes size bytes as the file at path; false when nothing was replaced.
    virtual bool Save(const uint8_t* data, uint32_t size, const std::string& path) = 0;
};
