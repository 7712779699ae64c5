// The X server drawing the remote view's picture from shared memory (what the pad remote does on
// X11 instead of painting through the toolkit's backing store): wall time per draw, the server's
// work included (each draw waits until the server has read the memory). Arguments: picture width
// and height, window width and height, and 1 for one tile's area (120 × 135 of the picture) instead
// of the whole window. Needs DISPLAY (an X server with MIT-SHM 1.2 and RENDER).
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>

#include "platform/WindowPicture.h"

namespace orvane {
namespace {

void BM_DrawOnScreen(benchmark::State& state) {
    const int pw = static_cast<int>(state.range(0)), ph = static_cast<int>(state.range(1));
    const int ww = static_cast<int>(state.range(2)), wh = static_cast<int>(state.range(3));
    const bool oneTile = state.range(4) != 0;
    auto picture = WindowPicture::Open();
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!picture || xcb_connection_has_error(c)) {
        state.SkipWithError("no X server with MIT-SHM 1.2 and RENDER (DISPLAY)");
        xcb_disconnect(c);
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t override = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<std::uint16_t>(ww),
                      static_cast<std::uint16_t>(wh), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT, &override);
    xcb_map_window(c, window);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const std::size_t bytes = static_cast<std::size_t>(pw) * ph * 4;
    const int fd = memfd_create("bench-picture", MFD_CLOEXEC);
    void* memory = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        state.SkipWithError("no memory file");
    } else {
        auto* pixels = static_cast<std::uint8_t*>(memory);
        for (std::size_t i = 0; i < bytes; ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 7 / 5);
        if (!picture->SetWindow(window) || !picture->Attach(fd, pw, ph, 1)) {
            state.SkipWithError("the server refused the window or the memory");
        } else {
            const QRect target(0, 0, ww, wh);
            const QRegion region =
                oneTile ? QRegion(ww / 3, wh / 3, 120 * ww / pw + 4, 135 * wh / ph + 4) : QRegion(target);
            for (auto _ : state)
                if (!picture->Draw(target, region))
                    state.SkipWithError("a draw failed");
        }
        picture.reset();
        munmap(memory, bytes);
    }
    if (fd >= 0)
        close(fd);
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
}
BENCHMARK(BM_DrawOnScreen)
    ->Args({1920, 1080, 1920, 1080, 0})
    ->Args({1366, 768, 1920, 1080, 0})
    ->Args({1920, 1080, 1280, 800, 0})
    ->Args({1920, 1080, 1920, 1080, 1})
    ->Args({1920, 1080, 1280, 800, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace orvane
