#include "kelvor3/batch/batch_options.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "kelvor3/batch/option_values.hpp"
#include "kelvor3/scene/user_config.hpp"
#include "utils/reason_text.hpp"
#include "utils/state_file.hpp"

namespace kelvor3 {

const char usage_text[] =
    "Kelvorbatch 3.0.54\n"
    "Command-line arguments:\n"
    "\n"
    "-i          input filename. Can appear multiple times for merging objects from\n"
    "            multiple files into one scene.\n"
    "\n"
    "-o          output filename. If missed only generated textures are saved.\n"
    "\n"
    "-only       define only-substring. Objects which names contain this substring\n"
    "            will the only one to be included from AO generation. Can appear\n"
    "            multiple times.\n"
    "\n"
    "-skip       define skip-substring. Objects which names contain this substring\n"
    "            will be excluded from AO generation. Can appear multiple times.\n"
    "\n"
    "-overbright constant used to scale calculated AO.\n"
    "\n"
    "-gamma      set AO gamma-correction power. \n"
    "            For example: \"-gamma 2.2\" sets power to (1/2.2).\n"
    "\n"
    "-hemiY      use only top hemisphere for AO calculation. Y axis is UP.\n"
    "\n"
    "-hemiZ      use only top hemisphere for AO calculation. Z axis is UP.\n"
    "\n"
    "-q          quality. Controls number of iterations.\n"
    "\n"
    "-width      width of generated AO texture.\n"
    "\n"
    "-height     height of generated AO texture.\n"
    "\n"
    "-msaa       anti-aliasing mode. 1, 2, 4 or 8.\n"
    "\n"
    "-unwrap     unwrap UV coordinates before AO texture baking.\n"
    "\n"
    "-vert       bake per-vertex AO.\n"
    "\n"
    "-eflood     maximum distance of edge flood post processing.\n"
    "\n"
    "-kvr        use saved object options preset from file.\n"
    "\n"
    "Example:\n"
    "kelvorbatch.exe -i i1.obj -i i2.obj -o o.obj -q 30 -width 1024 -height 1024\n"
    "or\n"
    "kelvorbatch.exe -i i1.obj -i i2.obj -o o.obj -kvr mypreset.kvr\n"
    "\n"
    "Press Enter to exit";

namespace {

// Sets target to what `setting` takes for value, given as `name` with the text `text`; a value
// the setting cannot mean leaves target as it was and is refused in options.refusals.
template <class T>
void take_value(batch_options& options, numeric_setting setting, const std::string& name, double value,
                const std::string& text, T& target) {
  if (const std::optional<double> held = held_value(setting, value))
    target = static_cast<T>(*held);
  else
    options.refusals.push_back(value_refusal(setting, name, text));
}

template <class T>
void take_option(batch_options& options, numeric_setting setting, const char* name, const char* text, T& target) {
  take_value(options, setting, name, option_number(setting, text), text, target);
}

// A preset key's value, when present and convertible to Read (else the setting keeps its value).
template <class Read, class T>
void take_preset_value(batch_options& options, const boost::property_tree::ptree& preset, numeric_setting setting,
                       const char* key, T& target) {
  const std::string path = std::string("obj_info_provider.") + key;
  if (const auto value = preset.get_optional<Read>(path))
    take_value(options, setting, std::string("the preset's ") + key, static_cast<double>(*value),
               preset.get<std::string>(path), target);
}

enum class option {
  input, output, only, skip, overbright, gamma, hemi_y, hemi_z,
  quality, width, height, msaa, unwrap, vert, eflood, preset,
};

struct option_name {
  const char* name;
  option which;
  bool takes_value;
};

// Compared in this order; the first match decides.
const option_name option_names[] = {
    {"-i", option::input, true},           {"-o", option::output, true},
    {"-only", option::only, true},         {"-skip", option::skip, true},
    {"-overbright", option::overbright, true}, {"-gamma", option::gamma, true},
    {"-hemiY", option::hemi_y, false},     {"-hemiZ", option::hemi_z, false},
    {"-q", option::quality, true},         {"-width", option::width, true},
    {"-height", option::height, true},     {"-msaa", option::msaa, true},
    {"-unwrap", option::unwrap, false},    {"-vert", option::vert, false},
    {"-eflood", option::eflood, true},     {"-kvr", option::preset, true},
};

void apply_option(batch_options& o, option which, const char* name, char* value) {
  switch (which) {
    case option::input: o.inputs.push_back(value); break;
    case option::output: o.output = value; break;
    case option::only: o.only.push_back(utils::to_substring(value)); break;
    case option::skip: o.skip.push_back(utils::to_substring(value)); break;
    case option::overbright: take_option(o, numeric_setting::overbright, name, value, o.overbright); break;
    case option::gamma: take_option(o, numeric_setting::gamma, name, value, o.gamma); break;
    case option::hemi_y: o.hemisphere = true; o.y_up = true; break;
    case option::hemi_z: o.hemisphere = true; o.y_up = false; break;
    case option::quality: take_option(o, numeric_setting::quality, name, value, o.quality); break;
    case option::width: take_option(o, numeric_setting::width, name, value, o.width); break;
    case option::height: take_option(o, numeric_setting::height, name, value, o.height); break;
    case option::msaa: take_option(o, numeric_setting::msaa, name, value, o.msaa); break;
    case option::unwrap: o.unwrap = true; break;
    case option::vert: o.vert = true; break;
    case option::eflood: take_option(o, numeric_setting::eflood, name, value, o.eflood); break;
    case option::preset: o.preset = value; break;
  }
}

}  // namespace

void parse_command_line(batch_options& options, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    for (const option_name& opt : option_names) {
      if (std::strcmp(arg, opt.name) != 0) continue;
      if (opt.takes_value && i + 1 >= argc) continue;  // no value follows: not a match
      apply_option(options, opt.which, opt.name, opt.takes_value ? argv[++i] : nullptr);
      break;
    }
  }
}

void apply_preset(batch_options& options, const boost::property_tree::ptree& preset) {
  take_preset_value<float>(options, preset, numeric_setting::overbright, "overbright", options.overbright);
  // A level of 0 would leave no sample directions and a huge one would never finish, so the
  // preset's level is held to the same 1..100 as "-q" (and a negative one refused, as there).
  take_preset_value<int>(options, preset, numeric_setting::quality, "icosa_segs", options.quality);
  take_preset_value<int>(options, preset, numeric_setting::width, "tex_size.Width", options.width);
  take_preset_value<int>(options, preset, numeric_setting::height, "tex_size.Height", options.height);
  if (auto v = preset.get_optional<bool>("obj_info_provider.hemisphere")) options.hemisphere = *v;
  const auto type = preset.get_optional<std::string>("obj_info_provider.<xmlattr>.xsi:type");
  options.vert = type && *type == "obj_vert_only_provider";
}

void read_preset(batch_options& options, const char* path) {
  // Read without blocking and up to a bound, and refused before parsing when nested too deeply
  // (the XML parser descends once per nested element).
  boost::property_tree::ptree preset;
  std::string why = utils::read_state_file(path, utils::state_format::xml, utils::max_config_file_bytes, preset);
  if (why.empty() && !preset.get_child_optional("obj_info_provider")) why = "damaged (no obj_info_provider element)";
  options.preset_warning.clear();
  // A preset that cannot be used changes nothing.
  if (!why.empty()) {
    options.preset_warning =
        "ignored " + utils::quoted_text(path) + ": " + utils::visible_text(why) + "; the command line's options stand";
    return;
  }
  apply_preset(options, preset);
}

batch_options collect_options(const std::string& folder, int argc, char** argv) {
  batch_options options;
  options.config = read_config(folder + "/config.info", options.config_warning);
  options.y_up = config_y_up(options.config);
  parse_command_line(options, argc, argv);
  if (options.preset) read_preset(options, options.preset);
  return options;
}

void print_usage(std::ostream& out, std::istream& in) {
  out << usage_text;
  out.flush();
  in.get();
}

}  // namespace kelvor3
