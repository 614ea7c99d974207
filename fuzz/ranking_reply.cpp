// Any reply body the ranking service (or whatever answers in its place) might send, read by every
// reply handler of the client: the lists, the score and own-rank replies, login and register.
#include "data/FileDispatcher.h"
#include "data/FileInterfaceEngine.h"
#include "ranking/VeskoNetInterfaceEngine.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr DataRankingManager::Kind kKind = DataRankingManager::RANKING_KIND_MAIN;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = [] {
        // Handlers may save records; keep them out of any real data directory.
        const std::string dir = "/tmp/zindrel-fuzz-reply-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(dir);
        zen::FileUtils::instance().setWritablePath(dir);
        FileDispatcher::getInstance().SetInterface(std::make_unique<FileInterfaceEngine>());
        zen::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)installed;

    zen::HttpResponse response;
    response.succeeded = true;
    response.statusCode = 200;
    response.body.assign(reinterpret_cast<const char*>(data), size);

    VeskoNetInterface::_rankingInfo list;
    VeskoNetInterfaceEngine::HandleListReply(list, kKind, true, response);
    VeskoNetInterfaceEngine::HandleListReply(list, kKind, false, response);
    VeskoNetInterface::_scoreInfo score;
    VeskoNetInterfaceEngine::ReadScoreReply(score, kKind, response);
    VeskoNetInterface::_onlyRankInfo only;
    VeskoNetInterfaceEngine::ReadOnlyRankReply(only, kKind, response);
    VeskoNetInterface::_loginInfo login;
    VeskoNetInterfaceEngine::ReadLoginReply(login, response);
    VeskoNetInterface::_registerInfo registration;
    VeskoNetInterfaceEngine::ReadRegisterReply(registration, response);
    return 0;
}
