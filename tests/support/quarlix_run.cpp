/*
 * Starts the quarlix binary as a child process, waits for it and turns its trace file into records
 * that tests can search. Settings are gathered in a map, expanded and passed as the child's
 * environment; the Outcome then holds the output and the folder the trace was written to. The
 * query functions work on indexes into that trace, so the result of one can bound the search of
 * another. The last functions build the script text that a later run takes as input.
 */
#include "support/quarlix_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/process.h"
#include "support/trace_lines.h"

namespace qtest {

// Needs an Outcome from a run, as files is null in a default one. The folder is the one
// run_quarlix sets by default; whether the picture exists is not checked.
std::string Outcome::snapshot(const std::string& name) const {
  return (*files / "snaps" / (name + ".png")).string();
}

Outcome run_quarlix_with(std::map<std::string, std::string> env,
                         const std::vector<std::string>& args) {
  Outcome outcome;
  outcome.files = std::make_shared<ScratchDir>();
  // A value the caller gave stays, even an empty one, which turns the trace off.
  env.try_emplace("QUARLIX_TRACE", "@OUT@/trace.txt");
  std::vector<std::string> settings;
  for (auto& [name, value] : env) {
    // Searches from the start again until no marker is left, so the folder's own path must not
    // contain the marker. With the folder /tmp/a, "@OUT@/trace.txt" becomes "/tmp/a/trace.txt".
    for (std::size_t at; (at = value.find("@OUT@")) != std::string::npos;)
      value.replace(at, 5, outcome.files->path().string());
    if (!value.empty()) settings.push_back(name + "=" + value);
  }
  std::vector<std::string> argv = {QUARLIX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult result = run(argv, child_environment(settings));
  outcome.status = result.status;
  outcome.out = result.out;
  outcome.err = result.err;
  outcome.output = result.out + result.err;
  // env now holds the expanded path, and run() has already waited for the child, so the trace is
  // read after its end.
  if (!env["QUARLIX_TRACE"].empty()) {
    const std::string trace = read_file(env["QUARLIX_TRACE"]);
    outcome.trace_text = split_lines(trace);
    outcome.trace = parse_trace(trace);
  }
  return outcome;
}

Outcome run_quarlix(const FolderTree& drive, const std::string& script,
                    const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& extra_env) {
  ScratchDir scripts;
  std::map<std::string, std::string> env = {
      {"QUARLIX_DRIVE", drive.root()},
      {"QUARLIX_VIDEO", "headless"},
      {"QUARLIX_SNAPSHOTS", "@OUT@/snaps"},
  };
  if (!script.empty()) {
    const std::filesystem::path script_file = scripts / "script.txt";
    write_file(script_file, script);
    env["QUARLIX_SCRIPT"] = script_file.string();
  }
  // Applied last, so a test can replace any default, or drop it with an empty value.
  for (const auto& [k, v] : extra_env) env[k] = v;
  return run_quarlix_with(env, args);
}

namespace {

// Leaves out the first and last characters, the quotes, and resolves escapes: \x20 becomes a
// space, and a backslash before any other character yields that character.
std::string unquote(const std::string& quoted) {
  std::string s;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      s += quoted[i];
    } else if (quoted[i + 1] == 'x') {
      s += static_cast<char>(std::stoi(quoted.substr(i + 2, 2), nullptr, 16));
      // Steps to the second hex digit; the loop's own increment then passes it.
      i += 3;
    } else {
      s += quoted[++i];
    }
  }
  return s;
}

}  // namespace

std::vector<TraceLine> parse_trace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    TraceLine t;
    std::istringstream words(line);
    words >> t.kind;
    if (t.kind == "text") {
      Text& x = t.text;
      words >> x.x >> x.y >> x.horiz >> x.vert >> x.font >> x.size >> x.color;
      // The string may contain spaces, so the rest of the line is taken whole instead of word by
      // word. A text line must have an opening quote, or substr throws.
      std::string rest;
      std::getline(words, rest);
      x.s = unquote(rest.substr(rest.find('"')));
    } else {
      words >> t.word;
    }
    lines.push_back(t);
  }
  return lines;
}

std::vector<Chart> relative_charts(const Outcome& run) {
  static const std::string kSuffix = " is the current directory";
  std::vector<Chart> charts;
  std::size_t begin = 0;
  // Runs one past the last line so that the final section is closed too. With clears at 0 and 5 in
  // 9 lines, the sections are [0,0), [1,5) and [6,9); each gives at most one chart.
  for (std::size_t i = 0; i <= run.trace.size(); ++i) {
    if (i < run.trace.size() && run.trace[i].kind != "clear") continue;
    for (std::size_t j = begin; j < i; ++j) {
      const std::string& s = run.trace[j].text.s;
      // The backup chart names the directory without its path, as in "<ROOT> is the ...".
      if (run.trace[j].kind == "text" && s.size() > kSuffix.size() && s[1] == ':' &&
          s.compare(s.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
        charts.push_back({begin, i, s.substr(0, s.size() - kSuffix.size())});
        break;
      }
    }
    begin = i + 1;
  }
  return charts;
}

int clears(const Outcome& run, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from; i < run.trace.size() && i < to; ++i) n += run.trace[i].kind == "clear";
  return n;
}

std::size_t snap_index(const Outcome& run, const std::string& name) {
  for (std::size_t i = 0; i < run.trace.size(); ++i) {
    if (run.trace[i].kind == "snap" && run.trace[i].word == name) return i;
  }
  // Used as a lower bound, this makes clears and texts_equal find nothing.
  return run.trace.size();
}

std::vector<std::size_t> texts_equal(const Outcome& run, const std::string& s, std::size_t from,
                                     std::size_t to) {
  std::vector<std::size_t> found;
  for (std::size_t i = from; i < run.trace.size() && i < to; ++i) {
    if (run.trace[i].kind == "text" && run.trace[i].text.s == s) found.push_back(i);
  }
  return found;
}

Point label_point(const Outcome& run, const Chart& chart, const std::string& name) {
  for (std::size_t i = chart.begin; i < chart.end; ++i) {
    const TraceLine& t = run.trace[i];
    // The space after the name keeps "A" from matching "AB 12%". The first match wins.
    if (t.kind != "text" || t.text.s.rfind(name + " ", 0) != 0 || t.text.s.back() != '%') continue;
    // Right-anchored labels end at x, left-anchored ones start there; a left, top label hangs
    // below y, every other one is centred on it.
    const bool right = t.text.horiz == 2;
    const bool hangs = t.text.horiz == 0 && t.text.vert == 2;
    // Two pixels inward: a right-anchored label at x 100 gives 98, a left-anchored one 102.
    return {right ? t.text.x - 2 : t.text.x + 2, hangs ? t.text.y + 2 : t.text.y};
  }
  ADD_FAILURE() << "no label of " << name << " on the chart of " << chart.current;
  return {};
}

// Takes the last match, because later drawings overwrite p. A chart whose end lies before the next
// clear is searched on up to that clear. A missing line records a failure but does not stop the
// test, and the point is then 0,0.
Point page_line_point(const Outcome& run, const Chart& chart, const std::string& name) {
  Point p;
  bool found = false;
  for (std::size_t i = chart.begin; i < run.trace.size(); ++i) {
    const TraceLine& t = run.trace[i];
    if (i >= chart.end && t.kind == "clear") break;
    if (t.kind == "text" && t.text.s == name && t.text.horiz == 0 && t.text.vert == 2) {
      p = {t.text.x + 2, t.text.y + 2};
      found = true;
    }
  }
  if (!found)
    ADD_FAILURE() << "no page box line of " << name << " on the chart of " << chart.current;
  return p;
}

std::string answer_prompts() { return "click left\nwait 300\nclick left\nwait 300\n"; }

std::string move(Point p) {
  return "move " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}

std::string click(Point p) { return move(p) + "press left\nrelease left\nwait 300\n"; }

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one with 6 and
    // with 3 left, giving 1,234,567. The test on i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace qtest
