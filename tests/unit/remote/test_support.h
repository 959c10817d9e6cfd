#pragma once

// Fixtures for the engine tests: a scratch folder, environment overrides that are undone, and
// recording stand-ins for the engine and for powershell.

#include <filesystem>

#include "unit_support.h"

namespace remote::test {

namespace fs = std::filesystem;

using test_support::read_text;
using test_support::recorded_calls;
using test_support::ScopedEnv;
using test_support::ScratchFolder;
using test_support::write_recording_program;
using test_support::write_text;

}  // namespace remote::test
