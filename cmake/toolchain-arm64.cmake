# arm64 with Debian's cross toolchain (./scripts/install-deps arm64). What
# the build runs, the tests among it, runs under qemu-user on a CPU of the
# ARMv8.0-A baseline alone.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -cpu cortex-a53)
