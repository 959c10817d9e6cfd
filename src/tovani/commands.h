#pragma once

// The catalogue's host commands: downloads handed over in chunks, silent installs, the list of
// installed platform programs and launching one of them. Each arm reads its own arguments,
// takes the catalogue slot from managed state and returns its answer.
//
//   auto answer = tovani::velto_tovani_begin(request);   // {"filename": "Tool.exe", "total": 1234}

#include "webshell/invoke.h"

namespace tovani {

// Starts a catalogue download: answers the temporary file's path. Synchronous.
[[nodiscard]] webshell::Answer velto_tovani_begin(webshell::InvokeRequest& request);

// Appends one base64 chunk: answers the bytes received so far. Synchronous.
[[nodiscard]] webshell::Answer velto_tovani_chunk(webshell::InvokeRequest& request);

// Drops the catalogue download and deletes its file: answers null. Synchronous.
[[nodiscard]] webshell::Answer velto_tovani_cancel(webshell::InvokeRequest& request);

// Runs the downloaded installer silently and answers {"exit": code}. A task: blocks while the
// installer runs.
[[nodiscard]] webshell::Answer velto_tovani_install(webshell::InvokeRequest& request);

// The installed platform programs as an array. A task: blocks while the query runs.
[[nodiscard]] webshell::Answer velto_tovani_installed(webshell::InvokeRequest& request);

// Starts an installed platform program, given its executable or its folder: answers null.
// Synchronous.
[[nodiscard]] webshell::Answer velto_tovani_launch(webshell::InvokeRequest& request);

}  // namespace tovani
