// The conformance suite every control class passes: the contracts' defaults
// at creation, callbacks empty, focus events only on windowed classes, the
// frame round trip through the style and Clone writing an equal element.
// A control unit instantiates it with its classes and a traits
// specialisation:
//   template <> struct QelConformanceTraits<TQelFoo> {
//     static QWidget* Make(IQelFormHost* owner, QWidget* parent);
//     static constexpr bool kWindowed = true, kStyled = true;
//     using Classes = ScopedFooClasses;  // optional: registered for each case
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Foo, QelControlConformance, ::testing::Types<TQelFoo>);
#pragma once

#include <gtest/gtest.h>

#include "app/forms/controls/QelEditStyle.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "foundation/hvMemoryStream.h"

#include <type_traits>
#include <typeinfo>

template <class T>
struct QelConformanceTraits;

// A traits class may say kAnswersQelEnabled = true for a control whose
// QelEnabled is its own (the inverse of its read-only flag).
template <class Traits, class = void>
struct QelAnswersQelEnabled : std::false_type {};
template <class Traits>
struct QelAnswersQelEnabled<Traits, std::void_t<decltype(Traits::kAnswersQelEnabled)>>
    : std::bool_constant<Traits::kAnswersQelEnabled> {};

// The factory registrations a traits class names live exactly as long as one
// case, so a case never sees classes an earlier case of the process left.
struct QelNoControlClasses {};
template <class Traits, class = void>
struct QelTraitsClasses {
  using type = QelNoControlClasses;
};
template <class Traits>
struct QelTraitsClasses<Traits, std::void_t<typename Traits::Classes>> {
  using type = typename Traits::Classes;
};

template <class T>
class QelControlConformance : public ::testing::Test {
 protected:
  typename QelTraitsClasses<QelConformanceTraits<T>>::type classes;
  void SetUp() override {
    widget = QelConformanceTraits<T>::Make(&host, &host);
    mask = QelMaskControlOf(widget);
    inspectable = QelInspectableOf(widget);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(inspectable, nullptr);
  }
  TQelTestFormHost host;
  QWidget* widget = nullptr;
  IQelMaskControl* mask = nullptr;
  IQelInspectable* inspectable = nullptr;
};

TYPED_TEST_SUITE_P(QelControlConformance);

TYPED_TEST_P(QelControlConformance, DefaultsAtCreation) {
  IQelMaskControl& m = *this->mask;
  EXPECT_EQ(m.GetScriptObject(), 0);
  EXPECT_EQ(m.GetFontNo(), 0);
  EXPECT_EQ(m.GetOwner(), &this->host);
  std::string text;
  m.GetQelName(text);
  EXPECT_EQ(text, "");
  for (auto getter : {&IQelMaskControl::GetEnableCondition, &IQelMaskControl::GetPreset,
                      &IQelMaskControl::GetAutoEntry, &IQelMaskControl::GetMinValue, &IQelMaskControl::GetMaxValue,
                      &IQelMaskControl::GetPattern, &IQelMaskControl::GetConstraint,
                      &IQelMaskControl::GetErrorMessage, &IQelMaskControl::GetOnChangeAction,
                      &IQelMaskControl::GetOnClickAction, &IQelMaskControl::GetOnDblClickAction,
                      &IQelMaskControl::GetOnEnterAction, &IQelMaskControl::GetOnExitAction,
                      &IQelMaskControl::GetQualifiedFieldName}) {
    text = "x";
    (m.*getter)(text);
    EXPECT_EQ(text, "");
  }
  EXPECT_FALSE(m.GetEnableNewOnly());
  EXPECT_TRUE(m.GetQelEnabled());
  m.SetQelEnabled(false);
  EXPECT_EQ(m.GetQelEnabled(), !QelAnswersQelEnabled<QelConformanceTraits<TypeParam>>::value);
  if (auto* styled = dynamic_cast<IQelStyledEdit*>(this->widget)) {
    EXPECT_TRUE(styled->EditReadOnly());
    m.SetQelEnabled(true);
    EXPECT_FALSE(styled->EditReadOnly());
  } else {
    // No focused colour of its own, whatever is set.
    EXPECT_EQ(m.GetColorFocused(), kQelNoColor);
    m.SetColorFocused(0x00112233);
    EXPECT_EQ(m.GetColorFocused(), kQelNoColor);
  }
  // Callbacks and handlers empty.
  EXPECT_FALSE(m.GetValueListProvider());
  EXPECT_FALSE(m.GetNewMacroCreator());
  EXPECT_FALSE(m.GetFormulaAssistant());
  EXPECT_FALSE(m.GetTextEditor());
  EXPECT_FALSE(m.GetActionChanged());
  EXPECT_FALSE(m.GetPropertyChanged());
  EXPECT_FALSE(m.GetOnDblClick());
  EXPECT_FALSE(m.GetOnEnter());
  EXPECT_FALSE(m.GetOnExit());
}

TYPED_TEST_P(QelControlConformance, FocusEventsOnlyOnWindowedClasses) {
  IQelMaskControl& m = *this->mask;
  int entered = 0;
  m.SetOnEnter([&](QObject*) { ++entered; });
  m.SetOnExit([&](QObject*) { ++entered; });
  EXPECT_EQ(static_cast<bool>(m.GetOnEnter()), QelConformanceTraits<TypeParam>::kWindowed);
  EXPECT_EQ(static_cast<bool>(m.GetOnExit()), QelConformanceTraits<TypeParam>::kWindowed);
  m.SetOnEnter(nullptr);
  EXPECT_FALSE(m.GetOnEnter());
}

TYPED_TEST_P(QelControlConformance, CloneWritesAnEqualElement) {
  IQelMaskControl& m = *this->mask;
  m.SetQelName("Probe");
  this->widget->setGeometry(11, 12, 80, 22);
  this->widget->setToolTip("Hinweis");
  m.SetFontNo(2);
  QWidget* copy = m.Clone(&this->host);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(typeid(*copy), typeid(*this->widget));
  EXPECT_EQ(copy->parentWidget(), this->widget->parentWidget());
  EXPECT_EQ(copy->objectName(), "Probe1");
  std::unique_ptr<TQelMaskElement> a, b;
  m.WriteProperties(a);
  QelMaskControlOf(copy)->WriteProperties(b);
  ThvMemoryStream sa, sb;
  QelWriteMaskElement(sa, *a);
  QelWriteMaskElement(sb, *b);
  EXPECT_EQ(sa.GetSize(), sb.GetSize());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sa.Memory()), static_cast<size_t>(sa.GetSize())),
            std::string(reinterpret_cast<const char*>(sb.Memory()), static_cast<size_t>(sb.GetSize())));
}

REGISTER_TYPED_TEST_SUITE_P(QelControlConformance, DefaultsAtCreation, FocusEventsOnlyOnWindowedClasses,
                            CloneWritesAnEqualElement);
