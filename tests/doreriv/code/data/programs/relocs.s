@ A relocatable program for the program loader's tests: ARM code with a
@ backward branch (R_ARM_PC24, field -2 before relocation) and absolute words
@ (R_ARM_ABS32) that name a function, a local code label, a data object with
@ and without an addend, a local data object (named through the section), a
@ variable of the zero-initialised section and two common symbols.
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
back:
    mov r0, r0                  @ +12
branch:
    .word 0xEBFFFFFE            @ +16: bl with the standard field -2
    .reloc branch, R_ARM_PC24, helper
    .word helper                @ +20: code + 8
    .word counter               @ +24: data + 4
    .word buf6                  @ +28: first common symbol
    .word buf4                  @ +32: second common symbol
    .word counter + 4           @ +36: data + 8, the addend kept
    .word local_data            @ +40: data + 8, through the data section
    .word zeroed                @ +44: behind the data, in the zero part
    .word back                  @ +48: code + 12, through the code section

    .data
    .word 0x11111111            @ data +0
    .global counter
    .type counter, %object
counter:
    .word 0x22222222            @ data +4
local_data:
    .word 0x33333333            @ data +8

    .bss
    .balign 4
    .space 4                    @ zero part +0
    .global zeroed
    .type zeroed, %object
zeroed:
    .space 8                    @ zero part +4

    .comm buf6, 6, 4
    .comm buf4, 4, 4
