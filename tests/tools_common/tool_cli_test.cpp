// The command-line skeleton every tool shares, through a small tool of its
// own: what `--help`, usage errors, bad files and streams come to.
#include "common/tool_cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "support/tool_run.h"

using tessel_test::tool_result;

namespace {

// Help output is compared with this text as a whole, so its closing newline counts.
const char c_toy_usage[] = "usage: toy copy IN OUT [--width N] [-l]\n";

// Each row gives the short spelling, the long one and whether a value follows; nullptr marks a
// spelling the option lacks. The parser files an option under its long name where it has one, so
// "-C dir" is looked up as "--directory", while "-l" keeps its short name.
const std::vector<tool_cli::option_spec> c_toy_options = {
    {nullptr, "--width", true},
    {"-C", "--directory", true},
    {"-l", nullptr, false},
    {"-v", "--verbose", false},
};

// Copies IN to OUT; "fail" as IN reports a bad file, "bug" a fault of the
// tool, and "twice" as OUT reads standard input twice.
int copy(tool_cli::tool_context& context, const tool_cli::command_line& c) {
  // Indexing the operands needs no length check here, because the command table lets copy run only
  // with exactly two.
  if (c.m_operands[0] == "fail")
    throw tool_cli::tool_error("fail", "is not a picture");
  // An exception that is not one of the tool's own error types must still end as one "internal
  // error" line and status 1.
  if (c.m_operands[0] == "bug")
    throw std::logic_error("a fault of the tool");
  // The limit of 8 bytes is small so that a nine-byte input is enough to go over it.
  std::vector<uint8_t> bytes = context.read_input(c.m_operands[0], 8);
  // This fails only when IN was "-" as well, since the first read has then used up standard input.
  if (c.m_operands[1] == "twice")
    context.read_input("-");
  context.write_output(c.m_operands[1], bytes);
  // With "-" as OUT, standard output carries the file's bytes, and a report would become part of
  // them. That goes for an empty file too: copying no bytes to "-" must print nothing at all.
  if (!context.out_holds_data())
    context.out() << "copied\n";
  return 0;
}

// The two numbers are the fewest and most operands, and the option lists use the names the parser
// files options under, hence "--verbose" and not "-v". show leaves out "--width" so that a test
// can give it an option the tool knows but the command refuses. Globals of one file are
// initialised in order, so c_toy_options has to stay above this table.
const tool_cli::tool_spec c_toy = {
    "toy",
    c_toy_usage,
    c_toy_options,
    {{"copy",
      "IN OUT",
      2,
      2,
      {"--width", "--directory", "-l", "--verbose"},
      copy,
      "copies a file"},
     {"show",
      "FILE...",
      1,
      tool_cli::c_any,
      {"-l"},
      [](tool_cli::tool_context& context, const tool_cli::command_line& c) {
        context.out() << c.m_command << " " << c.m_operands.size()
                      << (c.has("-l") ? " long" : "") << "\n";
        return 0;
      },
      "names its files"}}};

// The streams are parameters, which lets a test hand in an output that refuses every write.
int toy_main(const std::vector<std::string>& args, std::istream& in,
             std::ostream& out, std::ostream& err) {
  return tool_cli::run_commands(c_toy, args, in, out, err);
}

tool_result toy(const std::vector<std::string>& args,
                const std::string& input = "") {
  return tessel_test::run_tool(toy_main, args, input);
}

// Help wins over other mistakes on the line: "copy --help" lacks both operands and "--bogus" is
// unknown, yet both runs print the usage and exit with 0.
TEST(tool_cli, help_and_version_answer_on_standard_output) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"-h"},
                                             {"copy", "--help"},
                                             {"copy", "a", "--bogus", "-h"}}) {
    tool_result r = toy(args);
    EXPECT_EQ(r.m_status, 0);
    EXPECT_EQ(r.m_out, c_toy_usage);
    EXPECT_EQ(r.m_err, "");
  }
  tool_result r = toy({"--version"});
  EXPECT_EQ(r.m_status, 0);
  EXPECT_EQ(r.m_out, std::string("toy (Tessel) ") + tool_cli::c_version + "\n");
  // After "--", "--help" is a file name.
  r = toy({"copy", "--", "--help", "-"}, "");
  // Status 1 shows that the name got as far as being opened; the case relies on the working
  // directory holding no file of that name.
  EXPECT_EQ(r.m_status, 1);
  EXPECT_EQ(r.m_err, "toy: --help: cannot open: No such file or directory\n");
}

// m_line is the part between "toy: " and the hint. The operand messages are put together from the
// command table's operand text and summary. In "-lx" the valid "-l" passes and only "-x" is named.
// The last case arises while the command runs, not while its line is parsed, and still counts as a
// usage error.
TEST(tool_cli, a_usage_error_is_one_line_and_a_hint) {
  struct {
    std::vector<std::string> m_args;
    const char* m_line;
  } cases[] = {
      {{}, "no command given"},
      {{"paste", "a", "b"}, "unknown command 'paste'"},
      {{"copy", "a"}, "copy takes IN OUT (it copies a file)"},
      {{"copy", "a", "b", "c"}, "copy takes IN OUT (it copies a file)"},
      {{"show"}, "show takes FILE... (it names its files)"},
      {{"show", "a", "--width", "3"}, "--width does not belong to show"},
      {{"copy", "a", "b", "--bogus"}, "unknown option --bogus"},
      {{"copy", "a", "b", "-lx"}, "unknown option -x"},
      {{"copy", "a", "b", "--width"}, "--width needs a value"},
      {{"copy", "a", "b", "-C"}, "-C needs a value"},
      {{"copy", "a", "b", "--verbose=yes"}, "--verbose takes no value"},
      {{"copy", "-", "twice"}, "standard input ('-') can be read only once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_line);
    tool_result r = toy(c.m_args);
    // Wrong usage exits with 2, which scripts can tell from the 1 of a bad file.
    EXPECT_EQ(r.m_status, 2);
    EXPECT_EQ(r.m_err,
              std::string("toy: ") + c.m_line + "\nTry 'toy --help'.\n");
    EXPECT_EQ(r.m_out, "");
  }
}

TEST(tool_cli, the_command_table_picks_the_command) {
  tool_result r = toy({"show", "a", "b", "-l", "c"});
  EXPECT_EQ(r.m_status, 0);
  // The count is 3 because "-l" takes no value: the "c" after it stays an operand.
  EXPECT_EQ(r.m_out, "show 3 long\n");
}

// "--width=" gives an empty value, which differs from "--width" with nothing after it, an error.
// In a cluster, the first option that takes a value swallows the rest, so "-lCdir" is "-l" and
// then "--directory" with "dir".
TEST(tool_cli, options_are_read_in_every_usual_spelling) {
  struct {
    std::vector<std::string> m_args;
    std::vector<std::string> m_operands;
    std::vector<std::pair<std::string, std::string>> m_options;
  } cases[] = {
      {{"a", "--width", "3", "b"}, {"a", "b"}, {{"--width", "3"}}},
      {{"--width=3", "a"}, {"a"}, {{"--width", "3"}}},
      {{"--width=", "a"}, {"a"}, {{"--width", ""}}},
      {{"-C", "dir", "-Cother"},
       {},
       {{"--directory", "dir"}, {"--directory", "other"}}},
      {{"-lv", "--directory", "d"},
       {},
       {{"-l", ""}, {"--verbose", ""}, {"--directory", "d"}}},
      {{"-lCdir"}, {}, {{"-l", ""}, {"--directory", "dir"}}},
      {{"-", "a"}, {"-", "a"}, {}},
      {{"a", "--", "-l", "--width", "-"}, {"a", "-l", "--width", "-"}, {}},
  };
  for (const auto& c : cases) {
    tool_cli::command_line got = tool_cli::parse(c.m_args, c_toy_options);
    EXPECT_EQ(got.m_operands, c.m_operands);
    EXPECT_EQ(got.m_options, c.m_options);
  }
  // For a repeated option value() gives the last one and values() all of them in order. An absent
  // option gives a null pointer, so callers must test it before they dereference it.
  tool_cli::command_line got =
      tool_cli::parse({"-C", "a", "-l", "-C", "b"}, c_toy_options);
  EXPECT_EQ(*got.value("--directory"), "b");
  EXPECT_EQ(got.values("--directory"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(got.value("--width"), nullptr);
  try {
    got.allow_only({"--directory"}, "extract");
    // Without this line the test would pass when nothing is thrown.
    ADD_FAILURE() << "-l was allowed";
  } catch (const tool_cli::usage_error& e) {
    EXPECT_EQ(e.m_message, "-l does not belong to extract");
  }
}

TEST(tool_cli, a_bad_file_is_named_and_exits_1) {
  tool_result r = toy({"copy", "fail", "out"});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_EQ(r.m_err, "toy: fail: is not a picture\n");
  r = toy({"copy", "bug", "out"});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_EQ(r.m_err, "toy: internal error: a fault of the tool\n");
  // Nine bytes meet the limit of 8, and the message says "standard input" where a file's name
  // would stand.
  r = toy({"copy", "-", "-"}, "123456789");
  EXPECT_EQ(r.m_status, 1);
  EXPECT_EQ(r.m_err,
            "toy: standard input: more than the 8 bytes allowed here\n");
}

TEST(tool_cli, a_dash_is_standard_input_and_output) {
  // The length is given because a string built from the literal alone would end at the zero byte
  // and lose the "c".
  tool_result r = toy({"copy", "-", "-"}, std::string("ab\0c", 4));
  EXPECT_EQ(r.m_status, 0) << r.m_err;
  // The data alone: no report mixed into it.
  EXPECT_EQ(r.m_out, std::string("ab\0c", 4));
  EXPECT_EQ(r.m_err, "");
  r = toy({"copy", "-", "-"}, "");
  EXPECT_EQ(r.m_status, 0);
  EXPECT_EQ(r.m_out, "");
}

TEST(tool_cli, output_that_cannot_be_written_fails_the_run) {
  std::istringstream in("x");
  std::ostream no_output(nullptr); // every write fails
  std::ostringstream err;
  // The one byte of input is read without trouble, so the failure can come only from the output
  // side.
  EXPECT_EQ(toy_main({"copy", "-", "-"}, in, no_output, err), 1);
  EXPECT_EQ(err.str(), "toy: cannot write to standard output\n");
  std::ostringstream err2;
  EXPECT_EQ(toy_main({"--help"}, in, no_output, err2), 1);
}

TEST(tool_cli, format_has_no_length_limit) {
  std::string long_name(5000, 'n');
  EXPECT_EQ(tool_cli::format("%s: %u", long_name.c_str(), 7u),
            long_name + ": 7");
}

} // namespace
