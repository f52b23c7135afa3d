/*
 * Runs requests one after another: each success starts the next, the first failure calls failed
 * and stops, and finished gets the list after the last success. The callbacks' captures keep the
 * running chain alive.
 */
#include "platform/net/request_chain.h"

#include <utility>

#include "platform/foundation/run_loop.h"

namespace net {
namespace {

struct RunningChain : std::enable_shared_from_this<RunningChain> {
  RequestChain::Requests requests;
  RequestChain::Finished finished;
  RequestChain::Failed failed;

  void startAt(size_t index) {
    if (index == requests.size()) {
      if (finished) finished(requests);
      return;
    }
    auto self = shared_from_this();
    requests[index]->start([self, index](Request&) { self->startAt(index + 1); },
                           [self](Request& request) {
                             if (self->failed) self->failed(request);
                           });
  }
};

}  // namespace

void RequestChain::add(std::shared_ptr<Request> request) { requests_.push_back(std::move(request)); }

void RequestChain::start(Finished finished, Failed failed) const {
  auto chain = std::make_shared<RunningChain>();
  chain->requests = requests_;
  chain->finished = std::move(finished);
  chain->failed = std::move(failed);
  if (chain->requests.empty()) {
    // An empty chain still finishes on a later main run loop task, never inside start().
    foundation::RunLoop::main().post([chain] { chain->startAt(0); });
    return;
  }
  chain->startAt(0);
}

}  // namespace net
