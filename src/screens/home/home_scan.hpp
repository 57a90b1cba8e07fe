// The scan flow of the Home screen: the cached scan at opening, the rescan behind it, and the
// Data Reader grant followed by a fresh scan.
#pragma once

#include "screens/home/home_state.hpp"

namespace larkspur::screens::home {

// Shows the account's cached scan, if any, then scans the account again (keeping the cached
// schemas on screen while it runs).
void open_scan_effect(ui::Scope& cx, const CosmosAccount& account, const ScanValues& scan);

// Starts a scan; `keep` leaves what is on screen there until the scan ends.
void start_scan(ui::Scope& cx, const CosmosAccount& account, bool keep, const ScanValues& scan);

// Scans the account as one blocking job and writes what it found, or the failure.
ui::Task scan_task(std::string endpoint, bool keep, ScanValues scan);

// "↻ Rescan": whatever is on screen stays while the scan runs.
void rescan_clicked(ui::Scope& cx, const CosmosAccount& account, const ScanValues& scan);

void grant_clicked(ui::Scope& cx, const CosmosAccount& account, const ScanValues& scan);

// Grants the signed-in user Data Reader on the account; once granted, waits 2 s and rescans.
ui::Task grant_access_task(ui::Scope& cx, CosmosAccount account, ScanValues scan);

}  // namespace larkspur::screens::home
