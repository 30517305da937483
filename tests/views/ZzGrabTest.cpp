/*
 * Renders the graph dialog and the hardware summary dialog over a simulated loaded server and
 * saves screenshots to /tmp, checking only that the windows appear. The manual clock moves one
 * second before each timer tick; packages 0 and 1 carry load for the first twelve ticks and are
 * idle afterwards.
 */
#include <gtest/gtest.h>
#include <QTest>
#include <QTabWidget>
#include <QCheckBox>
#include "platform/simulated/LoadedServer.h"
#include "views/CGraphDlg.h"
#include "views/CGraphForm.h"
#include "views/CHWInfoDlg.h"
namespace calyra {
TEST(Grab, Views) {
  SimulatedServerConfig config;
  config.shape = {4, 24, 2};
  test::LoadedServer server(config);
  CGraphDlg graph(server.model);
  graph.resize(1280, 700);
  graph.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
  // Waits up to five seconds for Priming to report false before any load is applied or any tick is
  // driven.
  QTRY_VERIFY_WITH_TIMEOUT(!graph.Priming(), 5000);
  server.LoadPackage(0, test::kTdpLoad);
  server.LoadPackage(1, test::kAvxLoad);
  for (int t = 0; t < 20; ++t) {
    server.clock.AdvanceSeconds(1.0);
    if (t == 12) server.IdleAll();
    graph.OnTimer();
  }
  // Each short wait lets pending repaints run before the window is grabbed.
  QTest::qWait(50);
  graph.grab().save("/tmp/graph.png");
  graph.LabelsBox()->click();
  graph.MarkersBox()->click();
  QTest::qWait(50);
  graph.grab().save("/tmp/graph-labels.png");
  graph.Tabs()->setCurrentIndex(1);
  QTest::qWait(50);
  graph.grab().save("/tmp/graph-skt1.png");
  CHWInfoDlg summary(server.model);
  summary.resize(1280, 700);
  summary.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&summary));
  summary.grab().save("/tmp/summary.png");
}
}
