// Holds a stack buffer like output::PrintLine's, and is built without stack
// protection: the canary check must reject it.
#include <unistd.h>

#include <cstring>

[[gnu::noinline]] void PrintLine(const char* text) {
  char line[256];
  std::strncpy(line, text, sizeof line - 1);
  line[sizeof line - 1] = '\n';
  if (write(STDOUT_FILENO, line, std::strlen(line)) < 0) _exit(1);
}

int main(int argc, char* argv[]) {
  PrintLine(argc > 1 ? argv[1] : "");
  return 0;
}
