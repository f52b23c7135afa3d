// A chain of requests run one at a time, in the order added, each started when the one before it
// has succeeded. Exactly one block runs, on the main run loop: `finished` with every request (in the
// order added) when all have succeeded, or `failed` with the first request that failed; the requests
// after it are never sent.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/net/request.h"

namespace net {

class RequestChain {
 public:
  using Requests = std::vector<std::shared_ptr<Request>>;
  using Finished = std::function<void(const Requests&)>;
  using Failed = std::function<void(Request&)>;

  void add(std::shared_ptr<Request> request);

  // Thread-safe. Runs the requests added so far; the chain object may be dropped at once (the
  // running chain keeps itself alive). An empty chain finishes on the next turn of the main loop.
  void start(Finished finished, Failed failed) const;

 private:
  Requests requests_;
};

}  // namespace net
