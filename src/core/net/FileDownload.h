// A file from the vendor's web site (the installer of a newer version).
#pragma once
#include <chrono>
#include <string>
#include <utility>

#include "core/net/Fetch.h"
#include "core/net/TransportLimits.h"

namespace pingtide {

// The label of a download's progress window. Called on the download worker
// thread: a window implementation hands the text over to its own thread.
class IProgressLabel {
public:
    virtual ~IProgressLabel() = default;
    virtual void SetLabelText(const std::string& text) = 0;
};

struct FileRequest {
    FileRequest() = default;
    FileRequest(std::string url_, std::string localFile_, IProgressLabel* progress_ = nullptr,
                ICredentialPrompt* prompt_ = nullptr)
        : url(std::move(url_)), localFile(std::move(localFile_)), progress(progress_), prompt(prompt_) {}

    std::string url;
    std::string localFile;
    IProgressLabel* progress = nullptr;   // gets the progress texts
    ICredentialPrompt* prompt = nullptr;  // asked on 401
    TransportLimits limits;               // file and isPublicAddress apply
};

struct FileResult {
    bool written = false;  // localFile exists
    // What the user should see ("Cannot open internet connection." or why the
    // file cannot be created); empty when there is none. The caller shows it
    // in a message box.
    std::string message;
    std::chrono::milliseconds duration{0};
};

// Downloads url into localFile and blocks the calling thread until it is
// done: a window runs it off its own thread. A body chunk that holds
// "<html>" (any case), an empty body, a refused redirect or a broken
// connection leave no file, and so does a download that passes
// limits.file.timeLimitMs or limits.file.sizeCap. Any scheme other than http
// and https is asked for over HTTP on the port the URL names. Holds
// DownloadMutex only for the download itself.
FileResult DownloadFile(const FileRequest& request);

}  // namespace pingtide
