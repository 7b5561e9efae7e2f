// The POSIX host's part of the process start-up: the standard descriptors
// made sure to be open (a standard output closed at launch remembered as
// none), the signal handlers installed, and the command tail formed from the
// words the shell passed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "host/command_tail_posix.h"
#include "host/host.h"
#include "host/parts_posix.h"

namespace ravelog {
namespace {

// Set when descriptor 1 was closed at launch: /dev/null only keeps its
// place, so the process has no standard output to put lines on. Likewise
// descriptor 0, which is then no device of the user's.
bool output_closed_at_start = false;
bool input_closed_at_start = false;

// The program's first word, which lives as long as the process: where no
// file names the running program, its path is learnt from this.
const char* first_word = nullptr;

// Descriptors 0, 1 and 2 are the console's. One closed at launch would be
// taken by the first file the run opens, and the console would then write
// into that file; so each closed one is opened on /dev/null, and what the
// run prints there is lost.
void standard_handles_open(bool refuse_to_error) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The ones below are open, so this is the lowest free descriptor.
    int null = ::open("/dev/null", O_RDWR);
    if (null == fd) {
      if (fd == 0) input_closed_at_start = true;
      if (fd == 1) output_closed_at_start = true;
      continue;
    }
    if (null >= 0) ::close(null);
    host_refuse("A closed standard handle cannot be opened on /dev/null", refuse_to_error);
  }
}

}  // namespace

namespace native {

bool standard_output_closed_at_start() { return output_closed_at_start; }

const char* started_as() { return first_word; }
bool standard_input_closed_at_start() { return input_closed_at_start; }

}  // namespace native

void host_start(int argc, char** argv, char* tail, std::size_t capacity) {
  // A refusal comes before the words are read as options, so any word that
  // may make standard output carry data keeps the refusal off it.
  bool refuse_to_error = false;
  for (int i = 1; i < argc; ++i)
    if (word_makes_output_data(argv[i])) refuse_to_error = true;
  standard_handles_open(refuse_to_error);
  native::install_signal_handlers();
  if (argc > 0) first_word = argv[0];

  std::size_t length = 0;
  int bad_word = 0;
  const char* why = tail_from_words(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), tail,
                                    capacity, &length, &bad_word);
  if (why != nullptr) {
    char message[160];
    if (bad_word > 0) {
      std::snprintf(message, sizeof message, "Command-line word %d %s", bad_word, why);
      why = message;
    }
    host_refuse(why, refuse_to_error);
  }
  native::set_command_tail(tail, length);
}

}  // namespace ravelog
