#pragma once
// What the updater tests share: a TLS loopback server for appcasts and archives (with a 404
// page and a throttled path), real zip and 7z archives holding a recorder script as the new
// program, a private data folder, the manager's signals in order, and the analytics hits.
#include "Manager.h"
#include "feedback_test_support.h"
#include "python_http_server.h"
#include "temp_folder.h"

#include "HttpApplicationContext.h"
#include "HttpRequestDispatcher.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace tralume::test {

// Serves the files of a folder over TLS (a certificate of the test CA, trusted through
// SSL_CERT_FILE). "/missing" answers 404 with a page; "/huge" announces 3 GiB and sends
// 256 KiB; "/slow/<name>" sends the first 64 KiB of
// <name> at once and the rest 1 KiB every 20 ms; "/chunked/<name>" sends <name> in chunks of
// 4 KiB without announcing its length; "/stream/<bytes>" an appcast that never closes, that
// long, for as long as the client reads it.
class update_server {
public:
    explicit update_server(const std::string& folder);
    std::string url(const std::string& path) const { return server_->https_url(path); }
    // The body bytes "/stream/<bytes>" at `path` wrote before the client hung up, once it ended.
    long long streamed(const std::string& path) { return server_->streamed(path); }

private:
    std::unique_ptr<python_http_server> server_;
};

struct archive_entry {
    std::string name;
    std::string content;
    // Unix permission bits; 0 keeps the packer's default.
    int mode = 0644;
};

// The new program of an archive: a shell script that writes each of its arguments on a line
// of `record_path`.
std::string recorder_script(const std::string& record_path);

// A zip made with python3's zipfile (names written as given, "../evil" included).
void make_zip(const std::string& path, const std::vector<archive_entry>& entries);
// A 7z made with bsdtar from a folder built of the entries.
void make_7z(const std::string& path, const std::vector<archive_entry>& entries);
// Lower-case hex MD5 of a file.
std::string md5_of(const std::string& path);

// One appcast item with one enclosure; `enclosure` is the attribute text.
std::string appcast_item(const std::string& version, const std::string& enclosure,
                         const std::string& extra = "<link>https://example.test/download</link>");
std::string appcast(const std::vector<std::string>& items);

// Runs events until `done` holds; false when the guard of `seconds` passed first.
bool wait_until(const std::function<bool()>& done, int seconds = 120);

// Every signal of a manager, in order, as short texts ("state 3", "failed 1 md5 mismatch").
class manager_recorder : public QObject {
    Q_OBJECT
public:
    // `failed_hits` is read at each updateFailed (may be empty).
    explicit manager_recorder(SoftwareUpdate::Manager* manager, std::function<int()> failed_hits = {});
    QStringList events;
    // Failed hits already sent when each updateFailed arrived.
    std::vector<int> hits_at_failure;
    SoftwareUpdate::Patch offered;
    int count(const QString& prefix) const;
    bool has(const QString& prefix) const { return count(prefix) > 0; }
    // Events after the first one starting with `prefix`.
    QStringList after(const QString& prefix) const;
    QString last_failure() const;

private:
    std::function<int()> failed_hits_;
};

// Analytics hits as the service hands them over, read back as category and action.
class hit_collector {
public:
    hit_collector();
    ~hit_collector();
    int count(const QString& category, const QString& action) const;
    QStringList labels(const QString& category, const QString& action) const;

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

// A private data folder (XDG_DATA_HOME) for the update folder; the environment is restored
// when it goes.
class data_home {
public:
    explicit data_home(const std::string& name = "data");
    ~data_home();
    const std::string& path() const { return path_; }

private:
    temp_folder root_;
    std::string path_;
    std::string previous_;
    bool had_previous_ = false;
};

// Answers the modal message boxes that open while it lives: records each box's texts and
// buttons and presses the button at `press` (-1: closes the box without a button).
class modal_answerer : public QObject {
    Q_OBJECT
public:
    explicit modal_answerer(int press = 0);
    struct box {
        QString title, text, informative;
        QStringList buttons;
    };
    std::vector<box> boxes;

private:
    void poll();
    int press_;
};

// One update scene: a data home, a served folder behind the TLS server, the HTTP context and
// dispatcher, and the analytics hits. Settings are emptied for each test.
class update_fixture : public ::testing::Test {
protected:
    update_fixture();
    ~update_fixture() override;

    // A manager "tralume" 1.0 for the feed at `path` on the server (an empty path: no feed).
    std::unique_ptr<SoftwareUpdate::Manager> make_manager(const std::string& path);
    // The same for a feed at any address.
    std::unique_ptr<SoftwareUpdate::Manager> make_manager_at(const std::string& feed);
    void serve(const std::string& name, const std::string& bytes);
    std::string served(const std::string& name) const { return folder_ / name; }
    std::string url(const std::string& path) const { return server_.url(path); }
    // The manager's update folder under the data home.
    static std::string update_directory();

    data_home home_;
    temp_folder folder_;
    update_server server_;
    corvane::http::HttpApplicationContext context_;
    QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher_;
    hit_collector hits_;
};

}  // namespace tralume::test
