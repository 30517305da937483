// Tests of the metrics endpoint over real HTTP on 127.0.0.1: what it serves, what it refuses,
// idle clients, a taken port and the port given back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HttpClient.h"
#include "metrics/MetricsEndpoint.h"

namespace calyra {
namespace {

using test::IdleConnection;
using test::PortHolder;
using test::Request;
using test::SendRaw;

// Publishes one tick with a single package at 87.5 W before starting the endpoint, so the first
// scrape already has a value to find; on failure the endpoint pointer stays null and reason holds
// the cause, which every test prints.
struct EndpointFixture {
  EndpointFixture() {
    TickSnapshot tick;
    tick.unixSeconds = 1700000000;
    tick.packages.emplace_back().powerWatts = 87.5;
    feed->PublishTick(tick);
    MetricsAddress address;  // 127.0.0.1, any free port
    endpoint = MetricsEndpoint::Start(address, feed, reason);
  }

  std::shared_ptr<MetricsFeed> feed = std::make_shared<MetricsFeed>(BuildInfo{"1.3", "simulated"});
  std::string reason;
  std::unique_ptr<MetricsEndpoint> endpoint;
};

TEST(MetricsEndpoint, ServesTheFeedInTheTextFormat) {
  EndpointFixture f;
  ASSERT_NE(f.endpoint, nullptr) << f.reason;
  ASSERT_NE(f.endpoint->Port(), 0);
  // The query string does not change the answer: a target with one is served the same text as
  // plain /metrics.
  for (const char* target : {"/metrics", "/metrics?name[]=x"}) {
    const test::HttpResponse response = Request(f.endpoint->Port(), "GET", target);
    EXPECT_EQ(response.status, 200) << target;
    EXPECT_NE(response.headers.find("Content-Type: text/plain"), std::string::npos)
        << response.headers;
    EXPECT_NE(response.body.find("# TYPE calyra_package_power_watts gauge\n"
                                 "calyra_package_power_watts{package=\"0\"} 87.5\n"),
              std::string::npos)
        << response.body;
  }
}

TEST(MetricsEndpoint, RefusesOtherPathsAndMethods) {
  EndpointFixture f;
  ASSERT_NE(f.endpoint, nullptr) << f.reason;
  struct Case {
    const char* method;
    const char* target;
    int status;
  };
  // Only the exact path /metrics is served: a trailing slash, a suffix, a subpath or a climb out
  // of the root each give 404. Any other method on /metrics gives 405, while POST on an unknown
  // path gives 404, so the path is judged before the method.
  const Case cases[] = {
      {"GET", "/", 404},          {"GET", "/metrics/", 404},       {"GET", "/metricsx", 404},
      {"GET", "/metrics/x", 404}, {"GET", "/../etc/passwd", 404}, {"GET", "/index.html", 404},
      {"POST", "/metrics", 405},  {"PUT", "/metrics", 405},       {"DELETE", "/metrics", 405},
      {"HEAD", "/metrics", 405},  {"OPTIONS", "/metrics", 405},   {"POST", "/", 404},
  };
  for (const Case& c : cases) {
    const test::HttpResponse response = Request(f.endpoint->Port(), c.method, c.target);
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.target;
    // No refusal may carry any of the metric text in its body.
    EXPECT_EQ(response.body.find("calyra_"), std::string::npos) << c.method << " " << c.target;
    // A 405 must name GET in an Allow header, which the search matches only at the start of a
    // header line.
    if (c.status == 405) {
      EXPECT_NE(response.headers.find("\r\nAllow: GET"), std::string::npos) << c.method;
    }
  }
}

TEST(MetricsEndpoint, RefusesAnOversizedRequest) {
  EndpointFixture f;
  ASSERT_NE(f.endpoint, nullptr) << f.reason;
  const std::string request =
      "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(16384, 'a') + "\r\n\r\n";
  const test::HttpResponse response = SendRaw(f.endpoint->Port(), request);
  EXPECT_NE(response.status, 200);
  EXPECT_EQ(response.body.find("calyra_"), std::string::npos);
  // A refused request must leave the server able to answer the next scrape.
  EXPECT_EQ(Request(f.endpoint->Port(), "GET", "/metrics").status, 200) << "and goes on serving";
}

TEST(MetricsEndpoint, ClientsThatNeverSendDoNotStopScrapes) {
  EndpointFixture f;
  ASSERT_NE(f.endpoint, nullptr) << f.reason;
  // More than the server's threads: the request timeout frees them.
  std::vector<std::unique_ptr<IdleConnection>> idle;
  // Each idle connection is opened and kept without sending anything; the scrape that follows must
  // still get 200.
  for (int i = 0; i < 24; ++i) {
    idle.push_back(std::make_unique<IdleConnection>(f.endpoint->Port()));
    ASSERT_TRUE(idle.back()->Connected());
  }
  EXPECT_EQ(Request(f.endpoint->Port(), "GET", "/metrics").status, 200);
}

TEST(MetricsEndpoint, APortInUseIsRefusedWithTheReason) {
  // The holder keeps a port bound, so starting on that port must fail with the system's error text
  // in reason.
  PortHolder holder;
  ASSERT_NE(holder.Port(), 0);
  MetricsAddress address;
  address.port = holder.Port();
  std::string reason;
  auto feed = std::make_shared<MetricsFeed>(BuildInfo{"1.3", "simulated"});
  EXPECT_EQ(MetricsEndpoint::Start(address, feed, reason), nullptr);
  EXPECT_EQ(reason, "cannot listen on 127.0.0.1:" + std::to_string(holder.Port()) +
                        ": Address already in use");
}

TEST(MetricsEndpoint, RefusesIpv6ThisServerCannotServe) {
  MetricsAddress address;
  address.host = "::1";
  // Asking for IPv6 fails before any socket is opened, with a fixed reason.
  address.ipv6 = true;
  std::string reason;
  auto feed = std::make_shared<MetricsFeed>(BuildInfo{"1.3", "simulated"});
  EXPECT_EQ(MetricsEndpoint::Start(address, feed, reason), nullptr);
  EXPECT_EQ(reason, "this build's HTTP server has no IPv6");
}

TEST(MetricsEndpoint, GivesThePortBackWhenDestroyed) {
  EndpointFixture f;
  ASSERT_NE(f.endpoint, nullptr) << f.reason;
  const uint16_t port = f.endpoint->Port();
  ASSERT_EQ(Request(port, "GET", "/metrics").status, 200);
  f.endpoint.reset();
  // Request reports status 0 when it cannot connect.
  EXPECT_EQ(Request(port, "GET", "/metrics").status, 0) << "nothing listens any more";

  MetricsAddress address;
  address.port = port;
  std::string reason;
  // Starting again on the same port with the same feed must succeed, which shows the port was
  // released when the endpoint was destroyed.
  const auto again = MetricsEndpoint::Start(address, f.feed, reason);
  ASSERT_NE(again, nullptr) << reason;
  EXPECT_EQ(Request(port, "GET", "/metrics").status, 200);
}

}  // namespace
}  // namespace calyra
