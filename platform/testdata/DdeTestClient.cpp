// The client end of the DDE tests, a process of its own: it holds one
// conversation with a service and carries out the test's lines, so that a
// server is tested from a second real process.
//
//   vln_dde_test_client <service>
//
// Reads one command a line from its standard input and writes one answer
// a line to its standard output; ends when its standard input closes.
//   open <topic>            "1" when a server of the service serves it, else "0"
//   request <item>          "1 " and the data as text (Windows-1252), or "0"
//   requestas <format> <item>  the same in another clipboard format
//   poke <item>|<data>      "1" or "0"
//   execute <command>       "1" or "0"
//   close                   "1"
// In commands and data a line break is written "\n" and a backslash "\\".
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/hvDdeTransport.h"

namespace {

std::string Unescape(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      plain += text[i] == 'n' ? '\n' : text[i];
    } else {
      plain += text[i];
    }
  }
  return plain;
}

std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s service\n", argv[0]);
    return 2;
  }
  const std::string service = argv[1];
  ThvDdeConversation conversation;
  std::string line;
  while (std::getline(std::cin, line)) {
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? "" : Unescape(line.substr(blank + 1));
    std::string answer;
    try {
      if (command == "open") {
        answer = conversation.Open(service, argument) ? "1" : "0";
      } else if (command == "request") {
        std::string data;
        answer = conversation.Request(argument, data) ? "1 " + Escape(data) : "0";
      } else if (command == "requestas") {
        const size_t gap = argument.find(' ');
        const auto format = static_cast<uint16_t>(std::stoul(argument.substr(0, gap)));
        std::string data;
        answer = conversation.Request(gap == std::string::npos ? "" : argument.substr(gap + 1), data, format)
                     ? "1 " + Escape(data)
                     : "0";
      } else if (command == "poke") {
        const size_t bar = argument.find('|');
        answer = conversation.Poke(argument.substr(0, bar), bar == std::string::npos ? "" : argument.substr(bar + 1))
                     ? "1"
                     : "0";
      } else if (command == "execute") {
        answer = conversation.Execute(argument) ? "1" : "0";
      } else if (command == "close") {
        conversation.Close();
        answer = "1";
      } else {
        answer = "?";
      }
    } catch (const std::exception& e) {
      answer = std::string("E ") + Escape(e.what());
    }
    std::cout << answer << std::endl;
  }
  return 0;
}
