#pragma once

// The launch unit shared by both programs: the launch records and their file, the value
// helpers, the text encodings, the integrity value and the share key.
#include "Encoding.h"
#include "LaunchDescriptor.h"
#include "LaunchFields.h"
#include "LaunchFile.h"
#include "LaunchIntegrity.h"
#include "ValueHelpers.h"
