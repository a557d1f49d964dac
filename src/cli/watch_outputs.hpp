#pragma once
// The outputs of a watch: each run's session writes them into a private
// folder, and only a run that ended well has them copied over the files
// named (beside each and renamed), so that a failed or stopped run leaves
// every output as the last good run wrote it.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "driver/output_names.hpp"
#include "platform/write_failure.hpp"

namespace vel::cli {

class WatchOutputs {
 public:
  // err: where a failed write is said, once until one goes through again.
  WatchOutputs(const Settings& settings, std::FILE* err);
  ~WatchOutputs();
  WatchOutputs(const WatchOutputs&) = delete;
  WatchOutputs& operator=(const WatchOutputs&) = delete;

  // The settings of a run: its outputs in the private folder, emptied.
  Settings for_run(const Settings& settings);
  // A good run: what it wrote put in place of the outputs.
  void publish();
  // A run that did not end well: what it wrote thrown away.
  void discard();
  // Each file a run writes, with the name of the output it becomes.
  const std::vector<std::pair<std::string, std::string>>& said_as() const { return said_as_; }

 private:
  struct Target {
    std::string path;
    platform::WriteFailure failure;
  };
  void put_in_place(const std::string& from, const std::string& to, driver::Format f);
  Target& target(const std::string& path);

  std::FILE* err_;
  std::string folder_;  // "" when none could be made: outputs written as named
  std::vector<driver::OutputName> named_, private_;
  std::vector<Target> targets_;
  std::vector<std::pair<std::string, std::string>> said_as_;
};

}  // namespace vel::cli
