/*
 * Installs an answerer on construction and puts the previous one back on destruction, so nested
 * scopes must end in reverse order.
 */
#include "app/ui/testsupport/ScopedAnswerers.h"

#include <utility>

ScopedMessageAnswers::ScopedMessageAnswers(std::deque<int> answers) : answers_(std::move(answers)) {
  // The lambda keeps `this`, so the object must stay at its address while installed.
  previous_ = SetQelMessageAnswerer([this](const TQelMessageRequest& request) {
    asked_.push_back(request);
    if (answers_.empty()) return static_cast<int>(idOK);
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

ScopedMessageAnswers::~ScopedMessageAnswers() { SetQelMessageAnswerer(std::move(previous_)); }

ScopedDialogAnswerer::ScopedDialogAnswerer(TQelDialogAnswerer answerer) {
  previous_ = SetQelDialogAnswerer(std::move(answerer));
}

ScopedDialogAnswerer::~ScopedDialogAnswerer() { SetQelDialogAnswerer(std::move(previous_)); }
