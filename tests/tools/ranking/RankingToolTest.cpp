// zindrel-tool ranking against the reference service, with a temporary data directory.
#include "ranking/RankingTool.h"

#include "data/DataRanking.h"
#include "data/DataRankingManager.h"
#include "data/FileInterfaceEngine.h"
#include "data/MessagepackUtil.h"
#include "server/RankingServer.h"
#include "support/TestEnv.h"

#include "engine/FileUtils.h"

#include <gtest/gtest.h>
#include <zindrel/Settings.h>

#include <sstream>

namespace {

// What one run of the tool leaves behind: its exit code and the text of both streams.
struct Outcome {
    int code;
    std::string out, err;
};

// Gives each test its own service and its own empty data directory, so nothing registered or saved
// in one test reaches another. m_server is declared last and is therefore destroyed before the
// directory.
class RankingToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zsrv::ServerOptions options;
        options.submitKeyAddend = settings::kSubmitKeyAddend;
        m_server = std::make_unique<zsrv::RankingServer>(options);
        ASSERT_TRUE(m_server->start());
    }

    // Runs the tool in this process with captured streams. The options go after the test's own
    // arguments, so the command stays first. Pass withService = false when the test gives its own
    // options or wants none.
    Outcome tool(std::vector<std::string> args, bool withService = true)
    {
        if (withService) {
            args.insert(args.end(), {"--data", m_dir.str(), "--ranking-url", m_server->baseUrl()});
        }
        std::ostringstream out, err;
        int code = rankingtool::run(args, out, err);
        return {code, out.str(), err.str()};
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<zsrv::RankingServer> m_server;
};

// The steps build on each other through the save files and the running service, so their order
// matters: save a score, register, log in, submit, list.
TEST_F(RankingToolTest, RunsRequestsWithTheSaveFiles)
{
    // A best time to send (the no-result-yet score never goes out); registering makes its key.
    zen::FileUtils::instance().setWritablePath(m_dir.str());
    // The interface has to be installed before the Save below, which writes the score the tool
    // later finds in its data directory.
    FileInterfaceEngine::Install();
    DataRanking best;
    best.score = 31415;
    ASSERT_TRUE(MessagepackUtil<DataRanking>::Save(
        best, m_dir.str() + DataRankingManager::FileName(DataRankingManager::RANKING_KIND_MAIN)));

    Outcome reg = tool({"register", "Ann", "--uuid", "dev-123456"});
    EXPECT_EQ(reg.code, 0) << reg.err;
    EXPECT_NE(reg.out.find("m_code = 1\nm_result = 1\nname = Ann\n"), std::string::npos) << reg.out;

    // The password went into the save files: a later run logs in with it.
    Outcome login = tool({"login"});
    EXPECT_EQ(login.code, 0);
    EXPECT_NE(login.out.find("name = Ann"), std::string::npos);
    // The service's address with a slash at its end, as the game takes it.
    Outcome slashed = tool({"login", "--data", m_dir.str(), "--ranking-url", m_server->baseUrl() + "/"}, false);
    EXPECT_NE(slashed.out.find("m_result = 1\nname = Ann"), std::string::npos) << slashed.out << slashed.err;

    Outcome submit = tool({"submit"});
    EXPECT_EQ(submit.code, 0);
    // The service is new and has one player, so the first score sent gets rank 1.
    EXPECT_NE(submit.out.find("rank = 1\n"), std::string::npos) << submit.out;
    EXPECT_NE(submit.out.find("needSubmit = 0"), std::string::npos);

    Outcome top = tool({"top100"});
    EXPECT_EQ(top.code, 0);
    // 31415 is the score saved at the start and Ann the name registered, so this shows both went
    // through the files and the service.
    EXPECT_NE(top.out.find("0\t1\t31415\tAnn\nme = 0\n"), std::string::npos) << top.out;

    // Has to follow the plain submit, which left needSubmit at 0.
    Outcome cached = tool({"submit", "--cached"});
    EXPECT_EQ(cached.code, 0);
    EXPECT_NE(cached.out.find("m_code = 0\nm_result = 3\n"), std::string::npos) << cached.out;
}

TEST_F(RankingToolTest, FailuresAndBadArguments)
{
    // The data directory is still empty, so there is no login to use: exit code 1, a failed
    // request.
    Outcome noCredentials = tool({"rank"});
    EXPECT_EQ(noCredentials.code, 1);
    EXPECT_NE(noCredentials.out.find("m_code = 0\nm_result = 0\n"), std::string::npos);

    // Set before the call so that the registration meets the fault; the arguments are the ones
    // that succeed in the other test.
    m_server->setFault({zsrv::kRegisterPath, 1, 0, false, 500, ""});
    EXPECT_EQ(tool({"register", "Ann", "--uuid", "dev-123456"}).code, 1);

    // With withService = false no directory or address is added, so even "login", a good command
    // above, is incomplete. Exit code 2 marks wrong usage, apart from 1 for a request that failed.
    for (auto args : std::vector<std::vector<std::string>>{{}, {"bogus"}, {"register"}, {"login"}, {"top100", "x"}}) {
        Outcome bad = tool(args, false);
        EXPECT_EQ(bad.code, 2);
        EXPECT_NE(bad.err.find("zindrel-tool ranking: "), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("--help"), std::string::npos) << bad.err;
    }
}

} // namespace
