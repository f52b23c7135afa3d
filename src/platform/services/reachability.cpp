/*
 * Provides the process-wide network source and the Reachability monitors built on it. A source
 * reports the connection and answers whether a host resolves, and each change is posted as
 * kChangedNotification on the main run loop. A monitor's status combines the connection, the last
 * answer about its host and whether cellular counts. It posts kReachabilityChangedNotification
 * only while notifying, and only when that status differs from the last one reported. Host
 * resolutions run on a background queue and are numbered, so only the newest answer is applied.
 */
#include "platform/services/reachability.h"

#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/netlink_source.h"

namespace services {
namespace {

// Guards the installed source, so concurrent shared() calls agree on one source.
std::mutex sharedMutex;

// Deliberately never destroyed: the machine's source runs a thread that must not be joined during
// static destruction.
std::shared_ptr<NetworkSource>& installedSource() {
  static auto* source = new std::shared_ptr<NetworkSource>();
  return *source;
}

}  // namespace

std::shared_ptr<NetworkSource> NetworkSource::shared() {
  std::lock_guard lock(sharedMutex);
  auto& source = installedSource();
  // Made on first use, and again after install(nullptr).
  if (!source) source = std::make_shared<NetlinkNetworkSource>();
  return source;
}

void NetworkSource::install(std::shared_ptr<NetworkSource> source) {
  std::lock_guard lock(sharedMutex);
  installedSource() = std::move(source);
}

void NetworkSource::postChanged() {
  // The raw pointer is only the notification's object; observers get it on the main run loop, not
  // in the caller's frame.
  foundation::RunLoop::main().post(
      [self = this] { foundation::NotificationCenter::defaultCenter().post(kChangedNotification, self); });
}

NetworkStatus ManualNetworkSource::connection() const {
  std::lock_guard lock(mutex_);
  return connection_;
}

bool ManualNetworkSource::resolves(const std::string& host) const {
  std::unique_lock lock(mutex_);
  // Blocks the calling thread while held_. Reachability calls this from a background task, so a
  // test can keep a resolution pending and release it later; the predicate also covers spurious
  // wakeups.
  released_.wait(lock, [this] { return !held_; });
  return resolvable_.count(host) != 0;
}

void ManualNetworkSource::setConnection(NetworkStatus connection) {
  {
    std::lock_guard lock(mutex_);
    // Setting the same connection posts nothing.
    if (connection_ == connection) return;
    connection_ = connection;
  }
  // Posted after the lock is dropped.
  postChanged();
}

void ManualNetworkSource::setResolvable(const std::string& host, bool resolvable) {
  std::lock_guard lock(mutex_);
  if (resolvable) {
    resolvable_.insert(host);
  } else {
    resolvable_.erase(host);
  }
}

void ManualNetworkSource::holdResolution() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void ManualNetworkSource::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  // Notified after unlocking, so woken waiters find the mutex free.
  released_.notify_all();
}

Reachability::Reachability(std::string host, std::shared_ptr<NetworkSource> source)
    : host_(std::move(host)), source_(std::move(source)) {}

Reachability::~Reachability() = default;

std::shared_ptr<Reachability> Reachability::forInternetConnection(std::shared_ptr<NetworkSource> source) {
  auto monitor = std::make_shared<Reachability>("", std::move(source));
  // Seeding reported_ with the present status means only later differences are posted; with an
  // empty host no resolution is ever made.
  monitor->reported_ = monitor->status();
  return monitor;
}

std::shared_ptr<Reachability> Reachability::forHost(std::string host, std::shared_ptr<NetworkSource> source) {
  auto monitor = std::make_shared<Reachability>(std::move(host), std::move(source));
  // Resolution starts at once.
  monitor->resolve();
  return monitor;
}

NetworkStatus Reachability::status() const {
  NetworkStatus connection = source_->connection();
  // A named host without a positive answer is NotReachable, whatever the connection.
  if (!host_.empty() && !hostResolves_) return NetworkStatus::NotReachable;
  // With cellularCounts_ false, a Cellular connection reads NotReachable.
  if (connection == NetworkStatus::Cellular && !cellularCounts_) return NetworkStatus::NotReachable;
  return connection;
}

void Reachability::setCellularCountsAsReachable(bool counts) {
  cellularCounts_ = counts;
  updateStatus();
}

void Reachability::startNotifier() {
  // A second start is ignored.
  if (notifying_) return;
  notifying_ = true;
  // Resetting reported_ here keeps changes made while not notifying from being posted on start.
  reported_ = status();
  std::weak_ptr<Reachability> weak = weak_from_this();
  sourceObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      NetworkSource::kChangedNotification, [weak](const foundation::Notification&) {
        // The weak pointer keeps the observer from holding the monitor alive; once the monitor is
        // destroyed, the callback does nothing.
        if (auto self = weak.lock()) self->connectionChanged();
      });
}

void Reachability::stopNotifier() {
  // reported_ still follows the status afterwards; only the posting stops.
  notifying_ = false;
  sourceObserver_.reset();
}

void Reachability::connectionChanged() {
  if (!host_.empty()) resolve();
  updateStatus();
}

void Reachability::resolve() {
  // Bumping resolution_ even with no connection voids any answer still in flight.
  if (source_->connection() == NetworkStatus::NotReachable) {
    // Nothing to ask; a later connection brings a new resolution.
    ++resolution_;
    hostResolves_ = false;
    return;
  }
  // Each attempt is numbered. For example, attempt 3 is running when the connection drops, and the
  // bump above makes resolution_ 4; attempt 3's answer then fails the check and is dropped.
  const unsigned attempt = ++resolution_;
  std::weak_ptr<Reachability> weak = weak_from_this();
  // The task copies the source and the host, so the background thread never touches the monitor;
  // the answer returns to the main run loop, where only a living monitor with the same attempt
  // applies it.
  foundation::dispatch::async(foundation::dispatch::Priority::Default, [weak, source = source_, host = host_, attempt] {
    const bool resolves = source->resolves(host);
    foundation::RunLoop::main().post([weak, attempt, resolves] {
      auto self = weak.lock();
      if (!self || attempt != self->resolution_) return;
      self->hostResolves_ = resolves;
      self->updateStatus();
    });
  });
}

void Reachability::updateStatus() {
  const NetworkStatus now = status();
  if (now == reported_) return;
  reported_ = now;
  if (notifying_) {
    foundation::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification,
                                                         std::shared_ptr<Reachability>(shared_from_this()));
  }
}

}  // namespace services
