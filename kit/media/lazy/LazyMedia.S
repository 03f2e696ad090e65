/* Entry points of the media libraries (FFmpeg, libavdevice, opencore-amr) for the program,
 * which loads those libraries on the first call into them instead of at start: they and
 * what they pull in are about half of the program's shared libraries, and the first frame
 * of the shell does not need any of them.
 *
 * Each name below becomes a hidden function of the program that jumps through its slot.
 * A slot first points at a small thunk that saves the argument registers, lets
 * zun_lazy_media_resolve() open the libraries and fill every slot, restores the registers
 * and jumps on; from then on a call costs one indirect jump. The jump passes every
 * register untouched, so calls with variable arguments work as well.
 *
 * The kit calls these libraries through their own headers and knows nothing of this; a
 * new call into them must be added to the list below, or the program links the library
 * again and the check after linking says so. Only x86-64 is written here; elsewhere the
 * program links the libraries as the tests do. */

#define ZUN_LAZY_MEDIA_SYMBOLS(X) \
    X(Decoder_Interface_Decode) \
    X(Decoder_Interface_exit) \
    X(Decoder_Interface_init) \
    X(Encoder_Interface_Encode) \
    X(Encoder_Interface_exit) \
    X(Encoder_Interface_init) \
    X(av_audio_fifo_alloc) \
    X(av_audio_fifo_free) \
    X(av_audio_fifo_read) \
    X(av_audio_fifo_size) \
    X(av_audio_fifo_write) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_find_best_stream) \
    X(av_find_input_format) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_frame_move_ref) \
    X(av_frame_unref) \
    X(av_freep) \
    X(av_get_bytes_per_sample) \
    X(av_interleaved_write_frame) \
    X(av_log_set_level) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_rescale_q) \
    X(av_sample_fmt_is_planar) \
    X(av_samples_alloc_array_and_samples) \
    X(av_samples_set_silence) \
    X(av_seek_frame) \
    X(av_stream_get_side_data) \
    X(av_stream_new_side_data) \
    X(av_strerror) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_find_encoder) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_copy) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avdevice_register_all) \
    X(avformat_alloc_context) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_seek_file) \
    X(avformat_write_header) \
    X(avio_closep) \
    X(avio_feof) \
    X(avio_open) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_delay) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_getCoefficients) \
    X(sws_getContext) \
    X(sws_scale) \
    X(sws_setColorspaceDetails)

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
    jmp zun_lazy_media_common;

#define ZUN_LAZY_SLOT(name) \
    zun_lazy_slot_##name: \
    .quad zun_lazy_thunk_##name;

#define ZUN_LAZY_NAME_TEXT(name) \
    zun_lazy_name_##name: \
    .asciz #name;

#define ZUN_LAZY_NAME(name) .quad zun_lazy_name_##name;

    .text
    .p2align 4
    ZUN_LAZY_MEDIA_SYMBOLS(ZUN_LAZY_ENTRY)

/* Entered with the stack as at the entry of the called function (8 past a 16-byte
 * boundary). Eight pushes keep that; 136 bytes more align it for the call and hold the
 * eight vector registers that carry floating-point arguments. */
    .p2align 4
    .type zun_lazy_media_common, @function
zun_lazy_media_common:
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
    call zun_lazy_media_resolve@PLT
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
    .size zun_lazy_media_common, .- zun_lazy_media_common

    .data
    .p2align 3
    .globl zun_lazy_media_slots
    .hidden zun_lazy_media_slots
zun_lazy_media_slots:
    ZUN_LAZY_MEDIA_SYMBOLS(ZUN_LAZY_SLOT)
zun_lazy_media_slots_end:

    .section .data.rel.ro, "aw"
    .p2align 3
    .globl zun_lazy_media_names
    .hidden zun_lazy_media_names
zun_lazy_media_names:
    ZUN_LAZY_MEDIA_SYMBOLS(ZUN_LAZY_NAME)
    .globl zun_lazy_media_count
    .hidden zun_lazy_media_count
zun_lazy_media_count:
    .quad (zun_lazy_media_slots_end - zun_lazy_media_slots) / 8

    .section .rodata.str1.1, "aMS", @progbits, 1
    ZUN_LAZY_MEDIA_SYMBOLS(ZUN_LAZY_NAME_TEXT)

    .section .note.GNU-stack, "", @progbits
