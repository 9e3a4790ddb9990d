// One daemon connection with a fake recognizer: replies, error replies, refused peers and
// requests that never complete.
#include "cli/connection.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "cli/json_output.hpp"
#include "test_sockets.hpp"

namespace vorx::cli {
namespace {

using testing::SocketPair;
using namespace std::chrono_literals;

const DaemonLimits kShort{300ms, 300ms, 4096};

std::vector<TextLine> sample_rows() {
    const Quad points{{{1, 2}, {3, 2}, {3, 4}, {1, 4}}};
    return {TextLine{"ABC", 0.5f, points, frame_from_points(points)}};
}

// Records the paths it is asked for; answers with the sample rows, or a not-found error for
// paths under /missing.
struct FakeRecognizer {
    std::vector<std::string> paths;

    Recognizer function() {
        return [this](const ImageSource& source) -> Result<OcrResponse, OcrError> {
            paths.push_back(source.path);
            if (source.path.starts_with("/missing"))
                return Err(OcrError::image("No such file or directory (os error 2)"));
            return OcrResponse{sample_rows()};
        };
    }
};

struct Served {
    Result<void, IoError> result;
    std::string reply;
};

Served serve_on(SocketPair& pair, std::string_view request, FakeRecognizer& fake, uid_t owner,
               bool close_writes = true) {
    pair.send(request);
    if (close_writes) pair.close_client_writes();
    Result<void, IoError> result = handle_connection(pair.daemon.get(), fake.function(), kShort, owner);
    pair.daemon.reset();
    return {std::move(result), pair.client_reads_all()};
}

Served serve(std::string_view request, FakeRecognizer& fake, uid_t owner = ::geteuid(), bool close_writes = true) {
    SocketPair pair;
    return serve_on(pair, request, fake, owner, close_writes);
}

// A socket pair made while the process runs with the effective ids `uid` and `gid`: the daemon's
// end reports them as its peer's. The process's own ids are back before it returns.
SocketPair pair_made_as(uid_t uid, gid_t gid) {
    const uid_t own_uid = ::geteuid();
    const gid_t own_gid = ::getegid();
    EXPECT_EQ(::setegid(gid), 0);
    EXPECT_EQ(::seteuid(uid), 0);
    SocketPair pair;
    // The rest of the suite must not run under borrowed ids.
    if (::seteuid(own_uid) != 0 || ::setegid(own_gid) != 0) std::abort();
    return pair;
}

TEST(HandleConnection, RepliesInTheRequestedFormat) {
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {"json\n/img/a.png\n", lines_to_json(sample_rows())},
        {"markdown\r\n /img/a.png \r\n", "```\nABC\n```\n"},
        {"tsv\n/img/a.png", "ABC\t0.500\t1.0,2.0,3.0,2.0,3.0,4.0,1.0,4.0\n"},
        {"TSV\n/img/a.png\n", "ABC\n"},
    };
    for (const Case& test : cases) {
        FakeRecognizer fake;
        Served served = serve(test.request, fake);
        EXPECT_TRUE(served.result) << test.request;
        EXPECT_EQ(served.reply, test.reply) << test.request;
        EXPECT_EQ(fake.paths, std::vector<std::string>{"/img/a.png"});
    }
}

TEST(HandleConnection, RecognizeErrorIsTheErrorReply) {
    FakeRecognizer fake;
    Served served = serve("json\n/missing.png\n", fake);
    EXPECT_TRUE(served.result);
    EXPECT_EQ(served.reply, "ERROR: Image processing error: No such file or directory (os error 2)\n");
}

TEST(HandleConnection, PathWithNulIsAnImageErrorNotAShorterPath) {
    FakeRecognizer fake;
    Served served = serve(std::string("json\n/img/a.png\0.jpg\n", 20), fake);
    EXPECT_TRUE(served.result);
    EXPECT_EQ(served.reply, "ERROR: Image processing error: file name contained an unexpected NUL byte\n");
    EXPECT_TRUE(fake.paths.empty());
}

TEST(HandleConnection, HalfRequestIsClosedWithoutReply) {
    FakeRecognizer fake;
    Served served = serve("json\n", fake);
    EXPECT_TRUE(served.result);
    EXPECT_EQ(served.reply, "");
    EXPECT_TRUE(fake.paths.empty());
}

TEST(HandleConnection, SilentClientTimesOutWithoutReply) {
    FakeRecognizer fake;
    Served served = serve("json\n", fake, ::geteuid(), false);
    ASSERT_FALSE(served.result);
    EXPECT_EQ(served.result.error().kind(), IoError::Kind::TimedOut);
    EXPECT_EQ(served.reply, "");
    EXPECT_TRUE(fake.paths.empty());
}

TEST(HandleConnection, PeerOfAnotherUserIsRefusedWithoutReply) {
    FakeRecognizer fake;
    const uid_t other = ::geteuid() + 1;
    Served served = serve("json\n/img/a.png\n", fake, other);
    ASSERT_FALSE(served.result);
    EXPECT_EQ(served.result.error().kind(), IoError::Kind::PermissionDenied);
    EXPECT_EQ(served.reply, "");
    EXPECT_TRUE(fake.paths.empty());
}

// The peer is judged by its user id alone. As root (ids 0 and 0) the test makes peers whose
// group id differs from their user id: the owner in another group is served, and another user
// whose group id equals the owner's user id is refused.
TEST(HandleConnection, PeerIsJudgedByItsUserIdNotItsGroup) {
    if (::geteuid() != 0 || ::getegid() != 0) GTEST_SKIP() << "making peers with other ids needs root";
    constexpr uid_t kOwner = 0;
    constexpr unsigned kOther = 4242;
    struct Case {
        const char* peer;
        uid_t uid;
        gid_t gid;
        bool served;
    };
    const Case cases[] = {
        {"the owner in another group", kOwner, kOther, true},
        {"another user in group 0", kOther, 0, false},
        {"another user in another group", kOther, kOther, false},
    };
    for (const Case& c : cases) {
        FakeRecognizer fake;
        SocketPair pair = pair_made_as(c.uid, c.gid);
        Served served = serve_on(pair, "markdown\n/img/a.png\n", fake, kOwner);
        if (c.served) {
            EXPECT_TRUE(served.result) << c.peer;
            EXPECT_EQ(served.reply, "```\nABC\n```\n") << c.peer;
            EXPECT_EQ(fake.paths, std::vector<std::string>{"/img/a.png"}) << c.peer;
        } else {
            ASSERT_FALSE(served.result) << c.peer;
            EXPECT_EQ(served.result.error().kind(), IoError::Kind::PermissionDenied) << c.peer;
            EXPECT_EQ(served.result.error().to_string(),
                      "connection from uid 4242 refused: the daemon serves only uid 0") << c.peer;
            EXPECT_EQ(served.reply, "") << c.peer;
            EXPECT_TRUE(fake.paths.empty()) << c.peer;
        }
    }
}

TEST(HandleConnection, ClientGoneBeforeTheReplyIsAWriteError) {
    FakeRecognizer fake;
    SocketPair pair;
    pair.send("json\n/img/a.png\n");
    pair.client.reset();
    Result<void, IoError> result = handle_connection(pair.daemon.get(), fake.function(), kShort, ::geteuid());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "Broken pipe (os error 32)");
}

} // namespace
} // namespace vorx::cli
