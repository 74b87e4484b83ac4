// The frame's DDE server end: the topics it answers are asked of the frame
// (see QelFrame.h).
#include <memory>
#include <string>

#include "app/shell/QelDdeService.h"
#include "app/shell/QelFrame.h"

namespace {

class FrameTopics : public ThvDdeTopics {
 public:
  explicit FrameTopics(TQelFrame& frame) : frame_(frame) {}
  bool HasTopic(const std::string& topic) override { return frame_.DdeHasTopic(topic); }
  bool Execute(const std::string& topic, const std::string& command) override {
    return frame_.DdeExecute(topic, command);
  }
  // Data windows take no pokes.
  bool Poke(const std::string&, const std::string&, const std::string&) override { return false; }
  bool Request(const std::string& topic, const std::string& item, uint16_t format, std::string& data) override {
    return frame_.DdeRequest(topic, item, format, data);
  }

 private:
  TQelFrame& frame_;
};

}  // namespace

void TQelFrame::OpenDdeServer() {
  if (ddeService_ != nullptr) return;
  ddeService_ = new TQelDdeService(std::make_unique<FrameTopics>(*this), this);
  std::string error;
  // Without its server end the program runs on; other programs cannot
  // reach its data windows.
  if (!ddeService_->Open(QelDdeServiceName(), error)) AddHint("DDE: " + error);
}
