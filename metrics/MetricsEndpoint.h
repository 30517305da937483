// The HTTP server that serves the metrics feed at GET /metrics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "metrics/MetricsAddress.h"
#include "metrics/MetricsFeed.h"

namespace prometheus {
class Exposer;
}

namespace calyra {

// Serves a feed at GET /metrics on exactly the given address; every other path is 404 and
// every other method on /metrics 405. Request size, connections and the time a client may
// take are bounded, so a slow or idle client cannot hold scrapes up for long.
class MetricsEndpoint {
 public:
  // Null with a one-phrase reason on failure ("cannot listen on 127.0.0.1:9464: Address already
  // in use"). Port 0 takes a free port, which Port() tells.
  static std::unique_ptr<MetricsEndpoint> Start(const MetricsAddress& address,
                                                std::shared_ptr<MetricsFeed> feed,
                                                std::string& reason);
  ~MetricsEndpoint();  // stops serving; the port is free afterwards

  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  uint16_t Port() const { return port_; }

 private:
  MetricsEndpoint(std::unique_ptr<prometheus::Exposer> exposer, std::shared_ptr<MetricsFeed> feed,
                  uint16_t port);

  std::shared_ptr<MetricsFeed> feed_;
  std::unique_ptr<prometheus::Exposer> exposer_;  // stops before the feed goes
  uint16_t port_ = 0;
};

}  // namespace calyra
