#include "app/designers/menu/QelFormMenuEditing.h"

#include <QCheckBox>

#include "app/designers/menu/QelMenuEditForm.h"
#include "app/forms/model/QelMask.h"
#include "app/ui/QelMessageBox.h"

bool QelEditFormMenus(QWidget* parent, TQelMask& mask, const TQelFormMenuSources& sources) {
  TQelMenuEditForm dialog(parent);
  dialog.SetStandardMenu(sources.StandardMenu);
  dialog.SetMenuFilter(&mask.MenuFilter);
  dialog.SetStandardToolBar(sources.StandardToolBar, sources.Images);
  dialog.SetToolbarFilter(&mask.ToolbarFilter);
  dialog.SetAccelFilter(&mask.AccelFilter);
  dialog.ShowSortOrderList()->setChecked(mask.ShowSortOrderList != 0);
  // The list's first three entries are the empty one and the two
  // commands that make a macro; the rest are the macros.
  for (size_t i = 3; i < sources.MacroList.size(); ++i) dialog.AddUserCommand(sources.MacroList[i]);
  QelExecDialog(dialog);
  if (!dialog.Accepted) return false;
  dialog.SaveMenu(&mask.MenuFilter);
  dialog.SaveToolbar(&mask.ToolbarFilter);
  dialog.SaveShortcuts(&mask.AccelFilter);
  mask.ShowSortOrderList = dialog.ShowSortOrderList()->isChecked() ? 1 : 0;
  return true;
}
