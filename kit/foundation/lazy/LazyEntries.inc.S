/* Entry points of a group of shared libraries that the program opens on the first call
 * into them instead of at start. A group's assembly file defines ZUN_LAZY_GROUP (its name)
 * and ZUN_LAZY_SYMBOLS(X) (the functions the program calls, one X(name) each), then
 * includes this file; its C file (see LazyGroup.inc.c) opens the libraries.
 *
 * Each name becomes a hidden function of the program that jumps through its slot. A slot
 * first points at a small thunk that saves the argument registers, lets the group's
 * resolve function open the libraries and fill every slot, restores the registers and
 * jumps on; from then on a call costs one indirect jump. The jump passes every register
 * untouched, so calls with variable arguments work as well. Only x86-64 is written here. */

#define ZUN_LAZY_CAT_(a, b) a##b
#define ZUN_LAZY_CAT(a, b) ZUN_LAZY_CAT_(a, b)
#define ZUN_LAZY_COMMON ZUN_LAZY_CAT(zun_lazy_common_, ZUN_LAZY_GROUP)
#define ZUN_LAZY_RESOLVE ZUN_LAZY_CAT(zun_lazy_resolve_, ZUN_LAZY_GROUP)
#define ZUN_LAZY_SLOTS ZUN_LAZY_CAT(zun_lazy_slots_, ZUN_LAZY_GROUP)
#define ZUN_LAZY_SLOTS_END ZUN_LAZY_CAT(zun_lazy_slots_end_, ZUN_LAZY_GROUP)
#define ZUN_LAZY_NAMES ZUN_LAZY_CAT(zun_lazy_names_, ZUN_LAZY_GROUP)
#define ZUN_LAZY_COUNT ZUN_LAZY_CAT(zun_lazy_count_, ZUN_LAZY_GROUP)

/* The entry point jumps through its slot; the thunk names its slot in %r11, a register
 * that no call passes an argument in. */
#define ZUN_LAZY_ENTRY(name) \
    .globl name; \
    .hidden name; \
    .type name, @function; \
    name: \
    jmp *zun_lazy_slot_##name(%rip); \
    .size name, .- name; \
    zun_lazy_thunk_##name: \
    leaq zun_lazy_slot_##name(%rip), %r11; \
    jmp ZUN_LAZY_COMMON;

#define ZUN_LAZY_SLOT(name) \
    zun_lazy_slot_##name: \
    .quad zun_lazy_thunk_##name;

#define ZUN_LAZY_NAME_TEXT(name) \
    zun_lazy_name_##name: \
    .asciz #name;

#define ZUN_LAZY_NAME(name) .quad zun_lazy_name_##name;

    .text
    .p2align 4
    ZUN_LAZY_SYMBOLS(ZUN_LAZY_ENTRY)

/* Entered with the stack as at the entry of the called function (8 past a 16-byte
 * boundary). Eight pushes keep that; 136 bytes more align it for the call and hold the
 * eight vector registers that carry floating-point arguments. */
    .p2align 4
    .type ZUN_LAZY_COMMON, @function
ZUN_LAZY_COMMON:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    pushq %r11
    subq $136, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    call ZUN_LAZY_RESOLVE@PLT
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $136, %rsp
    popq %r11
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *(%r11)
    .size ZUN_LAZY_COMMON, .- ZUN_LAZY_COMMON

    .data
    .p2align 3
    .globl ZUN_LAZY_SLOTS
    .hidden ZUN_LAZY_SLOTS
ZUN_LAZY_SLOTS:
    ZUN_LAZY_SYMBOLS(ZUN_LAZY_SLOT)
ZUN_LAZY_SLOTS_END:

    .section .data.rel.ro, "aw"
    .p2align 3
    .globl ZUN_LAZY_NAMES
    .hidden ZUN_LAZY_NAMES
ZUN_LAZY_NAMES:
    ZUN_LAZY_SYMBOLS(ZUN_LAZY_NAME)
    .globl ZUN_LAZY_COUNT
    .hidden ZUN_LAZY_COUNT
ZUN_LAZY_COUNT:
    .quad (ZUN_LAZY_SLOTS_END - ZUN_LAZY_SLOTS) / 8

    .section .rodata.str1.1, "aMS", @progbits, 1
    ZUN_LAZY_SYMBOLS(ZUN_LAZY_NAME_TEXT)

    .section .note.GNU-stack, "", @progbits
