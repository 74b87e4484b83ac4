// The recently opened project files, newest first, kept in the per-user
// settings under <registry key>\History ("MaxHistory" and "LpApp1" ...), and
// the menu items made of them.
//
// Paths are engine names (Windows-1252) and compared without regard to
// case.  A damaged settings file cannot make loading run long: a maximum
// outside 1 to 100 counts as missing (10).
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

class TQelHistory : public QObject {
  Q_OBJECT

 public:
  static constexpr int32_t kDefaultMaximum = 10;
  static constexpr int32_t kLargestMaximum = 100;

  // settingsFile: the per-user settings file; registryKey: the key the
  // history lives under (the frame gives "Software\Halvane\VorlaneDB Studio 4").
  TQelHistory(QObject* owner, std::string settingsFile, std::string registryKey);

  void Load();
  void Save();
  // Puts an existing file's path on top (moving it when listed) and saves.
  void Add(const std::string& path);
  // Replaces the menu's items by one per entry, "&1: <path>" and so on; the
  // handler gets the chosen entry's index (from 0).
  void FillMenu(QMenu* parent, std::function<void(int index)> handler);

  const std::vector<std::string>& Entries() const { return entries_; }
  int32_t Maximum() const { return maximum_; }

 private:
  std::string KeyPath() const;

  std::string settingsFile_;
  std::string registryKey_;
  std::vector<std::string> entries_;
  int32_t maximum_ = kDefaultMaximum;
};
