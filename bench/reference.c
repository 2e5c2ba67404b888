/* The floor to measure tundro against: the same line in one write(2). */
#include <unistd.h>

#include "reference_line.h"

int main(void) {
  static const char line[] = REFERENCE_LINE;
  return write(STDOUT_FILENO, line, sizeof line - 1) == sizeof line - 1 ? 0 : 1;
}
