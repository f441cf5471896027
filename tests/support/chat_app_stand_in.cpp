// tests/support/chat_app_stand_in.cpp: a stand-in for the chat app's local IPC sockets in a test's
// folder: answers the presence publisher's hello and activities as a test scripts it, and keeps
// every frame it got.
#include "tests/support/chat_app_stand_in.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qvtest {
namespace {
// Plays the server side of a framed socket protocol for tests. A background thread polls the
// listening sockets and connections, accepts clients, reads one frame at a time, stores it and
// sends the reply the test chose. Each frame is an op and a payload length, four bytes each, then
// the payload; reads loop because a stream may deliver a frame in pieces. One mutex guards the
// state shared by that thread and the test, which normally calls listen, lets its client send,
// calls settle and then looks at the frames.
bool read_all(int handle, void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = recv(handle, at, size, 0);
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// A length_said of 0 means the payload's real size; another value goes into the header unchanged,
// so a frame can claim more than it carries. MSG_NOSIGNAL keeps a client that has already hung up
// from killing the test with SIGPIPE.
void write_frame(int handle, std::uint32_t op, const std::string& payload,
                 std::uint32_t length_said = 0) {
  std::string bytes(8, '\0');
  const std::uint32_t length = length_said != 0 ? length_said : std::uint32_t(payload.size());
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(op >> (8 * i));
    bytes[4 + i] = static_cast<char>(length >> (8 * i));
  }
  bytes += payload;
  send(handle, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Answers a hello or an activity; true when the connection is to be shut.
bool answer(int handle, ChatReply reply, bool hello) {
  switch (reply) {
    case ChatReply::Ready:
      write_frame(handle, 1, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})");
      return false;
    case ChatReply::NotReady:
      write_frame(handle, 1, R"({"cmd":"DISPATCH","evt":"WAITING","nonce":null})");
      return false;
    case ChatReply::Ack:
      write_frame(handle, 1, R"({"cmd":"SET_ACTIVITY","data":{},"evt":null,"nonce":"1"})");
      return false;
    case ChatReply::Refused:
      write_frame(handle, 1,
                  R"({"cmd":"SET_ACTIVITY","data":{"code":4000,"message":"bad"},"evt":"ERROR"})");
      return false;
    case ChatReply::PingThenAck:
      // Only the ping goes out here; handle sends the Ack when the client's op 4 frame arrives.
      write_frame(handle, 3, R"({"ping":7})");
      return false;
    case ChatReply::Close:
      write_frame(handle, 2, hello ? R"({"code":4000,"message":"Invalid Client ID"})" : "bye");
      return true;
    case ChatReply::Huge:
      // The header claims 65537 bytes but two follow, and the connection stays open.
      write_frame(handle, 1, "{}", 65537);
      return false;
    case ChatReply::Silent:
      return false;
  }
  return false;
}
}  // namespace

// The thread starts using the other members at once, which works because m_thread is declared last
// and so is initialised after them.
ChatAppStandIn::ChatAppStandIn(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_thread([this] { serve(); }) {}

// The lock is released before the join because serve needs it to see m_stop. The handles are
// closed only after the thread has ended, so it never polls a closed one here.
ChatAppStandIn::~ChatAppStandIn() {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_thread.join();
  close_all();
}

bool ChatAppStandIn::listen(int number, ChatReply hello) {
  const std::string path = (m_folder / ("discord-ipc-" + std::to_string(number))).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating null, so a path that exactly fills sun_path is refused
  // too.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return false;
  // bind fails when the socket file already exists, which is how a second listen on the same
  // number returns false without replacing the first handle.
  if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(handle, 8) != 0) {
    close(handle);
    return false;
  }
  const std::lock_guard lock(m_mutex);
  m_listeners[number] = handle;
  m_hello[number] = hello;
  return true;
}

void ChatAppStandIn::answer_activities(ChatReply reply) {
  const std::lock_guard lock(m_mutex);
  m_activity = reply;
}

// Frames, the accepted count and the scripted replies survive this, so a test can still read them
// or listen again. Removing the files is what lets a later bind on the same number succeed.
void ChatAppStandIn::close_all() {
  const std::lock_guard lock(m_mutex);
  for (const auto& [number, handle] : m_listeners) {
    close(handle);
    std::error_code ignored;
    std::filesystem::remove(m_folder / ("discord-ipc-" + std::to_string(number)), ignored);
  }
  for (const auto& [number, handle] : m_connections) close(handle);
  m_listeners.clear();
  m_connections.clear();
}

// serve holds the mutex while it reads and answers a frame, so a poll under the same mutex that
// finds nothing readable means no frame is half handled. When the deadline passes it returns
// without reporting it.
void ChatAppStandIn::settle() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const std::lock_guard lock(m_mutex);
      std::vector<pollfd> watched;
      for (const auto& [number, handle] : m_listeners) watched.push_back({handle, POLLIN, 0});
      for (const auto& [number, handle] : m_connections) watched.push_back({handle, POLLIN, 0});
      if (watched.empty() || poll(watched.data(), watched.size(), 0) == 0) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<ChatFrame> ChatAppStandIn::frames() const {
  const std::lock_guard lock(m_mutex);
  return m_frames;
}

int ChatAppStandIn::connections() const {
  const std::lock_guard lock(m_mutex);
  return m_accepted;
}

void ChatAppStandIn::serve() {
  while (true) {
    std::vector<pollfd> watched;
    std::vector<std::pair<int, bool>> numbers;  // socket number, is a listener
    {
      const std::lock_guard lock(m_mutex);
      if (m_stop) return;
      for (const auto& [number, handle] : m_listeners) {
        watched.push_back({handle, POLLIN, 0});
        numbers.push_back({number, true});
      }
      for (const auto& [number, handle] : m_connections) {
        watched.push_back({handle, POLLIN, 0});
        numbers.push_back({number, false});
      }
    }
    // The poll runs without the mutex so that tests can call in meanwhile. The 10 ms limit bounds
    // how long a new listener or a stop request goes unnoticed.
    if (poll(watched.data(), watched.size(), 10) <= 0) continue;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      const std::lock_guard lock(m_mutex);
      if (numbers[i].second) {
        // close_all may have run between the poll and this lock, leaving a stale handle in the
        // copied list.
        if (!m_listeners.contains(numbers[i].first)) continue;  // closed meanwhile
        const int connection = accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
          m_connections.push_back({numbers[i].first, connection});
          ++m_accepted;
        }
      } else {
        handle(numbers[i].first, watched[i].fd);
      }
    }
  }
}

// Runs with m_mutex already held by serve, so it must not lock it again. A failed or cut-off read
// closes the connection and stores no frame.
void ChatAppStandIn::handle(int socket_number, int connection) {
  auto known =
      std::find(m_connections.begin(), m_connections.end(), std::pair{socket_number, connection});
  if (known == m_connections.end()) return;  // closed meanwhile
  std::uint32_t header[2];
  ChatFrame frame{socket_number, 0, {}};
  bool shut = !read_all(connection, header, sizeof header);
  if (!shut) {
    frame.op = header[0];
    frame.payload.resize(header[1]);
    shut = !read_all(connection, frame.payload.data(), header[1]);
  }
  if (!shut) {
    // Stored before the reply is chosen, so a frame answered with Close is still kept.
    m_frames.push_back(frame);
    if (frame.op == 0) {
      shut = answer(connection, m_hello[socket_number], true);
    } else if (frame.op == 1) {
      // The reply is the one set at this moment. If a test changes it between the ping and the
      // pong, the pong gets no Ack.
      shut = answer(connection, m_activity, false);
    } else if (frame.op == 4 && m_activity == ChatReply::PingThenAck) {
      shut = answer(connection, ChatReply::Ack, false);
    }
  }
  if (shut) {
    close(connection);
    m_connections.erase(known);
  }
}
}  // namespace qvtest
