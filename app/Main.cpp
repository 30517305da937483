// The program's main: wires the real backend, prompts and process table into start-up.
#include <iostream>
#include <string>
#include <vector>

#include "app/ConsoleTool.h"
#include "app/ReportCommand.h"
#include "app/RunReportWriter.h"
#include "app/Startup.h"
#include "app/WindowedFrontEnd.h"
#include "orchestration/SystemModel.h"
#include "orchestration/TestConfiguration.h"
#include "platform/InstanceLock.h"
#include "platform/Platform.h"
#include "platform/ProcessPriority.h"
#include "platform/ProcessTable.h"
#include "platform/Prompt.h"
#include "platform/SignalWatch.h"

int main(int argc, char** argv) {
  using namespace calyra;
  IgnoreBrokenPipes();
  // The program name is left out, so an empty vector means no arguments were given, which is what
  // selects the windowed program here and in RunApplication.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // A report from logs touches no hardware: it is made before anything starts.
  if (IsReportCommand(arguments)) return RunReportCommand(arguments, WriteRunReport, std::cout);
  // Made only after the report check, so a report command never builds one; the lambdas below
  // capture it by reference, and it lives until main returns.
  std::unique_ptr<ProcessTable> processes = CreateHostProcessTable();
  // Built even for a windowed start, because `prompt` is a reference and needs an object to bind
  // to when there is no window.
  ConsolePrompt consolePrompt;
  std::unique_ptr<WindowedFrontEnd> windowed;
  // Only an argument-free start makes the window, and if it cannot be made (not in this build, no
  // display) the program ends with status 1 before any hardware is touched.
  if (arguments.empty()) {
    std::string whyNot;
    windowed = CreateWindowedFrontEnd(argc, argv, whyNot);
    if (!windowed) {
      std::cerr << whyNot << '\n';
      return kExitStartupFailure;
    }
  }
  StartupServices services{
      .processes = *processes,
      .prompt = windowed ? windowed->Prompts() : consolePrompt,
      .console = std::cout,
      .createPlatform = CreatePlatformFromEnvironment,
      .acquireWindowedLock =
          [](std::string& whyUnusable) {
            return TryAcquireInstanceLock("calyra-windowed", &whyUnusable);
          },
      .raisePriority = RaiseProcessPriority,
      .initPackages =
          [](SystemModel& model) {
            TestConfiguration::instance().initPackages(model.CoresPerPackage());
          },
      .runConsole =
          [&processes](const std::vector<std::string>& args, SystemModel& model) {
            return RunConsoleTool(args, model, *processes, WriteRunReport, std::cout);
          },
      .runWindowed = [&windowed,
                      &processes](SystemModel& model) { return windowed->Run(model, *processes); },
  };
  // The one process-wide model, built by RunApplication's `initialize`.
  return RunApplication(arguments, services, SystemModel::instance());
}
