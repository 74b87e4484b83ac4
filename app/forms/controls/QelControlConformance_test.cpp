// The conformance suite on the two test controls and the placeholder.
#include "app/forms/controls/testsupport/QelControlConformance.h"

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelPlaceholderControl.h"
#include "app/forms/controls/testsupport/QelTestControls.h"

// The factory makes the clones: the test classes stand under its names.

template <>
struct QelConformanceTraits<TQelTestEdit> {
  // Registration comes first because a clone is looked up by class name in the registry.
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    RegisterTestControlClasses();
    return new TQelTestEdit({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};

template <>
struct QelConformanceTraits<TQelTestLine> {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    RegisterTestControlClasses();
    return new TQelTestLine({owner, parent, nullptr, false});
  }
  // A line has no enter and exit.
  static constexpr bool kWindowed = false;
};

template <>
struct QelConformanceTraits<TQelPlaceholderControl> {
  // Goes through the real factory: a label becomes TQelLabel, and only while that class has no
  // creator does the placeholder come out.
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    TQelLabelElement label;
    label.Caption = "Text";
    QWidget* control = CreateControlForElement(label, owner, parent, nullptr);
    // Reading the element may have set a name, so it is emptied.
    QelMaskControlOf(control)->SetQelName("");
    return control;
  }
  static constexpr bool kWindowed = true;
};

using ConformingControls = ::testing::Types<TQelTestEdit, TQelTestLine, TQelPlaceholderControl>;
// Runs the shared suite once for each listed type, using its traits.
INSTANTIATE_TYPED_TEST_SUITE_P(SharedParts, QelControlConformance, ConformingControls);
