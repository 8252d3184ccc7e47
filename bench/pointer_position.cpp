// The device pixel of a pointer event: from the X event itself (what the session widget and the
// seamless windows do) against one question to the X server per event (a round trip).
#include "PointerEventLog.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>

namespace {

void FromTheEvent(benchmark::State& state) {
    jem::x11::PointerEventLog log;
    log.setWindow(7);
    log.setXInputOpcode(131);
    xcb_input_button_press_event_t motion;
    std::memset(&motion, 0, sizeof motion);
    motion.response_type = XCB_GE_GENERIC;
    motion.extension = 131;
    motion.event_type = XCB_INPUT_MOTION;
    motion.event = 7;
    uint32_t time = 0;
    for (auto _ : state) {
        motion.time = ++time;
        motion.event_x = static_cast<xcb_input_fp1616_t>((601 + time % 7) << 16);
        motion.event_y = 401 << 16;
        log.record(&motion);
        benchmark::DoNotOptimize(log.take(time, QPointF(300 + time % 7 / 2, 200), 2.0));
    }
}
BENCHMARK(FromTheEvent);

void AskingTheServer(benchmark::State& state) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        state.SkipWithError("no X server (set DISPLAY)");
        xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (auto _ : state) {
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        benchmark::DoNotOptimize(reply);
        free(reply);
    }
    xcb_disconnect(c);
}
BENCHMARK(AskingTheServer);

} // namespace

BENCHMARK_MAIN();
