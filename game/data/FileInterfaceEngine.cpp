/*
 * Turns plain record bytes into enciphered save files and back. Save runs Encode, writes the
 * result to a temporary file and renames it over the target; Load reads the whole file and hands
 * it to Decode. Both directions use the cipher keyed in the constructor, so a file can be read
 * only with the key text it was written with. Decode judges lengths alone, which leaves checking
 * the content to whoever parses the bytes.
 */
#include "data/FileInterfaceEngine.h"

#include "data/FileDispatcher.h"
#include "engine/FileUtils.h"

#include <zindrel/Settings.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kHeaderSize = 4;

// Writes all of it, riding out short writes and interrupted calls.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // An interrupted call wrote nothing, so the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A rename is durable only once the directory entry itself is on disk.
void syncDirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    // The slash is kept so that a file directly under the root gives "/" and not an empty name.
    std::string dir = (slash == std::string::npos) ? "." : path.substr(0, slash + 1);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened is skipped: the rename has already happened, and Save
    // still reports success.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileInterfaceEngine::FileInterfaceEngine() : FileInterfaceEngine(settings::kSaveKey) {}

FileInterfaceEngine::FileInterfaceEngine(std::string keyText)
{
    // The terminating zero byte is part of the key.
    m_cipher.Initialize(reinterpret_cast<const uint8_t*>(keyText.c_str()), keyText.size() + 1);
}

void FileInterfaceEngine::Install()
{
    FileDispatcher::getInstance().SetInterface(std::make_unique<FileInterfaceEngine>());
}

std::string FileInterfaceEngine::Encode(const uint8_t* data, uint32_t size) const
{
    size_t length = CBlowFish::GetOutputLength(size);
    std::string file(kHeaderSize + length, '\0');
    auto* out = reinterpret_cast<uint8_t*>(file.data());
    for (size_t i = 0; i < kHeaderSize; ++i) {
        // Least significant byte first whatever the host's byte order: a size of 300 is stored as
        // 44, 1, 0, 0.
        out[i] = uint8_t(size >> (8 * i));
    }
    if (size > 0) {
        m_cipher.Encode(data, out + kHeaderSize, size);
    }
    return file;
}

std::unique_ptr<uint8_t[]> FileInterfaceEngine::Decode(const uint8_t* file, size_t fileSize,
                                                       uint32_t& size) const
{
    // The header check must come before the subtraction, which would wrap for a shorter file. A
    // file of just the four header bytes passes and can carry only zero bytes of data.
    if (file == nullptr || fileSize < kHeaderSize || (fileSize - kHeaderSize) % 8 != 0) {
        return nullptr;
    }
    uint32_t stored =
        uint32_t(file[0]) | (uint32_t(file[1]) << 8) | (uint32_t(file[2]) << 16) | (uint32_t(file[3]) << 24);
    size_t length = fileSize - kHeaderSize;
    // Padding lets the stored length be smaller than the block data but never larger: 13 bytes
    // occupy 16, while a header claiming 17 is refused.
    if (stored > length) {
        return nullptr;
    }
    // Never a zero-sized array: callers tell success from the pointer alone.
    std::unique_ptr<uint8_t[]> plain(new uint8_t[length > 0 ? length : 1]);
    m_cipher.Decode(file + kHeaderSize, plain.get(), length);
    size = stored;
    return plain;
}

std::unique_ptr<uint8_t[]> FileInterfaceEngine::Load(const std::string& path, uint32_t& size)
{
    if (path.empty()) {
        return nullptr;
    }
    auto file = zen::FileUtils::instance().dataFromFile(path);
    if (!file) {
        return nullptr;
    }
    return Decode(file->data(), file->size(), size);
}

bool FileInterfaceEngine::Save(const uint8_t* data, uint32_t size, const std::string& path)
{
    if (data == nullptr || path.empty()) {
        return false;
    }
    std::string file = Encode(data, size);
    std::string temp = path + ".tmp";
    // O_TRUNC discards what an interrupted save may have left under this name; mode 0600 limits a
    // new file to its owner.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, file.data(), file.size());
    // The data must be on disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (ok && m_sync) {
        ok = ::fsync(fd) == 0;
    }
    // close stands first so that the descriptor is released even after a failed write, and its own
    // error also fails the save.
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (m_sync) {
        syncDirectoryOf(path);
    }
    return true;
}
