#include "Platform/X11/X11ClientProcess.h"

#include <cstdlib>
#include <memory>

#include <xcb/res.h>

namespace murvane::X11ClientProcess {

std::optional<qint64> of(xcb_connection_t *connection, std::uint32_t resource)
{
    if (!connection || resource == 0 || xcb_connection_has_error(connection))
        return std::nullopt;
    // A request of an extension the server lacks would end the connection.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return std::nullopt;
    xcb_res_client_id_spec_t spec{resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> reply(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr), &std::free);
    if (!reply)
        return std::nullopt;
    for (auto id = xcb_res_query_client_ids_ids_iterator(reply.get()); id.rem > 0; xcb_res_client_id_value_next(&id)) {
        // The server leaves the value out where it does not know the process.
        if (!(id.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
            || xcb_res_client_id_value_value_length(id.data) < 1)
            continue;
        const std::uint32_t pid = *xcb_res_client_id_value_value(id.data);
        if (pid > 0)
            return qint64(pid);
    }
    return std::nullopt;
}

} // namespace murvane::X11ClientProcess
