#pragma once

// The standard streams of a program that may have been started without them (from the
// desktop, or by a parent that closed them).

namespace platform {

// Gives each of standard input, output and error that is not open the null device, so that no
// file the program opens later takes its number and receives lines meant for the streams.
void attach_missing_standard_streams();

// Makes a write to a pipe whose reader has gone fail with an error instead of ending the
// process. Children started later inherit this, so call it only on paths that start none.
void ignore_broken_pipes();

}  // namespace platform
