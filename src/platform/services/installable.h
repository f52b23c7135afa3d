// Private to the services: the process-wide instance of a service interface, made on first use unless a
// test or the application installed another. Main thread only.
#pragma once

#include <memory>
#include <utility>

namespace services {

template <typename Interface>
class Installable {
 public:
  template <typename Make>
  static Interface& get(Make make) {
    auto& instance = slot();
    if (!instance) instance = make();
    return *instance;
  }
  static void install(std::shared_ptr<Interface> instance) { slot() = std::move(instance); }

 private:
  static std::shared_ptr<Interface>& slot() {
    static std::shared_ptr<Interface> instance;
    return instance;
  }
};

}  // namespace services
