// The Add Blog dialog on its own: Auto-Fill and OK against blog pages on
// loopback, with the message boxes answered by the layer's hook.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "LayerHooks.h"
#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "core/app/NewBlog.h"
#include "gui/blogs/CAddBlogDlg.h"
#include "gui/controls/CXPButton.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::PeerProcess;
using pingtide::test::TempDir;
using pingtide::test::TestEnvironment;

namespace {

// The address in the message is the full one, scheme included, even when the user typed it
// without. The server's port is known only at run time, so the rows say "download error" and the
// test bodies put this text in its place.
QString DownloadError(const QString& url) {
    return "Error while downloading " + url + "\n\nPlease enter your blog title manually.";
}

const QString kEnterUrl = "Please enter a blog URL.";
const QString kEnterTitle = "Please enter the blog Title.";

}  // namespace

// Qt Test runs the private slots in order, and a slot named like another plus "_data" supplies its
// rows. Each test builds its own dialog; the page server and the count of requests already seen
// are shared by the whole run, so a test must not rely on requests made by another.
class AddBlogDlgTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_home;
    // Held by pointer because the server is made in initTestCase, after m_home, and ended in
    // cleanupTestCase before it. Page and Requests use it unchecked, so they may be called only
    // between those two.
    std::unique_ptr<PeerProcess> m_pages;
    pingtide::test::ClosedPort m_refused;  // nothing listens there

    // The base address comes first and the path must bring its own slash: Page("/plain") gives the
    // base address followed by "/plain".
    QString Page(const QString& path) const { return QString::fromStdString(m_pages->BaseUrl()) + path; }
    QString UnreachablePage() const { return QString::fromStdString(m_refused.BaseUrl()) + "/plain"; }

    // How many of the server's recorded lines Requests has already handed out. It only moves
    // forward, together with the server's own record.
    size_t m_seenRequests = 0;

    // The requests the page server recorded since the last call.
    QStringList Requests() {
        // Lines is read as the full record since the start, so the new part is the tail. With 3
        // lines seen and 5 recorded, the lines at index 3 and 4 are returned and the count becomes
        // 5.
        const auto lines = m_pages->Lines();
        QStringList out;
        for (size_t i = m_seenRequests; i < lines.size(); ++i) out << QString::fromStdString(lines[i]);
        m_seenRequests = lines.size();
        return out;
    }

    // Rows name addresses on the page server as "@/path"; "~/path" is the same
    // typed without "http://", and "~user@@/path" with user information in it.
    QString Resolved(const QString& row) const {
        // This test comes before the one for '~', and it looks at the first character only, so an
        // "@@" further on does not send a '~' row down this path.
        if (row.startsWith('@')) return Page(row.mid(1));
        if (row.startsWith('~')) {
            // For "~me:secret@@/plain" the "@@" is at index 10: the 9 characters after '~' are the
            // user part "me:secret", one '@' is put back, and the path starts at index 12. For
            // "~/plain" there is no "@@", so the user part is empty and the path starts at index
            // 1.
            const int at = row.indexOf("@@");
            const QString user = at < 0 ? QString() : row.mid(1, at - 1) + "@";
            return "http://" + user + Page(row.mid(at < 0 ? 1 : at + 2)).mid(7);
        }
        if (row == "unreachable") return UnreachablePage();
        return row;
    }
    QString Typed(const QString& row) const {
        const QString url = Resolved(row);
        return row.startsWith('~') ? url.mid(7) : url;
    }

    // Sets the address and the title alone. Tests that need a feed or a key set those fields
    // themselves after this call.
    static void Fill(CAddBlogDlg& dlg, const QString& url, const QString& title) {
        dlg.Item<QLineEdit>(CAddBlogDlg::IDC_URL)->setText(url);
        dlg.Item<QLineEdit>(CAddBlogDlg::IDC_TITLE)->setText(title);
    }
    // Reads the control and not m_strTitle, so a test can check the field and the member
    // separately.
    static QString TitleField(const CAddBlogDlg& dlg) { return dlg.GetDlgItemText(CAddBlogDlg::IDC_TITLE); }

    // Keeps the order in which the boxes were recorded, so comparing this list checks their
    // number, order and wording at once.
    static QStringList Texts(const MessageBoxRecorder& boxes) {
        QStringList out;
        for (const auto& box : boxes.boxes) out << box.text;
        return out;
    }

private slots:
    // Runs once before the tests. A failed QVERIFY here makes Qt Test skip the test functions, so
    // none of them runs without a page server.
    void initTestCase() {
        m_home = std::make_unique<TestEnvironment>();
        m_pages = std::make_unique<PeerProcess>("web_pages.py");
        QVERIFY(m_pages->Start());
        // UnreachablePage builds its address from this port, so a real port number must have been
        // obtained.
        QVERIFY(m_refused.Port() > 0);
    }

    void cleanupTestCase() {
        m_pages.reset();
        m_home.reset();
    }

    // Qt Test calls this before each test and each data row. It discards the requests that earlier
    // tests left unread: doModal fetches "/upper" without reading the record, and without this
    // call cancelEndsTheDialog would find that request and fail.
    void init() { Requests(); }

    void templateControls() {
        // The dialog is not shown here, so its controls and their texts must be there once the
        // constructor has run.
        CAddBlogDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Add Blog"));
        QVERIFY(dlg.Item<QLineEdit>(CAddBlogDlg::IDC_URL));
        QVERIFY(dlg.Item<QLineEdit>(CAddBlogDlg::IDC_TITLE));
        auto* autoFill = dlg.Item<CXPButton>(CAddBlogDlg::IDC_AUTOFILL);
        auto* ok = dlg.Item<CXPButton>(IDOK);
        auto* cancel = dlg.Item<CXPButton>(IDCANCEL);
        // The pointers are checked before they are used: a failed QVERIFY leaves the function, so
        // the calls below do not run on a null pointer.
        QVERIFY(autoFill && ok && cancel);
        QCOMPARE(autoFill->text(), QString("&Auto-Fill"));
        // The default button is the one that Enter presses in a Qt dialog, so Enter has to mean OK
        // and not Cancel.
        QVERIFY(ok->isDefault());
        QVERIFY(!cancel->isDefault());
        // Long addresses are not cut.
        const QString longUrl = "http://" + QString(40000, 'a');
        // A QLineEdit holds 32767 characters unless told otherwise. The 40007 characters here (7
        // of scheme and 40000 of host) come back whole only if the dialog raises that limit.
        dlg.Item<QLineEdit>(CAddBlogDlg::IDC_URL)->setText(longUrl);
        QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_URL), longUrl);
    }

    void autoFill_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");    // the title field afterwards ("keep" was there before)
        QTest::addColumn<QString>("message");  // "" when no box may appear
        // Whether the page server saw a request, not whether the dialog tried one.
        QTest::addColumn<bool>("downloads");

        QTest::newRow("page with a title") << "@/plain"
                                           << "Plain Title"
                                           << "" << true;
        QTest::newRow("redirect") << "@/redirect1"
                                  << "Plain Title"
                                  << "" << true;
        QTest::newRow("title in capitals") << "@/upper"
                                           << "Upper Case Title"
                                           << "" << true;
        // Only the leading spaces go; the two at the end stay and are part of the expected title.
        QTest::newRow("leading spaces dropped") << "@/spaces"
                                                << "Spaced out  "
                                                << "" << true;
        // The line break is dropped and no space takes its place, so "First line" and "second
        // line" run together.
        QTest::newRow("title over several lines") << "@/multiline"
                                                  << "First linesecond line"
                                                  << "" << true;
        QTest::newRow("character references")
            << "@/entities" << QString::fromUtf8("Tom & Jerry <3 \"caf\u00e9\" \u263a") << "" << true;
        // Decoded by the page's charset; the field and m_strTitle hold UTF-8.
        QTest::newRow("Latin-1 page") << "@/charset/header-latin1" << QString::fromUtf8("Caf\u00e9 \u00e9") << ""
                                      << true;
        QTest::newRow("undeclared Latin-1")
            << "@/charset/undeclared-latin1" << QString::fromUtf8("Caf\u00e9") << "" << true;
        QTest::newRow("feed address still fills") << "@/blog/feed.xml"
                                                  << "Blog feed.xml"
                                                  << "" << true;
        // A page that loads but has no title is no error for Auto-Fill: the field keeps its text
        // and no box appears. OK with an empty title field treats the same page differently, see
        // ok_data.
        QTest::newRow("no title element") << "@/notitle"
                                          << "keep"
                                          << "" << true;
        // The error page still counts as a download, because the request did reach the server.
        QTest::newRow("404") << "@/missing"
                             << "keep"
                             << "download error" << true;
        // The attempt goes to the closed port, so the page server records nothing and the last
        // column is false although the dialog did try.
        QTest::newRow("unreachable host") << "unreachable"
                                          << "keep"
                                          << "download error" << false;
        QTest::newRow("too short") << "http:/"
                                   << "keep" << kEnterUrl << false;
        QTest::newRow("not http") << "ftp://files.example/blog"
                                  << "keep" << kEnterUrl << false;
        // Typed without a scheme: "http://" goes in front, and the field shows it.
        QTest::newRow("no scheme") << "~/plain"
                                   << "Plain Title"
                                   << "" << true;
        QTest::newRow("space in the address") << "@/a b"
                                              << "keep" << QString::fromUtf8(kMsgUrlHasSpace) << false;
        QTest::newRow("user and password") << "~me:secret@@/plain"
                                           << "keep" << QString::fromUtf8(kMsgUrlHasCredentials) << false;
    }

    void autoFill() {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, downloads);
        // Typed has to run before url is overwritten, because it looks for the '~' mark, which
        // Resolved removes.
        QString typed = Typed(url);
        url = Resolved(url);
        // Comes after url is resolved, since the message quotes the full address.
        if (message == "download error") message = DownloadError(url);

        // The recorder is made before the dialog and outlives it, so it is in place for each box
        // the dialog opens. Without it a modal box would wait for a user.
        MessageBoxRecorder boxes;
        CAddBlogDlg dlg;
        dlg.show();
        Fill(dlg, typed, "keep");
        // The checks follow at once, so the command must not return before the download has ended
        // and the fields are filled.
        dlg.DispatchCommand(CAddBlogDlg::IDC_AUTOFILL);

        QCOMPARE(TitleField(dlg), title);
        // The member is compared only when a title was found; rows that expect "keep" make no
        // claim about it.
        if (title != "keep") QCOMPARE(dlg.m_strTitle, title.toStdString());
        // Compared with the resolved address and not the typed one: this is where a '~' row checks
        // that the scheme was added to the field.
        QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_URL), url);
        QCOMPARE(Texts(boxes), message.isEmpty() ? QStringList{} : QStringList{message});
        for (const auto& box : boxes.boxes) {
            QCOMPARE(box.caption, QString("Pingtide"));
            QCOMPARE(box.icon, MsgIcon::Error);
        }
        // Auto-Fill must not end the dialog, whether it succeeds or fails. A result of 0 is what a
        // QDialog has before it is finished.
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), 0);
        const QStringList requests = Requests();
        QCOMPARE(!requests.isEmpty(), downloads);
        // Only the first request is compared, because a redirect leads to further ones: for
        // "@/redirect1" the first is "GET /redirect1".
        if (downloads) QCOMPARE(requests.first(), "GET " + QUrl(url).path());
    }

    // While the page downloads the dialog keeps handling events but takes no
    // input, shows the busy cursor and ignores Cancel.
    void autoFillIsBusyButAlive() {
        MessageBoxRecorder boxes;
        CAddBlogDlg dlg;
        dlg.show();
        Fill(dlg, Page("/plain"), "");
        // Each flag starts at the opposite of what is expected, so a lambda that does not run
        // cannot pass for a success.
        bool timerRan = false, enabledDuring = true, busyCursor = false, downloading = false;
        // Nothing returns to the event loop before OnAutoFill, so this timer can fire only from
        // the events OnAutoFill handles while it waits. If it blocked instead, timerRan would
        // still be false below.
        QTimer::singleShot(0, &dlg, [&] {
            timerRan = true;
            enabledDuring = dlg.isEnabled();
            downloading = dlg.IsDownloading();
            // overrideCursor() is null when no override is set, so it is tested before its shape
            // is read.
            busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            // Both ways out are tried during the download. The dialog must still be visible
            // afterwards, and the title must still arrive, which shows that the download was not
            // broken off.
            dlg.close();  // the close box
            dlg.OnCancel();
        });
        dlg.OnAutoFill();
        QVERIFY(timerRan);
        QVERIFY(!enabledDuring);
        QVERIFY(downloading);
        QVERIFY(busyCursor);
        // The busy state must be fully undone. The override cursor belongs to the whole
        // application, so one left behind would also show in later dialogs.
        QVERIFY(dlg.isEnabled());
        QVERIFY(!dlg.IsDownloading());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(dlg.isVisible());
        QCOMPARE(TitleField(dlg), QString("Plain Title"));
    }

    void ok_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        // The expected boxes in the order they appear; an empty list means none may appear.
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("accepted");
        // Compared only in rows where the dialog accepts; otherwise it is left empty.
        QTest::addColumn<QString>("storedTitle");
        QTest::addColumn<bool>("downloads");

        QTest::newRow("title looked up") << "@/plain"
                                         << "" << QStringList{} << true << "Plain Title" << true;
        // A typed title makes the look-up needless, so OK must not touch the network.
        QTest::newRow("title typed, no download") << "@/plain"
                                                  << "My Own" << QStringList{} << true << "My Own" << false;
        QTest::newRow("title after a redirect") << "@/redirect1"
                                                << "" << QStringList{} << true << "Plain Title" << true;
        // Two boxes: the look-up reports its failure, then OK finds the title still empty and asks
        // for it.
        QTest::newRow("404 then ask for the title")
            << "@/missing"
            << "" << QStringList{"download error", kEnterTitle} << false << "" << true;
        QTest::newRow("unreachable then ask for the title")
            << "unreachable"
            << "" << QStringList{"download error", kEnterTitle} << false << "" << false;
        // The page was read without error, so only the request for a title appears, but the dialog
        // stays open.
        QTest::newRow("page without title") << "@/notitle"
                                            << "" << QStringList{kEnterTitle} << false << "" << true;
        // Auto-Fill's own message comes first, then OK's check repeats it.
        QTest::newRow("empty address") << ""
                                       << "" << QStringList{kEnterUrl, kEnterUrl} << false << "" << false;
        // With a title typed there is no look-up, so the message comes from OK's own check alone:
        // one box, where the empty address above gives two.
        QTest::newRow("short address with title") << "http:/"
                                                  << "T" << QStringList{kEnterUrl} << false << "" << false;
        // The scheme is recognised in capitals, and the address is stored as typed, not turned to
        // lower case. The host cannot be resolved, which does not matter because nothing is
        // downloaded.
        QTest::newRow("address in capitals") << "HTTP://BLOG.INVALID"
                                             << "T" << QStringList{} << true << "T" << false;
        // The ending is recognised in capitals too, and the refusal needs no request because the
        // title is typed.
        QTest::newRow("feed refused") << "@/rss.XML"
                                      << "T" << QStringList{QString::fromUtf8(kMsgNotRssFeed)} << false << "" << false;
        QTest::newRow("no scheme") << "~/plain"
                                   << "T" << QStringList{} << true << "T" << false;
        QTest::newRow("user and password refused")
            << "~me:secret@@/plain"
            << "T" << QStringList{QString::fromUtf8(kMsgUrlHasCredentials)} << false << "" << false;
        QTest::newRow("URL too long") << "@/" + QString(1000, 'a') << "T"
                                      << QStringList{QString::fromUtf8(kMsgUrlTooLong)} << false << "" << false;
        // With the title empty the look-up comes first and the check for a feed address after it,
        // so a request is recorded although the address is refused.
        QTest::newRow("feed refused after look-up")
            << "@/blog/index.xml"
            << "" << QStringList{QString::fromUtf8(kMsgNotRssFeed)} << false << "" << true;
    }

    void ok() {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QStringList, messages);
        QFETCH(bool, accepted);
        QFETCH(QString, storedTitle);
        QFETCH(bool, downloads);
        // Taken from the row while its '~' mark is still there; the next line replaces the row
        // with the full address.
        const QString typed = Typed(url);
        url = Resolved(url);
        for (auto& m : messages)
            if (m == "download error") m = DownloadError(url);

        MessageBoxRecorder boxes;
        CAddBlogDlg dlg;
        dlg.show();
        Fill(dlg, typed, title);
        dlg.DispatchCommand(IDOK);

        QCOMPARE(Texts(boxes), messages);
        for (const auto& box : boxes.boxes) {
            QCOMPARE(box.caption, QString("Pingtide"));
            QCOMPARE(box.icon, MsgIcon::Error);
        }
        // Acceptance is judged by both the result and the visibility: a refused dialog must stay
        // open so that the user can correct the fields.
        QCOMPARE(dlg.result() == IDOK, accepted);
        QCOMPARE(dlg.isVisible(), !accepted);
        if (accepted) {
            // For a '~' row this is the address with its scheme, not the text that was typed.
            QCOMPARE(QString::fromStdString(dlg.m_strURL), url);
            QCOMPARE(QString::fromStdString(dlg.m_strTitle), storedTitle);
        }
        // init has emptied the record before this row, so what is left here was asked for by this
        // dialog.
        QCOMPARE(!Requests().isEmpty(), downloads);
    }

    // The feed and the key: Auto-Fill's feed, typed ones, and the refusals.
    // A refused value leaves the dialog open with nothing taken.
    void feedAndKey_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("feed");     // typed in the Feed field
        QTest::addColumn<QString>("key");      // typed in the IndexNow key field
        QTest::addColumn<QString>("message");  // "" when accepted
        // May use the "@/path" form of the url column, since the port of the page server is not
        // known here.
        QTest::addColumn<QString>("storedFeed");
        QTest::addColumn<QString>("storedKey");

        // 127 letters and one '-' make 128 characters, the longest key allowed; the '-' also shows
        // that a hyphen counts as a valid character. The row for 129 adds one letter.
        const QString key128 = QString(127, 'a') + "-";
        QTest::newRow("feed found with the title") << "@/feed/relative"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "@/feed/feed.xml?a=1&copy=2"
                                                   << "";
        QTest::newRow("feed found after a redirect") << "@/feed/moved"
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "@/feed/sub/atom"
                                                     << "";
        QTest::newRow("page without a feed keeps the typed one") << "@/feed/none"
                                                                 << ""
                                                                 << "feeds.example/rss"
                                                                 << ""
                                                                 << ""
                                                                 << "http://feeds.example/rss"
                                                                 << "";
        QTest::newRow("typed title: nothing read, typed feed stays") << "@/feed/relative"
                                                                     << "Mine"
                                                                     << "https://feeds.example/a"
                                                                     << ""
                                                                     << ""
                                                                     << "https://feeds.example/a"
                                                                     << "";
        QTest::newRow("no feed, no key") << "@/plain"
                                         << "T"
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "";
        // The shortest key allowed, built from every permitted kind of character: capital, small
        // letter, digit and hyphen.
        QTest::newRow("key of 8") << "@/plain"
                                  << "T"
                                  << ""
                                  << "Ab3-Ab3-"
                                  << ""
                                  << ""
                                  << "Ab3-Ab3-";
        // The spaces must go before the length is checked: with two in front and one behind the
        // text has 131 characters and would be refused as too long.
        QTest::newRow("key of 128, spaces around dropped") << "@/plain"
                                                           << "T"
                                                           << ""
                                                           << "  " + key128 + " "
                                                           << ""
                                                           << "" << key128;
        QTest::newRow("key of 7")
            << "@/plain"
            << "T"
            << ""
            << "abcdefg"
            << "The IndexNow key is refused: an IndexNow key must be 8 to 128 characters long; this one has 7."
            << ""
            << "";
        QTest::newRow("key of 129")
            << "@/plain"
            << "T"
            << "" << key128 + "b"
            << "The IndexNow key is refused: an IndexNow key must be 8 to 128 characters long; this one has 129."
            << ""
            << "";
        QTest::newRow("key with an underscore")
            << "@/plain"
            << "T"
            << ""
            << "abcd_efgh"
            << "The IndexNow key is refused: an IndexNow key may hold only the letters a-z and A-Z, the digits 0-9 "
               "and '-'; this one holds '_'."
            << ""
            << "";
        // A space inside the key is not trimmed away. The message gives it as a hexadecimal code,
        // where the underscore above is quoted as itself.
        QTest::newRow("key with a space inside")
            << "@/plain"
            << "T"
            << ""
            << "abcd efgh"
            << "The IndexNow key is refused: an IndexNow key may hold only the letters a-z and A-Z, the digits 0-9 "
               "and '-'; this one holds 0x20."
            << ""
            << "";
        QTest::newRow("feed not on the web") << "@/plain"
                                             << "T"
                                             << "ftp://feeds.example/rss"
                                             << ""
                                             << "The feed URL must be an http or https address: ftp://feeds.example/rss"
                                             << ""
                                             << "";
        // The scheme is fine here; the space alone makes the feed unusable, and the message is the
        // same as for a wrong scheme.
        QTest::newRow("feed with a space") << "@/plain"
                                           << "T"
                                           << "http://feeds.example/a b"
                                           << ""
                                           << "The feed URL must be an http or https address: http://feeds.example/a b"
                                           << ""
                                           << "";
    }

    void feedAndKey() {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, feed);
        QFETCH(QString, key);
        QFETCH(QString, message);
        QFETCH(QString, storedFeed);
        QFETCH(QString, storedKey);
        url = Resolved(url);
        // Resolves rows such as "@/feed/feed.xml?a=1&copy=2"; typed feeds and the empty string
        // pass through unchanged.
        storedFeed = Resolved(storedFeed);

        MessageBoxRecorder boxes;
        CAddBlogDlg dlg;
        dlg.show();
        Fill(dlg, url, title);
        dlg.SetDlgItemText(CAddBlogDlg::IDC_FEED, feed);
        dlg.SetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY, key);
        dlg.DispatchCommand(IDOK);

        QCOMPARE(Texts(boxes), message.isEmpty() ? QStringList{} : QStringList{message});
        // A row without a message is one that must be accepted, so the empty message decides the
        // result, the visibility and whether the members are compared.
        QCOMPARE(dlg.result() == IDOK, message.isEmpty());
        QCOMPARE(dlg.isVisible(), !message.isEmpty());
        if (message.isEmpty()) {
            QCOMPARE(QString::fromStdString(dlg.m_strFeed), storedFeed);
            QCOMPARE(QString::fromStdString(dlg.m_strIndexNowKey), storedKey);
            QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_FEED), storedFeed);
        }
    }

    // Auto-Fill fills the Feed field beside the title.
    void autoFillShowsTheFeed() {
        MessageBoxRecorder boxes;
        CAddBlogDlg dlg;
        dlg.show();
        Fill(dlg, Page("/feed/relative"), "");
        dlg.DispatchCommand(CAddBlogDlg::IDC_AUTOFILL);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(TitleField(dlg), QString("Feed Blog"));
        // The feed is shown as a full address on the page server, query included, and not as a
        // path relative to the page.
        QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_FEED), Page("/feed/feed.xml?a=1&copy=2"));
        QVERIFY(dlg.isVisible());
    }

    // Editing a listed blog: the address is shown read-only and kept byte for
    // byte (a list line that is not UTF-8 included); only the title, feed and
    // key are checked, so an address the Add checks would refuse today stays editable.
    void editKeepsTheAddress_data() {
        // Held as bytes, because a list line need not be valid UTF-8 and a QString could not carry
        // it through unchanged.
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        // ok_data refuses an address ending in "index.xml" when a blog is added; an edit accepts
        // it, because the fixed address is not checked again.
        QTest::newRow("typed title") << QByteArray("http://blog.example/index.xml") << "http://blog.example/index.xml"
                                     << "New Title"
                                     << "";
        QTest::newRow("Windows-1252 address")
            << QByteArray("http://café.example/") << QString::fromUtf8("http://café.example/") << "T"
            << "";
        QTest::newRow("empty title asked for") << QByteArray("unreachable") << "unreachable"
                                               << ""
                                               << "download error";
    }

    void editKeepsTheAddress() {
        QFETCH(QByteArray, url);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // The port is known only now, so the row's mark is replaced here, and both the bytes and
        // the shown text come from the same address.
        if (url == "unreachable") {
            shown = UnreachablePage();
            url = shown.toUtf8();
        }
        MessageBoxRecorder boxes;
        CAddBlogDlg dlg;
        dlg.SetUrlFixed(true);
        dlg.m_strURL = url.toStdString();
        dlg.m_strTitle = "Old";
        dlg.m_strFeed = "http://feeds.example/old";
        dlg.m_strIndexNowKey = "oldkey-1";
        // Queued before DoModal, which does not return until the dialog ends. The lambda runs
        // inside its event loop, after the members have been put into the fields.
        QTimer::singleShot(0, &dlg, [&] {
            auto* field = dlg.Item<QLineEdit>(CAddBlogDlg::IDC_URL);
            QVERIFY(field->isReadOnly());
            QCOMPARE(field->text(), shown);
            QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_FEED), QString("http://feeds.example/old"));
            QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY), QString("oldkey-1"));
            dlg.SetDlgItemText(CAddBlogDlg::IDC_TITLE, title);
            dlg.SetDlgItemText(CAddBlogDlg::IDC_FEED, "https://feeds.example/new");
            // An emptied key field must clear the stored key and not leave "oldkey-1" in place.
            dlg.SetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY, "");
            dlg.Item<CXPButton>(IDOK)->click();
            // When OK is refused the dialog is still open, and DoModal would wait for ever; Cancel
            // ends it and gives the IDCANCEL that the row expects.
            if (dlg.isVisible()) dlg.Item<CXPButton>(IDCANCEL)->click();
        });
        const int result = dlg.DoModal();
        if (message.isEmpty()) {
            QVERIFY(boxes.boxes.empty());
            QCOMPARE(result, IDOK);
            QCOMPARE(dlg.m_strTitle, title.toStdString());
            QCOMPARE(dlg.m_strFeed, std::string("https://feeds.example/new"));
            QCOMPARE(dlg.m_strIndexNowKey, std::string());
        } else {
            // The unreachable address cannot give a title: asked for, nothing taken.
            QCOMPARE(result, IDCANCEL);
            // The extra parentheses keep the comma inside the braces from splitting the macro's
            // arguments.
            QCOMPARE(Texts(boxes), (QStringList{DownloadError(shown), kEnterTitle}));
        }
        // Checked for both outcomes, and as bytes: neither OK nor Cancel may change the address.
        QCOMPARE(QByteArray::fromStdString(dlg.m_strURL), url);
    }

    // The whole modal run: members in, members out.
    void doModal() {
        MessageBoxRecorder boxes;
        CAddBlogDlg dlg;
        // Only the address is set, so the title field starts empty and OK has to look the title up
        // before it can accept.
        dlg.m_strURL = Page("/upper").toStdString();
        QTimer::singleShot(0, &dlg, [&] {
            QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_URL), Page("/upper"));
            dlg.Item<CXPButton>(IDOK)->click();
        });
        QCOMPARE(dlg.DoModal(), IDOK);
        QCOMPARE(dlg.m_strTitle, std::string("Upper Case Title"));
        QVERIFY(boxes.boxes.empty());
    }

    void cancelEndsTheDialog() {
        CAddBlogDlg dlg;
        QTimer::singleShot(0, &dlg, [&] {
            Fill(dlg, Page("/plain"), "T");
            dlg.Item<CXPButton>(IDCANCEL)->click();
        });
        // The fields are complete, so OK would have accepted them; Cancel must still win.
        QCOMPARE(dlg.DoModal(), IDCANCEL);
        QVERIFY(Requests().isEmpty());
    }
};

// Makes the main function, with the application object that widgets need, and runs the slots. The
// .moc file is included after it because a Q_OBJECT class declared in a .cpp file needs its
// generated code in the same file.
QTEST_MAIN(AddBlogDlgTest)
#include "addblogdlg_test.moc"
