/* The floor to measure tundro against: the same line in one write(2). */
#include <unistd.h>

int main(void) {
  static const char line[] = "tundro version 0.1.0\n";
  return write(STDOUT_FILENO, line, sizeof line - 1) == sizeof line - 1 ? 0 : 1;
}
