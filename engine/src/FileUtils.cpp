#include "engine/FileUtils.h"

#include "engine/Log.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zen {

namespace fs = std::filesystem;

FileUtils& FileUtils::instance()
{
    static FileUtils utils;
    return utils;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths)
{
    m_searchPaths = std::move(paths);
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    if (front) {
        m_searchPaths.insert(m_searchPaths.begin(), path);
    } else {
        m_searchPaths.push_back(path);
    }
}

std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty()) {
        return {};
    }
    std::error_code ec;
    if (name.front() == '/') {
        return fs::is_regular_file(name, ec) ? name : std::string{};
    }
    for (const std::string& dir : m_searchPaths) {
        fs::path candidate = fs::path(dir) / name;
        if (fs::is_regular_file(candidate, ec)) {
            return candidate.string();
        }
    }
    // A relative name not found on the search paths is opened as given, from the working directory.
    if (fs::is_regular_file(name, ec)) {
        return name;
    }
    return {};
}

bool FileUtils::isFileExist(const std::string& name) const
{
    return !fullPathForFilename(name).empty();
}

void FileUtils::setWritablePath(const std::string& path)
{
    // Made absolute at once: files are written through this path but read through the search
    // paths, so a relative one would be written to one place and looked for in another.
    std::error_code ec;
    fs::path absolute = path.empty() ? fs::path() : fs::absolute(path, ec);
    m_writablePath = ec || path.empty() ? path : absolute.lexically_normal().string();
    if (!m_writablePath.empty() && m_writablePath.back() != '/') {
        m_writablePath += '/';
    }
}

std::string FileUtils::writablePath() const
{
    std::string path = m_writablePath;
    if (path.empty()) {
        std::error_code ec;
        path = (fs::temp_directory_path(ec) / "zindrel").string() + "/";
    }
    createDirectories(path);
    return path;
}

std::optional<std::vector<uint8_t>> FileUtils::dataFromFile(const std::string& name) const
{
    // Absolute paths skip the search (and its extra stat); one fstat sizes the buffer so that a
    // small file costs one open, one read and one close.
    std::string path = (!name.empty() && name.front() == '/') ? name : fullPathForFilename(name);
    if (path.empty()) {
        return std::nullopt;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than the size, so that a file that grew meanwhile is noticed and read whole.
    std::vector<uint8_t> data(size_t(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            data.resize(data.size() * 2);
        }
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        got += size_t(n);
    }
    ::close(fd);
    data.resize(got);
    return data;
}

std::optional<std::string> FileUtils::stringFromFile(const std::string& name) const
{
    auto data = dataFromFile(name);
    if (!data) {
        return std::nullopt;
    }
    return std::string(data->begin(), data->end());
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log("FILE: cannot open %s for writing", path.c_str());
        return false;
    }
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool FileUtils::createDirectories(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

} // namespace zen
