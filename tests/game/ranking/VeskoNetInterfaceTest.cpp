// The wire layer against the reference service: what the service receives, and how replies
// land in the caches.
#include "RankingFixture.h"

#include "data/SecretText.h"

namespace {

using Info = VeskoNetInterface;

// Requests go out through net(), await() then waits for the reply, and the tests read the outcome
// from m_flag, from the request struct itself and from the DB_Ranking and DB_Player caches. The
// helpers below build request structs and reply bodies, so a test states just the values it cares
// about.
class VeskoNetInterfaceTest : public RankingFixture {
protected:
    VeskoNetDispatcher& net() { return VeskoNetDispatcher::getInstance(); }

    // Name "Zindrel" with mode 0 is the pair the kind table accepts, so the defaults give a
    // request that gets sent. An empty password drops both uuid and password from the form, even
    // when a uuid is set. The result also initialises an _onlyRankInfo.
    Info::_rankingInfo list(const std::string& uuid, const std::string& password, int64_t mode = 0, bool reverse = false)
    {
        Info::_rankingInfo info;
        info.kvs = "Zindrel";
        info.uuid = uuid;
        info.password = password;
        info.mode = mode;
        info.reverse = reverse;
        return info;
    }

    // A top-100 reply crafted by the service's fault mode, fetched and handled.
    bool fetchCrafted(const std::string& xml, int status = 200)
    {
        // The fault has to be set before the request goes out, since it decides the status and
        // body that the request is answered with.
        m_server->setFault({zsrv::kTop100Path, 1, 0, false, status, xml});
        Info::_rankingInfo info = list("", "");
        // The return value says just that the request was sent. Whether the reply was accepted as
        // a list shows up later in m_flag, which is what this helper returns.
        EXPECT_TRUE(net().Ranking(info));
        await(info);
        return m_flag;
    }

    static Info::_loginInfo login(const std::string& uuid, const std::string& password)
    {
        Info::_loginInfo info;
        info.uuid = uuid;
        info.password = password;
        return info;
    }

    // No password is set here: a successful registration writes it into the struct, and a refused
    // one leaves it empty.
    static Info::_registerInfo enrol(const std::string& uuid, const std::string& name)
    {
        Info::_registerInfo info;
        info.uuid = uuid;
        info.name = name;
        return info;
    }

    static Info::_scoreInfo scoreOf(const std::string& password, const std::string& point, int64_t score,
                                    int64_t mode, bool reverse)
    {
        Info::_scoreInfo info;
        info.kvs = "Zindrel";
        info.uuid = kUuid;
        info.password = password;
        info.point = point;
        info.score = score;
        info.mode = mode;
        info.reverse = reverse;
        return info;
    }

    // Names and scores count from 0 while ranks count from firstRank: items(3) gives n0 with rank
    // 1 and score 1000, up to n2 with rank 3 and score 1002. A cache index is therefore one less
    // than the rank by default.
    static std::string items(int count, int firstRank = 1)
    {
        std::string xml = "<r>";
        for (int i = 0; i < count; ++i) {
            xml += "<item><rank>" + std::to_string(firstRank + i) + "</rank><name>n" + std::to_string(i) +
                   "</name><score>" + std::to_string(1000 + i) + "</score></item>";
        }
        return xml + "</r>";
    }

    // The index is the zero-based place in the cached list, not the rank. EXPECT_TRUE is used
    // because the ASSERT macros need a function returning void; on a failed lookup the caller
    // still gets a row, after the failure has been recorded.
    static DB_Ranking::_tDB_Ranking row(int index)
    {
        DB_Ranking::_tDB_Ranking out;
        EXPECT_TRUE(DB_Ranking::getInstance()->GetRanking(index, out, kMain));
        return out;
    }
};

TEST_F(VeskoNetInterfaceTest, SendsEachOperationsFormBodyToItsPath)
{
    // The password holds a blank and the form's own separators, so a missing escape would split
    // the field or change its value. In the expected text below the blank becomes %20 rather than
    // a plus sign, & becomes %26, = becomes %3D and % becomes %25.
    const std::string pw = "p w&=%";
    const std::string id = "uuid=device-1234567&password=p%20w%26%3D%25";
    struct Case {
        const char* what;
        // Wrapping the call delays the sending until the loop reaches the case, after the requests
        // recorded earlier have been forgotten.
        std::function<bool()> send;
        const char* path;
        std::string body;
    };
    // These structs are named variables that outlive the loop because replies are handled later
    // and write into them: reg.result and reg.password are read at the end of the test.
    Info::_loginInfo signOn = login(kUuid, pw);
    Info::_registerInfo reg = enrol(kUuid, "a&b=% 日本");
    Info::_rankingInfo top = list(kUuid, pw), anon = list(kUuid, ""), reversed = list("", "", 0, true);
    Info::_rankingInfo mine = list(kUuid, pw);
    Info::_onlyRankInfo only = list(kUuid, pw);
    // A negative score must go out with its sign, and reverse adds a field to the body when it is
    // true; the cases with false expect no reverse field at all.
    Info::_scoreInfo score = scoreOf(pw, "KEY", -5, 0, true);
    std::vector<Case> cases = {
        {"login", [&] { return net().Login(signOn); }, zsrv::kLoginPath, id},
        {"register", [&] { return net().Register(reg); }, zsrv::kRegisterPath,
         "uuid=device-1234567&name=a%26b%3D%25%20%E6%97%A5%E6%9C%AC"},
        {"top100", [&] { return net().Ranking(top); }, zsrv::kTop100Path, "kvs=Zindrel&" + id + "&mode=0"},
        {"top100 without password", [&] { return net().Ranking(anon); }, zsrv::kTop100Path, "kvs=Zindrel&mode=0"},
        {"top100 reversed", [&] { return net().Ranking(reversed); }, zsrv::kTop100Path,
         "kvs=Zindrel&mode=0&reverse=1"},
        {"my ranking", [&] { return net().MyRanking(mine); }, zsrv::kMyTop100Path, "kvs=Zindrel&" + id + "&mode=0"},
        {"only rank", [&] { return net().OnlyRank(only); }, zsrv::kOnlyRankPath, "kvs=Zindrel&" + id + "&mode=0"},
        {"submit", [&] { return net().SubmitScore(score); }, zsrv::kScorePath,
         "kvs=Zindrel&" + id + "&score=-5&mode=0&point=KEY&reverse=1"},
    };
    for (Case& c : cases) {
        forget();
        ASSERT_TRUE(c.send()) << c.what;
        // Sending returns before the service has seen the request, so this polls in steps of one
        // millisecond, up to 5000 times. If nothing arrives, the comparison below fails on an
        // empty list instead of the test hanging.
        for (int i = 0; i < 5000 && seen().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Comparing the whole list checks path and body together, and also fails if more than one
        // request has been recorded for the case.
        EXPECT_EQ(seen(), (std::vector<Seen>{{c.path, c.body}})) << c.what;
    }
    zen::HttpClient& client = zen::HttpClient::shared();
    // The loop above dispatched no replies, so they are handled here, while the structs they write
    // into still exist. A wait that returns false ends the loop, so a lost reply can't block the
    // test for good.
    while (client.pendingCount() > 0 && client.waitForReplies(5000)) {
        client.dispatchReplies();
    }
    // The name arrives intact at the service.
    EXPECT_EQ(reg.result, 1);
    EXPECT_EQ(m_server->store().authenticate(kUuid, reg.password), "a&b=% 日本");
}

TEST_F(VeskoNetInterfaceTest, StoresAtMostAHundredValidEntries)
{
    // Of 150 items the first 100 are stored: index 99 holds n99 with rank 100, and the rest are
    // dropped. The reply still counts as a success.
    ASSERT_TRUE(fetchCrafted(items(150)));
    EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(kMain), 100);
    EXPECT_EQ(row(0).name, "n0");
    EXPECT_EQ(row(99).name, "n99");
    EXPECT_EQ(row(99).rank, 100);
    EXPECT_TRUE(DB_Ranking::getInstance()->IsLoadRanking(kMain));
    EXPECT_FALSE(DB_Ranking::getInstance()->GetNeedLoadRanking(kMain));

    // Invalid entries are skipped without using up an index; a row whose name shows nothing
    // keeps its place; blanks in names are kept; any sibling after the first item is read, and
    // `me` marks the player's row.
    DB_Ranking::getInstance()->SetNeedLoadRanking(true, kMain);
    // Traced through: the item without a score and the two with a negative number are dropped, so
    // the nameless rank 3 lands at index 0, rank 4 at index 1 and the entry element at index 2.
    // Numbers are read leniently: " 4" gives 4 and "7x" gives 7.
    ASSERT_TRUE(fetchCrafted("<r><head>x</head>"
                             "<item><rank>1</rank><name>no score</name></item>"
                             "<item><rank>-1</rank><name>neg</name><score>5</score></item>"
                             "<item><rank>2</rank><name>neg</name><score>-5</score></item>"
                             "<item><rank>3</rank><name></name><score>5</score></item>"
                             "<item><rank> 4</rank><name>  two blanks </name><score>7x</score><me>1</me></item>"
                             "<entry><rank>5</rank><name>&amp;&lt;</name><score>8</score></entry>"
                             "</r>"));
    EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(kMain), 3);
    EXPECT_EQ(row(0).name, "");
    EXPECT_EQ(row(0).rank, 3);
    EXPECT_EQ(row(1).name, "  two blanks ");
    EXPECT_EQ(row(1).rank, 4);
    EXPECT_EQ(row(1).score, 7);
    EXPECT_EQ(row(2).name, "&<");
    int me = -1;
    // The result is the cache index 1, not the rank 4 of that row. Starting from -1 shows that the
    // call really wrote a value.
    EXPECT_TRUE(DB_Ranking::getInstance()->GetMyIndex(me, kMain));
    EXPECT_EQ(me, 1);
    EXPECT_FALSE(DB_Ranking::getInstance()->GetNeedLoadRanking(kMain));
}

// Older services, and other players, may hold names with nothing to see or with characters a
// name may no longer have: their rows still come through, so no rank goes missing in a list.
TEST_F(VeskoNetInterfaceTest, RowsWhoseNamesShowNothingAreStillListed)
{
    // The third literal is split in two because a hex escape takes in every hex digit that follows
    // it, and the letters a and b would be read as part of the last byte.
    const std::string names[] = {"   ", "a\xc2\x85", "\xe2\x80\xae" "ab", "\xe2\x80\x8b"};
    // Ranks start at 2, so rank and index differ by two and a mix-up of them can't pass unnoticed.
    std::string body = "<r>";
    for (int i = 0; i < 4; ++i) {
        body += "<item><rank>" + std::to_string(i + 2) + "</rank><name>" + names[i] + "</name><score>" +
                std::to_string(1000 + i) + "</score></item>";
    }
    ASSERT_TRUE(fetchCrafted(body + "</r>"));
    ASSERT_EQ(DB_Ranking::getInstance()->GetRankingNr(kMain), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(row(i).rank, i + 2);
        // The parser gives a name of blanks as no text at all.
        EXPECT_EQ(row(i).name, i == 0 ? std::string() : names[i]);
    }
}

TEST_F(VeskoNetInterfaceTest, AReplyWithoutEntriesKeepsTheCachedList)
{
    // Fills the cache with n0 to n2 first, so each reply below has something it could wrongly
    // overwrite or clear.
    ASSERT_TRUE(fetchCrafted(items(3)));
    struct Case {
        const char* what;
        std::string body;
        int status;
    } cases[] = {
        {"no item", "<r><entry><rank>1</rank><name>x</name><score>1</score></entry></r>", 200},
        {"only invalid items", "<r><item><rank>1</rank><name>x</name></item></r>", 200},
        {"not xml", "Internal error <b>", 200},
        {"empty body", "", 200},
        {"status 500", items(2), 500},
    };
    // The status 500 case carries two valid items, so the status alone must reject it; had they
    // been stored, the count would be 2 instead of 3. In the first case an entry element has no
    // item before it, so it doesn't start a list.
    for (const Case& c : cases) {
        EXPECT_FALSE(fetchCrafted(c.body, c.status)) << c.what;
        EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(kMain), 3) << c.what;
        EXPECT_EQ(row(2).name, "n2") << c.what;
    }
}

// The result codes tell the outcomes apart: 1 is success, 3 means the credentials were refused,
// and 2 covers other failures such as a server error, an unusable body or a dropped connection.
TEST_F(VeskoNetInterfaceTest, LoginAndRegisterReplies)
{
    std::string pw = signIn("Ann");
    struct Case {
        const char* what;
        zsrv::Fault fault;
        std::string password;
        int result;
        bool flag;
        std::string name;
    } cases[] = {
        {"real login", {}, pw, 1, true, "Ann"},
        {"wrong password", {}, "nope", 3, false, ""},
        {"401 on a dropped transfer", {zsrv::kLoginPath, 1, 0, false, 401, ""}, pw, 3, false, ""},
        {"500", {zsrv::kLoginPath, 1, 0, false, 500, "<r><name>Ann</name></r>"}, pw, 2, false, ""},
        {"empty name", {zsrv::kLoginPath, 1, 0, false, 200, "<r><name></name></r>"}, pw, 2, false, ""},
        {"not xml", {zsrv::kLoginPath, 1, 0, false, 200, "<r><name>Ann"}, pw, 2, false, ""},
        {"dropped", {zsrv::kLoginPath, 1, 0, true, 0, ""}, pw, 2, false, ""},
    };
    for (Case& c : cases) {
        // A case with an empty fault path sets no fault, so the service answers by itself from the
        // account that signIn made.
        if (!c.fault.path.empty()) {
            m_server->setFault(c.fault);
        }
        // A new struct for each case keeps the name from the successful login out of the failing
        // ones, which expect it to be empty.
        Info::_loginInfo info = login(kUuid, c.password);
        ASSERT_TRUE(net().Login(info)) << c.what;
        await(info);
        EXPECT_EQ(info.result, c.result) << c.what;
        EXPECT_EQ(m_flag, c.flag) << c.what;
        EXPECT_EQ(info.name, c.name) << c.what;
    }

    Info::_registerInfo bad = enrol(kUuid, "123456789"); // the service refuses nine characters
    ASSERT_TRUE(net().Register(bad));
    await(bad);
    EXPECT_EQ(bad.result, 2);
    EXPECT_TRUE(bad.password.empty());
}

TEST_F(VeskoNetInterfaceTest, SubmitAndOwnRankReplies)
{
    DB_Player* player = DB_Player::getInstance();
    int64_t rank = 0, score = 0, entries = 0;

    // A submission is accepted only by a whole reply that reads as a score reply; a 200 alone
    // is not enough, or a time that never reached the board would count as sent.
    struct Bad {
        const char* what;
        zsrv::Fault fault;
    };
    // The oversized body is a correct score reply padded with 17 × 1,048,576 blanks, so size is
    // the reason it must fail. The failing replies come before the good one because the good one
    // stores a rank, after which GetPlayerRanking would return true.
    const Bad bad[] = {
        {"an empty body", {zsrv::kScorePath, 1, 0, false, 200, ""}},
        {"a reply cut off mid-transfer", {zsrv::kScorePath, 1, 0, true, 0, ""}},
        {"garbage", {zsrv::kScorePath, 1, 0, false, 200, "\x01\x02 not xml <<"}},
        {"another XML document", {zsrv::kScorePath, 1, 0, false, 200, "<r><name>x</name></r>"}},
        {"a rank that is no number", {zsrv::kScorePath, 1, 0, false, 200, "<r><rank>first</rank><score>1</score></r>"}},
        {"a captive portal's page", {zsrv::kScorePath, 1, 0, false, 200,
                                     "<html><head><title>Sign in</title></head><body><p>Accept the terms</p></body></html>"}},
        {"a reply over the size cap", {zsrv::kScorePath, 1, 0, false, 200,
                                       "<r><rank>1</rank><score>1</score>" + std::string(17u << 20, ' ') + "</r>"}},
        {"a refusal", {zsrv::kScorePath, 1, 0, false, 403, ""}},
    };
    // One struct serves all the submissions, so the result must be written anew by each reply: 2
    // for every bad one, then 1 for the good one.
    Info::_scoreInfo submit = scoreOf("pw", "key", 100, 0, false);
    for (const Bad& c : bad) {
        m_server->setFault(c.fault);
        ASSERT_TRUE(net().SubmitScore(submit)) << c.what;
        await(submit);
        EXPECT_FALSE(m_flag) << c.what;
        EXPECT_EQ(submit.result, 2) << c.what;
        EXPECT_FALSE(player->GetPlayerRanking(rank, score, kMain)) << c.what;
    }
    m_server->setFault({zsrv::kScorePath, 1, 0, false, 200, "<r><rank>7</rank><score>100</score></r>"});
    ASSERT_TRUE(net().SubmitScore(submit));
    await(submit);
    EXPECT_TRUE(m_flag);
    EXPECT_EQ(submit.result, 1);
    ASSERT_TRUE(player->GetPlayerRanking(rank, score, kMain));
    EXPECT_EQ(rank, 7);

    m_server->setFault({zsrv::kOnlyRankPath, 1, 0, false, 200, "<r><rank>12</rank><score>3456</score></r>"});
    Info::_onlyRankInfo only = list(kUuid, "pw");
    ASSERT_TRUE(net().OnlyRank(only));
    await(only);
    EXPECT_TRUE(m_flag);
    // The new reply replaces the stored rank 7 with 12. It carries no number of entries, which the
    // cache reports as -1.
    ASSERT_TRUE(player->GetPlayerRanking(rank, score, entries, kMain));
    EXPECT_EQ(rank, 12);
    EXPECT_EQ(score, 3456);
    EXPECT_EQ(entries, -1);

    // 400: the service has no score of ours, so the stored best goes out again next time.
    DataRanking& record = DataRankingManager::getInstance()->getData(kMain);
    // Clearing the flag first means that the 1 checked below can come from nothing but the
    // handling of the 400 reply.
    record.needSubmit = 0;
    record.score = 4321;
    m_server->setFault({zsrv::kOnlyRankPath, 1, 0, false, 400, ""});
    ASSERT_TRUE(net().OnlyRank(only));
    await(only);
    EXPECT_FALSE(m_flag);
    EXPECT_EQ(only.result, 2);
    EXPECT_EQ(record.needSubmit, 1);
    DataRanking reloaded;
    // Reading the file back shows that the flag was saved to disk as well as set in memory, with
    // the stored score left unchanged, so the resubmission survives a restart.
    ASSERT_TRUE(MessagepackUtil<DataRanking>::Load(SaveDirectory::Writable() + DataRankingManager::FileName(kMain), reloaded));
    EXPECT_EQ(reloaded.needSubmit, 1);
    EXPECT_EQ(reloaded.score, 4321);
}

TEST_F(VeskoNetInterfaceTest, RefusesWhatNamesNoRankingKind)
{
    // The kind table has (Zindrel, 0) only: another name or mode (a negative one too) sends nothing.
    Info::_rankingInfo other = list(kUuid, "pw");
    other.kvs = "Other";
    Info::_rankingInfo noMode = list(kUuid, "pw", -1);
    Info::_scoreInfo mode7 = scoreOf("pw", "KEY", 1, 7, false);
    EXPECT_FALSE(net().Ranking(other));
    EXPECT_FALSE(net().MyRanking(noMode));
    EXPECT_FALSE(net().OnlyRank(other));
    EXPECT_FALSE(net().SubmitScore(mode7));
    // Nothing may be left in the client's queue either: a request still pending could reach the
    // service after the check on seen().
    EXPECT_EQ(zen::HttpClient::shared().pendingCount(), 0u);
    EXPECT_TRUE(seen().empty());
}

TEST_F(VeskoNetInterfaceTest, NoInterfaceMeansNothingSent)
{
    Info::_loginInfo info = login(kUuid, "pw");
    bool called = false;
    info.callback = [&](bool) { called = true; };
    VeskoNetDispatcher::getInstance().SetInterface(nullptr);
    EXPECT_FALSE(net().Login(info));
    // Dispatching gives a wrongly queued reply the chance to run the callback; without this the
    // last check could pass too early.
    zen::HttpClient::shared().dispatchReplies();
    EXPECT_FALSE(called);
}

TEST_F(VeskoNetInterfaceTest, TheLogNeverCarriesThePasswordNorTheWholeIdentifier)
{
    // Capturing starts before signIn, so the lines logged while the account is set up are checked
    // too.
    zen::LogCapture log;
    std::string pw = signIn();
    Info::_loginInfo signOn = login(kUuid, pw);
    ASSERT_TRUE(net().Login(signOn));
    await(signOn);
    Info::_registerInfo reg = enrol(kUuid, "Bob");
    ASSERT_TRUE(net().Register(reg));
    await(reg);
    // This has to stop the test on failure: find() reports an empty string at position 0, so an
    // empty password would make every log line below look like a leak.
    ASSERT_EQ(reg.result, 1);
    Info::_rankingInfo mine = list(kUuid, reg.password);
    ASSERT_TRUE(net().MyRanking(mine));
    await(mine);

    EXPECT_TRUE(log.contains("Request URL : " + m_server->baseUrl() + zsrv::kLoginPath +
                             " field: uuid=devi…&password=<hidden>)"));
    EXPECT_TRUE(log.contains("kvs=Zindrel&uuid=devi…&password=<hidden>&mode=0)"));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(kUuid), std::string::npos) << line;
        EXPECT_EQ(line.find(pw), std::string::npos) << line;
        EXPECT_EQ(line.find(reg.password), std::string::npos) << line;
    }
}

// Encoding works on bytes, so one character of three UTF-8 bytes becomes three escapes. Redaction
// goes by field name: "password%3Dx" inside the kvs value is left alone. Masking counts characters
// rather than bytes, keeping the first four of six in the Japanese example, and adds no ellipsis
// to an empty identifier.
TEST(VeskoNetInterfaceEngineText, EncodesEveryReservedByte)
{
    EXPECT_EQ(VeskoNetInterfaceEngine::EncodeFormValue("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(VeskoNetInterfaceEngine::EncodeFormValue("a b+&=%/?"), "a%20b%2B%26%3D%25%2F%3F");
    EXPECT_EQ(VeskoNetInterfaceEngine::EncodeFormValue("日"), "%E6%97%A5");
    EXPECT_EQ(SecretText::RedactForm("uuid=abcdefg&password=secret&mode=0"), "uuid=abcd…&password=<hidden>&mode=0");
    EXPECT_EQ(SecretText::RedactForm("password=s"), "password=<hidden>");
    EXPECT_EQ(SecretText::RedactForm("kvs=password%3Dx&name=uuid%3Dy"), "kvs=password%3Dx&name=uuid%3Dy");
    EXPECT_EQ(SecretText::MaskIdentifier("日本語の端末"), "日本語の…");
    EXPECT_EQ(SecretText::MaskIdentifier(""), "");
}

} // namespace

// The service keeps exactly the boards the game's ranking kinds name, in the same order.
TEST(GameBoards, TheServiceKnowsEveryRankingKindOfTheGame)
{
    const auto boards = zsrv::gameBoards();
    // The sizes must match before the loop runs, as it indexes boards with the game's kind number;
    // a shorter list would be read past its end.
    ASSERT_EQ(boards.size(), static_cast<size_t>(DataRankingManager::RANKING_KIND_MAX));
    for (int k = 0; k < DataRankingManager::RANKING_KIND_MAX; ++k) {
        auto kind = static_cast<DataRankingManager::Kind>(k);
        const auto& info = DataRankingManager::GetRankingInfo(kind);
        // Adds the kind's name to a failure message, since the three checks below are the same for
        // every kind.
        SCOPED_TRACE(info.name);
        EXPECT_EQ(boards[k].kvs, info.name);
        EXPECT_EQ(boards[k].mode, info.mode);
        EXPECT_EQ(boards[k].reverse, DataRankingManager::GetRankingSort(kind));
    }
}
