// Executes one AVX2 instruction: proves that the baseline-CPU check can fail.
int main() {
  asm volatile("vpaddd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
  return 0;
}
