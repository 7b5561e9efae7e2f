#include "app/options.h"

#include <cstring>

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

int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A whole number of at most 18 digits, or -1.
std::int64_t count_parse(const char* text) {
  std::size_t length = std::strlen(text);
  if (length == 0 || length > 18) return -1;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// "-n" or "-n" and digits: the short count option. Any other word that
// starts so ("-notes.log") is a name, as before there was one.
bool is_short_count(const char* word) {
  if (word[0] != '-' || word[1] != 'n') return false;
  for (const char* p = word + 2; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// The options that take a value: "--NAME=VALUE", "--NAME VALUE" (and for
// -n, "-n VALUE" and "-nVALUE").
enum class Valued { kNone, kFormat, kSince, kUntil, kNewest, kReport };

struct ValuedName {
  const char* name;
  Valued kind;
};

constexpr ValuedName kValued[] = {
    {"--format", Valued::kFormat}, {"--since", Valued::kSince},   {"--until", Valued::kUntil},
    {"--newest", Valued::kNewest}, {"--report", Valued::kReport}, {"-n", Valued::kNewest},
};

// The valued option word names, and its value when the word holds it (null
// when the value is the next word).
Valued valued_of(const char* word, const char** value) {
  *value = nullptr;
  for (const ValuedName& v : kValued) {
    std::size_t length = std::strlen(v.name);
    if (std::strncmp(word, v.name, length) != 0) continue;
    if (word[length] == '\0') return v.kind;
    if (word[length] == '=' && v.name[1] == '-') {
      *value = word + length + 1;
      return v.kind;
    }
    if (v.name[1] == 'n' && v.name[2] == '\0') {
      *value = word + length;  // -nVALUE
      return v.kind;
    }
  }
  return Valued::kNone;
}

// Takes the value of a valued option into o; false, with the problem set,
// when the value is no value of that option.
bool take_value(Valued kind, const char* value, RunOptions* o) {
  switch (kind) {
    case Valued::kFormat:
      if (record_format_named(value, &o->format)) return true;
      o->problem = OptionProblem::kUnknownFormat;
      break;
    case Valued::kSince:
      if ((o->since = moment_parse(value)) != kNoMoment) return true;
      o->problem = OptionProblem::kBadSince;
      break;
    case Valued::kUntil:
      if ((o->until = moment_parse(value)) != kNoMoment) return true;
      o->problem = OptionProblem::kBadUntil;
      break;
    case Valued::kNewest:
      if ((o->newest = count_parse(value)) >= 0) return true;
      o->problem = OptionProblem::kBadCount;
      break;
    case Valued::kReport:
      if (value[0] != '\0') {
        o->report = value;
        return true;
      }
      o->problem = OptionProblem::kNoValue;
      o->word = "--report";
      return false;
    case Valued::kNone:
      return true;
  }
  o->word = value;
  return false;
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
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return kNoMoment;
  return ((((static_cast<MomentKey>(year) * 100 + month) * 100 + day) * 100 + hour) * 100 +
          minute) * 100 + second;
}

RunOptions options_read() {
  RunOptions o{};
  o.format = OutputFormat::kText;
  o.since = kNoMoment;
  o.until = kNoMoment;
  o.newest = -1;
  const std::uint16_t count = arg_count();
  std::uint16_t n = 1;
  for (; n <= count; ++n) {
    const char* word = arg_pointer(n);
    if (!starts_with(word, "--") && !is_short_count(word)) break;
    if (std::strcmp(word, "--") == 0) {
      ++n;
      break;
    }
    const char* value = nullptr;
    Valued kind = valued_of(word, &value);
    if (kind != Valued::kNone) {
      if (value == nullptr) {
        if (n == count) {
          if (kind == Valued::kFormat) {  // takes none, and the names start past the end
            ++n;
            break;
          }
          o.problem = OptionProblem::kNoValue;
          o.word = word;
          break;
        }
        value = arg_pointer(++n);
      }
      if (!take_value(kind, value, &o)) break;
    } else if (std::strcmp(word, "--resync") == 0) {
      o.resync = true;
    } else if (std::strcmp(word, "--check") == 0) {
      o.check = true;
    } else if (std::strcmp(word, "--oldest-first") == 0) {
      o.oldest_first = true;
    } else if (std::strcmp(word, "--help") == 0) {
      o.help = true;
    } else if (std::strcmp(word, "--version") == 0) {
      o.version = true;
    } else {
      o.problem = OptionProblem::kUnknownOption;
      o.word = word;
      break;
    }
  }
  o.first_name = n;
  return o;
}

}  // namespace ravelog
