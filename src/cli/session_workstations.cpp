/*
 * Builds the screen, printer and metafile workstations of a session and shares the output files
 * out among them. plans_of makes one plan per format: the path that format's workstation writes
 * itself, and the mirrors, which are further outputs fed from the same drawing. The constructor
 * creates the three workstations from these plans, lets add_mirrors wrap those that need it, and
 * then registers each under its range of ids. Index 0 is the screen, 1 the printer and 2 the
 * metafile in the arrays here.
 */
#include "cli/session_workstations.hpp"

#include <algorithm>
#include <string>

#include "driver/looks/stroke_font.hpp"
#include "driver/vector/vector_workstation.hpp"

namespace vel::cli {
namespace {

// add_mirrors indexes this by the value of a Format, so the order must match that enum.
constexpr int16_t kOwnIds[] = {driver::raster::kFirstScreenId, driver::vector::kFirstPrinterId,
                               driver::vector::kFirstMetafileId};

// Every -o, or VEL_OUTPUT; none gives each workstation its default. A kept
// picture names none: the screen's goes nowhere, paper's as ever.
std::vector<driver::OutputPlan> plans_of(const Settings& settings, bool keep_picture) {
  std::vector<driver::OutputName> outputs;
  if (!keep_picture) {
    if (settings.output != nullptr && *settings.output != '\0') outputs.emplace_back().name = settings.output;
    for (const char* more : settings.more_outputs) outputs.emplace_back().name = more;
    std::string ignored;  // refused before the run; here it follows the workstation
    // The name is copied first because o, which holds it, is also what the call writes to.
    for (driver::OutputName& o : outputs) driver::read_output_name(std::string(o.name), o, ignored);
    if (settings.output_follows && !outputs.empty()) outputs.front().format.reset();
  }
  std::vector<driver::OutputPlan> plans;
  // The plans come out in the order of kFormats, and the constructor relies on that when it takes
  // plans_[1] for the printer and plans_[2] for the metafile.
  for (const driver::Format f : driver::kFormats) plans.push_back(driver::plan_outputs(outputs, f));
  return plans;
}

// A kept picture is still encoded where a written one would be, so that the
// run costs what it always does; it just goes nowhere.
driver::Settings screen_settings_of(const Settings& settings, bool keep_picture,
                                    const std::vector<driver::OutputPlan>& plans, std::FILE* err) {
  const std::string& own = plans.front().own;
  // The last argument is the prefix for naming the size's source in a complaint: the option or the
  // environment variable.
  return driver::parse_settings(settings.size, keep_picture || own.empty() ? "/dev/null" : own.c_str(),
                                settings.profile, err, settings.size_from_option ? "-s " : "VEL_SIZE=");
}

// Paper writing path itself (nothing: /dev/null), of the screen's size.
driver::Settings paper_at(const driver::Settings& screen, const std::string& path) {
  // Starts from the screen's settings so that the size carries over; profiling is turned off for
  // the copy.
  driver::Settings s = screen;
  s.profile = false;
  s.output = path.empty() ? "/dev/null" : path;
  s.exact_output = true;
  return s;
}

// Falls back to the path itself when no other name is given for it.
std::string said_name(const std::string& path, const OutputNotes& notes) {
  if (notes.said_as != nullptr) {
    for (const auto& [written, said] : *notes.said_as) {
      if (written == path) return said;
    }
  }
  return path;
}

}  // namespace

// The initializers build on each other: screen_settings_ reads plans_, screen_ reads
// screen_settings_ and workstations_ takes screen_. Members are initialized in the order of their
// declaration, so the class must declare them in this order.
SessionWorkstations::SessionWorkstations(const Settings& settings, bool keep_picture, bool shown, std::FILE* err,
                                         const OutputNotes& notes)
    : plans_(plans_of(settings, keep_picture)),
      kept_(keep_picture),
      named_(!keep_picture &&
             ((settings.output != nullptr && *settings.output != '\0') || !settings.more_outputs.empty())),
      screen_settings_(screen_settings_of(settings, keep_picture, plans_, err)),
      screen_(screen_settings_),
      workstations_(screen_, err) {
  if (keep_picture) {
    // Paper's file beside the output, as ever.
    driver::Settings paper = screen_settings_;
    paper.output = settings.output != nullptr ? settings.output : "vel.png";
    printer_ = driver::vector::make_printer(paper, err);
    metafile_ = driver::vector::make_metafile(paper, err);
  } else {
    printer_ = driver::vector::make_printer(paper_at(screen_settings_, plans_[1].own), err);
    metafile_ = driver::vector::make_metafile(paper_at(screen_settings_, plans_[2].own), err);
  }
  // Plain pointers beside the owners; an entry may be null, which add_mirrors checks for.
  answering_[0] = &screen_;
  answering_[1] = printer_.get();
  answering_[2] = metafile_.get();
  for (size_t k = 0; k < 3; ++k) add_mirrors(k, shown, err, notes);
  // Until the first open the screen answers.
  workstations_.add(driver::raster::kFirstScreenId, driver::raster::kLastScreenId, routed(0));
  workstations_.add(driver::vector::kFirstPrinterId, driver::vector::kLastPrinterId, routed(1),
                    driver::vector::kVectorLacking);
  workstations_.add(driver::vector::kFirstMetafileId, driver::vector::kLastMetafileId, routed(2),
                    driver::vector::kVectorLacking);
}

std::vector<std::string> SessionWorkstations::output_files() const {
  std::vector<std::string> files;
  const auto add = [&files](const std::string& path) {
    if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  };
  // A kept picture leaves no screen file to report.
  if (kept_) return files;
  // Without names, paper's defaults are no output asked for.
  add(plans_.front().own);
  // Here only the screen's own path is listed. With names, each plan adds its own path and its
  // mirrors, and add drops the empty ones and those already listed.
  if (!named_) return files;
  for (const driver::OutputPlan& plan : plans_) {
    add(plan.own);
    for (const driver::OutputPlan::Mirror& m : plan.mirrors) add(m.path);
  }
  return files;
}

// The kind's workstation draws only for what shows or writes its drawing.
void SessionWorkstations::add_mirrors(size_t kind, bool shown, std::FILE* err, const OutputNotes& notes) {
  const driver::OutputPlan& plan = plans_[kind];
  // The screen also has to draw when a view shows it, even if it writes no file of its own.
  const bool draws = !plan.own.empty() || (kind == 0 && shown);
  // A workstation that draws and has no mirrors is used bare. One that has no mirrors and does not
  // draw is still wrapped, so that the wrapper is told not to draw on it.
  if (answering_[kind] == nullptr || (plan.mirrors.empty() && draws)) return;
  mirrored_[kind] = std::make_unique<driver::MirroredWorkstation>(*answering_[kind], draws,
                                                                  notes.to != nullptr ? notes.to : err);
  for (const driver::OutputPlan::Mirror& m : plan.mirrors) {
    std::unique_ptr<driver::Workstation> output = make_output(m.format, m.path, err);
    if (output == nullptr) {
      std::fprintf(err, "vel: %s cannot be written: %s\n", m.path.c_str(), driver::vector::kVectorLacking);
      // One output that cannot be made is reported and passed over; the other mirrors are still
      // added.
      continue;
    }
    mirrored_[kind]->add(*output, kOwnIds[static_cast<size_t>(m.format)], said_name(m.path, notes),
                         m.format != driver::Format::kPng);
    // The wrapper was given the object itself, and moving the unique_ptr does not move that
    // object; mirror_outputs_ keeps it alive from here on.
    mirror_outputs_.push_back(std::move(output));
  }
}

std::unique_ptr<driver::Workstation> SessionWorkstations::make_output(driver::Format format, const std::string& path,
                                                                      std::FILE* err) {
  // A mirror writes to exactly the path given, at the screen's size, whatever its format.
  const driver::Settings s = paper_at(screen_settings_, path);
  switch (format) {
    case driver::Format::kPdf: return driver::vector::make_printer(s, err);
    case driver::Format::kSvg: return driver::vector::make_metafile(s, err);
    default: return std::make_unique<driver::raster::RasterScreen>(s, driver::looks::default_stroke_font_path(), err);
  }
}

}  // namespace vel::cli
