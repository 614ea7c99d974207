#include "engine/FileUtils.h"

#include "engine/Log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zen {

namespace fs = std::filesystem;

FileUtils& FileUtils::instance()
{
    static FileUtils utils;
    return utils;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) { m_searchPaths = std::move(paths); }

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
    if (m_searchPaths.empty() && fs::is_regular_file(name, ec)) {
        return name;
    }
    return {};
}

bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

void FileUtils::setWritablePath(const std::string& path)
{
    m_writablePath = path;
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
    std::string path = fullPathForFilename(name);
    if (path.empty()) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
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
