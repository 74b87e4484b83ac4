// What the menu designer's three inspectors show: the selected tree node
// (through one long-lived proxy), a tool-bar button and a shortcut, each a
// Qt object whose published properties the property grid edits and whose
// IQelInspectable answers name the rows and give their value lists.  The
// values are checked by the dialog before they are written.
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

#include "app/designers/model/menu/QelMenuDesign.h"
#include "app/shell/model/QelPublishedProperties.h"

class TQelMenuInspectable : public IQelInspectable {
 public:
  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string&, std::string&) override {}
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override { return name != "Tag" && name != "Name"; }
  bool IsPropertyReadOnly(const std::string&) override { return false; }
  bool SetPropertyValue(const std::string&, const std::string&) override { return false; }

  // The command drop-down's texts.
  const std::vector<std::string>* Commands = nullptr;
};

class TTreeNodeAsComponent : public QObject, public TQelMenuInspectable {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Command READ Command WRITE SetCommand)

 public:
  QString Caption() const;
  void SetCaption(const QString& caption);
  QString Command() const;
  void SetCommand(const QString& command);

  TQelMenuNode* Node = nullptr;
};

// The one proxy, made when it is first asked for and kept until the
// program ends.
TTreeNodeAsComponent& TreeNodeInspectorProxy();

class TToolButtonListEntry : public QObject, public TQelMenuInspectable {
  Q_OBJECT
  Q_PROPERTY(QString Command READ Command WRITE SetCommand)
  Q_PROPERTY(QString Image READ Image)
  Q_PROPERTY(TToolButtonStyle Style READ Style WRITE SetStyle)

 public:
  enum TToolButtonStyle { tbsButton, tbsSeparator };
  Q_ENUM(TToolButtonStyle)

  QString Command() const;
  void SetCommand(const QString& command);
  QString Image() const { return Entry.Picture.empty() ? QStringLiteral("(Leer)") : QStringLiteral("(TBitmap)"); }
  TToolButtonStyle Style() const { return Entry.Separator ? tbsSeparator : tbsButton; }
  void SetStyle(TToolButtonStyle style) { Entry.Separator = style == tbsSeparator; }

  TQelButtonEntry Entry;
};

class TAccelListEntry : public QObject, public TQelMenuInspectable {
  Q_OBJECT
  Q_PROPERTY(QString Command READ Command WRITE SetCommand)
  Q_PROPERTY(QString Key READ Key WRITE SetKey)
  Q_PROPERTY(TAdditionalKeys AdditionalKeys READ AdditionalKeys WRITE SetAdditionalKeys)

 public:
  enum TAdditionalKey { akShift = 1, akAlt = 2, akCtrl = 4 };
  Q_DECLARE_FLAGS(TAdditionalKeys, TAdditionalKey)
  Q_FLAG(TAdditionalKeys)

  QString Command() const;
  void SetCommand(const QString& command);
  QString Key() const;
  void SetKey(const QString& key);
  TAdditionalKeys AdditionalKeys() const { return TAdditionalKeys(Entry.ShiftState); }
  void SetAdditionalKeys(TAdditionalKeys keys) { Entry.ShiftState = static_cast<uint8_t>(keys.toInt()); }
  // "Ctrl+N"; empty without key.
  QString ShortCutText() const;

  TQelAccelEntry Entry;
};
