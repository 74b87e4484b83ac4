#include "app/shell/QelProjectWindow.h"

#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <filesystem>

#include "app/shell/model/QelProject.h"
#include "foundation/hvCodePage.h"

namespace {

const QString kUnavailable = QStringLiteral("(nicht verfügbar)");

QString Wide(const std::string& ansi) { return QString::fromStdU16String(hvAnsiToWide(ansi)); }

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int type) {
  auto* node = new QTreeWidgetItem(parent, QStringList(text));
  node->setData(0, Qt::UserRole, type);
  return node;
}

int ElementNodeType(const TQelProjectElement& element) {
  if (dynamic_cast<const TQelProjectForm*>(&element) != nullptr) return 4;
  if (dynamic_cast<const TQelProjectModule*>(&element) != nullptr) return 5;
  if (dynamic_cast<const TQelProjectJob*>(&element) != nullptr) return 6;
  return 7;
}

}  // namespace

TQelProjectWindow::TQelProjectWindow(QWidget* parent)
    : QWidget(parent), emptyLabel_(new QLabel(QStringLiteral("Kein Projekt geladen"), this)), tree_(nullptr) {
  setObjectName(QStringLiteral("ProjectWindow"));
  emptyLabel_->setObjectName(QStringLiteral("EmptyLabel"));
  emptyLabel_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(emptyLabel_);
}

void TQelProjectWindow::SetProject(TQelProject* project) {
  project_ = project;
  modified_ = false;
  // The tree is made with the first project.
  if (tree_ == nullptr && project != nullptr) {
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("ProjectTree"));
    tree_->setHeaderHidden(true);
    layout()->addWidget(tree_);
  }
  if (tree_ == nullptr) return;
  tree_->clear();
  emptyLabel_->setVisible(project == nullptr);
  tree_->setVisible(project != nullptr);
  if (project == nullptr) return;
  tree_->setUpdatesEnabled(false);
  auto* root = new QTreeWidgetItem(tree_, QStringList(Wide(project->Name)));
  root->setData(0, Qt::UserRole, 1);
  AddNode(root, QStringLiteral("Datenmodell"), 0);
  for (int i = 0; i < project->GetFamilyCount(); ++i) {
    TQelProjectFamily& family = project->GetFamily(i);
    std::string file = family.FileName;
    for (char& c : file)
      if (c == '\\') c = '/';
    const QString base = Wide(std::filesystem::path(file).stem().string());
    QTreeWidgetItem* table = AddNode(root, base, 2);
    AddNode(table, base, 3);
    for (int e = 0; e < family.GetElementCount(); ++e) {
      const TQelProjectElement& element = family.GetElement(e);
      QTreeWidgetItem* node = AddNode(table, Wide(element.Name), ElementNodeType(element));
      if (const auto* form = dynamic_cast<const TQelProjectForm*>(&element))
        AddNode(node, Wide(form->GetModule().Name), 9);
    }
  }
  tree_->setUpdatesEnabled(true);
  tree_->setCurrentItem(root);
  root->setExpanded(true);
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
