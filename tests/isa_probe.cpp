// Executes one instruction past its architecture's Debian baseline (AVX2,
// or an LSE atomic): proves that the baseline-CPU check can fail.
int main() {
#if defined(__x86_64__)
  asm volatile("vpaddd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
#elif defined(__aarch64__)
  static long counter;
  long add = 1;
  asm volatile(".arch_extension lse\n ldadd %0, %0, [%1]" : "+r"(add) : "r"(&counter) : "memory");
#else
#error "no instruction past this architecture's baseline is known"
#endif
  return 0;
}
