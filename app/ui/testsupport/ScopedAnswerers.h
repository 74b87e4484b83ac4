// Answerers for a test's scope: every message box asked is recorded and
// answered from a list (idOK once the list is used up); dialogs are worked
// by the given function.  The previous answerers come back at the end.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "app/ui/QelMessageBox.h"

class ScopedMessageAnswers {
 public:
  explicit ScopedMessageAnswers(std::deque<int> answers = {});
  ~ScopedMessageAnswers();
  ScopedMessageAnswers(const ScopedMessageAnswers&) = delete;
  ScopedMessageAnswers& operator=(const ScopedMessageAnswers&) = delete;

  const std::vector<TQelMessageRequest>& Asked() const { return asked_; }

 private:
  std::deque<int> answers_;
  std::vector<TQelMessageRequest> asked_;
  TQelMessageAnswerer previous_;
};

class ScopedDialogAnswerer {
 public:
  explicit ScopedDialogAnswerer(TQelDialogAnswerer answerer);
  ~ScopedDialogAnswerer();
  ScopedDialogAnswerer(const ScopedDialogAnswerer&) = delete;
  ScopedDialogAnswerer& operator=(const ScopedDialogAnswerer&) = delete;

 private:
  TQelDialogAnswerer previous_;
};
