/*
 * Answers requests for the web edition from one flat directory. The request path is reduced to a
 * bare file name, which is read below m_dir, first as a .gz copy if the client takes gzip, then as
 * it stands. An empty name or an unreadable file ends in a 404. Nothing is kept between requests.
 */
#include "WebEditionFiles.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace zsrv {

namespace {

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets failbit on `bytes` alone, so it gives an empty string; nullopt means a
    // failed open or read.
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes.str();
}

bool acceptsGzip(const HttpRequest& request)
{
    auto accepted = request.header("Accept-Encoding");
    return accepted && accepted->find("gzip") != std::string::npos;
}

} // namespace

std::string WebEditionFiles::contentType(const std::string& name)
{
    auto ends = [&name](const char* suffix) {
        std::string s(suffix);
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(".html")) {
        return "text/html; charset=utf-8";
    }
    if (ends(".js")) {
        return "text/javascript; charset=utf-8";
    }
    if (ends(".wasm")) {
        return "application/wasm";
    }
    if (ends(".css")) {
        return "text/css; charset=utf-8";
    }
    if (ends(".png")) {
        return "image/png";
    }
    if (ends(".json")) {
        return "application/json";
    }
    return "application/octet-stream";
}

// Returns "" for a path that names no file here, which serve answers with 404.
std::string WebEditionFiles::fileName(const std::string& path)
{
    const std::string prefix = kWebEditionPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0) {
        return "";
    }
    std::string name = path.substr(prefix.size());
    if (name.empty()) {
        return "index.html";
    }
    if (name.size() > 64 || name.front() == '.' || name.back() == '.' || name.find("..") != std::string::npos) {
        return "";
    }
    // A slash is not plain, so a name can't reach into a subdirectory.
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        if (!plain) {
            return "";
        }
    }
    return name;
}

void WebEditionFiles::serve(const HttpRequest& request, HttpResponse& response) const
{
    // Must precede fileName, which would find no prefix in a path without the final slash and give
    // a 404.
    if (request.path + "/" == kWebEditionPrefix) {
        response.set(301, "", "");
        response.headers.emplace_back("Location", kWebEditionPrefix + (request.query.empty() ? "" : "?" + request.query));
        return;
    }
    const std::string name = fileName(request.path);
    if (name.empty()) {
        response.set(404, "", "");
        return;
    }
    const std::string path = m_dir + "/" + name;
    std::optional<std::string> body;
    if (acceptsGzip(request)) {
        body = readFile(path + ".gz");
        if (body) {
            response.headers.emplace_back("Content-Encoding", "gzip");
        }
    }
    // Also reached when the .gz copy is missing, so that copy is optional for each file.
    if (!body) {
        body = readFile(path);
    }
    if (!body) {
        response.set(404, "", "");
        return;
    }
    // Typed by the name without .gz: app.js read from app.js.gz stays text/javascript.
    response.set(200, std::move(*body), contentType(name));
    // Sent with plain bodies too, so that a cache keeps the two forms apart.
    response.headers.emplace_back("Vary", "Accept-Encoding");
    // A new build must reach a reload: the browser asks again every time.
    response.headers.emplace_back("Cache-Control", "no-cache");
}

} // namespace zsrv
