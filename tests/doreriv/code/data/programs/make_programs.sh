#!/usr/bin/env bash
# Builds the ELF32 ARM fixtures of the program loader's tests with Debian's
# binutils-arm-none-eabi / gcc-arm-none-eabi. The objects are committed next
# to their sources; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
arm-none-eabi-as -mcpu=arm7tdmi -o relocs.o relocs.s
# A compiler-made object: its calls use R_ARM_CALL, a type the loader does not
# know, so it must be refused.
arm-none-eabi-gcc -mcpu=arm7tdmi -marm -O1 -fno-common -c -o compiled.o compiled.c
