// The application's store set up on a fresh data folder.
#pragma once

#include "model/data_model.h"
#include "platform/store/store.h"
#include "support/environment_fixture.h"

class ModelTest : public testsupport::AppTest {
 protected:
  ModelTest() { EXPECT_TRUE(setUpDataStore()); }
  ~ModelTest() override { store::cleanUp(); }
  store::Context& main() { return store::mainContext(); }
};
