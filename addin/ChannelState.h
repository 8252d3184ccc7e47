#pragma once

#include "pub_Define.h"

#include <cstddef>

namespace jem::addin {

// Texts handed to the platform's write and not yet reported complete or cancelled.
std::size_t PendingWrites();
// The routine handed to the services library.
TWriteCallback WriteRoutine();

} // namespace jem::addin
