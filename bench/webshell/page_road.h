#pragma once

// Runs one benchmark page in the shell's real road: the real engine, the edition's permission
// table, router and command dispatcher, the page loaded at a remote address of the platform so
// the check does for it what it does for the panel. Beside the shell's channel the page has the
// engine's bare script-message channel ("benchEcho": a string is read as text and answered with
// its length, anything else is sent back as it is) and "benchResult", where it posts its figures
// as JSON text, which ends the run.
//
//   auto figures = bench::run_page(html, "https://app.velto.localhost/app/typing");
//   if (!figures) return fail(figures.error());

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/result.h"

namespace bench {

[[nodiscard]] platform::Result<nlohmann::json> run_page(const std::string& html, const std::string& address);

// The median and the smallest of the values.
struct Spread {
  double median = 0;
  double least = 0;
};
[[nodiscard]] Spread spread_of(std::vector<double> values);

}  // namespace bench
