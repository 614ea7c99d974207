// What the store tests send over HTTP: the game's requests to one service on loopback, with the
// submit keys of a given addend.
#pragma once

#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"

#include <httplib.h>

#include <cstdint>
#include <string>

namespace storetest {

struct Reply {
    int status = 0; // 0: no HTTP reply at all
    std::string body;

    // Text of the first element of that name ("" when missing).
    [[nodiscard]] std::string text(const char* name) const
    {
        const std::string open = std::string("<") + name + ">";
        const size_t at = body.find(open);
        if (at == std::string::npos) {
            return {};
        }
        const size_t from = at + open.size();
        return body.substr(from, body.find('<', from) - from);
    }
};

class Client {
public:
    Client(int port, int32_t addend, int readTimeoutSeconds = 20) : m_http("127.0.0.1", port), m_addend(addend)
    {
        m_http.set_read_timeout(readTimeoutSeconds, 0);
    }

    Reply post(const char* path, const std::string& body)
    {
        auto res = m_http.Post(path, body, "application/x-www-form-urlencoded");
        return res ? Reply{res->status, res->body} : Reply{};
    }

    // Registers the device; the password issued, "" when refused.
    std::string join(const std::string& uuid, const std::string& name)
    {
        return post(zsrv::kRegisterPath, "uuid=" + uuid + "&name=" + name).text("power");
    }
    Reply submit(const std::string& uuid, const std::string& password, int64_t score)
    {
        return post(zsrv::kScorePath, "kvs=Zindrel&uuid=" + uuid + "&password=" + password + "&score=" +
                                          std::to_string(score) + "&mode=0&point=" +
                                          zsrv::expectedSubmitKey(uuid, password, score, m_addend));
    }
    Reply ownRank(const std::string& uuid, const std::string& password)
    {
        return post(zsrv::kOnlyRankPath, "kvs=Zindrel&uuid=" + uuid + "&password=" + password + "&mode=0");
    }
    Reply login(const std::string& uuid, const std::string& password)
    {
        return post(zsrv::kLoginPath, "uuid=" + uuid + "&password=" + password);
    }
    Reply top() { return post(zsrv::kTop100Path, "kvs=Zindrel&mode=0"); }

private:
    httplib::Client m_http;
    int32_t m_addend;
};

} // namespace storetest
