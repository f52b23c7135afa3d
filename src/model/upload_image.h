// A note image and whether it reached the cloud object store.
#pragma once

#include "platform/store/entity.h"

struct UploadImage {
  store::Text image_name;  // the image's key
  store::Flag is_upload;

  static const store::Entity<UploadImage>& entity();
};
