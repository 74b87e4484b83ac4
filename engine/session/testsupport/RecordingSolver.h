// A solver for the session tests that records what the services hand to it
// and evaluates nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/session/testsupport/StubSolver.h"

class RecordingSolver : public StubSolver {
 public:
  struct Call {
    int number;
    std::u16string argument;
  };
  explicit RecordingSolver(uint16_t session = 1) : StubSolver(session) {}
  ~RecordingSolver() override { ++destroyed; }

  static inline int destroyed = 0;
  std::vector<Call> errors;

  void SetError(int number, const std::u16string& argument) override { errors.push_back({number, argument}); }
};
