/*
 * Finds the first Video4Linux2 capture device in a folder that can be changed, and takes one still
 * from it through libavformat and libavcodec. takeStill opens the device, finds its stream
 * information, picks its best video stream, and decodes packets until the settling frames have
 * passed. It then converts the next frame into an Image. Failures come back as errors in the
 * camera domain. The device folder is shared state guarded by a mutex, because setDeviceFolder and
 * device() may run on different threads.
 */
#include "kit/ui/Camera.h"

#include "kit/graphics/Image.h"
#include "kit/media/FFmpegSupport.h"
#include "kit/media/PictureConverter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/imgutils.h>
}

namespace kit {

namespace {

// Guards g_folder. device() copies the path under the lock and scans without it, so a slow scan
// does not block setDeviceFolder.
std::mutex g_folderLock;
std::filesystem::path g_folder = "/dev";

// Frames let pass before the still, while the device adjusts its exposure.
constexpr int kSettlingFrames = 5;

Error cameraError(int code, std::string message)
{
    return Error { Camera::kErrorDomain, code, std::move(message) };
}

// Whether the file is a Video4Linux2 device that captures video.
bool capturesVideo(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps the open from waiting on a busy device. The descriptor is closed before any
    // result is returned.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability capability {};
    bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!ok)
        return false;
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this device node alone, while
    // capabilities covers the whole physical device.
    auto caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

Result<std::shared_ptr<Image>> pictureOf(const AVFrame& frame)
{
    auto picture = PictureConverter().convert(frame);
    // A conversion failure keeps the converter's message but is reported in the camera domain with
    // code 3.
    if (!picture)
        return std::unexpected(cameraError(3, picture.error().message));
    return picture;
}

}

void Camera::setDeviceFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(g_folderLock);
    g_folder = folder.empty() ? std::filesystem::path("/dev") : folder;
}

std::optional<std::filesystem::path> Camera::device()
{
    std::filesystem::path folder;
    {
        std::lock_guard lock(g_folderLock);
        folder = g_folder;
    }
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    // An error_code is passed, so a folder that cannot be opened gives no candidates and device()
    // returns nullopt instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        auto name = entry.path().filename().string();
        if (name.starts_with("video"))
            candidates.push_back(entry.path());
    }
    // video0 before video1 before video10.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        auto x = a.filename().string(), y = b.filename().string();
        // Comparing length first keeps numeric order: video10 (7 characters) sorts after video2
        // (6), whereas a plain string comparison would put it first.
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    for (const auto& candidate : candidates)
        if (capturesVideo(candidate))
            return candidate;
    return std::nullopt;
}

Result<std::shared_ptr<Image>> Camera::takeStill(const std::filesystem::path& device)
{
    static std::once_flag registered;
    // call_once registers the devices exactly once, even when several threads take stills at the
    // same time.
    std::call_once(registered, [] { avdevice_register_all(); });
    const AVInputFormat* format = av_find_input_format("video4linux2");
    if (!format)
        return std::unexpected(cameraError(1, "this build has no Video4Linux2 input"));

    AVFormatContext* opened = nullptr;
    int status = avformat_open_input(&opened, device.c_str(), format, nullptr);
    if (status < 0)
        return std::unexpected(cameraError(2, "cannot open " + device.string() + ": " + ffmpeg::errorText(status)));
    // The context is wrapped only after a successful open, since a failed avformat_open_input
    // frees the context itself.
    ffmpeg::InputPtr input(opened);
    if ((status = avformat_find_stream_info(input.get(), nullptr)) < 0)
        return std::unexpected(cameraError(2, "cannot read " + device.string() + ": " + ffmpeg::errorText(status)));
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return std::unexpected(cameraError(2, device.string() + " gives no video"));

    ffmpeg::CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::unexpected(cameraError(2, "cannot decode the video of " + device.string()));

    ffmpeg::PacketPtr packet(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());
    int decoded = 0;
    // A device that sends nothing decodable within this many packets has failed.
    for (int packets = 0; packets < 200 && av_read_frame(input.get(), packet.get()) >= 0; ++packets) {
        // Packets from other streams are released without being decoded, but they still count
        // toward the 200-packet limit.
        bool ours = packet->stream_index == stream;
        if (ours)
            avcodec_send_packet(decoder.get(), packet.get());
        // The decoder keeps its own reference to what it was sent, so the packet can be released
        // and reused for the next read.
        av_packet_unref(packet.get());
        if (!ours)
            continue;
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            // The counter reaches 6 on the sixth decoded frame, so frames one to five are released
            // and the sixth becomes the still.
            if (++decoded > kSettlingFrames)
                return pictureOf(*frame);
            av_frame_unref(frame.get());
        }
    }
    return std::unexpected(cameraError(2, device.string() + " gave no picture"));
}

}
