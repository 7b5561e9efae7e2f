/*
 * Builds the expected UTF-8, JSON Lines and CSV lines from the fields of a model record. Text is
 * turned byte by byte through one code page 437 table, with JSON escapes or CSV quoting added
 * around that step. For a whole log, the walk in log_model supplies the offsets, then each record
 * is read again from the log and its line in the chosen form appended to the output. Nothing is
 * kept between calls.
 */
#include "testing/format_model.h"

#include <chrono>
#include <cstdio>

namespace ravelog::testing {
namespace {

// Bytes 80h to FFh of code page 437, as the characters they show.
const char kHigh[] =
"ÇüéâäàåçêëèïîìÄÅ"  // 80h
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"  // 90h
    "áíóúñÑªº¿⌐¬½¼¡«»"  // A0h
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"  // B0h
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"  // C0h
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"  // D0h
    "αßΓπΣσµτΦΘΩδ∞φε∩"  // E0h
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // F0h

std::string number(long long v) { return std::to_string(v); }

std::string json_string(const std::string& text) {
  std::string s = "\"";
  for (char ch : text) {
    // Where char is signed, a byte from 80h up would be negative without this cast and pass for a
    // control character below.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case 0x08: s += "\\b"; break;
      case 0x0C: s += "\\f"; break;
      case 0x0A: s += "\\n"; break;
      case 0x0D: s += "\\r"; break;
      case 0x09: s += "\\t"; break;
      default:
        if (c < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", c);
          s += u;
        } else {
          s += model_utf8(c);
        }
    }
  }
  return s + "\"";
}

// The need for quotes is judged on the source bytes, and quotes inside are doubled: a,"b becomes
// "a,""b".
std::string csv_field(const std::string& text) {
  std::string utf8;
  bool quote = false;
  for (char ch : text) {
    if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') quote = true;
    utf8 += ch == '"' ? std::string("\"\"") : model_utf8(static_cast<unsigned char>(ch));
  }
  return quote ? "\"" + utf8 + "\"" : utf8;
}

}  // namespace

const char kModelCsvHeader[] =
    "offset,version,year,month,day,hour,minute,second,time,short_text,medium_text,long_text\r\n";

std::string model_utf8(unsigned char byte) {
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  // The n-th character of kHigh: skip n lead bytes and what follows them.
  const char* p = kHigh;
  // For 81h n starts at 1, so the loop steps over the first character, Ç, and leaves p at ü.
  for (int n = byte - 0x80; n > 0; --n) {
    ++p;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
  }
  // For FFh the string's closing NUL ends the scan, as it is no continuation byte.
  const char* end = p + 1;
  while ((static_cast<unsigned char>(*end) & 0xC0) == 0x80) ++end;
  return std::string(p, end);
}

std::string model_time(const ModelRecord& r) {
  using namespace std::chrono;
  // These ranges come before the chrono types, whose month and day hold only small numbers, so a
  // large value could otherwise turn into a valid one.
  if (r.year > 9999 || r.hour < 0 || r.hour > 23 || r.minute < 0 || r.minute > 59 ||
      r.second < 0 || r.second > 59 || r.month < 1 || r.month > 12 || r.day < 1 || r.day > 31)
    return "";
  year_month_day date{year{r.year}, month{static_cast<unsigned>(r.month)},
                      day{static_cast<unsigned>(r.day)}};
  // Catches days the month lacks: 1995-02-29 gives "", 1996-02-29 passes.
  if (!date.ok()) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", r.year, r.month, r.day,
                r.hour, r.minute, r.second);
  return text;
}

std::string model_utf8_line(const ModelRecord& r) {
  const std::string line = model_line(r);
  std::string utf8;
  // Leaves off the closing CR LF; adding 2 to i, not subtracting it from the size, keeps a shorter
  // line from wrapping round.
  for (std::size_t i = 0; i + 2 < line.size(); ++i)
    utf8 += model_utf8(static_cast<unsigned char>(line[i]));
  return utf8 + "\n";
}

std::string model_jsonl(const ModelRecord& r) {
  std::string time = model_time(r);
  return "{\"offset\":" + number(r.offset) + ",\"version\":" + number(r.version) +
         ",\"year\":" + number(r.year) + ",\"month\":" + number(r.month) +
         ",\"day\":" + number(r.day) + ",\"hour\":" + number(r.hour) +
         ",\"minute\":" + number(r.minute) + ",\"second\":" + number(r.second) +
         ",\"time\":" + (time.empty() ? std::string("null") : "\"" + time + "\"") +
         ",\"short_text\":" + json_string(r.short_text) +
         ",\"medium_text\":" + json_string(r.medium_text) +
         ",\"long_text\":" + json_string(r.long_text) + "}\n";
}

// A record without a real moment leaves the time field empty, between two commas, while its
// numbers still appear.
std::string model_csv(const ModelRecord& r) {
  return number(r.offset) + "," + number(r.version) + "," + number(r.year) + "," +
         number(r.month) + "," + number(r.day) + "," + number(r.hour) + "," + number(r.minute) +
         "," + number(r.second) + "," + model_time(r) + "," + csv_field(r.short_text) + "," +
         csv_field(r.medium_text) + "," + csv_field(r.long_text) + "\r\n";
}

ModelOutcome model_in_form(ModelOutcome run, const std::string& log, const std::string& format,
                           const std::string& key) {
  run.output.clear();
  for (long long offset : run.offsets) {
    // The key must be the one the run was made with, since the texts are read anew here.
    ModelRecord r = model_record(log, offset, key);
    run.output += format == "csv"     ? model_csv(r)
                  : format == "jsonl" ? model_jsonl(r)
                  : format == "utf8"  ? model_utf8_line(r)
                                      : model_line(r);
  }
  return run;
}

ModelOutcome log_model_formatted(const std::string& log, const std::string& format,
                                 const std::string& key) {
  return model_in_form(log_model(log, key), log, format, key);
}

}  // namespace ravelog::testing
