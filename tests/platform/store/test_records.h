// A small record type and a store fixture for the store's own tests.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/store/store.h"
#include "support/environment_fixture.h"

struct Card {
  store::Text title;
  store::Text body;
  store::Integer rank;
  store::Flag done;

  static const store::Entity<Card>& entity();
};

// The model the tests open, at version 1.
const store::Model& cardModel();

// The default store set up on a fresh data folder, cleaned up afterwards.
class StoreTest : public testsupport::AppTest {
 protected:
  StoreTest();
  ~StoreTest() override;

  store::Context& main() { return store::mainContext(); }
  std::shared_ptr<Card> addCard(store::Context& context, const char* title, int64_t rank = 0);
};
