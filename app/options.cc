#include "app/options.h"

#include <cstring>

#include "app/record_moment.h"
#include "process/command_line.h"

namespace ravelog {
namespace {

bool starts_with(const char* word, const char* prefix) {
  return std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}

// The digits of text[0..count) as a number; false when any is no digit.
bool digits(const char* text, int count, int* value) {
  *value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

// The whole number text names, into *n: kNone, or kBadCount when it is no
// whole number (a sign, a blank, nothing), kCountTooLarge when it is one
// beyond kLargestCount.
OptionProblem count_parse(const char* text, std::int64_t* n) {
  *n = 0;
  if (text[0] == '\0') return OptionProblem::kBadCount;
  bool large = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return OptionProblem::kBadCount;
    const int digit = *p - '0';
    if (*n > (kLargestCount - digit) / 10) large = true;
    if (!large) *n = *n * 10 + digit;
  }
  return large ? OptionProblem::kCountTooLarge : OptionProblem::kNone;
}

// A word of short options: a dash and at least one letter; "-" alone is a
// name, and "--" begins a long option or ends the options.
bool is_short_cluster(const char* word) {
  return word[0] == '-' && word[1] != '\0' && word[1] != '-';
}

// The options that take a value: "--NAME=VALUE" or "--NAME VALUE".
enum class Valued { kNone, kFormat, kSince, kUntil, kNewest, kReport };

struct ValuedName {
  const char* name;
  Valued kind;
};

constexpr ValuedName kValued[] = {
    {"--format", Valued::kFormat}, {"--since", Valued::kSince},   {"--until", Valued::kUntil},
    {"--newest", Valued::kNewest}, {"--report", Valued::kReport},
};

// The valued option word names, and its value when the word holds it (null
// when the value is the next word).
Valued valued_of(const char* word, const char** value) {
  *value = nullptr;
  for (const ValuedName& v : kValued) {
    std::size_t length = std::strlen(v.name);
    if (std::strncmp(word, v.name, length) != 0) continue;
    if (word[length] == '\0') return v.kind;
    if (word[length] == '=') {
      *value = word + length + 1;
      return v.kind;
    }
  }
  return Valued::kNone;
}

// The long options that take no value, each the switch it sets.
struct FlagName {
  const char* name;
  bool RunOptions::*flag;
};

constexpr FlagName kFlags[] = {
    {"--resync", &RunOptions::resync}, {"--check", &RunOptions::check},
    {"--oldest-first", &RunOptions::oldest_first}, {"--quiet", &RunOptions::quiet},
    {"--replace", &RunOptions::replace}, {"--help", &RunOptions::help},
    {"--version", &RunOptions::version},
};

// The long option within two edits of name (up to any "="), the closest
// and first of them, with its "--"; null when none is.
const char* long_option_near(const char* name) {
  std::size_t length = 0;
  while (name[length] != '\0' && name[length] != '=') ++length;
  const char* best = nullptr;
  int best_distance = 3;
  auto weigh = [&](const char* known) {
    int d = option_distance(name, length, known + 2);
    if (d < best_distance) {
      best = known;
      best_distance = d;
    }
  };
  for (const ValuedName& v : kValued) weigh(v.name);
  for (const FlagName& f : kFlags) weigh(f.name);
  return best;
}

// The form's name within two edits of name, the closest and first of them;
// null when none is.
const char* format_near(const char* name) {
  const char* best = nullptr;
  int best_distance = 3;
  for (OutputFormat f :
       {OutputFormat::kText, OutputFormat::kUtf8, OutputFormat::kJsonl, OutputFormat::kCsv}) {
    int d = option_distance(name, std::strlen(name), record_format_name(f));
    if (d < best_distance) {
      best = record_format_name(f);
      best_distance = d;
    }
  }
  return best;
}

// The short options a letter of the other case stands close to.
const char* short_option_near(char letter) {
  switch (letter) {
    case 'H': return "-h";
    case 'v': return "-V";
    case 'Q': return "-q";
    case 'N': return "-n";
    default: return nullptr;
  }
}

void note(RunOptions* o, OptionProblem problem, const char* word) {
  if (o->problem != OptionProblem::kNone) return;
  o->problem = problem;
  o->word = word;
}

// Takes the value of a valued option into o; a value that is no value of
// that option is noted as the problem.
void take_value(Valued kind, const char* value, RunOptions* o) {
  switch (kind) {
    case Valued::kFormat:
      if (!record_format_named(value, &o->format) && o->problem == OptionProblem::kNone) {
        note(o, OptionProblem::kUnknownFormat, value);
        o->suggestion = format_near(value);
      }
      return;
    case Valued::kSince:
      o->since_text = value;
      if ((o->since = moment_parse(value)) == kNoMoment) note(o, OptionProblem::kBadSince, value);
      return;
    case Valued::kUntil:
      o->until_text = value;
      if ((o->until = moment_parse(value)) == kNoMoment) note(o, OptionProblem::kBadUntil, value);
      return;
    case Valued::kNewest: {
      OptionProblem problem = count_parse(value, &o->newest);
      if (problem != OptionProblem::kNone) note(o, problem, value);
      return;
    }
    case Valued::kReport:
      if (value[0] != '\0') {
        o->report = value;
      } else {
        note(o, OptionProblem::kNoValue, "--report");
      }
      return;
    case Valued::kNone:
      return;
  }
}

// The long option word n, and its value when that is the next word; the
// number of the last word it takes.
std::uint16_t take_long(std::uint16_t n, std::uint16_t count, RunOptions* o) {
  const char* word = arg_pointer(n);
  const char* value = nullptr;
  Valued kind = valued_of(word, &value);
  if (kind != Valued::kNone) {
    if (value == nullptr) {
      if (n == count) {
        note(o, OptionProblem::kNoValue, word);
        return n;
      }
      value = arg_pointer(++n);
    }
    take_value(kind, value, o);
    return n;
  }
  for (const FlagName& f : kFlags) {
    if (std::strcmp(word, f.name) == 0) {
      o->*f.flag = true;
      return n;
    }
  }
  if (o->problem == OptionProblem::kNone) {
    note(o, OptionProblem::kUnknownOption, word);
    o->suggestion = long_option_near(word + 2);
  }
  return n;
}

// Notes the letter at p of the short option word, which is none of ours:
// the whole word when it reads as a long option given one dash ("-help",
// "-format=csv"), else the letter, with the option of its other case.
void unknown_letter(const char* word, const char* p, RunOptions* o) {
  if (o->problem != OptionProblem::kNone) return;
  if (const char* near = long_option_near(word + 1)) {
    note(o, OptionProblem::kUnknownOption, word);
    o->suggestion = near;
    return;
  }
  note(o, OptionProblem::kUnknownOption, p);
  // A letter beyond ASCII is told whole: its lead byte and those that follow it.
  std::uint8_t bytes = 1;
  if (static_cast<unsigned char>(*p) >= 0xC0)
    while (bytes < 4 && (static_cast<unsigned char>(p[bytes]) & 0xC0) == 0x80) ++bytes;
  o->letter_bytes = bytes;
  o->suggestion = short_option_near(*p);
}

// The short options of word n (a cluster), and the value of its n when that
// is the next word; the number of the last word it takes. A letter that is
// none of ours is noted, and the letters after it are read all the same.
std::uint16_t take_short(std::uint16_t n, std::uint16_t count, RunOptions* o) {
  const char* word = arg_pointer(n);
  for (const char* p = word + 1; *p != '\0'; ++p) {
    switch (*p) {
      case 'h': o->help = true; break;
      case 'V': o->version = true; break;
      case 'q': o->quiet = true; break;
      case 'n':  // the rest of the word as its value, or the next word
        if (p[1] != '\0') {
          take_value(Valued::kNewest, p + 1, o);
        } else if (n == count) {
          note(o, OptionProblem::kNoValue, "-n");
        } else {
          take_value(Valued::kNewest, arg_pointer(++n), o);
        }
        return n;
      default: unknown_letter(word, p, o); break;
    }
  }
  return n;
}

}  // namespace

MomentKey moment_parse(const char* text) {
  std::size_t length = std::strlen(text);
  if (length != 10 && length != 16 && length != 19) return kNoMoment;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!digits(text, 4, &year) || text[4] != '-' || !digits(text + 5, 2, &month) ||
      text[7] != '-' || !digits(text + 8, 2, &day))
    return kNoMoment;
  if (length > 10 && ((text[10] != 'T' && text[10] != ' ') || !digits(text + 11, 2, &hour) ||
                      text[13] != ':' || !digits(text + 14, 2, &minute)))
    return kNoMoment;
  if (length == 19 && (text[16] != ':' || !digits(text + 17, 2, &second))) return kNoMoment;
  if (month < 1 || month > 12 || day < 1 ||
      day > static_cast<int>(month_days(static_cast<unsigned>(year), static_cast<unsigned>(month))) ||
      hour > 23 || minute > 59 || second > 59)
    return kNoMoment;
  return moment_key({year, month, day, hour, minute, second});
}

RunOptions options_read() {
  RunOptions o{};
  o.format = OutputFormat::kText;
  o.since = kNoMoment;
  o.until = kNoMoment;
  o.newest = -1;
  o.input_word = kNoWord;
  o.output_word = kNoWord;
  const std::uint16_t count = arg_count();
  bool names_only = false;
  for (std::uint16_t n = 1; n <= count; ++n) {
    const char* word = arg_pointer(n);
    if (!names_only && std::strcmp(word, "--") == 0) {
      names_only = true;
    } else if (!names_only && starts_with(word, "--")) {
      n = take_long(n, count, &o);
    } else if (!names_only && is_short_cluster(word)) {
      n = take_short(n, count, &o);
    } else if (o.input_word == kNoWord) {
      o.input_word = n;
    } else if (o.output_word == kNoWord) {
      o.output_word = n;
    }
  }
  if (o.since != kNoMoment && o.until != kNoMoment && o.since > o.until)
    note(&o, OptionProblem::kEmptyWindow, o.since_text);
  return o;
}

// Optimal string alignment: the edits of one letter and the swaps of two
// neighbours, each part of the names edited at most once.
int option_distance(const char* a, std::size_t a_length, const char* b) {
  constexpr std::size_t kLongest = 32;
  const std::size_t b_length = std::strlen(b);
  if (a_length > kLongest || b_length > kLongest) return 1 << 20;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  int d[kLongest + 1][kLongest + 1];
  for (std::size_t i = 0; i <= a_length; ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= b_length; ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a_length; ++i) {
    for (std::size_t j = 1; j <= b_length; ++j) {
      const int change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      int best = d[i - 1][j - 1] + change;
      if (d[i - 1][j] + 1 < best) best = d[i - 1][j] + 1;
      if (d[i][j - 1] + 1 < best) best = d[i][j - 1] + 1;
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1]) && d[i - 2][j - 2] + 1 < best)
        best = d[i - 2][j - 2] + 1;
      d[i][j] = best;
    }
  }
  return d[a_length][b_length];
}

}  // namespace ravelog
