// Executes one instruction past its architecture's Debian baseline (AVX2,
// an LSE atomic, NEON, SSE or Zbb): proves that the baseline-CPU check can
// fail.
int main() {
#if defined(__x86_64__)
  asm volatile("vpaddd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
#elif defined(__aarch64__)
  static long counter;
  long add = 1;
  asm volatile(".arch_extension lse\n ldadd %0, %0, [%1]" : "+r"(add) : "r"(&counter) : "memory");
#elif defined(__arm__)
  asm volatile(".fpu neon\n vadd.i32 d0, d0, d0" ::: "d0");
#elif defined(__i386__)
  // No clobber: the baseline compiler knows no SSE register.
  asm volatile("xorps %xmm0, %xmm0");
#elif defined(__riscv)
  long bits = 1;
  asm volatile(".option push\n .option arch, +zbb\n cpop %0, %0\n .option pop" : "+r"(bits));
#else
#error "no instruction past this architecture's baseline is known"
#endif
  return 0;
}
