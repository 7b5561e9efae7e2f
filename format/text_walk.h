// The program's one walk over a record's text field, for the lines of every
// form: the field restored with the marked key when it is a scrambled one,
// cut at its end, each byte of the form's classes written as its piece of
// the form's table, between double quotes when the form asks. Sixteen bytes
// a step with SSE2; the plain walk where there is none, and in the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ravelog {

// What one byte becomes in a form: `length` (0 to 7) bytes of `bytes`.
// Stored whole, 8 bytes at a time.
struct TextPiece {
  char bytes[7];
  std::uint8_t length;
};
using TextPieces = std::array<TextPiece, 256>;

// The piece of literal (at most 7 bytes).
TextPiece text_piece(const char* literal);

// Each byte's piece the UTF-8 of its code page 437 character: where a form's
// table starts.
TextPieces text_pieces_utf8();

// A form's byte classes: which bytes go through its table (the others stand
// for themselves), and when the field stands between double quotes. A
// constant of the form, so each form's walk is compiled for its own classes.
struct TextClasses {
  bool controls;    // 00h to 1Fh go through the table
  bool high;        // 80h to FFh go through the table
  char through[2];  // and these (0: none)
  char calls[4];    // a field holding one of these (0: none) is quoted
  bool quoted;      // every field is quoted
};

// A field of classes that send no byte through the table and quote
// nothing (the text line's) up to this wide is walked whole, every step
// stored and no branch taken on its bytes: three steps, as the medium text.
inline constexpr std::size_t kBareWholeBytes = 48;

// The piece of byte b at to, stored whole; returns the end of the piece.
inline char* text_put_piece(char* to, const TextPiece* pieces, unsigned char b) {
  std::memcpy(to, &pieces[b], sizeof(TextPiece));
  return to + pieces[b].length;
}

// The end of a field written from start to to: its closing quote, or both
// quotes when it called for them; returns the new end.
template <TextClasses C>
inline char* text_close(char* start, char* to, bool called) {
  if constexpr (C.quoted) {
    *to++ = '"';
  } else if (called) {
    std::memmove(start + 1, start, static_cast<std::size_t>(to - start));
    *start = '"';
    to[1] = '"';
    to += 2;
  }
  return to;
}

// The field of width bytes at from, written at to as the classes say: each
// byte XOR its byte of the marked key when key is given (a stored text is
// then restored), up to the field's first NUL or the first byte that
// restores to NUL. Returns the end; up to 16 bytes past it are scratch.
// pieces may be null when no byte goes through the table.
template <TextClasses C>
char* text_walk_plain(char* to, const unsigned char* from, std::size_t width,
                      const std::uint8_t* key, const TextPiece* pieces) {
  char* const start = to;
  bool called = false;
  if constexpr (C.quoted) *to++ = '"';
  for (std::size_t i = 0; i < width && from[i] != 0; ++i) {
    const auto b = static_cast<unsigned char>(key != nullptr ? from[i] ^ key[i] : from[i]);
    if (b == 0) break;
    for (char c : C.calls) called |= c != 0 && b == static_cast<unsigned char>(c);
    bool through = (C.controls && b < 0x20) || (C.high && b >= 0x80);
    for (char c : C.through) through |= c != 0 && b == static_cast<unsigned char>(c);
    if (through) {
      to = text_put_piece(to, pieces, b);
    } else {
      *to++ = static_cast<char>(b);
    }
  }
  return text_close<C>(start, to, called);
}

#if defined(__SSE2__)

namespace text_walk_detail {

// Lanes whose top bit is set where a byte of bytes is one of the bytes Cs
// (0: none). The bytes are constants, so a set costs one compare a byte.
template <char... Cs>
inline __attribute__((always_inline)) __m128i lanes_of(__m128i bytes) {
  __m128i lanes = _mm_setzero_si128();
  ((lanes = Cs != 0 ? _mm_or_si128(lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Cs))) : lanes), ...);
  return lanes;
}

// Lanes whose top bit is set where a byte goes through the table.
template <TextClasses C>
inline __attribute__((always_inline)) __m128i through_lanes(__m128i bytes) {
  __m128i lanes = lanes_of<C.through[0], C.through[1]>(bytes);
  // Compared signed, bytes from 80h up are below the blank too; a byte's
  // own top bit marks it from 80h up.
  if constexpr (C.controls && C.high) {
    lanes = _mm_or_si128(lanes, _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
  } else if constexpr (C.controls) {
    lanes = _mm_or_si128(lanes, _mm_andnot_si128(bytes, _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20))));
  } else if constexpr (C.high) {
    lanes = _mm_or_si128(lanes, bytes);
  }
  return lanes;
}

// The one byte besides the controls, the bytes from 80h up and the double
// quote that goes through the table or calls for quotes in the classes: 0
// when there is none, -1 when there are more.
template <TextClasses C>
constexpr int quick_other() {
  int other = 0;
  for (char c : {C.through[0], C.through[1], C.calls[0], C.calls[1], C.calls[2], C.calls[3]}) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0 || b < 0x20 || b >= 0x80 || b == '"' || b == other) continue;
    other = other == 0 ? b : -1;
  }
  return other;
}

// Lanes whose top bit is set where a byte is a control, from 80h up, the
// double quote or Other (0: none): a superset of the bytes that stop a
// step, for the classes whose bytes all lie there. The XOR with 02h moves
// the quote to the blank and keeps the controls among themselves and every
// other byte from 24h up, so the bytes below 21h, signed, are the three;
// subtracting 21h with saturation leaves exactly those negative.
template <int Other>
inline __attribute__((always_inline)) __m128i quick_lanes(__m128i bytes) {
  __m128i lanes = _mm_subs_epi8(_mm_xor_si128(bytes, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x21));
  if constexpr (Other > 0)
    lanes = _mm_or_si128(lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Other))));
  return lanes;
}

// The walk of classes that send no byte through the table and quote
// nothing, the text line's: every byte stands for itself, so a step is its
// bytes stored and the one question whether the text ends there. The
// smaller of a stored byte and its restored one is 0 exactly when either
// is: one compare a step. A field up to kBareWholeBytes wide is taken
// whole, a wider one a step at a time up to the step that holds its end.
inline __attribute__((always_inline)) char* bare_walk(char* to, const unsigned char* from,
                                                      std::size_t width,
                                                      const std::uint8_t* key) {
  const __m128i zero = _mm_setzero_si128();
  // The step at i stored at to + i; returns lanes that are 0 where the text
  // ends.
  auto step = [&](std::size_t i) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i bytes = raw;
    __m128i low = raw;
    if (key != nullptr) {
      bytes = _mm_xor_si128(raw, _mm_load_si128(reinterpret_cast<const __m128i*>(key + i)));
      low = _mm_min_epu8(raw, bytes);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
    return low;
  };
  auto ends = [&](__m128i low) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, zero)));
  };
  // Where a text ends is the one thing about it a branch cannot learn, and
  // a step costs less than a branch that guessed wrong: the steps' lanes
  // are looked at together, the field's width setting the bit past them.
  if (width <= kBareWholeBytes) {
    std::uint64_t bits = std::uint64_t{1} << width;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < width; i += 16) bits |= std::uint64_t{ends(step(i))} << i;
    return to + __builtin_ctzll(bits);
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < width; i += 16) {
    const std::size_t rest = width - i;
    const unsigned bits = ends(step(i));
    if (rest < 16) return to + i + __builtin_ctz(bits | 1u << rest);
    if (bits != 0) return to + i + __builtin_ctz(bits);
  }
  return to + width;
}

}  // namespace text_walk_detail

// text_walk_plain sixteen bytes a step, loaded at whole steps from the
// field's start (so never past the record), each step one 16-byte store
// unless it holds bytes that go through the table; the bytes that call for
// quotes are found in the same pass. Classes that send no byte through the
// table and quote nothing store a field of up to kBareWholeBytes whole:
// their scratch reaches the field's width rounded up to 16, and never past
// it.
template <TextClasses C>
inline __attribute__((always_inline)) char* text_walk(char* to, const unsigned char* from,
                                                    std::size_t width, const std::uint8_t* key,
                                                    const TextPiece* pieces) {
  using namespace text_walk_detail;
  constexpr bool kThrough = C.controls || C.high || C.through[0] != 0 || C.through[1] != 0;
  constexpr bool kCalls = !C.quoted && (C.calls[0] | C.calls[1] | C.calls[2] | C.calls[3]) != 0;
  if constexpr (!kThrough && !kCalls && !C.quoted) return bare_walk(to, from, width, key);
  constexpr bool kQuick = (kThrough || kCalls) && quick_other<C>() >= 0;
  // The quick lanes are the through lanes themselves when the classes send
  // every byte of the quick set through the table.
  constexpr bool kQuickThrough =
      kQuick && C.controls && C.high && (C.through[0] == '"' || C.through[1] == '"') &&
      (quick_other<C>() == 0 || C.through[0] == quick_other<C>() || C.through[1] == quick_other<C>());
  const __m128i zero = _mm_setzero_si128();
  alignas(16) char step[32];
  char* const start = to;
  unsigned called = 0;
  if constexpr (C.quoted) *to++ = '"';
  // The step at i goes to base + i; base moves on by what the pieces add
  // beyond the bytes they stand for (never, for classes without pieces).
  char* base = to;
  std::size_t taken = width;
  // Unrolled whole (a field is at most 16 steps), each step's place in the
  // field is a constant and what depends on it folds away.
#pragma GCC unroll 16
  for (std::size_t i = 0; i < width; i += 16) {
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i marks = zero;
    if (key != nullptr) marks = _mm_load_si128(reinterpret_cast<const __m128i*>(key + i));
    __m128i bytes = _mm_xor_si128(raw, marks);
    __m128i through = through_lanes<C>(bytes);
    __m128i calls = lanes_of<C.calls[0], C.calls[1], C.calls[2], C.calls[3]>(bytes);
    // The text ends at a NUL stored or restored, or at the field's end.
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(raw, zero), _mm_cmpeq_epi8(bytes, zero));
    // The common step: sixteen bytes that stand for themselves and end
    // nothing, stored as they are. A NUL restored is below the blank, and a
    // NUL stored restores to its key byte, from 80h up: the classes that do
    // not stop at those look for them.
    __m128i stops = ends;
    if constexpr (kQuick) {
      // Every byte that stops the step lies among a control, a byte from
      // 80h up (a NUL stored restores to one), the quote and the other
      // byte: the common step costs one compare or two, and a step held
      // up by a byte the classes let stand is then weighed exactly.
      stops = quick_lanes<quick_other<C>()>(bytes);
      if constexpr (kQuickThrough) through = stops;
    } else if constexpr (kThrough || kCalls) {
      stops = _mm_or_si128(through, calls);
      if constexpr (!C.controls) stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, zero));
      if constexpr (!C.high)
        if (key != nullptr) stops = _mm_or_si128(stops, _mm_cmpeq_epi8(raw, zero));
    }
    char* const out = base + i;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const auto stop_bits = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (stop_bits == 0 && width - i >= 16) continue;
    if constexpr (kQuick) {
      // The quick test needs no stored byte, so the step's load goes
      // straight into the XOR; the few steps held up load it again.
      ends = _mm_cmpeq_epi8(bytes, zero);
      if (key != nullptr) {
        const __m128i again = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        ends = _mm_or_si128(ends, _mm_cmpeq_epi8(again, zero));
      }
    }
    // The step holds the end, or bytes that go through the table or call
    // for quotes: only those before the end count.
    const auto end_bits = static_cast<unsigned>(_mm_movemask_epi8(ends));
    const bool last = width - i < 16 || end_bits != 0;
    unsigned count = 16;
    if (width - i < 16) {
      count = static_cast<unsigned>(__builtin_ctz(end_bits | 1u << (width - i)));
    } else if (end_bits != 0) {
      count = static_cast<unsigned>(__builtin_ctz(end_bits));
    }
    const unsigned valid = (1u << count) - 1;
    // The stops hold every byte that goes through the table or calls for
    // quotes: a step whose stops all lie at its end or past it, as a last
    // step's mostly do, has none of them.
    if (kQuickThrough || (stop_bits & valid) != 0) {
      if constexpr (kCalls) called |= valid & static_cast<unsigned>(_mm_movemask_epi8(calls));
      if constexpr (kThrough) {
        unsigned special = valid & static_cast<unsigned>(_mm_movemask_epi8(through));
        _mm_store_si128(reinterpret_cast<__m128i*>(step), bytes);
        // The step stands at out already; each piece then goes in at its
        // place, and the bytes after it stored again behind it.
        char* w = out;
        unsigned at = 0;
        while (special != 0) {
          auto next = static_cast<unsigned>(__builtin_ctz(special));
          special &= special - 1;
          w = text_put_piece(w + (next - at), pieces, static_cast<unsigned char>(step[next]));
          at = next + 1;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(w),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + at)));
        }
        base = w + (count - at) - (i + count);
      }
    }
    if (last) {
      taken = i + count;
      break;
    }
  }
  to = base + taken;
  return text_close<C>(start, to, called != 0);
}

#else

template <TextClasses C>
char* text_walk(char* to, const unsigned char* from, std::size_t width, const std::uint8_t* key,
                const TextPiece* pieces) {
  return text_walk_plain<C>(to, from, width, key, pieces);
}

#endif

}  // namespace ravelog
