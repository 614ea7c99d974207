// The web edition's page, served below /play/ from the folder scripts/build-web fills: plain
// files with their types, the compressed copy (NAME.gz beside NAME) to a client that takes gzip.
// Only names of letters, digits, '-', '_' and inner dots reach the disk, so no request can name
// a file outside the folder.
#pragma once

#include "HttpServer.h"

#include <string>

namespace zsrv {

inline constexpr const char* kWebEditionPrefix = "/play/";

class WebEditionFiles {
public:
    explicit WebEditionFiles(std::string dir) : m_dir(std::move(dir)) {}

    // A GET below the prefix; "/play" alone is sent on to "/play/".
    void serve(const HttpRequest& request, HttpResponse& response) const;

    // The type a file is sent with, from its name.
    [[nodiscard]] static std::string contentType(const std::string& name);
    // The file a path below the prefix names ("" for the folder itself: index.html), or "" when
    // the name is not one this route serves.
    [[nodiscard]] static std::string fileName(const std::string& path);

private:
    std::string m_dir;
};

} // namespace zsrv
