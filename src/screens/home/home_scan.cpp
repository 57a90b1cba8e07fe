// The scan flow: opening, start_scan, scan_task, and the grant task.
#include "screens/home/home_scan.hpp"

#include "services/azure_cli/grant.hpp"
#include "services/cosmos/scan.hpp"
#include "services/local_store/scan_cache.hpp"

#include <chrono>

namespace larkspur::screens::home {

namespace cosmos = services::cosmos;
namespace local_store = services::local_store;

namespace {

// The end of a scan, made outside the coroutine so that its frame holds nothing but the job:
// the schemas with their time, or the failure (beside what stays on screen when `keep`), then
// scanning := false.
ui::Action<std::vector<ContainerSchema>> scan_action(std::string endpoint, bool keep, const ScanValues& scan) {
    return {
        .pending = scan.scanning,
        .value =
            [endpoint = std::move(endpoint), scan](std::vector<ContainerSchema> schemas) {
                local_store::save_cached_scan(endpoint, schemas);
                scan.scanned_at.set(unix_now());
                scan.schemas.set(std::move(schemas));
                scan.status.set(ScanStatus{ScanStatus::Ready{}});
            },
        .error =
            [keep, scan](std::string error) {
                if (keep) {
                    scan.refresh_error.set(std::move(error));
                } else {
                    scan.status.set(ScanStatus{ScanStatus::Failed{std::move(error)}});
                }
            },
    };
}

// granting := false as soon as the job is back, then the failure, if any; says whether the
// grant went through. (Unlike the other actions, the flag goes first here.)
bool finish_grant(const ScanValues& scan, const std::expected<void, std::string>& granted) {
    scan.granting.set(false);
    if (granted) return true;
    scan.status.set(ScanStatus{ScanStatus::Failed{"Grant failed: " + granted.error()}});
    return false;
}

}  // namespace

void open_scan_effect(ui::Scope& cx, const CosmosAccount& account, const ScanValues& scan) {
    std::optional<local_store::CachedScan> cached = local_store::load_cached_scan(account.documentEndpoint);
    if (cached) {
        scan.scanned_at.set(cached->scanned_at);
        scan.schemas.set(std::move(cached->schemas));
        scan.status.set(ScanStatus{ScanStatus::Ready{}});
    }
    start_scan(cx, account, cached.has_value(), scan);
}

void start_scan(ui::Scope& cx, const CosmosAccount& account, bool keep, const ScanValues& scan) {
    if (!keep) {
        scan.status.set(ScanStatus{ScanStatus::Sampling{}});
        scan.schemas.set({});
    }
    scan.scanning.set(true);
    scan.refresh_error.set(std::nullopt);
    cx.spawn(scan_task(account.documentEndpoint, keep, scan));
}

ui::Task scan_task(std::string endpoint, bool keep, ScanValues scan) {
    // Named, not a temporary of the co_await: g++ 12 destroys the captures of such a temporary twice.
    auto scan_job = ui::blocking([endpoint] { return cosmos::scan_account(endpoint); });
    auto scanned = co_await scan_job;
    scan_action(std::move(endpoint), keep, scan).finish(std::move(scanned));
}

void rescan_clicked(ui::Scope& cx, const CosmosAccount& account, const ScanValues& scan) {
    start_scan(cx, account, true, scan);
}

void grant_clicked(ui::Scope& cx, const CosmosAccount& account, const ScanValues& scan) {
    scan.granting.set(true);
    cx.spawn(grant_access_task(cx, account, scan));
}

ui::Task grant_access_task(ui::Scope& cx, CosmosAccount account, ScanValues scan) {
    auto grant_job = ui::blocking([account] { return services::azure_cli::grant_data_reader(account); });
    const auto granted = co_await grant_job;
    if (!finish_grant(scan, granted)) co_return;
    co_await ui::sleep(std::chrono::seconds(2));
    start_scan(cx, account, true, scan);
}

}  // namespace larkspur::screens::home
