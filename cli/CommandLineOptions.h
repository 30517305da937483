#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace calyra {

struct CommandLineSettings;

// What the options ask for. Every outcome but kRun ends in the usage text.
enum class CommandLineOutcome {
  kRun,             // -c was given and every option was good
  kUsageRequested,  // -h or -help, with no error printed before it
  kInvalid,         // an error text was printed
};

// The text the options are read from: the arguments after the program name joined with single
// blanks, as the command line of the original platform arrives in one piece.
std::string CommandLineText(const std::vector<std::string>& arguments);

// Resets the settings to their defaults (one all-ones thread and core mask per package), then
// fills them from the options in the text, printing any error text and "-log"'s path to out.
// samplePart (package 0's processor is a sample part) allows -en.
CommandLineOutcome ReadCommandLineOptions(std::string_view text, uint32_t packageCount,
                                          bool samplePart, CommandLineSettings& settings,
                                          std::ostream& out);

// The same, answering only whether a run may start.
bool ParseCommandLine(std::string_view text, uint32_t packageCount, bool samplePart,
                      CommandLineSettings& settings, std::ostream& out);

}  // namespace calyra
