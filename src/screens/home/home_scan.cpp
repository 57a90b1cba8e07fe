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

using ScanJob = ui::JobResult<std::expected<std::vector<ContainerSchema>, std::string>>;

// The end of a scan, outside the coroutine so that its frame holds nothing but the job.
void finish_scan(const std::string& endpoint, bool keep, const ScanValues& scan, ScanJob job) {
    if (job && *job) {
        local_store::save_cached_scan(endpoint, **job);
        scan.scanned_at.set(unix_now());
        scan.schemas.set(std::move(**job));
        scan.status.set(ScanStatus{ScanStatus::Ready{}});
    } else {
        std::string error = job ? job->error() : job.error().message;
        if (keep) {
            scan.refresh_error.set(std::move(error));
        } else {
            scan.status.set(ScanStatus{ScanStatus::Failed{std::move(error)}});
        }
    }
    scan.scanning.set(false);
}

// Writes the failure and says false, or says true when the grant went through.
bool finish_grant(const ScanValues& scan, const ui::JobResult<std::expected<void, std::string>>& job) {
    scan.granting.set(false);
    if (job && *job) return true;
    const std::string error = job ? job->error() : job.error().message;
    scan.status.set(ScanStatus{ScanStatus::Failed{"Grant failed: " + error}});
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
    ScanJob job = co_await scan_job;
    finish_scan(endpoint, keep, scan, std::move(job));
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
    const auto job = co_await grant_job;
    if (!finish_grant(scan, job)) co_return;
    co_await ui::sleep(std::chrono::seconds(2));
    start_scan(cx, account, true, scan);
}

}  // namespace larkspur::screens::home
