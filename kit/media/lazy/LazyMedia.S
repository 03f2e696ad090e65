/* Entry points of the media libraries (FFmpeg, libavdevice, opencore-amr) for the program,
 * which loads those libraries on the first call into them instead of at start: they and
 * what they pull in are about half of the program's shared libraries, and the first frame
 * of the shell does not need any of them.
 *
 * How the entries work is in kit/foundation/lazy/LazyEntries.inc.S. The kit calls these
 * libraries through their own headers and knows nothing of this; a new call into them must
 * be added to the list below, or the program links the library again and the check after
 * linking says so. Only x86-64 is written here; elsewhere the program links the libraries
 * as the tests do. */

#define ZUN_LAZY_GROUP media
#define ZUN_LAZY_SYMBOLS(X) \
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

#include "kit/foundation/lazy/LazyEntries.inc.S"
