// Network reachability: whether the machine can reach the internet, or a named host, and over what.
//
// A NetworkSource knows the machine's connection (none, cellular or Wi-Fi) and resolves host names; the
// process has one (the installed one, by default the rtnetlink source of netlink_source.h). A Reachability
// monitor reads it: the internet monitor answers from the connection alone; a host monitor also needs its
// host name to resolve, which it tries off the main thread when created and after every change of the
// connection (until the first answer it reports not reachable). A monitor that counts a cellular
// connection as not reachable reports NotReachable instead of Cellular.
//
// After startNotifier(), a monitor posts kReachabilityChangedNotification on the main run loop, with
// itself (a std::shared_ptr<Reachability>) as the object, each time its status changes.
// Monitors are used on the main thread; sources are thread-safe.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/foundation/notification_center.h"

namespace services {

enum class NetworkStatus { NotReachable, Cellular, WiFi };

inline constexpr const char* kReachabilityChangedNotification = "ReachabilityChangedNotification";

class NetworkSource {
 public:
  virtual ~NetworkSource() = default;

  // The source of the process: the installed one, else the machine's (made on first use and kept).
  static std::shared_ptr<NetworkSource> shared();
  // Replaces the source of the process (nullptr: back to the machine's). Monitors made before keep theirs.
  static void install(std::shared_ptr<NetworkSource> source);

  // Thread-safe. The connection now: NotReachable when there is none.
  virtual NetworkStatus connection() const = 0;
  // Thread-safe, may block: whether `host` resolves to an address. Never called on the main thread.
  virtual bool resolves(const std::string& host) const = 0;

  // Posted (object: the NetworkSource*) on the main run loop after connection() changed.
  static constexpr const char* kChangedNotification = "NetworkSourceChangedNotification";

 protected:
  // Thread-safe. Posts kChangedNotification to the main run loop.
  void postChanged();
};

// A source the test sets: the connection, and which host names resolve. Resolution can be held, so a
// test can see that nothing waits for it.
class ManualNetworkSource final : public NetworkSource {
 public:
  NetworkStatus connection() const override;
  bool resolves(const std::string& host) const override;

  // Posts the change notification when the connection differs.
  void setConnection(NetworkStatus connection);
  void setResolvable(const std::string& host, bool resolvable);
  // While held, resolves() waits until release().
  void holdResolution();
  void release();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable released_;
  NetworkStatus connection_ = NetworkStatus::NotReachable;
  std::set<std::string> resolvable_;
  bool held_ = false;
};

class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  static std::shared_ptr<Reachability> forInternetConnection(
      std::shared_ptr<NetworkSource> source = NetworkSource::shared());
  static std::shared_ptr<Reachability> forHost(std::string host,
                                               std::shared_ptr<NetworkSource> source = NetworkSource::shared());
  ~Reachability();

  NetworkStatus status() const;
  bool isReachable() const { return status() != NetworkStatus::NotReachable; }

  // Whether a cellular connection counts as reachable (yes unless set).
  void setCellularCountsAsReachable(bool counts);
  bool cellularCountsAsReachable() const { return cellularCounts_; }

  void startNotifier();
  void stopNotifier();

  const std::string& host() const { return host_; }  // empty for the internet monitor

  Reachability(std::string host, std::shared_ptr<NetworkSource> source);

 private:
  void connectionChanged();
  void resolve();
  void updateStatus();

  std::string host_;
  std::shared_ptr<NetworkSource> source_;
  foundation::ObserverToken sourceObserver_;
  bool cellularCounts_ = true;
  bool notifying_ = false;
  bool hostResolves_ = false;
  unsigned resolution_ = 0;  // the newest resolution started; older answers are stale
  NetworkStatus reported_ = NetworkStatus::NotReachable;
};

}  // namespace services
