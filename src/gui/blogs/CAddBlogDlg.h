// The Add Blog dialog: one blog's address, title, feed and IndexNow key.
// Auto-Fill reads the title and the feed from the blog's page. The same
// dialog edits a listed blog: its address is then fixed.
#pragma once
#include <string>

#include "core/app/TitleScan.h"
#include "gui/platform/CDialog.h"

namespace pingtide::gui {

class CAddBlogDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 5006;
    static constexpr int IDC_URL = 1001;
    static constexpr int IDC_TITLE = 1002;
    static constexpr int IDC_FEED = 1003;
    static constexpr int IDC_INDEXNOW_KEY = 1004;
    static constexpr int IDC_AUTOFILL = 5014;

    explicit CAddBlogDlg(QWidget* parent = nullptr);

    // The blog, as bytes (shown as UTF-8). Read them after DoModal returned IDOK.
    std::string m_strURL;
    std::string m_strTitle;
    // "" when the blog has none. On IDOK the feed is an http or https URL and
    // the key a valid IndexNow key.
    std::string m_strFeed;
    std::string m_strIndexNowKey;

    // Editing a listed blog: the address field is read-only and m_strURL is
    // kept byte for byte; OK checks the title, feed and key only.
    void SetUrlFixed(bool fixed);
    bool IsUrlFixed() const { return m_bUrlFixed; }

    // true: controls -> members; false: members -> controls.
    void UpdateData(bool bSaveAndValidate);

    // Auto-Fill (button 5014): download the page and take its title.
    void OnAutoFill();
    // OK (button 1): look the title up when it is missing, then check the blog.
    void OnOK() override;
    // Cancel is ignored while a page is being downloaded.
    void OnCancel() override;

    bool OnInitDialog() override;

    // True while Auto-Fill waits for a page.
    bool IsDownloading() const { return m_bDownloading; }

private:
    // Downloads the page on a worker thread; meanwhile the dialog takes no
    // input, shows the busy cursor and keeps handling window events.
    TitleLookup LookUpTitleBusy(const std::string& url);
    void FocusControl(int id);
    // Reads the controls; the address as the user means it (NormalizeBlogUrl).
    void TakeUrl();
    // Checks the feed and key fields and makes the feed what is stored.
    // False after telling the user what is wrong.
    bool TakeFeedAndKey();

    bool m_bDownloading = false;
    bool m_bUrlFixed = false;
};

}  // namespace pingtide::gui
