#pragma once

// The platform's programs installed on this machine, as the Uninstall registry keys list them,
// read through PowerShell.

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/process.h"

namespace tovani {

// One installed program: a JSON object with the string members "icon" (DisplayIcon), "key"
// (the Uninstall subkey), "location" (InstallLocation, or the icon's folder when that is
// empty), "name" (DisplayName) and "version" (VeltoVersion, else DisplayVersion). The list is
// passed on as PowerShell wrote it, so it stays a JSON value; its members are in byte order.
using InstalledApp = nlohmann::json;

// The PowerShell script that writes the list as one compressed JSON array.
inline constexpr std::string_view kInstalledAppsScript =
    R"ps([Console]::OutputEncoding=[Text.Encoding]::UTF8; $r=@(); foreach($p in 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*','HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\*','HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*'){ Get-ItemProperty $p -ErrorAction SilentlyContinue | Where-Object { ([string]$_.Publisher + ' ' + [string]$_.PSChildName) -match 'ولتو|velto' } | ForEach-Object { $r += [pscustomobject]@{key=[string]$_.PSChildName;name=[string]$_.DisplayName;version=$(if([string]$_.VeltoVersion){[string]$_.VeltoVersion}else{[string]$_.DisplayVersion});location=[string]$_.InstallLocation;icon=[string]$_.DisplayIcon} } }; ConvertTo-Json -InputObject @($r) -Compress)ps";

// The PowerShell command that runs the script, its output captured.
[[nodiscard]] platform::Command installed_apps_command();

// The element with an empty or missing "location" set to the folder of its "icon" (quotes and
// an icon index such as ",0" removed); anything else comes back unchanged.
[[nodiscard]] InstalledApp fill_install_location(InstalledApp element);

// The list in PowerShell's output: byte-order marks and white space around it are skipped; an
// array is taken as it is, a single object as a list of one, anything else as the empty list.
[[nodiscard]] nlohmann::json parse_installed_apps(std::string_view output);

// Runs the script and gives the list; the empty list when PowerShell cannot be run.
[[nodiscard]] nlohmann::json list_installed_apps();

}  // namespace tovani
