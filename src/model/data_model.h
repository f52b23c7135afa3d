// The compiled model of the application's store and its set-up.
#pragma once

#include "platform/store/entity.h"

// The eight entities and the schema version of their tables.
const store::Model& dataModel();

// The application's store name.
inline constexpr const char* kStoreName = "varnelo";

// REQUIRES: main thread. Opens the store "varnelo" with the compiled model; false when it cannot be
// opened (the store then finds nothing and saves fail).
bool setUpDataStore();
