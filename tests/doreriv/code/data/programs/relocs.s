@ A relocatable program for the program loader's tests: ARM code with a
@ backward branch (R_ARM_PC24, field -2 before relocation), absolute words
@ that name a function, a data object and two common symbols (R_ARM_ABS32).
    .syntax unified
    .arm
    .text
    .global entry
    .type entry, %function
entry:
    mov r0, r0                  @ +0
    mov r0, r0                  @ +4
    .type helper, %function
helper:
    mov pc, lr                  @ +8
    mov r0, r0                  @ +12
branch:
    .word 0xEBFFFFFE            @ +16: bl with the standard field -2
    .reloc branch, R_ARM_PC24, helper
    .word helper                @ +20: code + 8
    .word counter               @ +24: data + 4
    .word buf6                  @ +28: first common symbol
    .word buf4                  @ +32: second common symbol

    .data
    .word 0x11111111            @ data +0
    .global counter
    .type counter, %object
counter:
    .word 0x22222222            @ data +4

    .comm buf6, 6, 4
    .comm buf4, 4, 4
