// mklog: writes a binary message log from a readable description, for tests,
// the bundled sample and benchmarks. One record per line:
//
//   VERSION YEAR-MONTH-DAY HOUR:MINUTE:SECOND "short" "medium" "long"
//
// Numbers are decimal and may be negative or out of range (they are stored
// as 16-bit words). Texts take the escapes \\ \" \r \n \t \0 and \xHH; a
// text shorter than its field is padded with NUL bytes. The medium and long
// texts are scrambled with the key as the logging program does; a text
// written as ="..." is stored as given, unscrambled. Other lines:
//
//   raw HH HH ...        a record of these bytes, padded with 00 to 331
//   junk HH HH ...       these bytes as they are (no padding)
//   zeros N              N bytes of 00
//   random N SEED        N bytes of noise, the same for the same seed
//   tear N               only the first N bytes of the next record (a torn
//                        write)
//   tail N               only the last N bytes of the next record (a copy
//                        that starts inside one)
//   fill AT N HH         once everything else is written, N bytes of HH over
//                        the log from byte offset AT on (a zeroed sector)
//   generate N SEED      N varied valid records, the same for the same seed
//   # ...                a comment; blank lines are ignored
//
// Usage: mklog [--key KEY] [--junk N] DESCRIPTION OUTPUT
//   --key   the 27-character key (default: RAVELOG_SCRAMBLE_KEY, else the
//           program's default key)
//   --junk  N bytes of junk before the first record
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kRecord = 331;
std::string key = "K Tumbleweed Harbour Engine";

// The cut of tear (keep the first bytes) or tail (keep the last) waiting for
// the next record; kRecord keeps it whole.
std::size_t keep_first = kRecord;
std::size_t keep_last = kRecord;

void put_record(std::ostream& out, const std::string& r) {
  if (keep_first < kRecord) out << r.substr(0, keep_first);
  else if (keep_last < kRecord) out << r.substr(kRecord - keep_last);
  else out << r;
  keep_first = keep_last = kRecord;
}

// The same noise for the same seed on every machine.
std::uint64_t noise(std::uint64_t& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

[[noreturn]] void die(int line, const std::string& why) {
  std::cerr << "mklog: line " << line << ": " << why << "\n";
  std::exit(2);
}

void put_word(std::string& r, long value) {
  auto v = static_cast<std::uint16_t>(value);
  r.push_back(static_cast<char>(v & 0xFF));
  r.push_back(static_cast<char>(v >> 8));
}

void scramble(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(text[i] ^ (key[i % key.size()] | 0x80));
}

// Reads a quoted text at pos (after optional '='); returns false at a fault.
bool read_text(const std::string& line, std::size_t& pos, std::string& out, bool& as_is) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  as_is = pos < line.size() && line[pos] == '=';
  if (as_is) ++pos;
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < line.size() && line[pos] != '"') {
    char c = line[pos++];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos >= line.size()) return false;
    char e = line[pos++];
    switch (e) {
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '0': out.push_back('\0'); break;
      case 'x': {
        if (pos + 2 > line.size()) return false;
        out.push_back(static_cast<char>(std::stoi(line.substr(pos, 2), nullptr, 16)));
        pos += 2;
        break;
      }
      default: return false;
    }
  }
  if (pos >= line.size()) return false;
  ++pos;
  return true;
}

void put_text(std::string& r, std::string text, std::size_t width, bool scrambled, bool as_is,
              int line) {
  if (text.size() > width) die(line, "text longer than its field of " + std::to_string(width));
  if (scrambled && !as_is) scramble(text);
  text.resize(width, '\0');
  r += text;
}

std::string record(long version, long y, long mo, long d, long h, long mi, long s,
                   const std::string& t1, const std::string& t2, const std::string& t3,
                   bool raw2 = false, bool raw3 = false, int line = 0) {
  std::string r;
  for (long v : {version, y, mo, d, h, mi, s}) put_word(r, v);
  put_text(r, t1, 13, false, false, line);
  put_text(r, t2, 48, true, raw2, line);
  put_text(r, t3, 256, true, raw3, line);
  return r;
}

std::string hex_bytes(std::istringstream& in, int line) {
  std::string out, h;
  while (in >> h) {
    char* end = nullptr;
    long v = std::strtol(h.c_str(), &end, 16);
    if (*end != '\0' || v < 0 || v > 255) die(line, "bad byte " + h);
    out.push_back(static_cast<char>(v));
  }
  return out;
}

// Varied valid records: every field changes from record to record.
void generate(std::ostream& out, long count, unsigned long seed) {
  static const char* words[] = {"Disk", "check", "Backup", "finished", "without", "errors",
                                "node", "restart", "queue", "flushed", "user", "login",
                                "timeout", "link", "down", "up", "retry", "mail", "sent"};
  std::uint64_t x = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  auto next = [&x] { return noise(x); };
  std::string t2, t3;
  for (long i = 0; i < count; ++i) {
    std::uint64_t r = next();
    char node[14];
    std::snprintf(node, sizeof node, "NODE%02u", static_cast<unsigned>(r % 100));
    t2.clear();
    t3.clear();
    for (unsigned n = 0, k = 1 + (r >> 8) % 6; n < k; ++n) {
      if (n) t2 += ' ';
      t2 += words[(r >> (12 + n * 3)) % 19];
    }
    if (t2.size() > 48) t2.resize(48);
    for (unsigned n = 0, k = 2 + (r >> 20) % 30; n < k; ++n) {
      if (n) t3 += ' ';
      t3 += words[next() % 19];
    }
    if (t3.size() > 256) t3.resize(256);
    put_record(out, record(100 + static_cast<long>(r % 21), 1980 + static_cast<long>((r >> 5) % 46),
                  1 + static_cast<long>((r >> 11) % 12), 1 + static_cast<long>((r >> 15) % 28),
                  static_cast<long>((r >> 20) % 24), static_cast<long>((r >> 25) % 60),
                  static_cast<long>((r >> 31) % 60), node, t2, t3));
  }
}

// A span to be written over once the rest of the log is written.
struct Fill {
  long at, count;
  char byte;
  int line;
};

// zeros N, random N SEED, tear N, tail N.
void put_span(std::ostream& out, const std::string& head, std::istringstream& words, int number) {
  long n = -1;
  unsigned long seed = 0;
  if (!(words >> n) || n < 0 || (head == "random" && !(words >> seed)))
    die(number, "expected " + head + (head == "random" ? " N SEED" : " N"));
  if ((head == "tear" || head == "tail") && n >= static_cast<long>(kRecord))
    die(number, head + " keeps fewer than 331 bytes");
  if (head == "zeros") {
    out << std::string(static_cast<std::size_t>(n), '\0');
  } else if (head == "random") {
    std::uint64_t x = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    for (long i = 0; i < n; ++i) out.put(static_cast<char>(noise(x) >> 24));
  } else if (head == "tear") {
    keep_first = static_cast<std::size_t>(n);
  } else {
    keep_last = static_cast<std::size_t>(n);
  }
}

// VERSION YEAR-MONTH-DAY HOUR:MINUTE:SECOND "short" "medium" "long".
void put_described(std::ostream& out, const std::string& line, int number) {
  long v, y, mo, d, h, mi, s;
  char c1, c2, c3, c4;
  std::istringstream fields(line);
  if (!(fields >> v >> y >> c1 >> mo >> c2 >> d >> h >> c3 >> mi >> c4 >> s) || c1 != '-' ||
      c2 != '-' || c3 != ':' || c4 != ':')
    die(number, "expected VERSION YEAR-MONTH-DAY HOUR:MINUTE:SECOND \"...\" \"...\" \"...\"");
  std::size_t pos = static_cast<std::size_t>(fields.tellg());
  std::string t1, t2, t3;
  bool a1, a2, a3;
  if (!read_text(line, pos, t1, a1) || !read_text(line, pos, t2, a2) ||
      !read_text(line, pos, t3, a3))
    die(number, "expected three quoted texts");
  put_record(out, record(v, y, mo, d, h, mi, s, t1, t2, t3, a2, a3, number));
}

// One line of the description written to out (a fill kept for the end).
void put_line(std::ostream& out, const std::string& line, int number, std::vector<Fill>& fills) {
  std::istringstream words(line);
  std::string head;
  words >> head;
  if (head == "raw") {
    std::string r = hex_bytes(words, number);
    if (r.size() > kRecord) die(number, "raw record longer than 331 bytes");
    r.resize(kRecord, '\0');
    put_record(out, r);
  } else if (head == "junk") {
    out << hex_bytes(words, number);
  } else if (head == "zeros" || head == "random" || head == "tear" || head == "tail") {
    put_span(out, head, words, number);
  } else if (head == "fill") {
    long at = -1, n = -1;
    std::string h;
    if (!(words >> at >> n >> h) || at < 0 || n < 0) die(number, "expected fill AT N HH");
    std::istringstream byte(h);
    std::string b = hex_bytes(byte, number);
    fills.push_back({at, n, b[0], number});
  } else if (head == "generate") {
    long n = 0;
    unsigned long seed = 0;
    words >> n >> seed;
    generate(out, n, seed);
  } else {
    put_described(out, line, number);
  }
}

// The whole description, then the fills over what it wrote.
void put_log(std::istream& in, std::ofstream& out) {
  std::vector<Fill> fills;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    put_line(out, line, number, fills);
  }
  const long size = static_cast<long>(out.tellp());
  for (const Fill& f : fills) {
    if (f.at + f.count > size) die(f.line, "fill reaches past the end of the log");
    out.seekp(f.at);
    out << std::string(static_cast<std::size_t>(f.count), f.byte);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* k = std::getenv("RAVELOG_SCRAMBLE_KEY")) key = k;
  long junk = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--key" && i + 1 < argc) key = argv[++i];
    else if (a == "--junk" && i + 1 < argc) junk = std::atol(argv[++i]);
    else files.push_back(a);
  }
  if (files.size() != 2 || key.empty()) {
    std::cerr << "usage: mklog [--key KEY] [--junk N] DESCRIPTION OUTPUT\n";
    return 2;
  }
  std::ifstream in(files[0], std::ios::binary);
  if (!in) {
    std::cerr << "mklog: cannot read " << files[0] << "\n";
    return 2;
  }
  std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
  for (long i = 0; i < junk; ++i) out.put(static_cast<char>(0xA5 ^ (i * 7)));
  put_log(in, out);
  out.close();
  if (!out) {
    std::cerr << "mklog: cannot write " << files[1] << "\n";
    return 2;
  }
  return 0;
}
