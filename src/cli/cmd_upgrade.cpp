// pingtide-cli upgrade --check: asks the vendor's web site for a newer version.
#include <iostream>

#include "cli/Command.h"
#include "core/app/Settings.h"
#include "core/net/PageDownload.h"
#include "core/upgrade/UpgradePage.h"

namespace pingtide::cli {
namespace {

// Downloads the upgrade page, parses it and compares its version with kProgramVersion. Both
// answers, newer or not, return kExitOk, so a script has to read the text to tell them apart;
// kExitFailed means the check itself did not succeed.
int RunUpgrade(Context&, const std::vector<std::string>& args) {
    bool check = false;
    for (const auto& a : args) {
        if (a == "--check") check = true;
        else return UsageError("upgrade", "unknown argument '" + a + "'");
    }
    // Without --check the run ends here, before the network is touched.
    if (!check) return UsageError("upgrade", "say --check (installing is done in the window program)");

    const std::string url = VendorSite() + kUpgradePagePath;
    const PageResult fetched = DownloadPage(PageRequest(url));
    UpgradePage page;
    // A download may carry no lines, so they are tested before the dereference; page then keeps
    // its initial state, and UpgradeCheckFailure gets both results to find the reason. Only an
    // empty reason lets the version comparison run.
    if (fetched.lines) ParseUpgradePage(*fetched.lines, page);
    const std::string why = UpgradeCheckFailure(fetched, page);
    if (!why.empty()) {
        std::cerr << "pingtide-cli: cannot fetch the upgrade page " << url << ": " << why << "\n";
        return kExitFailed;
    }
    if (!IsNewerVersion(page.m_fPageVersion, kProgramVersion)) {
        std::cout << UpToDateText(kProgramVersion) << "\n";
        return kExitOk;
    }
    std::cout << "A new upgrade of " << kProductName << " is available: version " << FormatVersion(page.m_fPageVersion)
              << " (this is " << FormatVersion(kProgramVersion) << ").\n\nDescription:\n\n"
              << page.m_strDescription << "\n\nDownload: " << page.m_strDownloadLink << "\n"
              << "Install it from the window program (Upgrade).\n";
    return kExitOk;
}

// Because --check is listed as an option without a value, SplitOptionValues turns --check=yes into
// an error before RunUpgrade is called.
const CommandRegistration kRegistration{
    Command{"upgrade",
            "check whether a newer version exists",
            "Usage: pingtide-cli upgrade --check\n\n"
            "Reads the upgrade page of the vendor's web site (VendorSite in\n"
            "$XDG_CONFIG_HOME/Pingtide/Pingtide.conf) and tells whether a newer version\n"
            "exists, with its description and download link. Never installs anything.\n\n"
            "Exit status: 0 when the page was read, 1 when it could not be fetched,\n"
            "2 on bad usage.\n",
            RunUpgrade,
            {},
            {"--check"}}};

}  // namespace
}  // namespace pingtide::cli
