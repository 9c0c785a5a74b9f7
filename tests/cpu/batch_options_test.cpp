// Designated initialisers name only the settings a case changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor3/batch/batch_options.hpp"
#include "support/temp_dir.hpp"

namespace {

using kelvor3::batch_options;
using test_support::temp_dir;

// An argv the parser can take: program path first, then the given arguments; owns its strings.
struct arg_list {
  // Owns every argument, the program name first; argv's pointers point into these strings, so text
  // is never resized once the constructor has taken them.
  std::vector<std::string> text;
  // Pointers into text followed by one null entry, as a C argv ends, so its size is always one
  // more than argc().
  std::vector<char*> argv;
  explicit arg_list(std::vector<std::string> args) : text(std::move(args)) {
    // The program name goes in before any pointer is taken: inserting at the front later could
    // move the strings and leave the pointers in argv dangling.
    text.insert(text.begin(), "kelvorbatch");
    // std::string::data() gives a writable char* (C++17 and on), which matches argv's char*
    // element type.
    for (std::string& s : text) argv.push_back(s.data());
    // The closing null is not counted by argc(), so the callee sees argc entries and then a null,
    // as main's argv would give.
    argv.push_back(nullptr);
  }
  // Counts the program name too, so {"-q", "7"} gives 3.
  int argc() const { return static_cast<int>(text.size()); }
};

// Copies C strings into std::string so EXPECT_EQ compares their text, not pointer values.
std::vector<std::string> strings(const std::vector<const char*>& v) { return {v.begin(), v.end()}; }
// Each view is copied out through str(), so filter views into argv compare by content.
std::vector<std::string> strings(const std::vector<utils::substring>& v) {
  std::vector<std::string> out;
  for (const utils::substring& s : v) out.push_back(s.str());
  return out;
}
// A null output or preset becomes nullopt, so "not set" stays distinct from a set but empty
// string.
std::optional<std::string> text_of(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

// What the settings should be; the member start values are the settings' start values.
struct expected {
  std::vector<std::string> inputs;
  // nullopt when no -o value was taken, as in the {"-o"} case, where -o has nothing after it.
  std::optional<std::string> output;
  std::vector<std::string> only, skip;
  float overbright = 1.0f, gamma = 1.0f;
  bool y_up = true, hemisphere = false;
  // The empty command line expects exactly these members, so they are also the start values of
  // batch_options.
  unsigned quality = 15, width = 512, height = 512;
  int msaa = 1;
  bool vert = false, unwrap = false;
  // -1 is the start value; a negative eflood asks for the automatic radius, as the held INT_MIN
  // case notes.
  int eflood = -1;
  std::optional<std::string> preset;
  // One message per refused value, in the order the values were read; empty when each value was
  // taken or held.
  std::vector<std::string> refusals;
};

// Checks every setting, so a case that changes one option also proves each other setting kept its
// start value; SCOPED_TRACE tags any failure with the case's label.
void expect_settings(const batch_options& o, const expected& e, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(strings(o.inputs), e.inputs);
  EXPECT_EQ(text_of(o.output), e.output);
  EXPECT_EQ(strings(o.only), e.only);
  EXPECT_EQ(strings(o.skip), e.skip);
  EXPECT_FLOAT_EQ(o.overbright, e.overbright);
  EXPECT_FLOAT_EQ(o.gamma, e.gamma);
  EXPECT_EQ(o.y_up, e.y_up);
  EXPECT_EQ(o.hemisphere, e.hemisphere);
  EXPECT_EQ(o.quality, e.quality);
  EXPECT_EQ(o.width, e.width);
  EXPECT_EQ(o.height, e.height);
  EXPECT_EQ(o.msaa, e.msaa);
  EXPECT_EQ(o.vert, e.vert);
  EXPECT_EQ(o.unwrap, e.unwrap);
  EXPECT_EQ(o.eflood, e.eflood);
  EXPECT_EQ(text_of(o.preset), e.preset);
  EXPECT_EQ(o.refusals, e.refusals);
}

// Builds the trace label: {"-q", "7"} gives "[-q 7]" and no arguments give "[]".
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  // A space is added only once s holds text, so the label has no leading space; an empty first
  // argument leaves s empty and the next gets no space before it.
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return "[" + s + "]";
}

// One command line and the settings it should leave; the members want does not name keep
// expected's start values.
struct command_case {
  std::vector<std::string> args;
  expected want;
};

TEST(batch_command_line, cases) {
  // Rules shown here: -q reads a leading whole number and holds it to 1..100 ("abc" reads as 0, so
  // 1; "30x" gives 30), a later repeat of a one-value option wins, a value option with nothing
  // after it changes nothing, -i, -only and -skip gather each value in order, the later of -hemiY
  // and -hemiZ decides y_up while either sets hemisphere, and options in another case or spelling
  // change nothing.
  const command_case cases[] = {
      {{}, {}},
      {{"-q", "0"}, {.quality = 1}},
      {{"-q", "1"}, {.quality = 1}},
      {{"-q", "100"}, {.quality = 100}},
      {{"-q", "250"}, {.quality = 100}},
      {{"-q", "abc"}, {.quality = 1}},
      {{"-q", "30x"}, {.quality = 30}},
      {{"-q", "40", "-q", "20"}, {.quality = 20}},
      {{"-o"}, {}},
      {{"-o", "a.obj", "-o"}, {.output = "a.obj"}},
      {{"-i", "a.obj", "-o", "x.obj", "-o", "y.obj"}, {.inputs = {"a.obj"}, .output = "y.obj"}},
      {{"-i", "a.obj", "-i", "b.lwo"}, {.inputs = {"a.obj", "b.lwo"}}},
      {{"-i", "-q", "5"}, {.inputs = {"-q"}}},  // a value may start with '-'; the stray 5 is ignored
      {{"-i"}, {}},
      {{"-hemiY", "-hemiZ"}, {.y_up = false, .hemisphere = true}},
      {{"-hemiZ", "-hemiY"}, {.y_up = true, .hemisphere = true}},
      {{"-Q", "5", "-width=5", "--q", "7", "-I", "x"}, {}},
      {{"-only", "lod0", "-skip", "shadow", "-only", "body"},
       {.only = {"lod0", "body"}, .skip = {"shadow"}}},
      {{"-only", ""}, {.only = {""}}},
      {{"-overbright", "1.5", "-gamma", "2.2abc"}, {.overbright = 1.5f, .gamma = 2.2f}},
      {{"-width", "1024", "-height", "64"}, {.width = 1024, .height = 64}},
      {{"-msaa", "8", "-eflood", "-7"}, {.msaa = 8, .eflood = -7}},
      {{"-unwrap", "-vert", "-vert"}, {.vert = true, .unwrap = true}},
      {{"-kvr", "a.kvr", "-kvr", "b.kvr"}, {.preset = "b.kvr"}},
      {{"-eflood"}, {}},
  };
  for (const command_case& c : cases) {
    arg_list args(c.args);
    // A fresh batch_options per case, so no setting carries over from the case before.
    batch_options o;
    // parse_command_line updates o in place from argc and argv.
    kelvor3::parse_command_line(o, args.argc(), args.argv.data());
    expect_settings(o, c.want, joined(c.args));
  }
}

// A number its setting cannot mean is refused, naming the option and what it takes, and leaves
// the setting as it was; one beyond the setting's range is held to it.
TEST(batch_command_line, values_no_setting_can_take_are_refused_and_others_held) {
  // These tails end each refusal; each case puts the option and the opening quoted value before
  // them, so "-q -5" expects "refusing -q \"-5" followed by quality.
  const std::string quality = "\": it takes a whole number from 1 to 100 (0 counts as 1, larger numbers as 100)";
  const std::string texels = "\": it takes a whole number of texels, rounded up to a power of two from 128 to 4096";
  const std::string samples = "\": it takes a sample count of 1, 2, 4 or 8 (0 counts as 1, 3 as 4, larger numbers as 8)";
  const std::string gamma = "\": it takes a number greater than 0, such as 2.2";
  const std::string overbright = "\": it takes a number of at least 0.01, such as 1.5";
  // Negative values for -q, -width, -height and -msaa are refused and leave the start value, while
  // too large ones are held to the top (99999999999 gives quality 100, width 4096, msaa 8); width
  // 300 and msaa 3 are kept as given, and -eflood is held to INT_MIN..INT_MAX. A refusal does not
  // stop later options: "-q -3 -q 10" ends at 10.
  const command_case cases[] = {
      {{"-q", "-5"}, {.refusals = {"refusing -q \"-5" + quality}}},
      {{"-q", "-3", "-q", "10"}, {.quality = 10, .refusals = {"refusing -q \"-3" + quality}}},
      {{"-q", "250"}, {.quality = 100}},
      {{"-q", "99999999999"}, {.quality = 100}},
      {{"-q", "0"}, {.quality = 1}},
      {{"-width", "-300", "-height", "-1"},
       {.refusals = {"refusing -width \"-300" + texels, "refusing -height \"-1" + texels}}},
      {{"-width", "-99999999999"}, {.refusals = {"refusing -width \"-99999999999" + texels}}},
      {{"-width", "300", "-height", "0"}, {.width = 300, .height = 0}},  // rounded by the run
      {{"-width", "99999999999", "-height", "5000"}, {.width = 4096, .height = 4096}},
      {{"-msaa", "-2"}, {.refusals = {"refusing -msaa \"-2" + samples}}},
      {{"-msaa", "0"}, {.msaa = 0}},
      {{"-msaa", "3"}, {.msaa = 3}},
      {{"-msaa", "64"}, {.msaa = 8}},
      {{"-eflood", "-99999999999"}, {.eflood = INT_MIN}},  // negative: the automatic radius
      {{"-eflood", "99999999999"}, {.eflood = INT_MAX}},
      // A whole-number option reads "nan" and "inf" as text that is no number: 0.
      {{"-q", "nan", "-width", "inf", "-height", "-nan", "-msaa", "inf", "-eflood", "-inf"},
       {.quality = 1, .width = 0, .height = 0, .msaa = 0, .eflood = 0}},
      {{"-gamma", "0"}, {.refusals = {"refusing -gamma \"0" + gamma}}},
      {{"-gamma", "nan"}, {.refusals = {"refusing -gamma \"nan" + gamma}}},
      {{"-gamma", "-2"}, {.refusals = {"refusing -gamma \"-2" + gamma}}},
      {{"-gamma", "inf"}, {.refusals = {"refusing -gamma \"inf" + gamma}}},
      {{"-gamma", "1e39"}, {.refusals = {"refusing -gamma \"1e39" + gamma}}},  // no float holds it
      {{"-gamma", "1e-40"}, {.refusals = {"refusing -gamma \"1e-40" + gamma}}},  // 1 / gamma is infinite
      {{"-gamma", "0.5"}, {.gamma = 0.5f}},
      {{"-overbright", "nan"}, {.refusals = {"refusing -overbright \"nan" + overbright}}},
      {{"-overbright", "0"}, {.refusals = {"refusing -overbright \"0" + overbright}}},
      {{"-overbright", "abc"}, {.refusals = {"refusing -overbright \"abc" + overbright}}},
      {{"-overbright", "-1"}, {.refusals = {"refusing -overbright \"-1" + overbright}}},
      {{"-overbright", "0.004"}, {.refusals = {"refusing -overbright \"0.004" + overbright}}},
      {{"-overbright", "-inf"}, {.refusals = {"refusing -overbright \"-inf" + overbright}}},
      {{"-overbright", "0.01"}, {.overbright = 0.01f}},
      {{"-overbright", "1e6"}, {.overbright = 1e6f}},
  };
  for (const command_case& c : cases) {
    arg_list args(c.args);
    // Again a fresh batch_options per case, so a refused value shows the start value and not a
    // previous case's.
    batch_options o;
    kelvor3::parse_command_line(o, args.argc(), args.argv.data());
    expect_settings(o, c.want, joined(c.args));
  }
}

// The -only value is not copied: the view's begin is the pointer argv[2] holds (argv[0] is the
// program name, argv[1] is "-only"), so argv's strings must outlive the options that view them.
TEST(batch_command_line, filters_are_views_into_argv) {
  arg_list args({"-only", "abc"});
  batch_options o;
  kelvor3::parse_command_line(o, args.argc(), args.argv.data());
  ASSERT_EQ(o.only.size(), 1u);
  EXPECT_EQ(o.only[0].begin, args.argv[2]);
  // The size is the value's length, 3 for "abc", with no terminator counted.
  EXPECT_EQ(o.only[0].size, 3u);
}

// One preset case: args come first and the loop appends "-kvr" and the preset path after them.
struct preset_case {
  const char* label;
  std::vector<std::string> args;
  std::optional<std::string> file;  // none: the preset file does not exist
  expected want;
};

// Wraps body in an obj_info_provider root that declares the xsi namespace; attributes is spliced
// into the open tag, so it must begin with a space, as vert_type does.
std::string preset_xml(const std::string& attributes, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<obj_info_provider xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"" +
         attributes + ">\n" + body + "</obj_info_provider>\n";
}

TEST(batch_preset, cases) {
  // The provider type that turns vert on; the "type matches exactly" case shows a different letter
  // case does not.
  const std::string vert_type = " xsi:type=\"obj_vert_only_provider\"";
  // Names every key the cases read: overbright, icosa_segs (which sets quality), tex_size's Width
  // and Height, and hemisphere.
  const std::string full = "<overbright>1.25</overbright><icosa_segs>40</icosa_segs>"
                           "<tex_size><Width>256</Width><Height>128</Height></tex_size>"
                           "<hemisphere>true</hemisphere>";
  // 100000 nested <a> elements after icosa_segs; the first case expects the whole preset dropped,
  // so its 40 never reaches quality and "-vert -q 7" stand.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  // A usable preset overrides the command line for each key it has and decides vert from xsi:type,
  // even against -vert; one that cannot be read or has another root leaves every command-line
  // setting. A single value it cannot convert keeps the command line's, and one no setting can
  // take is refused with the preset's key named.
  const preset_case cases[] = {
      {"nested far too deep", {"-vert", "-q", "7"}, preset_xml(vert_type, "<icosa_segs>40</icosa_segs>" + deep),
       {.quality = 7, .vert = true}},
      {"comments, CDATA and quoted '>' open no element", {},
       preset_xml(vert_type + " note=\"a>b/>\"", "<!-- <a><a> --><![CDATA[<b><b>]]><icosa_segs>40</icosa_segs>"
                                              "<x><y><z/></y></x>"),
       {.quality = 40, .vert = true}},
      {"icosa_segs overrides -q", {"-q", "10"}, preset_xml("", "<icosa_segs>40</icosa_segs>"), {.quality = 40}},
      {"all keys", {"-overbright", "3", "-width", "64"}, preset_xml("", full),
       {.overbright = 1.25f, .hemisphere = true, .quality = 40, .width = 256, .height = 128}},
      {"no overbright keeps the command line", {"-overbright", "2.5"}, preset_xml("", "<icosa_segs>9</icosa_segs>"),
       {.overbright = 2.5f, .quality = 9}},
      {"-vert and no xsi:type", {"-vert"}, preset_xml("", ""), {}},
      {"vertex provider", {}, preset_xml(vert_type, ""), {.vert = true}},
      {"other provider type", {"-vert"}, preset_xml(" xsi:type=\"obj_tex_provider\"", ""), {}},
      {"type matches exactly", {}, preset_xml(" xsi:type=\"Obj_vert_only_provider\"", ""), {}},
      {"missing file", {"-vert", "-q", "7", "-overbright", "2"}, std::nullopt,
       {.overbright = 2.0f, .quality = 7, .vert = true}},
      {"malformed file", {"-vert", "-q", "7"}, std::string("<obj_info_provider><icosa_segs>40</icosa"),
       {.quality = 7, .vert = true}},
      {"empty file", {"-vert"}, std::string(), {.vert = true}},
      {"other root element", {"-q", "7"}, std::string("<other><icosa_segs>40</icosa_segs></other>"),
       {.quality = 7}},
      {"icosa_segs 0 held at 1", {}, preset_xml("", "<icosa_segs>0</icosa_segs>"), {.quality = 1}},
      {"icosa_segs huge held at 100", {}, preset_xml("", "<icosa_segs>2000000000</icosa_segs>"), {.quality = 100}},
      {"icosa_segs negative refused", {"-q", "7"}, preset_xml("", "<icosa_segs>-1</icosa_segs>"),
       {.quality = 7,
        .refusals = {"refusing the preset's icosa_segs \"-1\": it takes a whole number from 1 to 100 (0 counts as 1, "
                     "larger numbers as 100)"}}},
      {"values no setting can take refused", {"-overbright", "2"},
       preset_xml("", "<overbright>0</overbright><tex_size><Width>-256</Width><Height>5000</Height></tex_size>"),
       {.overbright = 2.0f,
        .height = 4096,
        .refusals = {"refusing the preset's overbright \"0\": it takes a number of at least 0.01, such as 1.5",
                     "refusing the preset's tex_size.Width \"-256\": it takes a whole number of texels, rounded up "
                     "to a power of two from 128 to 4096"}}},
      {"icosa_segs not a number", {"-q", "7"}, preset_xml("", "<icosa_segs>many</icosa_segs>"), {.quality = 7}},
      {"unconvertible values keep theirs", {"-overbright", "2", "-hemiY"},
       preset_xml("", "<overbright>x</overbright><hemisphere>yes</hemisphere><tex_size><Width>big</Width></tex_size>"),
       {.overbright = 2.0f, .y_up = true, .hemisphere = true}},
      {"values no float or int holds keep theirs", {"-overbright", "2", "-q", "7", "-width", "256", "-height", "256"},
       preset_xml("", "<overbright>nan</overbright><icosa_segs>inf</icosa_segs>"
                      "<tex_size><Width>-inf</Width><Height>1e39</Height></tex_size>"),
       {.overbright = 2.0f, .quality = 7, .width = 256, .height = 256}},
      {"hemisphere 0 leaves y_up", {"-hemiZ"}, preset_xml("", "<hemisphere>0</hemisphere>"),
       {.y_up = false, .hemisphere = false}},
      {"settings the preset does not name", {"-gamma", "2", "-msaa", "4", "-unwrap", "-eflood", "3", "-o", "o.obj"},
       preset_xml(vert_type, full),
       {.output = "o.obj", .overbright = 1.25f, .gamma = 2.0f, .hemisphere = true, .quality = 40, .width = 256,
        .height = 128, .msaa = 4, .vert = true, .unwrap = true, .eflood = 3}},
  };
  for (const preset_case& c : cases) {
    // A fresh folder per case; collect_options also looks there for config.info (see the
    // batch_config tests), so an empty folder keeps that file out.
    temp_dir dir;
    const std::string path = dir.file("p.kvr");
    // With no file, the path is still passed on below, which gives the missing-file case.
    if (c.file) {
      ASSERT_TRUE(test_support::write_file(path, *c.file));
    }
    std::vector<std::string> args = c.args;
    args.push_back("-kvr");
    args.push_back(path);
    arg_list argv(args);
    // Unlike parse_command_line, collect_options builds the whole batch_options from the folder
    // and the arguments, preset included.
    const batch_options o = kelvor3::collect_options(dir.path(), argv.argc(), argv.argv.data());
    expected want = c.want;
    // Each case expects the preset path recorded, even when the file is missing or cannot be used.
    want.preset = path;
    expect_settings(o, want, c.label);
  }
}

// A preset that cannot be used changes nothing (the command line's settings stand, -vert too) and
// is named, with the reason, in the warning the run gives; a sound one is not, and decides vert.
TEST(batch_preset, an_unusable_preset_is_named_in_a_warning) {
  // A DOCTYPE whose internal subset holds 100000 closing tags, then 100050 opening tags; it must
  // still count as nested too deeply, so closing tags inside the DOCTYPE cannot cancel the opening
  // ones that follow.
  std::string doctype = "<!DOCTYPE x [";
  for (int i = 0; i < 100000; ++i) doctype += "</a>";
  doctype += "]>";
  for (int i = 0; i < 100050; ++i) doctype += "<a>";
  std::string deep;
  // Built inside out: each turn wraps the whole string again, giving 200 nested <a> levels under
  // the root, which the case expects refused as too deep.
  for (int i = 0; i < 200; ++i) deep = "<a>" + deep + "</a>";
  struct warning_case {
    const char* label;
    // How the preset path is made: text writes content, fifo and folder put a FIFO or a directory
    // there, sparse writes content and then grows the file, none leaves the path empty.
    enum { text, fifo, folder, sparse, none } kind;
    std::string content;
    const char* why;  // null: no warning
  };
  const warning_case cases[] = {
      {"sound", warning_case::text, preset_xml("", "<icosa_segs>40</icosa_segs>"), nullptr},
      {"missing", warning_case::none, "", "not found"},
      {"FIFO", warning_case::fifo, "", "not a regular file"},
      {"folder", warning_case::folder, "", "not a regular file"},
      {"too deep", warning_case::text, "<obj_info_provider>" + deep + "</obj_info_provider>", "damaged (nested too deeply)"},
      {"too deep behind a DOCTYPE", warning_case::text, doctype, "damaged (nested too deeply)"},
      {"malformed", warning_case::text, "<obj_info_provider><icosa_segs>40</icosa", "damaged (line 1: "},
      {"no preset element", warning_case::text, "<other><icosa_segs>40</icosa_segs></other>",
       "damaged (no obj_info_provider element)"},
      {"over the bound (64 GiB, sparse)", warning_case::sparse, preset_xml("", "<icosa_segs>40</icosa_segs>"),
       "larger than 4 MiB"},
  };
  for (const warning_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    const std::string path = dir.file("p.kvr");
    // sparse writes its sound content first so that only the size, not the text, makes the preset
    // unusable.
    if (c.kind == warning_case::text || c.kind == warning_case::sparse) {
      ASSERT_TRUE(test_support::write_file(path, c.content));
    }
    if (c.kind == warning_case::sparse) {
      // off_t(64) << 30 is 64 GiB; truncate grows the file to that size without writing data, past
      // the 4 MiB bound the warning names.
      ASSERT_EQ(::truncate(path.c_str(), off_t(64) << 30), 0);
    } else if (c.kind == warning_case::fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (c.kind == warning_case::folder) {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    // Every case gives -vert and -q 7, so whether they stand shows whether the preset was used.
    arg_list argv({"-vert", "-q", "7", "-kvr", path});
    const batch_options o = kelvor3::collect_options(dir.path(), argv.argc(), argv.argv.data());
    // A sound preset gives no warning, its icosa_segs 40 becomes quality, and having no xsi:type
    // it turns vert off.
    if (!c.why) {
      EXPECT_EQ(o.preset_warning, "");
      EXPECT_EQ(o.quality, 40u);
      EXPECT_FALSE(o.vert);
      continue;
    }
    const std::string warning = "ignored \"" + path + "\": " + c.why;
    EXPECT_EQ(o.preset_warning.rfind(warning, 0), 0u) << o.preset_warning;
    // Each warning ends with the same tail, whatever the reason before it.
    EXPECT_TRUE(o.preset_warning.ends_with("; the command line's options stand")) << o.preset_warning;
    EXPECT_EQ(o.quality, 7u);
    EXPECT_TRUE(o.vert);
  }
}

// Opens the FIFO's writing end and closes it again, so a reader blocked in opening it sees an
// empty file. Returns false when no reader was waiting.
bool release_fifo_reader(const std::string& path) {
  // With O_NONBLOCK, opening a FIFO's write end fails at once (ENXIO) when no reader has it open,
  // instead of waiting for one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(batch_settings_files, a_fifo_reads_as_missing_without_blocking) {
  for (const bool as_preset : {true, false}) {
    SCOPED_TRACE(as_preset ? "preset" : "config.info");
    temp_dir dir;
    const std::string fifo = dir.file(as_preset ? "p.kvr" : "config.info");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // collect_options runs on its own thread, so a blocking open of the FIFO shows as a timeout
    // here and the test can release it instead of hanging.
    auto result = std::async(std::launch::async, [&] {
      // The config.info case passes no arguments; its FIFO sits where collect_options looks for
      // config.info.
      arg_list argv(as_preset ? std::vector<std::string>{"-vert", "-q", "7", "-kvr", fifo} : std::vector<std::string>{});
      return kelvor3::collect_options(dir.path(), argv.argc(), argv.argv.data());
    });
    // collect_options gets ten seconds to return on its own; not finishing by then fails the test.
    const bool finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(finished);
    // If it did block, keep opening and closing the write end every 50 ms until the reader wakes,
    // so result.get() below returns and the thread ends.
    while (!finished && result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      release_fifo_reader(fifo);
    const batch_options o = result.get();
    // 15 is the start quality, so the config.info case shows no setting changed.
    EXPECT_EQ(o.quality, as_preset ? 7u : 15u);
    EXPECT_EQ(o.vert, as_preset);  // an unusable preset leaves "-vert" standing
    // The config tree stays empty in both runs: the FIFO is never read as a config.
    EXPECT_TRUE(o.config.empty());
  }
}

struct config_case {
  const char* label;
  std::optional<std::string> file;  // none: config.info does not exist
  std::vector<std::string> args;
  // The y_up value collect_options should end with.
  bool y_up;
  // Whether the config tree should be empty: true for a missing or malformed file.
  bool empty_tree;
};

TEST(batch_config, y_up_cases) {
  // A readable file sets y_up from scene's y_up (0 turns it off); an unreadable value or no scene
  // group keeps true, and -hemiY or -hemiZ wins over the file.
  const config_case cases[] = {
      {"missing file", std::nullopt, {}, true, true},
      {"malformed file", std::string("scene {\n y_up 0\n"), {}, true, true},
      {"y_up off", std::string("scene\n{\n    y_up 0\n}\nsaving\n{\n    img_format 1\n}\n"), {}, false, false},
      {"y_up true", std::string("scene { y_up true }\n"), {}, true, false},
      {"y_up unreadable", std::string("scene { y_up maybe }\n"), {}, true, false},
      {"no scene group", std::string("view { fov 60 }\n"), {}, true, false},
      {"-hemiY overrides the file", std::string("scene { y_up 0 }\n"), {"-hemiY"}, true, false},
      {"-hemiZ overrides the file", std::string("scene { y_up 1 }\n"), {"-hemiZ"}, false, false},
  };
  for (const config_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    if (c.file) {
      ASSERT_TRUE(test_support::write_file(dir.file("config.info"), *c.file));
    }
    arg_list argv(c.args);
    const batch_options o = kelvor3::collect_options(dir.path(), argv.argc(), argv.argv.data());
    EXPECT_EQ(o.y_up, c.y_up);
    EXPECT_EQ(o.config.empty(), c.empty_tree);
  }
}

// A config.info that cannot be used (damaged, over the bound) gives an empty tree and is named in
// the warning the run gives; a sound or missing one is not.
TEST(batch_config, an_unusable_config_is_named_in_a_warning) {
  struct warning_case {
    const char* label;
    std::optional<std::string> file;  // none: config.info does not exist
    bool sparse;                      // the file grown to 64 GiB without data
    const char* why;                  // null: no warning
  };
  const std::string sound = "saving\n{\n    img_format 1\n}\n";
  const warning_case cases[] = {
      {"sound", sound, false, nullptr},
      {"missing", std::nullopt, false, nullptr},
      {"unclosed brace", std::string("saving\n{\n    img_format 1\n"), false, "damaged (line 4: "},
      {"flipped bytes", std::string("saving\n{\n    img_format 1\n}}\n"), false, "damaged (line 4: "},
      {"over the bound (64 GiB, sparse)", sound, true, "larger than 4 MiB"},
  };
  for (const warning_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    const std::string path = dir.file("config.info");
    if (c.file) {
      ASSERT_TRUE(test_support::write_file(path, *c.file));
    }
    if (c.sparse) {
      ASSERT_EQ(::truncate(path.c_str(), off_t(64) << 30), 0);
    }
    // argc 1 with a null argv gives collect_options no arguments, so only config.info can change
    // anything.
    const batch_options o = kelvor3::collect_options(dir.path(), 1, nullptr);
    if (!c.why) {
      EXPECT_EQ(o.config_warning, "");
      // A sound file gives a non-empty tree and a missing one an empty tree, neither with a
      // warning.
      EXPECT_EQ(o.config.empty(), !c.file);
      continue;
    }
    EXPECT_TRUE(o.config.empty());
    EXPECT_EQ(o.config_warning.rfind("ignored \"" + path + "\": " + c.why, 0), 0u) << o.config_warning;
    EXPECT_TRUE(o.config_warning.ends_with("; defaults are used")) << o.config_warning;
  }
}

TEST(batch_config, tree_is_passed_on) {
  temp_dir dir;
  // The file's groups become dotted paths in the tree: img_format under saving reads as
  // "saving.img_format".
  ASSERT_TRUE(test_support::write_file(dir.file("config.info"), "saving\n{\n    img_format 2\n    v_ao_format 1\n}\n"));
  const batch_options o = kelvor3::collect_options(dir.path(), 1, nullptr);
  EXPECT_EQ(o.config.get<int>("saving.img_format"), 2);
  EXPECT_EQ(o.config.get<int>("saving.v_ao_format"), 1);
}

TEST(batch_usage, writes_text_and_reads_one_character) {
  std::ostringstream out;
  std::istringstream in("xy");
  // print_usage writes usage_text and then reads one character from in, so of "xy" only 'y' is
  // left.
  kelvor3::print_usage(out, in);
  EXPECT_EQ(out.str(), kelvor3::usage_text);
  EXPECT_EQ(in.get(), 'y');
  EXPECT_EQ(out.str().back(), 't');  // "Press Enter to exit", no line feed after it
}

}  // namespace
