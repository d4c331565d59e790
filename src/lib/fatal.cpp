/*
 * Ends the process with a one-line message; line breaks become spaces, so "a\nb" prints as "a b".
 */
#include "lib/fatal.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace app_lib {

[[noreturn]] void fatal(std::string_view message) {
  std::string line(message);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  // _exit does not flush stdio buffers, so pending output would be lost without this.
  std::fflush(stdout);
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(101);
}

}  // namespace app_lib
