// tests/support/chat_app_stand_in.h: a stand-in for the chat app's local IPC sockets in a test's
// folder: answers the presence publisher's hello and activities as a test scripts it, and keeps
// every frame it got.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {
enum class ChatReply : std::uint8_t {
  Ready,        // a hello: the app's ready event
  NotReady,     // a hello: a frame without the ready event
  Ack,          // an activity: taken
  Refused,      // an activity: the app's error event
  PingThenAck,  // an activity: a ping first, then taken once the pong came
  Close,        // either: a close frame with a reason, then the socket shut
  Silent,       // either: nothing
  Huge,         // either: a frame that says it is longer than any the publisher reads
};

struct ChatFrame {
  int socket = 0;  // the number of the socket it came in on
  std::uint32_t op = 0;
  std::string payload;
};

class ChatAppStandIn {
 public:
  // Sockets are made in `folder` as "discord-ipc-N", where the publisher looks when the runtime
  // folder (XDG_RUNTIME_DIR) names that folder.
  explicit ChatAppStandIn(std::filesystem::path folder);
  ~ChatAppStandIn();
  ChatAppStandIn(const ChatAppStandIn&) = delete;
  ChatAppStandIn& operator=(const ChatAppStandIn&) = delete;

  // Listens on socket `number`, answering hellos with `hello`; false when it cannot (also when that
  // socket is already listening: close_all first).
  bool listen(int number, ChatReply hello);
  void answer_activities(ChatReply reply);  // from now on (Ack until told otherwise)
  void close_all();  // the app goes away: every socket and connection shut, the files removed
  // Waits (real time, at most 10 s) until every byte sent to the stand-in has been read and
  // answered, so a test's fake clock may move on.
  void settle();
  std::vector<ChatFrame> frames() const;
  int connections() const;  // accepted since the start

 private:
  void serve();
  void handle(int socket_number, int connection);
  std::filesystem::path m_folder;
  mutable std::mutex m_mutex;
  std::map<int, int> m_listeners;  // socket number -> listening handle
  std::map<int, ChatReply> m_hello;
  std::vector<std::pair<int, int>> m_connections;  // socket number, handle
  ChatReply m_activity = ChatReply::Ack;
  std::vector<ChatFrame> m_frames;
  int m_accepted = 0;
  bool m_stop = false;
  std::thread m_thread;
};
}  // namespace qvtest
