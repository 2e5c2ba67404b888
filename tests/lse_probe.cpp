// Executes one LSE atomic (ARMv8.1-A): proves that the baseline-CPU check can fail.
int main() {
  static long counter;
  long add = 1;
  asm volatile("ldadd %0, %0, [%1]" : "+r"(add) : "r"(&counter) : "memory");
  return 0;
}
