// The designers' tests over a live data window in design mode: the
// elements their forms are made of, in form units (at 96 DPI 5 units are
// 2 pixels), and the window that loads such a form for designing.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/surface/QelDesignSurface.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"

// A label; its caption is its name unless one is given.
inline std::unique_ptr<TQelMaskElement> DesignLabel(const std::string& name, int left, int top, int right, int bottom,
                                                    const std::string& caption = {}) {
  auto label = std::make_unique<TQelLabelElement>();
  label->Name = name;
  label->Caption = caption.empty() ? name : caption;
  label->Left = static_cast<int16_t>(left);
  label->Top = static_cast<int16_t>(top);
  label->Right = static_cast<int16_t>(right);
  label->Bottom = static_cast<int16_t>(bottom);
  return label;
}

// An edit on a field, 250 x 60 units unless another width is given.
inline std::unique_ptr<TQelMaskElement> DesignEdit(const std::string& name, const std::string& field, int left, int top,
                                                   int width = 250) {
  auto edit = std::make_unique<TQelInputField>();
  edit->Name = name;
  edit->DataField = field;
  edit->Left = static_cast<int16_t>(left);
  edit->Top = static_cast<int16_t>(top);
  edit->Right = static_cast<int16_t>(left + width);
  edit->Bottom = static_cast<int16_t>(top + 60);
  return edit;
}

// A page control with an empty page for each caption; the test fills them
// through GetPage.
inline std::unique_ptr<TQelPageControlElement> DesignPageControl(const std::string& name, int left, int top, int right,
                                                                 int bottom,
                                                                 std::initializer_list<const char*> captions) {
  auto pages = std::make_unique<TQelPageControlElement>();
  pages->Name = name;
  pages->Left = static_cast<int16_t>(left);
  pages->Top = static_cast<int16_t>(top);
  pages->Right = static_cast<int16_t>(right);
  pages->Bottom = static_cast<int16_t>(bottom);
  for (const char* caption : captions) {
    auto page = std::make_unique<TQelMaskPage>();
    page->Caption = caption;
    pages->AddPage(std::move(page));
  }
  return pages;
}

// The names of the surface's selection in the order selected; the form is
// "<form>".
inline std::vector<std::string> SelectedNames(const TQelDesignSurface& surface) {
  std::vector<std::string> names;
  for (QWidget* w : surface.Selection()) {
    std::string name = "<form>";
    if (w != surface.Form()) QelMaskControlOf(w)->GetQelName(name);
    names.push_back(name);
  }
  return names;
}

// Press, one move and release on the surface at surface points, as a drag
// arrives.
inline void DragOnSurface(QWidget* surface, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
  QTest::mousePress(surface, Qt::LeftButton, mods, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(surface->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                   mods);
  QApplication::sendEvent(surface, &move);
  QTest::mouseRelease(surface, Qt::LeftButton, mods, to);
}

class DesignWindowTest : public DataWindowTest {
 protected:
  // A window set up as the frame sets one up, in design mode, with the form
  // of that file loaded (under the parent, if one is given, before it
  // loads), on the table of that name.  Its class is not registered yet.
  std::unique_ptr<TQelDataWindow> NewDesignWindow(const std::string& file, QWidget* parent = nullptr,
                                                  const std::string& table = "Kunden") {
    auto window = NewWindow(table);
    if (parent != nullptr) window->setParent(parent);
    window->EditorFlag = 1;
    window->LoadForm(file);
    return window;
  }
};
