/*
 * Maps Card's four members to named fields of a store entity "Card", puts it in a version-1 model,
 * and gives each StoreTest a "cards" store that is set up when it is built and cleaned up when it
 * ends.
 */
#include "test_records.h"

const store::Entity<Card>& Card::entity() {
  static const store::Entity<Card> e{
      "Card",
      {{"title", &Card::title}, {"body", &Card::body}, {"rank", &Card::rank}, {"done", &Card::done}},
      {{"title"}}};
  return e;
}

const store::Model& cardModel() {
  static const store::Model model{1, {&Card::entity()}};
  return model;
}

StoreTest::StoreTest() { EXPECT_TRUE(store::setUp("cards", cardModel())); }

StoreTest::~StoreTest() { store::cleanUp(); }

std::shared_ptr<Card> StoreTest::addCard(store::Context& context, const char* title, int64_t rank) {
  auto card = context.create<Card>();
  card->title = title;
  card->rank = rank;
  return card;
}
