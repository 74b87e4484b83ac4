// The peer of the DDE tests: a program that serves one topic of a service
// and answers as a data window would, so that a conversation is tested
// across two real processes.
//
//   vln_dde_test_server <service> <topic>
//
// Writes "bereit" and a line break to its standard output once it listens,
// and ends when its standard input closes (the test has gone).
//   Execute: accepted and remembered, except the command "verboten".
//   Poke: always refused.
//   Request: "Zuletzt" the last executed command, "Dienst" the service,
//   "Leer" an empty text; any other item has no data.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "platform/hvDdeTransport.h"

namespace {

class TestTopics : public ThvDdeTopics {
 public:
  TestTopics(std::string service, std::string topic) : service_(std::move(service)), topic_(std::move(topic)) {}
  bool HasTopic(const std::string& topic) override { return topic == topic_; }
  bool Execute(const std::string&, const std::string& command) override {
    if (command == "verboten") return false;
    last_ = command;
    return true;
  }
  bool Poke(const std::string&, const std::string&, const std::string&) override { return false; }
  // Text only, in Windows-1252 as text travels.
  bool Request(const std::string&, const std::string& item, uint16_t format, std::string& data) override {
    if (format != kDdeFormatText) return false;
    if (item == "Zuletzt") data = hvUtf8ToAnsi(last_);
    else if (item == "Dienst") data = service_;
    else if (item == "Leer") data.clear();
    else return false;
    return true;
  }

 private:
  std::string service_, topic_, last_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s service topic\n", argv[0]);
    return 2;
  }
  TestTopics topics(argv[1], argv[2]);
  ThvDdeServer server(topics);
  std::string error;
  if (!server.Open(argv[1], error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("bereit\n");
  std::fflush(stdout);
  for (;;) {
    std::vector<pollfd> fds{{0, POLLIN, 0}};
    for (int h : server.Handles()) fds.push_back(pollfd{h, POLLIN, 0});
    // A test that hangs must not leave this process behind for long.
    const int ready = ::poll(fds.data(), fds.size(), 120000);
    if (ready <= 0) break;
    if (fds[0].revents != 0) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
    }
    server.Pump();
  }
  server.Close();
  return 0;
}
