// --resync: the plausible-header test and the backward search over bytes in
// memory, then the built program on damaged logs, held against a plain model
// of the rule written here (byte by byte, sharing nothing with the program
// but the line of a single record, which the plain translation model gives).
#include "app/resync_search.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/log_model.h"
#include "app/log_record.h"
#include "host/host.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::make_log;
using e2e::rec;
using e2e::summary;
using e2e::times;
using testing::read_file;
using testing::TempDir;

constexpr long kRecord = 331;

// The fourteen header bytes of a record: version, year, month, day, hour,
// minute, second, little-endian words.
std::string header(int version, int year, int month, int day, int hour, int minute, int second) {
  std::string h;
  for (int v : {version, year, month, day, hour, minute, second}) {
    h += static_cast<char>(v & 0xFF);
    h += static_cast<char>(v >> 8 & 0xFF);
  }
  return h;
}

const std::string kGoodHeader = header(110, 1996, 3, 14, 9, 5, 7);

bool plausible(const std::string& h) {
  return record_plausible(reinterpret_cast<const unsigned char*>(h.data()));
}

struct HeaderCase {
  std::string header;
  bool plausible;
};

const HeaderCase kHeaderCases[] = {
    {kGoodHeader, true},
    {header(100, 0, 1, 1, 0, 0, 0), true},
    {header(120, 65535, 12, 31, 23, 59, 59), true},
    {header(99, 1996, 3, 14, 9, 5, 7), false},
    {header(121, 1996, 3, 14, 9, 5, 7), false},
    {header(110 + 256, 1996, 3, 14, 9, 5, 7), false},
    {header(-1, 1996, 3, 14, 9, 5, 7), false},
    {header(110, 1996, 0, 14, 9, 5, 7), false},
    {header(110, 1996, 13, 14, 9, 5, 7), false},
    {header(110, 1996, 3 + 256, 14, 9, 5, 7), false},
    {header(110, 1996, 3, 0, 9, 5, 7), false},
    {header(110, 1996, 3, 32, 9, 5, 7), false},
    {header(110, 1996, 3, 31 + 256, 9, 5, 7), false},
    {header(110, 1996, 3, 14, 24, 5, 7), false},
    {header(110, 1996, 3, 14, -1, 5, 7), false},
    {header(110, 1996, 3, 14, 9 + 256, 5, 7), false},
    {header(110, 1996, 3, 14, 9, 60, 7), false},
    {header(110, 1996, 3, 14, 9, -1, 7), false},
    {header(110, 1996, 3, 14, 9, 5 + 256, 7), false},
    {header(110, 1996, 3, 14, 9, 5, 60), false},
    {header(110, 1996, 3, 14, 9, 5, 0x8000), false},
    {header(110, 1996, 3, 14, 9, 5, 7 + 256), false},
    {header(110, 1996, 3, 14, 9, 5, 128), false},
    {std::string(14, '\0'), false},
};

TEST(Resync, PlausibleHeaderAsksEveryFieldButTheYear) {
  for (const auto& c : kHeaderCases) {
    EXPECT_EQ(plausible(c.header), c.plausible)
        << testing::log_model(c.header + std::string(317, '\0')).output;
  }
}

// Bytes of a log in memory with headers put at chosen places.
struct Bytes {
  std::string bytes;
  std::vector<std::uint64_t> marks;
  long lo = 0;

  Bytes(long lo_, long size, char fill = '\x55') : bytes(size, fill), marks(size / 64 + 1), lo(lo_) {}
  void put(long at, const std::string& h) { bytes.replace(at - lo, h.size(), h); }
  void mark(long at) { marks[(at - lo) / 64] |= std::uint64_t{1} << (at - lo) % 64; }
  LogBytes view(bool with_marks = false) const {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), lo,
            lo + static_cast<long>(bytes.size()), with_marks ? marks.data() : nullptr};
  }
};

TEST(Resync, FindsTheLargestStartWhosePredecessorIsPlausibleToo) {
  Bytes b(0, 3000);
  b.put(400, kGoodHeader);
  b.put(400 + kRecord, kGoodHeader);  // 731: its predecessor at 400
  b.put(2000, kGoodHeader);           // no predecessor at 1669
  b.put(100, kGoodHeader);            // below 331: asked alone
  EXPECT_EQ(resync_find(b.view(), 2900, 0), 731);
  EXPECT_EQ(resync_find(b.view(), 731, 0), 731);    // top is a start looked at
  EXPECT_EQ(resync_find(b.view(), 730, 0), 100);    // 400's predecessor at 69 is no header
  EXPECT_EQ(resync_find(b.view(), 730, 101), -1);   // bottom too
  EXPECT_EQ(resync_find(b.view(), 99, 0), -1);
  b.put(69, kGoodHeader);
  EXPECT_EQ(resync_find(b.view(), 730, 0), 400);
}

TEST(Resync, WindowAboveTheStartOfTheLog) {
  Bytes b(5000, 2000);
  b.put(5100, kGoodHeader);
  b.put(5100 + kRecord, kGoodHeader);
  b.put(6500, kGoodHeader);
  EXPECT_EQ(resync_find(b.view(), 6900, 5331), 5431);
  EXPECT_EQ(resync_find(b.view(), 5430, 5331), -1);
}

TEST(Resync, UnreadableBytesInEitherHeaderRuleAStartOut) {
  for (long at : {731L, 733L, 744L, 400L, 413L}) {
    Bytes b(0, 3000);
    b.put(400, kGoodHeader);
    b.put(731, kGoodHeader);
    b.put(1062, kGoodHeader);
    b.mark(at);
    // 1062 is plausible and so is its predecessor, unless it is marked.
    EXPECT_EQ(resync_find(b.view(true), 1062, 0), at >= 731 ? -1 : 1062) << at;
    EXPECT_EQ(resync_find(b.view(true), 1061, 0), at >= 731 || at < 400 + 14 ? -1 : 731) << at;
  }
  Bytes b(0, 3000);
  b.put(400, kGoodHeader);
  b.put(731, kGoodHeader);
  b.mark(731 + 14);  // beyond the header: not asked
  b.mark(399);
  EXPECT_EQ(resync_find(b.view(true), 2000, 0), 731);
}

// Every case of the plausibility test, as a start and as its predecessor,
// at each of sixteen places side by side, where the search judges many
// starts at once.
TEST(Resync, SearchJudgesEveryFieldAtEveryPlace) {
  for (const auto& c : kHeaderCases) {
    for (long place = 0; place < 16; ++place) {
      const long at = 2000 + place;
      Bytes own(0, 4000, '\0');
      own.put(at, c.header);
      own.put(at - kRecord, kGoodHeader);
      EXPECT_EQ(resync_find(own.view(), 3900, 400), c.plausible ? at : -1) << place;
      Bytes before(0, 4000, '\0');
      before.put(at, kGoodHeader);
      before.put(at - kRecord, c.header);
      EXPECT_EQ(resync_find(before.view(), 3900, 400), c.plausible ? at : -1) << place;
    }
  }
}

// Random bytes full of near-headers, against a plain loop over every start.
TEST(Resync, SearchAgreesWithAPlainLoopOverEveryStart) {
  std::mt19937 rng(15);
  for (int round = 0; round < 900; ++round) {
    long lo = rng() % 2 == 0 ? 0 : 1 + static_cast<long>(rng() % 5000);
    long size = 700 + static_cast<long>(rng() % 3000);
    Bytes b(lo, size);
    for (auto& c : b.bytes) c = static_cast<char>(rng() % 4 == 0 ? 0 : rng() % 4 == 0 ? 110 : rng());
    if (round % 3 == 1) {
      // Plausible headers two in every sixteen bytes, none with a plausible
      // predecessor, a few bytes spoilt.
      const char pairs[16] = {100, 0, 100, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
      for (long i = 0; i < size; ++i)
        b.bytes[i] = rng() % 50 == 0 ? static_cast<char>(rng()) : pairs[(lo + i) % 16];
    } else if (round % 3 == 2) {
      // The same 331 bytes over and over, a few plausible headers among them.
      std::string period(kRecord, '\0');
      for (auto& c : period) c = static_cast<char>(rng() % 3 == 0 ? 0 : rng());
      for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n)
        period.replace(rng() % (kRecord - 14), 14, header(100 + static_cast<int>(rng() % 21), 1996, 3, 14, 9, 5, 7));
      for (long i = 0; i < size; ++i) b.bytes[i] = period[(lo + i) % kRecord];
    }
    auto some_header = [&rng] {
      std::string h = header(99 + static_cast<int>(rng() % 23), 1996, 3, 14, 9, 5, 7);
      if (rng() % 3 == 0) h[2 * (rng() % 7)] = static_cast<char>(rng());  // often spoilt
      return h;
    };
    for (int n = static_cast<int>(rng() % 12); n > 0; --n) {
      long at = lo + static_cast<long>(rng() % (size - 14));
      b.put(at, some_header());
      if (rng() % 2 == 0 && at + kRecord + 14 <= lo + size) b.put(at + kRecord, some_header());
    }
    bool with_marks = rng() % 3 == 0;
    for (int n = with_marks ? static_cast<int>(rng() % 6) : 0; n > 0; --n)
      b.mark(lo + static_cast<long>(rng() % size));
    long bottom = lo == 0 ? static_cast<long>(rng() % 400) : lo + kRecord + static_cast<long>(rng() % 50);
    long top = bottom - 1 + static_cast<long>(rng() % (lo + size - 14 - bottom + 1));
    auto ok = [&](long p) {
      auto readable = [&](long at) {
        for (long i = at; i < at + 14; ++i)
          if (with_marks && (b.marks[(i - lo) / 64] >> (i - lo) % 64 & 1)) return false;
        return true;
      };
      auto h = [&](long at) { return b.bytes.substr(at - lo, 14); };
      return plausible(h(p)) && readable(p) &&
             (p < kRecord || (plausible(h(p - kRecord)) && readable(p - kRecord)));
    };
    long expected = -1;
    for (long p = top; p >= bottom; --p)
      if (ok(p)) {
        expected = p;
        break;
      }
    ASSERT_EQ(resync_find(b.view(with_marks), top, bottom), expected)
        << "round " << round << " lo " << lo << " top " << top << " bottom " << bottom;
  }
}

// The fields of a header as the rule reads them, and the year, which it
// does not: a word at its offset and the bounds it must lie within.
struct FieldRule {
  int offset;
  int low;
  int high;
};
const FieldRule kFieldRules[] = {{0, 100, 120}, {2, 0, 0xFFFF}, {4, 1, 12}, {6, 1, 31},
                                 {8, 0, 23},    {10, 0, 59},    {12, 0, 59}};

// Each field at every low byte, with a high byte of 0, 1, 80h and FFh (so
// the version's sign as well): the test of one header and the search, at
// each of the sixteen places of a group, as the start and as its
// predecessor, take it exactly when the word lies within its bounds.
TEST(Resync, HeaderTestAndSearchJudgeEveryWordOfEveryFieldAlike) {
  for (const FieldRule& f : kFieldRules) {
    for (int high : {0, 1, 0x80, 0xFF}) {
      for (int low = 0; low < 256; ++low) {
        const int word = high << 8 | low;
        const bool within = word >= f.low && word <= f.high;
        std::string h = kGoodHeader;
        h[f.offset] = static_cast<char>(low);
        h[f.offset + 1] = static_cast<char>(high);
        ASSERT_EQ(plausible(h), within) << "offset " << f.offset << " word " << word;
        const long at = 2000 + low % 16;
        Bytes own(0, 2400, '\0');
        own.put(at, h);
        own.put(at - kRecord, kGoodHeader);
        ASSERT_EQ(resync_find(own.view(), 2380, 1500), within ? at : -1)
            << "offset " << f.offset << " word " << word;
        Bytes before(0, 2400, '\0');
        before.put(at, kGoodHeader);
        before.put(at - kRecord, h);
        ASSERT_EQ(resync_find(before.view(), 2380, 1500), within ? at : -1)
            << "predecessor: offset " << f.offset << " word " << word;
      }
    }
  }
}

// Bytes that repeat every 331, so a start and its predecessor hold the same
// header, made of words at and around the fields' bounds: neighbouring
// starts, in one group and across groups, differ. Searched again below each
// start it finds, the search finds every start the test of one header
// takes, and no other.
TEST(Resync, SearchFindsEveryStartTheHeaderTestTakesWhateverItsNeighbours) {
  const int kInEveryField[] = {1, 5, 12};
  const int kVersions[] = {99, 100, 110, 120, 121};
  const int kEdges[] = {0, 13, 23, 24, 31, 32, 59, 60, 255, 256 + 1, 256 + 110, 0x8000 + 110,
                        0xFF00 + 110, 0xFFFF};
  std::mt19937 rng(34);
  long taken = 0;  // starts the rule takes
  long near = 0;   // of them, those less than 16 bytes below the one before
  for (int round = 0; round < 300; ++round) {
    auto pick = [&rng](const auto& words) { return words[rng() % std::size(words)]; };
    std::string period(kRecord, '\0');
    for (long i = 0; i + 1 < kRecord; i += 2) {
      const unsigned draw = rng() % 4;
      const int word = draw < 2 ? pick(kInEveryField) : draw == 2 ? pick(kVersions) : pick(kEdges);
      period[i] = static_cast<char>(word & 0xFF);
      period[i + 1] = static_cast<char>(word >> 8);
    }
    period[kRecord - 1] = static_cast<char>(rng());
    const long lo = rng() % 2 == 0 ? 0 : 1 + static_cast<long>(rng() % 700);
    Bytes b(lo, 1500 + static_cast<long>(rng() % 2500));
    for (std::size_t i = 0; i < b.bytes.size(); ++i) b.bytes[i] = period[(lo + i) % kRecord];
    const long hi = lo + static_cast<long>(b.bytes.size());
    const long bottom =
        lo == 0 ? static_cast<long>(rng() % 400) : lo + kRecord + static_cast<long>(rng() % 50);
    const long top = hi - 14 - static_cast<long>(rng() % 40);
    auto h = [&](long at) { return b.bytes.substr(at - lo, 14); };
    std::vector<long> expected;
    for (long p = top; p >= bottom; --p)
      if (plausible(h(p)) && (p < kRecord || plausible(h(p - kRecord)))) expected.push_back(p);
    std::vector<long> found;
    for (long from = top; from >= bottom;) {
      const long p = resync_find(b.view(), from, bottom);
      if (p < 0) break;
      found.push_back(p);
      from = p - 1;
    }
    ASSERT_EQ(found, expected) << "round " << round << " lo " << lo << " top " << top;
    taken += static_cast<long>(expected.size());
    for (std::size_t i = 1; i < expected.size(); ++i) near += expected[i - 1] - expected[i] < 16;
  }
  // The bytes make many starts the rule takes, often two within a group.
  EXPECT_GT(taken, 2000);
  EXPECT_GT(near, 100);
}

// --- The program ------------------------------------------------------------

using Outcome = testing::ModelOutcome;

std::string skipped_line(long first, long end) { return testing::skipped_line(first, end); }

// A failed read is looked into by whole units of the host's (host_read_unit):
// the bytes a run cannot read are those of every unit, up to the log's
// end, that holds a bad byte.
const long kUnit = static_cast<long>(host_read_unit());

std::set<long> units_over(const std::set<long>& bad, long size) {
  std::set<long> bytes;
  for (long at : bad)
    for (long n = at - at % kUnit; n < at - at % kUnit + kUnit && n < size; ++n) bytes.insert(n);
  return bytes;
}

// The records over the units of bytes [from, to): [first, end) of a log of
// whole records.
struct Records {
  long first, end;
};
Records records_over_units(long from, long to, long size) {
  const long unit_end = std::min((to + kUnit - 1) / kUnit * kUnit, size);
  return {from / kUnit * kUnit / kRecord * kRecord, (unit_end + kRecord - 1) / kRecord * kRecord};
}

Outcome resync_model(const std::string& log, const std::set<long>& unreadable = {}) {
  return testing::log_model_resync(log, std::set<long long>(unreadable.begin(), unreadable.end()));
}

// Runs ravelog --resync (over the substitute host when faults are given) on
// the log, and checks it against the model; without the word (and without
// faults), against the plain translation, as ever, when `plain` asks it.
void expect_as_model(const std::string& log, const std::string& name,
                     const std::string& faults = "", const std::set<long>& unreadable = {},
                     bool plain_too = true) {
  TempDir dir;
  testing::write_file(dir.file("IN.LOG"), log);
  testing::write_file(dir.file("OUT.TXT"), "old\r\n");
  Outcome e = resync_model(log, unreadable);
  auto r = faults.empty()
               ? e2e::run_in(dir, {"--resync", "IN.LOG", "OUT.TXT"})
               : testing::run_program(testing::ravelog_fault_path(), {"--resync", "IN.LOG", "OUT.TXT"},
                                      {.env = {"RAVELOG_FAULTS=" + faults}, .cwd = dir.path()});
  EXPECT_EQ(r.exit_code, e.exit_code) << name;
  EXPECT_EQ(after_banner(r), e.console) << name;
  EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == "old\r\n" + e.output) << name;
  if (!faults.empty() || !plain_too) return;
  auto plain = e2e::run_in(dir, {"IN.LOG", "PLAIN.TXT"});
  testing::ModelOutcome p = testing::log_model(log);
  EXPECT_EQ(plain.exit_code, p.exit_code) << name;
  EXPECT_EQ(after_banner(plain), p.console) << name;
  EXPECT_TRUE(read_file(dir.file("PLAIN.TXT")) == p.output) << name;
}

std::string log_of(const std::string& description, long junk = 0) {
  TempDir dir;
  make_log(dir.file("L"), description, junk);
  return read_file(dir.file("L"));
}

// Records from..to (at most 20), told apart by their version and long text,
// oldest first.
std::string numbered(int from, int to) {
  std::string d;
  for (int n = from; n <= to; ++n) d += rec(100 + n, "NODE01", "Disk check", "record " + std::to_string(n));
  return d;
}

std::string lines_of(const std::string& description) {
  return testing::log_model(log_of(description)).output;
}

TEST(Resync, TornTailOfEveryLength) {
  const std::string six = numbered(1, 6);
  const std::string six_lines = lines_of(six);
  const std::string seven = log_of(six + rec(110));
  ASSERT_EQ(log_of(six + "tear 100\n" + rec(110)), seven.substr(0, 6 * kRecord + 100));
  for (int torn = 1; torn < kRecord; ++torn) {
    std::string log = seven.substr(0, 6 * kRecord + torn);
    expect_as_model(log, "torn " + std::to_string(torn), "", {}, torn % 47 == 1);
    // And what the rule is for: all six records, the torn bytes reported.
    Outcome o = resync_model(log);
    EXPECT_EQ(o.output, six_lines) << torn;
    EXPECT_EQ(o.console, skipped_line(6 * kRecord, 6 * kRecord + torn) + summary(6)) << torn;
  }
}

TEST(Resync, TornTailShownByTheLineAndExitCode) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), numbered(1, 6) + "tear 100\n" + rec(110));
  auto r = e2e::run_in(dir, {"--resync", "IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(after_banner(r), "Skipped damaged bytes: 1986 to 2085 (100 bytes)\r\n" + summary(6));
  EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == lines_of(numbered(1, 6)));
  make_log(dir.file("ONE.LOG"), numbered(1, 6) + "tear 1\n" + rec(110));
  r = e2e::run_in(dir, {"--resync", "ONE.LOG", "ONE.TXT"});
  EXPECT_EQ(after_banner(r), "Skipped damaged bytes: 1986 to 1986 (1 byte)\r\n" + summary(6));
}

TEST(Resync, DamagedLogsGiveTheModelsLines) {
  const std::string fake = "=\"" + std::string("\\x6e\\x00\\xcc\\x07\\x03\\x00\\x0e\\x00\\x09\\x00\\x05\\x00\\x07\\x00") + "\"";
  const std::string fake_record =
      "110 1996-03-14 09:05:07 \"NODE01\" " + fake + " \"holds a header in its medium text\"\n";
  const struct {
    const char* name;
    std::string description;
    long junk;
  } cases[] = {
      {"a clean log", numbered(1, 6), 0},
      {"an empty log", "", 0},
      {"1 byte inserted in the middle", numbered(1, 4) + "junk 41\n" + numbered(5, 9), 0},
      {"100 bytes inserted", numbered(1, 4) + "random 100 3\n" + numbered(5, 9), 0},
      {"1,000 bytes inserted", numbered(1, 4) + "random 1000 4\n" + numbered(5, 9), 0},
      {"bytes lost in the middle", numbered(1, 4) + "tear 200\n" + rec(110) + numbered(5, 9), 0},
      {"4 KiB of zeros over records", numbered(1, 20) + numbered(1, 6) + "fill 2000 4096 00\n", 0},
      {"zeros inserted", numbered(1, 4) + "zeros 4096\n" + numbered(5, 9), 0},
      {"one record with a bad version",
       numbered(1, 3) + rec(7) + numbered(4, 6), 0},
      {"two damaged regions",
       numbered(1, 3) + "random 77 5\n" + numbered(4, 6) + "zeros 500\n" + numbered(7, 9), 0},
      {"damage at the very start: part of a record", "tail 120\n" + rec(110) + numbered(1, 5), 0},
      {"junk at the start", numbered(1, 5), 200},
      {"more junk at the start than a record", numbered(1, 5), 700},
      {"nothing but junk", "random 5000 6\n", 0},
      {"a short log of junk", "random 100 7\n", 0},
      {"a header in a text field",
       numbered(1, 4) + fake_record + "tear 100\n" + rec(110), 0},
      {"a header in a text field after junk", numbered(1, 4) + fake_record + "random 30 8\n" +
                                                  numbered(5, 6), 0},
      {"headers in two text fields 331 apart fool it, as the rule says",
       numbered(1, 4) + fake_record + fake_record + "tear 100\n" + rec(110), 0},
      {"a torn record between whole ones", numbered(1, 3) + "tear 300\n" + rec(110) + numbered(4, 6), 0},
  };
  for (const auto& c : cases) expect_as_model(log_of(c.description, c.junk), c.name);
}

TEST(Resync, WhatTheRuleIsForInTheCasesAbove) {
  // The model above is the rule; these pin down that the rule recovers
  // every whole record where it should.
  const std::string all9 = lines_of(numbered(1, 9));
  EXPECT_EQ(resync_model(log_of(numbered(1, 4) + "random 1000 4\n" + numbered(5, 9))).output, all9);
  EXPECT_EQ(resync_model(log_of(numbered(1, 4) + "junk 41\n" + numbered(5, 9))).output, all9);
  std::string fake = "110 1996-03-14 09:05:07 \"NODE01\" =\"\\x6e\\x00\\xcc\\x07\\x03\\x00\\x0e"
                     "\\x00\\x09\\x00\\x05\\x00\\x07\\x00\" \"x\"\n";
  Outcome o = resync_model(log_of(numbered(1, 4) + fake + "tear 100\n" + rec(110)));
  EXPECT_EQ(o.output, lines_of(numbered(1, 4) + fake));
  EXPECT_EQ(o.console, skipped_line(5 * kRecord, 5 * kRecord + 100) + summary(5));
}

// Records that all hold a plausible header at the same place in a text (here
// the medium text, 27 bytes in) form a second row of headers 331 apart, which
// no test of headers can tell from the records' own. A torn last record
// shorter than that place leaves the false row out of reach; one that reaches
// it hands the scan the false row first, and every line is then made of the
// parts of two records, as the rule has it.
TEST(Resync, AHeaderInEveryRecordsTextIsASecondRowOfRecords) {
  const std::string fake_record = "110 1996-03-14 09:05:07 \"NODE01\" =\"\\x6e\\x00\\xcc\\x07\\x03"
                                  "\\x00\\x0e\\x00\\x09\\x00\\x05\\x00\\x07\\x00\" \"x\"\n";
  const std::string records = times(20, fake_record);
  const std::string real_lines = lines_of(records);
  for (int torn : {1, 20, 26, 27, 28, 100}) {
    const std::string log = log_of(records + "tear " + std::to_string(torn) + "\n" + rec(110));
    expect_as_model(log, "torn " + std::to_string(torn), "", {}, false);
    Outcome o = resync_model(log);
    if (torn < 27) {
      EXPECT_EQ(o.output, real_lines) << torn;
      EXPECT_EQ(o.console, skipped_line(20 * kRecord, 20 * kRecord + torn) + summary(20)) << torn;
      continue;
    }
    // Twenty windows, each starting 27 bytes into a record.
    EXPECT_EQ(o.console, (torn == 27 ? "" : skipped_line(20 * kRecord + 27, 20 * kRecord + torn)) +
                             skipped_line(0, 27) + summary(20))
        << torn;
    for (std::size_t at = 0; at < o.output.size(); at = o.output.find("\r\n", at) + 2)
      EXPECT_EQ(real_lines.find(o.output.substr(at, o.output.find("\r\n", at) + 2 - at)),
                std::string::npos)
          << torn;
  }
}

// Random logs: whole records, with random damage of every kind put in.
TEST(Resync, RandomDamageAsTheModelSays) {
  std::mt19937 rng(1515);
  for (int round = 0; round < 60; ++round) {
    std::string d;
    for (int piece = static_cast<int>(rng() % 6); piece >= 0; --piece) {
      d += "generate " + std::to_string(rng() % 8) + " " + std::to_string(rng()) + "\n";
      switch (rng() % 6) {
        case 0: d += "random " + std::to_string(1 + rng() % 700) + " " + std::to_string(rng()) + "\n"; break;
        case 1: d += "zeros " + std::to_string(1 + rng() % 700) + "\n"; break;
        case 2: d += "tear " + std::to_string(rng() % 331) + "\n" + rec(110); break;
        case 3: d += "tail " + std::to_string(rng() % 331) + "\n" + rec(110); break;
        case 4: d += rec(static_cast<int>(rng() % 65536)); break;
        default: break;
      }
    }
    expect_as_model(log_of(d), "round " + std::to_string(round) + ":\n" + d);
  }
}

// Bytes the substitute host cannot read: the records over their units are
// skipped and the scan goes on right before them; a search never takes a
// header it could not read.
TEST(Resync, UnreadableBytes) {
  const std::string ten = log_of(numbered(1, 10));
  const std::string junk_after_7 = log_of(numbered(1, 7) + "random 50 9\n" + numbered(8, 10));
  const struct {
    const char* name;
    std::string log;
    long bad;  // the byte that cannot be read
  } cases[] = {
      {"inside the last record", ten, 3000},
      {"the first byte of a record", ten, 1324},
      {"the last byte of a record", ten, 1323},
      {"the first byte of the log", ten, 0},
      {"below a search, in a record it passes", junk_after_7, 700},
      {"the year of the header a search would take", junk_after_7, 6 * kRecord + 3},
      {"the version of that header's predecessor", junk_after_7, 5 * kRecord},
      {"in the junk", junk_after_7, 7 * kRecord + 20},
  };
  for (const auto& c : cases)
    expect_as_model(c.log, c.name, "read_fail_at=" + std::to_string(c.bad),
                    units_over({c.bad}, static_cast<long>(c.log.size())));
  // Forty records: those over the unit of the bad byte go, no other.
  const std::string forty = log_of(numbered(1, 20) + numbered(1, 20));
  const long size = static_cast<long>(forty.size());
  TempDir dir;
  testing::write_file(dir.file("IN.LOG"), forty);
  auto r = testing::run_program(testing::ravelog_fault_path(), {"--resync", "IN.LOG", "OUT.TXT"},
                                {.env = {"RAVELOG_FAULTS=read_fail_at=5000"}, .cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 4);
  const Records lost = records_over_units(5000, 5001, size);
  EXPECT_EQ(after_banner(r), skipped_line(lost.first, lost.end) +
                                 summary(40 - (lost.end - lost.first) / kRecord));
}

// A bad spot inside a long log, met by a read of a whole window: the host
// hands over the bytes in front of it and reports the failure, or (as the
// system's own read call does) comes back short there, and a read that
// starts on it fails. Either way only the records over the bad bytes' unit
// are lost, not the rest of the window.
TEST(Resync, ReadThatFailsPartwayLosesOnlyTheRecordsOverTheBadUnit) {
  const std::string log = log_of("generate 10000 18\n");
  const long size = static_cast<long>(log.size());
  std::set<long> bad;
  for (long at = 1000000; at < 1000010; ++at) bad.insert(at);
  const Records lost = records_over_units(1000000, 1000010, size);
  const long count = (lost.end - lost.first) / kRecord;
  const std::string all = lines_of("generate 10000 18\n");
  for (const char* way : {"", ",read_bad_short=1"}) {
    const std::string faults = std::string("read_bad_at=1000000,read_bad_bytes=10") + way;
    expect_as_model(log, faults, faults, units_over(bad, size));
    TempDir dir;
    testing::write_file(dir.file("IN.LOG"), log);
    auto r = testing::run_program(testing::ravelog_fault_path(), {"--resync", "IN.LOG", "OUT.TXT"},
                                  {.env = {"RAVELOG_FAULTS=" + faults}, .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 4) << faults;
    EXPECT_EQ(after_banner(r), skipped_line(lost.first, lost.end) + summary(10000 - count))
        << faults;
    // Newest first: the lines of the records above them, then those below.
    std::size_t above = 0;
    for (long n = 0; n < 10000 - lost.end / kRecord; ++n) above = all.find("\r\n", above) + 2;
    std::size_t below = above;
    for (long n = 0; n < count; ++n) below = all.find("\r\n", below) + 2;
    EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == all.substr(0, above) + all.substr(below))
        << faults;
  }
}

// The read requests a run over the substitute host made, from the counts
// it leaves at its end.
long reads_made(const TempDir& dir) {
  const std::string counts = read_file(dir.file("COUNTS"));
  const std::size_t at = counts.find("\nread=");
  return at == std::string::npos ? -1 : std::stol(counts.substr(at + 6));
}

// A patch of bad bytes costs reads by its units, not by its bytes: about one
// a unit and a few more, whether the host hands over the bytes in front of
// a failure, comes back short there, or (a single bad byte, read_fail_at)
// fails a read without saying where; so N bad bytes cost at most N / 512 +
// 50 reads. The records over the patch's units are lost, no other, and the
// one skipped range is exactly theirs.
TEST(Resync, AFailingPatchCostsReadsByItsUnits) {
  const std::string log = log_of("generate 11000 7\n");
  const long size = static_cast<long>(log.size());
  const long edge = (size - static_cast<long>(kScanBlockBytes) - 2 * kRecord + kUnit - 1) /
                    kUnit * kUnit;  // the first window's lowest byte
  const long kib64 = 64 << 10, mib = 1 << 20;
  const struct {
    long at, bytes;
    const char* way;
  } cases[] = {
      {1000003, kib64, ""},
      {1000003, kib64, ",read_bad_short=1"},
      {1000003, mib, ""},
      {1000003, mib, ",read_bad_short=1"},
      {edge - 30000, kib64, ""},        // across the first window's lowest byte
      {edge - mib / 2, mib, ""},
      {0, kib64, ""},                   // the log's first bytes
      {size - kib64 + 7, kib64 - 7, ""},  // its last
      {2000000, 1, ""},
  };
  // The lines of the clean log, newest first, each with its end.
  const std::string all = lines_of("generate 11000 7\n");
  std::vector<std::size_t> line_starts;
  for (std::size_t from = 0; from < all.size(); from = all.find("\r\n", from) + 2)
    line_starts.push_back(from);
  line_starts.push_back(all.size());
  ASSERT_EQ(line_starts.size(), 11001u);
  std::vector<std::string> plans;
  for (const auto& c : cases)
    plans.push_back("read_bad_at=" + std::to_string(c.at) + ",read_bad_bytes=" +
                    std::to_string(c.bytes) + c.way);
  plans.push_back("read_fail_at=2000000");
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const long at = i < std::size(cases) ? cases[i].at : 2000000;
    const long bytes = i < std::size(cases) ? cases[i].bytes : 1;
    TempDir dir;
    testing::write_file(dir.file("IN.LOG"), log);
    auto r = testing::run_program(
        testing::ravelog_fault_path(), {"--resync", "IN.LOG", "OUT.TXT"},
        {.env = {"RAVELOG_FAULTS=" + plans[i], "RAVELOG_FAULT_COUNTS=COUNTS"}, .cwd = dir.path()});
    const Records lost = records_over_units(at, at + bytes, size);
    const long first = lost.first / kRecord, end = std::min(lost.end, size) / kRecord;
    EXPECT_EQ(r.exit_code, 4) << plans[i];
    EXPECT_EQ(after_banner(r), skipped_line(first * kRecord, end * kRecord) +
                                   summary(11000 - (end - first)))
        << plans[i];
    // Newest first: the lines of the records above the lost ones, then below.
    EXPECT_TRUE(read_file(dir.file("OUT.TXT")) ==
                all.substr(0, line_starts[static_cast<std::size_t>(11000 - end)]) +
                    all.substr(line_starts[static_cast<std::size_t>(11000 - first)]))
        << plans[i];
    const long reads = reads_made(dir);
    EXPECT_GT(reads, 0) << plans[i];
    EXPECT_LE(reads, bytes / 512 + 50) << plans[i];
  }
}

TEST(Resync, LogThatShrankAfterItsSizeWasTaken) {
  const std::string ten = log_of(numbered(1, 10));
  std::set<long> gone;
  for (long at = 1000; at < static_cast<long>(ten.size()); ++at) gone.insert(at);
  expect_as_model(ten, "shrank to 1000", "read_limit=1000", gone);
}

// Logs of more than one block (3,168 records), with damage over the place
// where the first block read from the end begins, a little above and below.
TEST(Resync, DamageAcrossABlockEdge) {
  const long records = 3400;
  const std::string clean = log_of("generate 3400 15\n");
  // The first window's lowest byte: a block and two records below the end,
  // up to a unit's start.
  const long edge = (records * kRecord - (kBlockRecords * kRecord + 2 * kRecord) + kUnit - 1) /
                    kUnit * kUnit;
  for (long shift : {-700L, -340L, -20L, -1L, 0L, 1L, 13L, 200L, 331L, 345L, 400L, 600L, 700L}) {
    std::string log = clean;
    long at = edge + shift;
    log.replace(at, 150, std::string(150, '\x7f'));  // overwritten
    expect_as_model(log, "overwritten at " + std::to_string(at), "", {}, false);
    std::string inserted = clean;
    inserted.insert(at, "junk");
    expect_as_model(inserted, "inserted at " + std::to_string(at), "", {}, false);
  }
  std::string inserted = clean;
  inserted.insert(edge + 400, "junk");
  for (long bad : {edge - 1, edge, edge + 104, edge + 330, edge + 335})
    expect_as_model(bad == edge + 104 || bad == edge + 335 ? inserted : clean,
                    "unreadable at " + std::to_string(bad), "read_fail_at=" + std::to_string(bad),
                    units_over({bad}, static_cast<long>(clean.size()) +
                                          (bad == edge + 104 || bad == edge + 335 ? 4 : 0)));
}

// A search that runs through more than a block of junk, and a log of
// nothing else.
TEST(Resync, JunkLongerThanABlock) {
  std::string d = "generate 50 1\nrandom 2500000 2\ngenerate 50 3\n";
  expect_as_model(log_of(d), "2.5 MB of junk between records", "", {}, false);
  expect_as_model(log_of("random 2500000 4\n"), "2.5 MB of junk alone", "", {}, false);
  expect_as_model(log_of("generate 10 1\nzeros 1500000\ngenerate 10 3\n"), "1.5 MB of zeros", "",
                  {}, false);
}

// A full disk or a failed write ends the run as ever, with the ranges
// skipped so far shown before the count.
TEST(Resync, FullDiskAndFailedWritesEndAsEver) {
  const std::string log = log_of(numbered(1, 6) + "tear 100\n" + rec(110));
  const std::string lines = resync_model(log).output;
  const long line = static_cast<long>(lines.find("\r\n") + 2);
  const struct {
    std::string faults;
    long room;  // bytes the disk takes after the old text, or -1
    int whole;
  } cases[] = {
      {"", 0, 0}, {"", line - 1, 0}, {"", 2 * line + 5, 2}, {"write_fail_nth=1", -1, 0},
      {"disk_bytes=" + std::to_string(3 * line), -1, 3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::write_file(dir.file("IN.LOG"), log);
    testing::write_file(dir.file("OUT.TXT"), "old\r\n");
    const std::vector<std::string> words = {"--resync", "IN.LOG", "OUT.TXT"};
    auto r = c.faults.empty()
                 ? e2e::run_in(dir, words, {.file_size_limit = 5 + c.room})
                 : testing::run_program(testing::ravelog_fault_path(), words,
                                        {.env = {"RAVELOG_FAULTS=" + c.faults}, .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 2) << c.faults << c.room;
    EXPECT_EQ(after_banner(r), skipped_line(1986, 2086) + summary(c.whole) +
                                   "Could not write to log file\r\n")
        << c.faults << c.room;
    EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == "old\r\n" + lines.substr(0, c.whole * line))
        << c.faults << c.room;
  }
}

TEST(Resync, OnlyTheExactWordIsTheOptionWhereverItStands) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), numbered(1, 2) + "tear 9\n" + rec(110));
  const std::string log = read_file(dir.file("IN.LOG"));
  const std::string lines = lines_of(numbered(1, 2));
  // Too few names beside it: the usage run.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--resync"}, {"--resync", "IN.LOG"}, {"IN.LOG", "--resync"}}) {
    auto r = e2e::run_in(dir, words);
    EXPECT_EQ(r.exit_code, 1) << words.size();
    EXPECT_EQ(r.out.substr(r.out.size() - 32), "Incorrect Number of Parameters\r\n");
  }
  // Words after the two names are ignored, as ever.
  auto r = e2e::run_in(dir, {"--resync", "IN.LOG", "A.TXT", "more"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(read_file(dir.file("A.TXT")) == lines);
  // After the names it is the option all the same.
  r = e2e::run_in(dir, {"IN.LOG", "E.TXT", "more", "--resync"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(read_file(dir.file("E.TXT")) == lines);
  // Spelt otherwise it is no option.
  r = e2e::run_in(dir, {"IN.LOG", "B.TXT", "--RESYNC"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.substr(r.out.size() - 51),
            "Unknown option: --RESYNC (did you mean --resync?)\r\n");
  EXPECT_FALSE(testing::file_exists(dir.file("B.TXT")));
  // A name of that spelling is written after "--" or as ./--resync.
  testing::write_file(dir.file("--resync"), log);
  r = e2e::run_in(dir, {"./--resync", "C.TXT"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(after_banner(r), testing::log_model(log).console);
  r = e2e::run_in(dir, {"--resync", "--", "--resync", "D.TXT"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(read_file(dir.file("D.TXT")) == lines);
}

}  // namespace
}  // namespace ravelog
