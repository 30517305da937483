// Parsing the console tool's options into its settings, and what the options ask for.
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

// Resets the settings to their defaults (one all-ones thread and core mask per package), then
// fills them from the options in the text, whose words are separated by blanks, printing any
// error text and "-log"'s path to out. samplePart (package 0's processor is a sample part)
// allows -en.
CommandLineOutcome ReadCommandLineOptions(std::string_view text, uint32_t packageCount,
                                          bool samplePart, CommandLineSettings& settings,
                                          std::ostream& out);

// The same for the arguments as the program received them: each argument is one word, blanks
// and all, as the shell has already split the words.
CommandLineOutcome ReadCommandLineOptions(const std::vector<std::string>& arguments,
                                          uint32_t packageCount, bool samplePart,
                                          CommandLineSettings& settings, std::ostream& out);

// Whether the arguments ask for the usage and nothing the parser could refuse: help, with at
// most -c before it. Such a start prints the usage without touching the machine.
bool AsksOnlyForHelp(const std::vector<std::string>& arguments);

// The text form, answering only whether a run may start.
bool ParseCommandLine(std::string_view text, uint32_t packageCount, bool samplePart,
                      CommandLineSettings& settings, std::ostream& out);

}  // namespace calyra
