// The UTF-8 form: the text line with its bytes from 80h up in UTF-8 and LF
// at its end. The builder against the text line's builder where the two
// must agree byte for byte, then the built program on real logs, its
// output written out here.
#include "app/record_utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/log_record.h"
#include "testing/e2e_support.h"
#include "testing/log_model.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using e2e::times;
using testing::read_file;
using testing::TempDir;

using Record = std::array<unsigned char, kRecordBytes>;

void put(Record& r, std::size_t at, unsigned value) {
  r[at] = static_cast<unsigned char>(value);
  r[at + 1] = static_cast<unsigned char>(value >> 8);
}

std::string utf8_line(const Record& r, const LineKey& key) {
  std::string line(kMaxUtf8LineBytes + 64, '\x5A');
  std::size_t length = record_utf8(r.data(), key, line.data());
  EXPECT_LE(length, kMaxUtf8LineBytes);
  EXPECT_EQ(line.find_first_not_of('\x5A', kMaxUtf8LineBytes), std::string::npos)
      << "a store ran past the line";
  return line.substr(0, length);
}

// Where the texts hold no byte from 80h up, the line is the text line with
// LF for its CR LF: the numbers at every edge (asterisks, a minus, places
// past '9'), and texts of the bytes 01h to 7Fh (the controls, CR and LF
// among them; all of them in a whole long text) at lengths on both sides of
// a 16-byte step's edge.
TEST(RecordUtf8, BelowEightyHexTheTextLineWithLf) {
  LineKey key;
  line_key_make(kDefaultScrambleKey, &key);
  const unsigned values[] = {0,   1,    9,    10,    99,    100,   255,   256,  300,
                             999, 1000, 9999, 10000, 32767, 32768, 65526, 65535};
  for (std::size_t at : {kYearOffset, kMonthOffset, kDayOffset, kHourOffset, kMinuteOffset,
                         kSecondOffset}) {
    for (unsigned v : values) {
      for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16},
                                 std::size_t{17}, kLongTextBytes}) {
        Record r{};
        put(r, kVersionOffset, 110);
        put(r, at, v);
        // The bytes 01h to 7Fh in every text, the two scrambled ones stored
        // as the logging program stores them.
        for (std::size_t i = 0; i < length; ++i) {
          const auto b = static_cast<unsigned char>(1 + (i * 37 + v) % 127);
          if (i < kShortTextBytes) r[kShortTextOffset + i] = b;
          if (i < kMediumTextBytes)
            r[kMediumTextOffset + i] = b ^ static_cast<unsigned char>(key.marked[i]);
          r[kLongTextOffset + i] = b ^ static_cast<unsigned char>(key.marked[i]);
        }
        char text[kMaxLineBytes];
        std::string line(text, record_line(r.data(), key, text));
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        EXPECT_EQ(utf8_line(r, key), line.substr(0, line.size() - 2) + "\n")
            << "offset " << at << " value " << v << " length " << length;
      }
    }
  }
}

// Every text byte three bytes of UTF-8: the longest line, within its bound.
TEST(RecordUtf8, TheWidestLineFits) {
  LineKey key;
  line_key_make(kDefaultScrambleKey, &key);
  Record r{};
  put(r, kVersionOffset, 110);
  for (std::size_t i = 0; i < kShortTextBytes; ++i) r[kShortTextOffset + i] = 0xDB;
  for (std::size_t i = 0; i < kMediumTextBytes; ++i)
    r[kMediumTextOffset + i] = 0xDB ^ key.marked[i];
  for (std::size_t i = 0; i < kLongTextBytes; ++i) r[kLongTextOffset + i] = 0xDB ^ key.marked[i];
  const std::string line = utf8_line(r, key);
  EXPECT_EQ(line, "00000000 00:00:00 " + times(13, "█") + " " + times(48, "█") + " " +
                      times(256, "█") + "\n");
  EXPECT_EQ(line.size(), kMaxUtf8LineBytes - 16);
}

// A log whose texts hold bytes from 80h up, control bytes, CR and LF,
// fields at their full widths, empty texts and numbers that do not fit,
// and the lines a run writes of it, the oldest record's first.
const std::vector<std::string> kRecords = {
    "110 1996-03-14 09:05:07 \"NODE01\" \"Disk check\" \"Backup finished without errors\"\n",
    "111 1996-03-14 09:17:42 \"Caf\\x82\" \"\\xc9\\xcd\\xbb \\xb3 \\xc8\\xcd\\xbc\" "
    "\"37\\xf8C \\xe6s \\xab \\x9e \\xff end\"\n",
    "112 65535-100-300 -5:100:59 \"tab\\there\" \"cr\\r lf\\n esc\\x1b del\\x7f\" "
    "\"bell\\x07 \\x01\\x1f end\"\n",
    "113 2000-02-29 23:59:59 \"" + times(13, "\\xdb") + "\" \"" + times(16, "\\xb0\\xb1\\xb2") +
        "\" \"" + times(64, "ab\\xb3\\xc4") + "\"\n",
    "114 1996-03-14 09:05:07 \"\" \"\" \"\"\n",
    "115 1996-03-15 23:59:59 \"ab\\0cd\" \"\\x80\\0\\x81\" \"TOTALS.DAT\"\n",
};

const std::vector<std::string> kLines = {
    "19960314 09:05:07 NODE01 Disk check Backup finished without errors\n",
    "19960314 09:17:42 Café ╔═╗ │ ╚═╝ 37°C µs ½ ₧ \u00A0 end\n",
    ">335:044 -5:**:59 tab\there cr\r lf\n esc\x1b del\x7f bell\x07 \x01\x1f end\n",
    "20000229 23:59:59 " + times(13, "█") + " " + times(16, "░▒▓") + " " + times(64, "ab│─") +
        "\n",
    "19960314 09:05:07   \n",
    "19960315 23:59:59 ab Ç TOTALS.DAT\n",
};

std::string description(const std::string& between = "") {
  std::string d;
  for (std::size_t i = 0; i < std::size(kRecords); ++i) {
    if (i == 5) d += between;
    d += kRecords[i];
  }
  return d;
}

// The lines n, in the order given.
std::string lines(const std::vector<int>& order) {
  std::string s;
  for (int n : order) s += kLines[static_cast<std::size_t>(n)];
  return s;
}

TEST(RecordUtf8, TheBytesOfARun) {
  const std::string junk = "junk 01 02 03 04 05 06 07 08 09 0a\n";
  const struct {
    std::vector<std::string> options;
    std::string between;  // what lies before the newest record
    std::vector<int> order;
    int exit_code;
  } cases[] = {
      {{}, "", {5, 4, 3, 2, 1, 0}, 0},
      {{"--oldest-first"}, "", {0, 1, 2, 3, 4, 5}, 0},
      {{"-n", "2"}, "", {5, 4}, 0},
      {{"--since=1996-03-14T09:10"}, "", {5, 3, 1}, 0},
      {{"--resync"}, junk, {5, 4, 3, 2, 1, 0}, 4},
      {{"--resync", "--oldest-first"}, junk, {0, 1, 2, 3, 4, 5}, 4},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), description(c.between));
    for (bool standard : {false, true}) {
      std::vector<std::string> words = c.options;
      words.insert(words.begin(), "--format=utf8");
      words.push_back("IN.LOG");
      words.push_back(standard ? "-" : "OUT");
      // The console as the text form's run of the same words shows it.
      std::vector<std::string> text_words(words.begin() + 1, words.end());
      text_words.back() = "TEXT";
      const std::string console = after_banner(run_in(dir, text_words));
      auto r = run_in(dir, words);
      const std::string what = words[1] + " " + words.back();
      EXPECT_EQ(r.exit_code, c.exit_code) << what;
      if (standard) {
        EXPECT_EQ(r.out, lines(c.order)) << what;
        EXPECT_EQ(r.err, testing::kBanner + console) << what;
      } else {
        EXPECT_EQ(read_file(dir.file("OUT")), lines(c.order)) << what;
        EXPECT_EQ(after_banner(r), console) << what;
      }
      std::remove(dir.file("TEXT").c_str());
    }
  }
  // The console tells what the text form's run tells: the count, and with
  // --resync the range skipped.
  TempDir dir;
  make_log(dir.file("IN.LOG"), description(junk));
  auto r = run_in(dir, {"--resync", "--format=utf8", "IN.LOG", "OUT"});
  EXPECT_EQ(after_banner(r), testing::skipped_line(1655, 1665) + summary(6));
}

}  // namespace
}  // namespace ravelog
