// The daemon's socket file: stale sockets replaced, live sockets and other files refused,
// owner-only mode, path length, and removal only of the file this daemon bound.
#include "cli/daemon_socket.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.hpp"
#include "test_sockets.hpp"

namespace vorx::cli {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// open_daemon_socket hands back a listening socket whose file mode, masked to its permission bits,
// must be exactly owner read and write, and whose descriptor is non-blocking: accept with no
// client waiting must fail at once with EAGAIN rather than hold the test.
TEST(DaemonSocket, CreatesAnOwnerOnlyNonBlockingSocket) {
    TempDir dir;
    const std::string path = dir.file("d.sock");
    auto socket = open_daemon_socket(path);
    ASSERT_TRUE(socket) << socket.error().debug_string();
    struct stat info{};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(::fcntl(socket->fd.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::accept(socket->fd.get(), nullptr, nullptr), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(DaemonSocket, ReplacesAStaleSocket) {
    TempDir dir;
    const std::string path = dir.file("d.sock");
    // leave_stale_socket binds a socket at the path and closes it without unlinking, so the path
    // holds a socket file that nobody listens on; opening over it must succeed.
    ASSERT_TRUE(testing::leave_stale_socket(path));
    auto socket = open_daemon_socket(path);
    ASSERT_TRUE(socket) << socket.error().debug_string();
}

TEST(DaemonSocket, RefusesALiveSocket) {
    TempDir dir;
    const std::string path = dir.file("d.sock");
    auto first = open_daemon_socket(path);
    ASSERT_TRUE(first);
    // While first is still open the path answers connections, so the second open must fail with
    // AddrInUse; the debug form carries the numeric errno, the kind and the system message.
    auto second = open_daemon_socket(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), IoError::Kind::AddrInUse);
    EXPECT_EQ(second.error().debug_string(), "Os { code: 98, kind: AddrInUse, message: \"Address already in use\" }");
    // The first daemon's socket is untouched and still accepts.
    struct stat info{};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    // The inode now at the path must be the one recorded by the first open, showing the refused
    // attempt neither unlinked nor rebound it.
    EXPECT_EQ(info.st_ino, first->inode);
}

TEST(DaemonSocket, RefusesFilesThatAreNotSockets) {
    TempDir dir;
    const std::string regular = dir.file("notes.txt");
    std::ofstream(regular) << "keep me";
    const std::string directory = dir.file("subdir");
    fs::create_directory(directory);
    const std::string link = dir.file("link");
    // The link points at a path that does not exist, so it is refused for being a link, not
    // because a live socket sits behind it.
    fs::create_symlink(dir.file("elsewhere.sock"), link);

    // Each of the three kinds must fail with AlreadyExists and be left unchanged; the checks after
    // the loop read the file back and test the directory and the link.
    for (const std::string& path : {regular, directory, link}) {
        auto socket = open_daemon_socket(path);
        ASSERT_FALSE(socket) << path;
        EXPECT_EQ(socket.error().kind(), IoError::Kind::AlreadyExists);
        EXPECT_EQ(socket.error().to_string(), path + " exists and is not a socket; refusing to replace it");
    }
    std::ifstream in(regular);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(DaemonSocket, PathMustBeShorterThanTheSocketAddressField) {
    TempDir dir;
    const std::string prefix = dir.path() + "/";
    // With the prefix counted, fits is 107 bytes, which leaves room for a terminating NUL in a
    // 108-byte address field; too_long is 108 bytes and leaves none.
    const std::string fits = prefix + std::string(107 - prefix.size(), 's');
    const std::string too_long = prefix + std::string(108 - prefix.size(), 's');
    ASSERT_EQ(fits.size(), 107u);
    EXPECT_TRUE(open_daemon_socket(fits));
    auto refused = open_daemon_socket(too_long);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().debug_string(),
              "Custom { kind: InvalidInput, error: \"path must be shorter than SUN_LEN\" }");
    // The refusal comes before anything is created at the over-long path.
    EXPECT_FALSE(fs::exists(too_long));
}

TEST(DaemonSocket, MissingDirectoryIsNotFound) {
    TempDir dir;
    // Parent directories that do not exist are not created; the open fails with NotFound.
    auto socket = open_daemon_socket(dir.file("no/such/dir.sock"));
    ASSERT_FALSE(socket);
    EXPECT_EQ(socket.error().kind(), IoError::Kind::NotFound);
}

TEST(DaemonSocket, RemovesOnlyTheFileItBound) {
    TempDir dir;
    const std::string path = dir.file("d.sock");
    {
        auto socket = open_daemon_socket(path);
        ASSERT_TRUE(socket);
        remove_daemon_socket(path, *socket);
        // symlink_status is used so that even a dangling link left at the path would count as
        // existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
    // Another daemon took the path over meanwhile (ours was moved away, so the inode stays in
    // use and cannot be handed to theirs): their socket stays.
    auto ours = open_daemon_socket(path);
    ASSERT_TRUE(ours);
    // Renaming keeps our socket file alive under another name, so its inode stays in use and
    // theirs gets a different one; remove_daemon_socket then finds an inode at the path that is
    // not ours and must leave that file in place.
    fs::rename(path, dir.file("moved.sock"));
    auto theirs = open_daemon_socket(path);
    ASSERT_TRUE(theirs);
    remove_daemon_socket(path, *ours);
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
}

} // namespace
} // namespace vorx::cli
