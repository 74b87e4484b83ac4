#include "app/shell/QelProjectWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <filesystem>

#include "app/shell/QelStringEditorDialog.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectProperties.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"
#include "foundation/hvCodePage.h"

namespace {

const QString kUnavailable = QStringLiteral("(nicht verfügbar)");
constexpr int kItemRole = Qt::UserRole + 1;

QString Wide(const std::string& ansi) { return QString::fromStdU16String(hvAnsiToWide(ansi)); }
std::string Ansi(const QString& text) { return hvWideToAnsi(text.toStdU16String()); }

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int type, const void* item) {
  auto* node = new QTreeWidgetItem(parent, QStringList(text));
  node->setData(0, Qt::UserRole, type);
  node->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
  return node;
}

// The project's messages go to the window's message boxes.
class WindowMessenger : public TQelMessenger {
 public:
  explicit WindowMessenger(QWidget* parent) : parent_(parent) {}
  int Ask(const std::string& text, const std::string& caption, int buttons, int icon) override {
    return QelMessageBox(parent_, QString::fromStdString(text), QString::fromStdString(caption),
                         static_cast<TQelMessageButtons>(buttons), static_cast<TQelMessageIcon>(icon));
  }

 private:
  QWidget* parent_;
};

// Stored texts break lines with CR LF, the text field with LF.
QString ToField(const std::string& ansi) { return Wide(ansi).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
std::string FromField(QString text) { return Ansi(text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"))); }

QString FileNameOnly(const std::string& path) {
  std::string file = path;
  for (char& c : file)
    if (c == '\\') c = '/';
  return Wide(std::filesystem::path(file).filename().string());
}

int ElementNodeType(const TQelProjectElement& element) {
  if (dynamic_cast<const TQelProjectForm*>(&element) != nullptr) return 4;
  if (dynamic_cast<const TQelProjectModule*>(&element) != nullptr) return 5;
  if (dynamic_cast<const TQelProjectJob*>(&element) != nullptr) return 6;
  return 7;
}

}  // namespace

TQelProjectWindow::TQelProjectWindow(QWidget* parent)
    : QWidget(parent),
      emptyLabel_(new QLabel(QStringLiteral("Kein Projekt geladen"), this)),
      splitter_(nullptr),
      tree_(nullptr),
      inspector_(nullptr),
      messenger_(std::make_unique<WindowMessenger>(this)) {
  setObjectName(QStringLiteral("ProjectWindow"));
  emptyLabel_->setObjectName(QStringLiteral("EmptyLabel"));
  emptyLabel_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(emptyLabel_);
}

TQelProjectWindow::~TQelProjectWindow() {
  // The grid refers to the inspected item: it goes first.
  if (inspector_ != nullptr) inspector_->SetObjects({});
}

void TQelProjectWindow::SetProject(TQelProject* project) {
  if (inspector_ != nullptr) {
    inspector_->PostEdit();
    inspector_->SetObjects({});
  }
  inspected_.reset();
  project_ = project;
  modified_ = false;
  // The tree and the inspector are made with the first project.
  if (tree_ == nullptr && project != nullptr) {
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("InspectorSplitter"));
    splitter_->setChildrenCollapsible(false);
    tree_ = new QTreeWidget(splitter_);
    tree_->setObjectName(QStringLiteral("ProjectTree"));
    tree_->setHeaderHidden(true);
    inspector_ = new TQelPropertyGrid(splitter_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    SetInspectorHeight(inspectorHeight_);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { inspectorHeight_ = splitter_->sizes().value(1); });
    layout()->addWidget(splitter_);
    TQelPropertyGridModel& model = inspector_->Model();
    model.OnSetValue = [this](const TQelPropertyRow& row, const std::string& text) { return InspectorSetValue(row, text); };
    model.OnValueChanged = [this](const TQelPropertyRow& row) { InspectorValueChanged(row); };
    model.OnCallEditor = [this](const TQelPropertyRow& row) { return InspectorCallEditor(row); };
    model.OnEnableExternalEditor = [this](const TQelPropertyRow& row) {
      return project_ != nullptr && inspected_ != nullptr && inspected_->Item() == project_ && row.Property == "IconFile";
    };
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) { ShowItem(current); });
  }
  if (tree_ == nullptr) return;
  tree_->clear();
  emptyLabel_->setVisible(project == nullptr);
  splitter_->setVisible(project != nullptr);
  if (project == nullptr) return;
  tree_->setUpdatesEnabled(false);
  auto* root = new QTreeWidgetItem(tree_, QStringList(Wide(project->Name)));
  root->setData(0, Qt::UserRole, 1);
  root->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(project)));
  AddNode(root, QStringLiteral("Datenmodell"), 0, &project->Database);
  for (int i = 0; i < project->GetFamilyCount(); ++i) {
    TQelProjectFamily& family = project->GetFamily(i);
    std::string file = family.FileName;
    for (char& c : file)
      if (c == '\\') c = '/';
    const QString base = Wide(std::filesystem::path(file).stem().string());
    QTreeWidgetItem* table = AddNode(root, base, 2, &family);
    AddNode(table, base, 3, &family);
    for (int e = 0; e < family.GetElementCount(); ++e) {
      TQelProjectElement& element = family.GetElement(e);
      QTreeWidgetItem* node = AddNode(table, Wide(element.Name), ElementNodeType(element), &element);
      if (auto* form = dynamic_cast<TQelProjectForm*>(&element))
        AddNode(node, Wide(form->GetModule().Name), 9, &form->GetModule());
    }
  }
  tree_->setUpdatesEnabled(true);
  tree_->setCurrentItem(root);
  root->setExpanded(true);
  ShowItem(root);
}

int TQelProjectWindow::InspectorHeight() const { return inspectorHeight_; }

void TQelProjectWindow::SetInspectorHeight(int height) {
  inspectorHeight_ = height;
  if (splitter_ != nullptr) splitter_->setSizes({std::max(splitter_->height() - height, 1), height});
}

void* TQelProjectWindow::GetNodeItem(const QTreeWidgetItem* node) {
  return node != nullptr ? reinterpret_cast<void*>(node->data(0, kItemRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TQelProjectWindow::FindNodeByItem(const void* item) const {
  if (tree_ == nullptr || item == nullptr) return nullptr;
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it)
    if (GetNodeItem(*it) == item) return *it;
  return nullptr;
}

void TQelProjectWindow::RefreshSelection() {
  if (tree_ != nullptr) ShowItem(tree_->currentItem());
}

TQelStringEditorDialog& TQelProjectWindow::StringEditor() {
  if (stringEditor_ == nullptr) stringEditor_ = new TQelStringEditorDialog(this);
  return *stringEditor_;
}

void TQelProjectWindow::ShowItem(QTreeWidgetItem* node) {
  if (inspector_ == nullptr) return;
  inspector_->PostEdit();
  std::unique_ptr<TQelInspectorItem> item;
  if (project_ != nullptr && node != nullptr) {
    void* shown = GetNodeItem(node);
    switch (GetNodeType(node)) {
      case 0:
        item = QelInspectDatabase(project_->Database);
        break;
      case 1: {
        TQelInspectorServices services;
        services.Messenger = messenger_.get();
        services.EditText = [this](std::string& text) {
          QString field = ToField(text);
          if (!StringEditor().Execute(field)) return false;
          text = FromField(field);
          return true;
        };
        item = QelInspectProject(*project_, services);
        break;
      }
      case 3:
        item = QelInspectFamily(*static_cast<TQelProjectFamily*>(shown));
        break;
      case 4:
      case 5:
      case 6:
      case 7:
      case 9:
        item = QelInspectElement(*static_cast<TQelProjectElement*>(shown));
        break;
      default:
        break;
    }
  }
  std::vector<TQelInspectedObject> objects;
  if (item != nullptr) objects.push_back({item.get(), item.get()});
  inspector_->SetObjects(objects);
  inspected_ = std::move(item);
}

bool TQelProjectWindow::RenameNode(QTreeWidgetItem* node, const QString& name) {
  if (node == nullptr || project_ == nullptr || locked_) return false;
  const int type = GetNodeType(node);
  if (type == 0 || type == 2 || type == 3) return false;
  bool accepted = false;
  if (type == 1) {
    // The name makes the program file's path.
    accepted = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
  } else {
    auto* element = static_cast<TQelProjectElement*>(GetNodeItem(node));
    TQelProjectFamily* family = element->Family;
    if (auto* module = dynamic_cast<TQelProjectModule*>(element); module != nullptr && module->Form != nullptr)
      family = module->Form->Family;
    accepted = VlnCheckIdentifier(name.toStdU16String()) == 0 &&
               (name.compare(node->text(0), Qt::CaseInsensitive) == 0 || family == nullptr ||
                family->FindElementByName(Ansi(name)) == nullptr);
  }
  if (!accepted) {
    QelMessageBox(this, QStringLiteral("Name \"%1\" für Projektelement ist ungültig oder bereits vergeben.").arg(name),
                  QStringLiteral("Information"), mbOK, miInformation);
    return false;
  }
  node->setText(0, name);
  if (type == 1) project_->Name = Ansi(name);
  else static_cast<TQelProjectElement*>(GetNodeItem(node))->Name = Ansi(name);
  modified_ = true;
  return true;
}

bool TQelProjectWindow::InspectorSetValue(const TQelPropertyRow& row, const std::string& text) {
  if (inspected_ == nullptr || row.Property != "Name" || row.MemberIndex >= 0) return false;
  QTreeWidgetItem* node = FindNodeByItem(inspected_->Item());
  // The database record has no node: the inspector writes its name.
  if (node == nullptr) return false;
  RenameNode(node, Wide(text));
  return true;
}

void TQelProjectWindow::InspectorValueChanged(const TQelPropertyRow& row) {
  if (inspected_ == nullptr) return;
  // A rename marks the project itself, and only when it is accepted.
  if (row.Property == "Name") return;
  modified_ = true;
  QTreeWidgetItem* node = FindNodeByItem(inspected_->Item());
  if (node == nullptr || row.Property != "Position" || (GetNodeType(node) != 2 && GetNodeType(node) != 3)) return;
  auto* family = static_cast<TQelProjectFamily*>(GetNodeItem(node));
  QString text;
  switch (family->GetPosition()) {
    case tpLocal:
      text = QStringLiteral("Die Tabelle wird beim nächsten Öffnen im privaten Verzeichnis gesucht");
      break;
    case tpProject:
      text = QStringLiteral("Die Tabelle wird beim nächsten Öffnen im Projektverzeichnis gesucht");
      family->FileName = project_->ProjectFolder() + Ansi(FileNameOnly(family->FileName));
      break;
    default:
      text = QStringLiteral("Die Tabelle wird beim nächsten Öffnen im Installationsverzeichnis gesucht");
      break;
  }
  QelMessageBox(this, text, QApplication::applicationName(), mbOK, miNone);
}

bool TQelProjectWindow::InspectorCallEditor(const TQelPropertyRow& row) {
  if (inspected_ == nullptr || project_ == nullptr) return false;
  QTreeWidgetItem* node = FindNodeByItem(inspected_->Item());
  if (inspected_->Item() == project_ && row.Property == "IconFile") {
    QFileDialog dialog(this, QStringLiteral("Symbol öffnen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Icon (*.ico)"));
    dialog.setDefaultSuffix(QStringLiteral("ico"));
    dialog.selectFile(QStringLiteral("*.ico"));
    if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const std::string file = Ansi(dialog.selectedFiles().front());
    bool changed = false;
    if (QelFileHasSignature(file)) {
      project_->IconFile = file;
      changed = true;
    } else {
      QelMessageBox(this,
                    QStringLiteral("Das ausgewählte Icon '%1' weist nicht das unterstützte Format (32x32 Pixel/16 "
                                   "Farben) auf.").arg(Wide(file)),
                    QStringLiteral("Information"), mbOK, miInformation);
    }
    modified_ = true;
    return changed;
  }
  if (row.Property != "FileName" || node == nullptr) return false;
  const int type = GetNodeType(node);
  if (type < 2 || type == 8 || type > 9) return false;
  const bool isTable = type == 2 || type == 3;
  auto* family = isTable ? static_cast<TQelProjectFamily*>(GetNodeItem(node)) : nullptr;
  auto* element = isTable ? nullptr : static_cast<TQelProjectElement*>(GetNodeItem(node));
  const std::string current = family != nullptr ? family->FileName : element->FileName;
  QFileDialog dialog(this, QString(), Wide(current));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const std::string extension = std::filesystem::path(current).extension().string();
  dialog.setNameFilter(Wide("*" + extension));
  dialog.selectFile(Wide(current));
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const std::string file = Ansi(dialog.selectedFiles().front());
  const std::string name = family != nullptr ? family->Name : element->GetCompleteName();
  bool allowed = true;
  if (OnChangeFile) OnChangeFile(name, allowed, file, family != nullptr ? 2 : type);
  if (!allowed) {
    QelMessageBox(this, QStringLiteral("Die Änderung kann nicht durchgeführt werden."),
                  QApplication::applicationName(), mbOK, miNone);
  } else if (family != nullptr) {
    family->FileName = file;
  } else {
    element->FileName = file;
  }
  modified_ = true;
  return true;
}

int TQelProjectWindow::GetNodeType(const QTreeWidgetItem* node) { return node->data(0, Qt::UserRole).toInt(); }

QString TQelProjectWindow::GetNodeQualifiedName(const QTreeWidgetItem* node) {
  const int type = GetNodeType(node);
  if (type >= 4 && type <= 8 && node->parent() != nullptr)
    return node->parent()->text(0) + QLatin1Char('.') + node->text(0);
  if (type == 9 && node->parent() != nullptr && node->parent()->parent() != nullptr)
    return node->parent()->parent()->text(0) + QLatin1Char('.') + node->parent()->text(0) + QLatin1Char('.') +
           node->text(0);
  return node->text(0);
}

QTreeWidgetItem* TQelProjectWindow::FindNodeByName(const QString& qualifiedName, int type) const {
  if (tree_ == nullptr) return nullptr;
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it)
    if (GetNodeType(*it) == type && GetNodeQualifiedName(*it).compare(qualifiedName, Qt::CaseInsensitive) == 0)
      return *it;
  return nullptr;
}

void TQelProjectWindow::SetAvailable(QTreeWidgetItem* node, bool available) {
  QString text = node->text(0);
  if (!available && !text.contains(kUnavailable)) {
    node->setText(0, text + QLatin1Char(' ') + kUnavailable);
  } else if (available && text.contains(kUnavailable)) {
    text.chop(kUnavailable.size() + 1);
    node->setText(0, text);
  }
}
