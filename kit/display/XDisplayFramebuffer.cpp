/*
 * Reads the X root window into DisplaySurfaces. open() connects, records the screen size and tries
 * to set up one shared-memory image that every frame reuses. When that fails, each transfer
 * fetches a fresh image and frees it afterwards. transferInto() accepts only 32-bit little-endian
 * pixels. It then copies rows directly when the sizes match, or samples the nearest pixels through
 * a cached column map otherwise.
 */
#include "kit/display/XDisplayFramebuffer.h"

#include "kit/display/DisplaySurface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <algorithm>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace kit {

struct XDisplayFramebuffer::State {
    Display* display = nullptr;
    Window root = 0;
    int width = 0;
    int height = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm {};
    bool usesShm = false;
    unsigned long seed = 0;
    // Source column for each destination column, rebuilt only when the destination width changes.
    std::vector<int> columnMap;

    ~State()
    {
        if (image) {
            // The detach is synced so the server has let go of the segment before this process
            // destroys the image and detaches it.
            if (usesShm) {
                XShmDetach(display, &shm);
                XSync(display, False);
            }
            XDestroyImage(image);
        }
        if (usesShm && shm.shmaddr)
            shmdt(shm.shmaddr);
        // The connection closes last because the detach above still goes through it.
        if (display)
            XCloseDisplay(display);
    }

    bool attachShm()
    {
        if (!XShmQueryExtension(display))
            return false;
        int screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
            nullptr, &shm, width, height);
        if (!image)
            return false;
        // The segment is sized from the row length X chose, which may exceed width × 4.
        shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
        if (shm.shmid < 0) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        // shmat signals failure with (char*)-1, and the short-circuit keeps XShmAttach from being
        // tried on such an address.
        bool attached = shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &shm);
        // The sync lets the server finish attaching before the segment is marked for removal just
        // below.
        XSync(display, False);
        // Marked for removal at once, so that the segment disappears with the last user
        // even when the process dies.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        if (!attached) {
            if (shm.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(shm.shmaddr);
            shm.shmaddr = nullptr;
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        usesShm = true;
        return true;
    }
};

XDisplayFramebuffer::XDisplayFramebuffer()
    : m_state(std::make_unique<State>())
{
}

XDisplayFramebuffer::~XDisplayFramebuffer() = default;

Result<std::unique_ptr<Framebuffer>> XDisplayFramebuffer::open(const std::string& displayName)
{
    std::unique_ptr<XDisplayFramebuffer> framebuffer(new XDisplayFramebuffer);
    State& s = *framebuffer->m_state;
    s.display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!s.display)
        return fail("display", 1, "cannot open the X display");
    int screen = DefaultScreen(s.display);
    s.root = RootWindow(s.display, screen);
    s.width = DisplayWidth(s.display, screen);
    s.height = DisplayHeight(s.display, screen);
    // A failed attach is not an error: usesShm stays false and every transfer falls back to
    // XGetImage.
    s.attachShm();
    return std::unique_ptr<Framebuffer>(std::move(framebuffer));
}

Result<Framebuffer::Transfer> XDisplayFramebuffer::transferInto(DisplaySurface& destination)
{
    State& s = *m_state;
    XImage* image = nullptr;
    if (s.usesShm) {
        if (!XShmGetImage(s.display, s.root, s.image, 0, 0, AllPlanes))
            return fail("display", 2, "cannot read the X display");
        image = s.image;
    } else {
        image = XGetImage(s.display, s.root, 0, 0, s.width, s.height, AllPlanes, ZPixmap);
        if (!image)
            return fail("display", 2, "cannot read the X display");
    }
    // The copy moves whole 4-byte words, so any other layout is refused. Only a freshly fetched
    // image is freed; the shared one is kept.
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
        if (!s.usesShm)
            XDestroyImage(image);
        return fail("display", 3, "the X display does not hold 32-bit little-endian pixels");
    }

    // The copy honours both row lengths: the X image's and the surface's own.
    const int width = destination.width();
    const int height = destination.height();
    const int destinationRow = destination.bytesPerRow();
    std::uint8_t* target = destination.baseAddress();
    const auto* source = reinterpret_cast<const std::uint8_t*>(image->data);
    // When the sizes match, each row copies width × 4 bytes and skips any padding at the end of
    // either row.
    if (width == s.width && height == s.height) {
        for (int y = 0; y < height; ++y)
            std::memcpy(target + static_cast<size_t>(y) * destinationRow,
                source + static_cast<size_t>(y) * image->bytes_per_line, static_cast<size_t>(width) * 4);
    } else {
        // Example: a 1920-wide screen drawn into 640 columns gives columnMap[x] = 3x, so column 1
        // reads source column 3; the integer division keeps every index below s.width.
        if (static_cast<int>(s.columnMap.size()) != width) {
            s.columnMap.resize(width);
            for (int x = 0; x < width; ++x)
                s.columnMap[x] = static_cast<int>(static_cast<long>(x) * s.width / width);
        }
        for (int y = 0; y < height; ++y) {
            // Rows use the same nearest-pixel mapping, computed per row.
            int sourceY = static_cast<int>(static_cast<long>(y) * s.height / height);
            const auto* sourceRow
                = reinterpret_cast<const std::uint32_t*>(source + static_cast<size_t>(sourceY) * image->bytes_per_line);
            auto* targetRow = reinterpret_cast<std::uint32_t*>(target + static_cast<size_t>(y) * destinationRow);
            for (int x = 0; x < width; ++x)
                targetRow[x] = sourceRow[s.columnMap[x]];
        }
    }
    if (!s.usesShm)
        XDestroyImage(image);
    // One request reads the whole picture, so the server never hands over a torn frame:
    // the seed is the same before and after.
    ++s.seed;
    destination.contentChanged();
    return Transfer { s.seed, s.seed };
}

}
