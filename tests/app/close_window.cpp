// Presses a window's close box the way a window manager does: sends WM_DELETE_WINDOW.
// The test display runs no window manager, so the test does this itself.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE from
    // here means the request failed.
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    // xcb allocates replies with malloc and leaves freeing them to the caller.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    // Base 0 accepts both decimal and 0x-prefixed ids: "0x10" and "16" name the same window.
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for,
    // and the object is still disconnected.
    if (xcb_connection_has_error(connection.get()) != 0) {
        (void)std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const xcb_atom_t protocols = atom(connection.get(), "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection.get(), "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE) return 1;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 means the payload is read as 32-bit items, matching the data32 entries filled
    // below.
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // xcb takes the event as bytes.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    const auto* bytes = reinterpret_cast<const char*>(&message);
    // With an empty event mask the server sends the event to the client that created the window.
    const auto cookie =
        xcb_send_event_checked(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, bytes);
    // Flushes the request and waits for the server's verdict, so the program cannot exit with the
    // event unsent.
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection.get(), cookie), &std::free);
    if (error) {
        (void)std::fprintf(stderr, "window %s: X error %d\n", argv[1], error->error_code);
        return 1;
    }
    return 0;
}
