#pragma once
// kelvorbatch's settings: the command line, the optional XML preset and the usage text.

#include <boost/property_tree/ptree.hpp>

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "utils/substring.hpp"

namespace kelvor3 {

// Everything the batch entry collects for the batch run, at its start values. Strings point into
// argv, which outlives the run.
struct batch_options {
  std::vector<const char*> inputs;      // "-i", in order
  const char* output = nullptr;         // "-o", the last one
  std::vector<utils::substring> only;   // "-only" substrings
  std::vector<utils::substring> skip;   // "-skip" substrings
  float overbright = 1.0f;
  float gamma = 1.0f;
  bool y_up = true;                     // scene.y_up of config.info, true when absent
  bool hemisphere = false;
  unsigned quality = 15;                // subdivision level of the sample directions, 1..100
  unsigned width = 512;
  unsigned height = 512;
  int msaa = 1;
  bool vert = false;
  bool unwrap = false;
  int eflood = -1;                      // edge-flood radius, -1 = automatic
  const char* preset = nullptr;         // "-kvr"
  std::string preset_warning;           // why the preset was not used ("ignored ..."); empty when it was
  std::vector<std::string> refusals;    // values no setting can take (option_values.hpp), as given
  std::string config_warning;           // why config.info was not used ("ignored ..."); empty when it was
  boost::property_tree::ptree config;   // config.info
};

// The usage text print_usage writes (no line feed after the last line).
extern const char usage_text[];

// Applies the options in argv[1..argc) to `options`, left to right. Unknown arguments, stray values
// and a value option without its value are ignored. A number its setting cannot take is added
// to refusals and changes nothing; one beyond the setting's range is held to it.
void parse_command_line(batch_options& options, int argc, char** argv);

// Applies a preset tree (root element obj_info_provider): present, convertible keys override
// (their numbers checked as the command line's are); vert is set from the root's xsi:type in
// every case.
void apply_preset(batch_options& options, const boost::property_tree::ptree& preset);

// Reads the XML preset at `path` (no more than utils::max_config_file_bytes) and applies it. A
// preset that cannot be used (missing, anything but a regular file, too large, nested deeper than
// utils::max_state_nesting, malformed, without its root element) changes nothing, and
// preset_warning says so ("ignored \"PATH\": why; the command line's options stand"); the run
// tells it on the console and in the log.
void read_preset(batch_options& options, const char* path);

// The settings of one run: start values, config.info of the per-user folder `folder` (read_config,
// which fills config_warning; its scene.y_up gives y_up), then the command line, then the preset
// when "-kvr" named one.
batch_options collect_options(const std::string& folder, int argc, char** argv);

// Writes usage_text to `out`, flushes it, then reads one character from `in` (so a console window
// stays open until Enter).
void print_usage(std::ostream& out, std::istream& in);

}  // namespace kelvor3
