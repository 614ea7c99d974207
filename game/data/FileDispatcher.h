// The process-wide holder of the installed FileInterface; the records reach the files only
// through it.
#pragma once

#include "data/FileInterface.h"

#include <memory>

class FileDispatcher {
public:
    static FileDispatcher& getInstance();

    FileDispatcher() = default;
    virtual ~FileDispatcher() = default;
    FileDispatcher(const FileDispatcher&) = delete;
    FileDispatcher& operator=(const FileDispatcher&) = delete;

    // Takes ownership; replaces (and deletes) any interface installed before.
    void SetInterface(std::unique_ptr<FileInterface> fileInterface);
    [[nodiscard]] FileInterface* GetInterface() const { return m_interface.get(); }

    // Forward to the installed interface; with none, Load yields null and Save false.
    virtual std::unique_ptr<uint8_t[]> Load(const std::string& path, uint32_t& size);
    virtual bool Save(const uint8_t* data, uint32_t size, const std::string& path);

private:
    std::unique_ptr<FileInterface> m_interface;
};
