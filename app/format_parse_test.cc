// The JSON Lines and CSV outputs of the sample log and of random logs: the
// model's lines exactly, and read back by standard readers (python3's json
// and csv modules, when python3 is installed) into the same fields.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/e2e_support.h"
#include "testing/format_model.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Reads both outputs with the standard modules: every JSON line an object
// with the twelve keys in order, written as json itself writes it (no
// blanks, the same escapes); every CSV row the same fields as the object.
const char kReader[] = R"(import csv, json, sys
keys = ["offset", "version", "year", "month", "day", "hour", "minute", "second",
        "time", "short_text", "medium_text", "long_text"]
data = open(sys.argv[1], "rb").read()
assert data == b"" or data.endswith(b"\n")
objects = []
for line in data.split(b"\n")[:-1]:
    o = json.loads(line.decode("utf-8"))
    assert list(o) == keys, list(o)
    for k in keys[:8]:
        assert type(o[k]) is int, (k, o[k])
    assert o["time"] is None or len(o["time"]) == 19, o["time"]
    again = json.dumps(o, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    assert again == line, (again, line)
    objects.append(o)
with open(sys.argv[2], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
assert rows[0] == keys, rows[0]
assert len(rows) - 1 == len(objects), (len(rows), len(objects))
for row, o in zip(rows[1:], objects):
    want = ["" if o[k] is None else str(o[k]) for k in keys]
    assert row == want, (row, want)
print(len(objects))
)";

bool have_python() {
#ifdef _WIN32
  return false;  // not beside wine's programs
#endif
  auto r = testing::run_program("/usr/bin/env", {"python3", "-c", "import csv, json"});
  return r.exit_code == 0;
}

// Records of random bytes with a valid version; every other one with numbers
// that make a moment as often as not.
std::string random_log(unsigned seed, int records) {
  std::mt19937 random(seed);
  std::string log;
  for (int n = 0; n < records; ++n) {
    std::string r(331, '\0');
    for (auto& b : r) b = static_cast<char>(random());
    auto put = [&](int at, unsigned v) {
      r[at] = static_cast<char>(v);
      r[at + 1] = static_cast<char>(v >> 8);
    };
    put(0, 100 + random() % 21);
    if (n % 2 == 0) {
      unsigned values[] = {static_cast<unsigned>(random() % 10002), static_cast<unsigned>(random() % 14),
                           static_cast<unsigned>(random() % 32), static_cast<unsigned>(random() % 25),
                           static_cast<unsigned>(random() % 61), static_cast<unsigned>(random() % 61)};
      for (int i = 0; i < 6; ++i) put(2 + 2 * i, values[i]);
    }
    log += r;
  }
  return log;
}

TEST(FormatParse, SampleAndRandomLogsReadBackByStandardReaders) {
  TempDir dir;
  e2e::make_log(dir.file("SAMPLE.LOG"), read_file(RAVELOG_SOURCE_DIR "/sample/sample.txt"));
  e2e::make_log(dir.file("GEN.LOG"), "generate 3000 11\n");
  write_file(dir.file("RANDOM1.LOG"), random_log(1, 400));
  write_file(dir.file("RANDOM2.LOG"), std::string(331, '\x7F') + random_log(2, 400));
  write_file(dir.file("reader.py"), kReader);
  const bool python = have_python();
  for (const char* name : {"SAMPLE.LOG", "GEN.LOG", "RANDOM1.LOG", "RANDOM2.LOG"}) {
    const std::string log = read_file(dir.file(name));
    for (const char* format : {"jsonl", "csv"}) {
      std::remove(dir.file("OUT").c_str());
      auto r = e2e::run_in(dir, {std::string("--format=") + format, name, "OUT"});
      testing::ModelOutcome m = testing::log_model_formatted(log, format);
      EXPECT_EQ(r.exit_code, m.exit_code) << name;
      EXPECT_EQ(e2e::after_banner(r), m.console) << name;
      std::string want = (std::string(format) == "csv" ? testing::kModelCsvHeader : "") + m.output;
      EXPECT_TRUE(read_file(dir.file("OUT")) == want) << name << " " << format;
      std::rename(dir.file("OUT").c_str(), dir.file(std::string("OUT.") + format).c_str());
    }
    if (!python) continue;
    auto p = testing::run_program("/usr/bin/env", {"python3", "reader.py", "OUT.jsonl", "OUT.csv"},
                                  {.cwd = dir.path()});
    EXPECT_EQ(p.exit_code, 0) << name << ": " << p.err.substr(0, 2000);
    EXPECT_NE(p.out, "0\n") << name;
  }
  if (!python) GTEST_SKIP() << "python3 is not installed: the standard readers were not run";
}

}  // namespace
}  // namespace ravelog
