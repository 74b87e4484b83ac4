// The services object takes its store and external-call table from the
// factories the language registers, and the plain bases without them.
#include "engine/session/VlnVariables.h"

#include <gtest/gtest.h>

#include "engine/session/VlnExternalCalls.h"
#include "engine/session/VlnServices.h"

namespace {

// Marker subclasses let a dynamic_cast tell whose factory built a part of a services object. The
// factories are registered through free functions, not on an object, so the test builds one
// services object while they are set, clears them with nullptr, then builds a second.
// CountingStore adds to this counter, which reaches 1 in the first half and must stay there when
// the plain store gets the same call.
int predefinedCalls = 0;

class CountingStore : public TVlnVariables {
 public:
  using TVlnVariables::TVlnVariables;
  void CreatePredefined() override { ++predefinedCalls; }
};

class MarkedCalls : public TExternalCalls {};

TVlnVariables* MakeStore(TVlnServices& services) { return new CountingStore(services.Stack(), services.Sorter()); }
TExternalCalls* MakeCalls(TVlnServices&) { return new MarkedCalls; }

TEST(LanguageFactories, ServicesUseTheRegisteredFactoriesAndThePlainBasesWithout) {
  VlnSetVariablesFactory(MakeStore);
  VlnSetExternalCallsFactory(MakeCalls);
  {
    TVlnServices services(1);
    ASSERT_NE(dynamic_cast<CountingStore*>(services.Variables()), nullptr);
    EXPECT_EQ(services.Variables()->Stack(), services.Stack());
    EXPECT_NE(dynamic_cast<MarkedCalls*>(services.ExternalCalls()), nullptr);
    services.Variables()->CreatePredefined();
    EXPECT_EQ(predefinedCalls, 1);
  }
  // Both are cleared before plain is constructed, so that neither of its parts can come from the
  // factories above.
  VlnSetVariablesFactory(nullptr);
  VlnSetExternalCallsFactory(nullptr);
  TVlnServices plain(2);
  EXPECT_EQ(dynamic_cast<CountingStore*>(plain.Variables()), nullptr);
  EXPECT_EQ(dynamic_cast<MarkedCalls*>(plain.ExternalCalls()), nullptr);
  plain.Variables()->CreatePredefined();  // the base does nothing
  plain.Variables()->Reset();
  EXPECT_EQ(predefinedCalls, 1);
}

}  // namespace
