/*
 * Passes loads and saves on to the one installed interface. SetInterface has to come before the
 * first record load, which would otherwise get nothing.
 */
#include "data/FileDispatcher.h"

FileDispatcher& FileDispatcher::getInstance()
{
    static FileDispatcher dispatcher;
    return dispatcher;
}

void FileDispatcher::SetInterface(std::unique_ptr<FileInterface> fileInterface)
{
    m_interface = std::move(fileInterface);
}

std::unique_ptr<uint8_t[]> FileDispatcher::Load(const std::string& path, uint32_t& size)
{
    // size stays untouched here, so test the pointer before reading it.
    if (!m_interface) {
        return nullptr;
    }
    return m_interface->Load(path, size);
}

bool FileDispatcher::Save(const uint8_t* data, uint32_t size, const std::string& path)
{
    return m_interface && m_interface->Save(data, size, path);
}
