// Converting Autodesk Inventor parts and assemblies to STEP through Inventor itself, with a cache of results.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace korvel {

// One run of an outside program: the program, its arguments one by one and extra environment variables.
// Nothing here is ever joined into a command line, so no file name can reach a shell.
struct ProgramRun {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
};

struct ProgramOutcome {
  enum class Kind {
    Finished,     // it ran to its end: exit code and standard error below
    NotStarted,   // the system refused to start it: `text` is the system's error text
    Unsupported,  // this platform cannot run it at all: `text` says why, as the user reads it
  };
  Kind kind = Kind::Finished;
  int exit_code = 0;
  std::string err;  // standard error as captured (any bytes)
  std::string text;
};

// Starts outside programs and waits for them; tests stand in their own.
class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  virtual ProgramOutcome run(const ProgramRun& run) = 0;
};

// The runner of this platform. Inventor and PowerShell exist only on Windows: on Linux it answers
// Unsupported with kInventorNeedsWindows and starts nothing.
ProgramRunner& platform_runner();

inline constexpr std::string_view kInventorNeedsWindows =
    "converting Inventor files needs Autodesk Inventor on Windows; export the part as STEP in Inventor and "
    "import the STEP file";

// The PowerShell script that drives Inventor's STEP translator; it reads KORVEL_SRC and KORVEL_DST.
extern const std::string_view kInventorScript;

// SipHash-1-3 with an all-zero key.
std::uint64_t siphash13(std::string_view bytes);

// The cache file's name for a source path: "<stem>-<16 hex digits of the path's hash>.stp".
std::string inventor_cache_name(std::string_view source);

// Converts `source` (.ipt or .iam) to a STEP file in `folder`, reusing a converted file while it is not
// older than its source; answers the STEP file's path or the error text.
Result<std::string> convert_inventor_body(const std::string& source, const std::filesystem::path& folder,
                                          ProgramRunner& runner);

}  // namespace korvel
