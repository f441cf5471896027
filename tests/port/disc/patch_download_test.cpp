// tests/port/disc/patch_download_test.cpp: downloads through the system's curl (file addresses, a
// loopback web server, failures, the time limit) and the patch archive's checks.
#include "port/platform/disc/patch_download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "port/platform/files/asset_digest.h"
#include "port/platform/files/build_data_disc.h"
#include "tests/support/ppf_builder.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Downloads patch archives by way of a curl program and checks the bytes, the messages and that no
// scratch folder stays behind. The fixture redirects the temporary folder and restores the globals
// for the program and the time limit after each test. A small threaded server on the loopback
// address supplies good, failing and silent replies, and shell scripts take curl's place where no
// network may be touched. The last tests add the digest check and unpacking on top of the plain
// download. The constant here is the message expected for most failures.
const std::string CHECK_CONNECTION =
    "The download failed. Check your internet connection, or choose the patch file yourself.";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Points the system temporary folder at a test folder, so left-behind scratch folders show.
class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before setenv runs, which may invalidate the pointer that getenv
    // returned.
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) m_old_tmpdir = old;
    setenv("TMPDIR", m_tmp.path().c_str(), 1);
  }
  // An empty saved value stands for a variable that was not set. The time limit and program are
  // reset here too, so a test may change them and stop early without affecting the next.
  void TearDown() override {
    if (m_old_tmpdir.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", m_old_tmpdir.c_str(), 1);
    }
    qv::patch_download_time_limit = 600s;
    qv::patch_download_curl = "/usr/bin/curl";
  }
  // The test's own files live in a separate folder, so anything found in this one was left by a
  // download.
  bool scratch_left() const { return !fs::is_empty(m_tmp.path()); }

  qvtest::TempDir m_tmp, m_files;
  std::string m_old_tmpdir;
};

// A web server on the loopback address answering every request the same way, or never.
class LoopbackServer {
 public:
  // Port 0 lets the system pick a free port, which getsockname then reads back for the address.
  // The socket is listening before the thread starts, so a client that connects at once waits in
  // the queue instead of being refused.
  LoopbackServer(std::string response, bool answer) : m_response(std::move(response)), m_answer(answer) {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_socket, 8);
    socklen_t length = sizeof address;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  // The order matters: the flag ends the loop, the join waits for it, and only then is the socket
  // the thread was polling closed.
  ~LoopbackServer() {
    m_stop = true;
    m_thread.join();
    close(m_socket);
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/patch.rar"; }

 private:
  void serve() {
    std::vector<int> clients;
    while (!m_stop) {
      // The 20 ms limit brings the loop back to the stop flag even when no client connects.
      pollfd listener{m_socket, POLLIN, 0};
      if (poll(&listener, 1, 20) > 0) {
        const int client = accept(m_socket, nullptr, nullptr);
        if (client < 0) continue;
        std::string request;
        char buffer[4096];
        // Headers end with an empty line and may arrive in several pieces. Reading them before
        // replying avoids closing the connection on unread data, which can reset it and lose the
        // response.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t got = read(client, buffer, sizeof buffer);
          if (got <= 0) break;
          request.append(buffer, static_cast<std::size_t>(got));
        }
        if (m_answer) {
          (void)!write(client, m_response.data(), m_response.size());
          close(client);
        } else {
          // Keeping the connection open without a word leaves the client waiting for its own time
          // limit; closing it would look like an ordinary failure.
          clients.push_back(client);
        }
      }
    }
    for (const int client : clients) close(client);
  }

  std::string m_response;
  bool m_answer;
  int m_socket = -1;
  int m_port = 0;
  // Written by the destructor's thread and read by the server thread, hence atomic.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The length is taken from the body, so "served" gives Content-Length: 6. Announcing the close
// matches the server, which answers one request per connection.
std::string http(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(DownloadTest, FileAddressesAndFailures) {
  const std::string content = "patch archive bytes";
  qvtest::write_file(m_files / "a.rar", content);
  std::string error;
  const auto got = qv::patch_archive_download("file://" + (m_files / "a.rar").string(), error);
  ASSERT_TRUE(got) << error;
  EXPECT_EQ(*got, bytes(content));
  EXPECT_FALSE(scratch_left());

  // curl's own complaint stays off the terminal: the caller tells of the failure in its words.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::patch_archive_download("file://" + (m_files / "missing").string(), error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(error, CHECK_CONNECTION);
  EXPECT_FALSE(scratch_left());

  const fs::path huge = m_files / "huge.rar";
  qvtest::write_file(huge, "");
  // One byte over 64 MiB. The transfer itself is possible, so the message leaves out the advice
  // about the connection.
  fs::resize_file(huge, 0x4000001);
  error.clear();
  EXPECT_FALSE(qv::patch_archive_download("file://" + huge.string(), error));
  EXPECT_EQ(error, "The download failed.");
  EXPECT_FALSE(scratch_left());

  // A program that runs and fails, then one that cannot be started: the caller gets the same
  // message for both.
  qv::patch_download_curl = "/bin/false";
  EXPECT_FALSE(qv::patch_archive_download("file://" + (m_files / "a.rar").string(), error));
  EXPECT_EQ(error, CHECK_CONNECTION);
  qv::patch_download_curl = (m_files / "no-such-program").string();
  EXPECT_FALSE(qv::patch_archive_download("file://" + (m_files / "a.rar").string(), error));
  EXPECT_EQ(error, CHECK_CONNECTION);
  EXPECT_FALSE(scratch_left());
}

TEST_F(DownloadTest, LoopbackServer) {
  {
    LoopbackServer server(http("200 OK", "served"), true);
    std::string error;
    const auto got = qv::patch_archive_download(server.address(), error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(*got, bytes("served"));
  }
  {
    // The error page has a body, which must not be taken for the archive.
    LoopbackServer server(http("404 Not Found", "an error page"), true);
    std::string error;
    EXPECT_FALSE(qv::patch_archive_download(server.address(), error));
    EXPECT_EQ(error, CHECK_CONNECTION);
  }
  {
    // A server that never answers is given up after the time limit.
    LoopbackServer server("", false);
    // One second in place of the usual 600. The 5 seconds allowed below leave room for starting
    // the program while still showing that the limit was obeyed.
    qv::patch_download_time_limit = 1s;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qv::patch_archive_download(server.address(), error));
    EXPECT_EQ(error, CHECK_CONNECTION);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  EXPECT_FALSE(scratch_left());
}

TEST_F(DownloadTest, ConcurrentDownloadsUseTheirOwnFolders) {
  // Each file repeats a letter of its own, so bytes that strayed between the two downloads would
  // show in the comparison.
  qvtest::write_file(m_files / "a", std::string(300000, 'a'));
  qvtest::write_file(m_files / "b", std::string(300000, 'b'));
  std::optional<std::vector<std::uint8_t>> a, b;
  std::thread other([&] {
    std::string error;
    b = qv::patch_archive_download("file://" + (m_files / "b").string(), error);
  });
  std::string error;
  a = qv::patch_archive_download("file://" + (m_files / "a").string(), error);
  // The join has to come before b is read, as the other thread writes it. Each thread also has an
  // error string of its own.
  other.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, bytes(std::string(300000, 'a')));
  EXPECT_EQ(*b, bytes(std::string(300000, 'b')));
  EXPECT_FALSE(scratch_left());
}

// The build's address is https; a stand-in curl hands over a prepared archive for it.
TEST_F(DownloadTest, PatchArchiveDigestAndUnpack) {
  const std::string ppf = "PPF30" + std::string(80, 'x');
  const std::string archive = qvtest::build_archive("zip", {{"QV Jap to Eng v1.0/qv.ppf", ppf}});
  qvtest::write_file(m_files / "archive.zip", archive);
  const fs::path fake = m_files / "curl";
  // The script looks through its arguments for -o and copies the prepared archive to the path
  // after it, ignoring the address. It therefore depends on the downloader naming its output file
  // with -o.
  qvtest::write_file(fake,
                     "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                     "cp '" + (m_files / "archive.zip").string() + "' \"$out\"\n");
  // The script must be executable to be started as a program.
  chmod(fake.c_str(), 0755);
  qv::patch_download_curl = fake.string();

  qv::Sha256 state;
  qv::sha256_init(state);
  qv::sha256_update(state, bytes(archive));
  // 64 hexadecimal digits and the terminator.
  char digest[65];
  qv::sha256_finish(state, digest);
  const qv::PatchArchive saved = qv::patch_archive;
  // Of the right length and form, so it is refused for not matching, not for being malformed.
  const std::string wrong(64, '0');

  struct Case {
    const char* address;
    const char* digest;
    std::string error;
  };
  // The script would deliver the right archive for any address, and the last two rows give the
  // right digest. Their refusal must therefore come from the address not being https.
  const Case cases[] = {
      {"https://archive.invalid/qv.rar", digest, ""},
      {"https://archive.invalid/qv.rar", wrong.c_str(), "The downloaded file is not the translator's v1.0 release."},
      {"http://archive.invalid/qv.rar", digest, CHECK_CONNECTION},
      {"file:///etc/passwd", digest, CHECK_CONNECTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    qv::patch_archive = {c.address, c.digest};
    std::vector<std::uint8_t> patch;
    std::string error;
    EXPECT_EQ(qv::translation_download(patch, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(patch, bytes(ppf));
    }
  }
  // The fixture does not restore this global, so the test does it itself.
  qv::patch_archive = saved;
  EXPECT_FALSE(scratch_left());
}

// This build knows no address of the patch archive: asking for the patch contacts no one.
TEST_F(DownloadTest, TheBuildsPatchIsFetchedFromNowhere) {
  const fs::path fake = m_files / "curl";
  // The script records its arguments in a file before failing, so the absence of that file shows
  // that no program was run. Checking the message alone would not tell, since exit code 6 would
  // also count as a failed download.
  qvtest::write_file(fake, "#!/bin/sh\necho \"$@\" > '" + (m_files / "ran").string() + "'\nexit 6\n");
  chmod(fake.c_str(), 0755);
  qv::patch_download_curl = fake.string();
  std::vector<std::uint8_t> patch;
  std::string error;
  EXPECT_FALSE(qv::translation_download(patch, error));
  EXPECT_EQ(error, CHECK_CONNECTION);
  EXPECT_FALSE(fs::exists(m_files / "ran")) << qvtest::read_file(m_files / "ran");
  EXPECT_FALSE(scratch_left());
}
}  // namespace
