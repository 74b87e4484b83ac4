#include "app/shell/QelHistory.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <filesystem>

#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMenuCaption.h"
#include "platform/hvIniFile.h"
#include "platform/hvOSPath.h"
#include "platform/hvUserSettings.h"

namespace {

// A project file of that name exists (found whatever the case of its
// letters, as every engine name is).
bool ProjectFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(hvResolveNativePath(path), ec);
}

}  // namespace

TQelHistory::TQelHistory(QObject* owner, std::string settingsFile, std::string registryKey)
    : QObject(owner), settingsFile_(std::move(settingsFile)), registryKey_(std::move(registryKey)) {
  Load();
}

std::string TQelHistory::KeyPath() const { return registryKey_ + "\\History"; }

void TQelHistory::Load() {
  entries_.clear();
  ThvRegistry registry(settingsFile_);
  int32_t maximum = 0;
  if (registry.ReadInteger(KeyPath(), "MaxHistory", maximum) != ThvRegistryRead::Ok || maximum < 1 ||
      maximum > kLargestMaximum) {
    maximum_ = kDefaultMaximum;
    return;
  }
  maximum_ = maximum;
  for (int32_t n = 1; n <= maximum_; ++n) {
    std::string path;
    const ThvRegistryRead read = registry.ReadString(KeyPath(), "LpApp" + std::to_string(n), path);
    if (read == ThvRegistryRead::WrongType) {
      // A damaged value ends the loading with what was read so far.
      maximum_ = kDefaultMaximum;
      return;
    }
    if (read == ThvRegistryRead::Ok && ProjectFileExists(path)) entries_.push_back(path);
  }
}

void TQelHistory::Save() {
  ThvRegistry registry(settingsFile_);
  registry.DeleteKey(KeyPath());
  registry.CreateKey(KeyPath());
  registry.WriteInteger(KeyPath(), "MaxHistory", maximum_);
  const size_t count = std::min(entries_.size(), static_cast<size_t>(maximum_));
  for (size_t i = 0; i < count; ++i) registry.WriteString(KeyPath(), "LpApp" + std::to_string(i + 1), entries_[i]);
  // The history is a convenience: a settings file that cannot be written
  // must not disturb opening a project.
  registry.Save();
}

void TQelHistory::Add(const std::string& path) {
  if (!ProjectFileExists(path)) return;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (hvSameIniName(*it, path)) {
      entries_.erase(it);
      break;
    }
  }
  entries_.insert(entries_.begin(), path);
  if (static_cast<int32_t>(entries_.size()) > maximum_) entries_.pop_back();
  Save();
}

void TQelHistory::FillMenu(QMenu* parent, std::function<void(int index)> handler) {
  if (!parent) return;
  // The chosen item may be the one whose handler fills the menu anew: the
  // old items go once their signals are done.
  for (QAction* old : parent->actions()) {
    parent->removeAction(old);
    old->deleteLater();
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    // An "&" of the path is shown as it stands, not as a shortcut mark.
    const QString caption = QStringLiteral("&%1: %2").arg(i + 1).arg(QelMenuCaptionOf(QelAnsiToQString(entries_[i])));
    QAction* action = parent->addAction(caption);
    const int index = static_cast<int>(i);
    QObject::connect(action, &QAction::triggered, parent, [handler, index] {
      if (handler) handler(index);
    });
  }
}
