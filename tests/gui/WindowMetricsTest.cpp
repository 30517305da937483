// The window's metrics endpoint: its setting, the ticks it samples and the test it follows.
#include "gui/WindowMetrics.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <functional>

#include "MainWindowFixture.h"
#include "support/HttpClient.h"

namespace calyra {
namespace {

using test::ScrapeValue;

// Waits, with the window's events running and the simulated server's clock following real time,
// until a scrape passes `check`.
bool Serves(uint16_t port, test::ManualClock& clock,
            const std::function<bool(const std::string&)>& check) {
  // Up to 50 scrapes, 100 ms apart, or about five seconds in all. The clock moves 100000 µs on
  // each pass, so the simulated readings advance with the wait.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (check(test::Request(port, "GET", "/metrics").body)) return true;
    QTest::qWait(100);
    clock.AdvanceMicroseconds(100'000);
  }
  return false;
}

// Matches only when the scrape holds the series with exactly this value. A missing series never
// equals the value.
std::function<bool(const std::string&)> Equals(const std::string& series, double value) {
  return
      [series, value](const std::string& scrape) { return ScrapeValue(scrape, series) == value; };
}

// An empty value is no setting at all: no endpoint and no error text. A port out of range, or one
// already bound, gives no endpoint and exactly one error line.
TEST(WindowMetricsSetting, ABadValueOrAPlaceInUseIsOneLineAndNoEndpoint) {
  test::SimulatedModel simulated({1, 2, 2}, false);
  test::FakeProcessTable processes;
  // Keeps a loopback port bound for the whole test, so listening on it fails with "Address already
  // in use".
  const test::PortHolder taken;
  ASSERT_NE(taken.Port(), 0);
  const std::string port = std::to_string(taken.Port());
  struct Case {
    std::string value;
    std::string error;
  };
  const Case cases[] = {
      {"", ""},
      {"70000", "Error: Invalid CALYRA_METRICS: port 70000 is out of range 1-65535."},
      {port, "Error: Cannot serve CALYRA_METRICS: cannot listen on 127.0.0.1:" + port +
                 ": Address already in use."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    qputenv(kMetricsVariable, QByteArray::fromStdString(c.value));
    std::string error;
    EXPECT_EQ(WindowMetrics::FromEnvironment(simulated.model, processes, error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  // Cleared so that tests run after this one start no endpoint.
  qunsetenv(kMetricsVariable);
}

TEST_F(MainWindowFixture, MetricsServeTheWindowsTicksAndFollowItsTest) {
  const uint16_t port = test::FreeLoopbackPort();
  qputenv(kMetricsVariable, QByteArray::number(port));
  std::string error;
  std::unique_ptr<WindowMetrics> metrics =
      WindowMetrics::FromEnvironment(simulated.model, processes, error);
  // The variable is cleared as soon as the endpoint exists, so no later test sees it.
  qunsetenv(kMetricsVariable);
  ASSERT_NE(metrics, nullptr) << error;
  metrics->Follow(*window);

  // Before any test starts, the endpoint reports none running.
  EXPECT_TRUE(Serves(port, simulated.clock, Equals("calyra_test_running", 0.0)));
  for (const char* package : {"0", "1"}) {
    const std::string power =
        std::string(R"(calyra_package_power_watts{package=")") + package + R"("})";
    EXPECT_TRUE(Serves(port, simulated.clock, [&power](const std::string& scrape) {
      return ScrapeValue(scrape, power).value_or(0.0) > 0.0;
    })) << power;
  }

  // The default test is TDP with no memory test, as the info series' labels show.
  window->StartButton()->click();
  EXPECT_TRUE(Serves(port, simulated.clock, Equals("calyra_test_running", 1.0)));
  EXPECT_TRUE(Serves(port, simulated.clock,
                     Equals(R"(calyra_test_info{cpu_test="TDP",memory_test="None"})", 1.0)))
      << test::Request(port, "GET", "/metrics").body;
  window->StopButton()->click();
  EXPECT_TRUE(Serves(port, simulated.clock, Equals("calyra_test_running", 0.0)));

  // Settle lets the window finish stopping the test. Only then is the endpoint destroyed, and its
  // port must refuse connections from that point on.
  Settle();
  metrics.reset();
  EXPECT_FALSE(test::PortAccepts(port)) << "the endpoint outlived the window's metrics";
}

}  // namespace
}  // namespace calyra
