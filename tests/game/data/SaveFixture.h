// A temporary writable directory with the engine file layer installed, for tests that load and
// save records.
#pragma once

#include "data/FileDispatcher.h"
#include "data/FileInterfaceEngine.h"
#include "data/MessagepackUtil.h"
#include "data/SaveDirectory.h"
#include "engine/FileUtils.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// GoogleTest builds a new fixture object for each test, so m_dir exists before SetUp and outlives
// TearDown. The writable path, the legacy directory and the file interface are process-wide, which
// is why they are set up and reset around each test.
class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zen::FileUtils::instance().setWritablePath(m_dir.str());
        SaveDirectory::SetLegacy("");
        FileInterfaceEngine::Install();
    }

    void TearDown() override
    {
        SaveDirectory::SetLegacy("");
        FileDispatcher::getInstance().SetInterface(nullptr);
    }

    // Appends the name directly to the directory string, without adding a separator.
    [[nodiscard]] std::string path(const std::string& name) const { return m_dir.str() + name; }

    // Writes raw msgpack bytes as an enciphered save file.
    static void writeRecordBytes(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        // A fatal assertion leaves just this helper; the calling test runs on and is marked
        // failed.
        ASSERT_TRUE(FileDispatcher::getInstance().Save(bytes.data(), uint32_t(bytes.size()), file));
    }

    // Returns the bytes as they are on disk, without the dispatcher. A file that cannot be opened
    // gives an empty vector.
    static std::vector<uint8_t> readFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void writeFile(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    testsupport::TempDir m_dir;
};

// A failed Pack marks the test as failed but still returns the bytes produced so far, so the
// caller's comparison runs too.
template <class T> std::vector<uint8_t> packed(T record)
{
    std::string bytes;
    EXPECT_TRUE(MessagepackUtil<T>::Pack(record, bytes));
    return {bytes.begin(), bytes.end()};
}
