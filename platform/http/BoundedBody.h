#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace jem {

// A reply body collected in memory up to a limit. A server that announces a longer body is
// refused before it is read (CURLE_FILESIZE_EXCEEDED); one that streams more than the limit
// without saying its length (chunked, or a connection left open) ends the transfer as soon as
// the limit is passed (CURLE_WRITE_ERROR), so a hostile or broken server cannot fill memory.
struct BoundedBody {
    explicit BoundedBody(size_t limitBytes) : limit(limitBytes) {}
    std::string data;
    size_t limit;
    bool exceeded = false;
};

// Points the handle's write function and data at `body` and sets the announced-size limit;
// `body` must outlive the transfer.
void CollectBoundedBody(CURL* curl, BoundedBody* body);

} // namespace jem
