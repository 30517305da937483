// The HTTP server of the metrics feed: prometheus-cpp's exposer on civetweb, GET /metrics only.
#include "metrics/MetricsEndpoint.h"

#include <CivetServer.h>
#include <civetweb.h>
#include <prometheus/exposer.h>

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

namespace calyra {

namespace {

constexpr const char* kMetricsPath = "/metrics";
constexpr unsigned kFeatureIpv6 = 8;  // mg_check_feature's bit for IPv6
constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;

// The server's limits: a slow, idle or flooding client cannot take more than these.
const std::vector<std::string> kServerLimits = {
    "num_threads",      "16",   "request_timeout_ms", "2000", "max_request_size", "8192",
    "connection_queue", "16",   "listen_backlog",     "16",   "enable_keep_alive", "no"};

// civetweb reports why it could not start only through its log callback, on the thread that
// starts it; Start collects those messages here while it constructs the server.
thread_local std::vector<std::string>* startMessages = nullptr;

int CaptureLogMessage(const mg_connection* /*connection*/, const char* message) {
  if (startMessages == nullptr) return 0;
  startMessages->emplace_back(message);
  return 1;
}

int Reply(mg_connection* connection, int status, const char* statusText, const char* extraHeader) {
  const std::string body = std::string(statusText) + "\n";
  mg_printf(connection,
            "HTTP/1.1 %d %s\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: %zu\r\n"
            "%sConnection: close\r\n\r\n%s",
            status, statusText, body.size(), extraHeader, body.c_str());
  return status;
}

// Only GET /metrics reaches the exposer; civetweb's own file serving never sees a request.
int FilterRequest(mg_connection* connection) {
  const mg_request_info* request = mg_get_request_info(connection);
  const std::string_view path = request->local_uri != nullptr ? request->local_uri : "";
  const std::string_view method = request->request_method != nullptr ? request->request_method : "";
  if (path != kMetricsPath) return Reply(connection, kNotFound, "Not Found", "");
  if (method != "GET") return Reply(connection, kMethodNotAllowed, "Method Not Allowed", "Allow: GET\r\n");
  return 0;
}

// civetweb says "cannot bind to 127.0.0.1:9464: 98 (Address already in use)"; the reason is
// the text in the last parentheses.
std::string StartFailure(const MetricsAddress& address, const std::vector<std::string>& messages) {
  const std::string prefix = "cannot listen on " + address.Text() + ": ";
  for (const std::string& message : messages) {
    if (message.find("cannot bind") == std::string::npos) continue;
    const size_t open = message.rfind('(');
    const size_t close = message.rfind(')');
    if (open != std::string::npos && close != std::string::npos && open < close)
      return prefix + message.substr(open + 1, close - open - 1);
    return prefix + message;
  }
  return prefix + (messages.empty() ? "the HTTP server did not start" : messages.front());
}

}  // namespace

MetricsEndpoint::MetricsEndpoint(std::unique_ptr<prometheus::Exposer> exposer,
                                 std::shared_ptr<MetricsFeed> feed, uint16_t port)
    : feed_(std::move(feed)), exposer_(std::move(exposer)), port_(port) {}

MetricsEndpoint::~MetricsEndpoint() = default;

std::unique_ptr<MetricsEndpoint> MetricsEndpoint::Start(const MetricsAddress& address,
                                                        std::shared_ptr<MetricsFeed> feed,
                                                        std::string& reason) {
  if (address.ipv6 && mg_check_feature(kFeatureIpv6) == 0) {
    reason = "this build's HTTP server has no IPv6";
    return nullptr;
  }
  std::vector<std::string> options = {"listening_ports", address.Text()};
  options.insert(options.end(), kServerLimits.begin(), kServerLimits.end());
  CivetCallbacks callbacks;
  callbacks.begin_request = FilterRequest;
  callbacks.log_message = CaptureLogMessage;

  std::vector<std::string> messages;
  std::unique_ptr<prometheus::Exposer> exposer;
  startMessages = &messages;
  try {
    exposer = std::make_unique<prometheus::Exposer>(std::move(options), &callbacks);
  } catch (const std::exception&) {
    // civetweb throws when it cannot start; what went wrong is in its log messages.
  }
  startMessages = nullptr;
  if (!exposer) {
    reason = StartFailure(address, messages);
    return nullptr;
  }
  const std::vector<int> ports = exposer->GetListeningPorts();
  const auto port = static_cast<uint16_t>(ports.empty() ? address.port : ports.front());
  exposer->RegisterCollectable(feed, kMetricsPath);
  return std::unique_ptr<MetricsEndpoint>(new MetricsEndpoint(std::move(exposer), std::move(feed), port));
}

}  // namespace calyra
