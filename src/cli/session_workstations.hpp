#pragma once
// The workstations of a session and the outputs they write: the screen, the
// printer and the metafile behind the router of device ids, each writing the
// output of its own format, and mirrors for the outputs of other formats (and
// more of its own), which draw the same requests (driver/mirrored_workstation.hpp).

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "driver/mirrored_workstation.hpp"
#include "driver/output_names.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/workstations.hpp"

namespace vel::cli {

// What the mirrors say of themselves: each file by the name it is said by
// (nullptr or a file not among them: its own), on to.
struct OutputNotes {
  const std::vector<std::pair<std::string, std::string>>* said_as = nullptr;
  std::FILE* to = nullptr;
};

class SessionWorkstations {
 public:
  // keep_picture: the screen writes nothing (its picture is handed back) and
  // nothing is mirrored. shown: a view shows the screen, which then draws
  // whatever it writes.
  SessionWorkstations(const Settings& settings, bool keep_picture, bool shown, std::FILE* err,
                      const OutputNotes& notes = {});

  driver::raster::RasterScreen& screen() { return screen_; }
  // Where the driver sends the requests.
  driver::Workstation& requests() { return workstations_; }
  void shut_down() { workstations_.shut_down(); }
  // Every file the outputs may write, once each: the screen's picture, and
  // each output named by the name it takes for whichever workstation opens.
  std::vector<std::string> output_files() const;
  // The files of the outputs whose last write failed.
  std::vector<std::string> unwritten() const {
    std::vector<std::string> paths;
    workstations_.unwritten_outputs(paths);
    return paths;
  }

 private:
  void add_mirrors(size_t kind, bool shown, std::FILE* err, const OutputNotes& notes);
  std::unique_ptr<driver::Workstation> make_output(driver::Format format, const std::string& path, std::FILE* err);
  driver::Workstation* routed(size_t kind) {
    return mirrored_[kind] != nullptr ? mirrored_[kind].get() : answering_[kind];
  }

  std::vector<driver::OutputPlan> plans_;  // by kind, as driver::kFormats
  bool kept_;                              // the picture is handed back: nothing is written
  bool named_;                             // outputs were named, not the workstations' defaults
  driver::Settings screen_settings_;
  driver::raster::RasterScreen screen_;
  std::unique_ptr<driver::Workstation> printer_, metafile_;
  driver::Workstation* answering_[3] = {};
  std::vector<std::unique_ptr<driver::Workstation>> mirror_outputs_;
  std::unique_ptr<driver::MirroredWorkstation> mirrored_[3];
  driver::Workstations workstations_;
};

}  // namespace vel::cli
